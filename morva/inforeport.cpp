/*
 * Prints two reports on the console: one for a palette file alone, one for a loaded picture with
 * its palette. The first loads the file itself and counts its entries here; the second takes its
 * figures from characteristics() and only lays them out. Both end a run on its last entry, though
 * the second receives its ends as one past the last.
 */
#include "morva/inforeport.h"

#include <cstring>
#include <string>

#include "morva/analysis.h"
#include "morva/sourceio.h"
#include "picture/filenames.h"
#include "picture/formats.h"
#include "picture/image.h"
#include "picture/rawfiles.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"

namespace morva {

using platform::console_printf;

namespace {
const char* integrity(bool continuous) { return continuous ? "Continuous" : "Discontinuous"; }

// What a palette file was read as, in words.
std::string read_as(const std::string& kind) {
  // Kinds without a phrase of their own fall through to the last line as the name of a picture
  // format.
  if (kind == "GIMP" || kind == "JASC" || kind == "RIFF") return kind + " palette";
  if (kind == "ACT") return "Photoshop palette";
  if (kind == "hex") return "hex palette (rrggbb lines)";
  if (kind == "raw") return "raw palette of 6-bit components";
  if (kind == "8-bit") return "raw palette of 8-bit components";
  return "palette of a " + kind + " picture";
}
}  // namespace

void palette_report(const char* name) {
  platform::check_name(name);
  if (!platform::file_exists(name))
    platform::fatal("\rFile %s is not found!\n\r", platform::shown_name(name).c_str());
  console_printf("\rLoading... \b");
  std::uint8_t palette[picture::PALETTE_SIZE];
  // Marks the whole table unused before loading, so entries the file does not supply are not
  // counted as defined.
  memset(palette, picture::UNUSED, sizeof palette);
  picture::PaletteRead read;
  if (load_palette_file(name, palette, &read) == 0)
    platform::fatal("\rCouldn't open file %s!\n\r", platform::shown_name(name).c_str());

  int defined = 0, first = -1, last = -1, redundant = 0;
  for (int e = 0; e < picture::ENTRIES; ++e) {
    const std::uint8_t* t = palette + 3 * e;
    // The red byte alone tells whether an entry is unused.
    if (t[0] == picture::UNUSED) continue;
    ++defined;
    if (first < 0) first = e;
    last = e;
    // Counts an entry once if an earlier used one has the same colour; the break stops further
    // matches from adding to it. Three equal entries therefore give 2 redundant triplets.
    for (int k = 0; k < e; ++k)
      if (palette[3 * k] != picture::UNUSED && memcmp(palette + 3 * k, t, 3) == 0) {
        ++redundant;
        break;
      }
  }
  // Entries 5, 6 and 8 give 3 defined over a span of 4, hence discontinuous. An empty palette
  // counts as continuous and prints no range, since first and last are still -1.
  const bool continuous = defined == 0 || defined == last - first + 1;
  console_printf("\r%s characteristics:\n\r", platform::shown_name(name).c_str());
  console_printf("         ┌ Entries defined       : %d", defined);
  if (defined > 0)
    console_printf(", %srange : %d %s %d", continuous ? "" : "within ", first,
                   continuous ? "-->" : "-", last);
  console_printf("\n\r Palette ├ Color table integrity : %s\n\r", integrity(continuous));
  console_printf("         ├ Redundant triplets    : %d\n\r", redundant);
  console_printf("         └ Read as               : %s\n\r", read_as(read.kind).c_str());
}

void info_report(const LoadedSource& source, int file_count) {
  const picture::Image& picture = source.picture;
  const std::uint8_t* palette = picture.palette;
  console_printf("\r%s ", platform::shown_name(source.name).c_str());
  // The palette is also named when the user gave one but the colours came from elsewhere.
  if (source.palette_source == PaletteSource::File || file_count == 2)
    console_printf("& %s ", platform::shown_name(source.palette_name).c_str());
  console_printf("characteristics:\n\r");

  const Characteristics c =
      characteristics(picture.indices.data(), source.loaded, palette, source.palette_source);
  // Zero means the used entries have gaps; otherwise it is one past the last of them. With r = 20
  // and 4 colours used, the range printed is 16 --> 19.
  const int r = c.continuous_end;
  // The size heads the picture's lines when it is not the screen's.
  const bool sized = picture.width != picture::MAX_WIDTH || picture.height != picture::MAX_HEIGHT;
  // Whichever line comes first must carry the box's top corner, so the colours line below changes
  // its corner to match.
  if (sized)
    console_printf("         ┌ Size                  : %dx%d pixels\n\r", picture.width,
                   picture.height);
  console_printf("         %s Colors used           : %d", sized ? "├" : "┌", c.used);
  if (r != 0)
    console_printf(", range : %d --> %d", r - c.used, r - 1);
  else
    console_printf(", within range : %d - %d", c.first_entry, c.last_entry);
  console_printf("\n\r Picture ├ Color entry integrity : %s\n\r", integrity(r != 0));
  console_printf("         └ Redundant entries     : %d\n\r", c.redundant_entries);

  const bool continuous = c.palette_continuous;
  console_printf("         ┌ Colors found          : %d", c.found);
  console_printf(", %srange : %d %s %d", continuous ? "" : "within ", c.first,
                 continuous ? "-->" : "-", c.end - 1);
  // The extra bracketed span is printed only for a palette taken from inside an LBM picture; the
  // other branch just ends the line.
  if (source.palette_source == PaletteSource::Inside &&
      source.format == picture::PictureFormat::Lbm)
    console_printf("  [%d --> %d]\n\r", c.lbm_first, c.lbm_end - 1);
  else
    console_printf("\n\r");
  console_printf(" Palette ├ Color table integrity : %s\n\r", integrity(continuous));
  console_printf("         └ Redundant triplets    : %d\n\r", c.redundant_triplets);
}

}  // namespace morva
