// The ordered dither: a plan of entries per colour, a threshold map
// choosing among them.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "colour/fit.h"
#include "colour/fitshared.h"

namespace colour {

using namespace fit_shared;

namespace {

// The plan: slots in it, and the share of the deficit each next choice
// makes up. The slots choose the entries and their first shares; the
// shares are then made exact, so more slots only find better entries (8
// measured 1.7 % worse on the pictures' own palettes, 32 no better).
constexpr int PLAN_SIZE = 16;
constexpr float PLAN_SPREAD = 0.5f;
// How near (in CIELAB) an entry must be to a colour cell's middle to take the
// cell alone (a larger margin leaves flat slabs with a contour where the
// pattern starts, in skies on the picture's own palette).
constexpr float ALONE = 0.5f;
// The plan then trades its entries for near ones while that lowers the
// error of the mix (squared, CIELAB) plus this share of the entries' own
// squared distances from the colour: a far entry is a speckle that the eye
// does not blend (a dark dot in a light sky), so a little error of the mix
// is worth a plan of nearer entries. Tuned on the blurred measure.
constexpr float REFINE_WEIGHT = 0.02f;
// An entry darker than the colour costs this much more per squared unit of
// lightness below it, scaled by the colour's own lightness: dark dots in
// light flat areas (navy in a sky, dark red in an orange fill) stand out
// where light ones in dark areas do not. Stronger loses on the blurred
// measure (the pixel-art palette passes 0.9x the best peer near here).
constexpr float DARKER_WEIGHT = 10.0f;
constexpr std::size_t REFINE_CANDIDATES = 16;
constexpr int REFINE_PASSES = 2;
// Plans are made side by side in pieces of this many cells, on at most
// this many threads besides the caller's.
constexpr std::size_t PLANS_PER_TASK = 256;
constexpr std::size_t MAX_HELPERS = 7;
// The shares' least squares leans this much (of the mean squared spacing of
// the plan's entries) towards changing no share.
constexpr double RIDGE = 0.01;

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

// The nearest entry by trying every one, four at a time: the same answer as
// the pruned search (the same distance, ties to the lowest entry), quicker
// on every palette size a dither meets. The distances of the last search
// stay behind for the nearest few.
class AllEntries {
 public:
  explicit AllEntries(const PaletteColours& used) : numbers_(used.entries) {
    const std::size_t n = used.labs.size();
    const std::size_t blocks = (n + 3) / 4;
    L_.assign(blocks, V4{INFINITY, INFINITY, INFINITY, INFINITY});
    a_ = L_;
    b_ = L_;
    for (std::size_t k = 0; k < n; ++k) {
      L_[k / 4][k % 4] = used.labs[k].L;
      a_[k / 4][k % 4] = used.labs[k].a;
      b_[k / 4][k % 4] = used.labs[k].b;
    }
    d_.resize(blocks);
  }
  int find(const Lab& x, float* best) const {
    const int blocks = static_cast<int>(L_.size());
    const V4 xL = {x.L, x.L, x.L, x.L}, xa = {x.a, x.a, x.a, x.a}, xb = {x.b, x.b, x.b, x.b};
    V4 lowest = {INFINITY, INFINITY, INFINITY, INFINITY};
    for (int k = 0; k < blocks; ++k) {
      V4 dL = xL - L_[k], da = xa - a_[k], db = xb - b_[k];
      // As colour::distance adds them, so that the sums agree to the bit.
      V4 d = dL * dL + da * da + db * db;
      d_[k] = d;
      lowest = lower_of(d, lowest);
    }
    const float m = std::min(std::min(lowest[0], lowest[1]), std::min(lowest[2], lowest[3]));
    const V4 mv = {m, m, m, m};
    int k = 0;
    while (!lanes_set(d_[k] == mv)) ++k;
    int j = 0;
    while (d_[k][j] != m) ++j;
    if (best) *best = m;
    return numbers_[4 * k + j];
  }
  // The nearest entries (CANDIDATES of them) to the colour last searched
  // for, by distance, ties to the lower entry (as an insertion in entry
  // order would keep them).
  static constexpr int CANDIDATES = static_cast<int>(REFINE_CANDIDATES);
  static_assert(CANDIDATES == 16, "the sets below are four blocks of four");
  int nearest_few(std::pair<float, int>* out) const {
    const int n = static_cast<int>(numbers_.size()), blocks = static_cast<int>(d_.size());
    // The lowest of each of 16 sets of entries (k modulo 16): at least 16
    // entries lie at or below the highest of them, so no entry above it is
    // among the nearest.
    V4 bound = {INFINITY, INFINITY, INFINITY, INFINITY};
    if (n > CANDIDATES) {
      V4 low[4] = {bound, bound, bound, bound};
      for (int k = 0; k < blocks; ++k) low[k % 4] = lower_of(d_[k], low[k % 4]);
      float b = 0;
      for (const V4& l : low)
        for (int j = 0; j < 4; ++j) b = std::max(b, l[j]);
      bound = V4{b, b, b, b};
    }
    // Each candidate as one number, the distance's bits above the entry:
    // distances are never negative, so their bits rise with them, and the
    // numbers' order is the pairs' (ties to the lower entry), quicker to sort.
    candidates_.clear();
    for (int k = 0; k < blocks; ++k) {
      if (!lanes_set(d_[k] <= bound)) continue;
      for (int j = 0; j < 4 && 4 * k + j < n; ++j) {
        // A lane is read by value: a vector's element binds to no reference.
        const float distance = d_[k][j];
        if (distance <= bound[0])
          candidates_.push_back(std::uint64_t{std::bit_cast<std::uint32_t>(distance)} << 32 |
                                static_cast<std::uint32_t>(numbers_[4 * k + j]));
      }
    }
    const int kept = std::min(CANDIDATES, static_cast<int>(candidates_.size()));
    if (candidates_.size() > static_cast<std::size_t>(kept))
      std::nth_element(candidates_.begin(), candidates_.begin() + (kept - 1), candidates_.end());
    std::sort(candidates_.begin(), candidates_.begin() + kept);
    for (int k = 0; k < kept; ++k)
      out[k] = {std::bit_cast<float>(static_cast<std::uint32_t>(candidates_[k] >> 32)),
                static_cast<int>(candidates_[k] & 0xffffffffu)};
    return kept;
  }

