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
#include "vga/palette.h"

namespace morva {

using picture::PALETTE_SIZE;
using platform::console_printf;
using platform::fatal;

namespace {

// The colours of an indexed picture as the registers show them (an unused
// entry's red byte as 0, its others as they are).
std::vector<std::uint8_t> shown_rgb(const picture::Image& picture, const std::uint8_t* palette) {
  const std::size_t pixels = picture.indices.size();
  std::vector<std::uint8_t> rgb(3 * pixels);
  std::uint8_t shown[PALETTE_SIZE];
  vga::palette_as_shown(palette, shown, vga::UnusedEntry::AsRegister);
  for (std::size_t i = 0; i < pixels; ++i) memcpy(&rgb[3 * i], shown + 3 * picture.indices[i], 3);
  return rgb;
}

// An image of that size, its pixels on `fill` until they are set.
picture::Image sized(int width, int height, int fill = 0) {
  picture::Image image;
  picture::reset_image(image);
  image.width = width;
  image.height = height;
  image.indices.assign(static_cast<std::size_t>(width) * height, static_cast<std::uint8_t>(fill));
  return image;
}

// Pixels of 8-bit R, G, B fitted to the palette by the method.
void fit_rgb(const std::uint8_t* rgb, int width, int height, const std::uint8_t* palette,
             FitMethod method, std::uint8_t* indices, const colour::FitOptions& options) {
  switch (method) {
    case FitMethod::Diffused:
      colour::fit_diffused(rgb, width, height, palette, indices, options);
      break;
    case FitMethod::Ordered:
      colour::fit_ordered(rgb, width, height, palette, indices, options);
      break;
    default: colour::fit_nearest(rgb, width * height, palette, indices, options); break;
  }
}

// A true-colour source fitted from its own colours.
picture::Image fit_truecolour(const picture::TrueColour& source, const std::uint8_t* palette,
                              FitMethod method, colour::FitOptions options) {
  picture::Image fitted = sized(source.width, source.height);
  if (!source.transparent.empty()) options.transparent = source.transparent.data();
  fit_rgb(source.rgb.data(), source.width, source.height, palette, method, fitted.indices.data(),
          options);
  return fitted;
}

// An indexed source: without a dither each used entry is fitted once and
// its pixels follow it. The source's key entry holds its transparent
// pixels (loading put them there), which take the key.
void fit_indexed(const picture::Image& source, const std::uint8_t* palette, FitMethod method,
                 colour::FitOptions options, const std::uint8_t* named, std::uint8_t* fitted) {
  const int key = options.key;
  const std::uint8_t* picture = source.indices.data();
  const std::size_t pixels = source.indices.size();
  std::uint8_t shown[PALETTE_SIZE];
  vga::palette_as_shown(palette, shown, vga::UnusedEntry::AsRegister);
  if (method == FitMethod::Diffused) {
    // Row by row from the entries: no copy of the picture in true colour.
    colour::fit_diffused_indexed(picture, shown, source.width, source.height, named, fitted,
                                 options);
    return;
  }
  if (method == FitMethod::Nearest) {
    colour::fit_nearest_indexed(picture, pixels, shown, named, fitted, options);
    return;
  }
  std::vector<std::uint8_t> rgb = shown_rgb(source, palette), transparent;
  if (key >= 0) {
    transparent.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) transparent[i] = picture[i] == key;
    options.transparent = transparent.data();
  }
  fit_rgb(rgb.data(), source.width, source.height, named, method, fitted, options);
}

// What the viewing shows as a true-colour source: the VGA's best, quantized
// only now that it is to be seen; with a key, the opaque pixels into the
// other entries and the transparent ones on the key, black.
void truecolour_view(const picture::TrueColour& source, int key, picture::Image& view,
                     std::uint8_t* palette) {
  const std::size_t count = static_cast<std::size_t>(source.width) * source.height;
  view = sized(source.width, source.height, key >= 0 ? key : 0);
  std::vector<std::uint8_t>& own = view.indices;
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
}

}  // namespace

picture::Image fit_picture(const MorvaState& s, LoadedSource& source, const char* palette_name,
                           FitMethod method, int strength, std::uint8_t* named_palette) {
  const picture::Image& picture = source.picture;
  const std::uint8_t* palette = picture.palette;
  const std::string palette_file = palette_name;
  platform::check_name(palette_file);
  const std::string shown_source = platform::shown_name(source.name);
  const std::string named = platform::shown_name(palette_file);
  if (platform::same_file(source.name, palette_file))
    fatal("\rSource %s and palette %s are the same file!\n\r", shown_source.c_str(), named.c_str());
  memset(named_palette, picture::UNUSED, PALETTE_SIZE);
  if (load_palette_file(palette_file.c_str(), named_palette) == 0)
    fatal("\rCouldn't open palette file %s for %s!\n\r", named.c_str(), shown_source.c_str());
  // The key holds the transparent pixels alone: an entry of its own, black
  // when the palette leaves it unused, and not one to fit to.
  bool key_used = s.key >= 0 && named_palette[3 * s.key] != picture::UNUSED;
  if (count_used_triplets(named_palette) - (key_used ? 1 : 0) == 0)
    fatal("\rPalette %s has no used entry to fit the picture to!\n\r", named.c_str());
  if (s.key >= 0 && !key_used) memset(named_palette + 3 * s.key, 0, 3);

  if (picture.indices.size() > s.heap_left)
    fatal("\rNot enough memory to process the picture file!\n\r");
  bool truecolour = !source.truecolour.rgb.empty();
  colour::FitOptions options;
  options.strength = strength;
  options.key = s.key;
  picture::Image fitted;
  // A true-colour source's indexed picture is only its size on one entry
  // until now: let go while the fit holds the colours and the result, and
  // made again once the colours are freed.
  const std::size_t placeholder = truecolour ? picture.indices.size() : 0;
  auto restore_placeholder = [&] {
    source.truecolour = {};
    if (placeholder)
      source.picture.indices.assign(placeholder, static_cast<std::uint8_t>(s.key >= 0 ? s.key : 0));
  };
  if (truecolour) {
    std::vector<std::uint8_t>().swap(source.picture.indices);
    fitted = fit_truecolour(source.truecolour, named_palette, method, options);
  } else {
    fitted = sized(picture.width, picture.height);
    fit_indexed(picture, palette, method, options, named_palette, fitted.indices.data());
  }

  // A run that answers every question shows no preview.
  if (platform::answering_yes()) {
    accept_new_picture();
    restore_placeholder();
    return fitted;
  }
  console_printf(
      "\rThe picture has been fitted to the palette! Press SPACE to toggle between the\n\r"
      "original and the new picture to see if the changes are acceptable.\n\r"
      "When ready, press any other key.");
  int key = read_key_or_break(UserBreak::Off);
  if (key != platform::keycode::Esc && key != platform::keycode::CtrlC) {
    if (truecolour) {
      picture::Image before;
      std::vector<std::uint8_t> before_palette(PALETTE_SIZE);
      view_before_after(before, before_palette.data(), fitted, named_palette, [&] {
        truecolour_view(source.truecolour, s.key, before, before_palette.data());
      });
    } else {
      view_before_after(picture, palette, fitted, named_palette);
    }
  }
  console_printf("\r");
  platform::console_clear_to_end_of_line();
  accept_new_picture();
  // The source's own pixels are done with: freed before the result is saved,
  // so that saving a large picture does not hold them too.
  restore_placeholder();
  return fitted;
}

}  // namespace morva
