#include "colour/fit.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "colour/distinct.h"
#include "colour/nearest.h"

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

// The error carried into a pixel is cut to a share of the distance from
// the pixel's colour to the second nearest colour of the palette: far
// enough to mix the colours that give it, not so far that the error runs
// away where the palette does not reach. The share falls from 3/4 to
// nothing as the colour lies off every line from its nearest colour to a
// partner that could mix it: what is off the line no mix gives, and
// carrying it on only sprinkles far colours in as grain (a cool grey on
// warm greys). A pixel near one entry may still take up the minimum.
constexpr float MIXABLESHARE = 0.75f, CARRIEDMINIMUM = 2.0f;

Lab minus(const Lab& x, const Lab& y) { return {x.L - y.L, x.a - y.a, x.b - y.b}; }
float dot(const Lab& x, const Lab& y) { return x.L * y.L + x.a * y.a + x.b * y.b; }

// How far off the segment from `nearest` to `partner` the colour lies, as a
// share (at most 1) of its distance to `nearest`.
float offline(const Lab& colour, const Lab& nearest, const Lab& partner) {
  Lab along = minus(partner, nearest), to = minus(colour, nearest);
  float length = dot(along, along), away = dot(to, to);
  if (away <= 0) return 0;
  if (length <= 0) return 1;
  float t = std::clamp(dot(to, along) / length, 0.0f, 1.0f);
  Lab off = minus(to, Lab{along.L * t, along.a * t, along.b * t});
  return std::min(1.0f, std::sqrt(dot(off, off) / away));
}

// The least of that over two partners: the second nearest colour, and the
// colour nearest to the point as far beyond the colour, seen from the
// nearest, as the second nearest is from it (black and white mix a dark
// grey though a colour lies nearer to it than white).
float unmixable(const NearestSearch& search, const Lab& colour, int nearest, float nearestdistance,
                int second, float seconddistance) {
  const Lab& from = search.colourof(nearest);
  float off = offline(colour, from, search.colourof(second));
  if (off == 0 || nearestdistance <= 0) return off;
  float k = std::sqrt(seconddistance / nearestdistance);
  Lab beyond{colour.L + (colour.L - from.L) * k, colour.a + (colour.a - from.a) * k,
             colour.b + (colour.b - from.b) * k};
  // The second nearest as a guess: often the partner, never a different answer.
  int partner = search.find(beyond, nullptr, second);
  return std::min(off, offline(colour, from, search.colourof(partner)));
}

Lab bounded(const Lab& e, float bound) {
  float length = std::sqrt(e.L * e.L + e.a * e.a + e.b * e.b);
  if (length <= bound) return e;
  float k = bound / length;
  return {e.L * k, e.a * k, e.b * k};
}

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
  PaletteColours used = fitentries(palette, options);
  NearestSearch search = searchover(used);

  DistinctColours d = distinctcolours(rgb, width * height);
  std::vector<Lab> labs = labsof(d);
  // Colours that an entry shows exactly.
  std::unordered_set<std::uint32_t> exact;
  for (int e : used.entries) {
    const std::uint8_t* t = palette + 3 * e;
    exact.insert(std::uint32_t{vgatosrgb(t[0] & 63)} << 16 |
                 std::uint32_t{vgatosrgb(t[1] & 63)} << 8 | vgatosrgb(t[2] & 63));
  }
  std::vector<int> exactentry(labs.size(), -1);
  std::vector<float> bound(labs.size());
  for (std::size_t i = 0; i < labs.size(); ++i) {
    float first = 0, second = 0;
    int nearest = -1, next = -1;
    search.twonearest(labs[i], &first, &second, &nearest, &next);
    float off = 0;
    if (std::isfinite(second))
      off = unmixable(search, labs[i], nearest, first, next, second);
    else
      second = first;
    bound[i] = std::max(CARRIEDMINIMUM, MIXABLESHARE * (1 - off) * std::sqrt(second));
    // The lowest entry of that colour: the one the nearest search gives.
    if (exact.count(d.rgb[i])) exactentry[i] = search.find(labs[i]);
  }

  // Error rows with a spare pixel at each end, so neighbours need no tests.
  std::vector<Lab> here(width + 2, Lab{0, 0, 0}), below(width + 2, Lab{0, 0, 0});
  auto spread = [](Lab& to, const Lab& e, float w) {
    to.L += e.L * w;
    to.a += e.a * w;
    to.b += e.b * w;
  };
  for (int y = 0; y < height; ++y) {
    bool forward = y % 2 == 0;
    int step = forward ? 1 : -1;
    for (int k = 0; k < width; ++k) {
      int x = forward ? k : width - 1 - k;
      int i = y * width + x;
      std::uint32_t c = d.of[i];
      Lab& carried = here[x + 1];
      if (istransparent(options, i)) {
        indices[i] = static_cast<std::uint8_t>(options.key);
        carried = Lab{0, 0, 0};
        continue;
      }
      if (exactentry[c] >= 0) {
        indices[i] = static_cast<std::uint8_t>(exactentry[c]);
        carried = Lab{0, 0, 0};
        continue;
      }
      Lab in = bounded(carried, bound[c]);
      Lab want{labs[c].L + in.L, labs[c].a + in.a, labs[c].b + in.b};
      carried = Lab{0, 0, 0};
      int e = search.find(want);
      indices[i] = static_cast<std::uint8_t>(e);
      const Lab& shown = search.colourof(e);
      float share = options.strength / 100.0f;
      Lab error{(want.L - shown.L) * share, (want.a - shown.a) * share, (want.b - shown.b) * share};
      spread(here[x + 1 + step], error, 7.0f / 16);
      spread(below[x + 1 - step], error, 3.0f / 16);
      spread(below[x + 1], error, 5.0f / 16);
      spread(below[x + 1 + step], error, 1.0f / 16);
    }
    std::swap(here, below);
    std::fill(below.begin(), below.end(), Lab{0, 0, 0});
  }
}

}  // namespace colour
