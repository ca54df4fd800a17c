// Small builders for the palettes and pictures of the palette fixer's tests.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace testing_support {

using Triplet = std::array<std::uint8_t, 3>;
using Bytes = std::vector<std::uint8_t>;

constexpr Triplet FREE = {0x80, 0x80, 0x80};

inline Triplet rgb(int r, int g, int b) {
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

// A palette of free slots with the given triplets in place.
inline Bytes palette_with(std::initializer_list<std::pair<int, Triplet>> triplets) {
  Bytes pal(768, 0x80);
  for (const auto& [entry, t] : triplets)
    for (int c = 0; c < 3; ++c) pal[3 * entry + c] = t[c];
  return pal;
}

inline Triplet triplet_at(const Bytes& pal, int entry) {
  return {pal[3 * entry], pal[3 * entry + 1], pal[3 * entry + 2]};
}

inline void set_triplet(Bytes& pal, int entry, Triplet t) {
  for (int c = 0; c < 3; ++c) pal[3 * entry + c] = t[c];
}

// A picture of `size` pixels that repeats the entries in order.
inline Bytes picture_with(const std::vector<int>& entries, size_t size = 64000) {
  Bytes pic(size);
  for (size_t i = 0; i < size; ++i) pic[i] = static_cast<std::uint8_t>(entries[i % entries.size()]);
  return pic;
}

// A picture and its palette.
struct Indexed {
  Bytes raw, pal;
};

// A palette with the given triplets from entry 0 on and the rest unused, and
// a picture of the first `used` entries in turn.
inline Indexed indexed_with(const std::vector<Triplet>& triplets, int used) {
  Indexed s{{}, Bytes(768, 0x80)};
  for (size_t e = 0; e < triplets.size(); ++e) set_triplet(s.pal, static_cast<int>(e), triplets[e]);
  std::vector<int> entries;
  for (int e = 0; e < used; ++e) entries.push_back(e);
  s.raw = picture_with(entries);
  return s;
}

}  // namespace testing_support
