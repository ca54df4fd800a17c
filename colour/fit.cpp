#include "colour/fit.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "colour/distinct.h"
#include "colour/nearest.h"
#include "vga/palette.h"

namespace colour {

namespace {

// The used entries a fit may give an opaque pixel: all but the key.
PaletteColours fitentries(const std::uint8_t* palette, const FitOptions& options) {
  PaletteColours used = usedcolours(palette);
  PaletteColours kept;
  for (std::size_t i = 0; i < used.entries.size(); ++i) {
    if (used.entries[i] == options.key) continue;
    kept.labs.push_back(used.labs[i]);
    kept.entries.push_back(used.entries[i]);
  }
  return kept;
}

NearestSearch searchover(const PaletteColours& used) {
  NearestSearch search;
  search.assign(used.labs, used.entries);
  return search;
}

bool istransparent(const FitOptions& options, int i) {
  return options.key >= 0 && options.transparent && options.transparent[i];
}

struct Linear {
  float r, g, b;
};

Linear plus(const Linear& x, const Linear& y) { return {x.r + y.r, x.g + y.g, x.b + y.b}; }
Linear minus(const Linear& x, const Linear& y) { return {x.r - y.r, x.g - y.g, x.b - y.b}; }
Linear times(const Linear& x, float k) { return {x.r * k, x.g * k, x.b * k}; }
Linear clamped(const Linear& x, float lo, float hi) {
  return {std::clamp(x.r, lo, hi), std::clamp(x.g, lo, hi), std::clamp(x.b, lo, hi)};
}
bool iszero(const Linear& x) { return x.r == 0 && x.g == 0 && x.b == 0; }
Lab labof(const Linear& x) {
  Linear c = clamped(x, 0, 1);
  return lineartolab(c.r, c.g, c.b);
}
// Within `margin` of the cube of colours the screen shows.
bool near(const Linear& x, float margin) {
  auto in = [&](float v) { return v >= -margin && v <= 1 + margin; };
  return in(x.r) && in(x.g) && in(x.b);
}
float luminance(const Linear& x) { return 0.2126f * x.r + 0.7152f * x.g + 0.0722f * x.b; }

Linear linearof(std::uint32_t rgb) {
  return {srgbtolinear(static_cast<std::uint8_t>(rgb >> 16)),
          srgbtolinear(static_cast<std::uint8_t>(rgb >> 8)),
          srgbtolinear(static_cast<std::uint8_t>(rgb))};
}

std::uint32_t shownrgb(const std::uint8_t* triplet) {
  return std::uint32_t{vga::shown_eight_bits(triplet[0])} << 16 |
         std::uint32_t{vga::shown_eight_bits(triplet[1])} << 8 | vga::shown_eight_bits(triplet[2]);
}

// What the dithers share: the entries they may give, their colours in linear
// light, the picture's distinct colours and which of them an entry shows
// exactly.
struct Fitting {
  NearestSearch search;
  Linear entrylinear[256] = {};
  DistinctColours d;
  std::vector<Lab> labs;
  std::vector<Linear> linears;
  std::vector<int> exactentry;  // -1 where no entry shows the colour

