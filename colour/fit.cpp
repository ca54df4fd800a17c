#include "colour/fit.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "colour/distinct.h"
#include "colour/fitshared.h"
#include "colour/nearest.h"

namespace colour {

using namespace fit_shared;

namespace {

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

}  // namespace colour
