#include "morva/perceptual.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "colour/colourspace.h"
#include "picture/rawfiles.h"

namespace morva {

namespace {

using picture::ENTRIES;
constexpr float NONE = std::numeric_limits<float>::infinity();
// Far above any real cost (64000 pixels, CIELAB distances below 400).
constexpr float BLOCKED = 1e30f;

// Tables of one value per item or cluster, of a fixed length so that the
// loops over them vectorize; the places past the last item stay unused.
using Table = std::array<float, ENTRIES>;

// Items are the color groups that the reduction starts with (the entries of
// one group share a triplet), in the order of their lowest entry: that order
// is the tie rule throughout. Clusters are sets of items that will show one
// triplet, that of their kept item; cluster c starts as item c and keeps the
// number of its lowest item when it absorbs another.
class Reducer {
 public:
  Reducer(EngineResult& s, const std::uint32_t* pixels) : s_(s) {
    int item_of[ENTRIES];
    for (int e = 0; e < ENTRIES; ++e) {
      item_of[e] = -1;
      if (s.groups[e] < 0) continue;
      int first = 0;
      while (s.groups[first] != s.groups[e]) ++first;
      if (first == e) {
        const std::uint8_t* slot = s.triplet_of(e);
        colour::Lab lab = colour::vga_to_lab(slot);
        int i = n_++;
        triplet_[i] = {slot[0], slot[1], slot[2]};
        triplet_id_[i] = slot[0] << 16 | slot[1] << 8 | slot[2];
        L_[i] = lab.L, a_[i] = lab.a, b_[i] = lab.b;
        weight_[i] = 0;
        item_of[e] = i;
      } else {
        item_of[e] = item_of[first];
      }
      entries_[item_of[e]].push_back(e);
      weight_[item_of[e]] += static_cast<float>(pixels[e]);
    }
    // An entry without pixels still counts a little, so no weight is 0.
    for (int i = 0; i < n_; ++i) weight_[i] = std::max(weight_[i], 1.0f);
  }

  void run(int budget) {
    merge(budget);
    refine();
    swap();
    write();
  }

 private:
  // ----- merging: Ward's criterion over all pairs ---------------------------

  // The rise in squared error when clusters i and j become one, measured at
  // their weighted means; at least BLOCKED for clusters merged away and for
  // two clusters that show the same triplet. Written without branches, so
  // that the loop over all j vectorizes.
  float merge_cost(int i, int j) const {
    float blocked = static_cast<float>(ctriplet_[j] == ctriplet_[i]) + gone_[j];
    return cw_[i] * cw_[j] / (cw_[i] + cw_[j]) *
               colour::distance({cL_[i], ca_[i], cb_[i]}, {cL_[j], ca_[j], cb_[j]}) +
           blocked * BLOCKED;
  }

  // Cluster i's cheapest partner; on a tie the lowest; -1 when none may
  // merge with it.
  void find_nearest(int i) {
    for (int j = 0; j < ENTRIES; ++j) row_[j] = merge_cost(i, j);
    row_[i] = BLOCKED;
    int nearest = -1;
    float cost = BLOCKED;
    for (int j = 0; j < n_; ++j)
      if (row_[j] < cost) {
        nearest = j;
        cost = row_[j];
      }
    nearest_[i] = nearest;
    nearest_cost_[i] = cost;
  }