  Fitting(const std::uint8_t* rgb, int count, const std::uint8_t* palette,
          const FitOptions& options) {
    PaletteColours used = fitentries(palette, options);
    search = searchover(used);
    std::unordered_set<std::uint32_t> exact;
    for (int e : used.entries) {
      std::uint32_t shown = shownrgb(palette + 3 * e);
      entrylinear[e] = linearof(shown);
      exact.insert(shown);
    }
    d = distinctcolours(rgb, count);
    labs = labsof(d);
    linears.resize(labs.size());
    exactentry.assign(labs.size(), -1);
    for (std::size_t i = 0; i < labs.size(); ++i) {
      linears[i] = linearof(d.rgb[i]);
      // The lowest entry of that colour: the one the nearest search gives.
      if (exact.count(d.rgb[i])) exactentry[i] = search.find(labs[i]);
    }
  }
};

// How far (in linear light) a colour with its error may lie beyond the cube
// of colours the screen shows, and how far its nearest entry is still
// sought in CIELAB (stretched beyond the cube, so a small excess still
// shows).
constexpr float CARRIEDMARGIN = 0.2f, SEARCHMARGIN = 0.1f;
// How far beyond the cube the CIELAB search still sees a colour: an excess
// beyond that is not chased, so a drifting error does not pull in a far
// entry as a speckle.
constexpr float LABMARGIN = 0.03f;
// How much each choice also leans to the pixel's own colour (in CIELAB):
// among entries that mix to the same colour the nearer ones win, which
// costs the mix little and each pixel less.
constexpr float OWNPULL = 0.1f;
// Error passed to a neighbour shrinks with how far (CIELAB) its colour lies
// from this pixel's, and none crosses an edge of this size: error from one
// side of an edge is wrong for the other (a band, say, under the one above).
constexpr float EDGE = 20.0f;
// The ordered dither's plan: entries in it, the share of the deficit each
// next choice makes up, and how near (in CIELAB) an entry must be to take a
// colour alone.
constexpr int PLANSIZE = 8;
constexpr float PLANSPREAD = 0.75f;
constexpr float ALONE = 1.0f;

}  // namespace

void fitnearest(const std::uint8_t* rgb, int count, const std::uint8_t* palette,
                std::uint8_t* indices, const FitOptions& options) {
  NearestSearch search = searchover(fitentries(palette, options));
  DistinctColours d = distinctcolours(rgb, count);
  std::vector<Lab> labs = labsof(d);
  std::vector<std::uint8_t> entry(labs.size());
  for (std::size_t i = 0; i < labs.size(); ++i)
    entry[i] = static_cast<std::uint8_t>(search.find(labs[i]));
  for (int i = 0; i < count; ++i)
    indices[i] =
        istransparent(options, i) ? static_cast<std::uint8_t>(options.key) : entry[d.of[i]];
}

void fitdiffused(const std::uint8_t* rgb, int width, int height, const std::uint8_t* palette,
                 std::uint8_t* indices, const FitOptions& options) {
  Fitting f(rgb, width * height, palette, options);
  const float share = options.strength / 100.0f;
  // Where the colour with its error lies well outside what the screen shows,
  // the nearest is sought in linear light: CIELAB out there is so bent that
  // one entry may stay nearest however large the error grows, and an area
  // turns into a flat slab of that entry.
  NearestSearch outside;
  {
    std::vector<Lab> scaled;
    std::vector<int> entries;
    for (int e : fitentries(palette, options).entries) {
      const Linear& c = f.entrylinear[e];
      scaled.push_back(Lab{100 * c.r, 100 * c.g, 100 * c.b});
      entries.push_back(e);
    }
    outside.assign(scaled, entries);
  }
  struct Tap {
    int dx, dy;
    float w;
  };
  static constexpr Tap TAPS[] = {
      {1, 0, 7.0f / 16}, {-1, 1, 3.0f / 16}, {0, 1, 5.0f / 16}, {1, 1, 1.0f / 16}};

  // Error rows with a spare pixel at each end, so neighbours need no tests.
  const int stride = width + 2;
  std::vector<Linear> rows(2 * stride, Linear{0, 0, 0});
  int guess = -1;
  for (int y = 0; y < height; ++y) {
    bool forward = y % 2 == 0;
    int step = forward ? 1 : -1;
    Linear* here = rows.data() + (y % 2) * stride + 1;
    for (int k = 0; k < width; ++k) {
      int x = forward ? k : width - 1 - k;
      int i = y * width + x;
      std::uint32_t c = f.d.of[i];
      Linear carried = here[x];
      here[x] = Linear{0, 0, 0};
      if (istransparent(options, i)) {
        indices[i] = static_cast<std::uint8_t>(options.key);
        continue;
      }
      if (f.exactentry[c] >= 0) {
        indices[i] = static_cast<std::uint8_t>(f.exactentry[c]);
        continue;
      }
      int e;
      Linear want = f.linears[c];
      if (iszero(carried)) {
        e = f.search.find(f.labs[c], nullptr, guess);
      } else {
        // Not far beyond the cube, so the error does not run away.
        want = clamped(plus(want, carried), -CARRIEDMARGIN, 1 + CARRIEDMARGIN);
        if (near(want, SEARCHMARGIN)) {
          Linear seen = clamped(want, -LABMARGIN, 1 + LABMARGIN);
          Lab t = lineartolab(seen.r, seen.g, seen.b);
          const Lab& own = f.labs[c];
          t = Lab{(t.L + OWNPULL * own.L) / (1 + OWNPULL), (t.a + OWNPULL * own.a) / (1 + OWNPULL),
                  (t.b + OWNPULL * own.b) / (1 + OWNPULL)};
          e = f.search.find(t, nullptr, guess);
        } else {
          e = outside.find(Lab{100 * want.r, 100 * want.g, 100 * want.b}, nullptr, guess);
        }
      }
      guess = e;
      indices[i] = static_cast<std::uint8_t>(e);
      Linear error = times(minus(want, f.entrylinear[e]), share);
      if (iszero(error)) continue;
      for (const Tap& t : TAPS) {
        int tx = x + t.dx * step;
        if (y + t.dy >= height || tx < 0 || tx >= width) continue;
        float apart = std::sqrt(distance(f.labs[c], f.labs[f.d.of[(y + t.dy) * width + tx]]));
        if (apart >= EDGE) continue;
        Linear& to = rows[((y + t.dy) % 2) * stride + 1 + tx];
        to = plus(to, times(error, t.w * (1 - apart / EDGE)));
      }
    }
    std::fill(rows.begin() + (y % 2) * stride, rows.begin() + (y % 2 + 1) * stride,
              Linear{0, 0, 0});
  }
}

namespace {

// The 8x8 threshold map, 0..63 (Bayer's recursive order).
struct Bayer {
  int at[8][8];
  Bayer() {
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        int v = 0, xc = x ^ y, yc = y;
        for (int bit = 0; bit < 3; ++bit) v = v << 2 | ((xc >> bit) & 1) << 1 | ((yc >> bit) & 1);
        at[y][x] = v;
      }
  }
};

}  // namespace

