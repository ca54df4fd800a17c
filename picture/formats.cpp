#include "picture/formats.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "picture/filenames.h"
#include "picture/palettefiles.h"
#include "picture/rawfiles.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"

namespace picture {

using platform::SCREEN_WIDTH;
using platform::shownname;

namespace {

struct Known {
  PictureFormat format;
  const char* label;
};
constexpr Known KNOWN[] = {{PictureFormat::Lbm, "LBM"},
                           {PictureFormat::Png, "PNG"},
                           {PictureFormat::Pcx, "PCX"},
                           {PictureFormat::Bmp, "BMP"},
                           {PictureFormat::Gif, "GIF"}};

// The whole file, up to the cap, read in one go: a FIFO or a device gives
// its bytes only once.
struct FileBytes {
  std::unique_ptr<std::uint8_t[]> data;
  unsigned size = 0;
  bool opened = false;
};

FileBytes readwhole(const char* name) {
  FileBytes file;
  file.data.reset(new (std::nothrow) std::uint8_t[LBMREADCAP]);
  if (!file.data) platform::fatal("\rNot enough memory to load %s!\n\r", shownname(name).c_str());
  int fd = platform::openforreading(name);
  if (fd < 0) return file;
  file.opened = true;
  file.size = static_cast<unsigned>(platform::readall(fd, file.data.get(), LBMREADCAP));
  close(fd);
  return file;
}

// A file of a format other than raw, read whole, into the source block.
void decodesource(const char* name, PictureFormat format, const FileBytes& file,
                  std::uint8_t* picture, std::uint8_t* palette, LbmReader reader, TrueColour* keep,
                  int key) {
  if (file.size == 0)
    platform::fatal("\r%s is not a valid %s file!\n\r", shownname(name).c_str(),
                    formatlabel(format));
  if (format == PictureFormat::Lbm)
    return LbmLoad(name, file.data.get(), file.size, picture, palette, reader, keep, key);
  Image image;
  std::string why;
  if (!decodepicture(format, file.data.get(), file.size, image, why))
    platform::fatal("\rCan't read %s: %s!\n\r", shownname(name).c_str(), why.c_str());
  placeimage(image, name, picture, palette, true, keep, key);
}

// A sheet's file whole: first what any source is read to (LBMREADCAP); on,
// as far as SHEETREADCAP, only when the head is a picture file's, so an
// endless device or a huge file of zeros costs no more than before. The
// buffer grows with the bytes read, never far beyond the file's own size.
constexpr std::size_t SHEETREADCAP = std::size_t{4} * LARGESTSIDE * LARGESTSIDE + LBMREADCAP;

Bytes readsheet(int fd, PictureFormat byname) {
  struct stat st {};
  const std::size_t known =
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 0;
  Bytes data;
  auto readupto = [&](std::size_t cap) {
    while (data.size() < cap) {
      const std::size_t at = data.size();
      const std::size_t want = std::min(cap, std::max({2 * at, std::size_t{1} << 16, known}));
      data.resize(want);
      const std::size_t got = platform::readall(fd, data.data() + at, want - at);
      data.resize(at + got);
      if (got < want - at) return;  // the end of the file
    }
  };
  readupto(LBMREADCAP);
  const bool picturehead = formatofcontent(data.data(), data.size()) != PictureFormat::Raw ||
                           (byname == PictureFormat::Pcx && !data.empty() && data[0] == 0x0A);
  if (data.size() == LBMREADCAP && picturehead) readupto(SHEETREADCAP);
  return data;
}

}  // namespace

PictureFormat formatofname(const char* name) {
  for (const Known& k : KNOWN)
    if (hasextension(name, k.label)) return k.format;
  return PictureFormat::Raw;
}

void checkpicturetarget(const std::string& name) {
  // Besides the palettes written here, swatch files of other tools.
  static const char* const PALETTES[] = {"ACO", "ASE"};
  static const char* const UNWRITTEN[] = {
      "JPG",  "JPEG", "JPE", "JFIF", "TIF", "TIFF", "WEBP", "TGA", "PPM", "PGM",  "PBM",
      "PNM",  "PAM",  "XPM", "XBM",  "ICO", "CUR",  "PSD",  "XCF", "IFF", "ILBM", "AVIF",
      "HEIC", "HEIF", "JXL", "JP2",  "QOI", "SVG",  "DDS",  "EXR", "HDR", "APNG"};
  const std::string shown = shownname(name), ext(extension(shown));
  bool palette = palettename(name.c_str());
  for (const char* e : PALETTES) palette = palette || hasextension(name, e);
  if (palette)
    platform::fatal("\rTarget %s has the extension .%s of a palette file!\n\r", shown.c_str(),
                    ext.c_str());
  for (const char* e : UNWRITTEN)
    if (hasextension(name, e))
      platform::fatal(
          "\rTarget %s has the extension .%s of a picture format that is not written!\n\r",
          shown.c_str(), ext.c_str());
}

PictureFormat formatofcontent(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t PNGSIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && memcmp(data, PNGSIGNATURE, 8) == 0) return PictureFormat::Png;
  if (size >= 6 && (memcmp(data, "GIF87a", 6) == 0 || memcmp(data, "GIF89a", 6) == 0))
    return PictureFormat::Gif;
  if (size >= 12 && memcmp(data, "FORM", 4) == 0 &&
      (memcmp(data + 8, "PBM ", 4) == 0 || memcmp(data + 8, "ILBM", 4) == 0))
    return PictureFormat::Lbm;
  if (BmpSignature(data, size)) return PictureFormat::Bmp;
  return PictureFormat::Raw;
}

