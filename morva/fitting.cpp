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
using platform::cprintf;
using platform::fatal;

namespace {

// The colours of an indexed picture as they show (its unused entries black).
std::vector<std::uint8_t> shownrgb(const picture::Image& picture, const std::uint8_t* palette) {
  const std::size_t pixels = picture.indices.size();
  std::vector<std::uint8_t> rgb(3 * pixels);
  std::uint8_t shown[PALSIZE];
  for (unsigned i = 0; i < PALSIZE; ++i) shown[i] = colour::vgatosrgb(palette[i] & 63);
  for (std::size_t i = 0; i < pixels; ++i) memcpy(&rgb[3 * i], shown + 3 * picture.indices[i], 3);
  return rgb;
}

// An image of the source's size, its pixels still to be set.
picture::Image sized(int width, int height) {
  picture::Image image;
  image.width = width;
  image.height = height;
  image.indices.assign(static_cast<std::size_t>(width) * height, 0);
  return image;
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

// What the viewing shows as a true-colour source: the VGA's best, quantized
// only now that it is to be seen.
picture::Image truecolourview(const picture::TrueColour& source, std::uint8_t* palette) {
  picture::Image view = sized(source.width, source.height);
  colour::quantize(source.rgb.data(), source.width * source.height, view.indices.data(), palette);
  return view;
}

}  // namespace

picture::Image fitpicture(MorvaState& s, const picture::Image& picture, const std::uint8_t* palette,
                          const char* palettename, FitMethod method, int strength,
                          std::uint8_t* namedpalette) {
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

  if (picture.indices.size() > s.heapleft)
    fatal("\rNot enough memory to process the picture file!\n\r");
  bool truecolour = !s.truecolour.rgb.empty();
  picture::Image fitted = truecolour ? sized(s.truecolour.width, s.truecolour.height)
                                     : sized(picture.width, picture.height);
  if (truecolour) {
    fitrgb(s.truecolour.rgb.data(), s.truecolour.width, s.truecolour.height, namedpalette, method,
           strength, fitted.indices.data());
  } else {
    std::vector<std::uint8_t> rgb = shownrgb(picture, palette);
    fitrgb(rgb.data(), picture.width, picture.height, namedpalette, method, strength,
           fitted.indices.data());
  }

  // A run that answers every question shows no preview.
  if (platform::answeringyes()) {
    acceptnewpicture();
    return fitted;
  }
  cprintf(
      "\rThe picture has been fitted to the palette! Press SPACE to toggle between the\n\r"
      "original and the new picture to see if the changes are acceptable.\n\r"
      "When ready, press any other key.");
  int key = getkb(UserBreak::Off);
  if (key != platform::keycode::Esc && key != platform::keycode::CtrlC) {
    if (truecolour) {
      std::vector<std::uint8_t> beforepalette(PALSIZE);
      picture::Image before = truecolourview(s.truecolour, beforepalette.data());
      viewbeforeafter(before, beforepalette.data(), fitted, namedpalette);
    } else {
      viewbeforeafter(picture, palette, fitted, namedpalette);
    }
  }
  cprintf("\r");
  platform::clreol();
  acceptnewpicture();
  return fitted;
}

}  // namespace morva
