// Terminal modes that must be undone on every way out, signals included.
#pragma once

namespace platform {

// Raw, non-echoing input on a terminal for as long as the object lives.
// Nested, only the outermost one changes the modes.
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

// Registers an async-signal-safe action run when a terminating signal
// arrives (before the signal's default action ends the process). The
// actions run in reverse order of registration; returns a slot number for
// removesignalcleanup.
int addsignalcleanup(void (*action)());
void removesignalcleanup(int slot);

}  // namespace platform
