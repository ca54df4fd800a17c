// The exact search for the nearest of a set of colours in CIELAB. The
// quantizer and the fitting share it, so a picture's colours are compared
// one way everywhere.
#pragma once

#include <cstdint>
#include <vector>

#include "colour/colourspace.h"

namespace colour {

// Every search compares by colour::distance (colourspace.h).

// The nearest of a fixed set of colours to any colour, exactly: the same
// answer as comparing against every member, ties going to the member with
// the lowest number. Members are kept in order of L, so the search stops
// once the lightness difference alone is larger than the best distance.
class NearestSearch {
 public:
  // Members with their numbers (entries of a palette, or clusters).
  void assign(const std::vector<Lab>& colours, const std::vector<int>& numbers);
  bool empty() const { return members_.empty(); }
  // The number of the nearest member; `best` receives its distance. A
  // guess (a member's number, say an earlier answer) only makes the search
  // faster, never different.
  int find(const Lab& x, float* best = nullptr, int guess = -1) const;
  // The colour of a member by its number.
  const Lab& colour_of(int number) const { return members_[position_[number]].lab; }
  // The distances to the nearest member's colour and to the next nearest
  // other colour (infinite when all members have one colour), and when asked
  // the numbers of members of those colours (-1 for none).
  void two_nearest(const Lab& x, float* first, float* second, int* first_number = nullptr,
                   int* second_number = nullptr) const;

 private:
  struct Member {
    Lab lab;
    int number;
  };
  std::vector<Member> members_;
  std::vector<int> position_;  // of each number, -1 for none
};

// The used entries of a 768-byte 6-bit palette (red byte 80h marks an
// unused one) with their colours as shown, in entry order. Only the low
// six bits of a component count, as in the DAC.
struct PaletteColours {
  std::vector<Lab> labs;
  std::vector<int> entries;
};
PaletteColours used_colours(const std::uint8_t* palette);

}  // namespace colour
