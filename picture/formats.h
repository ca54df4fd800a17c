// Which format a picture file is in, by its name and by its content, and
// the programs' one way to read and write pictures and palette files of
// every format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture/codecs.h"
#include "picture/lbm.h"
#include "picture/palettefiles.h"
#include "picture/report.h"

namespace picture {

enum class PictureFormat { Raw, Lbm, Png, Pcx, Bmp, Gif };

// By the extension (case ignored): .LBM .PNG .PCX .BMP .GIF, else Raw.
PictureFormat format_of_name(const char* name);
// By a signature no raw picture begins with by chance: PNG, GIF, an IFF
// FORM of PBM or ILBM, a BMP with a consistent header; else Raw.
PictureFormat format_of_content(const std::uint8_t* data, std::size_t size);
// "PNG", ...; the extension in upper case without the dot.
const char* format_label(PictureFormat format);

// The message that refuses a picture target named as a palette file (.PAL,
// .GPL, .ACT, .HEX, ...) or as a picture format that is not written (.JPG,
// .TIF, ...), naming the extension: raw bytes under such a name pass for
// what they are not. Empty when the name will do.
std::string picture_target_problem(const std::string& name);

// Any reader but the raw one, on memory.
bool decode_picture(PictureFormat format, const std::uint8_t* data, std::size_t size, Image& image,
                    std::string& why);
// Any writer but the raw one, on memory (LBM packed), of a picture of
// width x height indices; empty with why on failure. A key entry (not -1)
// is marked transparent where the format can (PNG, GIF, LBM).
Bytes encode_picture(PictureFormat format, const std::uint8_t* picture, int width, int height,
                     const std::uint8_t* palette, std::string& why, int key = -1);

// The format a source is read in: its content's when that differs from its
// name's (with a one-line note in `report` when one is given), else its
// name's.
PictureFormat source_format(const char* name, const std::uint8_t* head, std::size_t size,
                            Report* report);

// What a loader found: the picture, the format it was read in, the bytes
// read (0 when the file cannot be opened or is an empty raw picture), and
// the notes and failure for the program to print.
struct LoadResult {
  Image image;
  PictureFormat format = PictureFormat::Raw;
  std::size_t loaded = 0;
  Report report;
};

// The palette fixer's source, read at its own size: a raw picture unless
// its name or its content says a picture format (320 wide, 200 rows up to
// 64000 bytes and as many as it fills beyond, the pixels it does not hold
// on 0, no palette entry defined). The file is read once, whole, and then
// sniffed; an LBM file that passes the form test brings the note
// "\rDecoding..." before its picture's own notes. An empty file named as a
// picture format is refused, a size past size_problem's is refused by name.
// A picture goes through prepare_source with `keep` and the key entry; a
// raw picture, whose palette comes later, needs key_entry of its own.
LoadResult load_source(const char* name, TrueColour* keep = nullptr, int key = -1);

// A source read at its own size, for the box cutters, which cut sheets
// larger than the screen. A picture format gives its image (a true-colour
// one quantized, with its note); a raw picture is 320 wide, its rows from
// its length, the last one filled up with 0, its bytes counted in
// `loaded` (at most `raw_cap` of them are read). "-" reads standard input,
// told by its content only: a raw picture there is refused, as it cannot
// be told. A picture that cannot be read, or a raw one of more rows than
// LARGEST_SIDE, is refused with a message naming its size.
LoadResult load_sheet(const char* name, std::size_t raw_cap);

// What load_palette found: the bytes read (0 when the file cannot be
// opened or is empty), what the file was read as ("BMP" for a picture
// file's palette) and how many entries it defines, the notes and failure.
struct PaletteLoad {
  std::size_t loaded = 0;
  PaletteRead read;
  Report report;
};

// Reads a palette file of any kind into palette (768 bytes, 6-bit), the
// palette of a picture file too (a true-colour one's as it is quantized).
// A file that holds no palette is refused; a kind other than the name says
// brings a one-line note.
PaletteLoad load_palette(const char* name, std::uint8_t* palette);

// True when the name's extension is that of a palette file: .PAL .GPL .HEX .ACT.
bool palette_name(const char* name);

// The file of a palette (768 bytes, 6-bit) in the format the name's
// extension picks (case ignored): .GPL GIMP, .HEX one rrggbb a line, .ACT
// Photoshop; any other name, .PAL among them, the raw 768 bytes of 6-bit
// triplets. With `jasc` it is a JASC palette whatever the name. The text
// formats and .ACT hold entries 0 to the last one in use, unused ones among
// them black; empty with why when no entry is in use.
Bytes encode_palette_file(const char* name, const std::uint8_t* palette, bool jasc,
                          std::string& why);

}  // namespace picture
