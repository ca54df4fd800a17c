// The switches that ride along with whatever operation the line asks for
// (/Y): each may stand anywhere on the line and is taken out of it before
// the positional parse, so that it counts toward no limit of parameters and
// moves no file or operation switch from its place. Each program lists its
// own in a table of these; a new switch is one row there.
#pragma once

#include <strings.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "commandline/parameters.h"

namespace command_line {

template <typename Options>
struct RideAlong {
  // The text behind the mark ("/" or "-"), case ignored; a name that ends
  // in ':' ("K:") takes the rest of the parameter as its value.
  const char* name;
  // Called with the parameter as typed and its value ("" for none).
  void (*take)(Options& options, const char* typed, const char* value);
};

// The parameter as a ride-along switch of the table: its entry, or nullptr.
template <typename Options, std::size_t N>
const RideAlong<Options>* find_ride_along(const char* parameter,
                                          const RideAlong<Options> (&table)[N],
                                          const char** value) {
  if (!is_switch_text(parameter)) return nullptr;
  const char* text = parameter + 1;
  for (const RideAlong<Options>& entry : table) {
    std::size_t length = strlen(entry.name);
    bool takes_value = length > 0 && entry.name[length - 1] == ':';
    if (takes_value ? strncasecmp(text, entry.name, length) == 0
                    : strcasecmp(text, entry.name) == 0) {
      *value = text + (takes_value ? length : strlen(text));
      return &entry;
    }
  }
  return nullptr;
}

// The command line without its ride-along switches, in its order, the
// program's name first; each one taken is handed to its entry.
template <typename Options, std::size_t N>
std::vector<const char*> take_ride_along(int argc, const char* const* argv,
                                         const RideAlong<Options> (&table)[N], Options& options) {
  std::vector<const char*> rest;
  for (int i = 0; i < argc; ++i) {
    const char* value = nullptr;
    const RideAlong<Options>* entry = i == 0 ? nullptr : find_ride_along(argv[i], table, &value);
    if (entry)
      entry->take(options, argv[i], value);
    else
      rest.push_back(argv[i]);
  }
  return rest;
}

}  // namespace command_line
