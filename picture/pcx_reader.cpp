/*
 * Turns a PCX file held in memory into an Image, either as palette indices or as RGB bytes. The
 * header is checked first, then the palette is read from the file's end or from the header, and
 * only then are the pixel rows unpacked into one buffer. That buffer is finally cut into pixels,
 * in one of four ways chosen by bits per pixel and planes.
 */
#include <algorithm>
#include <cstring>

#include "picture/bytes.h"
#include "picture/codecs.h"
#include "vga/palette.h"

namespace picture {

namespace {

constexpr std::size_t HEADER = 128, END_PALETTE = 769;

// The whole RLE (or plain) stream into out; runs may go on across rows, as
// some writers let them. false when the stream ends first.
bool unpack(const std::uint8_t* data, std::size_t end, bool rle, std::uint8_t* out,
            std::size_t length) {
  std::size_t in = HEADER, done = 0;
  if (!rle) {
    // The subtraction cannot wrap, because the caller has made sure that end is at least HEADER.
    if (end - HEADER < length) return false;
    memcpy(out, data + HEADER, length);
    return true;
  }
  while (done < length) {
    if (in >= end) return false;
    std::uint8_t code = data[in++];
    // A byte with both top bits set is a run: C3 05 gives three bytes of 05. Other bytes stand for
    // themselves.
    if ((code & 0xC0) != 0xC0) {
      out[done++] = code;
      continue;
    }
    if (in >= end) return false;
    // Clipped to the room left in out, so a run that overshoots the picture cannot write past it.
    // A count of 0 writes nothing but still uses up its value byte.
    std::size_t count = std::min<std::size_t>(code & 0x3F, length - done);
    memset(out + done, data[in++], count);
    done += count;
  }
  return true;
}

}  // namespace

bool decode_pcx(const std::uint8_t* data, std::size_t size, Image& image, std::string& why) {
  reset_image(image);
  if (size < HEADER) return fail(why, "the file is cut short in its header");
  if (data[0] != 0x0A || data[1] > 5 || data[2] > 1) return fail(why, "it is no PCX file");
  const int bpp = data[3], planes = data[65];
  // Both corners belong to the picture, hence the 1: from 0 to 319 is 320 wide. Reversed corners
  // give zero or less, which size_problem gets to see as signed values.
  const long width = static_cast<long>(little_endian_16(data + 8)) - little_endian_16(data + 4) + 1;
  const long height =
      static_cast<long>(little_endian_16(data + 10)) - little_endian_16(data + 6) + 1;
  const std::size_t line_bytes = little_endian_16(data + 66);
  why = size_problem(width, height);
  if (!why.empty()) return false;

  const bool truecolour = bpp == 8 && (planes == 3 || planes == 4);
  const bool planar = bpp == 1 && planes >= 1 && planes <= 4;
  const bool packed = (bpp == 2 || bpp == 4 || bpp == 8) && planes == 1;
  if (!truecolour && !planar && !packed)
    return fail(why, "its bits per pixel and planes are of no kind PCX readers know");
  const std::size_t w = width, h = height;
  // Rows may carry padding, up to 64 bytes: at 320 pixels of 8 bits, 320 to 384 bytes pass. The
  // lower bound keeps the pixel loops inside their row.
  if (line_bytes * 8 < w * bpp || line_bytes > w * bpp / 8 + 64)
    return fail(why, "its bytes per line do not fit its width");

  // The 256-colour palette stands behind a 0Ch byte at the very end.
  std::size_t end = size;
  if (bpp == 8 && planes == 1) {
    if (size < HEADER + END_PALETTE || data[size - END_PALETTE] != 0x0C)
      return fail(why, "it has no 256-color palette at its end");
    // Pixel data stops here, so the palette is never unpacked as pixels.
    end = size - END_PALETTE;
    const std::uint8_t* p = data + end + 1;
    for (int i = 0; i < 768; ++i) image.palette[i] = vga::six_bits(p[i]);
    image.defined = 256;
  } else if (!truecolour) {
    // At most 4 bits get here, so 16 entries, 48 bytes from offset 16, stay within the header.
    const int bits = bpp * planes;
    const std::uint8_t* p = data + 16;
    image.defined = 1 << bits;
    // A monochrome file whose header holds no colours is black and white.
    bool blank = bits == 1 && std::all_of(p, p + 6, [](std::uint8_t v) { return v == 0; });
    for (int i = 0; i < 3 * image.defined; ++i)
      image.palette[i] = blank ? (i < 3 ? 0 : 63) : vga::six_bits(p[i]);
  }

  const std::size_t row_bytes = line_bytes * planes;
  Bytes lines(row_bytes * h);
  if (!unpack(data, end, data[2] == 1, lines.data(), lines.size()))
    return fail(why, "the file is cut short in its pixels");

  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  if (truecolour) {
    image.rgb.resize(w * h * 3);
    for (std::size_t y = 0; y < h; ++y) {
      const std::uint8_t* row = &lines[y * row_bytes];
      for (std::size_t x = 0; x < w; ++x) {
        // Without a fourth plane the alpha of 255 leaves the components unchanged; with one they
        // are darkened towards black.
        std::uint32_t alpha = planes == 4 ? row[3 * line_bytes + x] : 255;
        for (int c = 0; c < 3; ++c)
          image.rgb[(y * w + x) * 3 + c] =
              static_cast<std::uint8_t>(row[c * line_bytes + x] * alpha / 255);
      }
    }
    return true;
  }
  image.indices.resize(w * h);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = &lines[y * row_bytes];
    std::uint8_t* out = &image.indices[y * w];
    if (bpp == 8) {
      memcpy(out, row, w);
    } else if (packed) {
      const int per = 8 / bpp, mask = (1 << bpp) - 1;
      // The leftmost pixel sits in the highest bits: at 2 bits, x = 1 is shifted down by 4.
      for (std::size_t x = 0; x < w; ++x)
        out[x] = (row[x / per] >> (8 - bpp * (x % per + 1))) & mask;
    } else {
      for (std::size_t x = 0; x < w; ++x) {
        int v = 0;
        // Plane k supplies bit k of the index, so planes 0 and 2 set give 5.
        for (int k = 0; k < planes; ++k)
          v |= ((row[k * line_bytes + x / 8] >> (7 - x % 8)) & 1) << k;
        out[x] = static_cast<std::uint8_t>(v);
      }
    }
  }
  // The table always has its full size: black entries behind the colours
  // in use are padding.
  drop_padding(image);
  return true;
}

}  // namespace picture