const char* formatlabel(PictureFormat format) {
  for (const Known& k : KNOWN)
    if (k.format == format) return k.label;
  return "raw";
}

bool decodepicture(PictureFormat format, const std::uint8_t* data, std::size_t size, Image& image,
                   std::string& why) {
  switch (format) {
    case PictureFormat::Png: return PngDecode(data, size, image, why);
    case PictureFormat::Pcx: return PcxDecode(data, size, image, why);
    case PictureFormat::Bmp: return BmpDecode(data, size, image, why);
    case PictureFormat::Gif: return GifDecode(data, size, image, why);
    case PictureFormat::Lbm: {
      LbmForm form = LbmFormTest(data, size);
      if (!form.valid) {
        why = "it is not a valid LBM file";
        return false;
      }
      return LbmDecodeImage(data, size, form, image, why);
    }
    case PictureFormat::Raw: break;
  }
  why = "it is a raw picture";
  return false;
}

Bytes encodepicture(PictureFormat format, const std::uint8_t* picture, int width, int height,
                    const std::uint8_t* palette, std::string& why, int key) {
  switch (format) {
    case PictureFormat::Png: return PngEncode(picture, width, height, palette, why, key);
    case PictureFormat::Pcx: return PcxEncode(picture, width, height, palette);
    case PictureFormat::Bmp: return BmpEncode(picture, width, height, palette);
    case PictureFormat::Gif: return GifEncode(picture, width, height, palette, why, key);
    case PictureFormat::Lbm: return LbmEncode(picture, width, height, palette, 1, key);
    case PictureFormat::Raw: break;
  }
  why = "raw pictures have no file format";
  return {};
}

PictureFormat sourceformat(const char* name, const std::uint8_t* head, std::size_t size,
                           bool note) {
  PictureFormat byname = formatofname(name), bycontent = formatofcontent(head, size);
  if (bycontent == PictureFormat::Raw || bycontent == byname) return byname;
  if (note)
    platform::cprintf("\r%s is a %s file: read as one.\n\r", shownname(name).c_str(),
                      formatlabel(bycontent));
  return bycontent;
}

unsigned loadpicture(const char* name, PictureFormat format, std::uint8_t* picture,
                     std::uint8_t* palette, LbmReader reader, TrueColour* keep, int key) {
  FileBytes file = readwhole(name);
  if (!file.opened) return 0;
  decodesource(name, format, file, picture, palette, reader, keep, key);
  return file.size;
}

namespace {

// A raw picture: 320 wide, as many rows as its bytes fill (at least
// `minrows`), the last one maybe short, the rest on entry 0.
void rawimage(const char* name, const std::uint8_t* bytes, std::size_t length, long minrows,
              Image& image) {
  const long rows =
      std::max<long>(static_cast<long>((length + SCREEN_WIDTH - 1) / SCREEN_WIDTH), minrows);
  std::string problem = sizeproblem(SCREEN_WIDTH, rows);
  if (!problem.empty())
    platform::fatal("\rCan't read %s: %s!\n\r", shownname(name).c_str(), problem.c_str());
  image.width = SCREEN_WIDTH;
  image.height = static_cast<int>(rows);
  image.indices.assign(static_cast<std::size_t>(rows) * SCREEN_WIDTH, 0);
  memcpy(image.indices.data(), bytes, length);
}

// A picture file's content decoded, or the run ended with the reason; an
// LBM's transparent colour becomes the pixels' alpha.
void decodeimage(const char* name, PictureFormat format, const Bytes& data, bool announce,
                 Image& image) {
  if (data.empty())
    platform::fatal("\r%s is not a valid %s file!\n\r", shownname(name).c_str(),
                    formatlabel(format));
  std::string why;
  if (format == PictureFormat::Lbm) {
    LbmForm form = LbmFormTest(data.data(), data.size());
    if (!form.valid) platform::fatal("\r%s is not a valid LBM file!\n\r", shownname(name).c_str());
    if (announce) platform::cprintf("\rDecoding...");
    if (LbmDecodeImage(data.data(), data.size(), form, image, why) && form.clear >= 0 &&
        !image.truecolour())
      for (std::uint8_t i : image.indices) image.alpha.push_back(i == form.clear ? 0 : 255);
  } else {
    decodepicture(format, data.data(), data.size(), image, why);
  }
  if (!why.empty())
    platform::fatal("\rCan't read %s: %s!\n\r", shownname(name).c_str(), why.c_str());
}

}  // namespace

