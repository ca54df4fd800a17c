// The single way a run ends early: the routine that finds an error prints
// its message and throws; main() catches and returns the status, so every
// destructor on the way (terminal modes, windows, temporary files) runs.
#pragma once

namespace platform {

struct ProgramExit {
  int status;
};

// Ends the run with the given status, without a message.
[[noreturn]] void exit_program(int status);

// Flushes standard output, prints the message on standard error and ends
// the run with status 1.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Set up once as a program starts: past a file size limit a write then
// fails like a full disk (and the old file stays) instead of killing it.
void start_program();

// Leaves graphics mode if a picture is still shown, then flushes the
// console: the terminal goes back to how it was on every way out.
void finish_run();

// Runs a program body and turns a ProgramExit into its status; a normal
// return is status 0. The run is finished either way.
template <typename Body>
int run_program(Body&& body) {
  int status = 0;
  try {
    body();
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  finish_run();
  return status;
}

}  // namespace platform
