#include "morva/state.h"

#include <algorithm>
#include <new>

namespace morva {

std::uint8_t* MorvaState::allocate(std::size_t size) {
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[size]());
  if (!block) return nullptr;
  blocks_.push_back(std::move(block));
  return blocks_.back().get();
}

void MorvaState::release(std::uint8_t* block) {
  auto it = std::find_if(blocks_.begin(), blocks_.end(),
                         [block](const auto& b) { return b.get() == block; });
  if (it != blocks_.end()) blocks_.erase(it);
}

}  // namespace morva
