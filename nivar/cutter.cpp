#include "nivar/cutter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <unordered_map>

namespace nivar {

namespace {

// Orientations of a box: bit 0 flipped left-right, bit 1 top-bottom.
constexpr int ORIENTATIONS = 4;

void flipped(const std::uint8_t* box, int W, int H, int orientation, std::uint8_t* out) {
  for (int y = 0; y < H; ++y) {
    const std::uint8_t* row = box + static_cast<std::size_t>(orientation & 2 ? H - 1 - y : y) * W;
    std::uint8_t* to = out + static_cast<std::size_t>(y) * W;
    if (orientation & 1)
      std::reverse_copy(row, row + W, to);
    else
      memcpy(to, row, W);
  }
}

// Hashes of a box in all four orientations from one pass over its pixels:
// the sum over rows of R(row) * B^y with R(row) the sum over x of
// T[p] * A^x, so a flip only reverses the powers of A or of B. Each box is
// hashed once; boxes are compared only where a hash matches.
class BoxHash {
 public:
  BoxHash(int W, int H) : W_(W), H_(H), a_(W), b_(H) {
    std::mt19937_64 random(0x5EED);
    for (auto& t : table_) t = random();
    const std::uint64_t A = random() | 1, B = random() | 1;
    for (int x = 0; x < W; ++x) a_[x] = x ? a_[x - 1] * A : 1;
    for (int y = 0; y < H; ++y) b_[y] = y ? b_[y - 1] * B : 1;
  }
  std::array<std::uint64_t, ORIENTATIONS> operator()(const std::uint8_t* box) const {
    std::array<std::uint64_t, ORIENTATIONS> h{};
    for (int y = 0; y < H_; ++y) {
      const std::uint8_t* row = box + static_cast<std::size_t>(y) * W_;
      std::uint64_t forward = 0, backward = 0;
      for (int x = 0; x < W_; ++x) {
        const std::uint64_t t = table_[row[x]];
        forward += t * a_[x];
        backward += t * a_[W_ - 1 - x];
      }
      const std::uint64_t down = b_[y], up = b_[H_ - 1 - y];
      h[0] += forward * down;
      h[1] += backward * down;
      h[2] += forward * up;
      h[3] += backward * up;
    }
    return h;
  }

 private:
  int W_, H_;
  std::array<std::uint64_t, 256> table_{};
  std::vector<std::uint64_t> a_, b_;
};

}  // namespace

std::size_t default_boxes(std::size_t length, const Grid& grid) {
  std::size_t count = 0;
  walk_grid(grid, [&](std::size_t, std::size_t offset) {
    if (grid.last_pixel(offset) >= length) return false;
    ++count;
    return true;
  });
  return count;
}

Cut cut_boxes(const std::uint8_t* picture, std::size_t length, const Grid& grid,
              const BoxOrder& order, std::size_t count, const CutOptions& options) {
  Cut cut;
  const int W = order.W, H = order.H;
  const std::size_t box_size = static_cast<std::size_t>(W) * H;
  std::vector<std::uint8_t> box(box_size), turned(box_size);
  // Unique boxes: their pixels as first seen, by the hash of that view.
  std::vector<std::uint8_t> kept;
  std::unordered_multimap<std::uint64_t, std::size_t> seen;
  const BoxHash hash(W, H);

  auto store = [&](const std::uint8_t* pixels) {
    const std::size_t at = cut.boxes.size();
    cut.boxes.resize(at + box_size);
    std::uint8_t* out = cut.boxes.data() + at;
    for (std::size_t i = 0; i < box_size; ++i) out[i] = pixels[order.pixel[i]];
    ++cut.written;
  };
  // The kept box the cell equals as it is, else flipped, as a map entry.
  auto find = [&](const std::array<std::uint64_t, ORIENTATIONS>& h) -> long {
    for (int o = 0; o < (options.flips ? ORIENTATIONS : 1); ++o) {
      auto [first, last] = seen.equal_range(h[o]);
      if (first == last) continue;
      const std::uint8_t* view = box.data();
      if (o != 0) {
        flipped(box.data(), W, H, o, turned.data());
        view = turned.data();
      }
      // The cell equals box B flipped when B equals the cell flipped alike;
      // kept boxes differ, so at most one matches.
      for (auto it = first; it != last; ++it)
        if (memcmp(view, &kept[it->second * box_size], box_size) == 0)
          return static_cast<long>(it->second) | (o & 1 ? FLIPPED_X : 0) | (o & 2 ? FLIPPED_Y : 0);
    }
    return -1;
  };

  walk_grid(grid, [&](std::size_t n, std::size_t offset) {
    if (n >= count || grid.last_pixel(offset) >= length) return false;
    cut.cells = n + 1;
    for (int y = 0; y < H; ++y)
      memcpy(&box[static_cast<std::size_t>(y) * W],
             picture + offset + static_cast<std::size_t>(y) * grid.width, W);
    if (options.empty >= 0 &&
        std::all_of(box.begin(), box.end(), [&](std::uint8_t p) { return p == options.empty; })) {
      ++cut.empty;
      if (options.unique) cut.map.push_back(EMPTY_CELL);
      return true;
    }
    if (!options.unique) {
      store(box.data());
      return true;
    }
    const auto h = hash(box.data());
    long entry = find(h);
    if (entry < 0) {
      entry = static_cast<long>(cut.written);
      seen.emplace(h[0], cut.written);
      kept.insert(kept.end(), box.begin(), box.end());
      store(box.data());
    }
    cut.map.push_back(static_cast<std::uint16_t>(entry));
    return true;
  });
  return cut;
}

}  // namespace nivar
