#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "picture/codecs.h"
#include "picture/lbm.h"
#include "picture/rawfiles.h"

namespace picture {

namespace {

// Header bytes are read at fixed file offsets (the usual layout: a 12-byte
// FORM header, then the BMHD); a byte past the end of the data reads as 0.
constexpr std::size_t PLANES_AT = 28, MASKING_AT = 29, COMPRESSION_AT = 30;
// The size is read where the BMHD found stands, so that a shifted header
// still gives its own size.
constexpr std::size_t WIDTH_FROM_FORM = 12, HEIGHT_FROM_FORM = 14;

std::uint8_t byte_at(const std::uint8_t* data, std::size_t size, std::size_t at) {
  return at < size ? data[at] : 0;
}

unsigned big_endian_16_at(const std::uint8_t* data, std::size_t size, std::size_t at) {
  return byte_at(data, size, at) << 8 | byte_at(data, size, at + 1);
}

std::uint32_t big_endian_32_at(const std::uint8_t* data, std::size_t size, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | byte_at(data, size, at + i);
  return value;
}

// Position of the first `id` at or after `from`, or size when there is none.
// The bytes are scanned rather than the chunks walked: files whose chunk
// sizes are wrong (FFFFFFFFh, or a size that runs past the file) read all
// the same, and every reader of these files has always taken the first ID
// found, also one inside another chunk's data; the tests keep both.
std::size_t find_id(const std::uint8_t* data, std::size_t size, std::size_t from, const char* id) {
  for (std::size_t at = from; at + 4 <= size; ++at)
    if (data[at] == id[0] && memcmp(data + at, id, 4) == 0) return at;
  return size;
}

// ByteRun1 into out[0..length); input past the end of the data reads as 0, so
// a cut code still writes its full length. Returns the bytes written.
std::size_t unpack_byterun1(const std::uint8_t* data, std::size_t size, std::size_t in,
                            std::uint8_t* out, std::size_t length) {
  std::size_t done = 0;
  while (in < size && done < length) {
    auto code = static_cast<std::int8_t>(data[in++]);
    if (code == -128) continue;
    if (code >= 0) {
      std::size_t count = std::min<std::size_t>(code + 1, length - done);
      std::size_t present = std::min(count, size - in);
      memcpy(out + done, data + in, present);
      memset(out + done + present, 0, count - present);
      in += code + 1;
      done += count;
    } else {
      std::size_t count = std::min<std::size_t>(1 - code, length - done);
      memset(out + done, byte_at(data, size, in), count);
      ++in;
      done += count;
    }
  }
  return done;
}

// Eight pixels, leftmost first, holding bit 0 where a plane byte has a 1 bit.
constexpr std::array<std::uint64_t, 256> SPREAD = [] {
  std::array<std::uint64_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    std::array<std::uint8_t, 8> pixels{};
    for (int i = 0; i < 8; ++i) pixels[i] = (b >> (7 - i)) & 1;
    table[b] = std::bit_cast<std::uint64_t>(pixels);
  }
  return table;
}();

// One picture row of `planes` plane rows of `plane_row` bytes into one
// byte per pixel: eight pixels per plane byte at a time. `pixels` has room
// for plane_row * 8.
void planes_to_pixels(const std::uint8_t* row, std::size_t plane_row, int planes,
                      std::uint8_t* pixels) {
  for (std::size_t j = 0; j < plane_row; ++j) {
    std::uint64_t eight = 0;
    for (int k = 0; k < planes; ++k) eight |= SPREAD[row[k * plane_row + j]] << k;
    memcpy(pixels + 8 * j, &eight, 8);
  }
}

// The CMAP's own entries into palette, never past the data; returns how many.
int read_cmap(const std::uint8_t* data, std::size_t size, std::size_t cmap, std::uint8_t* palette) {
  std::size_t cmap_data = cmap + 8;
  std::size_t present = cmap_data < size ? (size - cmap_data) / 3 : 0;
  std::size_t entries =
      std::min<std::size_t>({big_endian_32_at(data, size, cmap + 4) / 3, 256, present});
  for (std::size_t i = 0; i < entries * 3; ++i) palette[i] = data[cmap_data + i] >> 2;
  return static_cast<int>(entries);
}

}  // namespace

