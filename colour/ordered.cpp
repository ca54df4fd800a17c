// The ordered dither: a plan of entries per colour, a threshold map
// choosing among them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "colour/fit.h"
#include "colour/fitshared.h"

namespace colour {

using namespace fit_shared;

namespace {

// The plan: entries in it, the share of the deficit each next choice makes
// up, and how near (in CIELAB) an entry must be to a colour cell's middle to
// take the cell alone (a larger margin leaves flat slabs with a contour
// where the pattern starts, in skies on the picture's own palette).
constexpr int PLAN_SIZE = 8;
constexpr float PLAN_SPREAD = 0.75f;
constexpr float ALONE = 0.5f;
// Palettes up to this size are searched by trying every entry.
constexpr std::size_t FEW_ENTRIES = 64;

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

// The nearest entry by trying every one: for the palettes of a few dozen
// entries that dithers meet most, quicker than a pruned search, and the same
// answer (the same distance, ties to the lowest entry).
class AllEntries {
 public:
  explicit AllEntries(const PaletteColours& used) : numbers_(used.entries) {
    for (const Lab& c : used.labs) {
      L_.push_back(c.L);
      a_.push_back(c.a);
      b_.push_back(c.b);
    }
    d_.resize(L_.size());
  }
  int find(const Lab& x, float* best) const {
    const int n = static_cast<int>(L_.size());
    float lowest = INFINITY;
    for (int k = 0; k < n; ++k) {
      float dL = x.L - L_[k], da = x.a - a_[k], db = x.b - b_[k];
      d_[k] = dL * dL + da * da + db * db;
      lowest = std::min(lowest, d_[k]);
    }
    int k = 0;
    while (d_[k] != lowest) ++k;
    if (best) *best = lowest;
    return numbers_[k];
  }

 private:
  std::vector<int> numbers_;
  std::vector<float> L_, a_, b_;
  mutable std::vector<float> d_;
};

}  // namespace

void fitordered(const std::uint8_t* rgb, int width, int height, const std::uint8_t* palette,
                std::uint8_t* indices, const FitOptions& options) {
  if (options.strength == 0) {
    fitnearest(rgb, width * height, palette, indices, options);
    return;
  }
  static const Bayer bayer;
  const int plan_size = PLAN_SIZE;
  const float spread = PLAN_SPREAD * options.strength / 100.0f;

  PaletteColours used = fitentries(palette, options);
  NearestSearch pruned = searchover(used);
  AllEntries all(used);
  const bool few = used.entries.size() <= FEW_ENTRIES;
  auto find = [&](const Lab& x, float* best, int guess) {
    return few ? all.find(x, best) : pruned.find(x, best, guess);
  };
  Linear entry_linear[256] = {};
  // A pixel showing an entry's colour exactly takes that entry, the lowest
  // of that colour: entries by their colour at 6 bits, the VGA's own.
  std::vector<std::int16_t> exact_entry(1 << 18, -1);
  for (std::size_t i = used.entries.size(); i-- > 0;) {
    int e = used.entries[i];
    const std::uint8_t* t = palette + 3 * e;
    entry_linear[e] = linearof(shownrgb(t));
    exact_entry[(t[0] & 63) << 12 | (t[1] & 63) << 6 | (t[2] & 63)] = static_cast<std::int16_t>(e);
  }
  auto shown = [](std::uint8_t v) { return static_cast<std::uint8_t>(v >> 2 << 2 | v >> 6) == v; };

  // Each colour's plan: entries whose mix in linear light gives it, darkest
  // first, worked out when the colour first comes up. Plans are made for the
  // colours at 7 bits, so close colours share one.
  // Cells to plans: for a small picture in open addressing at most half
  // full, sized by the picture, so that it does not pay for a table of every
  // cell; for a large one that table (8 MB, less than the hash would take).
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  constexpr std::size_t CELLS = std::size_t{1} << 21;
  const bool direct = 2 * pixels * 8 > CELLS * 4;
  std::size_t slots = 1024;
  while (!direct && slots < 2 * pixels) slots *= 2;
  struct Slot {
    std::uint32_t cell = UINT32_MAX;
    std::int32_t plan = -1;
  };
  std::vector<Slot> hashed(direct ? 0 : slots);
  std::vector<std::int32_t> table(direct ? CELLS : 0, -1);
  auto plan_of_cell = [&](std::uint32_t cell) -> std::int32_t& {
    if (direct) return table[cell];
    std::size_t h = (cell * 2654435761u) & (slots - 1);
    while (hashed[h].cell != cell && hashed[h].cell != UINT32_MAX) h = (h + 1) & (slots - 1);
    hashed[h].cell = cell;
    return hashed[h].plan;
  };
  std::vector<std::uint8_t> plans;
  std::vector<int> plan(plan_size);
  int guess = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int i = y * width + x;
      if (istransparent(options, i)) {
        indices[i] = static_cast<std::uint8_t>(options.key);
        continue;
      }
      const std::uint8_t* p = rgb + 3 * i;
      if (shown(p[0]) && shown(p[1]) && shown(p[2])) {
        int e = exact_entry[(p[0] >> 2) << 12 | (p[1] >> 2) << 6 | p[2] >> 2];
        if (e >= 0) {
          indices[i] = static_cast<std::uint8_t>(e);
          continue;
        }
      }
      std::uint32_t cell =
          std::uint32_t{p[0]} >> 1 << 14 | std::uint32_t{p[1]} >> 1 << 7 | std::uint32_t{p[2]} >> 1;
      std::int32_t& at = plan_of_cell(cell);
      if (at < 0) {
        at = static_cast<std::int32_t>(plans.size());
        // The cell's middle.
        const Linear want =
            linearof((cell >> 14) << 17 | (cell >> 7 & 127) << 9 | (cell & 127) << 1 | 0x010101);
        float best = 0;
        int nearest = find(labof(want), &best, guess);
        guess = nearest;
        if (best <= ALONE * ALONE) {
          plans.insert(plans.end(), plan_size, static_cast<std::uint8_t>(nearest));
        } else {
          plan[0] = nearest;
          Linear error = minus(want, entry_linear[nearest]);
          for (int k = 1; k < plan_size; ++k) {
            Linear attempt = plus(want, times(error, spread));
            int e = find(labof(attempt), nullptr, plan[k - 1]);
            plan[k] = e;
            error = plus(error, minus(want, entry_linear[e]));
          }
          std::sort(plan.begin(), plan.end(), [&](int a, int b) {
            float la = luminance(entry_linear[a]), lb = luminance(entry_linear[b]);
            return la < lb || (la == lb && a < b);
          });
          for (int e : plan) plans.push_back(static_cast<std::uint8_t>(e));
        }
      }
      indices[i] = plans[at + bayer.at[y % 8][x % 8] * plan_size / 64];
    }
}

}  // namespace colour
