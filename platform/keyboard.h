// Reading a key without echo, with DOS key codes: an ordinary key is its
// character code (Enter 13, Backspace 8, ESC 27, Ctrl-C 3); an extended key
// is 0 followed by its scan code on the next read. End of input reads as
// ESC, again and again, so that no run waits for input that cannot come.
#pragma once

#include <deque>
#include <memory>

namespace platform {

// Character codes the programs act on.
namespace keycode {
constexpr int CtrlC = 3, Backspace = 8, Tab = 9, Enter = 13, Esc = 27, Space = 32;
}

// DOS scan codes of the extended keys.
namespace scan {
constexpr int Home = 71, Up = 72, PageUp = 73, Left = 75, Right = 77, End = 79, Down = 80,
              PageDown = 81, Insert = 82, Delete = 83, F1 = 59, F10 = 68, F11 = 133, F12 = 134;
}

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // One code: a character code, or 0 and then the scan code on the next call.
  virtual int read_key() = 0;
  // The descriptor read_key() would wait on, so that a caller can wait for it
  // together with other events; -1 when a code is ready already or the
  // keyboard reads no descriptor.
  virtual int input_fd() { return -1; }
};

// Turns a stream of terminal bytes into DOS codes. Shared by the standard
// keyboard and by anything else that receives terminal input.
class KeyDecoder {
 public:
  // Source of bytes: returns a byte, or -1 at end of input; with
  // `timeout_ms` >= 0 it returns -2 when nothing arrived in time.
  struct ByteSource {
    virtual ~ByteSource() = default;
    virtual int next(int timeout_ms) = 0;
  };

  explicit KeyDecoder(ByteSource& source) : source_(source) {}
  int read_key();
  // True when read_key() returns without reading a byte.
  bool ready() const { return !pending_.empty() || ended_; }

 private:
  void decode_escape();
  ByteSource& source_;
  std::deque<int> pending_;
  bool ended_ = false;
  // An ESC byte was read behind a lone ESC and starts the next key.
  bool escape_held_ = false;
};

Keyboard& keyboard();
Keyboard* install_keyboard(Keyboard* replacement);

// The standard keyboard on a file descriptor (raw mode only while reading).
std::unique_ptr<Keyboard> make_stdin_keyboard(int fd);

// Flushes the console, then reads one code from the installed keyboard.
// In a run that answers every question it reads nothing and ends the run:
// whatever asked would wait for a key that no one gives.
int read_raw_key();

// Runs for scripts (morva /Y, nivar -Y): every yes/no question is answered
// yes without a key, no view is shown, and nothing waits for a key. `mark`
// is the switch as typed, for the messages; nullptr ends it (every run's
// finish does).
void answer_every_question(const char* mark);
// The switch that answers every question, or nullptr in an ordinary run.
const char* answering_yes();
// Ends the run before `what` ("Viewing the picture") when it would wait for
// a key in a run that answers every question; prints `what` and the switch.
// `first` leaves out the leading carriage return, for the checks made
// before any progress word.
void refuse_key_wait(const char* what, bool first = false);

}  // namespace platform