 private:
  std::vector<int> numbers_;
  std::vector<V4> L_, a_, b_;
  mutable std::vector<V4> d_;
  mutable std::vector<std::uint64_t> candidates_;
};

// Each lane's place in a block of four.
constexpr I4 LANE = {0, 1, 2, 3};

// Each colour cell's plan: up to PLAN_SIZE entries, darkest first, with
// the share of the pixels each takes and how that share moves with the
// pixel's own colour about the cell's middle (so that the mix follows the
// colour inside the cell, not only the cell's middle). The threshold map
// picks within the shares.
struct CellPlan {
  int count;
  int nearest;  // the slot of the cell's nearest entry
  std::uint8_t entry[PLAN_SIZE + 1];
  float share[PLAN_SIZE + 1];
  float gain[PLAN_SIZE + 1][3];
  Linear middle;
};

// The entries' colours a plan is made from, by entry.
struct EntryColours {
  Linear linear[256] = {};
  Lab lab[256] = {};
  float luminance[256] = {};
};

// Makes colour cells' plans, each from its cell alone, so that several
// makers can work side by side: the search and the scratch are the maker's
// own, the entries' colours shared.
class PlanMaker {
 public:
  PlanMaker(const AllEntries& entries, const EntryColours& colours, float strength)
      : all_(entries), colours_(colours), strength_(strength), plan_(PLAN_SIZE) {}

  // The plan of a colour cell (6 bits a component, as `cell_of` packs them).
  CellPlan make(std::uint32_t cell) {
    CellPlan made{};
    Linear& want = made.middle;
    {
      std::uint32_t v[3] = {cell >> 12, cell >> 6 & 63, cell & 63};
      float* w[3] = {&want.r, &want.g, &want.b};
      for (int k = 0; k < 3; ++k) {
        for (int d = 0; d < 4; ++d)
          *w[k] += srgb_to_linear(static_cast<std::uint8_t>(4 * v[k] + d));
        *w[k] /= 4;
      }
    }
    float best = 0;
    const Lab target = lab_of(want);
    int nearest = all_.find(target, &best);
    if (best <= ALONE * ALONE) {
      made.count = 1;
      made.entry[0] = static_cast<std::uint8_t>(nearest);
      made.share[0] = 1;
      return made;
    }
    jacobian(want, target, cell_jacobian_);
    plan_entries(want, target, nearest, made);
    if (made.count > 1) exact_shares(want, made);
    if (strength_ < 1) with_nearest(nearest, made);
    return made;
  }

