// LBM files: IFF FORM "PBM " or "ILBM", 256 colors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture/codecs.h"
#include "picture/image.h"
#include "picture/rawfiles.h"

namespace picture {

// The codec works on memory only: formats.h reads the files.

// More is never read from a file at first: far beyond any 320x200 picture,
// small enough that /dev/zero or a huge sparse file costs little.
constexpr std::size_t LBM_READ_CAP = 4u << 20;

// What the form test found.
struct LbmForm {
  bool valid = false;
  bool ilbm = false;
  std::size_t offset = 0;   // where "PBM BMHD" or "ILBMBMHD" stands
  bool compressed = false;  // ByteRun1 body
  int planes = 8;           // bit planes of an ILBM body: 1 to 8, or 24 and 32 (true colour)
  bool masked = false;      // a mask plane follows each row's planes
  int clear = -1;           // masking 2: the entry of the transparent color
  int width = platform::SCREEN_WIDTH, height = platform::SCREEN_HEIGHT;
};

// Looks for the form type and first chunk ID at offsets 0..19 and checks the
// header fields the decoder relies on.
LbmForm test_lbm_form(const std::uint8_t* data, std::size_t size);

// Decodes a file that passed the form test into an image of the BMHD's
// size: true colour for 24 and 32 planes, which need no CMAP. Pixels the
// body does not hold are 0. Returns false with why when the size cannot be
// read, or no CMAP was found, or no BODY behind it.
bool decode_lbm_image(const std::uint8_t* data, std::size_t size, const LbmForm& form, Image& image,
                      std::string& why);

// Builds the whole file of a picture (width x height): a PBM of an even
// width, an ILBM of 8 planes of an odd one, ByteRun1-packed when compress is
// non-zero and packing pays; the CMAP holds the entries entries_to_write says.
// A key entry (not -1) becomes the BMHD's transparent color, with masking 2.
Bytes encode_lbm(const std::uint8_t* picture, int width, int height, const std::uint8_t* palette,
                 int compress, int key = -1);

}  // namespace picture