  void merge(int budget) {
    for (int j = 0; j < ENTRIES; ++j) {
      bool item = j < n_;
      cw_[j] = item ? weight_[j] : 1;
      cL_[j] = item ? L_[j] : 0, ca_[j] = item ? a_[j] : 0, cb_[j] = item ? b_[j] : 0;
      ctriplet_[j] = item ? triplet_id_[j] : -1 - j;
      gone_[j] = item ? 0 : 1;
      nearest_cost_[j] = BLOCKED;
      kept_[j] = j;
    }
    for (int i = 0; i < n_; ++i) {
      members_[i] = {i};
      find_nearest(i);
    }

    // Each step joins the cheapest pair: the cluster of least cost to its
    // partner (the lowest on a tie) and that partner. Only the clusters whose
    // partner took part are searched again.
    for (int step = 0; step < budget; ++step) {
      int best = -1;
      for (int i = 0; i < n_; ++i)
        if (nearest_cost_[i] < BLOCKED && (best == -1 || nearest_cost_[i] < nearest_cost_[best]))
          best = i;
      if (best == -1) break;  // no two different colors left
      int into = std::min(best, nearest_[best]);
      int gone = std::max(best, nearest_[best]);

      float total = cw_[into] + cw_[gone];
      cL_[into] = (cL_[into] * cw_[into] + cL_[gone] * cw_[gone]) / total;
      ca_[into] = (ca_[into] * cw_[into] + ca_[gone] * cw_[gone]) / total;
      cb_[into] = (cb_[into] * cw_[into] + cb_[gone] * cw_[gone]) / total;
      cw_[into] = total;
      members_[into].insert(members_[into].end(), members_[gone].begin(), members_[gone].end());
      members_[gone].clear();
      kept_[into] = nearest_member(members_[into], cL_[into], ca_[into], cb_[into]);
      ctriplet_[into] = triplet_id_[kept_[into]];
      gone_[gone] = 1;
      nearest_cost_[gone] = BLOCKED;

      find_nearest(into);
      for (int i = 0; i < n_; ++i) {
        if (i == into || gone_[i] != 0) continue;
        // One without a partner may have one now.
        if (nearest_[i] == -1 || nearest_[i] == into || nearest_[i] == gone) {
          find_nearest(i);
          continue;
        }
        float cost = merge_cost(i, into);
        if (cost < nearest_cost_[i] || (cost == nearest_cost_[i] && into < nearest_[i])) {
          nearest_[i] = into;
          nearest_cost_[i] = cost;
        }
      }
    }
  }

  // The member nearest the point: of all the members, the weighted mean's
  // nearest gives the least squared error. The lowest item wins a tie.
  int nearest_member(const std::vector<int>& members, float L, float a, float b) const {
    int best = -1;
    float best_distance = NONE;
    for (int i : members) {
      float d = colour::distance({L_[i], a_[i], b_[i]}, {L, a, b});
      if (best == -1 || d < best_distance || (d == best_distance && i < best)) {
        best = i;
        best_distance = d;
      }
    }
    return best;
  }

  // ----- refinement ---------------------------------------------------------

  float distance(int i, int j) const {
    return colour::distance({L_[i], a_[i], b_[i]}, {L_[j], a_[j], b_[j]});
  }

  double error(const std::vector<int>& cluster_of, const std::array<int, ENTRIES>& kept) const {
    double sum = 0;
    for (int i = 0; i < n_; ++i) sum += weight_[i] * distance(i, kept[cluster_of[i]]);
    return sum;
  }

  // Moves each item to the cluster whose kept triplet is nearest (staying
  // on a tie; else the lowest cluster), then lets each cluster keep its
  // member nearest its new mean; again until the error stops falling. A
  // kept item is at distance 0 from its own cluster and never leaves it, so
  // no cluster empties.
  void refine() {
    std::vector<int> clusters;
    for (int c = 0; c < n_; ++c)
      if (gone_[c] == 0) clusters.push_back(c);
    std::vector<int> cluster_of(n_);
    for (int c : clusters)
      for (int i : members_[c]) cluster_of[i] = c;
    double current = error(cluster_of, kept_);

    Table kL, ka, kb;
    std::vector<int> moved(n_);
    std::array<int, ENTRIES> kept = kept_;
    for (int pass = 0; pass < 100; ++pass) {
      kL.fill(NONE), ka.fill(0), kb.fill(0);
      for (int k = 0; k < static_cast<int>(clusters.size()); ++k) {
        int item = kept_[clusters[k]];
        kL[k] = L_[item], ka[k] = a_[item], kb[k] = b_[item];
      }
      for (int i = 0; i < n_; ++i) {
        for (int k = 0; k < ENTRIES; ++k) {
          row_[k] = colour::distance({L_[i], a_[i], b_[i]}, {kL[k], ka[k], kb[k]});
        }
        int best = cluster_of[i];
        float best_distance = distance(i, kept_[best]);
        for (int k = 0; k < static_cast<int>(clusters.size()); ++k)
          if (row_[k] < best_distance) {
            best = clusters[k];
            best_distance = row_[k];
          }
        moved[i] = best;
      }

      std::array<double, ENTRIES> w{}, L{}, a{}, b{};
      std::array<std::vector<int>, ENTRIES> members;
      for (int i = 0; i < n_; ++i) {
        int c = moved[i];
        members[c].push_back(i);
        w[c] += weight_[i], L[c] += weight_[i] * L_[i], a[c] += weight_[i] * a_[i],
            b[c] += weight_[i] * b_[i];
      }
      for (int c : clusters)
        kept[c] = nearest_member(members[c], static_cast<float>(L[c] / w[c]),
                                 static_cast<float>(a[c] / w[c]), static_cast<float>(b[c] / w[c]));
      double next = error(moved, kept);
      if (!(next < current)) break;
      current = next;
      cluster_of = moved;
      kept_ = kept;
      for (int c : clusters) members_[c] = std::move(members[c]);
    }
  }