 private:
  // The CIELAB change of a small change in linear light, at the colour.
  static void jacobian(const Linear& want, const Lab& target, float jac[3][3]) {
    for (int k = 0; k < 3; ++k) {
      Linear y = want;
      float* c = k == 0 ? &y.r : k == 1 ? &y.g : &y.b;
      float step = *c > 0.5f ? -1e-3f : 1e-3f;
      *c += step;
      Lab l = linear_to_lab(y.r, y.g, y.b);
      jac[0][k] = (l.L - target.L) / step;
      jac[1][k] = (l.a - target.a) / step;
      jac[2][k] = (l.b - target.b) / step;
    }
  }

  // A colour in linear light as CIELAB units about the cell's middle,
  // through its Jacobian: linear, so that a mix's place is its entries' sum.
  Linear seen_about(const Linear& v) const {
    const auto& jac = cell_jacobian_;
    return Linear{jac[0][0] * v.r + jac[0][1] * v.g + jac[0][2] * v.b,
                  jac[1][0] * v.r + jac[1][1] * v.g + jac[1][2] * v.b,
                  jac[2][0] * v.r + jac[2][1] * v.g + jac[2][2] * v.b};
  }

  void refine(const Linear& want, const Lab& target, std::vector<int>& plan) {
    // Every colour in CIELAB units about the plan's colour, so that a
    // mix's error is a sum.
    const float n = static_cast<float>(plan.size());
    Linear seen[256], sum{0, 0, 0};
    float own_distance[256], spread_sum = 0;
    auto own = [&](int e, float d) {
      float below = std::max(0.0f, target.L - colours_.lab[e].L) * target.L / 100.0f;
      return d + DARKER_WEIGHT * below * below;
    };
    for (int e : plan) {
      own_distance[e] = own(e, distance(colours_.lab[e], target));
      seen[e] = seen_about(colours_.linear[e]);
    }
    for (std::size_t k = 0; k < near_count_; ++k) {
      int e = by_distance_[k].second;
      own_distance[e] = own(e, by_distance_[k].first);
      seen[e] = seen_about(colours_.linear[e]);
    }
    // The candidates four to a block, lane by lane; a block's lanes past
    // the last candidate cost without bound and are never taken.
    constexpr std::size_t BLOCKS = REFINE_CANDIDATES / 4;
    V4 block_r[BLOCKS], block_g[BLOCKS], block_b[BLOCKS], block_own[BLOCKS];
    I4 block_entry[BLOCKS];
    for (std::size_t k = 0; k < REFINE_CANDIDATES; ++k) {
      const bool real = k < near_count_;
      const int e = real ? by_distance_[k].second : -1;
      block_r[k / 4][k % 4] = real ? seen[e].r : 0;
      block_g[k / 4][k % 4] = real ? seen[e].g : 0;
      block_b[k / 4][k % 4] = real ? seen[e].b : 0;
      block_own[k / 4][k % 4] = real ? own_distance[e] : INFINITY;
      block_entry[k / 4][k % 4] = e;
    }
    const Linear goal = times(seen_about(want), n);
    const V4 goal_r = {goal.r, goal.r, goal.r, goal.r}, goal_g = {goal.g, goal.g, goal.g, goal.g},
             goal_b = {goal.b, goal.b, goal.b, goal.b};
    for (int e : plan) sum = plus(sum, seen[e]), spread_sum += own_distance[e];
    // The mix's error and the spread, both times n squared.
    const float spread_weight = REFINE_WEIGHT * n;
    const V4 spread_weight4 = {spread_weight, spread_weight, spread_weight, spread_weight};
    auto cost = [&](const Linear& s, float spread_total) {
      Linear d = minus(s, goal);
      return d.r * d.r + d.g * d.g + d.b * d.b + spread_weight * spread_total;
    };
    float current = cost(sum, spread_sum);
    std::sort(plan.begin(), plan.end());
    for (int pass = 0; pass < REFINE_PASSES; ++pass) {
      bool changed = false;
      int tried = -1;  // a slot like the last one tried, unchanged, needs no new try
      for (int& slot : plan) {
        if (slot == tried) continue;
        tried = slot;
        // The mix without the slot, the same sums as taking it out anew
        // for every candidate.
        Linear without = minus(sum, seen[slot]);
        float spread_without = spread_sum - own_distance[slot];
        // Four candidates at a time: the first of them that lowers the
        // cost is taken, and those after it are tried against the changed
        // mix, the same sums and choices as trying them one by one.
        std::size_t k = 0;
        while (k < near_count_) {
          const std::size_t q = k / 4;
          const V4 wr = {without.r, without.r, without.r, without.r},
                   wg = {without.g, without.g, without.g, without.g},
                   wb = {without.b, without.b, without.b, without.b},
                   ws = {spread_without, spread_without, spread_without, spread_without};
          const V4 sr = wr + block_r[q], sg = wg + block_g[q], sb = wb + block_b[q];
          const V4 dr = sr - goal_r, dg = sg - goal_g, db = sb - goal_b;
          const V4 spread_total = ws + block_own[q];
          const V4 c = dr * dr + dg * dg + db * db + spread_weight4 * spread_total;
          const V4 now = {current, current, current, current};
          const std::int32_t from_k = static_cast<std::int32_t>(k);
          const I4 from = {from_k, from_k, from_k, from_k};
          const I4 at = LANE + static_cast<std::int32_t>(4 * q);
          const I4 same = {slot, slot, slot, slot};
          const int lower = lanes_set((c < now) & (at >= from) & (block_entry[q] != same));
          if (!lower) {
            k = 4 * (q + 1);
            continue;
          }
          const int j = __builtin_ctz(static_cast<unsigned>(lower));
          current = c[j], sum = Linear{sr[j], sg[j], sb[j]}, spread_sum = spread_total[j];
          slot = block_entry[q][j], changed = true;
          without = minus(sum, seen[slot]);
          spread_without = spread_sum - own_distance[slot];
          k = 4 * q + static_cast<std::size_t>(j) + 1;
        }
        if (slot != tried) tried = -1;
      }
      if (!changed) break;
    }
  }

