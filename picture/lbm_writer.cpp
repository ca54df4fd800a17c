#include <cstring>
#include <memory>
#include <new>

#include "picture/image.h"
#include "picture/lbm.h"
#include "picture/rawfiles.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"

namespace picture {

namespace {

constexpr std::size_t CMAPAT = 48;
constexpr std::size_t FORMSIZEAT = 4, COMPRESSIONAT = 30, CMAPSIZEAT = 44;
constexpr std::size_t MASKINGAT = 29, TRANSPARENTAT = 32;

// The plain file's header up to the CMAP data, for a CMAP of 256 entries.
constexpr std::uint8_t HEAD[CMAPAT] = {
    'F',  'O',  'R',  'M',  0, 0, 0xFD, 0x30, 'P', 'B', 'M', ' ',  // FORM size 64816
    'B',  'M',  'H',  'D',  0, 0, 0,    20,                        //
    0x01, 0x40, 0x00, 0xC8, 0, 0, 0,    0,                         // 320x200 at 0,0
    8,    0,    0,    0,    0, 0, 5,    6,                         // planes .. aspect
    0x01, 0x40, 0x00, 0xC8,                                        // page 320x200
    'C',  'M',  'A',  'P',  0, 0, 0x03, 0x00,                      // 768
};
constexpr std::uint8_t BODYHEAD[8] = {'B', 'O', 'D', 'Y', 0, 0, 0xFA, 0x00};  // 64000

void putsize(std::uint8_t* at, std::size_t value) {
  // Only the low 16 bits are ever set; files are never larger.
  at[0] = at[1] = 0;
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

// Packs one row of width bytes into out; returns the bytes written.
std::size_t packrow(const std::uint8_t* row, std::size_t width, std::uint8_t* out) {
  std::size_t o = 0, i = 0;
  while (i < width) {
    std::size_t n = 1;
    if (i + 1 < width && row[i + 1] == row[i]) {
      while (n < 128 && i + n < width && row[i + n] == row[i]) ++n;
      out[o++] = static_cast<std::uint8_t>(1 - n);
      out[o++] = row[i];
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
      out[o++] = static_cast<std::uint8_t>(n - 1);
      memcpy(out + o, row + i, n);
      o += n;
    }
    i += n;
  }
  return o;
}

// Packs the picture into out; returns the packed length, or 0 when the
// packed body would be longer than the plain one.
std::size_t packbody(const std::uint8_t* picture, std::uint8_t* out) {
  std::size_t length = 0;
  const std::size_t width = platform::SCREEN_WIDTH;
  for (std::size_t y = 0; y < platform::SCREEN_HEIGHT; ++y) {
    // A row adds at most 320 + 3 bytes, which the work buffer has room for
    // past the limit; the packets of a row cannot change the verdict.
    length += packrow(picture + y * width, width, out + length);
    if (length > PICSIZE) return 0;
  }
  return length;
}

}  // namespace

std::size_t LbmEncode(const std::uint8_t* picture, const std::uint8_t* palette, int compress,
                      std::uint8_t* out, int key) {
  memcpy(out, HEAD, sizeof HEAD);
  if (key >= 0) {
    // Masking 2: the transparent color of the BMHD is a key.
    out[MASKINGAT] = 2;
    out[TRANSPARENTAT + 1] = static_cast<std::uint8_t>(key);
  }
  // The CMAP holds the entries the picture has, no padding; as every other
  // writer, 63 is full white, and readers that take the top six bits get
  // the value back.
  std::uint8_t colours[PALSIZE];
  eightbitpalette(palette, colours);
  const std::size_t cmapsize = 3 * static_cast<std::size_t>(entriestowrite(picture, palette));
  putsize(out + CMAPSIZEAT, cmapsize);
  memcpy(out + CMAPAT, colours, cmapsize);
  std::size_t bodyhead = CMAPAT + cmapsize;
  if (cmapsize % 2) out[bodyhead++] = 0;  // chunks start at even offsets
  memcpy(out + bodyhead, BODYHEAD, sizeof BODYHEAD);
  const std::size_t bodyat = bodyhead + sizeof BODYHEAD;

  std::size_t body = compress ? packbody(picture, out + bodyat) : 0;
  if (body == 0) {
    memcpy(out + bodyat, picture, PICSIZE);
    putsize(out + FORMSIZEAT, bodyat + PICSIZE - 8);
    return bodyat + PICSIZE;
  }
  putsize(out + bodyhead + 4, body);
  std::size_t length = bodyat + body;
  if (length % 2) out[length++] = 0;
  out[COMPRESSIONAT] = 1;
  putsize(out + FORMSIZEAT, length - 8);
  return length;
}

void SaveLBM(const char* name, const std::uint8_t* picture, const std::uint8_t* palette,
             int compress, ReplaceCheck testexistence, int key) {
  std::unique_ptr<std::uint8_t[]> work(new (std::nothrow) std::uint8_t[LBMWORKSIZE]);
  if (!work)
    platform::fatal("\rNot enough memory to save %s!\n\r", platform::shownname(name).c_str());
  if (compress) platform::cprintf("\rEncoding...");
  std::size_t length = LbmEncode(picture, palette, compress, work.get(), key);

  savetarget(name, work.get(), static_cast<unsigned>(length), testexistence);
}

}  // namespace picture