  // ----- best swaps ---------------------------------------------------------

  // After the refinement, which only moves members to the nearest kept
  // triplet and keeps the member nearest the mean (the least squared
  // error): tries moving each member to every other cluster, both clusters
  // choosing their kept member afresh, and takes the move that lowers the
  // pixel-weighted error most; again while any does. Here the error is the
  // distance itself, not its square, as the eye sums differences: that
  // spares the worst pixels more than the squares do. A cluster never gives
  // up its last member, nor takes one of the triplet of one of its own.
  void swap() {
    std::vector<int> clusters, cluster_of(n_, -1);
    for (int c = 0; c < n_; ++c)
      if (gone_[c] == 0) clusters.push_back(c);
    if (clusters.size() < 2) return;
    for (int c : clusters)
      for (int i : members_[c]) cluster_of[i] = c;
    // The distances of all items, row by row (a loop that vectorizes).
    std::vector<float> d(static_cast<std::size_t>(n_) * ENTRIES);
    for (int i = 0; i < n_; ++i) {
      float* row = &d[static_cast<std::size_t>(i) * ENTRIES];
      for (int j = 0; j < ENTRIES; ++j) {
        row[j] = std::sqrt(colour::distance({L_[i], a_[i], b_[i]}, {L_[j], a_[j], b_[j]}));
      }
    }
    auto dist = [&](int i, int j) { return d[static_cast<std::size_t>(i) * ENTRIES + j]; };
    // if_kept[k]: the error of k's cluster were k its kept triplet.
    std::array<double, ENTRIES> if_kept{}, error{};
    for (int c : clusters) {
      for (int k : members_[c]) {
        double sum = 0;
        for (int j : members_[c]) sum += weight_[j] * dist(k, j);
        if_kept[k] = sum;
      }
      error[c] = if_kept[kept_[c]];
    }
    auto better = [](double e, int k, double beste, int bestk) {
      return bestk < 0 || e < beste || (e == beste && k < bestk);
    };
    // Each cluster keeps the member of least error.
    for (int c : clusters) {
      int k = -1;
      for (int j : members_[c])
        if (better(if_kept[j], j, k < 0 ? 0 : if_kept[k], k)) k = j;
      kept_[c] = k;
      error[c] = if_kept[k];
    }
    // Only the clusters whose kept triplets are nearest to a member are
    // tried for it: a far one cannot take it at a gain.
    constexpr int TRIED = 6;
    std::array<std::pair<float, int>, TRIED> near;
    constexpr double GAIN = 1e-9;  // relative: rounding is no gain
    constexpr int SWEEPS = 8;
    for (int sweep = 0; sweep < SWEEPS; ++sweep) {
      bool moved = false;
      for (int i = 0; i < n_; ++i) {
        int from = cluster_of[i];
        if (members_[from].size() < 2) continue;
        const double wi = weight_[i];
        int from_kept = -1;
        double from_error = 0;
        for (int k : members_[from]) {
          if (k == i) continue;
          double e = if_kept[k] - wi * dist(i, k);
          if (better(e, k, from_error, from_kept)) from_error = e, from_kept = k;
        }
        const float* row = &d[static_cast<std::size_t>(i) * ENTRIES];
        auto di = [&](int j) { return row[j]; };
        // The nearest kept triplets, by squared distance, kept in order.
        int tried = 0;
        for (int c : clusters) {
          if (c == from) continue;
          float dc = distance(i, kept_[c]);
          if (tried == TRIED && !(dc < near[TRIED - 1].first)) continue;
          int at = tried < TRIED ? tried++ : TRIED - 1;
          for (; at > 0 && dc < near[at - 1].first; --at) near[at] = near[at - 1];
          near[at] = {dc, c};
        }
        int to = -1, to_kept = -1;
        double best = 0, to_error = 0;
        for (int t = 0; t < tried; ++t) {
          int c = near[t].second;
          double cost_with_i = 0;  // i kept
          int k = -1;
          double e = 0;
          bool twin = false;  // a member of i's triplet: the two stay apart
          for (int j : members_[c]) {
            twin |= triplet_id_[j] == triplet_id_[i];
            cost_with_i += weight_[j] * di(j);
            double ej = if_kept[j] + wi * di(j);
            if (better(ej, j, e, k)) e = ej, k = j;
          }
          if (twin) continue;
          if (better(cost_with_i, i, e, k)) e = cost_with_i, k = i;
          double gain = error[from] + error[c] - from_error - e;
          if (gain > best) best = gain, to = c, to_kept = k, to_error = e;
        }
        if (to < 0 || best <= GAIN * (error[from] + error[to])) continue;
        auto& list = members_[from];
        list.erase(std::find(list.begin(), list.end(), i));
        for (int k : list) if_kept[k] -= wi * di(k);
        double cost_with_i = 0;
        for (int j : members_[to]) {
          cost_with_i += weight_[j] * di(j);
          if_kept[j] += wi * di(j);
        }
        if_kept[i] = cost_with_i;
        members_[to].push_back(i);
        cluster_of[i] = to;
        kept_[from] = from_kept, kept_[to] = to_kept;
        error[from] = from_error, error[to] = to_error;
        moved = true;
      }
      if (!moved) break;
    }
  }

