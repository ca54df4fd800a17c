/*
 * Models a text screen as a grid of cells, each holding the bytes of one character, with a cursor
 * counted from 1. Written text is split into characters; control characters move the cursor and
 * the others are placed in cells, scrolling the grid when the bottom row is passed. After the last
 * column is filled, the wrap waits for the next printed character, and moving the cursor cancels
 * it.
 */
#include "support/screen.h"

#include <algorithm>

namespace testing_support {

ScreenConsole::ScreenConsole(int rows, int columns)
    : rows_(rows),
      columns_(columns),
      cells_(static_cast<size_t>(rows),
             std::vector<std::string>(static_cast<size_t>(columns), " ")) {}

std::string ScreenConsole::row(int r) const {
  std::string text;
  for (const auto& cell : cells_[static_cast<size_t>(r - 1)]) text += cell;
  // On a blank row the search gives npos, and adding 1 wraps to 0, so the result is empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

void ScreenConsole::write(std::string_view text) {
  out.append(text);
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The first byte tells the length of a UTF-8 character: 0xe2 means three bytes. The limit
    // stops a character cut off at the end of text from being read past it.
    size_t length = std::min<size_t>(c < 0x80   ? 1
                                     : c < 0xe0 ? 2
                                     : c < 0xf0 ? 3
                                                : 4,
                                     text.size() - i);
    std::string character(text.data() + i, length);
    i += length;
    if (c == '\r') {
      x_ = 1;
      wrap_next_ = false;
    } else if (c == '\n') {
      // A linefeed keeps the column: after two characters and a newline, output goes on in column
      // 3 unless a carriage return comes too.
      linefeed();
      wrap_next_ = false;
    } else if (c == '\b') {
      // With a wrap pending the cursor still stands on the last column, so a backspace only
      // cancels the wrap.
      if (x_ > 1 && !wrap_next_) --x_;
      wrap_next_ = false;
    } else {
      put(character);
    }
  }
}

void ScreenConsole::put(const std::string& character) {
  // With 80 columns the 80th character leaves the cursor at 80, and only the 81st moves to the
  // next row. A full row followed by a line end therefore leaves no blank row.
  if (wrap_next_) {
    x_ = 1;
    linefeed();
    wrap_next_ = false;
  }
  cells(y_)[static_cast<size_t>(x_ - 1)] = character;
  if (x_ == columns_)
    wrap_next_ = true;
  else
    ++x_;
}

void ScreenConsole::linefeed() {
  if (y_ == rows_)
    shift(1, rows_, true);
  else
    ++y_;
}

// The copying runs towards the rows it takes from, so each row is read before it is overwritten.
// When top equals bottom the row is simply blanked.
void ScreenConsole::shift(int top, int bottom, bool up) {
  if (up) {
    for (int r = top; r < bottom; ++r) cells(r) = cells(r + 1);
    cells(bottom).assign(static_cast<size_t>(columns_), " ");
  } else {
    for (int r = bottom; r > top; --r) cells(r) = cells(r - 1);
    cells(top).assign(static_cast<size_t>(columns_), " ");
  }
}

void ScreenConsole::clear_to_end_of_line() {
  auto& line = cells(y_);
  for (size_t i = static_cast<size_t>(x_ - 1); i < line.size(); ++i) line[i].assign(1, ' ');
  wrap_next_ = false;
}

void ScreenConsole::delete_line() { shift(y_, rows_, true); }

void ScreenConsole::move_cursor(int column, int row) {
  x_ = std::clamp(column, 1, columns_);
  y_ = std::clamp(row, 1, rows_);
  wrap_next_ = false;
}

void ScreenConsole::previous_line() {
  y_ = std::max(1, y_ - 1);
  x_ = 1;
  wrap_next_ = false;
}

void ScreenConsole::scroll_rows(int top, int bottom, int lines) {
  top = std::max(top, 1);
  bottom = std::min(bottom, rows_);
  if (top > bottom) return;
  // Positive lines move the text up, negative ones down. The rows outside top and bottom stay as
  // they are.
  for (int i = 0; i < std::abs(lines); ++i) shift(top, bottom, lines > 0);
}

}  // namespace testing_support
