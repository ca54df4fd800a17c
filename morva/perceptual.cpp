#include "morva/perceptual.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "colour/colourspace.h"

namespace morva {

namespace {

constexpr double NONE = std::numeric_limits<double>::infinity();

struct Point {
  double L = 0, a = 0, b = 0;
};

double distance2(const Point& p, const Point& q) {
  double dL = p.L - q.L, da = p.a - q.a, db = p.b - q.b;
  return dL * dL + da * da + db * db;
}

// One color group as the reduction found it: its entries share one triplet.
struct Item {
  std::vector<int> entries;
  std::array<std::uint8_t, 3> triplet;
  Point lab;
  double weight;
};

// A set of items that will show one color: the triplet of its kept item.
struct Cluster {
  std::vector<int> items;
  double weight = 0;
  Point mean;
  int kept = 0;
};

class Reducer {
 public:
  Reducer(MorvaState& s, const std::uint32_t* pixels) : s_(s) {
    // Items in the order of their lowest entry, which is the tie rule
    // everywhere below.
    int itemof[256];
    for (int e = 0; e < 256; ++e) {
      itemof[e] = -1;
      if (s.colors[e] < 0) continue;
      int first = e;
      while (s.colors[first] != s.colors[e]) ++first;
      if (first == e) {
        const std::uint8_t* slot = s.sortedpal + 3 * s.origentries_loc[e];
        colour::Lab lab = colour::vgatolab(slot);
        items_.push_back({{}, {slot[0], slot[1], slot[2]}, {lab.L, lab.a, lab.b}, 0});
        itemof[e] = static_cast<int>(items_.size()) - 1;
      } else {
        itemof[e] = itemof[first];
      }
      Item& item = items_[itemof[e]];
      item.entries.push_back(e);
      item.weight += pixels[e];
    }
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
      Cluster c;
      c.items = {i};
      c.weight = items_[i].weight;
      c.mean = items_[i].lab;
      c.kept = i;
      clusters_.push_back(c);
    }
  }

  void run(int budget) {
    merge(budget);
    refine();
    write();
  }

 private:
  bool sametriplet(int i, int j) const {
    return items_[i].triplet == items_[j].triplet;
  }

  // The rise in squared error when two clusters become one, measured at
  // their weighted means (Ward's criterion). Clusters that show the same
  // triplet do not merge.
  double mergecost(int i, int j) const {
    const Cluster& p = clusters_[i];
    const Cluster& q = clusters_[j];
    if (sametriplet(p.kept, q.kept)) return NONE;
    double total = p.weight + q.weight;
    double factor = total > 0 ? p.weight * q.weight / total : 0;
    return factor * distance2(p.mean, q.mean);
  }

  // The member nearest the weighted mean: of all the members it gives the
  // least squared error. The lowest item wins a tie.
  int nearestmember(const Cluster& c) const {
    int best = c.items.front();
    double bestdistance = NONE;
    for (int i : c.items) {
      double d = distance2(items_[i].lab, c.mean);
      if (d < bestdistance || (d == bestdistance && i < best)) {
        best = i;
        bestdistance = d;
      }
    }
    return best;
  }

  void findnearest(int i) {
    nearest_[i] = -1;
    nearestcost_[i] = NONE;
    for (int j : active_) {
      if (j == i) continue;
      double cost = mergecost(i, j);
      if (cost < nearestcost_[i]) {
        nearest_[i] = j;
        nearestcost_[i] = cost;
      }
    }
  }

