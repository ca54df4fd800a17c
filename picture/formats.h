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

namespace picture {

enum class PictureFormat { Raw, Lbm, Png, Pcx, Bmp, Gif };

// By the extension (case ignored): .LBM .PNG .PCX .BMP .GIF, else Raw.
PictureFormat formatofname(const char* name);
// By a signature no raw picture begins with by chance: PNG, GIF, an IFF
// FORM of PBM or ILBM, a BMP with a consistent header; else Raw.
PictureFormat formatofcontent(const std::uint8_t* data, std::size_t size);
// "PNG", ...; the extension in upper case without the dot.
const char* formatlabel(PictureFormat format);

// Ends the run, naming the extension, when a picture would be written under
// the name of a palette file (.PAL, .GPL, .ACT, .HEX, ...) or of a picture
// format that is not written (.JPG, .TIF, ...): raw bytes under such a name
// pass for what they are not.
void checkpicturetarget(const std::string& name);

// Any reader but the raw one, on memory.
bool decodepicture(PictureFormat format, const std::uint8_t* data, std::size_t size, Image& image,
                   std::string& why);
// Any writer but the raw one, on memory (LBM packed); empty with why on
// failure. A key entry (not -1) is marked transparent where the format can
// (PNG, GIF, LBM).
Bytes encodepicture(PictureFormat format, const std::uint8_t* picture, const std::uint8_t* palette,
                    std::string& why, int key = -1);

// The format a source is read in: its content's when that differs from its
// name's (with a one-line note when the note is wanted), else its name's.
PictureFormat sourceformat(const char* name, const std::uint8_t* head, std::size_t size, bool note);

// Reads a picture file of a format other than raw into the source block
// (64000 indices, 768-byte palette), placed as placeimage does. Returns 0
// when the file cannot be opened, else the bytes read; a file that cannot
// be read as that format (an empty one too) ends the run with a message.
// LBM files go through LbmLoad with the reader given. A key entry (not -1)
// is given to the transparent pixels as placeimage does.
unsigned loadpicture(const char* name, PictureFormat format, std::uint8_t* picture,
                     std::uint8_t* palette, LbmReader reader = LbmReader::Fixer,
                     TrueColour* keep = nullptr, int key = -1);

// Reads a source of any format into the block: a raw picture (up to 64000
// bytes, the palette left alone) unless its name or its content says a
// picture format; format tells which was read. The file is read once,
// whole, and then sniffed. Returns the bytes read, 0 when the file cannot
// be opened or is an empty raw picture; an empty file named as a picture
// format is refused as loadpicture refuses it. A true-colour picture is
// quantized, or with `keep` kept there (see placeimage). The key entry
// goes to loadpicture; a raw picture, whose palette comes later, needs
// keyentry of its own.
unsigned loadanysource(const char* name, std::uint8_t* picture, std::uint8_t* palette,
                       LbmReader reader, PictureFormat& format, TrueColour* keep = nullptr,
                       int key = -1);

// A source read at its own size, for the box cutters, which cut sheets
// larger than the screen. A picture format gives its image (a true-colour
// one quantized, with its line); a raw picture is 320 wide, its rows from
// its length, the last one filled up with 0, its bytes counted in
// `loaded` (at most `rawcap` of them are read). "-" reads standard input,
// told by its content only: a raw picture there is refused, as it cannot
// be told. Returns false when the file cannot be opened or is an empty raw
// picture; a picture that cannot be read, or a raw one of more rows than
// LARGESTSIDE, ends the run with a message naming its size.
bool loadsheet(const char* name, Image& image, PictureFormat& format, std::size_t& loaded,
               std::size_t rawcap);

// Writes the picture in that format (not raw), palette inside; LBM files
// through SaveLBM. Every failure ends the run. A key entry as encodepicture.
void savepicture(const char* name, PictureFormat format, const std::uint8_t* picture,
                 const std::uint8_t* palette, int compress, ReplaceCheck testexistence,
                 int key = -1);

// Reads a palette file of any kind into palette (768 bytes, 6-bit), the
// palette of a picture file too. Returns 0 when the file cannot be opened,
// else the bytes read; a file that holds no palette ends the run with a
// message, and a kind other than the name says brings a one-line note.
// `read`, when given, learns what the file was read as ("BMP" for a
// picture file's palette) and how many entries it defines.
unsigned loadpalette(const char* name, std::uint8_t* palette, PaletteRead* read = nullptr);

// True when the name's extension is that of a palette file: .PAL .GPL .HEX .ACT.
bool palettename(const char* name);

// Writes palette (768 bytes, 6-bit) to the file `name` in the format its
// extension picks (case ignored): .GPL GIMP, .HEX one rrggbb a line, .ACT
// Photoshop; any other name, .PAL among them, the raw 768 bytes of 6-bit
// triplets. With `jasc` it is a JASC palette whatever the name. The text
// formats and .ACT hold entries 0 to the last one in use, unused ones among
// them black. testexistence is asked first; every failure ends the run.
void savepalettefile(const char* name, const std::uint8_t* palette, bool jasc,
                     ReplaceCheck testexistence);

}  // namespace picture
