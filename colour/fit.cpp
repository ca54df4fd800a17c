#include "colour/fit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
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
constexpr float CARRIED_MARGIN = 0.2f, SEARCH_MARGIN = 0.1f;
// How far beyond the cube the CIELAB search still sees a colour: an excess
// beyond that is not chased, so a drifting error does not pull in a far
// entry as a speckle. With chroma softened (below) a saturated excess
// counts for less, so the search must see a little further to reach the
// saturated entries: short of them the error saturates and a band forms.
constexpr float LAB_MARGIN = 0.06f;
// The search softens chroma as the eye does (the CIEDE2000 weighting of
// chroma by 1 + 0.045 C, much milder here): between saturated colours the
// difference in lightness counts for more, so a mix takes an entry of the
// colour's lightness and another hue over a darker or lighter one, and each
// pixel lies nearer its own colour. Stronger softening leaves the saturated
// ends of a gradient out of reach and bands it.
constexpr float CHROMA_SOFTENING = 0.01f;
// How much each choice also leans to the pixel's own colour (as the search
// sees colours): among entries that mix to the same colour the nearer ones
// win, which costs the mix little and each pixel less.
constexpr float OWN_PULL = 0.1f;
// Error passed to a neighbour shrinks with how far (CIELAB) its colour lies
// from this pixel's, and none crosses an edge of this size: error from one
// side of an edge is wrong for the other (a band, say, under the one above).
constexpr float EDGE = 20.0f;
}  // namespace

namespace {

// The nearest entry of each colour met, found once per colour: a hash of
// the colours seen, which grows with how many there are, not with the
// pixels; past a bound, one byte for every 24-bit colour (a constant,
// touched only where used) with a bitmap of those known.
class NearestCache {
 public:
  explicit NearestCache(const NearestSearch& search) : search_(search), slots_(INITIAL, EMPTY) {}
  std::uint8_t of(std::uint32_t rgb) {
    // Packed as colour and entry, white (whose packing could be EMPTY)
    // kept aside.
    if (rgb == 0xFFFFFF) {
      if (white_ < 0) white_ = find(rgb);
      return static_cast<std::uint8_t>(white_);
    }
    if (direct_) {
      std::uint64_t& word = known_[rgb >> 6];
      std::uint64_t bit = std::uint64_t{1} << (rgb & 63);
      if (!(word & bit)) direct_[rgb] = find(rgb), word |= bit;
      return direct_[rgb];
    }
    std::size_t mask = slots_.size() - 1;
    for (std::size_t h = hash_slot(rgb) & mask;; h = (h + 1) & mask) {
      std::uint32_t slot = slots_[h];
      if (slot == EMPTY) break;
      if (slot >> 8 == rgb) return static_cast<std::uint8_t>(slot);
    }
    std::uint8_t entry = find(rgb);
    add(rgb, entry);
    return entry;
  }

 private:
  static constexpr std::uint32_t EMPTY = UINT32_MAX;
  static constexpr std::size_t INITIAL = 4096, MOST = std::size_t{1} << 20;
  static std::size_t hash_slot(std::uint32_t rgb) { return (rgb * 2654435761u) >> 8; }
  std::uint8_t find(std::uint32_t rgb) const {
    return static_cast<std::uint8_t>(
        search_.find(srgb_to_lab(rgb >> 16, (rgb >> 8) & 255, rgb & 255)));
  }
  void insert(std::vector<std::uint32_t>& slots, std::uint32_t packed) {
    std::size_t mask = slots.size() - 1;
    std::size_t h = hash_slot(packed >> 8) & mask;
    while (slots[h] != EMPTY) h = (h + 1) & mask;
    slots[h] = packed;
  }
  void add(std::uint32_t rgb, std::uint8_t entry) {
    if (2 * (used_ + 1) > slots_.size()) {
      if (2 * slots_.size() > MOST) {
        direct_.reset(new std::uint8_t[std::size_t{1} << 24]);
        known_.assign((std::size_t{1} << 24) / 64, 0);
        for (std::uint32_t slot : slots_)
          if (slot != EMPTY) {
            direct_[slot >> 8] = static_cast<std::uint8_t>(slot);
            known_[slot >> 14] |= std::uint64_t{1} << ((slot >> 8) & 63);
          }
        std::vector<std::uint32_t>().swap(slots_);
        direct_[rgb] = entry;
        known_[rgb >> 6] |= std::uint64_t{1} << (rgb & 63);
        return;
      }
      std::vector<std::uint32_t> grown(2 * slots_.size(), EMPTY);
      for (std::uint32_t slot : slots_)
        if (slot != EMPTY) insert(grown, slot);
      slots_.swap(grown);
    }
    insert(slots_, rgb << 8 | entry);
    ++used_;
  }