  // The plan's entries, each with its share of the slots, darkest first.
  void plan_entries(const Linear& want, const Lab& target, int nearest, CellPlan& made) {
    near_count_ = static_cast<std::size_t>(all_.nearest_few(by_distance_));
    int count = 0;
    plan_[0] = nearest;
    Linear error = minus(want, colours_.linear[nearest]);
    for (int k = 1; k < PLAN_SIZE; ++k) {
      Linear attempt = plus(want, times(error, PLAN_SPREAD));
      int e = all_.find(lab_of(attempt), nullptr);
      plan_[k] = e;
      error = plus(error, minus(want, colours_.linear[e]));
    }
    refine(want, target, plan_);
    std::sort(plan_.begin(), plan_.end(), [&](int a, int b) {
      float la = colours_.luminance[a], lb = colours_.luminance[b];
      return la < lb || (la == lb && a < b);
    });
    for (int e : plan_) {
      if (count > 0 && made.entry[count - 1] == e) {
        made.share[count - 1] += 1.0f / PLAN_SIZE;
        continue;
      }
      made.entry[count] = static_cast<std::uint8_t>(e);
      made.share[count] = 1.0f / PLAN_SIZE;
      ++count;
    }
    made.count = count;
  }

  // The shares that make the mix the colour itself, and how they move with
  // the pixel's colour: least squares over the plan's entries, in CIELAB
  // units about the colour (the Jacobian), the shares summing to one.
  void exact_shares(const Linear& want, CellPlan& made) {
    const int count = made.count;
    const auto& jac = cell_jacobian_;
    const int m = count - 1;
    float a[3][PLAN_SIZE];  // columns: entry i against entry 0, seen
    Linear base = seen_about(colours_.linear[made.entry[0]]);
    Linear mix = times(base, made.share[0]);
    for (int i = 1; i < count; ++i) {
      Linear si = seen_about(colours_.linear[made.entry[i]]);
      mix = plus(mix, times(si, made.share[i]));
      Linear d = minus(si, base);
      a[0][i - 1] = d.r, a[1][i - 1] = d.g, a[2][i - 1] = d.b;
    }
    const Linear miss = minus(seen_about(want), mix);
    // (AᵀA + λI)⁻¹ Aᵀ, by Gauss-Jordan on the small square.
    double n[PLAN_SIZE][2 * PLAN_SIZE];  // only the m x 2m corner is read
    double trace = 0;
    for (int i = 0; i < m; ++i) std::fill(n[i] + m, n[i] + 2 * m, 0.0);
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j) {
        double dot = 0;
        for (int r = 0; r < 3; ++r) dot += double{a[r][i]} * a[r][j];
        n[i][j] = dot;
        if (i == j) trace += dot;
      }
    const double ridge = RIDGE * trace / m + 1e-9;
    for (int i = 0; i < m; ++i) n[i][i] += ridge, n[i][m + i] = 1;
    for (int c = 0; c < m; ++c) {
      int pivot = c;
      for (int r = c + 1; r < m; ++r)
        if (std::abs(n[r][c]) > std::abs(n[pivot][c])) pivot = r;
      if (pivot != c)
        for (int k = 0; k < 2 * m; ++k) std::swap(n[c][k], n[pivot][k]);
      double inv = 1 / n[c][c];
      for (int k = 0; k < 2 * m; ++k) n[c][k] *= inv;
      for (int r = 0; r < m; ++r) {
        if (r == c || n[r][c] == 0) continue;
        double f = n[r][c];
        for (int k = 0; k < 2 * m; ++k) n[r][k] -= f * n[c][k];
      }
    }
    // gain = (AᵀA + λI)⁻¹ Aᵀ J, per entry but the first, in linear light.
    for (int i = 1; i < count; ++i) {
      double g[3] = {0, 0, 0}, fix = 0;
      for (int r = 0; r < 3; ++r) {
        double row = 0;  // ((AᵀA + λI)⁻¹ Aᵀ)[i - 1][r]
        for (int j = 0; j < m; ++j) row += n[i - 1][m + j] * a[r][j];
        for (int k = 0; k < 3; ++k) g[k] += row * jac[r][k];
        fix += row * (r == 0 ? miss.r : r == 1 ? miss.g : miss.b);
      }
      for (int k = 0; k < 3; ++k) {
        made.gain[i][k] = static_cast<float>(g[k]);
        made.gain[0][k] -= static_cast<float>(g[k]);
      }
      made.share[i] += static_cast<float>(fix);
      made.share[0] -= static_cast<float>(fix);
    }
  }

