#include "colour/quantize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "colour/distinct.h"
#include "colour/nearest.h"
#include "vga/palette.h"

namespace colour {

namespace {

using vga::ENTRIES;
using vga::UNUSED;
constexpr std::uint32_t SIX_BIT_KEYS = 1 << 18;

std::uint32_t six_bit_key(std::uint32_t rgb) {
  return std::uint32_t{round_to_six_bits(rgb >> 16 & 255)} << 12 |
         std::uint32_t{round_to_six_bits(rgb >> 8 & 255)} << 6 | round_to_six_bits(rgb & 255);
}
std::uint32_t key_of_triplet(const std::uint8_t* t) {
  return std::uint32_t(t[0] & 63) << 12 | std::uint32_t(t[1] & 63) << 6 | (t[2] & 63);
}
void triplet_of_key(std::uint32_t key, std::uint8_t* t) {
  t[0] = static_cast<std::uint8_t>(key >> 12);
  t[1] = static_cast<std::uint8_t>(key >> 6 & 63);
  t[2] = static_cast<std::uint8_t>(key & 63);
}

float component(const Lab& x, int axis) { return axis == 0 ? x.L : axis == 1 ? x.a : x.b; }

struct Sum {
  double w = 0, s[3] = {}, sq[3] = {};
  void add(const Lab& x, double weight) {
    w += weight;
    for (int axis = 0; axis < 3; ++axis) {
      double v = component(x, axis);
      s[axis] += weight * v;
      sq[axis] += weight * v * v;
    }
  }
  void add(const Sum& o) {
    w += o.w;
    for (int axis = 0; axis < 3; ++axis) s[axis] += o.s[axis], sq[axis] += o.sq[axis];
  }
  Lab mean() const {
    return {static_cast<float>(s[0] / w), static_cast<float>(s[1] / w),
            static_cast<float>(s[2] / w)};
  }
  // Sum of squared distances to the mean, along one axis and in all.
  double spread(int axis) const { return sq[axis] - s[axis] * s[axis] / w; }
  double error() const { return w > 0 ? spread(0) + spread(1) + spread(2) : 0; }
};

// Splits the items into boxes, always the box of the largest squared
// error, across its widest axis where the halves leave the least error: a
// start for the refinement below that already follows the picture. The
// cut is chosen between buckets of the axis, not items, so a box costs
// one pass and no sort.
std::vector<Lab> split_boxes(const std::vector<Lab>& labs, const std::vector<double>& weight,
                             std::vector<int> order, int boxes) {
  struct Box {
    int begin, end;
    Sum sum;
  };
  constexpr int BUCKETS = 256;
  if (order.empty()) return {};
  Sum all;
  for (int i : order) all.add(labs[i], weight[i]);
  std::vector<Box> list{{0, static_cast<int>(order.size()), all}};
  std::vector<std::uint8_t> bucket_of(labs.size());
  std::vector<double> errors{all.error()};
  while (static_cast<int>(list.size()) < boxes) {
    int worst = static_cast<int>(std::max_element(errors.begin(), errors.end()) - errors.begin());
    Box& box = list[worst];
    if (box.end - box.begin < 2 || errors[worst] <= 0) break;
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (box.sum.spread(a) > box.sum.spread(axis)) axis = a;
    float lo = INFINITY, hi = -INFINITY;
    for (int k = box.begin; k < box.end; ++k) {
      float v = component(labs[order[k]], axis);
      lo = std::min(lo, v), hi = std::max(hi, v);
    }
    if (!(hi > lo)) {  // one colour only, in weight that rounding made spread
      errors[worst] = 0;
      continue;
    }
    float scale = BUCKETS / (hi - lo);
    Sum bucket[BUCKETS];
    for (int k = box.begin; k < box.end; ++k) {
      int i = order[k];
      int b = std::min(BUCKETS - 1, static_cast<int>((component(labs[i], axis) - lo) * scale));
      bucket_of[i] = static_cast<std::uint8_t>(b);
      bucket[b].add(labs[i], weight[i]);
    }
    Sum right[BUCKETS + 1];
    for (int b = BUCKETS - 1; b >= 0; --b) {
      right[b] = right[b + 1];
      right[b].add(bucket[b]);
    }
    Sum left, best_left;
    double best_error = INFINITY;
    int cut = 1;
    for (int b = 1; b < BUCKETS; ++b) {
      left.add(bucket[b - 1]);
      if (left.w == 0 || right[b].w == 0) continue;
      double e = left.error() + right[b].error();
      if (e < best_error) best_error = e, cut = b, best_left = left;
    }
    int middle = static_cast<int>(std::partition(order.begin() + box.begin, order.begin() + box.end,
                                                 [&](int i) { return bucket_of[i] < cut; }) -
                                  order.begin());
    Box second{middle, box.end, right[cut]};
    box = {box.begin, middle, best_left};
    errors[worst] = box.sum.error();
    list.push_back(second);
    errors.push_back(second.sum.error());
  }
  std::vector<Lab> centres;
  for (const Box& box : list) centres.push_back(box.sum.mean());
  return centres;
}

// The 6-bit triplet whose shown colour is nearest to a CIELAB colour,
// among the neighbours of the rounded one.
void nearest_triplet(const Lab& want, std::uint8_t* triplet) {
  float rgb[3];
  lab_to_srgb(want, rgb);
  int base[3];
  // rgb is never negative, so adding a half rounds.
  for (int c = 0; c < 3; ++c) base[c] = static_cast<int>(rgb[c] * 63.0f / 255.0f + 0.5f);
  float best = INFINITY;
  for (int dr = -1; dr <= 1; ++dr)
    for (int dg = -1; dg <= 1; ++dg)
      for (int db = -1; db <= 1; ++db) {
        int v[3] = {base[0] + dr, base[1] + dg, base[2] + db};
        if (std::min({v[0], v[1], v[2]}) < 0 || std::max({v[0], v[1], v[2]}) > 63) continue;
        std::uint8_t t[3] = {static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]),
                             static_cast<std::uint8_t>(v[2])};
        float dist = distance(want, vga_to_lab(t));
        if (dist < best) {
          best = dist;
          memcpy(triplet, t, 3);
        }
      }
}

