/*
 * Decodes a BMP file held in memory into palette indices or 8-bit RGB, with alpha where a mask
 * supplies it. The header is read into one struct first, and everything later relies on the sizes
 * and offsets checked there. Indexed pictures then load their colour table, and run-length data
 * takes its own path; all other pixels share one row loop. A refusal leaves its reason in why and
 * returns false.
 */
#include <algorithm>
#include <cstring>

#include "picture/bytes.h"
#include "picture/codecs.h"
#include "vga/palette.h"

namespace picture {

namespace {

constexpr std::size_t FILE_HEADER = 14;

bool known_header(std::uint32_t size) {
  return size == 12 || size == 16 || size == 40 || size == 52 || size == 56 || size == 64 ||
         size == 108 || size == 124;
}

// One channel of a bit-field pixel scaled to 8 bits; 255 when the mask is 0
// (so a missing alpha mask means opaque).
struct Field {
  std::uint32_t mask = 0;
  int shift = 0, bits = 0;
  // Finds the lowest set bit and the length of the run of ones above it: 0x7E0 gives shift 5 and
  // bits 6.
  explicit Field(std::uint32_t m) : mask(m) {
    if (!m) return;
    while (!(m & 1)) m >>= 1, ++shift;
    while (m & 1) m >>= 1, ++bits;
  }
  std::uint32_t get(std::uint32_t pixel, std::uint32_t absent) const {
    if (!mask) return absent;
    std::uint32_t v = (pixel & mask) >> shift;
    // Wider channels keep only their top 8 bits.
    if (bits >= 8) return v >> (bits - 8);
    std::uint32_t max = (1u << bits) - 1;
    // Rounded scaling, so that the largest value becomes 255: 16 of 31 gives (4080 + 15) / 31 =
    // 132.
    return (v * 255 + max / 2) / max;
  }
};

struct Header {
  long width = 0, height = 0;
  bool top_down = false;
  int bpp = 0;
  std::uint32_t compression = 0;
  std::uint32_t offset = 0;
  std::size_t table = 0;      // where the colour table starts
  std::size_t table_end = 0;  // where it must end
  int entry_size = 4;
  // 0 stands for a full table of 2 to the power of bpp entries.
  std::uint32_t used = 0;
  std::uint32_t masks[4] = {};  // R, G, B, A
};

bool read_header(const std::uint8_t* data, std::size_t size, Header& h, std::string& why) {
  // 18 bytes reach just past the info header's size field, the last thing read before the next
  // length check.
  if (size < FILE_HEADER + 4 || data[0] != 'B' || data[1] != 'M')
    return fail(why, "it is no BMP file");
  h.offset = little_endian_32(data + 10);
  std::uint32_t info_size = little_endian_32(data + 14);
  if (!known_header(info_size)) return fail(why, "its info header is of an unknown kind");
  // info_size is one of the known sizes by now, at most 124, so the sum cannot overflow.
  if (size < FILE_HEADER + info_size) return fail(why, "the file is cut short in its header");
  const std::uint8_t* info = data + FILE_HEADER;
  if (info_size == 12) {
    h.width = little_endian_16(info + 4);
    h.height = little_endian_16(info + 6);
    if (little_endian_16(info + 8) != 1) return fail(why, "it has more than one plane");
    h.bpp = static_cast<int>(little_endian_16(info + 10));
    // The 12-byte header goes with table entries of three bytes, without the fourth filler byte.
    h.entry_size = 3;
  } else {
    h.width = static_cast<std::int32_t>(little_endian_32(info + 4));
    std::int32_t height = static_cast<std::int32_t>(little_endian_32(info + 8));
    // A negative height means the top row comes first; from here on the sign lives in top_down and
    // the height is positive.
    h.top_down = height < 0;
    h.height = h.top_down ? -static_cast<long>(height) : height;
    if (little_endian_16(info + 12) != 1) return fail(why, "it has more than one plane");
    h.bpp = static_cast<int>(little_endian_16(info + 14));
    // A 16-byte header ends before this field, so compression stays 0, which means plain pixels.
    if (info_size >= 20) h.compression = little_endian_32(info + 16);
    if (info_size >= 36) h.used = little_endian_32(info + 32);
  }
  h.table = FILE_HEADER + info_size;
  if (h.compression == 3 || h.compression == 6) {
    // Masks inside a longer header, or behind a 40-byte one.
    std::size_t at = FILE_HEADER + 40;
    int count = h.compression == 6 ? 4 : 3;
    if (info_size >= 56) count = 4;
    // Behind a 40-byte header the masks push the table back, with three masks from 54 to 66.
    // Longer headers hold them inside their own size.
    if (info_size == 40) h.table += 4 * count;
    if (size < at + 4 * count) return fail(why, "the file is cut short in its bit masks");
    for (int i = 0; i < count; ++i) h.masks[i] = little_endian_32(data + at + 4 * i);
  }
  // The table may not run into the pixels or past the end of the file.
  h.table_end = std::min<std::size_t>(h.offset, size);
  return true;
}

// Runs of RLE8 (nibbles 0) or RLE4 (nibbles 1) into rows of indices, the
// file's first row at the bottom unless top_down. Pixels no code reaches
// stay 0; a run past the row's end is cut there.
bool unpack_rle(const std::uint8_t* data, std::size_t size, const Header& h, bool rle4,
                Image& image, std::string& why) {
  const long w = h.width, ht = h.height;
  std::size_t in = h.offset;
  long x = 0, y = 0;  // y counts rows in file order
  auto put = [&](std::uint8_t v) {
    // x may lie past the row's end after a delta code, and is counted on even when nothing is
    // stored.
    if (x < w && y < ht) {
      long row = h.top_down ? y : ht - 1 - y;
      image.indices[row * w + x] = v;
    }
    ++x;
  };
  // Reaching the last row's end is enough to finish; a closing end code is not required.
  while (y < ht) {
    if (in + 2 > size) return fail(why, "the file is cut short in its pixels");
    std::uint8_t count = data[in], value = data[in + 1];
    in += 2;
    if (count) {
      // In RLE4 one byte holds two indices that alternate, high nibble first: count 3 with value
      // 0x5A gives 5, 10, 5.
      for (int i = 0; i < count && x < w; ++i)
        put(rle4 ? (i & 1 ? value & 15 : value >> 4) : value);
      continue;
    }
    // After a zero count the second byte is a command: 0 ends the row, 1 ends the picture, 2 moves
    // right and down, and 3 or more is the number of literal pixels.
    if (value == 0) {
      x = 0, ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (in + 2 > size) return fail(why, "the file is cut short in its pixels");
      x += data[in], y += data[in + 1];
      in += 2;
    } else {
      // Literal data is padded to an even length: 5 pixels in RLE4 take 3 bytes and the input
      // moves on by 4, even if the row's end cuts the run short.
      std::size_t bytes = rle4 ? (value + 1) / 2 : value;
      if (in + bytes > size) return fail(why, "the file is cut short in its pixels");
      for (int i = 0; i < value; ++i) {
        if (x >= w) break;
        put(rle4 ? (i & 1 ? data[in + i / 2] & 15 : data[in + i / 2] >> 4) : data[in + i]);
      }
      in += (bytes + 1) & ~std::size_t{1};
    }
  }
  return true;
}

}  // namespace

bool has_bmp_signature(const std::uint8_t* data, std::size_t size) {
  // 30 bytes cover every field read below, whichever header kind it is.
  if (size < 30 || data[0] != 'B' || data[1] != 'M') return false;
  std::uint32_t info_size = little_endian_32(data + 14);
  if (!known_header(info_size)) return false;
  std::uint32_t planes =
      info_size == 12 ? little_endian_16(data + 22) : little_endian_16(data + 26);
  return planes == 1 && little_endian_32(data + 10) >= FILE_HEADER + info_size;
}

bool decode_bmp(const std::uint8_t* data, std::size_t size, Image& image, std::string& why) {
  reset_image(image);
  Header h;
  if (!read_header(data, size, h, why)) return false;
  // The size check comes before the dimensions are used for any allocation; an empty string lets
  // them through.
  why = size_problem(h.width, h.height);
  if (!why.empty()) return false;
  if (h.offset >= size) return fail(why, "its pixels would start past the end of the file");

  const bool indexed = h.bpp == 1 || h.bpp == 4 || h.bpp == 8;
  const bool rle = h.compression == 1 || h.compression == 2;
  if (!indexed && h.bpp != 16 && h.bpp != 24 && h.bpp != 32)
    return fail(why, "its pixels have a bit depth it cannot have");
  // RLE8 needs 8 bits and RLE4 needs 4, and bit masks make sense only for direct colour.
  // unpack_rle relies on this and does not look at bpp itself.
  if ((h.compression == 1 && h.bpp != 8) || (h.compression == 2 && h.bpp != 4) ||
      ((h.compression == 3 || h.compression == 6) && indexed) ||
      (h.compression != 0 && !rle && h.compression != 3 && h.compression != 6))
    return fail(why, "it is compressed in a way BMP readers do not know");

  image.width = static_cast<int>(h.width);
  image.height = static_cast<int>(h.height);
  const std::size_t w = h.width, ht = h.height;

  if (indexed) {
    // Entries as the header counts them, never more than stand between the
    // headers and the pixels.
    std::size_t entries = h.used ? h.used : 1u << h.bpp;
    // The palette has 256 places, and a header may claim more. A table from 54 to 118 with 4-byte
    // entries holds (118 - 54) / 4 = 16.
    entries = std::min<std::size_t>(entries, 256);
    if (h.table_end > h.table)
      entries = std::min(entries, (h.table_end - h.table) / h.entry_size);
    else
      entries = 0;
    for (std::size_t i = 0; i < entries; ++i) {
      const std::uint8_t* e = data + h.table + i * h.entry_size;
      // The file stores blue, green, red; the palette wants red first, in 6 bits.
      image.palette[3 * i] = vga::six_bits(e[2]);
      image.palette[3 * i + 1] = vga::six_bits(e[1]);
      image.palette[3 * i + 2] = vga::six_bits(e[0]);
    }
    image.defined = static_cast<int>(entries);
    // The zero fill has to come first, as unpack_rle writes only the pixels its codes reach.
    image.indices.assign(w * ht, 0);
    if (rle) return unpack_rle(data, size, h, h.compression == 2, image, why);
  }

  // Rows are padded to 32 bits: 5 pixels of 4 bits are 20 bits, (20 + 31) / 32 * 4 = 4 bytes.
  const std::size_t stride = (w * h.bpp + 31) / 32 * 4;
  // Dividing instead of multiplying avoids overflow, and offset is below size here, so the
  // subtraction cannot wrap.
  if ((size - h.offset) / stride < ht) return fail(why, "the file is cut short in its pixels");
  if (!indexed) image.rgb.assign(w * ht * 3, 0);

  std::uint32_t defaults[4] = {0, 0, 0, 0};
  // Without masks a 16-bit pixel has 5 bits per channel, red on top, and the highest bit is
  // ignored.
  if (h.bpp == 16) defaults[0] = 0x7C00, defaults[1] = 0x3E0, defaults[2] = 0x1F;
  bool masked = h.compression == 3 || h.compression == 6;
  Field r(masked ? h.masks[0] : defaults[0]), g(masked ? h.masks[1] : defaults[1]),
      b(masked ? h.masks[2] : defaults[2]), a(masked ? h.masks[3] : 0);
  if (!indexed && a.mask) image.alpha.assign(w * ht, 255);

  for (std::size_t y = 0; y < ht; ++y) {
    const std::uint8_t* row = data + h.offset + y * stride;
    std::size_t line = h.top_down ? y : ht - 1 - y;
    if (indexed) {
      std::uint8_t* out = &image.indices[line * w];
      const int per = 8 / h.bpp, mask = (1 << h.bpp) - 1;
      // The leftmost pixel sits in the highest bits: with 4 bits x = 0 is shifted by 4 and x = 1
      // by 0.
      for (std::size_t x = 0; x < w; ++x)
        out[x] = h.bpp == 8 ? row[x] : (row[x / per] >> (8 - h.bpp * (x % per + 1))) & mask;
      continue;
    }
    std::uint8_t* out = &image.rgb[line * w * 3];
    for (std::size_t x = 0; x < w; ++x, out += 3) {
      if (h.bpp == 24 && !masked) {
        out[0] = row[3 * x + 2], out[1] = row[3 * x + 1], out[2] = row[3 * x];
        continue;
      }
      std::uint32_t pixel;
      if (h.bpp == 16) {
        pixel = little_endian_16(row + 2 * x);
      } else if (h.bpp == 24) {
        pixel = row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
      } else {
        pixel = little_endian_32(row + 4 * x);
        // Without masks the fourth byte is skipped, not taken as alpha.
        if (!masked) {
          out[0] = row[4 * x + 2], out[1] = row[4 * x + 1], out[2] = row[4 * x];
          continue;
        }
      }
      std::uint32_t alpha = a.get(pixel, 255);
      if (a.mask) image.alpha[line * w + x] = static_cast<std::uint8_t>(alpha);
      // Colours are blended onto black by their alpha: 200 at alpha 128 becomes 100. Without an
      // alpha mask alpha is 255 and nothing changes.
      out[0] = static_cast<std::uint8_t>(r.get(pixel, 0) * alpha / 255);
      out[1] = static_cast<std::uint8_t>(g.get(pixel, 0) * alpha / 255);
      out[2] = static_cast<std::uint8_t>(b.get(pixel, 0) * alpha / 255);
    }
  }
  return true;
}

}  // namespace picture
