// The programs' command lines: which parameter is a switch, the positional
// parameters, and the switches that ride along (ridealong.h).
#pragma once

#include <vector>

namespace command_line {

// 1 when the text begins with the switch mark: "-" always, "/" only when no
// further "/" follows (absolute paths are file names).
int is_switch_text(const char* text);

// What "-" alone is: a switch with no letters, or a file (a program that
// reads standard input or writes standard output by that name).
enum class LoneDash { Switch, File };

// The positions past the count that read as empty, so that a program may
// look at any of its positions without checking the count first.
constexpr int POSITIONS = 6;

// The parameters by position, 1 to count; each is a switch or a file, and
// a position past the count is neither.
struct Parameters {
  std::vector<const char*> typed = std::vector<const char*>(POSITIONS + 1);  // as typed
  std::vector<const char*> sw = std::vector<const char*>(POSITIONS + 1);     // text behind the mark
  std::vector<const char*> file = std::vector<const char*>(POSITIONS + 1);
  int count = 0, files = 0, switches = 0;

  bool is_switch(int p) const { return p >= 1 && p <= count && sw[p] != nullptr; }
  bool is_file(int p) const { return p >= 1 && p <= count && file[p] != nullptr; }
  // The position holds a switch whose text begins with `letters` (case ignored).
  bool switch_begins(int p, const char* letters) const;
  // The k-th switch behind the file names, counted from 1.
  const char* switch_text(int k) const { return sw[files + k]; }
  // The last parameter is a switch beginning with the letter (case ignored).
  bool last_begins(char letter) const;
};

// Every parameter of the line behind the program's name, in its order.
Parameters read_parameters(int argc, const char* const* argv, LoneDash lone_dash);

}  // namespace command_line
