#include "picture/codecs.h"
#include "picture/rawfiles.h"

namespace picture {

Bytes PcxEncode(const std::uint8_t* picture, const std::uint8_t* palette) {
  Bytes file(128, 0);
  file.reserve(128 + 2 * PICSIZE + 769);
  std::uint8_t* h = file.data();
  h[0] = 0x0A, h[1] = 5, h[2] = 1, h[3] = 8;
  h[8] = (MAXWIDTH - 1) & 0xFF, h[9] = (MAXWIDTH - 1) >> 8;  // xmin, ymin 0
  h[10] = MAXHEIGHT - 1;
  h[12] = 72, h[14] = 72;  // dpi
  h[65] = 1;
  h[66] = MAXWIDTH & 0xFF, h[67] = MAXWIDTH >> 8;  // already even
  h[68] = 1;                                       // colour
  // Runs stop at each row's end, as the format asks.
  for (int y = 0; y < MAXHEIGHT; ++y) {
    const std::uint8_t* row = picture + y * MAXWIDTH;
    for (int x = 0; x < MAXWIDTH;) {
      int n = 1;
      while (n < 63 && x + n < MAXWIDTH && row[x + n] == row[x]) ++n;
      if (n > 1 || (row[x] & 0xC0) == 0xC0) file.push_back(static_cast<std::uint8_t>(0xC0 | n));
      file.push_back(row[x]);
      x += n;
    }
  }
  file.push_back(0x0C);
  std::uint8_t colours[768];
  eightbitpalette(palette, colours);
  file.insert(file.end(), colours, colours + 768);
  return file;
}

}  // namespace picture
