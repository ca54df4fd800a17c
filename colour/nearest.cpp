/*
 * Finds nearest colours by keeping members sorted by lightness and walking outwards from the query
 * until the lightness gap alone rules out the rest. Both queries share that walk and differ in the
 * bound they tighten as it runs. assign must come first, since it builds the sorted list and the
 * number-to-position table; before that a find returns -1 at infinite distance.
 */
#include "colour/nearest.h"

#include <algorithm>
#include <cmath>

#include "vga/palette.h"

namespace colour {

namespace {

// Visits the members outwards from x's lightness in both directions; a side
// is done once its lightness difference alone exceeds `bound` (read afresh
// at every step, as `consider` lowers it; equal may still tie).
template <class Member, class Consider>
void walk_outwards(const std::vector<Member>& members, const Lab& x, const float& bound,
                   Consider consider) {
  int n = static_cast<int>(members.size());
  // The first member not darker than x, so equal lightness belongs to the upward side: with L of
  // 10, 40, 70 and x.L of 40, up starts at 1 and down at 0.
  int up = static_cast<int>(std::lower_bound(members.begin(), members.end(), x.L,
                                             [](const Member& m, float L) { return m.lab.L < L; }) -
                            members.begin());
  int down = up - 1;
  while (up < n || down >= 0) {
    if (up < n) {
      float dL = members[up].lab.L - x.L;
      // Distances are squared, so the gap is too: with a bound of 9, a member 4 lighter gives 16
      // and ends this side.
      if (dL * dL > bound)
        up = n;
      else
        consider(members[up++]);
    }
    if (down >= 0) {
      float dL = x.L - members[down].lab.L;
      if (dL * dL > bound)
        down = -1;
      else
        consider(members[down--]);
    }
  }
}

}  // namespace

void NearestSearch::assign(const std::vector<Lab>& colours, const std::vector<int>& numbers) {
  members_.clear();
  for (size_t i = 0; i < colours.size(); ++i) members_.push_back({colours[i], numbers[i]});
  std::stable_sort(members_.begin(), members_.end(),
                   [](const Member& x, const Member& y) { return x.lab.L < y.lab.L; });
  position_.clear();
  for (std::size_t i = 0; i < members_.size(); ++i) {
    int number = members_[i].number;
    // Numbers index this table, so they must not be negative; 3 and 7 alone give eight slots, six
    // of them -1.
    if (number >= static_cast<int>(position_.size())) position_.resize(number + 1, -1);
    position_[number] = static_cast<int>(i);
  }
}

int NearestSearch::find(const Lab& x, float* best_distance, int guess) const {
  float best = INFINITY;
  int number = -1;
  auto consider = [&](const Member& m) {
    float d = distance(x, m.lab);
    if (d < best || (d == best && m.number < number)) {
      best = d;
      number = m.number;
    }
  };
  // Starting from the guess tightens the bound before the walk. Meeting the same member again
  // changes nothing, as its number is not lower than itself.
  if (guess >= 0 && guess < static_cast<int>(position_.size()) && position_[guess] >= 0)
    consider(members_[position_[guess]]);
  walk_outwards(members_, x, best, consider);
  if (best_distance) *best_distance = best;
  return number;
}

void NearestSearch::two_nearest(const Lab& x, float* first, float* second, int* first_number,
                                int* second_number) const {
  float d1 = INFINITY, d2 = INFINITY;
  int n1 = -1, n2 = -1;
  // Bounded by the second distance, which stays infinite until two different distances have turned
  // up.
  walk_outwards(members_, x, d2, [&](const Member& m) {
    float d = distance(x, m.lab);
    if (d < d1) {
      d2 = d1, n2 = n1;
      d1 = d, n1 = m.number;
    } else if (d > d1 && d < d2) {
      // A repeat of the first distance is skipped: 4, 4, 9 gives 4 and 9.
      d2 = d, n2 = m.number;
    }
  });
  *first = d1;
  *second = d2;
  if (first_number) *first_number = n1;
  if (second_number) *second_number = n2;
}

PaletteColours used_colours(const std::uint8_t* palette) {
  PaletteColours used;
  for (int e = 0; e < 256; ++e) {
    if (palette[3 * e] == vga::UNUSED) continue;
    const std::uint8_t* t = palette + 3 * e;
    std::uint8_t shown[3] = {static_cast<std::uint8_t>(t[0] & vga::DAC_BITS),
                             static_cast<std::uint8_t>(t[1] & vga::DAC_BITS),
                             static_cast<std::uint8_t>(t[2] & vga::DAC_BITS)};
    used.labs.push_back(vga_to_lab(shown));
    used.entries.push_back(e);
  }
  return used;
}

}  // namespace colour