  // Every member of a cluster joins the color group of the cluster's lowest
  // entry and shows the kept triplet.
  void write() {
    for (int c = 0; c < n_; ++c) {
      if (gone_[c] != 0) continue;
      int first = ENTRIES;
      for (int i : members_[c]) first = std::min(first, entries_[i].front());
      std::int16_t value = s_.groups[first];
      const std::uint8_t* kept = triplet_[kept_[c]].data();
      for (int i : members_[c])
        for (int e : entries_[i]) {
          s_.groups[e] = value;
          std::memcpy(s_.sorted_palette.data() + 3 * s_.slot_of_entry[e], kept, 3);
        }
    }
  }

  EngineResult& s_;

  // Items.
  int n_ = 0;
  std::array<std::vector<int>, ENTRIES> entries_;
  std::array<std::array<std::uint8_t, 3>, ENTRIES> triplet_;
  std::array<int, ENTRIES> triplet_id_;
  Table L_{}, a_{}, b_{}, weight_{};

  // Clusters: weight, weighted mean, the kept item's triplet, 1 once
  // merged away, the cheapest partner and its cost, members, kept item.
  Table cw_, cL_, ca_, cb_;
  std::array<int, ENTRIES> ctriplet_;
  Table gone_;
  std::array<int, ENTRIES> nearest_;
  Table nearest_cost_;
  std::array<std::vector<int>, ENTRIES> members_;
  std::array<int, ENTRIES> kept_;

  Table row_;  // costs or distances from one cluster or item to all
};

}  // namespace

void reduce_perceptually(EngineResult& s, const std::uint32_t* pixels, int budget) {
  Reducer(s, pixels).run(budget);
}

}  // namespace morva
