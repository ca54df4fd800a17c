#include <cstring>

#include "picture/codecs.h"
#include "picture/rawfiles.h"

namespace picture {

namespace {

void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

}  // namespace

Bytes BmpEncode(const std::uint8_t* picture, const std::uint8_t* palette) {
  constexpr std::size_t HEADERS = 14 + 40;
  const int entries = entriestowrite(picture, palette);  // the table says how many
  const std::size_t offset = HEADERS + 4 * static_cast<std::size_t>(entries);
  Bytes file(offset + PICSIZE, 0);
  std::uint8_t* p = file.data();
  p[0] = 'B', p[1] = 'M';
  put32(p + 2, static_cast<std::uint32_t>(file.size()));
  put32(p + 10, static_cast<std::uint32_t>(offset));
  put32(p + 14, 40);
  put32(p + 18, MAXWIDTH);
  put32(p + 22, MAXHEIGHT);  // bottom-up, as most readers expect
  put16(p + 26, 1);
  put16(p + 28, 8);
  put32(p + 34, PICSIZE);
  put32(p + 38, 2835);  // 72 dpi
  put32(p + 42, 2835);
  put32(p + 46, static_cast<std::uint32_t>(entries));
  std::uint8_t colours[768];
  eightbitpalette(palette, colours);
  for (int i = 0; i < entries; ++i) {
    p[HEADERS + 4 * i] = colours[3 * i + 2];
    p[HEADERS + 4 * i + 1] = colours[3 * i + 1];
    p[HEADERS + 4 * i + 2] = colours[3 * i];
  }
  for (int y = 0; y < MAXHEIGHT; ++y)
    memcpy(p + offset + (MAXHEIGHT - 1 - y) * MAXWIDTH, picture + y * MAXWIDTH, MAXWIDTH);
  return file;
}

}  // namespace picture
