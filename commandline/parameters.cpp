/*
 * Sorts each argument into a switch or a file by its leading mark, under its own position, with
 * null in the other list for the prefix tests to check.
 */
#include "commandline/parameters.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace command_line {

int is_switch_text(const char* text) {
  if (text[0] == '-') return 1;
  // "/Y" is a switch and "/tmp/a" a file, but "/tmp" alone counts as a switch.
  if (text[0] == '/') return strchr(text + 1, '/') == nullptr ? 1 : 0;
  return 0;
}

bool Parameters::switch_begins(int p, const char* letters) const {
  return is_switch(p) && strncasecmp(sw[p], letters, strlen(letters)) == 0;
}

bool Parameters::last_begins(char letter) const {
  // The casts keep negative char values away from toupper, where they are undefined.
  return is_switch(count) && toupper(static_cast<unsigned char>(sw[count][0])) ==
                                 toupper(static_cast<unsigned char>(letter));
}

Parameters read_parameters(int argc, const char* const* argv, LoneDash lone_dash) {
  Parameters params;
  params.count = std::max(argc - 1, 0);
  // Slot 0 stays null, hence the extra one: two arguments give 7 slots, nine give 10.
  const std::size_t size = static_cast<std::size_t>(std::max(params.count, POSITIONS)) + 1;
  params.typed.assign(size, nullptr);
  params.sw.assign(size, nullptr);
  params.file.assign(size, nullptr);
  for (int p = 1; p <= params.count; ++p) {
    params.typed[p] = argv[p];
    bool lone_dash_file = lone_dash == LoneDash::File && strcmp(argv[p], "-") == 0;
    if (is_switch_text(argv[p]) && !lone_dash_file) {
      // Points into argv's own text, which must outlive the result.
      params.sw[p] = argv[p] + 1;
      ++params.switches;
    } else {
      params.file[p] = argv[p];
      ++params.files;
    }
  }
  return params;
}

}  // namespace command_line
