#include <algorithm>
#include <vector>

#include "picture/codecs.h"
#include "picture/rawfiles.h"
#include "vga/palette.h"

namespace picture {

Bytes encode_pcx(const std::uint8_t* picture, int width, int height, const std::uint8_t* palette) {
  const std::size_t w = width, h = height;
  // Each row is padded to an even length, as the format asks.
  const std::size_t line = (w + 1) / 2 * 2;
  Bytes file(128, 0);
  file.reserve(128 + 2 * std::min<std::size_t>(line * h, PICTURE_SIZE) + 769);
  std::uint8_t* p = file.data();
  p[0] = 0x0A, p[1] = 5, p[2] = 1, p[3] = 8;
  p[8] = (w - 1) & 0xFF, p[9] = (w - 1) >> 8;  // xmin, ymin 0
  p[10] = (h - 1) & 0xFF, p[11] = (h - 1) >> 8;
  p[12] = 72, p[14] = 72;  // dpi
  p[65] = 1;
  p[66] = line & 0xFF, p[67] = line >> 8;
  p[68] = 1;  // colour
  std::vector<std::uint8_t> row(line, 0);
  // Runs stop at each row's end, as the format asks.
  for (std::size_t y = 0; y < h; ++y) {
    std::copy(picture + y * w, picture + (y + 1) * w, row.begin());
    for (std::size_t x = 0; x < line;) {
      std::size_t n = 1;
      while (n < 63 && x + n < line && row[x + n] == row[x]) ++n;
      if (n > 1 || (row[x] & 0xC0) == 0xC0) file.push_back(static_cast<std::uint8_t>(0xC0 | n));
      file.push_back(row[x]);
      x += n;
    }
  }
  file.push_back(0x0C);
  std::uint8_t colours[768];
  vga::palette_as_shown(palette, colours, vga::UnusedEntry::Black);
  file.insert(file.end(), colours, colours + 768);
  return file;
}

}  // namespace picture
