// LBM files: IFF FORM "PBM " or "ILBM", 320x200, 256 colors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture/image.h"
#include "picture/rawfiles.h"

namespace picture {

// Which program reads: the palette fixer announces "\rDecoding...", the box
// cutters do not.
enum class LbmReader { Fixer, BoxCutter };

// Fills picture (64000 bytes) and palette (768 bytes, 6-bit components) as
// placeimage does. Returns 0 when the file cannot be opened or is empty, else
// the number of bytes read; a file that is no LBM file, or has no CMAP and
// BODY, ends the run with a message.
// A true-colour (24-plane) file is quantized, or with `keep` kept there as
// placeimage does; a key entry (not -1) as placeimage gives it.
unsigned LoadLBM(const char* name, std::uint8_t* picture, std::uint8_t* palette,
                 LbmReader reader = LbmReader::Fixer, TrueColour* keep = nullptr, int key = -1);

// The same on a file already read whole (name is for the messages).
void LbmLoad(const char* name, const std::uint8_t* data, std::size_t size, std::uint8_t* picture,
             std::uint8_t* palette, LbmReader reader, TrueColour* keep, int key = -1);

// Writes a PBM file, ByteRun1-packed when compress is non-zero and packing
// pays; every failure ends the run. A key entry (not -1) becomes the BMHD's
// transparent color, with masking 2.
void SaveLBM(const char* name, const std::uint8_t* picture, const std::uint8_t* palette,
             int compress, ReplaceCheck testexistence, int key = -1);

// The codec, on memory only.

// More is never read from a file: far beyond any 320x200 picture, small
// enough that /dev/zero or a huge sparse file costs little.
constexpr std::size_t LBMREADCAP = 4u << 20;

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
LbmForm LbmFormTest(const std::uint8_t* data, std::size_t size);

// Decodes a file that passed the form test into an image of the BMHD's
// size: true colour for 24 and 32 planes, which need no CMAP. Pixels the
// body does not hold are 0. Returns false with why when the size cannot be
// read, or no CMAP was found, or no BODY behind it.
bool LbmDecodeImage(const std::uint8_t* data, std::size_t size, const LbmForm& form, Image& image,
                    std::string& why);

// Largest file LbmEncode builds, and the room it needs for that.
constexpr std::size_t LBMPLAINSIZE = 824 + 64000;
constexpr std::size_t LBMWORKSIZE = 65500;

// Builds the whole file into out (LBMWORKSIZE bytes) and returns its length;
// the CMAP holds the entries entriestowrite says.
std::size_t LbmEncode(const std::uint8_t* picture, const std::uint8_t* palette, int compress,
                      std::uint8_t* out, int key = -1);

}  // namespace picture
