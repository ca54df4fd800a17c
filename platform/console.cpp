/*
 * Gives the program one place to print to, whether output goes to a terminal or elsewhere. The
 * free functions pass their text to the console in force, which is the installed one or else a
 * standard one made on first use. Text gathers in a buffer until it grows large, an error is
 * written or the console is flushed or destroyed; screen operations travel through the same
 * buffer, so they keep their place among the text.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/files.h"
#include "platform/terminal.h"

namespace platform {

namespace {

// Not a terminal: the bytes exactly as printed, nothing else.
class StreamConsole : public PlainConsole {
 public:
  StreamConsole(int out_fd, int err_fd) : out_(out_fd), err_(err_fd) {}
  // Whatever is still buffered goes out here; the descriptors are not closed.
  ~StreamConsole() override { flush(); }

  void write(std::string_view text) override {
    buffer_.append(text);
    if (buffer_.size() > 8192) flush();
  }
  void write_error(std::string_view text) override {
    // Buffered output goes first, so that an error appears after the text printed before it.
    flush();
    write_all(err_, text.data(), text.size());
  }
  void flush() override {
    if (buffer_.empty()) return;
    write_all(out_, buffer_.data(), buffer_.size());
    buffer_.clear();
  }

 protected:
  int out_;
  int err_;
  std::string buffer_;
};

// A terminal: the same bytes, and VT sequences for the screen operations.
class TerminalConsole : public StreamConsole {
 public:
  using StreamConsole::StreamConsole;

  bool is_terminal() const override { return true; }
  int rows() override {
    struct winsize ws {};
    // A terminal may answer with a size of 0, which is treated like a failed call: 25 rows are
    // assumed, and 80 columns below.
    if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) return ws.ws_row;
    return 25;
  }
  int columns() override {
    struct winsize ws {};
    if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
  }
  void clear_to_end_of_line() override { write("\x1b[K"); }
  void delete_line() override { write("\x1b[M"); }
  void move_cursor(int column, int row) override { write(format("\x1b[%d;%dH", row, column)); }
  void previous_line() override { write("\x1b[F"); }
  void scroll_rows(int top, int bottom, int lines) override {
    // With no lines to move or an empty region, nothing is sent.
    if (lines == 0 || top > bottom) return;
    // Save the cursor, scroll inside a region, give the whole screen back.
    write(
        format("\x1b"
               "7\x1b[%d;%dr",
               top, bottom));
    // Positive counts move the text up, negative ones down: -2 sends a scroll down by 2.
    write(lines > 0 ? format("\x1b[%dS", lines) : format("\x1b[%dT", -lines));
    // The region is reset before the cursor is restored, since the reset moves the cursor too.
    write(
        "\x1b[r\x1b"
        "8");
  }
};

std::unique_ptr<Console>& standard_console() {
  static std::unique_ptr<Console> instance;
  return instance;
}

// Not owned: whoever installs a console must keep it alive until it is replaced.
Console* g_installed = nullptr;

bool is_terminal(int fd) {
  // An unset TERM still counts as a terminal; only "dumb" rules one out.
  if (!isatty(fd)) return false;
  const char* term = getenv("TERM");
  return !(term && strcmp(term, "dumb") == 0);
}

}  // namespace

std::unique_ptr<Console> make_stream_console(int out_fd, int err_fd) {
  return std::make_unique<StreamConsole>(out_fd, err_fd);
}
std::unique_ptr<Console> make_terminal_console(int out_fd, int err_fd) {
  return std::make_unique<TerminalConsole>(out_fd, err_fd);
}

Console& console() {
  if (g_installed) return *g_installed;
  auto& instance = standard_console();
  if (!instance) {
    instance = is_terminal(1) ? make_terminal_console(1, 2) : make_stream_console(1, 2);
  }
  return *instance;
}

// Returns the former console so that the caller can put it back; null brings the standard one back
// into use.
Console* install_console(Console* replacement) {
  Console* previous = g_installed;
  g_installed = replacement;
  return previous;
}

std::string format_arguments(const char* fmt, va_list args) {
  va_list copy;
  // The first vsnprintf uses up its list, so it gets a copy and args stays fresh for a second
  // pass.
  va_copy(copy, args);
  char small[512];
  int n = vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  // n leaves out the closing zero: 511 characters fit, 512 need the second pass, with one extra
  // byte that is trimmed afterwards.
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string text(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(text.data(), text.size(), fmt, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = format_arguments(fmt, args);
  va_end(args);
  return text;
}

// Makes text harmless to display: control characters and malformed UTF-8 become question marks,
// and valid sequences are copied whole.
std::string shown(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      result += (byte < 0x20 || byte == 0x7f) ? '?' : static_cast<char>(byte);
      ++i;
      continue;
    }
    // The length of a UTF-8 sequence, its code point, and whether it is
    // the shortest form of a character that is no control character.
    size_t length = 0;
    if (byte >= 0xc2 && byte <= 0xdf) length = 2;
    if (byte >= 0xe0 && byte <= 0xef) length = 3;
    if (byte >= 0xf0 && byte <= 0xf4) length = 4;
    // The mask keeps the lead byte's payload bits: C3 A9 starts with 3 and ends as E9.
    std::uint32_t code = length ? byte & (0x7f >> length) : 0;
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xc0) == 0x80;
      code = (code << 6) | (next & 0x3f);
    }
    if (valid) {
      // Smallest code point for each length; anything lower is an overlong form. Surrogates and
      // the controls from 80h to 9Fh are refused as well.
      static constexpr std::uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
      valid = code >= least[length] && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff) &&
              code >= 0xa0;
    }
    if (valid) {
      result.append(text.substr(i, length));
      i += length;
    } else {
      result += '?';
      // Only one byte is skipped, so the next is judged afresh: C2 85 yields two question marks.
      ++i;
    }
  }
  return result;
}

void console_printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = format_arguments(fmt, args);
  va_end(args);
  console().write(text);
}

void console_write(std::string_view text) { console().write(text); }
void console_clear_to_end_of_line() { console().clear_to_end_of_line(); }
void console_delete_line() { console().delete_line(); }
void move_cursor(int column, int row) { console().move_cursor(column, row); }

}  // namespace platform
