/*
 * Turns the bytes of a palette file into 6-bit triplets and writes such triplets back out in
 * several formats. Decoding tries the kinds one after another, from those with a signature down to
 * plain triplets, and hands the bytes to one helper per kind. Each helper reports through a
 * PaletteRead and touches the caller's palette only once its whole input has passed, so a refusal
 * leaves the palette as it was. After a success, entries past the defined count also keep their
 * old contents, so a caller that wants them unused must mark them first. Encoding cuts the palette
 * after its last used entry, except in the raw form.
 */
#include "picture/palettefiles.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "picture/bytes.h"
#include "picture/image.h"
#include "picture/rawfiles.h"
#include "vga/palette.h"

namespace picture {

namespace {

// The size is compared first, so data shorter than the text, even empty data, is never read.
bool starts_with(const std::uint8_t* data, std::size_t size, const char* text) {
  std::size_t n = strlen(text);
  return size >= n && memcmp(data, text, n) == 0;
}

// Fills in only the kind and the reason; ok keeps its default, and that is what
// decode_palette_file tests when it tries the hex reader.
PaletteRead refuse(const char* kind, const std::string& why) {
  PaletteRead r;
  r.kind = kind;
  r.why = why;
  return r;
}

// Text lines without their line ends.
std::vector<std::string> lines(const std::uint8_t* data, std::size_t size) {
  // Blank lines are kept as empty strings, so that an index plus one is the line number an error
  // message gives.
  std::vector<std::string> out;
  std::string line;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      out.push_back(line);
      line.clear();
    } else if (data[i] != '\r') {
      line += static_cast<char>(data[i]);
    }
  }
  // A last line without a line end still counts, but a final line end adds no empty line.
  if (!line.empty()) out.push_back(line);
  return out;
}

// Three numbers 0..255 at the start of a line (more text may follow).
bool triplet(const std::string& line, std::uint8_t* out) {
  const char* p = line.c_str();
  for (int c = 0; c < 3; ++c) {
    char* end;
    while (*p == ' ' || *p == '\t') ++p;
    // strtol would accept a sign or skip other white space; asking for a digit here rules both
    // out, so v cannot be negative.
    if (*p < '0' || *p > '9') return false;
    long v = strtol(p, &end, 10);
    if (v > 255) return false;
    // Components are stored as they are read, so a line that fails later leaves out half written.
    // Callers therefore pass a scratch buffer, not the palette.
    out[c] = vga::six_bits(static_cast<std::uint8_t>(v));
    p = end;
  }
  // The third number must end at a blank or the end of the line: "1 2 3 red" passes, "1 2 3x" does
  // not.
  return *p == '\0' || *p == ' ' || *p == '\t';
}

PaletteRead gimp(const std::uint8_t* data, std::size_t size, std::uint8_t* palette) {
  PaletteRead r;
  r.kind = "GIMP";
  std::vector<std::string> all = lines(data, size);
  std::uint8_t colours[768];
  int n = 0;
  for (std::size_t i = 1; i < all.size(); ++i) {
    const std::string& line = all[i];
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    if (line[first] < '0' || line[first] > '9') {
      if (line.compare(0, 5, "Name:") == 0 || line.compare(0, 8, "Columns:") == 0) continue;
      return refuse("GIMP", "line " + std::to_string(i + 1) + " holds no color");
    }
    // Tested before the triplet is parsed, because a 257th color would be written past the end of
    // colours.
    if (n == 256) return refuse("GIMP", "it holds more than 256 colors");
    if (!triplet(line, colours + 3 * n))
      return refuse("GIMP", "line " + std::to_string(i + 1) + " holds no color");
    ++n;
  }
  if (n == 0) return refuse("GIMP", "it holds no color");
  memcpy(palette, colours, 3 * n);
  r.ok = true;
  r.defined = n;
  return r;
}

PaletteRead jasc(const std::uint8_t* data, std::size_t size, std::uint8_t* palette) {
  std::vector<std::string> all = lines(data, size);
  // The signature, a second line that is not looked at, and the count must be there before all[2]
  // is read.
  if (all.size() < 3) return refuse("JASC", "it is cut short in its header");
  char* end;
  long count = strtol(all[2].c_str(), &end, 10);
  if (end == all[2].c_str() || count < 1 || count > 256)
    return refuse("JASC", "it says it holds " + all[2] + " colors");
  // Lines beyond the announced count are ignored; only too few are an error.
  if (all.size() < 3 + static_cast<std::size_t>(count))
    return refuse("JASC", "it holds fewer colors than it says");
  std::uint8_t colours[768];
  for (long i = 0; i < count; ++i)
    if (!triplet(all[3 + i], colours + 3 * i))
      return refuse("JASC", "line " + std::to_string(4 + i) + " holds no color");
  memcpy(palette, colours, 3 * count);
  PaletteRead r;
  r.kind = "JASC";
  r.ok = true;
  r.defined = static_cast<int>(count);
  return r;
}