// The weighted k-means over items (colours, or cells of colours), with the
// kept entries' colours as centres that never move. Centres 0..kept-1 are
// the kept entries, so that a new centre on a kept colour loses every tie
// to it, empties, and is moved where it is needed.
class Refinement {
 public:
  Refinement(std::vector<Lab> kept_labs, const std::vector<std::uint8_t>& kept_triplets,
             const std::vector<Lab>& start)
      : kept_(static_cast<int>(kept_labs.size())),
        centres_(std::move(kept_labs)),
        triplets_(kept_triplets) {
    centres_.insert(centres_.end(), start.begin(), start.end());
    triplets_.resize(3 * centres_.size());
  }

  int size() const { return static_cast<int>(centres_.size()); }
  const std::uint8_t* triplet(int c) const { return &triplets_[3 * c]; }

  // The new centres at 6 bits, as the screen will show them.
  void snap() {
    for (int c = kept_; c < size(); ++c) {
      nearest_triplet(centres_[c], &triplets_[3 * c]);
      centres_[c] = vga_to_lab(&triplets_[3 * c]);
    }
  }

  // Each item to its nearest centre; `cluster` holds the last answers, a
  // guess for the next (-1 at first).
  void assign(const std::vector<Lab>& labs, const std::vector<double>& weight,
              std::vector<int>& cluster) {
    std::vector<int> numbers(centres_.size());
    std::iota(numbers.begin(), numbers.end(), 0);
    search_.assign(centres_, numbers);
    sums_.assign(centres_.size(), Sum{});
    for (std::size_t i = 0; i < labs.size(); ++i) {
      cluster[i] = search_.find(labs[i], nullptr, cluster[i]);
      sums_[cluster[i]].add(labs[i], weight[i]);
    }
  }

  void move_to_means() {
    for (int c = kept_; c < size(); ++c)
      if (sums_[c].w > 0) centres_[c] = sums_[c].mean();
  }

