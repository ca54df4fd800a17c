/*
 * Compares whole parameters only and changes none of them, so a program can ask before it parses
 * its own switches.
 */
#include "platform/conventions.h"

#include <cstring>

namespace platform {

StandardOption standard_option(int argc, const char* const* argv) {
  // argv[0] is the program's name.
  for (int i = 1; i < argc; ++i) {
    const char* p = argv[i];
    if (strcmp(p, "--help") == 0 || strcmp(p, "-h") == 0 || strcmp(p, "-H") == 0)
      return StandardOption::Help;
    if (strcmp(p, "--version") == 0) return StandardOption::Version;
  }
  return StandardOption::None;
}

const char* tools_version() { return TOOLS_VERSION; }

}  // namespace platform