PaletteRead riff(const std::uint8_t* data, std::size_t size, std::uint8_t* palette) {
  // Chunks behind the 12-byte RIFF header; "data" holds a LOGPALETTE.
  std::size_t at = 12;
  while (at + 8 <= size) {
    // A chunk is a 4-byte ID, a 4-byte length and its data; the loop condition guarantees that
    // both header fields are present.
    std::uint32_t length = little_endian_32(data + at + 4);
    if (memcmp(data + at, "data", 4) == 0) {
      // Both the stated length and the bytes left must cover the 4 bytes before the colors, or the
      // subtraction below would wrap around to a huge count.
      if (length < 4 || size - at - 8 < 4) return refuse("RIFF", "it is cut short");
      std::size_t count = little_endian_16(data + at + 10);
      // Whole 4-byte entries that chunk and file both hold: a length of 1028 with all its bytes
      // present gives (1028 - 4) / 4 = 256.
      std::size_t present = (std::min<std::size_t>(length, size - at - 8) - 4) / 4;
      if (count < 1 || count > 256)
        return refuse("RIFF", "it says it holds " + std::to_string(count) + " colors");
      if (count > present) return refuse("RIFF", "it holds fewer colors than it says");
      // Everything has been checked by now, so this writes straight into the palette. The fourth
      // byte of each entry is skipped.
      for (std::size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) palette[3 * i + c] = vga::six_bits(data[at + 12 + 4 * i + c]);
      PaletteRead r;
      r.kind = "RIFF";
      r.ok = true;
      r.defined = static_cast<int>(count);
      return r;
    }
    // A chunk of odd length is followed by a pad byte: length 5 moves on by 8 + 5 + 1 = 14.
    at += 8 + static_cast<std::size_t>(length) + (length & 1);
  }
  return refuse("RIFF", "it has no data chunk");
}

// Lines of six hex digits, "#" before them allowed; blank lines skipped.
PaletteRead hex(const std::uint8_t* data, std::size_t size, std::uint8_t* palette) {
  static const char BOM[] = "\xEF\xBB\xBF";
  // decode_palette_file passes the data with its mark still on, so it is dropped here.
  if (starts_with(data, size, BOM)) data += 3, size -= 3;
  std::vector<std::string> all = lines(data, size);
  std::uint8_t colours[768];
  int n = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::string line = all[i];
    std::size_t first = line.find_first_not_of(" \t"), last = line.find_last_not_of(" \t");
    if (first == std::string::npos) continue;
    line = line.substr(first, last - first + 1);
    if (line[0] == '#') line.erase(0, 1);
    bool digits = line.size() == 6;
    for (char c : line) digits = digits && isxdigit(static_cast<unsigned char>(c));
    if (!digits) return refuse("hex", "line " + std::to_string(i + 1) + " holds no rrggbb color");
    if (n == 256) return refuse("hex", "it holds more than 256 colors");
    for (int c = 0; c < 3; ++c)
      colours[3 * n + c] = vga::six_bits(
          static_cast<std::uint8_t>(strtol(line.substr(2 * c, 2).c_str(), nullptr, 16)));
    ++n;
  }
  if (n == 0) return refuse("hex", "it holds no color");
  // Copied only after the last line has passed: decode_palette_file also tries this reader on data
  // that may be raw, and a failed try must not disturb the palette.
  memcpy(palette, colours, 3 * n);
  PaletteRead r;
  r.kind = "hex";
  r.ok = true;
  r.defined = n;
  return r;
}

// The caller vouches that data holds 3 * count bytes and that count is at most 256; nothing is
// checked here.
PaletteRead eight_bit(const std::uint8_t* data, std::size_t count, std::uint8_t* palette,
                      const char* kind) {
  for (std::size_t i = 0; i < 3 * count; ++i) palette[i] = vga::six_bits(data[i]);
  PaletteRead r;
  r.kind = kind;
  r.ok = true;
  r.defined = static_cast<int>(count);
  return r;
}

// True when every component of the whole triplets is 0..63. A triplet whose
// red byte is 80h (the unused mark) does not count, whatever DOS tools left
// in its other bytes; 80h anywhere else is an 8-bit component.
bool six_bit_only(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i + 3 <= size; i += 3) {
    if (data[i] == UNUSED) continue;
    for (int c = 0; c < 3; ++c)
      if (data[i + c] > 63) return false;
  }
  return true;
}

}  // namespace