  const NearestSearch& search_;
  std::vector<std::uint32_t> slots_;
  std::size_t used_ = 0;
  int white_ = -1;
  std::unique_ptr<std::uint8_t[]> direct_;
  std::vector<std::uint64_t> known_;
};

}  // namespace

void fit_nearest(const std::uint8_t* rgb, int count, const std::uint8_t* palette,
                 std::uint8_t* indices, const FitOptions& options) {
  NearestSearch search = search_over(fit_entries(palette, options));
  NearestCache nearest(search);
  std::uint32_t last = UINT32_MAX;
  std::uint8_t last_entry = 0;
  for (int i = 0; i < count; ++i) {
    if (is_transparent(options, i)) {
      indices[i] = static_cast<std::uint8_t>(options.key);
      continue;
    }
    const std::uint8_t* p = rgb + 3 * static_cast<std::size_t>(i);
    std::uint32_t key = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    // Runs of one colour are common: the cache is not asked again.
    if (key != last) last = key, last_entry = nearest.of(key);
    indices[i] = last_entry;
  }
}

void fit_nearest_indexed(const std::uint8_t* source, std::size_t count, const std::uint8_t* shown,
                         const std::uint8_t* palette, std::uint8_t* indices,
                         const FitOptions& options) {
  bool used[256] = {};
  for (std::size_t i = 0; i < count; ++i) used[source[i]] = true;
  std::uint8_t entries[256], colours[3 * 256];
  int n = 0;
  for (int e = 0; e < 256; ++e) {
    if (!used[e] || e == options.key) continue;
    entries[n] = static_cast<std::uint8_t>(e);
    std::copy(shown + 3 * e, shown + 3 * e + 3, colours + 3 * n);
    ++n;
  }
  FitOptions opaque = options;
  opaque.transparent = nullptr;
  std::uint8_t nearest[256];
  fit_nearest(colours, n, palette, nearest, opaque);
  std::uint8_t map[256] = {};
  for (int k = 0; k < n; ++k) map[entries[k]] = nearest[k];
  if (options.key >= 0) map[options.key] = static_cast<std::uint8_t>(options.key);
  for (std::size_t i = 0; i < count; ++i) indices[i] = map[source[i]];
}

