/*
 * Builds one palette from the pixels of several pictures. The command line is split into sources,
 * a target and an entry range, and the sources are then read one after another into a single
 * histogram of packed RGB colours. Only when all of them have been read is the histogram quantized
 * into the range, over a palette that starts as the target's old content or as unused entries.
 * Errors end the run through fatal, so the target is not written unless each source was read.
 */
#include "morva/sharedpalette.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "colour/quantize.h"
#include "morva/sourceio.h"
#include "picture/filenames.h"
#include "picture/formats.h"
#include "picture/image.h"
#include "picture/lbm.h"
#include "picture/rawfiles.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/mode13h.h"
#include "vga/palette.h"

namespace morva {

using platform::console_printf;
using platform::fatal;
using platform::shown;
using platform::shown_name;

namespace {

// toupper is undefined for negative values other than EOF, which a plain char above 127 can be,
// hence the cast through unsigned char.
char upper(char c) { return static_cast<char>(toupper(static_cast<unsigned char>(c))); }

// The pixels of all sources, each distinct colour with its count, in the
// order the colours first appear.
class Histogram {
 public:
  // Pixels with an opacity below this are left out (0: none are).
  int opaque_from = 0;
  // Pixels left out by the opacity test; they are not part of `pixels`.
  long transparent = 0;

  void add(std::uint32_t rgb) {
    // The number offered is the index the colour would get if it is new; a known colour keeps its
    // old one. The third distinct colour gets 2, and each later sight of it only raises weight[2].
    // The map and both vectors must therefore grow together.
    auto [it, fresh] = number_.try_emplace(rgb, static_cast<int>(colours_.rgb.size()));
    if (fresh) {
      colours_.rgb.push_back(rgb);
      colours_.weight.push_back(0);
    }
    colours_.weight[it->second] += 1;
  }
  const colour::WeightedColours& colours() const { return colours_; }
  long pixels = 0;

 private:
  colour::WeightedColours colours_;
  std::unordered_map<std::uint32_t, int> number_;
};

// Red goes to bits 16-23, green to 8-15 and blue to 0-7, so equal colours give equal keys: 255,
// 128, 0 becomes 0xFF8000.
std::uint32_t packed(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
}

// The colours of an indexed picture as the screen shows them, each pixel
// once; unused entries show black.
void add_indexed(Histogram& h, const std::uint8_t* indices, std::size_t count,
                 const std::uint8_t* palette, const std::vector<std::uint8_t>& alpha) {
  // The palette is converted once for the whole picture, so pixels are compared by the colour
  // shown, and two entries with the same shown colour add to one count.
  std::uint8_t eight[picture::PALETTE_SIZE];
  vga::palette_as_shown(palette, eight, vga::UnusedEntry::Black);
  for (std::size_t i = 0; i < count; ++i) {
    // An empty alpha means the picture has no opacity data, and then each pixel counts. Otherwise
    // alpha needs one value per index.
    if (!alpha.empty() && alpha[i] < h.opaque_from) {
      ++h.transparent;
      continue;
    }
    const std::uint8_t* t = eight + 3 * indices[i];
    h.add(packed(t[0], t[1], t[2]));
    ++h.pixels;
  }
}

// One source at its own size: a picture file of any format, or a raw
// picture with the palette file of its stem. What cannot be read ends the
// run with its name.
void add_source(Histogram& h, const char* name) {
  platform::check_name(name);
  const std::string shown_as = shown_name(name);
  if (!platform::file_exists(name)) fatal("\rFile %s is not found!\n\r", shown_as.c_str());
  std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[picture::LBM_READ_CAP]);
  if (!data) fatal("\rNot enough memory to load %s!\n\r", shown_as.c_str());
  // A size of 0 is taken as a failed read, so an empty file ends the run here too.
  unsigned size = picture::load_from_file(name, data.get(), picture::LBM_READ_CAP);
  if (size == 0) fatal("\rCouldn't open file %s!\n\r", shown_as.c_str());
  picture::Report report;
  // print_report ends the run when the report holds a failure, so the format is used only after
  // recognition succeeded.
  picture::PictureFormat format = picture::source_format(name, data.get(), size, &report);
  print_report(report);