PaletteRead decode_palette_file(const std::uint8_t* data, std::size_t size,
                                const std::string& extension, std::uint8_t* palette) {
  // Editors that save text as UTF-8 may put a byte order mark first.
  const std::size_t bom = starts_with(data, size, "\xEF\xBB\xBF") ? 3 : 0;
  // Signatures come before the extension, so a GIMP file named .act is still read as GIMP.
  if (starts_with(data + bom, size - bom, "GIMP Palette"))
    return gimp(data + bom, size - bom, palette);
  if (starts_with(data + bom, size - bom, "JASC-PAL")) return jasc(data + bom, size - bom, palette);
  if (starts_with(data, size, "RIFF") && size >= 12 && memcmp(data + 8, "PAL ", 4) == 0)
    return riff(data, size, palette);
  // With this extension the hex reader's refusal is final, so the user is told which line is
  // wrong.
  if (strcasecmp(extension.c_str(), "hex") == 0) return hex(data, size, palette);
  bool act = strcasecmp(extension.c_str(), "act") == 0;
  // Photoshop's longer form: the count of colours (and a transparent index) behind them.
  if (size == PALETTE_SIZE + 4) {
    std::size_t count = be16(data + PALETTE_SIZE);
    // A believable count is enough, whatever the extension; otherwise an .act file is refused
    // below and other names go on to the remaining tests.
    if (count >= 1 && count <= 256) return eight_bit(data, count, palette, "ACT");
  }
  if (act) {
    if (size == PALETTE_SIZE + 4) {
      std::size_t count = be16(data + PALETTE_SIZE);
      const std::string field = "its count field (bytes 768 and 769) ";
      return refuse(
          "ACT", count == 0 ? field + "is 0"
                            : field + "says " + std::to_string(count) + " colors, more than 256");
    }
    if (size != PALETTE_SIZE) return refuse("ACT", "it is not 768 or 772 bytes long");
    return eight_bit(data, 256, palette, "ACT");
  }
  // A list of rrggbb under another name: no raw palette is made of such lines
  // alone (black, a 0 byte, is no text).
  PaletteRead list = hex(data, size, palette);
  if (list.ok) {
    list.note = "it holds rrggbb lines: read as a hex palette";
    return list;
  }
  if (size <= PALETTE_SIZE && six_bit_only(data, size)) {
    // A partial triplet at the end is no colour: its entry stays as it was.
    std::size_t whole = size / 3 * 3;
    // With 100 bytes, 99 are copied and 33 entries defined. An empty file also gets here and
    // succeeds with no entries.
    if (whole) memcpy(palette, data, whole);
    PaletteRead r;
    r.kind = "raw";
    r.ok = true;
    r.defined = static_cast<int>(size / 3);
    return r;
  }
  // Reached only when some component is past 63. A full-length file can then be 8-bit; a shorter
  // one is refused.
  if (size == PALETTE_SIZE) {
    PaletteRead r = eight_bit(data, 256, palette, "8-bit");
    r.note = "its components go past 63: read as 8-bit components";
    return r;
  }
  return refuse("raw", size > PALETTE_SIZE
                           ? "it is of no palette kind (GIMP, JASC, RIFF, Photoshop, "
                             "hex, or at most 768 bytes of triplets)"
                           : "it is of no palette kind (its components go past 63 and "
                             "it is shorter than 768 bytes)");
}

// Only the end is trimmed: with just entries 0 and 5 used the result is 6, and the gaps between
// count as written. It is 0 when no entry is used.
int written_entries(const std::uint8_t* palette) {
  int n = ENTRIES;
  while (n > 0 && palette[3 * (n - 1)] == UNUSED) --n;
  return n;
}

std::vector<std::uint8_t> encode_gpl(const std::uint8_t* palette, const std::string& title) {
  return encode_palette(PaletteFormat::Gimp, palette, title);
}

std::vector<std::uint8_t> encode_palette(PaletteFormat format, const std::uint8_t* palette,
                                         const std::string& title) {
  // The raw form keeps the unused marks, so it alone can give back gaps exactly.
  if (format == PaletteFormat::Raw) return {palette, palette + PALETTE_SIZE};
  const int n = written_entries(palette);
  // With no used entry the other formats give an empty result, not a header without colors.
  if (n == 0) return {};
  std::uint8_t eight[768];
  vga::palette_as_shown(palette, eight, vga::UnusedEntry::Black);
  if (format == PaletteFormat::Act) {
    // The longer form: the count, then no transparent index.
    std::vector<std::uint8_t> file(eight, eight + 3 * n);
    file.resize(PALETTE_SIZE, 0);
    // The count is stored high byte first, as the decoder reads it: 16 entries end in 00 10 FF FF,
    // 256 in 01 00 FF FF.
    file.insert(file.end(), {static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n & 255),
                             0xFF, 0xFF});
    return file;
  }
  std::string text;
  if (format == PaletteFormat::Gimp) text = "GIMP Palette\nName: " + title + "\nColumns: 16\n#\n";
  if (format == PaletteFormat::Jasc) text = "JASC-PAL\r\n0100\r\n" + std::to_string(n) + "\r\n";
  char line[40];
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* c = eight + 3 * i;
    switch (format) {
      case PaletteFormat::Gimp:
        snprintf(line, sizeof line, "%3d %3d %3d\tIndex %d\n", c[0], c[1], c[2], i);
        break;
      case PaletteFormat::Jasc:
        snprintf(line, sizeof line, "%d %d %d\r\n", c[0], c[1], c[2]);
        break;
      // Raw and Act have returned above, so what is left here is the hex list, which has no
      // header.
      default: snprintf(line, sizeof line, "%02x%02x%02x\n", c[0], c[1], c[2]); break;
    }
    text += line;
  }
  return {text.begin(), text.end()};
}

}  // namespace picture
