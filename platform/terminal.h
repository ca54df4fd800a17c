// Terminal modes that must be undone on every way out, signals included,
// and given back while the program is stopped (Ctrl-Z, `kill -TSTP`).
#pragma once

#include <csignal>

namespace platform {

// Raw, non-echoing input on a terminal for as long as the object lives.
// Nested, only the outermost one changes the modes. While the process is
// stopped the terminal has its old modes; on continuing it is raw again.
class RawMode {
 public:
  explicit RawMode(int fd);
  ~RawMode();
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  int fd_;
  bool active_ = false;
};

// Registers async-signal-safe actions: `leave` runs when a terminating
// signal arrives (before its default action ends the process); with a
// `resume` action it also runs when the process is stopped, and `resume`
// when it continues. Leave actions run in reverse order of registration,
// resume actions in order.
// Returns a slot number for remove_signal_cleanup, -1 when all are taken.
int add_signal_cleanup(void (*leave)(), void (*resume)() = nullptr);
void remove_signal_cleanup(int slot);

// Holds the signals that end or stop the program for as long as it lives;
// one that arrives meanwhile is handled when the hold ends. For steps that
// must not be parted, such as replacing a picture and its palette.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace platform