namespace {

// A colour's own data as the diffusion needs it.
struct OwnColour {
  Lab lab, sought;  // sought: as the search sees it (softened)
  Linear linear;
  int exact;  // the lowest entry that shows the colour, -1 for none
};

// CIELAB of a colour in linear light, in float and with a cube root of one
// Halley step from a guess by the bits (about 1e-4 relative): the search
// target of every dithered pixel, where linear_to_lab's exact roots cost most
// of the time and their last digits change no choice that matters. The
// three roots side by side, as one division.
inline Lab quick_lab(const Linear& c) {
  typedef std::uint32_t U4 __attribute__((vector_size(16)));
  // The sRGB primaries in XYZ, each row over the white's component.
  constexpr float X[3] = {0.4124564f / 0.9504700f, 0.3575761f / 0.9504700f,
                          0.1804375f / 0.9504700f};
  constexpr float Z[3] = {0.0193339f / 1.0888300f, 0.1191920f / 1.0888300f,
                          0.9503041f / 1.0888300f};
  constexpr float DELTA3 = 216.0f / 24389, SLOPE = 841.0f / 108, OFFSET = 4.0f / 29;
  const V4 t = {X[0] * c.r + X[1] * c.g + X[2] * c.b,
                0.2126729f * c.r + 0.7151522f * c.g + 0.0721750f * c.b,
                Z[0] * c.r + Z[1] * c.g + Z[2] * c.b, 1};
  const V4 y = (V4)((U4)t / 3 + 709921077u);
  const V4 y3 = y * y * y;
  const V4 root = y * (y3 + 2 * t) / (2 * y3 + t);
  const I4 above = t > DELTA3;
  const V4 f = (V4)(((I4)root & above) | ((I4)(t * SLOPE + OFFSET) & ~above));
  const float fx = f[0], fy = f[1], fz = f[2];
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// A colour as the nearest search sees it: its chroma C scaled to
// ln(1 + kC) / k, hue and lightness kept. The logarithm by its Pade form,
// within 0.1 % up to the chroma of any colour shown: std::log1p, twice a
// pixel, made the whole command on a small palette a sixth slower.
inline Lab softened(const Lab& x) {
  const float k = std::sqrt(x.a * x.a + x.b * x.b) * CHROMA_SOFTENING;
  const float scale = (30 + k * (21 + k)) / (30 + k * (36 + 9 * k));
  return {x.L, x.a * scale, x.b * scale};
}

// The palette's shown colours and the lowest entry that shows each: a
// small open-addressed table, looked up for every pixel.
class ExactColours {
 public:
  ExactColours() { std::fill(std::begin(keys_), std::end(keys_), EMPTY); }
  void add(std::uint32_t rgb, int entry) {
    std::uint32_t slot = hash_slot(rgb);
    while (keys_[slot] != EMPTY && keys_[slot] != rgb) slot = (slot + 1) % SLOTS;
    if (keys_[slot] == EMPTY) keys_[slot] = rgb, entries_[slot] = entry;
  }
  int find(std::uint32_t rgb) const {
    for (std::uint32_t slot = hash_slot(rgb);; slot = (slot + 1) % SLOTS) {
      if (keys_[slot] == rgb) return entries_[slot];
      if (keys_[slot] == EMPTY) return -1;
    }
  }

 private:
  static constexpr std::uint32_t BITS = 10, SLOTS = 1u << BITS, EMPTY = UINT32_MAX;
  static std::uint32_t hash_slot(std::uint32_t rgb) { return (rgb * 2654435761u) >> (32 - BITS); }
  std::uint32_t keys_[SLOTS];
  int entries_[SLOTS];
};

// The nearest of a small palette's entries by trying each, ties to the
// lowest entry: below about 64 entries the distances, a few vector steps,
// cost less than NearestSearch's walk.
class FewNearest {
 public:
  static constexpr int MOST = 64;
  explicit FewNearest(const PaletteColours& used) : count_(static_cast<int>(used.labs.size())) {
    for (int i = 0; i < MOST; ++i) {
      // Spare places lie far beyond any colour.
      const Lab lab = i < count_ ? used.labs[i] : Lab{1e6f, 0, 0};
      L_[i / 4][i % 4] = lab.L, a_[i / 4][i % 4] = lab.a, b_[i / 4][i % 4] = lab.b;
      entries_[i] = i < count_ ? used.entries[i] : -1;
    }
    groups_ = (count_ + 3) / 4;
  }
  int find(const Lab& x) const {
    // Four entries a step, each lane the nearest of every fourth entry,
    // then the nearest of the lanes: one running minimum made each step
    // wait on the last. Without branches (which entry wins is as good as
    // random); ties take the lowest entry, in a lane and across them.
    V4 least = {INFINITY, INFINITY, INFINITY, INFINITY};
    I4 best = {0, 1, 2, 3}, at = best;
    for (int k = 0; k < groups_; ++k) {
      const V4 dL = x.L - L_[k], da = x.a - a_[k], db = x.b - b_[k];
      const V4 d = dL * dL + da * da + db * db;
      const I4 nearer = d < least;
      least = (V4)(((I4)d & nearer) | ((I4)least & ~nearer));
      best = (at & nearer) | (best & ~nearer);
      at += 4;
    }
    // The least of the lanes; where one lane alone holds it (all but ties
    // of equal colours), that lane's entry.
    V4 low = lower_of(least, V4{least[1], least[0], least[3], least[2]});
    low = lower_of(low, V4{low[2], low[3], low[0], low[1]});
    const int holders = lanes_set(least == low);
    int winner;
    if ((holders & (holders - 1)) == 0) {
      winner = best[std::countr_zero(static_cast<unsigned>(holders))];
    } else {
      winner = MOST;
      for (int lane = 0; lane < 4; ++lane)
        if (holders >> lane & 1) winner = std::min(winner, static_cast<int>(best[lane]));
    }
    return entries_[winner];
  }

 private:
  int count_, groups_;
  V4 L_[MOST / 4], a_[MOST / 4], b_[MOST / 4];
  int entries_[MOST];
};

// The diffusion over rows that `rows(y, rgb, transparent)` gives: `width`
// colours 0xRRGGBB and as many flags, nonzero where a pixel is transparent.
// Only two rows of the picture's colours and of the error are held at a
// time.
template <class Rows>
void diffuse(Rows rows, int width, int height, const std::uint8_t* palette, std::uint8_t* indices,
             const FitOptions& options) {
  PaletteColours used = fit_entries(palette, options);
  for (Lab& lab : used.labs) lab = softened(lab);
  const NearestSearch search = search_over(used);
  const bool few = used.entries.size() <= FewNearest::MOST;
  const FewNearest few_search = few ? FewNearest(used) : FewNearest(PaletteColours{});
  auto nearest = [&](const Lab& x, int guess) {
    return few ? few_search.find(x) : search.find(x, nullptr, guess);
  };
  Linear entry_linear[256] = {};
  ExactColours exact;
  // Where the colour with its error lies well outside what the screen shows,
  // the nearest is sought in linear light: CIELAB out there is so bent that
  // one entry may stay nearest however large the error grows, and an area
  // turns into a flat slab of that entry.
  NearestSearch outside;
  {
    std::vector<Lab> scaled;
    for (int e : used.entries) {
      std::uint32_t shown = shown_rgb(palette + 3 * e);
      const Linear c = entry_linear[e] = linear_of(shown);
      exact.add(shown, e);  // entries ascend: the first is the lowest
      scaled.push_back(Lab{100 * c.r, 100 * c.g, 100 * c.b});
    }
    outside.assign(scaled, used.entries);
  }
  const float share = options.strength / 100.0f;

  // Rows with a spare pixel at each end, so neighbours need no tests.
  const int stride = width + 2;
  std::vector<Linear> errors(2 * stride, Linear{0, 0, 0});
  std::vector<OwnColour> own(2 * stride);
  std::vector<std::uint8_t> clear(2 * stride);
  std::vector<std::uint32_t> rgb_row(width);
  auto load = [&](int y) {
    OwnColour* to = own.data() + (y % 2) * stride + 1;
    rows(y, rgb_row.data(), clear.data() + (y % 2) * stride + 1);
    for (int x = 0; x < width; ++x) {
      // Runs of one colour are common: its data is made once.
      if (x > 0 && rgb_row[x] == rgb_row[x - 1]) {
        to[x] = to[x - 1];
        continue;
      }
      const Linear linear = linear_of(rgb_row[x]);
      const Lab lab = quick_lab(linear);
      to[x] = {lab, softened(lab), linear, exact.find(rgb_row[x])};
    }
  };
  load(0);
  int guess = -1;
  for (int y = 0; y < height; ++y) {
    if (y + 1 < height) load(y + 1);
    const bool forward = y % 2 == 0;
    const int step = forward ? 1 : -1;
    Linear* here = errors.data() + (y % 2) * stride + 1;
    const OwnColour* row = own.data() + (y % 2) * stride + 1;
    const std::uint8_t* transparent = clear.data() + (y % 2) * stride + 1;
    const bool last = y + 1 == height;
    Linear* below = errors.data() + ((y + 1) % 2) * stride + 1;
    const OwnColour* below_own = own.data() + ((y + 1) % 2) * stride + 1;
    std::uint8_t* out = indices + static_cast<std::size_t>(y) * width;
    for (int k = 0; k < width; ++k) {
      const int x = forward ? k : width - 1 - k;
      const OwnColour& c = row[x];
      const Linear carried = here[x];
      here[x] = Linear{0, 0, 0};
      if (transparent[x]) {
        out[x] = static_cast<std::uint8_t>(options.key);
        continue;
      }
      if (c.exact >= 0) {
        out[x] = static_cast<std::uint8_t>(c.exact);
        continue;
      }
      int e;
      Linear want = c.linear;
      if (is_zero(carried)) {
        e = nearest(c.sought, guess);
      } else {
        // Not far beyond the cube, so the error does not run away.
        want = clamped(plus(want, carried), -CARRIED_MARGIN, 1 + CARRIED_MARGIN);
        if (near(want, SEARCH_MARGIN)) {
          Linear seen = clamped(want, -LAB_MARGIN, 1 + LAB_MARGIN);
          Lab t = softened(quick_lab(seen));
          const Lab& mine = c.sought;
          // By products, not a division: this waits on the error before.
          constexpr float KEEP = 1 / (1 + OWN_PULL), PULL = OWN_PULL / (1 + OWN_PULL);
          t = Lab{t.L * KEEP + mine.L * PULL, t.a * KEEP + mine.a * PULL,
                  t.b * KEEP + mine.b * PULL};
          e = nearest(t, guess);
        } else {
          e = outside.find(Lab{100 * want.r, 100 * want.g, 100 * want.b}, nullptr, guess);
        }
      }
      guess = e;
      out[x] = static_cast<std::uint8_t>(e);
      const Linear error = times(minus(want, entry_linear[e]), share);
      if (is_zero(error)) continue;
      // Without tests of the edges: a tap past one lands on a spare pixel,
      // which is cleared with its row and never read.
      // The four neighbours' distances side by side, one root for all (on
      // the last row the taps below read the other row, unused).
      const V4 apart =
          roots_of(V4{distance(c.lab, row[x + step].lab), distance(c.lab, below_own[x - step].lab),
                      distance(c.lab, below_own[x].lab), distance(c.lab, below_own[x + step].lab)});
      constexpr V4 SHARES = {7.0f / 16, 3.0f / 16, 5.0f / 16, 1.0f / 16};
      const V4 zero = {0, 0, 0, 0}, kept = 1 - apart * (1 / EDGE);
      const V4 w = SHARES * (V4)((I4)kept & (zero < kept));
      auto pass = [&](Linear& to, float weight) { to = plus(to, times(error, weight)); };
      pass(here[x + step], w[0]);
      if (last) continue;
      pass(below[x - step], w[1]);
      pass(below[x], w[2]);
      pass(below[x + step], w[3]);
    }
    std::fill(errors.begin() + (y % 2) * stride, errors.begin() + (y % 2 + 1) * stride,
              Linear{0, 0, 0});
  }
}

std::uint32_t packed(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

}  // namespace

void fit_diffused(const std::uint8_t* rgb, int width, int height, const std::uint8_t* palette,
                  std::uint8_t* indices, const FitOptions& options) {
  // No error carried: each pixel's nearest as the undithered fit finds it,
  // not as the dither's softened search would.
  if (options.strength == 0) {
    fit_nearest(rgb, width * height, palette, indices, options);
    return;
  }
  const bool keyed = options.key >= 0 && options.transparent;
  diffuse(
      [&](int y, std::uint32_t* colours, std::uint8_t* transparent) {
        const std::size_t first = static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
          colours[x] = packed(rgb + 3 * (first + x));
          transparent[x] = keyed && options.transparent[first + x];
        }
      },
      width, height, palette, indices, options);
}

void fit_diffused_indexed(const std::uint8_t* source, const std::uint8_t* shown, int width,
                          int height, const std::uint8_t* palette, std::uint8_t* indices,
                          const FitOptions& options) {
  if (options.strength == 0) {
    fit_nearest_indexed(source, static_cast<std::size_t>(width) * height, shown, palette, indices,
                        options);
    return;
  }
  std::uint32_t colours[256];
  for (int e = 0; e < 256; ++e) colours[e] = packed(shown + 3 * e);
  diffuse(
      [&](int y, std::uint32_t* row, std::uint8_t* transparent) {
        const std::uint8_t* from = source + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
          row[x] = colours[from[x]];
          transparent[x] = options.key >= 0 && from[x] == options.key;
        }
      },
      width, height, palette, indices, options);
}

}  // namespace colour
