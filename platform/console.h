// Direct console output. Text goes to standard output; on a terminal the
// cursor and screen operations become VT sequences, elsewhere they do
// nothing and the stream holds exactly the bytes printed.
#pragma once

#include <cstdarg>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class Console {
 public:
  virtual ~Console() = default;

  virtual void write(std::string_view text) = 0;
  // A message that ends the run; standard output is flushed first.
  virtual void write_error(std::string_view text) = 0;
  virtual void flush() = 0;

  virtual bool is_terminal() const = 0;
  // Screen size in text cells; 80x25 when there is no terminal.
  virtual int rows() = 0;
  virtual int columns() = 0;

  virtual void clear_to_end_of_line() = 0;
  // Removes the line under the cursor; the lines below move up.
  virtual void delete_line() = 0;
  virtual void move_cursor(int column, int row) = 0;
  // To column 1 of the line above.
  virtual void previous_line() = 0;
  // Moves the text of rows top..bottom by `lines` rows (positive: up);
  // the rows that come free are blank.
  virtual void scroll_rows(int top, int bottom, int lines) = 0;
};

// A console with no screen, as on a pipe: 80x25, and the screen operations
// do nothing. Backends and test doubles give only the text.
class PlainConsole : public Console {
 public:
  bool is_terminal() const override { return false; }
  int rows() override { return 25; }
  int columns() override { return 80; }
  void clear_to_end_of_line() override {}
  void delete_line() override {}
  void move_cursor(int, int) override {}
  void previous_line() override {}
  void scroll_rows(int, int, int) override {}
};

// The console of the process: a plain stream or a terminal, chosen at the
// first use from standard output, unless a test installed its own.
Console& console();
// Installs a console (nullptr goes back to the standard one); returns the
// one that was installed before.
Console* install_console(Console* replacement);

std::string format_arguments(const char* format, va_list args);
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A name or switch as it may be printed: each control character (C0, DEL,
// C1) and each byte that is not part of valid UTF-8 becomes '?', as `ls`
// shows names on a terminal, so that no name can drive the terminal.
std::string shown(std::string_view text);

// printf to the console.
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_write(std::string_view text);
void console_clear_to_end_of_line();
void console_delete_line();
void move_cursor(int column, int row);

// The standard console forms, for reuse by other backends.
std::unique_ptr<Console> make_stream_console(int out_fd, int err_fd);
std::unique_ptr<Console> make_terminal_console(int out_fd, int err_fd);

}  // namespace platform
