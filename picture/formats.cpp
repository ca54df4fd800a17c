/*
 * Recognises picture and palette files by their first bytes and their names, and turns them into
 * images or palettes and back. The loaders read a file into memory first, then sniff and decode
 * that buffer, so the format can be settled without reading the source twice. Content outranks the
 * name, but the name still decides where the content is not recognised, as with PCX. Notes and
 * failures gather in a Report for the caller; the encoders return bytes and write no file
 * themselves.
 */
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
#include "platform/files.h"

namespace picture {

using platform::SCREEN_WIDTH;
using platform::shown_name;

namespace {

struct Known {
  PictureFormat format;
  const char* label;
};
// Each label is both the extension to match and the word shown in messages. Raw has no row, so
// both lookups end in their own fallback for it.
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
};

// Size 0 stands for a failed allocation, a file that did not open and an empty one alike; of these
// only the failed allocation sets a failure here. Bytes past LBM_READ_CAP are left unread.
FileBytes read_whole(const char* name, Report& report) {
  FileBytes file;
  file.data.reset(new (std::nothrow) std::uint8_t[LBM_READ_CAP]);
  if (!file.data) {
    report.failure =
        platform::format("\rNot enough memory to load %s!\n\r", shown_name(name).c_str());
    return file;
  }
  int fd = platform::open_for_reading(name);
  if (fd < 0) return file;
  file.size = static_cast<unsigned>(platform::read_all(fd, file.data.get(), LBM_READ_CAP));
  close(fd);
  return file;
}

// A sheet's file whole: first what any source is read to (LBM_READ_CAP); on,
// as far as SHEET_READ_CAP, only when the head is a picture file's, so an
// endless device or a huge file of zeros costs no more than before. The
// buffer grows with the bytes read, never far beyond the file's own size.
constexpr std::size_t SHEET_READ_CAP = std::size_t{4} * LARGEST_SIDE * LARGEST_SIDE + LBM_READ_CAP;

Bytes read_sheet(int fd, PictureFormat by_name) {
  struct stat st {};
  // One byte more than a regular file holds, so that the read comes up short and shows the end
  // without another round: 70000 bytes ask for 70001. Pipes and devices get 0 and rely on
  // doubling.
  const std::size_t known =
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 0;
  Bytes data;
  auto read_up_to = [&](std::size_t cap) {
    while (data.size() < cap) {
      const std::size_t at = data.size();
      // With no known size the buffer goes to 65536, 131072, 262144 bytes and on, cut at the cap.
      // The result is beyond `at` while that is below the cap, so the loop cannot stall.
      const std::size_t want = std::min(cap, std::max({2 * at, std::size_t{1} << 16, known}));
      data.resize(want);
      const std::size_t got = platform::read_all(fd, data.data() + at, want - at);
      data.resize(at + got);
      if (got < want - at) return;  // the end of the file
    }
  };
  read_up_to(LBM_READ_CAP);
  // format_of_content does not know PCX, so a PCX head is accepted only when the name says PCX and
  // the first byte agrees.
  const bool picture_head = format_of_content(data.data(), data.size()) != PictureFormat::Raw ||
                            (by_name == PictureFormat::Pcx && !data.empty() && data[0] == 0x0A);
  // A buffer short of the first cap means the file has ended. Otherwise the same descriptor reads
  // on from where it stopped, adding to the bytes already held.
  if (data.size() == LBM_READ_CAP && picture_head) read_up_to(SHEET_READ_CAP);
  return data;
}

}  // namespace

PictureFormat format_of_name(const char* name) {
  for (const Known& k : KNOWN)
    if (has_extension(name, k.label)) return k.format;
  return PictureFormat::Raw;
}

