#include "morva/fitting.h"

#include <cstring>
#include <vector>

#include "colour/colourspace.h"
#include "colour/fit.h"
#include "colour/quantize.h"
#include "morva/preview.h"
#include "morva/sourceio.h"
#include "picture/formats.h"
#include "picture/rawfiles.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/keyboard.h"

namespace morva {

using picture::PALSIZE;
using picture::PICSIZE;
using platform::cprintf;
using platform::fatal;

namespace {

constexpr int WIDTH = 320, HEIGHT = 200;

// The colours of an indexed picture as they show (its unused entries black).
std::vector<std::uint8_t> shownrgb(const std::uint8_t* picture, const std::uint8_t* palette) {
  std::vector<std::uint8_t> rgb(3 * PICSIZE);
  for (unsigned i = 0; i < PICSIZE; ++i)
    for (int c = 0; c < 3; ++c)
      rgb[3 * i + c] = colour::vgatosrgb(palette[3 * picture[i] + c] & 63);
  return rgb;
}

// A true-colour source of its own size, fitted into the 320x200 block at
// the top left, the rest on index 0 as every smaller picture.
void fittruecolour(const MorvaState& s, const std::uint8_t* palette, bool diffuse,
                   std::uint8_t* fitted) {
  std::vector<std::uint8_t> own(static_cast<std::size_t>(s.truecolour.width) * s.truecolour.height);
  if (diffuse)
    colour::fitdiffused(s.truecolour.rgb.data(), s.truecolour.width, s.truecolour.height, palette,
                        own.data());
  else
    colour::fitnearest(s.truecolour.rgb.data(), s.truecolour.width * s.truecolour.height, palette,
                       own.data());
  memset(fitted, 0, PICSIZE);
  for (int y = 0; y < s.truecolour.height; ++y)
    memcpy(fitted + y * WIDTH, own.data() + static_cast<std::size_t>(y) * s.truecolour.width,
           s.truecolour.width);
}

// What the viewing shows as the source: a true-colour one at the VGA's
// best, quantized only now that it is to be seen.
void truecolourview(const MorvaState& s, std::uint8_t* picture, std::uint8_t* palette) {
  std::vector<std::uint8_t> own(static_cast<std::size_t>(s.truecolour.width) * s.truecolour.height);
  colour::quantize(s.truecolour.rgb.data(), s.truecolour.width * s.truecolour.height, own.data(),
                   palette);
  memset(picture, 0, PICSIZE);
  for (int y = 0; y < s.truecolour.height; ++y)
    memcpy(picture + y * WIDTH, own.data() + static_cast<std::size_t>(y) * s.truecolour.width,
           s.truecolour.width);
}

}  // namespace

void fitpicture(MorvaState& s, const std::uint8_t* picture, const std::uint8_t* palette,
                const char* palettename, bool diffuse, std::uint8_t* namedpalette,
                std::uint8_t** newpicture) {
  picture::createfname(palettename, s.targetname, 1);
  if (platform::samefile(s.sourcename, s.targetname))
    fatal("\rSource %s and palette %s are the same file!\n\r", s.sourcename, s.targetname);
  memset(namedpalette, picture::UNUSED, PALSIZE);
  if (picture::loadpalette(s.targetname, namedpalette) == 0)
    fatal("\rCouldn't open palette file %s for %s!\n\r", s.targetname, s.sourcename);
  if (colour::usedentries(namedpalette) == 0)
    fatal("\rPalette %s has no used entry to fit the picture to!\n\r", s.targetname);

  std::uint8_t* fitted = s.allocate(PICSIZE);
  if (!fitted) fatal("\rNot enough memory to process the picture file!\n\r");
  bool truecolour = !s.truecolour.rgb.empty();
  if (truecolour) {
    fittruecolour(s, namedpalette, diffuse, fitted);
  } else {
    std::vector<std::uint8_t> rgb = shownrgb(picture, palette);
    if (diffuse)
      colour::fitdiffused(rgb.data(), WIDTH, HEIGHT, namedpalette, fitted);
    else
      colour::fitnearest(rgb.data(), PICSIZE, namedpalette, fitted);
  }
  *newpicture = fitted;

  cprintf(
      "\rThe picture has been fitted to the palette! Press SPACE to toggle between the\n\r"
      "original and the new picture to see if the changes are acceptable.\n\r"
      "When ready, press any other key.");
  int key = getkb(UserBreak::Off);
  if (key != platform::keycode::Esc && key != platform::keycode::CtrlC) {
    if (truecolour) {
      std::vector<std::uint8_t> before(PICSIZE), beforepalette(PALSIZE);
      truecolourview(s, before.data(), beforepalette.data());
      viewbeforeafter(before.data(), beforepalette.data(), fitted, namedpalette);
    } else {
      viewbeforeafter(picture, palette, fitted, namedpalette);
    }
  }
  cprintf("\r");
  platform::clreol();
  acceptnewpicture();
}

}  // namespace morva
