// The options every command-line tool is expected to know, whatever its
// own switches: --help (or -h) and --version.
#pragma once

namespace platform {

enum class StandardOption { None, Help, Version };

// The first of --help, -h and --version among the parameters (-h in either
// case, as the programs' switches ignore case).
StandardOption standard_option(int argc, const char* const* argv);

// The version of the tools, as the build's project version gives it.
const char* tools_version();

}  // namespace platform