  // Moves the new centres that lost all their items to the items of the
  // largest weighted error, one each; with `six_bits`, to their 6-bit
  // colours, and only where that colour is not on the screen already.
  // Returns whether any moved.
  bool reseed(const std::vector<Lab>& labs, const std::vector<double>& weight,
              const std::vector<int>& cluster, bool six_bits) {
    std::vector<int> empty;
    for (int c = kept_; c < size(); ++c)
      if (sums_[c].w == 0) empty.push_back(c);
    if (empty.empty()) return false;
    std::vector<std::pair<double, int>> worst;
    for (std::size_t i = 0; i < labs.size(); ++i) {
      double e = weight[i] * distance(labs[i], centres_[cluster[i]]);
      if (e > 0) worst.push_back({e, static_cast<int>(i)});
    }
    std::make_heap(worst.begin(), worst.end());
    std::vector<char> taken;
    if (six_bits) {
      taken.assign(SIX_BIT_KEYS, 0);
      for (int c = 0; c < size(); ++c)
        if (c < kept_ || sums_[c].w > 0) taken[key_of_triplet(triplet(c))] = 1;
    }
    bool moved = false;
    for (int c : empty) {
      bool placed = false;
      while (!placed && !worst.empty()) {
        std::pop_heap(worst.begin(), worst.end());
        const Lab& colour = labs[worst.back().second];
        worst.pop_back();
        if (!six_bits) {
          centres_[c] = colour;
          placed = true;
          continue;
        }
        std::uint8_t t[3];
        nearest_triplet(colour, t);
        if (!taken[key_of_triplet(t)]) {
          taken[key_of_triplet(t)] = 1;
          memcpy(&triplets_[3 * c], t, 3);
          centres_[c] = vga_to_lab(t);
          placed = true;
        }
      }
      if (!placed) break;
      moved = true;
    }
    return moved;
  }

 private:
  int kept_;
  std::vector<Lab> centres_;
  std::vector<std::uint8_t> triplets_;
  NearestSearch search_;
  std::vector<Sum> sums_;
};

}  // namespace

