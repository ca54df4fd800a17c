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

using platform::cprintf;

namespace {
const char* integrity(bool continuous) { return continuous ? "Continuous" : "Discontinuous"; }

// What a palette file was read as, in words.
std::string readas(const std::string& kind) {
  if (kind == "GIMP" || kind == "JASC" || kind == "RIFF") return kind + " palette";
  if (kind == "ACT") return "Photoshop palette";
  if (kind == "hex") return "hex palette (rrggbb lines)";
  if (kind == "raw") return "raw palette of 6-bit components";
  if (kind == "8-bit") return "raw palette of 8-bit components";
  return "palette of a " + kind + " picture";
}
}  // namespace

void palettereport(const char* name) {
  platform::checkname(name);
  if (!platform::fileexists(name))
    platform::fatal("\rFile %s is not found!\n\r", platform::shownname(name).c_str());
  cprintf("\rLoading... \b");
  std::uint8_t palette[picture::PALSIZE];
  memset(palette, picture::UNUSED, sizeof palette);
  picture::PaletteRead read;
  if (load_palette_file(name, palette, &read) == 0)
    platform::fatal("\rCouldn't open file %s!\n\r", platform::shownname(name).c_str());

  int defined = 0, first = -1, last = -1, redundant = 0;
  for (int e = 0; e < picture::ENTRIES; ++e) {
    const std::uint8_t* t = palette + 3 * e;
    if (t[0] == picture::UNUSED) continue;
    ++defined;
    if (first < 0) first = e;
    last = e;
    for (int k = 0; k < e; ++k)
      if (palette[3 * k] != picture::UNUSED && memcmp(palette + 3 * k, t, 3) == 0) {
        ++redundant;
        break;
      }
  }
  const bool continuous = defined == 0 || defined == last - first + 1;
  cprintf("\r%s characteristics:\n\r", platform::shownname(name).c_str());
  cprintf("         ┌ Entries defined       : %d", defined);
  if (defined > 0)
    cprintf(", %srange : %d %s %d", continuous ? "" : "within ", first, continuous ? "-->" : "-",
            last);
  cprintf("\n\r Palette ├ Color table integrity : %s\n\r", integrity(continuous));
  cprintf("         ├ Redundant triplets    : %d\n\r", redundant);
  cprintf("         └ Read as               : %s\n\r", readas(read.kind).c_str());
}

void inforeport(const LoadedSource& source, int nfiles) {
  const picture::Image& picture = source.picture;
  const std::uint8_t* palette = picture.palette;
  cprintf("\r%s ", platform::shownname(source.name).c_str());
  if (source.palette_source == PaletteSource::File || nfiles == 2)
    cprintf("& %s ", platform::shownname(source.palette_name).c_str());
  cprintf("characteristics:\n\r");

  const Characteristics c =
      characteristics(picture.indices.data(), source.loaded, palette, source.palette_source);
  const int r = c.continuousend;
  // The size heads the picture's lines when it is not the screen's.
  const bool sized = picture.width != picture::MAXWIDTH || picture.height != picture::MAXHEIGHT;
  if (sized)
    cprintf("         ┌ Size                  : %dx%d pixels\n\r", picture.width, picture.height);
  cprintf("         %s Colors used           : %d", sized ? "├" : "┌", c.used);
  if (r != 0)
    cprintf(", range : %d --> %d", r - c.used, r - 1);
  else
    cprintf(", within range : %d - %d", c.firstentry, c.lastentry);
  cprintf("\n\r Picture ├ Color entry integrity : %s\n\r", integrity(r != 0));
  cprintf("         └ Redundant entries     : %d\n\r", c.redundantentries);

  const bool continuous = c.palettecontinuous;
  cprintf("         ┌ Colors found          : %d", c.found);
  cprintf(", %srange : %d %s %d", continuous ? "" : "within ", c.first, continuous ? "-->" : "-",
          c.end - 1);
  if (source.palette_source == PaletteSource::Inside &&
      source.format == picture::PictureFormat::Lbm)
    cprintf("  [%d --> %d]\n\r", c.lbmfirst, c.lbmend - 1);
  else
    cprintf("\n\r");
  cprintf(" Palette ├ Color table integrity : %s\n\r", integrity(continuous));
  cprintf("         └ Redundant triplets    : %d\n\r", c.redundanttriplets);
}

}  // namespace morva
