/*
 * Writes a picture as an uncompressed 8-bit BMP in one buffer: headers, colour table, then the
 * rows. The number of table entries is settled first, because the pixel offset and the file size
 * depend on it. The buffer starts out zeroed, so fields and padding not written stay 0.
 */
#include <cstring>

#include "picture/bytes.h"
#include "picture/codecs.h"
#include "picture/rawfiles.h"
#include "vga/palette.h"

namespace picture {

Bytes encode_bmp(const std::uint8_t* picture, int width, int height, const std::uint8_t* palette) {
  constexpr std::size_t HEADERS = 14 + 40;
  const std::size_t w = width, h = height;
  // the table says how many
  const int entries = entries_to_write(picture, w * h, palette);
  const std::size_t offset = HEADERS + 4 * static_cast<std::size_t>(entries);
  // A width of 5 gives a stride of 8, with 3 bytes of padding.
  const std::size_t stride = (w + 3) / 4 * 4;  // rows padded to 32 bits
  Bytes file(offset + stride * h, 0);
  std::uint8_t* p = file.data();
  p[0] = 'B', p[1] = 'M';
  put_le32(p + 2, static_cast<std::uint32_t>(file.size()));
  put_le32(p + 10, static_cast<std::uint32_t>(offset));
  put_le32(p + 14, 40);
  put_le32(p + 18, static_cast<std::uint32_t>(w));
  put_le32(p + 22, static_cast<std::uint32_t>(h));  // bottom-up, as most readers expect
  put_le16(p + 26, 1);
  put_le16(p + 28, 8);
  put_le32(p + 34, static_cast<std::uint32_t>(stride * h));
  put_le32(p + 38, 2835);  // 72 dpi
  put_le32(p + 42, 2835);
  put_le32(p + 46, static_cast<std::uint32_t>(entries));
  std::uint8_t colours[768];
  vga::palette_as_shown(palette, colours, vga::UnusedEntry::Black);
  for (int i = 0; i < entries; ++i) {
    // Entries are stored blue, green, red, and the fourth byte stays 0.
    p[HEADERS + 4 * i] = colours[3 * i + 2];
    p[HEADERS + 4 * i + 1] = colours[3 * i + 1];
    p[HEADERS + 4 * i + 2] = colours[3 * i];
  }
  // The top row goes last: of 3 rows, row 0 lands in place 2.
  for (std::size_t y = 0; y < h; ++y) memcpy(p + offset + (h - 1 - y) * stride, picture + y * w, w);
  return file;
}

}  // namespace picture