void fitordered(const std::uint8_t* rgb, int width, int height, const std::uint8_t* palette,
                std::uint8_t* indices, const FitOptions& options) {
  Fitting f(rgb, width * height, palette, options);
  static const Bayer bayer;
  const int plansize = PLANSIZE;
  const float spread = PLANSPREAD * options.strength / 100.0f;
  const float alone = ALONE;

  // Each colour's plan: entries whose mix in linear light gives it, darkest
  // first, worked out when the colour first comes up. Plans are made for the
  // colours at 7 bits, so close colours share one.
  std::vector<std::int32_t> planof(f.labs.size(), -1), plancell(1 << 21, -1);
  std::vector<std::uint8_t> plans;
  std::vector<int> plan(plansize);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int i = y * width + x;
      if (istransparent(options, i)) {
        indices[i] = static_cast<std::uint8_t>(options.key);
        continue;
      }
      std::uint32_t c = f.d.of[i];
      if (planof[c] < 0) {
        float best = 0;
        int nearest = f.exactentry[c] >= 0 ? f.exactentry[c] : f.search.find(f.labs[c], &best);
        std::uint32_t rgb8 = f.d.rgb[c];
        std::uint32_t cell = (rgb8 >> 17 & 127) << 14 | (rgb8 >> 9 & 127) << 7 | (rgb8 >> 1 & 127);
        if (f.exactentry[c] >= 0 || best <= alone * alone || spread == 0) {
          planof[c] = static_cast<std::int32_t>(plans.size());
          plans.insert(plans.end(), plansize, static_cast<std::uint8_t>(nearest));
        } else if (plancell[cell] >= 0) {
          planof[c] = plancell[cell];
        } else {
          planof[c] = plancell[cell] = static_cast<std::int32_t>(plans.size());
          // The cell's middle.
          const Linear want =
              linearof((cell >> 14) << 17 | (cell >> 7 & 127) << 9 | (cell & 127) << 1 | 0x010101);
          Linear error{0, 0, 0};
          int guess = nearest;
          for (int k = 0; k < plansize; ++k) {
            Linear attempt = plus(want, times(error, spread));
            int e = f.search.find(labof(attempt), nullptr, guess);
            plan[k] = guess = e;
            error = plus(error, minus(want, f.entrylinear[e]));
          }
          std::sort(plan.begin(), plan.end(), [&](int a, int b) {
            float la = luminance(f.entrylinear[a]), lb = luminance(f.entrylinear[b]);
            return la < lb || (la == lb && a < b);
          });
          for (int e : plan) plans.push_back(static_cast<std::uint8_t>(e));
        }
      }
      indices[i] = plans[planof[c] + bayer.at[y % 8][x % 8] * plansize / 64];
    }
}

}  // namespace colour
