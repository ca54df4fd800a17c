/*
 * Draws formatted text into graphics memory: the string is expanded into a bounded buffer, each
 * character is mapped to a glyph number, and that glyph's ink bytes are written as the colour.
 * Background bytes are skipped, so the picture shows through.
 */
#include "morva/gfxtext.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "picture/rawfiles.h"
#include "picture/vga.h"
#include "platform/mode13h.h"

namespace morva {

namespace {
constexpr int GLYPH_WIDTH = 4, GLYPH_HEIGHT = 5;
constexpr const char* PUNCTUATION = ":-.\\<>=_/[]";

// The glyph of a character, or -1 for characters the font lacks.
int glyph_index(char c) {
  // Follows the glyph order of the font: letters 0 to 25, digits from 26, punctuation from 36, so
  // '7' gives 33 and a backslash 39. Lower case has no glyph.
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '0' && c <= '9') return 26 + (c - '0');
  // NUL is excluded because strchr would match the terminator and yield 47, one past the last
  // glyph.
  const char* p = c != '\0' ? strchr(PUNCTUATION, c) : nullptr;
  return p ? 36 + static_cast<int>(p - PUNCTUATION) : -1;
}

}  // namespace

void put_letter(const std::uint8_t* glyph, unsigned width, unsigned height, int x, int y,
                int color) {
  std::uint8_t* screen = picture::vga().memory;
  for (unsigned row = 0; row < height; ++row) {
    for (unsigned column = 0; column < width; ++column) {
      if (glyph[row * width + column] == 0) continue;
      long offset = (static_cast<long>(y) + row) * platform::SCREEN_WIDTH + x + column;
      if (offset >= 0 && offset < static_cast<long>(picture::PICTURE_SIZE))
        screen[offset] = static_cast<std::uint8_t>(color);
    }
  }
}

void graphics_print(int x, int y, int color, const std::uint8_t* font, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  for (int i = 0; text[i] != '\0'; ++i) {
    int glyph = glyph_index(text[i]);
    if (glyph >= 0)
      put_letter(font + GLYPH_WIDTH * GLYPH_HEIGHT * glyph, GLYPH_WIDTH, GLYPH_HEIGHT,
                 x + GLYPH_WIDTH * i, y, color);
  }
}

}  // namespace morva