Quantized quantize_entries(const WeightedColours& colours, int first, int last,
                           std::uint8_t* palette, std::vector<int>* entry_of, int leave_out) {
  Quantized result;
  const int n = static_cast<int>(colours.rgb.size());
  result.colours = n;
  std::vector<int> free_entries;
  for (int e = first; e <= last; ++e) {
    memset(palette + 3 * e, UNUSED, 3);
    if (e != leave_out) free_entries.push_back(e);
  }
  const int free = static_cast<int>(free_entries.size());

  // The kept entries, and which 6-bit colour each shows.
  std::vector<int> kept_entries;
  std::vector<std::int16_t> entry_of_key(SIX_BIT_KEYS, -1);
  for (int e = 0; e < ENTRIES; ++e) {
    if ((e >= first && e <= last) || e == leave_out || palette[3 * e] == UNUSED) continue;
    kept_entries.push_back(e);
    std::int16_t& slot = entry_of_key[key_of_triplet(palette + 3 * e)];
    if (slot < 0) slot = static_cast<std::int16_t>(e);
  }

  // Few colours at 6 bits: each one not kept already gets an entry.
  std::vector<int> entry(n);
  int added = 0;
  bool exact = true;
  for (int i = 0; i < n && exact; ++i) {
    std::uint32_t key = six_bit_key(colours.rgb[i]);
    if (entry_of_key[key] < 0) {
      if (added == free) {
        exact = false;
        break;
      }
      int e = free_entries[added++];
      triplet_of_key(key, palette + 3 * e);
      entry_of_key[key] = static_cast<std::int16_t>(e);
    }
    entry[i] = entry_of_key[key];
  }
  if (exact) {
    result.exact = true;
    if (entry_of) *entry_of = std::move(entry);
    return result;
  }
  for (int e : free_entries) memset(palette + 3 * e, UNUSED, 3);

  std::vector<Lab> labs(n);
  for (int i = 0; i < n; ++i) {
    std::uint32_t c = colours.rgb[i];
    labs[i] = srgb_to_lab(c >> 16 & 255, c >> 8 & 255, c & 255);
  }
  // The refinement's early rounds work on cells, the colours of one 6-bit
  // value joined at their weighted mean: far fewer items, nearly the same
  // error. The last assignment is of the colours themselves.
  std::vector<int> cell_of_key(SIX_BIT_KEYS, -1), cell_of(n);
  std::vector<Sum> cell_sums;
  for (int i = 0; i < n; ++i) {
    int& cell = cell_of_key[six_bit_key(colours.rgb[i])];
    if (cell < 0) {
      cell = static_cast<int>(cell_sums.size());
      cell_sums.emplace_back();
    }
    cell_of[i] = cell;
    cell_sums[cell].add(labs[i], colours.weight[i]);
  }
  std::vector<Lab> cells(cell_sums.size());
  std::vector<double> cell_weight(cell_sums.size());
  for (std::size_t c = 0; c < cells.size(); ++c) {
    cells[c] = cell_sums[c].mean();
    cell_weight[c] = cell_sums[c].w;
  }

  std::vector<Lab> kept_labs;
  std::vector<std::uint8_t> kept_triplets;
  for (int e : kept_entries) {
    std::uint8_t t[3] = {static_cast<std::uint8_t>(palette[3 * e] & vga::DAC_BITS),
                         static_cast<std::uint8_t>(palette[3 * e + 1] & vga::DAC_BITS),
                         static_cast<std::uint8_t>(palette[3 * e + 2] & vga::DAC_BITS)};
    kept_labs.push_back(vga_to_lab(t));
    kept_triplets.insert(kept_triplets.end(), t, t + 3);
  }
  // The start splits the cells that no kept entry shows already.
  std::vector<int> to_split;
  {
    NearestSearch kept;
    std::vector<int> numbers(kept_labs.size());
    std::iota(numbers.begin(), numbers.end(), 0);
    kept.assign(kept_labs, numbers);
    constexpr float SERVED = 4.0f;  // squared CIELAB distance: a difference of 2
    for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
      float d = INFINITY;
      if (!kept.empty()) kept.find(cells[c], &d);
      if (d > SERVED) to_split.push_back(c);
    }
  }
  std::vector<Lab> start = split_boxes(cells, cell_weight, to_split, free);
  // Too few to split (nearly all served): the rest start on one colour,
  // empty, and are moved by the refinement.
  while (static_cast<int>(start.size()) < free)
    start.push_back(start.empty() ? cells[0] : start[0]);

  Refinement r(kept_labs, kept_triplets, start);
  constexpr int ROUNDS = 4, SIX_BIT_ROUNDS = 2, REPAIRS = 16;
  std::vector<int> cell_cluster(cells.size(), -1);
  for (int round = 0; round < ROUNDS + SIX_BIT_ROUNDS; ++round) {
    bool six_bits = round >= ROUNDS;
    if (six_bits) r.snap();
    r.assign(cells, cell_weight, cell_cluster);
    if (round == ROUNDS + SIX_BIT_ROUNDS - 1) break;
    r.move_to_means();
    r.reseed(cells, cell_weight, cell_cluster, six_bits);
  }
  // The colours themselves; entries that lost all their colours (one 6-bit
  // colour taken twice, say) go to the colours served worst.
  std::vector<int> cluster(n);
  for (int i = 0; i < n; ++i) cluster[i] = cell_cluster[cell_of[i]];
  r.assign(labs, colours.weight, cluster);
  for (int repair = 0; repair < REPAIRS; ++repair) {
    if (!r.reseed(labs, colours.weight, cluster, true)) break;
    r.assign(labs, colours.weight, cluster);
  }

  const int kept_count = static_cast<int>(kept_entries.size());
  std::vector<int> entry_of_cluster(r.size());
  for (int c = 0; c < r.size(); ++c) {
    int e = c < kept_count ? kept_entries[c] : free_entries[c - kept_count];
    entry_of_cluster[c] = e;
    if (c >= kept_count) memcpy(palette + 3 * e, r.triplet(c), 3);
  }
  if (entry_of) {
    entry_of->resize(n);
    for (int i = 0; i < n; ++i) (*entry_of)[i] = entry_of_cluster[cluster[i]];
  }
  return result;
}

Quantized quantize(const std::uint8_t* rgb, int count, std::uint8_t* indices, std::uint8_t* palette,
                   int leave_out) {
  memset(palette, UNUSED, 3 * ENTRIES);
  ColourNumbers numbers(rgb, count);
  WeightedColours colours{numbers.rgb,
                          std::vector<double>(numbers.count.begin(), numbers.count.end())};
  std::vector<std::uint32_t>().swap(numbers.count);
  std::vector<int> entry_of;
  Quantized result = quantize_entries(colours, 0, ENTRIES - 1, palette, &entry_of, leave_out);
  // Each pixel's colour looked up again, not held per pixel.
  std::uint32_t last = UINT32_MAX;
  std::uint8_t last_entry = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* p = rgb + 3 * static_cast<std::size_t>(i);
    std::uint32_t key = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    if (key != last)
      last = key, last_entry = static_cast<std::uint8_t>(entry_of[numbers.number_of(key)]);
    indices[i] = last_entry;
  }
  return result;
}

}  // namespace colour
