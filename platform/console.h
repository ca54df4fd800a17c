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
  virtual void writeerror(std::string_view text) = 0;
  virtual void flush() = 0;

  virtual bool isterminal() const = 0;
  // Screen size in text cells; 80x25 when there is no terminal.
  virtual int rows() = 0;
  virtual int columns() = 0;

  virtual void cleartoendofline() = 0;
  // Removes the line under the cursor; the lines below move up.
  virtual void deleteline() = 0;
  virtual void gotoxy(int column, int row) = 0;
  // To column 1 of the line above.
  virtual void previousline() = 0;
  // Moves the text of rows top..bottom by `lines` rows (positive: up);
  // the rows that come free are blank.
  virtual void scrollrows(int top, int bottom, int lines) = 0;
};

// A console with no screen, as on a pipe: 80x25, and the screen operations
// do nothing. Backends and test doubles give only the text.
class PlainConsole : public Console {
 public:
  bool isterminal() const override { return false; }
  int rows() override { return 25; }
  int columns() override { return 80; }
  void cleartoendofline() override {}
  void deleteline() override {}
  void gotoxy(int, int) override {}
  void previousline() override {}
  void scrollrows(int, int, int) override {}
};

// The console of the process: a plain stream or a terminal, chosen at the
// first use from standard output, unless a test installed its own.
Console& console();
// Installs a console (nullptr goes back to the standard one); returns the
// one that was installed before.
Console* installconsole(Console* replacement);

std::string vformat(const char* format, va_list args);
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A name or switch as it may be printed: each control character (C0, DEL,
// C1) and each byte that is not part of valid UTF-8 becomes '?', as `ls`
// shows names on a terminal, so that no name can drive the terminal.
std::string shown(std::string_view text);

// printf to the console.
void cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void cputs(std::string_view text);
void clreol();
void delline();
void gotoxy(int column, int row);

// The standard console forms, for reuse by other backends.
std::unique_ptr<Console> makestreamconsole(int outfd, int errfd);
std::unique_ptr<Console> maketerminalconsole(int outfd, int errfd);

}  // namespace platform
