/*
 * Turns the bytes a terminal sends into DOS key codes and hands them to whatever waits for a key.
 * read_raw_key() flushes the console and asks the installed keyboard, or else the standard one on
 * descriptor 0, which puts the terminal in raw mode and lets KeyDecoder pull bytes from an
 * FdSource. Decoded codes pass through the queue pending_, so an extended key goes in as 0 and a
 * scan code and comes out over two calls. While answer_every_question() has set a mark,
 * read_raw_key() and refuse_key_wait() end the run instead.
 */
#include "platform/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/terminal.h"

namespace platform {

namespace {

// Longest wait in milliseconds for each byte behind an ESC; it tells the Esc key from the start of
// a sequence.
constexpr int ESC_TIMEOUT_MS = 50;
using keycode::Esc;

// Scan code for the number in "ESC [ number ~", or -1. The numbers skip 16, so F6 starts anew at
// 17: 21 gives 59 + 5 + 4 = 68, which is F10.
int scan_for_tilde(int number) {
  switch (number) {
    case 1:
    case 7: return scan::Home;
    case 2: return scan::Insert;
    case 3: return scan::Delete;
    case 4:
    case 8: return scan::End;
    case 5: return scan::PageUp;
    case 6: return scan::PageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return scan::F1 + (number - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return scan::F1 + 5 + (number - 17);
    case 23: return scan::F11;
    case 24: return scan::F12;
    default: return -1;
  }
}

// Scan code for a sequence named by its last letter, as in "ESC [ A" or "ESC O P"; -1 when
// unknown.
int scan_for_final(int final) {
  switch (final) {
    case 'A': return scan::Up;
    case 'B': return scan::Down;
    case 'C': return scan::Right;
    case 'D': return scan::Left;
    case 'H': return scan::Home;
    case 'F': return scan::End;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return scan::F1 + (final - 'P');
    default: return -1;
  }
}

int plain_code(int byte) {
  if (byte == '\n') return keycode::Enter;     // a line of a script is an Enter
  if (byte == 127) return keycode::Backspace;  // what terminals send for it
  return byte;
}

}  // namespace

int KeyDecoder::read_key() {
  // Loops because decode_escape() may queue nothing, when it drops an unknown sequence.
  while (pending_.empty()) {
    if (ended_) return Esc;
    int byte = Esc;
    if (escape_held_) {
      escape_held_ = false;
    } else {
      byte = source_.next(-1);
      if (byte < 0) {
        ended_ = true;
        return Esc;
      }
    }
    if (byte == Esc) {
      decode_escape();
      continue;
    }
    pending_.push_back(plain_code(byte));
  }
  int code = pending_.front();
  pending_.pop_front();
  return code;
}

// Called after an ESC: a sequence that follows at once is an extended key,
// anything else leaves a lone ESC. An ESC behind it is held, not decoded,
// until the lone one has been read: a flood of ESC bytes then costs
// neither stack nor queue.
void KeyDecoder::decode_escape() {
  int introducer = source_.next(ESC_TIMEOUT_MS);
  if (introducer == -1) ended_ = true;
  if (introducer != '[' && introducer != 'O') {
    pending_.push_back(Esc);
    if (introducer == Esc)
      escape_held_ = true;
    else if (introducer >= 0)
      pending_.push_back(plain_code(introducer));
    return;
  }
  // Parameters and intermediates, then the final byte (0x40..0x7E).
  int number = 0, first = -1;
  int byte;
  while (true) {
    byte = source_.next(ESC_TIMEOUT_MS);
    if (byte < 0) {
      if (byte == -1) ended_ = true;
      // A sequence cut short counts as one Esc; its other bytes are dropped.
      pending_.push_back(Esc);
      return;
    }
    if (byte >= '0' && byte <= '9') {
      number = number * 10 + (byte - '0');
      // The cap keeps a long run of digits from overflowing the int; 1000 matches no key.
      if (number > 1000) number = 1000;
      continue;
    }
    if (byte == ';') {
      // Only the first parameter names the key: "ESC [ 3 ; 5 ~" looks up 3 and gives Delete.
      if (first < 0) first = number;
      number = 0;
      continue;
    }
    if (byte >= 0x20 && byte <= 0x3f) continue;
    // The Linux console's F1..F5: ESC [ [ A..E.
    if (byte == '[' && introducer == '[' && first < 0 && number == 0) {
      int letter = source_.next(ESC_TIMEOUT_MS);
      if (letter >= 'A' && letter <= 'E') {
        pending_.push_back(0);
        pending_.push_back(scan::F1 + (letter - 'A'));
      }
      return;
    }
    break;
  }
  if (first < 0) first = number;
  int code = (byte == '~') ? scan_for_tilde(first) : scan_for_final(byte);
  if (code < 0) return;  // a sequence this keyboard does not know: dropped
  pending_.push_back(0);
  pending_.push_back(code);
}

namespace {

class FdSource : public KeyDecoder::ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  int next(int timeout_ms) override {
    if (timeout_ms >= 0) {
      pollfd p = {fd_, POLLIN, 0};
      int ready;
      // A signal restarts the wait with the full timeout.
      do ready = poll(&p, 1, timeout_ms);
      while (ready < 0 && errno == EINTR);
      if (ready == 0) return -2;
    }
    unsigned char byte;
    while (true) {
      ssize_t n = ::read(fd_, &byte, 1);
      if (n == 1) return byte;
      if (n < 0 && errno == EINTR) continue;
      return -1;
    }
  }

 private:
  int fd_;
};

class StdinKeyboard : public Keyboard {
 public:
  explicit StdinKeyboard(int fd) : fd_(fd), source_(fd), decoder_(source_) {}
  int read_key() override {
    RawMode raw(fd_);
    return decoder_.read_key();
  }
  // Bytes already decoded no longer show on the descriptor, so a caller polling it would miss a
  // code that is ready.
  int input_fd() override { return decoder_.ready() ? -1 : fd_; }

 private:
  int fd_;
  // Must stay declared before decoder_, whose constructor takes a reference to it.
  FdSource source_;
  KeyDecoder decoder_;
};

Keyboard* g_installed = nullptr;

}  // namespace

std::unique_ptr<Keyboard> make_stdin_keyboard(int fd) {
  return std::make_unique<StdinKeyboard>(fd);
}

Keyboard& keyboard() {
  if (g_installed) return *g_installed;
  static std::unique_ptr<Keyboard> standard = make_stdin_keyboard(0);
  return *standard;
}

// The pointer is borrowed: the caller keeps the object alive while installed, and puts the
// returned one back afterwards. nullptr brings back the standard keyboard.
Keyboard* install_keyboard(Keyboard* replacement) {
  Keyboard* previous = g_installed;
  g_installed = replacement;
  return previous;
}

namespace {
const char* g_answer_yes = nullptr;
}

int read_raw_key() {
  if (g_answer_yes) fatal("\rThis run waits for a key and can't go on with %s!\n\r", g_answer_yes);
  console().flush();
  return keyboard().read_key();
}

void answer_every_question(const char* mark) { g_answer_yes = mark; }

const char* answering_yes() { return g_answer_yes; }

void refuse_key_wait(const char* what, bool first) {
  if (g_answer_yes)
    fatal("%s%s waits for a key and can't run with %s!\n\r", first ? "" : "\r", what, g_answer_yes);
}

}  // namespace platform