  // The row count rounds up, so a partial last row counts as a row: 64001 bytes give (64001 + 319)
  // / 320 = 201 rows. The histogram still takes exactly `size` pixels, without padding.
  if (format == picture::PictureFormat::Raw) {
    // 320 wide, its rows from its length, as every source.
    const std::string problem = picture::size_problem(
        platform::SCREEN_WIDTH, (size + platform::SCREEN_WIDTH - 1) / platform::SCREEN_WIDTH);
    if (!problem.empty()) fatal("\rCan't read %s: %s!\n\r", shown_as.c_str(), problem.c_str());
    std::string palette_name = picture::with_extension(name, "PAL");
    platform::check_name(palette_name);
    std::uint8_t palette[picture::PALETTE_SIZE];
    memset(palette, picture::UNUSED, sizeof palette);
    if (load_palette_file(palette_name.c_str(), palette) == 0)
      fatal("\rCouldn't open palette file %s for %s!\n\r", shown_name(palette_name).c_str(),
            shown_as.c_str());
    add_indexed(h, data.get(), size, palette, {});
    return;
  }
  picture::Image image;
  std::string why;
  if (!picture::decode_picture(format, data.get(), size, image, why))
    fatal("\rCan't read %s: %s!\n\r", shown_as.c_str(), why.c_str());
  if (image.truecolour()) {
    // i steps over the three bytes of a pixel while alpha has one value per pixel, so i = 6 looks
    // at alpha[2]. The i + 2 bound drops an incomplete triplet at the end.
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
      if (!image.alpha.empty() && image.alpha[i / 3] < h.opaque_from) {
        ++h.transparent;
        continue;
      }
      h.add(packed(image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]));
      ++h.pixels;
    }
  } else {
    add_indexed(h, image.indices.data(), image.indices.size(), image.palette, image.alpha);
  }
}

// A number of 0 to 255 in a range; its end in `p`.
int range_number(const char*& p, const char* typed) {
  // At least one digit is required, so "/S:-5" and "/S:3-" are both refused here.
  if (!isdigit(static_cast<unsigned char>(*p)))
    fatal("\rInvalid range %s: /S:a-b takes two entries, a to b!\n\r", shown(typed).c_str());
  std::string digits;
  for (; isdigit(static_cast<unsigned char>(*p)); ++p)
    if (!(digits.empty() && *p == '0')) digits += *p;
  // Leading zeros were dropped above, so "007" gives 7 and "0" leaves no digits and gives 0. More
  // than three digits become 1000 without a conversion, which keeps std::stoi from throwing on a
  // very long number; the check below then refuses it, as it does 256.
  int value = digits.empty() ? 0 : digits.size() > 3 ? 1000 : std::stoi(digits);
  if (value > 255) fatal("\rValue %s is out of range!\n\r", digits.c_str());
  return value;
}

// The entries to fill, both ends included; the defaults cover the whole palette.
struct Range {
  int first = 0, last = picture::ENTRIES - 1;
};

// /S or /S:a-b, the text behind the switch mark.
Range read_range(const char* sw, const char* typed) {
  Range range;
  if (sw[1] == '\0') return range;
  if (sw[1] != ':') fatal("\rInvalid switch %s!\n\r", shown(typed).c_str());
  const char* p = sw + 2;
  range.first = range_number(p, typed);
  // The step past the dash happens whether or not it matches, but a mismatch ends the run, so the
  // second number is read from just behind the dash.
  if (*p++ != '-')
    fatal("\rInvalid range %s: /S:a-b takes two entries, a to b!\n\r", shown(typed).c_str());
  range.last = range_number(p, typed);
  // Text left behind the second number is refused, so "/S:1-5x" does not pass as 1-5.
  if (*p != '\0')
    fatal("\rInvalid range %s: /S:a-b takes two entries, a to b!\n\r", shown(typed).c_str());
  if (range.first > range.last)
    fatal("\rRange %s is out of order: a must not be above b!\n\r", shown(typed).c_str());
  return range;
}

}  // namespace

bool shared_palette_line(const command_line::Parameters& params) {
  // Only the first letter is looked at; read_range refuses a malformed rest later.
  for (int p = 1; p <= params.count; ++p)
    if (params.is_switch(p) && upper(params.sw[p][0]) == 'S') return true;
  return false;
}

