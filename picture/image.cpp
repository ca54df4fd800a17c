#include "picture/image.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "colour/quantize.h"
#include "picture/palettefiles.h"
#include "picture/rawfiles.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"

namespace picture {

void eightbitpalette(const std::uint8_t* palette, std::uint8_t* out) {
  for (int i = 0; i < 256; ++i) {
    bool unused = palette[3 * i] == UNUSED;
    for (int c = 0; c < 3; ++c) out[3 * i + c] = unused ? 0 : eightbit(palette[3 * i + c]);
  }
}

int entriestowrite(const std::uint8_t* picture, const std::uint8_t* palette) {
  int entries = std::max(1, writtenentries(palette));
  for (std::size_t i = 0; i < PICSIZE && entries < 256; ++i)
    if (picture[i] >= entries) entries = picture[i] + 1;
  return entries;
}

void droppadding(Image& image) {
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

void resetimage(Image& image) {
  image.width = image.height = 0;
  image.indices.clear();
  image.rgb.clear();
  memset(image.palette, UNUSED, sizeof image.palette);
  image.defined = 0;
}

namespace {

std::string largerthan(long width, long height, long maxwidth, long maxheight) {
  if (width <= maxwidth && height <= maxheight) return {};
  return "it is " + std::to_string(width) + "x" + std::to_string(height) + " pixels, larger than " +
         std::to_string(maxwidth) + "x" + std::to_string(maxheight);
}

}  // namespace

std::string sizeproblem(long width, long height) {
  if (width <= 0 || height <= 0)
    return "it says it is " + std::to_string(width) + "x" + std::to_string(height) + " pixels";
  return largerthan(width, height, LARGESTSIDE, LARGESTSIDE);
}

void indexedfromtruecolour(Image& image, const char* name) {
  if (!image.truecolour()) return;
  const int count = image.width * image.height;
  image.indices.resize(count);
  colour::Quantized q =
      colour::quantize(image.rgb.data(), count, image.indices.data(), image.palette);
  image.defined = 0;
  while (image.defined < 256 && image.palette[3 * image.defined] != UNUSED) ++image.defined;
  const char* colours = q.colours == 1 ? "color" : "colors";
  if (q.exact)
    platform::cprintf("\r%s is a true-color picture of %d %s, %d at 6 bits: all kept.\n\r",
                      platform::shownname(name).c_str(), q.colours, colours, image.defined);
  else
    platform::cprintf("\r%s is a true-color picture of %d %s: quantized to 256.\n\r",
                      platform::shownname(name).c_str(), q.colours, colours);
  image.rgb.clear();
}

void placeimage(Image& image, const char* name, std::uint8_t* picture, std::uint8_t* palette,
                bool note, TrueColour* keep) {
  std::string problem = sizeproblem(image.width, image.height);
  if (problem.empty()) problem = largerthan(image.width, image.height, MAXWIDTH, MAXHEIGHT);
  if (!problem.empty())
    platform::fatal("\rCan't read %s: %s!\n\r", platform::shownname(name).c_str(), problem.c_str());
  const bool kept = keep && image.truecolour();
  if (kept) {
    keep->width = image.width;
    keep->height = image.height;
    keep->rgb = std::move(image.rgb);
    image.rgb.clear();
  } else {
    indexedfromtruecolour(image, name);
  }
  const std::size_t w = image.width, h = image.height;
  if (w < MAXWIDTH || h < MAXHEIGHT || kept) memset(picture, 0, PICSIZE);
  if ((w < MAXWIDTH || h < MAXHEIGHT) && note)
    platform::cprintf("\r%s is %zux%zu pixels: placed at the top left of 320x200.\n\r",
                      platform::shownname(name).c_str(), w, h);
  if (kept) return;
  for (std::size_t y = 0; y < h; ++y) memcpy(picture + y * MAXWIDTH, &image.indices[y * w], w);
  memcpy(palette, image.palette, 3 * static_cast<std::size_t>(image.defined));
}

}  // namespace picture
