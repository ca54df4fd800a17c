// A console that models a text screen of a given size, as a terminal shows
// it: cells, a cursor, scrolling when output passes the bottom row, the
// deferred wrap at the last column, and the console's screen operations.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace testing_support {

class ScreenConsole : public platform::Console {
 public:
  ScreenConsole(int rows, int columns);

  // Everything written, as a pipe would receive it.
  std::string out, err;

  // Row r (from 1) without its trailing blanks.
  std::string row(int r) const;
  int x() const { return x_; }
  int y() const { return y_; }

  void write(std::string_view text) override;
  void write_error(std::string_view text) override { err.append(text); }
  void flush() override {}
  bool is_terminal() const override { return true; }
  int rows() override { return rows_; }
  int columns() override { return columns_; }
  int cursor_column() const { return x_; }
  int cursor_row() const { return y_; }
  void clear_to_end_of_line() override;
  void delete_line() override;
  void move_cursor(int column, int row) override;
  void previous_line() override;
  void scroll_rows(int top, int bottom, int lines) override;

 private:
  void put(const std::string& character);
  void linefeed();
  // Moves the rows top..bottom up by one (down when `up` is false).
  void shift(int top, int bottom, bool up);
  std::vector<std::string>& cells(int r) { return cells_[static_cast<size_t>(r - 1)]; }

  int rows_, columns_;
  int x_ = 1, y_ = 1;
  bool wrap_next_ = false;
  std::vector<std::vector<std::string>> cells_;
};

}  // namespace testing_support
