#include <cstring>
#include <memory>
#include <new>

#include "picture/lbm.h"
#include "picture/rawfiles.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"

namespace picture {

namespace {

constexpr std::size_t CMAPAT = 48, BODYAT = 824;
constexpr std::size_t FORMSIZEAT = 4, COMPRESSIONAT = 30, BODYSIZEAT = 820;
constexpr std::size_t MASKINGAT = 29, TRANSPARENTAT = 32;

// The plain file's header: offsets 0..47, then the BODY header at 816.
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

// Packs the picture behind the header; 0 when the packed body would be
// longer than the plain one.
std::size_t packbody(const std::uint8_t* picture, std::uint8_t* out) {
  std::size_t length = BODYAT;
  const std::size_t width = platform::SCREEN_WIDTH;
  for (std::size_t y = 0; y < platform::SCREEN_HEIGHT; ++y) {
    // A row adds at most 320 + 3 bytes, which the work buffer has room for
    // past the limit; the packets of a row cannot change the verdict.
    length += packrow(picture + y * width, width, out + length);
    if (length > LBMPLAINSIZE) return 0;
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
  for (std::size_t i = 0; i < PALSIZE; ++i)
    out[CMAPAT + i] = static_cast<std::uint8_t>(palette[i] << 2);
  memcpy(out + CMAPAT + PALSIZE, BODYHEAD, sizeof BODYHEAD);

  std::size_t length = compress ? packbody(picture, out) : 0;
  if (length == 0) {
    memcpy(out + BODYAT, picture, PICSIZE);
    return LBMPLAINSIZE;
  }
  putsize(out + BODYSIZEAT, length - BODYAT);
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