// To be called only when shared_palette_line is true for the same parameters: that guarantees a
// switch for read_range, which would otherwise get an offset from a null pointer.
void shared_palette(const MorvaState& s, const command_line::Parameters& params) {
  std::vector<const char*> files;
  const char* range_switch = nullptr;
  bool jasc = false;
  for (int p = 1; p <= params.count; ++p) {
    const char* sw = params.sw[p];
    if (!params.is_switch(p)) {
      files.push_back(params.file[p]);
    } else if (upper(sw[0]) == 'S' && !range_switch) {
      // The typed form is kept for the messages. A second S switch finds this already set, falls
      // through the other tests and ends the run as an illegal combination.
      range_switch = params.typed[p];
    } else if (strcasecmp(sw, "JASC") == 0) {
      jasc = true;
    } else {
      fatal("\rIllegal combination of switches!\n\r");
    }
  }
  Range range = read_range(range_switch + 1, range_switch);
  if (files.size() < 2)
    fatal("\r/S needs the pictures and then the palette to make: no source is named!\n\r");
  // The last file name is the target and is taken off the list, so at least one source remains
  // after the check for two names.
  const char* target = files.back();
  files.pop_back();
  platform::check_name(target);
  if (!picture::palette_name(target))
    fatal("\rTarget %s is not a palette file (.pal, .gpl, .hex, .act)!\n\r",
          shown_name(target).c_str());
  for (const char* source : files) {
    platform::check_name(source);
    if (picture::palette_name(source))
      fatal("\rSource %s is a palette file: /S makes a palette from pictures!\n\r",
            shown_name(source).c_str());
    // Names equal as text are refused whatever same_file answers. The target may be read for its
    // kept entries and is replaced at the end, so it cannot serve as a picture as well.
    if (platform::same_file(source, target) || strcmp(source, target) == 0)
      fatal("\rTarget %s is also a source!\n\r", shown_name(target).c_str());
  }

  // The key entry (/K) is left out, and so are the transparent pixels that
  // will take it.
  if (s.key >= range.first && s.key <= range.last && range.first == range.last)
    fatal("\rEntries %d-%d leave no entry for the pictures beside the key %d!\n\r", range.first,
          range.last, s.key);

  // Every source is read before anything is written.
  Histogram histogram;
  // Without a key the limit stays 0; no alpha value is below that, so transparent pixels are
  // counted like the others.
  if (s.key >= 0) histogram.opaque_from = picture::OPAQUE_FROM;
  console_printf("\rLoading... \b");
  for (const char* source : files) add_source(histogram, source);

  std::uint8_t palette[picture::PALETTE_SIZE];
  // For a new target all entries start out unused; an existing one is loaded over this.
  memset(palette, picture::UNUSED, sizeof palette);
  bool kept = platform::file_exists(target);
  if (kept && load_palette_file(target, palette) == 0)
    fatal("\rCouldn't open palette file %s!\n\r", shown_name(target).c_str());
  int kept_entries = 0;
  // The first byte of a triplet tells whether the entry is used. With the range 16-31 and key 0,
  // the used entries among 1-15 and 32-255 are counted as kept.
  for (int e = 0; e < picture::ENTRIES; ++e)
    if ((e < range.first || e > range.last) && e != s.key && palette[3 * e] != picture::UNUSED)
      ++kept_entries;

  colour::Quantized q = colour::quantize_entries(histogram.colours(), range.first, range.last,
                                                 palette, nullptr, s.key);
  int made = 0;
  // Counted before the key's entry is blackened below, so that blackening does not itself count as
  // an entry made.
  for (int e = range.first; e <= range.last; ++e) made += palette[3 * e] != picture::UNUSED;
  // A key entry of the range shows black, as the key of a picture does.
  if (s.key >= range.first && s.key <= range.last) memset(palette + 3 * s.key, 0, 3);
  console_printf("\r%zu %s of %ld pixels, %d %s: %d %s made at %d-%d", files.size(),
                 files.size() == 1 ? "picture" : "pictures", histogram.pixels, q.colours,
                 q.colours == 1 ? "color" : "colors", made, made == 1 ? "entry" : "entries",
                 range.first, range.last);
  if (kept_entries > 0)
    console_printf(", %d kept from %s", kept_entries, shown_name(target).c_str());
  if (s.key >= 0)
    console_printf(", entry %d for the key (%ld transparent pixels left out)", s.key,
                   histogram.transparent);
  console_printf(".\n\r");
  // Reaching this line does not mean the file is written: an existing target brings the replace
  // question, and a refusal ends the run with the old file in place.
  save_palette_file(target, palette, jasc);
}

}  // namespace morva