// The tests use the name as given, while the messages quote it as shown_name renders it. A missing
// or unlisted extension passes, and so do those of the formats in KNOWN.
std::string picture_target_problem(const std::string& name) {
  // Besides the palettes written here, swatch files of other tools.
  static const char* const PALETTES[] = {"ACO", "ASE"};
  static const char* const UNWRITTEN[] = {
      "JPG",  "JPEG", "JPE", "JFIF", "TIF", "TIFF", "WEBP", "TGA", "PPM", "PGM",  "PBM",
      "PNM",  "PAM",  "XPM", "XBM",  "ICO", "CUR",  "PSD",  "XCF", "IFF", "ILBM", "AVIF",
      "HEIC", "HEIF", "JXL", "JP2",  "QOI", "SVG",  "DDS",  "EXR", "HDR", "APNG"};
  const std::string shown = shown_name(name), ext(extension(shown));
  bool palette = palette_name(name.c_str());
  for (const char* e : PALETTES) palette = palette || has_extension(name, e);
  if (palette)
    return platform::format("\rTarget %s has the extension .%s of a palette file!\n\r",
                            shown.c_str(), ext.c_str());
  for (const char* e : UNWRITTEN)
    if (has_extension(name, e))
      return platform::format(
          "\rTarget %s has the extension .%s of a picture format that is not written!\n\r",
          shown.c_str(), ext.c_str());
  return {};
}

// Each comparison made here is guarded by a size test first, so a short or empty buffer is not
// read past its end. For an IFF file bytes 4 to 7, the length, are skipped and not checked.
PictureFormat format_of_content(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && memcmp(data, PNG_SIGNATURE, 8) == 0) return PictureFormat::Png;
  if (size >= 6 && (memcmp(data, "GIF87a", 6) == 0 || memcmp(data, "GIF89a", 6) == 0))
    return PictureFormat::Gif;
  if (size >= 12 && memcmp(data, "FORM", 4) == 0 &&
      (memcmp(data + 8, "PBM ", 4) == 0 || memcmp(data + 8, "ILBM", 4) == 0))
    return PictureFormat::Lbm;
  if (has_bmp_signature(data, size)) return PictureFormat::Bmp;
  return PictureFormat::Raw;
}

const char* format_label(PictureFormat format) {
  for (const Known& k : KNOWN)
    if (k.format == format) return k.label;
  return "raw";
}

bool decode_picture(PictureFormat format, const std::uint8_t* data, std::size_t size, Image& image,
                    std::string& why) {
  switch (format) {
    case PictureFormat::Png: return decode_png_data(data, size, image, why);
    case PictureFormat::Pcx: return decode_pcx(data, size, image, why);
    case PictureFormat::Bmp: return decode_bmp(data, size, image, why);
    case PictureFormat::Gif: return decode_gif(data, size, image, why);
    case PictureFormat::Lbm: {
      // The form must be tested before decoding, as the decoder takes the test's result.
      // decode_image runs these two steps itself because it also needs form.clear.
      LbmForm form = test_lbm_form(data, size);
      if (!form.valid) {
        why = "it is not a valid LBM file";
        return false;
      }
      return decode_lbm_image(data, size, form, image, why);
    }
    case PictureFormat::Raw: break;
  }
  why = "it is a raw picture";
  return false;
}

Bytes encode_picture(PictureFormat format, const std::uint8_t* picture, int width, int height,
                     const std::uint8_t* palette, std::string& why, int key) {
  switch (format) {
    case PictureFormat::Png: return encode_png_data(picture, width, height, palette, why, key);
    // PCX and BMP take no key, so a key entry given for them is dropped without a message.
    case PictureFormat::Pcx: return encode_pcx(picture, width, height, palette);
    case PictureFormat::Bmp: return encode_bmp(picture, width, height, palette);
    case PictureFormat::Gif: return encode_gif(picture, width, height, palette, why, key);
    case PictureFormat::Lbm: return encode_lbm(picture, width, height, palette, 1, key);
    case PictureFormat::Raw: break;
  }
  why = "raw pictures have no file format";
  return {};
}

PictureFormat source_format(const char* name, const std::uint8_t* head, std::size_t size,
                            Report* report) {
  PictureFormat by_name = format_of_name(name), by_content = format_of_content(head, size);
  // Unrecognised content never overrules the name: PNG bytes in "a.bmp" give Png and a note, while
  // unknown bytes in "a.pcx" stay Pcx and are left for the decoder to judge.
  if (by_content == PictureFormat::Raw || by_content == by_name) return by_name;
  if (report)
    report->notes.push_back(platform::format("\r%s is a %s file: read as one.\n\r",
                                             shown_name(name).c_str(), format_label(by_content)));
  return by_content;
}

