// What the dithers of fit.cpp and ordered.cpp share: colours in linear
// light, the entries a fit may give, and the picture's distinct colours.
// Internal to the colour library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "colour/colourspace.h"
#include "colour/distinct.h"
#include "colour/fit.h"
#include "colour/nearest.h"
#include "vga/palette.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace colour::fit_shared {

// Four floats side by side, and their masks: the processor's own minimum,
// square root and mask bits where it has them.
typedef float V4 __attribute__((vector_size(16)));
typedef std::int32_t I4 __attribute__((vector_size(16)));
// x < y ? x : y in each lane, as the processor's own minimum does it.
inline V4 lower_of(V4 x, V4 y) {
#if defined(__SSE__)
  return _mm_min_ps(x, y);
#else
  const I4 lower = x < y;
  return (V4)(((I4)x & lower) | ((I4)y & ~lower));
#endif
}
inline V4 roots_of(V4 x) {
#if defined(__SSE__)
  return _mm_sqrt_ps(x);
#else
  return V4{std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3])};
#endif
}
// A bit for each lane whose mask is set, lane 0 the lowest.
inline int lanes_set(I4 mask) {
#if defined(__SSE__)
  return _mm_movemask_ps(reinterpret_cast<__m128>(mask));
#else
  return (mask[0] & 1) | (mask[1] & 2) | (mask[2] & 4) | (mask[3] & 8);
#endif
}

// The used entries a fit may give an opaque pixel: all but the key.
inline PaletteColours fit_entries(const std::uint8_t* palette, const FitOptions& options) {
  PaletteColours used = used_colours(palette);
  PaletteColours kept;
  for (std::size_t i = 0; i < used.entries.size(); ++i) {
    if (used.entries[i] == options.key) continue;
    kept.labs.push_back(used.labs[i]);
    kept.entries.push_back(used.entries[i]);
  }
  return kept;
}

inline NearestSearch search_over(const PaletteColours& used) {
  NearestSearch search;
  search.assign(used.labs, used.entries);
  return search;
}

inline bool is_transparent(const FitOptions& options, int i) {
  return options.key >= 0 && options.transparent && options.transparent[i];
}

struct Linear {
  float r, g, b;
};

inline Linear plus(const Linear& x, const Linear& y) { return {x.r + y.r, x.g + y.g, x.b + y.b}; }
inline Linear minus(const Linear& x, const Linear& y) { return {x.r - y.r, x.g - y.g, x.b - y.b}; }
inline Linear times(const Linear& x, float k) { return {x.r * k, x.g * k, x.b * k}; }
inline Linear clamped(const Linear& x, float lo, float hi) {
  return {std::clamp(x.r, lo, hi), std::clamp(x.g, lo, hi), std::clamp(x.b, lo, hi)};
}
inline bool is_zero(const Linear& x) { return x.r == 0 && x.g == 0 && x.b == 0; }
inline Lab lab_of(const Linear& x) {
  Linear c = clamped(x, 0, 1);
  return linear_to_lab(c.r, c.g, c.b);
}
// Within `margin` of the cube of colours the screen shows.
inline bool near(const Linear& x, float margin) {
  auto in = [&](float v) { return v >= -margin && v <= 1 + margin; };
  return in(x.r) && in(x.g) && in(x.b);
}
inline float luminance(const Linear& x) { return 0.2126f * x.r + 0.7152f * x.g + 0.0722f * x.b; }

inline Linear linear_of(std::uint32_t rgb) {
  return {srgb_to_linear(static_cast<std::uint8_t>(rgb >> 16)),
          srgb_to_linear(static_cast<std::uint8_t>(rgb >> 8)),
          srgb_to_linear(static_cast<std::uint8_t>(rgb))};
}

inline std::uint32_t shown_rgb(const std::uint8_t* triplet) {
  return std::uint32_t{vga::shown_eight_bits(triplet[0])} << 16 |
         std::uint32_t{vga::shown_eight_bits(triplet[1])} << 8 | vga::shown_eight_bits(triplet[2]);
}

// What the dithers share: the entries they may give, their colours in linear
// light, the picture's distinct colours and which of them an entry shows
// exactly.
struct Fitting {
  NearestSearch search;
  Linear entry_linear[256] = {};
  DistinctColours d;
  std::vector<Lab> labs;
  std::vector<Linear> linears;
  std::vector<int> exact_entry;  // -1 where no entry shows the colour

  Fitting(const std::uint8_t* rgb, int count, const std::uint8_t* palette,
          const FitOptions& options);
};

}  // namespace colour::fit_shared