  // Greedy merging over all pairs: each step joins the pair whose merge
  // adds the least error. Each cluster remembers its cheapest partner, so
  // a step only looks again at the clusters the merge touched.
  void merge(int budget) {
    int n = static_cast<int>(clusters_.size());
    nearest_.assign(n, -1);
    nearestcost_.assign(n, NONE);
    for (int i = 0; i < n; ++i) active_.push_back(i);
    for (int i = 0; i < n; ++i) findnearest(i);

    for (int step = 0; step < budget; ++step) {
      // The cheapest pair; on a tie the lowest cluster, then its lowest
      // partner (active_ is in ascending order, and so is each scan).
      int best = -1;
      for (int i : active_)
        if (nearest_[i] != -1 && (best == -1 || nearestcost_[i] < nearestcost_[best])) best = i;
      if (best == -1) break;  // nothing left that may merge
      int into = std::min(best, nearest_[best]);
      int gone = std::max(best, nearest_[best]);

      Cluster& c = clusters_[into];
      Cluster& g = clusters_[gone];
      double total = c.weight + g.weight;
      if (total > 0) {
        c.mean.L = (c.mean.L * c.weight + g.mean.L * g.weight) / total;
        c.mean.a = (c.mean.a * c.weight + g.mean.a * g.weight) / total;
        c.mean.b = (c.mean.b * c.weight + g.mean.b * g.weight) / total;
      }
      c.weight = total;
      c.items.insert(c.items.end(), g.items.begin(), g.items.end());
      c.kept = nearestmember(c);
      std::erase(active_, gone);

      findnearest(into);
      for (int i : active_) {
        if (i == into) continue;
        if (nearest_[i] == into || nearest_[i] == gone) {
          findnearest(i);
        } else {
          double cost = mergecost(i, into);
          if (cost < nearestcost_[i] || (cost == nearestcost_[i] && into < nearest_[i])) {
            nearest_[i] = into;
            nearestcost_[i] = cost;
          }
        }
      }
    }
  }

  double error(const std::vector<int>& clusterof) const {
    double sum = 0;
    for (int i = 0; i < static_cast<int>(items_.size()); ++i)
      sum += items_[i].weight * distance2(items_[i].lab, items_[clusters_[clusterof[i]].kept].lab);
    return sum;
  }

  // Moves each item to the cluster whose kept triplet is nearest, then lets
  // each cluster keep its member nearest its new mean; again until the
  // error stops falling. A kept item never leaves its own cluster, so no
  // cluster empties.
  void refine() {
    std::vector<int> clusterof(items_.size());
    for (int c : active_)
      for (int i : clusters_[c].items) clusterof[i] = c;
    double current = error(clusterof);

    for (int pass = 0; pass < 64; ++pass) {
      std::vector<int> moved = clusterof;
      for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        int best = clusterof[i];
        double bestdistance = distance2(items_[i].lab, items_[clusters_[best].kept].lab);
        for (int c : active_) {
          double d = distance2(items_[i].lab, items_[clusters_[c].kept].lab);
          if (d < bestdistance) {
            best = c;
            bestdistance = d;
          }
        }
        moved[i] = best;
      }
      std::vector<Cluster> before = clusters_;
      for (int c : active_) {
        Cluster& cl = clusters_[c];
        cl.items.clear();
        cl.weight = 0;
        cl.mean = {};
      }
      for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        Cluster& cl = clusters_[moved[i]];
        const Item& item = items_[i];
        cl.items.push_back(i);
        cl.weight += item.weight;
        cl.mean.L += item.weight * item.lab.L;
        cl.mean.a += item.weight * item.lab.a;
        cl.mean.b += item.weight * item.lab.b;
      }
      for (int c : active_) {
        Cluster& cl = clusters_[c];
        if (cl.weight > 0) {
          cl.mean.L /= cl.weight;
          cl.mean.a /= cl.weight;
          cl.mean.b /= cl.weight;
        }
        cl.kept = nearestmember(cl);
      }
      double next = error(moved);
      if (!(next < current)) {
        clusters_ = before;
        break;
      }
      clusterof = moved;
      current = next;
    }
  }

  // Every member of a cluster joins the group of the cluster's first entry
  // and shows the kept triplet.
  void write() {
    for (int c : active_) {
      const Cluster& cl = clusters_[c];
      const std::uint8_t* kept = items_[cl.kept].triplet.data();
      int first = 256;
      for (int i : cl.items) first = std::min(first, items_[i].entries.front());
      std::int16_t value = s_.colors[first];
      for (int i : cl.items)
        for (int e : items_[i].entries) {
          s_.colors[e] = value;
          std::memcpy(s_.sortedpal + 3 * s_.origentries_loc[e], kept, 3);
        }
    }
  }

  MorvaState& s_;
  std::vector<Item> items_;
  std::vector<Cluster> clusters_;
  std::vector<int> active_;
  std::vector<int> nearest_;
  std::vector<double> nearestcost_;
};

}  // namespace

void reduceperceptually(MorvaState& s, const std::uint32_t* pixels, int budget) {
  Reducer(s, pixels).run(budget);
}

}  // namespace morva