namespace {

// A raw picture: 320 wide, as many rows as its bytes fill (at least
// `min_rows`), the last one maybe short, the rest on entry 0.
bool raw_image(const char* name, const std::uint8_t* bytes, std::size_t length, long min_rows,
               Image& image, Report& report) {
  // Rounds up to whole rows: 64001 bytes give (64001 + 319) / 320 = 201.
  const long rows =
      std::max<long>(static_cast<long>((length + SCREEN_WIDTH - 1) / SCREEN_WIDTH), min_rows);
  // Must come before the buffer is sized, so that a refused row count allocates nothing.
  std::string problem = size_problem(SCREEN_WIDTH, rows);
  if (!problem.empty()) {
    report.failure =
        platform::format("\rCan't read %s: %s!\n\r", shown_name(name).c_str(), problem.c_str());
    return false;
  }
  image.width = SCREEN_WIDTH;
  image.height = static_cast<int>(rows);
  image.indices.assign(static_cast<std::size_t>(rows) * SCREEN_WIDTH, 0);
  // Fits because the rows were rounded up, so the buffer is at least `length` bytes; what lies
  // beyond keeps the 0 from assign.
  memcpy(image.indices.data(), bytes, length);
  return true;
}

// A picture file's content decoded, or false with the reason in the
// report; an LBM's transparent colour becomes the pixels' alpha.
bool decode_image(const char* name, PictureFormat format, const Bytes& data, bool announce,
                  Image& image, Report& report) {
  // Empty data counts as Raw by content, so it gets here only when the name promised a picture
  // format.
  if (data.empty()) {
    report.failure = platform::format("\r%s is not a valid %s file!\n\r", shown_name(name).c_str(),
                                      format_label(format));
    return false;
  }
  std::string why;
  if (format == PictureFormat::Lbm) {
    LbmForm form = test_lbm_form(data.data(), data.size());
    if (!form.valid) {
      report.failure =
          platform::format("\r%s is not a valid LBM file!\n\r", shown_name(name).c_str());
      return false;
    }
    if (announce) report.notes.push_back("\rDecoding...");
    // Alpha is built only when the form names a clear entry and the pixels are indices: with clear
    // 5, each pixel of index 5 gets 0 and the others 255.
    if (decode_lbm_image(data.data(), data.size(), form, image, why) && form.clear >= 0 &&
        !image.truecolour())
      for (std::uint8_t i : image.indices) image.alpha.push_back(i == form.clear ? 0 : 255);
  } else {
    decode_picture(format, data.data(), data.size(), image, why);
  }
  // The text decides here, not the decoders' return values, so a decoder that fails must leave a
  // reason in `why`.
  if (why.empty()) return true;
  report.failure =
      platform::format("\rCan't read %s: %s!\n\r", shown_name(name).c_str(), why.c_str());
  return false;
}

}  // namespace

LoadResult load_source(const char* name, TrueColour* keep, int key) {
  LoadResult result;
  Image& image = result.image;
  reset_image(image);
  int fd = platform::open_for_reading(name);
  if (fd < 0) {
    // Nothing was read, so the name alone gives the format; `loaded` stays 0 and no failure is
    // set.
    result.format = format_of_name(name);
    return result;
  }
  Bytes data = read_sheet(fd, format_of_name(name));
  close(fd);
  result.format = source_format(name, data.data(), data.size(), &result.report);
  result.loaded = data.size();
  if (result.format == PictureFormat::Raw) {
    // Up to 64000 bytes it is a 320x200 picture.
    if (!data.empty())
      raw_image(name, data.data(), data.size(), platform::SCREEN_HEIGHT, image, result.report);
    return result;
  }
  if (decode_image(name, result.format, data, true, image, result.report))
    prepare_source(image, name, result.report, keep, key);
  return result;
}

