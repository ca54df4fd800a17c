#include <algorithm>
#include <cstring>
#include <vector>

#include "picture/bytes.h"
#include "picture/image.h"
#include "picture/lbm.h"
#include "picture/rawfiles.h"
#include "vga/palette.h"

namespace picture {

namespace {

// Appends a chunk's ID and length.
void chunk_head(Bytes& out, const char* id, std::size_t length) {
  out.insert(out.end(), id, id + 4);
  out.resize(out.size() + 4);
  put_be32(out.data() + out.size() - 4, length);
}

// Packs one row of width bytes onto out.
void pack_row(const std::uint8_t* row, std::size_t width, Bytes& out) {
  std::size_t i = 0;
  while (i < width) {
    std::size_t n = 1;
    if (i + 1 < width && row[i + 1] == row[i]) {
      while (n < 128 && i + n < width && row[i + n] == row[i]) ++n;
      out.push_back(static_cast<std::uint8_t>(1 - n));
      out.push_back(row[i]);
    } else {
      // Three equal bytes end a literal: they start the next run.
      while (n < 128 && i + n < width) {
        std::size_t t = i + n;
        if (row[t] == row[t - 1] && t + 1 < width && row[t + 1] == row[t]) {
          --n;
          break;
        }
        ++n;
      }
      out.push_back(static_cast<std::uint8_t>(n - 1));
      out.insert(out.end(), row + i, row + i + n);
    }
    i += n;
  }
}

// The rows of the body as stored: a PBM row is the picture's row (even
// widths only); an ILBM row is 8 bit planes, each padded to 16 bits.
struct BodyRows {
  const std::uint8_t* picture;
  std::size_t width;
  bool ilbm;
  std::size_t plane_row = (width + 15) / 16 * 2;
  std::size_t row_bytes() const { return ilbm ? 8 * plane_row : width; }
  // Row y as stored, into row (row_bytes()).
  void fill(std::size_t y, std::uint8_t* row) const {
    const std::uint8_t* from = picture + y * width;
    if (!ilbm) {
      memcpy(row, from, width);
      return;
    }
    memset(row, 0, row_bytes());
    for (std::size_t x = 0; x < width; ++x)
      for (int k = 0; k < 8; ++k)
        if (from[x] >> k & 1)
          row[k * plane_row + x / 8] |= static_cast<std::uint8_t>(0x80 >> x % 8);
  }
};

}  // namespace

Bytes encode_lbm(const std::uint8_t* picture, int width, int height, const std::uint8_t* palette,
                 int compress, int key) {
  const std::size_t w = width, h = height;
  // Readers disagree on the padding of PBM rows of odd width; the plane rows
  // of an ILBM are padded alike by all.
  const BodyRows rows{picture, w, w % 2 == 1};
  const std::size_t plain = rows.row_bytes() * h;
  Bytes out;
  out.reserve(std::min<std::size_t>(plain, PICTURE_SIZE) + 824);
  chunk_head(out, "FORM", 0);
  out.insert(out.end(), rows.ilbm ? "ILBM" : "PBM ", (rows.ilbm ? "ILBM" : "PBM ") + 4);
  chunk_head(out, "BMHD", 20);
  std::uint8_t bmhd[20] = {};
  put_be16(bmhd, w);
  put_be16(bmhd + 2, h);  // at 0,0
  bmhd[8] = 8;            // planes; no mask
  if (key >= 0) {
    // Masking 2: the transparent color of the BMHD is a key.
    bmhd[9] = 2;
    bmhd[13] = static_cast<std::uint8_t>(key);
  }
  bmhd[14] = 5, bmhd[15] = 6;  // the aspect of mode 13h's pixels
  put_be16(bmhd + 16, w);      // the page
  put_be16(bmhd + 18, h);
  const std::size_t compression_at = out.size() + 10;
  out.insert(out.end(), bmhd, bmhd + 20);
  // The CMAP holds the entries the picture has, no padding; as every other
  // writer, 63 is full white, and readers that take the top six bits get
  // the value back.
  std::uint8_t colours[PALETTE_SIZE];
  vga::palette_as_shown(palette, colours, vga::UnusedEntry::Black);
  const std::size_t cmap_size =
      3 * static_cast<std::size_t>(entries_to_write(picture, w * h, palette));
  chunk_head(out, "CMAP", cmap_size);
  out.insert(out.end(), colours, colours + cmap_size);
  if (cmap_size % 2) out.push_back(0);  // chunks start at even offsets
  chunk_head(out, "BODY", plain);
  const std::size_t body_at = out.size();

  std::vector<std::uint8_t> row(rows.row_bytes());
  bool packed = false;
  if (compress) {
    for (std::size_t y = 0; y < h; ++y) {
      rows.fill(y, row.data());
      // ILBM plane rows are packed one by one.
      const std::size_t part = rows.ilbm ? rows.plane_row : w;
      for (std::size_t at = 0; at < row.size(); at += part) pack_row(row.data() + at, part, out);
      // Packing that does not pay is not used.
      if (out.size() - body_at > plain) break;
    }
    packed = out.size() - body_at <= plain;
  }
  if (!packed) {
    out.resize(body_at);
    for (std::size_t y = 0; y < h; ++y) {
      rows.fill(y, row.data());
      out.insert(out.end(), row.begin(), row.end());
    }
  } else {
    put_be32(out.data() + body_at - 4, out.size() - body_at);
    out[compression_at] = 1;
  }
  if (out.size() % 2) out.push_back(0);
  put_be32(out.data() + 4, out.size() - 8);
  return out;
}

}  // namespace picture
