/*
 * Gives out zero-filled blocks against the heap_left budget, which release() restores by the
 * block's recorded size.
 */
#include "morva/state.h"

#include <algorithm>
#include <new>

namespace morva {

std::uint8_t* RunHeap::allocate(std::size_t size) {
  if (size > heap_left) return nullptr;
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[size]());
  if (!block) return nullptr;
  heap_left -= size;
  // Growth of blocks_ moves only the owning pointers, so addresses given out earlier stay valid.
  blocks_.push_back({std::move(block), size});
  return blocks_.back().data.get();
}

void RunHeap::release(std::uint8_t* block) {
  auto it = std::find_if(blocks_.begin(), blocks_.end(),
                         [block](const Block& b) { return b.data.get() == block; });
  // Null or an already released block changes nothing.
  if (it == blocks_.end()) return;
  heap_left += it->size;
  blocks_.erase(it);
}

}  // namespace morva
