/*
 * Ends a run by throwing ProgramExit, which run_program turns into a status before it calls
 * finish_run.
 */
#include "platform/exit.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace platform {

// With the signal ignored, write() fails with EFBIG instead.
void start_program() { signal(SIGXFSZ, SIG_IGN); }

void exit_program(int status) { throw ProgramExit{status}; }

void fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_arguments(format, args);
  va_end(args);
  // Leaving graphics would wipe a message printed while it is shown.
  end_graphics();
  // Text printed earlier thus comes before the message where both streams share a terminal.
  console().flush();
  console().write_error(text);
  throw ProgramExit{1};
}

void finish_run() {
  answer_every_question(nullptr);
  end_graphics();
  console().flush();
}

}  // namespace platform
