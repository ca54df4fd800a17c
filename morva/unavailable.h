#pragma once
#include "platform/exit.h"

namespace morva {
// For an operation this build does not have yet.
[[noreturn]] inline void unavailable(const char* what) {
  platform::fatal("\r%s is not available in this build yet!\n\r", what);
}
}  // namespace morva