LoadResult load_sheet(const char* name, std::size_t raw_cap) {
  LoadResult result;
  Image& image = result.image;
  reset_image(image);
  const bool standard_input = strcmp(name, "-") == 0;
  // A duplicate is read, so that the close below leaves the program's own descriptor 0 open.
  int fd = standard_input ? dup(0) : platform::open_for_reading(name);
  if (fd < 0) return result;
  // Standard input has no name to go by; passing Raw also turns off the PCX test in read_sheet.
  Bytes data = read_sheet(fd, standard_input ? PictureFormat::Raw : format_of_name(name));
  close(fd);
  result.format = standard_input ? format_of_content(data.data(), data.size())
                                 : source_format(name, data.data(), data.size(), &result.report);
  result.loaded = data.size();
  if (result.format == PictureFormat::Raw) {
    if (standard_input) {
      result.report.failure =
          "\rStandard input holds no PNG, GIF, BMP or LBM picture: a raw picture needs a "
          "file!\n\r";
      return result;
    }
    // The cap cuts what is used, after the whole read. With a minimum of one row, 1000 bytes make
    // 4 rows, the last holding 40 pixels of the file and 280 zeros.
    result.loaded = std::min(result.loaded, raw_cap);
    if (result.loaded > 0) raw_image(name, data.data(), result.loaded, 1, image, result.report);
    return result;
  }
  if (decode_image(name, result.format, data, false, image, result.report))
    indexed_from_truecolour(image, name, result.report);
  return result;
}

PaletteLoad load_palette(const char* name, std::uint8_t* palette) {
  PaletteLoad result;
  FileBytes file = read_whole(name, result.report);
  if (file.size == 0) return result;
  result.loaded = file.size;
  PictureFormat by_name = format_of_name(name),
                by_content = format_of_content(file.data.get(), file.size);
  // Recognised content wins over the name. When both say Raw, the bytes go to decode_palette_file
  // below, with the extension passed along.
  PictureFormat format = by_content != PictureFormat::Raw ? by_content : by_name;
  if (format != PictureFormat::Raw) {
    // A picture file named as the palette gives its palette.
    if (format != by_name)
      result.report.notes.push_back(platform::format("\r%s is a %s file: its palette is read.\n\r",
                                                     shown_name(name).c_str(),
                                                     format_label(format)));
    Image image;
    std::string why;
    if (!decode_picture(format, file.data.get(), file.size, image, why)) {
      result.report.failure =
          platform::format("\rCan't read %s: %s!\n\r", shown_name(name).c_str(), why.c_str());
      return result;
    }
    // A true-colour picture's palette is the one it is quantized to.
    indexed_from_truecolour(image, name, result.report);
    // Three bytes an entry, and only the defined ones: 16 entries overwrite 48 bytes, and the rest
    // of the caller's palette keeps its values. `read.defined` tells how far the new ones go.
    memcpy(palette, image.palette, 3 * static_cast<std::size_t>(image.defined));
    result.read.ok = true;
    result.read.kind = format_label(format);
    result.read.defined = image.defined;
    return result;
  }
  result.read =
      decode_palette_file(file.data.get(), file.size, std::string(extension(name)), palette);
  if (!result.read.ok)
    result.report.failure = platform::format("\rCan't read palette file %s: %s!\n\r",
                                             shown_name(name).c_str(), result.read.why.c_str());
  else if (!result.read.note.empty())
    result.report.notes.push_back(
        platform::format("\r%s: %s.\n\r", shown_name(name).c_str(), result.read.note.c_str()));
  return result;
}

// picture_target_problem asks this too, so an extension added here is also refused for picture
// targets.
bool palette_name(const char* name) {
  for (const char* ext : {"PAL", "GPL", "HEX", "ACT"})
    if (has_extension(name, ext)) return true;
  return false;
}

Bytes encode_palette_file(const char* name, const std::uint8_t* palette, bool jasc,
                          std::string& why) {
  PaletteFormat format = PaletteFormat::Raw;
  // Tested first so that it outranks the extension: "a.act" with `jasc` set is still written as
  // JASC. Names matching no branch, .PAL included, stay Raw.
  if (jasc)
    format = PaletteFormat::Jasc;
  else if (has_extension(name, "GPL"))
    format = PaletteFormat::Gimp;
  else if (has_extension(name, "HEX"))
    format = PaletteFormat::Hex;
  else if (has_extension(name, "ACT"))
    format = PaletteFormat::Act;
  // The bare name goes along with the colours: "art/hero.gpl" passes "hero".
  Bytes file = encode_palette(format, palette, std::string(last_component(stem(name))));
  if (file.empty()) why = "the palette has no color in use";
  return file;
}

}  // namespace picture
