/*
 * Merges colors of an optimized picture and lets the user judge the result before it is kept. The
 * request is checked first, then the engine groups the triplets, and the new palette and the
 * conversion table are both taken from its result. The picture's indices stay as they are here:
 * the preview draws the old indices through a palette holding the merged triplets, and the caller
 * gets the conversion table.
 */
#include "morva/reduction.h"

#include <cstring>

#include "morva/analysis.h"
#include "morva/optimize.h"
#include "morva/preview.h"
#include "morva/sourceio.h"
#include "morva/triplets.h"
#include "picture/rawfiles.h"
#include "picture/vga.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keyboard.h"

namespace morva {

using picture::ENTRIES;
using picture::PALETTE_SIZE;
using platform::console_printf;
using platform::fatal;
namespace keycode = platform::keycode;

namespace {

// The source palette with each used entry's triplet replaced by the one it
// was reduced to: the unchanged picture shows the reduction's effect.
std::uint8_t* make_preview_palette(RunHeap& heap, const EngineResult& engine,
                                   const std::uint8_t* palette) {
  std::uint8_t* preview = heap.allocate(PALETTE_SIZE);
  if (!preview) fatal("\rNot enough memory to allocate for palette!\n\r");
  memcpy(preview, palette, PALETTE_SIZE);
  // A group of -1 marks an entry without a group; it keeps the source triplet copied above.
  for (int e = 0; e < ENTRIES; ++e)
    if (engine.groups[e] != -1) memcpy(preview + 3 * e, engine.triplet_of(e), 3);
  return preview;
}

}  // namespace

std::uint8_t* reduce_colors(RunHeap& heap, const picture::Image& picture, std::size_t loaded,
                            const UsageTable& usage, const std::uint8_t* palette, int n,
                            int component, int used, ConversionTable& conversion,
                            ReductionMethod method) {
  // A palette with more used triplets than `used` has not been optimized.
  if (count_used_triplets(palette) > used)
    fatal("\rColor reduction can only be performed on optimized picture data!\n\r");
  // The valid range of n is 1 to `used`: with 12 used colors, 0 and 13 both end the run.
  if (n == 0) fatal("\rThe minimum number of reduced colors you can specify is 1!\n\r");
  if (n > used)
    fatal("\rThe maximum number of reduced colors you can specify for this picture is %d!\n\r",
          used);

  // The reduced colors are packed from where the palette starts.
  int first = 0, end = 1;
  find_palette_limits(palette, first, end);
  // The engine gets only a pointer to these counts, so the array must live until process_triplets
  // returns. `loaded` must not exceed the number of indices.
  std::uint32_t pixels[ENTRIES] = {};
  if (method == ReductionMethod::Perceptual)
    for (std::size_t i = 0; i < loaded; ++i) ++pixels[picture.indices[i]];
  EngineOptions options;
  options.base = first;
  options.count = n;
  options.component = component;
  if (method == ReductionMethod::Perceptual) options.pixels = pixels;
  const EngineResult engine = process_triplets(usage, palette, options);
  conversion = engine.conversion;
  std::uint8_t* new_palette = build_new_palette(heap, engine, options.numbering, nullptr, -1, 0);
  // Only redundant entries went, so there is nothing to judge and no question is asked.
  if (engine.budget_used_by_redundant) {
    console_printf(
        "\r%d colors were reduced from redundant entries! Picture quality didn't change!\n\r", n);
    return new_palette;
  }

  // A run that answers every question shows no preview.
  if (platform::answering_yes()) {
    accept_new_picture();
    return new_palette;
  }
  std::uint8_t* preview = make_preview_palette(heap, engine, palette);
  console_printf(
      "\rThe number of colors in picture has changed! Press SPACE to toggle between the\n\r"
      "original and the new picture to see if the changes are acceptable.\n\r"
      "When ready, press any other key.");
  int key = read_key_or_break(UserBreak::Off);
  // ESC and Ctrl-C skip the viewing, but the accept question below still comes.
  if (key != keycode::Esc && key != keycode::CtrlC)
    view_before_after(picture, palette, picture, preview);
  console_printf("\r");
  platform::console_clear_to_end_of_line();
  heap.release(preview);

  accept_new_picture();
  return new_palette;
}

}  // namespace morva
