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
// at the top left, the rest on index 0 as for every smaller picture (on the
// key, when there is one: nothing is there).
void placeattopleft(const picture::TrueColour& source, const std::vector<std::uint8_t>& own,
                    std::uint8_t* block, int key) {
  memset(block, key >= 0 ? key : 0, PICSIZE);
  for (int y = 0; y < source.height; ++y)
    memcpy(block + y * SCREEN_WIDTH, own.data() + static_cast<std::size_t>(y) * source.width,
           source.width);
}

// Pixels of 8-bit R, G, B fitted to the palette by the method.
void fitrgb(const std::uint8_t* rgb, int width, int height, const std::uint8_t* palette,
            FitMethod method, std::uint8_t* indices, const colour::FitOptions& options) {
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
                   colour::FitOptions options, std::uint8_t* fitted) {
  std::vector<std::uint8_t> own(static_cast<std::size_t>(source.width) * source.height);
  if (!source.transparent.empty()) options.transparent = source.transparent.data();
  fitrgb(source.rgb.data(), source.width, source.height, palette, method, own.data(), options);
  placeattopleft(source, own, fitted, options.key);
}

// An indexed source: without a dither each used entry is fitted once and
// its pixels follow it. The source's key entry holds its transparent
// pixels (loading put them there), which take the key.
void fitindexed(const std::uint8_t* picture, const std::uint8_t* palette, FitMethod method,
                colour::FitOptions options, const std::uint8_t* named, std::uint8_t* fitted) {
  const int key = options.key;
  if (method != FitMethod::Nearest) {
    std::vector<std::uint8_t> rgb = shownrgb(picture, palette), transparent;
    if (key >= 0) {
      transparent.resize(PICSIZE);
      for (unsigned i = 0; i < PICSIZE; ++i) transparent[i] = picture[i] == key;
      options.transparent = transparent.data();
    }
    fitrgb(rgb.data(), SCREEN_WIDTH, SCREEN_HEIGHT, named, method, fitted, options);
    return;
  }
  bool used[picture::ENTRIES] = {};
  for (unsigned i = 0; i < PICSIZE; ++i) used[picture[i]] = true;
  std::vector<std::uint8_t> entries, rgb;
  for (int e = 0; e < picture::ENTRIES; ++e) {
    if (!used[e] || e == key) continue;
    entries.push_back(static_cast<std::uint8_t>(e));
    for (int c = 0; c < 3; ++c) rgb.push_back(colour::vgatosrgb(palette[3 * e + c] & 63));
  }
  std::vector<std::uint8_t> nearest(entries.size());
  colour::fitnearest(rgb.data(), static_cast<int>(entries.size()), named, nearest.data(), options);
  std::uint8_t map[picture::ENTRIES] = {};
  for (std::size_t k = 0; k < entries.size(); ++k) map[entries[k]] = nearest[k];
  if (key >= 0) map[key] = static_cast<std::uint8_t>(key);
  for (unsigned i = 0; i < PICSIZE; ++i) fitted[i] = map[picture[i]];
}

// What the viewing shows as a true-colour source: the VGA's best, quantized
// only now that it is to be seen; with a key, the opaque pixels into the
// other entries and the transparent ones on the key, black.
void truecolourview(const picture::TrueColour& source, int key, std::uint8_t* picture,
                    std::uint8_t* palette) {
  const std::size_t count = static_cast<std::size_t>(source.width) * source.height;
  std::vector<std::uint8_t> own(count, static_cast<std::uint8_t>(key >= 0 ? key : 0));
  if (key < 0) {
    colour::quantize(source.rgb.data(), static_cast<int>(count), own.data(), palette);
  } else {
    std::vector<std::uint8_t> rgb;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < count; ++i) {
      if (!source.transparent.empty() && source.transparent[i]) continue;
      rgb.insert(rgb.end(), &source.rgb[3 * i], &source.rgb[3 * i + 3]);
      at.push_back(i);
    }
    std::vector<std::uint8_t> indices(at.size());
    colour::quantize(rgb.data(), static_cast<int>(at.size()), indices.data(), palette, key);
    for (std::size_t k = 0; k < at.size(); ++k) own[at[k]] = indices[k];
    memset(palette + 3 * key, 0, 3);
  }
  placeattopleft(source, own, picture, key);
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
  // The key holds the transparent pixels alone: an entry of its own, black
  // when the palette leaves it unused, and not one to fit to.
  bool keyused = s.key >= 0 && namedpalette[3 * s.key] != picture::UNUSED;
  if (nofcolinpal(namedpalette) - (keyused ? 1 : 0) == 0)
    fatal("\rPalette %s has no used entry to fit the picture to!\n\r", named.c_str());
  if (s.key >= 0 && !keyused) memset(namedpalette + 3 * s.key, 0, 3);

  std::uint8_t* fitted = s.allocate(PICSIZE);
  if (!fitted) fatal("\rNot enough memory to process the picture file!\n\r");
  bool truecolour = !s.truecolour.rgb.empty();
  colour::FitOptions options;
  options.strength = strength;
  options.key = s.key;
  if (truecolour)
    fittruecolour(s.truecolour, namedpalette, method, options, fitted);
  else
    fitindexed(picture, palette, method, options, namedpalette, fitted);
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
      viewbeforeafter(before.data(), beforepalette.data(), fitted, namedpalette, [&] {
        truecolourview(s.truecolour, s.key, before.data(), beforepalette.data());
      });
    } else {
      viewbeforeafter(picture, palette, fitted, namedpalette);
    }
  }
  cprintf("\r");
  platform::clreol();
  acceptnewpicture();
}

}  // namespace morva
