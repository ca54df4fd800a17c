#include "morva/joining.h"

#include <cctype>
#include <cstring>

#include "morva/analysis.h"
#include "morva/optimize.h"
#include "morva/sourceio.h"
#include "morva/triplets.h"
#include "picture/rawfiles.h"
#include "platform/console.h"
#include "platform/exit.h"

namespace morva {

using picture::ENTRIES;
using picture::PICSIZE;
using picture::UNUSED;
using platform::cprintf;
using platform::fatal;

namespace {

// Palette limits: of the palette itself, or the estimate for an LBM file,
// whose palette has no free slots to show where it ends. The estimate
// clears the triplets outside it.
void palettelimits(MorvaState& s, const std::uint8_t* picture, std::uint8_t* palette, int lbm,
                   int& first, int& end) {
  if (lbm == 1) {
    nofcolinpic(s, picture, 0, 0);
    findLBMpallimits(s, palette, first, end);
    clearoutsidelimits(palette, first, end);
  } else {
    findpallimits(palette, first, end);
  }
}

// A pixel outside its palette would, once the palettes are joined, take a
// color of the other picture (or index no table at all). Entries from
// lowest up to end are accepted.
void checkpixels(const std::uint8_t* picture, unsigned count, int number, int first, int end,
                 int lowest) {
  for (unsigned i = 0; i < count; ++i) {
    int entry = picture[i];
    if (entry < lowest || entry >= end)
      fatal("\rPicture %d uses color entry %d outside its palette's range %d --> %d!\n\r", number,
            entry, first, end - 1);
  }
}

}  // namespace

void joinpalettes(MorvaState& s, std::uint8_t* picture1, std::uint8_t* palette1, int lbm,
                  const char* file1, const char* file2, const char* sw) {
  const bool combine = toupper(static_cast<unsigned char>(sw[1])) == 'C';
  const int lbm1 = lbm;
  const unsigned loaded1 = s.loaded;

  int first1 = 0, end1 = 0;
  palettelimits(s, picture1, palette1, lbm1, first1, end1);

  std::uint8_t* picture2 = nullptr;
  std::uint8_t* palette2 = nullptr;
  loadsource(s, file2, &picture2, &palette2, lbm, PaletteFile::Derived);
  // Every file this run writes, checked before any work or question.
  const int lbmsaved = lbm1 == 1 ? 1 : lbm;
  checktargets(
      s, {savenames(file1, lbmsaved, SaveTarget::InPlace,
                    lbm1 == 1 ? SaveContent::PictureAndPalette : SaveContent::PaletteOnly),
          savenames(s.sourcename, lbmsaved, SaveTarget::InPlace, SaveContent::PictureAndPalette)});
  int first2 = 0, end2 = 0;
  palettelimits(s, picture2, palette2, lbm, first2, end2);

  if (end1 + (end2 - first2) > ENTRIES)
    fatal("\rCannot continue! Combined/Concatenated palette size exceeds %d!\n\r", ENTRIES);

  cprintf("\rPalette 1 color range : %d --> %d\n\r", first1, end1 - 1);
  cprintf("Palette 2 color range : %d --> %d\n\r", first2, end2 - 1);

  // Entries of picture 1 below its palette stay clear of palette 2's part;
  // those behind it would be covered.
  checkpixels(picture1, loaded1, 1, first1, end1, 0);
  checkpixels(picture2, s.loaded, 2, first2, end2, first2);

  int start2 = end1;
  if (combine) {
    if (end2 < first1)
      fatal("\rCannot combine! All triplets in palette 2 must be located after palette 1!\n\r");
    if (first2 < end1) fatal("\rCannot combine! Two palettes have overlapping triplets!\n\r");
    start2 = first2;
  }
  memcpy(palette1 + 3 * start2, palette2 + 3 * first2, 3 * (end2 - first2));
  const int shift = start2 - first2;

  nofcolinpic(s, picture2, start2, shift);
  for (int j = 0; j < end1; ++j)
    if (palette1[3 * j] != UNUSED && s.colors[j] == -1) s.colors[j] = keptvalue(j);

  processtriplets(s, palette1, EngineMode::Process, start2, 0, 0);
  std::uint8_t* newpalette = nullptr;
  createnewpal(s, &newpalette, palette1, end1, 0);
  std::uint8_t* newpicture = nullptr;
  createnewpic(s, &newpicture, picture2, shift);

  int first = 0, end = 0;
  findpallimits(newpalette, first, end);
  if (first == first1 && end == end1)
    cprintf("\rAll palette 2 triplets deleted! Picture 2 is updated to use palette 1!\n\r");
  cprintf("\r%s palette color range : %d --> %d\n\r", combine ? "Combined" : "Concatenated", first,
          end - 1);

  // A raw picture 1 keeps its file, an LBM one is written as a raw file
  // beside it (keeping its own size, whatever source 2 was). The files of
  // both sources are replaced as one.
  const std::uint16_t loaded2 = s.loaded;
  if (lbm1 == 1)
    saveinplace(s,
                {{file1, picture1, newpalette, lbmsaved, SaveContent::PictureAndPalette, PICSIZE},
                 {s.sourcename, newpicture, newpalette, lbmsaved, SaveContent::PictureAndPalette,
                  loaded2}});
  else
    saveinplace(s, {{file1, newpicture, newpalette, lbmsaved, SaveContent::PaletteOnly, loaded2},
                    {s.sourcename, newpicture, newpalette, lbmsaved, SaveContent::PictureAndPalette,
                     loaded2}});
  s.release(picture2);
}

}  // namespace morva
