#include "morva/reduction.h"

#include <cstring>

#include "morva/analysis.h"
#include "morva/optimize.h"
#include "morva/sourceio.h"
#include "morva/triplets.h"
#include "picture/rawfiles.h"
#include "picture/vga.h"
#include "platform/console.h"
#include "platform/exit.h"

namespace morva {

using picture::PALSIZE;
using platform::cprintf;
using platform::fatal;

namespace {

constexpr int SPACE = 32;

// The source palette with each used entry's triplet replaced by the one it
// was reduced to: the unchanged picture shows the reduction's effect.
std::uint8_t* makepreviewpalette(MorvaState& s, const std::uint8_t* palette) {
  std::uint8_t* preview = s.allocate(PALSIZE);
  if (!preview) fatal("\rNot enough memory to allocate for palette!\n\r");
  memcpy(preview, palette, PALSIZE);
  for (int e = 0; e < 256; ++e)
    if (s.colors[e] != -1) memcpy(preview + 3 * e, s.sortedpal + 3 * s.origentries_loc[e], 3);
  return preview;
}

// The picture with its source palette; SPACE toggles to the preview
// palette and back, any other key ends the viewing.
void viewbeforeafter(const std::uint8_t* picture, const std::uint8_t* palette,
                     const std::uint8_t* preview) {
  picture::SetMode13h(picture::Graphics::On);
  picture::Set_Pal(palette);
  picture::Show_Pic(picture);
  bool reduced = false;
  while (getkb(UserBreak::Off) == SPACE) {
    reduced = !reduced;
    picture::Set_Pal(reduced ? preview : palette);
  }
  picture::SetMode13h(picture::Graphics::Off);
}

}  // namespace

void reducecolors(MorvaState& s, std::uint8_t* picture, std::uint8_t* palette, int n,
                  int component, int used, std::uint8_t** newpalette) {
  if (nofcolinpal(palette) > used)
    fatal("\rColor reduction can only be performed on optimized picture data!\n\r");
  if (n == 0) fatal("\rThe minimum number of reduced colors you can specify is 1!\n\r");
  if (n > used)
    fatal("\rThe maximum number of reduced colors you can specify for this picture is %d!\n\r",
          used);

  // The reduced colors are packed from where the palette starts.
  int first = 0, end = 1;
  findpallimits(palette, first, end);
  int byredundancy = processtriplets(s, palette, EngineMode::Process, first, n, component);
  createnewpal(s, newpalette, nullptr, -1, 0);
  if (byredundancy == 1) {
    cprintf("\r%d colors were reduced from redundant entries! Picture quality didn't change!\n\r",
            n);
    return;
  }

  std::uint8_t* preview = makepreviewpalette(s, palette);
  cprintf(
      "\rThe number of colors in picture has changed! Press SPACE to toggle between the\n\r"
      "original and the new picture to see if the changes are acceptable.\n\r"
      "When ready, press any other key.");
  int key = getkb(UserBreak::Off);
  if (key != 27 && key != 3) viewbeforeafter(picture, palette, preview);
  cprintf("\r");
  platform::clreol();
  s.release(preview);

  cprintf("\n\rDo you accept the new picture? (Y/N)");
  key = getkb(UserBreak::Allowed);
  if (key != 'Y' && key != 'y') {
    cprintf(" N\n\r");
    platform::exitprogram(1);
  }
  cprintf("\r");
  platform::clreol();
}

}  // namespace morva
