#include "platform/exit.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace platform {

void startprogram() { signal(SIGXFSZ, SIG_IGN); }

void exitprogram(int status) { throw ProgramExit{status}; }

void fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  // Leaving graphics would wipe a message printed while it is shown.
  endgraphics();
  console().flush();
  console().writeerror(text);
  throw ProgramExit{1};
}

void finishrun() {
  answereveryquestion(nullptr);
  endgraphics();
  console().flush();
}

}  // namespace platform
