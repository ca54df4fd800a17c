#include "picture/image.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "colour/fit.h"
#include "colour/nearest.h"
#include "colour/quantize.h"
#include "picture/palettefiles.h"
#include "picture/rawfiles.h"
#include "platform/console.h"
#include "platform/files.h"
#include "vga/palette.h"

namespace picture {

int entries_to_write(const std::uint8_t* picture, std::size_t pixels, const std::uint8_t* palette) {
  int entries = std::max(1, written_entries(palette));
  for (std::size_t i = 0; i < pixels && entries < 256; ++i)
    if (picture[i] >= entries) entries = picture[i] + 1;
  return entries;
}

void drop_padding(Image& image) {
  if (image.truecolour()) return;
  int highest = -1;
  for (std::uint8_t i : image.indices)
    if (i > highest) highest = i;
  while (image.defined > highest + 1) {
    std::uint8_t* entry = image.palette + 3 * (image.defined - 1);
    if (entry[0] != 0 || entry[1] != 0 || entry[2] != 0) break;
    memset(entry, UNUSED, 3);
    --image.defined;
  }
}

void reset_image(Image& image) {
  image.width = image.height = 0;
  image.indices.clear();
  image.rgb.clear();
  image.alpha.clear();
  memset(image.palette, UNUSED, sizeof image.palette);
  image.defined = 0;
}

namespace {

std::string larger_than(long width, long height, long max_width, long max_height) {
  if (width <= max_width && height <= max_height) return {};
  return "it is " + std::to_string(width) + "x" + std::to_string(height) + " pixels, larger than " +
         std::to_string(max_width) + "x" + std::to_string(max_height);
}

}  // namespace

std::string size_problem(long width, long height) {
  if (width <= 0 || height <= 0)
    return "it says it is " + std::to_string(width) + "x" + std::to_string(height) + " pixels";
  return larger_than(width, height, LARGEST_SIDE, LARGEST_SIDE);
}

namespace {

// The readers give a pixel as it shows over black; a pixel that the key
// leaves opaque is drawn over whatever the picture goes on, so it takes
// back its own colour (to within one step of 8 bits).
void own_colours(Image& image) {
  for (std::size_t i = 0; i < image.alpha.size(); ++i) {
    unsigned a = image.alpha[i];
    if (a < OPAQUE_FROM || a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      std::uint8_t& v = image.rgb[3 * i + c];
      v = static_cast<std::uint8_t>(std::min(255u, (v * 255u + a / 2) / a));
    }
  }
}

int defined_entries(const std::uint8_t* palette) {
  int defined = 256;
  while (defined > 0 && palette[3 * (defined - 1)] == UNUSED) --defined;
  return defined;
}

}  // namespace

void key_entry(std::uint8_t* indices, std::size_t count, std::uint8_t* palette,
               const std::uint8_t* alpha, int key) {
  bool opaque_use[256] = {};
  int first_clear = -1;
  for (std::size_t i = 0; i < count; ++i) {
    if (alpha && alpha[i] < OPAQUE_FROM) {
      if (first_clear < 0) first_clear = indices[i];
    } else {
      opaque_use[indices[i]] = true;
    }
  }
  // The key's colour: the clear pixels' own, so a key colour of the file
  // stays; else what the entry had, or black.
  std::uint8_t key_colour[3] = {0, 0, 0};
  int from = first_clear >= 0 && palette[3 * first_clear] != UNUSED ? first_clear : key;
  if (palette[3 * from] != UNUSED) memcpy(key_colour, palette + 3 * from, 3);
  if (opaque_use[key]) {
    // Opaque pixels on the key move to an entry no opaque pixel uses, which
    // takes their colour; with every entry taken, to the nearest colour.
    int target = -1;
    for (int e = 0; e < 256 && target < 0; ++e)
      if (e != key && !opaque_use[e]) target = e;
    if (target >= 0) {
      memcpy(palette + 3 * target, palette + 3 * key, 3);
    } else if (colour::used_colours(palette).entries.size() < 2) {
      target = (key + 1) % 256;  // no other colour to take: the next entry
    } else {
      std::uint8_t eight[768];
      vga::palette_as_shown(palette, eight, vga::UnusedEntry::Black);
      std::uint8_t nearest[1];
      colour::FitOptions options;
      options.key = key;
      colour::fit_nearest(eight + 3 * key, 1, palette, nearest, options);
      target = nearest[0];
    }
    for (std::size_t i = 0; i < count; ++i)
      if (indices[i] == key && !(alpha && alpha[i] < OPAQUE_FROM))
        indices[i] = static_cast<std::uint8_t>(target);
  }
  for (std::size_t i = 0; i < count; ++i)
    if (alpha && alpha[i] < OPAQUE_FROM) indices[i] = static_cast<std::uint8_t>(key);
  memcpy(palette + 3 * key, key_colour, 3);
}

void indexed_from_truecolour(Image& image, const char* name, Report& report, int key) {
  if (!image.truecolour()) return;
  const int count = image.width * image.height;
  image.indices.resize(count);
  colour::Quantized q;
  int kept = 0;
  if (key < 0) {
    q = colour::quantize(image.rgb.data(), count, image.indices.data(), image.palette);
    while (kept < 256 && image.palette[3 * kept] != UNUSED) ++kept;
    image.defined = kept;
  } else {
    // Only the opaque pixels are quantized, into the entries but the key.
    // Their colours are moved to the front of rgb (which goes after this),
    // quantized into the front of the indices and spread back from the end.
    auto opaque = [&](std::size_t i) {
      return image.alpha.empty() || image.alpha[i] >= OPAQUE_FROM;
    };
    std::size_t opaque_count = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
      if (opaque(i)) memmove(&image.rgb[3 * opaque_count++], &image.rgb[3 * i], 3);
    q = colour::quantize(image.rgb.data(), static_cast<int>(opaque_count), image.indices.data(),
                         image.palette, key);
    for (std::size_t i = count; i-- > 0;)
      image.indices[i] = opaque(i) ? image.indices[--opaque_count] : static_cast<std::uint8_t>(key);
    for (int e = 0; e < 256; ++e) kept += image.palette[3 * e] != UNUSED;
    memset(image.palette + 3 * key, 0, 3);
    image.defined = defined_entries(image.palette);
  }
  const char* colours = q.colours == 1 ? "color" : "colors";
  const std::string shown = platform::shown_name(name);
  if (q.exact)
    report.notes.push_back(
        platform::format("\r%s is a true-color picture of %d %s, %d at 6 bits: all kept.\n\r",
                         shown.c_str(), q.colours, colours, kept));
  else
    report.notes.push_back(
        platform::format("\r%s is a true-color picture of %d %s: quantized to %d.\n\r",
                         shown.c_str(), q.colours, colours, key < 0 ? 256 : 255));
  std::vector<std::uint8_t>().swap(image.rgb);
}

void prepare_source(Image& image, const char* name, Report& report, TrueColour* keep, int key) {
  const bool kept = keep && image.truecolour();
  if (key >= 0 && image.truecolour()) own_colours(image);
  if (kept) {
    keep->width = image.width;
    keep->height = image.height;
    keep->rgb = std::move(image.rgb);
    image.rgb.clear();
    keep->transparent.clear();
    if (key >= 0) {
      keep->transparent.assign(static_cast<std::size_t>(image.width) * image.height, 0);
      for (std::size_t i = 0; i < image.alpha.size(); ++i)
        keep->transparent[i] = image.alpha[i] < OPAQUE_FROM;
    }
  } else if (image.truecolour()) {
    indexed_from_truecolour(image, name, report, key);
  } else if (key >= 0) {
    key_entry(image.indices.data(), image.indices.size(), image.palette,
              image.alpha.empty() ? nullptr : image.alpha.data(), key);
    image.defined = std::max(image.defined, defined_entries(image.palette));
  }
  // The opacities have done their work (the key, the kept picture's mask).
  std::vector<std::uint8_t>().swap(image.alpha);
  // Until it is fitted, a kept picture is its own size on index 0, or the key.
  if (kept)
    image.indices.assign(static_cast<std::size_t>(image.width) * image.height, key >= 0 ? key : 0);
}

}  // namespace picture