std::size_t loadanysource(const char* name, Image& image, LbmReader reader, PictureFormat& format,
                          TrueColour* keep, int key) {
  resetimage(image);
  int fd = platform::openforreading(name);
  if (fd < 0) {
    format = formatofname(name);
    return 0;
  }
  Bytes data = readsheet(fd, formatofname(name));
  close(fd);
  format = sourceformat(name, data.data(), data.size(), true);
  if (format == PictureFormat::Raw) {
    if (data.empty()) return 0;
    // Up to 64000 bytes it is a 320x200 picture.
    rawimage(name, data.data(), data.size(), platform::SCREEN_HEIGHT, image);
    return data.size();
  }
  decodeimage(name, format, data, reader == LbmReader::Fixer, image);
  preparesource(image, name, keep, key);
  return data.size();
}

bool loadsheet(const char* name, Image& image, PictureFormat& format, std::size_t& loaded,
               std::size_t rawcap) {
  const bool standardinput = strcmp(name, "-") == 0;
  int fd = standardinput ? dup(0) : platform::openforreading(name);
  if (fd < 0) return false;
  Bytes data = readsheet(fd, standardinput ? PictureFormat::Raw : formatofname(name));
  close(fd);
  format = standardinput ? formatofcontent(data.data(), data.size())
                         : sourceformat(name, data.data(), data.size(), true);
  loaded = data.size();
  resetimage(image);
  if (format == PictureFormat::Raw) {
    if (standardinput)
      platform::fatal(
          "\rStandard input holds no PNG, GIF, BMP or LBM picture: a raw picture needs a "
          "file!\n\r");
    loaded = std::min(loaded, rawcap);
    if (loaded == 0) return false;
    rawimage(name, data.data(), loaded, 1, image);
    return true;
  }
  decodeimage(name, format, data, false, image);
  indexedfromtruecolour(image, name);
  return true;
}

void savepicture(const char* name, PictureFormat format, const std::uint8_t* picture, int width,
                 int height, const std::uint8_t* palette, int compress, ReplaceCheck testexistence,
                 int key) {
  if (format == PictureFormat::Lbm)
    return SaveLBM(name, picture, width, height, palette, compress, testexistence, key);
  std::string why;
  Bytes file = encodepicture(format, picture, width, height, palette, why, key);
  if (file.empty())
    platform::fatal("\rCan't create target file %s: %s!\n\r", shownname(name).c_str(), why.c_str());
  savetarget(name, file.data(), static_cast<unsigned>(file.size()), testexistence);
}

unsigned loadpalette(const char* name, std::uint8_t* palette, PaletteRead* read) {
  PaletteRead ignored;
  if (!read) read = &ignored;
  FileBytes file = readwhole(name);
  if (file.size == 0) return 0;
  PictureFormat byname = formatofname(name),
                bycontent = formatofcontent(file.data.get(), file.size);
  PictureFormat format = bycontent != PictureFormat::Raw ? bycontent : byname;
  if (format != PictureFormat::Raw) {
    // A picture file named as the palette gives its palette.
    if (format != byname)
      platform::cprintf("\r%s is a %s file: its palette is read.\n\r", shownname(name).c_str(),
                        formatlabel(format));
    Image image;
    std::string why;
    if (!decodepicture(format, file.data.get(), file.size, image, why))
      platform::fatal("\rCan't read %s: %s!\n\r", shownname(name).c_str(), why.c_str());
    // A true-colour picture's palette is the one it is quantized to.
    indexedfromtruecolour(image, name);
    memcpy(palette, image.palette, 3 * static_cast<std::size_t>(image.defined));
    read->ok = true;
    read->kind = formatlabel(format);
    read->defined = image.defined;
    return file.size;
  }
  *read = PaletteDecode(file.data.get(), file.size, std::string(extension(name)), palette);
  if (!read->ok)
    platform::fatal("\rCan't read palette file %s: %s!\n\r", shownname(name).c_str(),
                    read->why.c_str());
  if (!read->note.empty())
    platform::cprintf("\r%s: %s.\n\r", shownname(name).c_str(), read->note.c_str());
  return file.size;
}

bool palettename(const char* name) {
  for (const char* ext : {"PAL", "GPL", "HEX", "ACT"})
    if (hasextension(name, ext)) return true;
  return false;
}

void savepalettefile(const char* name, const std::uint8_t* palette, bool jasc,
                     ReplaceCheck testexistence) {
  PaletteFormat format = PaletteFormat::Raw;
  if (jasc)
    format = PaletteFormat::Jasc;
  else if (hasextension(name, "GPL"))
    format = PaletteFormat::Gimp;
  else if (hasextension(name, "HEX"))
    format = PaletteFormat::Hex;
  else if (hasextension(name, "ACT"))
    format = PaletteFormat::Act;
  Bytes file = PaletteEncode(format, palette, std::string(lastcomponent(stem(name))));
  if (file.empty())
    platform::fatal("\rCan't create target file %s: the palette has no color in use!\n\r",
                    shownname(name).c_str());
  savetarget(name, file.data(), static_cast<unsigned>(file.size()), testexistence);
}

}  // namespace picture
