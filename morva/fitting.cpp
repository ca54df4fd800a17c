#include "morva/fitting.h"

#include <cstring>
#include <vector>

#include "colour/colourspace.h"
#include "colour/fit.h"
#include "colour/quantize.h"
#include "morva/analysis.h"
#include "morva/preview.h"
#include "morva/sourceio.h"
#include "picture/filenames.h"
#include "picture/formats.h"
#include "picture/rawfiles.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/mode13h.h"

namespace morva {

using picture::PALSIZE;
using picture::PICSIZE;
using platform::cprintf;
using platform::fatal;

namespace {

using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;

// The colours of an indexed picture as they show (its unused entries black).
std::vector<std::uint8_t> shownrgb(const std::uint8_t* picture, const std::uint8_t* palette) {
  std::vector<std::uint8_t> rgb(3 * PICSIZE);
  for (unsigned i = 0; i < PICSIZE; ++i)
    for (int c = 0; c < 3; ++c)
      rgb[3 * i + c] = colour::vgatosrgb(palette[3 * picture[i] + c] & 63);
  return rgb;
}

// A picture of the true-colour source's own size into the 320x200 block:
// at the top left, the rest on index 0 as for every smaller picture.
void placeattopleft(const picture::TrueColour& source, const std::vector<std::uint8_t>& own,
                    std::uint8_t* block) {
  memset(block, 0, PICSIZE);
  for (int y = 0; y < source.height; ++y)
    memcpy(block + y * SCREEN_WIDTH, own.data() + static_cast<std::size_t>(y) * source.width,
           source.width);
}

// Pixels of 8-bit R, G, B fitted to the palette by the method.
void fitrgb(const std::uint8_t* rgb, int width, int height, const std::uint8_t* palette,
            FitMethod method, int strength, std::uint8_t* indices) {
  colour::FitOptions options;
  options.strength = strength;
  switch (method) {
    case FitMethod::Diffused:
      colour::fitdiffused(rgb, width, height, palette, indices, options);
      break;
    case FitMethod::Ordered:
      colour::fitordered(rgb, width, height, palette, indices, options);
      break;
    default: colour::fitnearest(rgb, width * height, palette, indices, options); break;
  }
}

// A true-colour source fitted from its own colours.
void fittruecolour(const picture::TrueColour& source, const std::uint8_t* palette, FitMethod method,
                   int strength, std::uint8_t* fitted) {
  std::vector<std::uint8_t> own(static_cast<std::size_t>(source.width) * source.height);
  fitrgb(source.rgb.data(), source.width, source.height, palette, method, strength, own.data());
  placeattopleft(source, own, fitted);
}

// What the viewing shows as a true-colour source: the VGA's best, quantized
// only now that it is to be seen.
void truecolourview(const picture::TrueColour& source, std::uint8_t* picture,
                    std::uint8_t* palette) {
  std::vector<std::uint8_t> own(static_cast<std::size_t>(source.width) * source.height);
  colour::quantize(source.rgb.data(), source.width * source.height, own.data(), palette);
  placeattopleft(source, own, picture);
}

}  // namespace

void fitpicture(MorvaState& s, const std::uint8_t* picture, const std::uint8_t* palette,
                const char* palettename, FitMethod method, int strength, std::uint8_t* namedpalette,
                std::uint8_t** newpicture) {
  s.targetname = palettename;
  picture::checkname(s.targetname);
  const std::string source = platform::shownname(s.sourcename);
  const std::string named = platform::shownname(s.targetname);
  if (platform::samefile(s.sourcename, s.targetname))
    fatal("\rSource %s and palette %s are the same file!\n\r", source.c_str(), named.c_str());
  memset(namedpalette, picture::UNUSED, PALSIZE);
  if (picture::loadpalette(s.targetname.c_str(), namedpalette) == 0)
    fatal("\rCouldn't open palette file %s for %s!\n\r", named.c_str(), source.c_str());
  if (nofcolinpal(namedpalette) == 0)
    fatal("\rPalette %s has no used entry to fit the picture to!\n\r", named.c_str());

  std::uint8_t* fitted = s.allocate(PICSIZE);
  if (!fitted) fatal("\rNot enough memory to process the picture file!\n\r");
  bool truecolour = !s.truecolour.rgb.empty();
  if (truecolour) {
    fittruecolour(s.truecolour, namedpalette, method, strength, fitted);
  } else {
    std::vector<std::uint8_t> rgb = shownrgb(picture, palette);
    fitrgb(rgb.data(), SCREEN_WIDTH, SCREEN_HEIGHT, namedpalette, method, strength, fitted);
  }
  *newpicture = fitted;

  // A run that answers every question shows no preview.
  if (platform::answeringyes()) {
    acceptnewpicture();
    return;
  }
  cprintf(
      "\rThe picture has been fitted to the palette! Press SPACE to toggle between the\n\r"
      "original and the new picture to see if the changes are acceptable.\n\r"
      "When ready, press any other key.");
  int key = getkb(UserBreak::Off);
  if (key != platform::keycode::Esc && key != platform::keycode::CtrlC) {
    if (truecolour) {
      std::vector<std::uint8_t> before(PICSIZE), beforepalette(PALSIZE);
      truecolourview(s.truecolour, before.data(), beforepalette.data());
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