  // Below full strength the rest of the mix goes to the nearest entry: in
  // the plan, where luminance puts it.
  void with_nearest(int nearest, CellPlan& made) {
    int slot = 0;
    while (slot < made.count && made.entry[slot] != nearest) ++slot;
    if (slot == made.count) {
      const float l = colours_.luminance[nearest];
      slot = 0;
      while (slot < made.count && colours_.luminance[made.entry[slot]] <= l) ++slot;
      for (int k = made.count; k > slot; --k) {
        made.entry[k] = made.entry[k - 1];
        made.share[k] = made.share[k - 1];
        for (int j = 0; j < 3; ++j) made.gain[k][j] = made.gain[k - 1][j];
      }
      made.entry[slot] = static_cast<std::uint8_t>(nearest);
      made.share[slot] = 0;
      for (int j = 0; j < 3; ++j) made.gain[slot][j] = 0;
      ++made.count;
    }
    made.nearest = slot;
  }

  AllEntries all_;
  const EntryColours& colours_;
  // The pattern's spread: this share of each pixel's mix leaves the nearest
  // entry of its cell.
  const float strength_;
  std::vector<int> plan_;
  // The nearest few to the colour, in order of distance, ties to the lower
  // entry, from the distances of the search for the colour itself.
  std::pair<float, int> by_distance_[REFINE_CANDIDATES];
  std::size_t near_count_ = 0;
  // The Jacobian at the cell's middle, made once for its plan.
  float cell_jacobian_[3][3];
};

// Runs work(begin, end) over [0, count) in pieces of `piece`, on the calling
// thread and on up to MAX_HELPERS more where the work is large enough; the
// pieces' results must not depend on which thread runs them. The helpers
// take no signal: one that ends the run reaches the main thread, as it
// would without them.
template <typename Work>
void run_side_by_side(std::size_t count, std::size_t piece, const Work& work) {
  const std::size_t pieces = (count + piece - 1) / piece;
  std::atomic<std::size_t> next{0};
  auto take = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < pieces;)
      work(k * piece, std::min(count, (k + 1) * piece));
  };
  std::size_t wanted = std::min<std::size_t>(
      {pieces > 0 ? pieces - 1 : 0, MAX_HELPERS, std::thread::hardware_concurrency()});
  std::vector<std::thread> helpers;
  if (wanted > 0) {
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    try {
      while (helpers.size() < wanted) helpers.emplace_back(take);
    } catch (const std::system_error&) {
      // Fewer helpers: the calling thread takes what they leave.
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  take();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace

void fit_ordered(const std::uint8_t* rgb, int width, int height, const std::uint8_t* palette,
                 std::uint8_t* indices, const FitOptions& options) {
  if (options.strength == 0) {
    fit_nearest(rgb, width * height, palette, indices, options);
    return;
  }
  static const Bayer bayer;
  const float strength = options.strength / 100.0f;

  PaletteColours used = fit_entries(palette, options);
  const AllEntries entries(used);
  EntryColours colours;
  // A pixel showing an entry's colour exactly takes that entry, the lowest
  // of that colour: entries by their colour at 6 bits, the VGA's own.
  // Each colour cell's plan, its place in `plans` (-1 until made); a cell
  // an entry shows holds -2 - entry instead, with its plan (for the pixels
  // of the cell that are not the entry's colour) kept by entry: one table
  // read per pixel.
  std::vector<std::int32_t> plan_of_cell(1 << 18, -1);
  std::int32_t plan_of_exact[256];
  std::fill(plan_of_exact, plan_of_exact + 256, -1);
  for (std::size_t i = used.entries.size(); i-- > 0;) {
    int e = used.entries[i];
    const std::uint8_t* t = palette + 3 * e;
    colours.linear[e] = linear_of(shown_rgb(t));
    colours.luminance[e] = luminance(colours.linear[e]);
    colours.lab[e] = used.labs[i];
    plan_of_cell[(t[0] & 63) << 12 | (t[1] & 63) << 6 | (t[2] & 63)] = -2 - e;
  }
  auto shown = [](std::uint8_t v) { return static_cast<std::uint8_t>(v >> 2 << 2 | v >> 6) == v; };

  auto make_plans = [&](const std::uint32_t* cells, CellPlan* out, std::size_t count) {
    PlanMaker maker(entries, colours, strength);
    for (std::size_t k = 0; k < count; ++k) out[k] = maker.make(cells[k]);
  };

  auto cell_of = [](const std::uint8_t* p) {
    return std::uint32_t{p[0]} >> 2 << 12 | std::uint32_t{p[1]} >> 2 << 6 |
           std::uint32_t{p[2]} >> 2;
  };
  // Where a pixel's plan is kept; null for a pixel that shows an entry's
  // colour exactly, `exact` that entry.
  auto place_of = [&](const std::uint8_t* p, int& exact) -> std::int32_t* {
    std::int32_t* place = &plan_of_cell[cell_of(p)];
    if (*place <= -2) {
      exact = -2 - *place;
      if (shown(p[0]) && shown(p[1]) && shown(p[2])) return nullptr;
      place = &plan_of_exact[exact];
    }
    return place;
  };
  // The cells in the order they first come up, each given its place.
  std::vector<std::uint32_t> cells;
  for (int i = 0; i < width * height; ++i) {
    int exact;
    std::int32_t* place = is_transparent(options, i) ? nullptr : place_of(rgb + 3 * i, exact);
    if (!place || *place >= 0) continue;
    *place = static_cast<std::int32_t>(cells.size());
    cells.push_back(cell_of(rgb + 3 * i));
  }
  std::vector<CellPlan> plans(cells.size());
  run_side_by_side(cells.size(), PLANS_PER_TASK, [&](std::size_t begin, std::size_t end) {
    make_plans(cells.data() + begin, plans.data() + begin, end - begin);
  });

  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int i = y * width + x;
      if (is_transparent(options, i)) {
        indices[i] = static_cast<std::uint8_t>(options.key);
        continue;
      }
      const std::uint8_t* p = rgb + 3 * i;
      int exact = -1;
      const std::int32_t* place = place_of(p, exact);
      if (!place) {
        indices[i] = static_cast<std::uint8_t>(exact);
        continue;
      }
      const CellPlan& c = plans[*place];
      if (c.count == 1) {
        indices[i] = c.entry[0];
        continue;
      }
      const Linear d = {srgb_to_linear(p[0]) - c.middle.r, srgb_to_linear(p[1]) - c.middle.g,
                        srgb_to_linear(p[2]) - c.middle.b};
      float share[PLAN_SIZE + 1], total = 0;
      for (int k = 0; k < c.count; ++k) {
        share[k] = std::max(
            0.0f, c.share[k] + c.gain[k][0] * d.r + c.gain[k][1] * d.g + c.gain[k][2] * d.b);
        total += share[k];
      }
      if (strength < 1) {
        for (int k = 0; k < c.count; ++k) share[k] *= strength;
        share[c.nearest] += (1 - strength) * total;
      }
      float t = (bayer.at[y % 8][x % 8] + 0.5f) / 64 * total;
      int k = 0;
      for (float sum = share[0]; k + 1 < c.count && sum <= t; sum += share[++k]) {
      }
      indices[i] = c.entry[k];
    }
}

}  // namespace colour