LbmForm test_lbm_form(const std::uint8_t* data, std::size_t size) {
  LbmForm form;
  for (std::size_t p = 0; p < 20 && p + 8 <= size; ++p) {
    if ((data[p] == 'P' && memcmp(data + p, "PBM BMHD", 8) == 0) ||
        (data[p] == 'I' && memcmp(data + p, "ILBMBMHD", 8) == 0)) {
      form.valid = true;
      form.ilbm = data[p] == 'I';
      form.offset = p;
      break;
    }
  }
  if (!form.valid) return form;
  // A BMHD too short to hold the plane count and compression is no header.
  if (big_endian_32_at(data, size, form.offset + 8) < 20) form.valid = false;
  form.compressed = byte_at(data, size, COMPRESSION_AT) != 0;
  form.width = static_cast<int>(big_endian_16_at(data, size, form.offset + WIDTH_FROM_FORM));
  form.height = static_cast<int>(big_endian_16_at(data, size, form.offset + HEIGHT_FROM_FORM));
  // Masking 2 names an entry as transparent (the BMHD's fields from its
  // masking on: masking, compression, pad, transparent color).
  constexpr std::size_t MASKING_FROM_FORM = 21, CLEAR_FROM_FORM = 24;
  unsigned clear = big_endian_16_at(data, size, form.offset + CLEAR_FROM_FORM);
  if (byte_at(data, size, form.offset + MASKING_FROM_FORM) == 2 && clear < 256)
    form.clear = static_cast<int>(clear);
  if (form.ilbm) {
    form.planes = byte_at(data, size, PLANES_AT);
    form.masked = byte_at(data, size, MASKING_AT) == 1;
    if (form.planes < 1 || (form.planes > 8 && form.planes != 24 && form.planes != 32))
      form.valid = false;
  }
  return form;
}

bool decode_lbm_image(const std::uint8_t* data, std::size_t size, const LbmForm& form, Image& image,
                      std::string& why) {
  reset_image(image);
  why = size_problem(form.width, form.height);
  if (!why.empty()) return false;
  const bool truecolour = form.planes > 8;
  std::size_t cmap = find_id(data, size, form.offset, "CMAP");
  if (cmap == size && !truecolour) {
    why = "it has no CMAP chunk";
    return false;
  }
  // From the CMAP data on, so that a BODY right behind an empty CMAP counts.
  std::size_t body = find_id(data, size, cmap == size ? form.offset : cmap + 8, "BODY");
  if (body == size) {
    why = cmap == size ? "it has no BODY chunk" : "it has no BODY chunk behind its CMAP";
    return false;
  }

  const std::size_t w = form.width, h = form.height;
  // Rows of PBM bodies are padded to an even length, plane rows of ILBM ones
  // to whole 16-bit words.
  const std::size_t plane_row = form.ilbm ? (w + 15) / 16 * 2 : (w + 1) / 2 * 2;
  const std::size_t row_planes = form.ilbm ? form.planes + (form.masked ? 1 : 0) : 1;
  const std::size_t length = plane_row * row_planes * h;
  Bytes body_bytes(length, 0);
  std::size_t body_data = body + 8;
  std::size_t stored = 0;  // bytes the body gives
  if (body_data < size) {
    if (form.compressed) {
      // Of an odd-width PBM only the chunk's own bytes, so that its length
      // tells the padding.
      const std::size_t end =
          !form.ilbm && w % 2 == 1
              ? std::min<std::size_t>(size, body_data + big_endian_32_at(data, size, body + 4))
              : size;
      stored = unpack_byterun1(data, end, body_data, body_bytes.data(), length);
    } else {
      stored = std::min<std::size_t>(big_endian_32_at(data, size, body + 4), size - body_data);
      memcpy(body_bytes.data(), data + body_data, std::min(length, size - body_data));
    }
  }
  // Writers disagree on padding PBM rows of an odd width: a body of exactly
  // the unpadded rows says they are not.
  const std::size_t row_stride =
      !form.ilbm && w % 2 == 1 && stored == w * h ? w : plane_row * row_planes;

  if (!truecolour) image.defined = read_cmap(data, size, cmap, image.palette);
  image.width = form.width;
  image.height = form.height;
  if (truecolour)
    image.rgb.resize(w * h * 3);
  else
    image.indices.resize(w * h);
  Bytes pixels(form.ilbm && !truecolour ? plane_row * 8 : 0);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = &body_bytes[y * row_stride];
    if (!form.ilbm) {
      memcpy(&image.indices[y * w], row, w);
      continue;
    }
    if (!truecolour) {
      planes_to_pixels(row, plane_row, form.planes, pixels.data());
      memcpy(&image.indices[y * w], pixels.data(), w);
      continue;
    }
    for (std::size_t x = 0; x < w; ++x) {
      std::uint32_t v = 0;
      for (int k = 0; k < form.planes; ++k)
        v |= static_cast<std::uint32_t>((row[k * plane_row + x / 8] >> (7 - x % 8)) & 1) << k;
      std::uint32_t alpha = form.planes == 32 ? v >> 24 : 255;
      for (int c = 0; c < 3; ++c)
        image.rgb[(y * w + x) * 3 + c] =
            static_cast<std::uint8_t>((v >> (8 * c) & 0xFF) * alpha / 255);
    }
  }
  return true;
}

}  // namespace picture
