#include "colour/quantize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <set>
#include <vector>

#include "colour/distinct.h"
#include "colour/nearest.h"

namespace colour {

namespace {

constexpr int ENTRIES = 256;

std::uint32_t sixbit(std::uint32_t rgb) {
  return (rgb >> 18 & 63) << 12 | (rgb >> 10 & 63) << 6 | (rgb >> 2 & 63);
}

// Fewer than 257 colours at the VGA's precision: every one gets an entry.
bool takeexactly(const DistinctColours& d, int count, std::uint8_t* indices, std::uint8_t* palette,
                 int limit) {
  std::vector<std::int16_t> entryof(1 << 18, -1);
  std::vector<std::uint8_t> entry(d.rgb.size());
  int entries = 0;
  for (std::size_t i = 0; i < d.rgb.size(); ++i) {
    std::uint32_t key = sixbit(d.rgb[i]);
    if (entryof[key] < 0) {
      if (entries == limit) return false;
      palette[3 * entries] = static_cast<std::uint8_t>(key >> 12);
      palette[3 * entries + 1] = static_cast<std::uint8_t>(key >> 6 & 63);
      palette[3 * entries + 2] = static_cast<std::uint8_t>(key & 63);
      entryof[key] = static_cast<std::int16_t>(entries++);
    }
    entry[i] = static_cast<std::uint8_t>(entryof[key]);
  }
  for (int i = 0; i < count; ++i) indices[i] = entry[d.of[i]];
  return true;
}

struct Sum {
  double w = 0, L = 0, a = 0, b = 0, sq = 0;
  void add(const Lab& x, double weight) {
    w += weight;
    L += weight * x.L;
    a += weight * x.a;
    b += weight * x.b;
    sq += weight * (double{x.L} * x.L + double{x.a} * x.a + double{x.b} * x.b);
  }
  Lab mean() const {
    return {static_cast<float>(L / w), static_cast<float>(a / w), static_cast<float>(b / w)};
  }
  // Sum of squared distances to the mean.
  double error() const { return w > 0 ? sq - (L * L + a * a + b * b) / w : 0; }
};

float component(const Lab& x, int axis) { return axis == 0 ? x.L : axis == 1 ? x.a : x.b; }

int widestaxis(const std::vector<Lab>& labs, const std::vector<double>& weight,
               const std::vector<int>& order, int begin, int end) {
  double w = 0, sum[3] = {}, sq[3] = {};
  for (int i = begin; i < end; ++i) {
    const Lab& x = labs[order[i]];
    double wi = weight[order[i]];
    w += wi;
    for (int axis = 0; axis < 3; ++axis) {
      double v = component(x, axis);
      sum[axis] += wi * v;
      sq[axis] += wi * v * v;
    }
  }
  int widest = 0;
  double spread[3];
  for (int axis = 0; axis < 3; ++axis) spread[axis] = sq[axis] - sum[axis] * sum[axis] / w;
  for (int axis = 1; axis < 3; ++axis)
    if (spread[axis] > spread[widest]) widest = axis;
  return widest;
}

// Splits the colours into boxes, always the box of the largest squared
// error, across its widest axis where the halves leave the least error: a
// start for the refinement below that already follows the picture.
std::vector<Lab> splitboxes(const std::vector<Lab>& labs, const std::vector<double>& weight,
                            int boxes) {
  struct Box {
    int begin, end;
    double error;
  };
  std::vector<int> order(labs.size());
  std::iota(order.begin(), order.end(), 0);
  auto sumof = [&](int begin, int end) {
    Sum s;
    for (int i = begin; i < end; ++i) s.add(labs[order[i]], weight[order[i]]);
    return s;
  };
  auto errorof = [&](int begin, int end) { return sumof(begin, end).error(); };
  std::vector<Box> list{
      {0, static_cast<int>(labs.size()), errorof(0, static_cast<int>(labs.size()))}};
  std::vector<double> prefix;
  std::vector<std::pair<float, int>> keyed;
  while (static_cast<int>(list.size()) < boxes) {
    auto worst = std::max_element(list.begin(), list.end(),
                                  [](const Box& x, const Box& y) { return x.error < y.error; });
    if (worst->end - worst->begin < 2 || worst->error <= 0) break;
    Box box = *worst;
    // The axis of the largest spread, cut where the two halves leave the
    // least squared error.
    int axis = widestaxis(labs, weight, order, box.begin, box.end);
    keyed.clear();
    for (int i = box.begin; i < box.end; ++i)
      keyed.push_back({component(labs[order[i]], axis), order[i]});
    std::sort(keyed.begin(), keyed.end());
    int n = box.end - box.begin;
    for (int k = 0; k < n; ++k) order[box.begin + k] = keyed[k].second;
    prefix.assign(n + 1, 0);
    Sum left;
    for (int k = 0; k < n; ++k) {
      left.add(labs[order[box.begin + k]], weight[order[box.begin + k]]);
      prefix[k + 1] = left.error();
    }
    double besterror = INFINITY;
    int bestcut = box.begin + 1;
    Sum right;
    for (int k = n - 1; k >= 1; --k) {
      right.add(labs[order[box.begin + k]], weight[order[box.begin + k]]);
      double e = prefix[k] + right.error();
      if (e < besterror) {
        besterror = e;
        bestcut = box.begin + k;
      }
    }
    *worst = {box.begin, bestcut, errorof(box.begin, bestcut)};
    list.push_back({bestcut, box.end, errorof(bestcut, box.end)});
  }
  std::vector<Lab> centres;
  for (const Box& box : list) centres.push_back(sumof(box.begin, box.end).mean());
  return centres;
}

// The 6-bit triplet whose shown colour is nearest to a CIELAB colour,
// among the neighbours of the rounded one.
void nearestsixbit(const Lab& want, std::uint8_t* triplet) {
  float rgb[3];
  labtosrgb(want, rgb);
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
        float dist = distance(want, vgatolab(t));
        if (dist < best) {
          best = dist;
          memcpy(triplet, t, 3);
        }
      }
}

// Moves the centres of empty clusters to the colours of the largest
// weighted error, one each; with `triplets`, to their 6-bit colours, and
// only where that colour is not on the screen already. Returns whether any
// moved.
bool reseed(const std::vector<Lab>& labs, const std::vector<double>& weight,
            const std::vector<int>& cluster, const std::vector<Sum>& sums,
            std::vector<Lab>& centres, std::vector<std::uint8_t>* triplets) {
  std::vector<int> empty;
  for (std::size_t k = 0; k < sums.size(); ++k)
    if (sums[k].w == 0) empty.push_back(static_cast<int>(k));
  if (empty.empty()) return false;
  std::vector<std::pair<double, int>> worst;
  for (std::size_t i = 0; i < labs.size(); ++i) {
    double e = weight[i] * distance(labs[i], centres[cluster[i]]);
    if (e > 0) worst.push_back({e, static_cast<int>(i)});
  }
  std::sort(worst.begin(), worst.end(),
            [](const auto& x, const auto& y) { return x.first > y.first; });
  std::set<std::uint32_t> taken;
  auto key = [](const std::uint8_t* t) { return std::uint32_t{t[0]} << 16 | t[1] << 8 | t[2]; };
  if (triplets)
    for (std::size_t k = 0; k < centres.size(); ++k)
      if (sums[k].w > 0) taken.insert(key(&(*triplets)[3 * k]));
  std::size_t next = 0;
  bool moved = false;
  for (int k : empty) {
    for (; next < worst.size(); ++next) {
      const Lab& colour = labs[worst[next].second];
      if (!triplets) {
        centres[k] = colour;
        break;
      }
      std::uint8_t t[3];
      nearestsixbit(colour, t);
      if (taken.insert(key(t)).second) {
        memcpy(&(*triplets)[3 * k], t, 3);
        centres[k] = vgatolab(t);
        break;
      }
    }
    if (next == worst.size()) break;
    ++next;
    moved = true;
  }
  return moved;
}

// Entries from `entry` on move one up, so that it is free.
void leaveentry(int entry, int count, std::uint8_t* indices, std::uint8_t* palette) {
  memmove(palette + 3 * (entry + 1), palette + 3 * entry, 3 * (ENTRIES - 1 - entry));
  memset(palette + 3 * entry, 0x80, 3);
  for (int i = 0; i < count; ++i)
    if (indices[i] >= entry) ++indices[i];
}

std::vector<int> numbers(std::size_t n) {
  std::vector<int> v(n);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

// Into the first `limit` entries.
Quantized quantizeinto(const std::uint8_t* rgb, int count, std::uint8_t* indices,
                       std::uint8_t* palette, int limit) {
  Quantized result;
  memset(palette, 0x80, 3 * ENTRIES);
  DistinctColours d = distinctcolours(rgb, count);
  result.colours = static_cast<int>(d.rgb.size());
  if (takeexactly(d, count, indices, palette, limit)) {
    result.exact = true;
    return result;
  }
  memset(palette, 0x80, 3 * ENTRIES);

  std::vector<Lab> labs = labsof(d);
  std::vector<double> weight(d.count.begin(), d.count.end());
  std::vector<Lab> centres = splitboxes(labs, weight, limit);

  // Refinement (k-means over the distinct colours, weighted by their
  // pixels). The last rounds work on the 6-bit colours the entries will
  // have, so the final assignment is to what the screen shows.
  constexpr int ROUNDS = 4, SIXBITROUNDS = 2, REPAIRS = 16;
  std::vector<int> cluster(labs.size(), -1);
  std::vector<std::uint8_t> triplets(3 * centres.size());
  NearestSearch search;
  std::vector<Sum> sums;
  auto assign = [&] {
    search.assign(centres, numbers(centres.size()));
    sums.assign(centres.size(), Sum{});
    for (std::size_t i = 0; i < labs.size(); ++i) {
      cluster[i] = search.find(labs[i], nullptr, cluster[i]);
      sums[cluster[i]].add(labs[i], weight[i]);
    }
  };
  for (int round = 0; round < ROUNDS + SIXBITROUNDS; ++round) {
    bool sixbits = round >= ROUNDS;
    if (sixbits) {
      for (std::size_t k = 0; k < centres.size(); ++k) {
        nearestsixbit(centres[k], &triplets[3 * k]);
        centres[k] = vgatolab(&triplets[3 * k]);
      }
    }
    assign();
    if (round == ROUNDS + SIXBITROUNDS - 1) break;
    for (std::size_t k = 0; k < centres.size(); ++k)
      if (sums[k].w > 0) centres[k] = sums[k].mean();
    reseed(labs, weight, cluster, sums, centres, sixbits ? &triplets : nullptr);
  }
  // Entries that lost all their colours (one 6-bit colour taken twice, say)
  // go to the colours served worst.
  for (int repair = 0; repair < REPAIRS; ++repair) {
    if (!reseed(labs, weight, cluster, sums, centres, &triplets)) break;
    assign();
  }

  for (std::size_t k = 0; k < centres.size(); ++k) memcpy(palette + 3 * k, &triplets[3 * k], 3);
  for (int i = 0; i < count; ++i) indices[i] = static_cast<std::uint8_t>(cluster[d.of[i]]);
  return result;
}

}  // namespace

Quantized quantize(const std::uint8_t* rgb, int count, std::uint8_t* indices, std::uint8_t* palette,
                   int leaveout) {
  if (leaveout < 0) return quantizeinto(rgb, count, indices, palette, ENTRIES);
  Quantized result = quantizeinto(rgb, count, indices, palette, ENTRIES - 1);
  leaveentry(leaveout, count, indices, palette);
  return result;
}

}  // namespace colour
