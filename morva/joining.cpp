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
using picture::UNUSED;
using platform::console_printf;
using platform::fatal;

namespace {

// Palette limits: of the palette itself, or the estimate for an LBM file,
// whose palette has no free slots to show where it ends. The estimate
// clears the triplets outside it.
void palette_limits(const picture::Image& picture, std::size_t loaded, std::uint8_t* palette,
                    PaletteSource source, int& first, int& end) {
  if (source == PaletteSource::Inside) {
    UsageTable usage;
    count_picture_colours(usage, picture.indices.data(), loaded, 0, 0);
    estimate_lbm_palette_limits(usage, palette, first, end);
    clear_outside_limits(palette, first, end);
  } else {
    find_palette_limits(palette, first, end);
  }
}

// A pixel outside its palette would, once the palettes are joined, take a
// color of the other picture (or index no table at all). Entries from
// lowest up to end are accepted.
void check_pixels(const picture::Image& picture, std::size_t count, int number, int first, int end,
                  int lowest) {
  for (std::size_t i = 0; i < count; ++i) {
    int entry = picture.indices[i];
    if (entry < lowest || entry >= end)
      fatal("\rPicture %d uses color entry %d outside its palette's range %d --> %d!\n\r", number,
            entry, first, end - 1);
  }
}

}  // namespace

void join_palettes(MorvaState& s, LoadedSource& first_source, const char* file2, const char* sw) {
  auto upper = [](char c) { return static_cast<char>(toupper(static_cast<unsigned char>(c))); };
  const bool combine = upper(sw[1]) == 'C';
  // /CA, /CCA: every triplet of palette 2 that repeats one merges, not only
  // those that repeat palette 1's; a last M closes up the places given up.
  const bool all_triplets = upper(sw[1]) == 'A' || (upper(sw[1]) == 'C' && upper(sw[2]) == 'A');
  const bool close_up = sw[0] && upper(sw[strlen(sw) - 1]) == 'M';
  picture::Image& picture1 = first_source.picture;
  const PaletteSource source1 = first_source.palette_source;
  const std::string& file1 = first_source.name;
  const std::size_t loaded1 = first_source.loaded;
  const picture::PictureFormat own1 = in_place_format(picture1, first_source.format);
  std::uint8_t* palette1 = picture1.palette;

  int first1 = 0, end1 = 0;
  palette_limits(picture1, loaded1, palette1, source1, first1, end1);

  LoadedSource second_source = load_source(s, file2);
  picture::Image& picture2 = second_source.picture;
  const PaletteSource source2 = second_source.palette_source;
  std::uint8_t* palette2 = picture2.palette;
  const picture::PictureFormat own2 = in_place_format(picture2, second_source.format);
  // Every file this run writes, checked before any work or question.
  // When either source is a picture file, the pictures are written in place as ".RAW".
  const PaletteSource saved = source1 == PaletteSource::Inside ? source1 : source2;
  check_targets(s, {save_names(file1, saved, SaveTarget::InPlace,
                               source1 == PaletteSource::Inside ? SaveContent::PictureAndPalette
                                                                : SaveContent::PaletteOnly,
                               own1),
                    save_names(second_source.name, saved, SaveTarget::InPlace,
                               SaveContent::PictureAndPalette, own2)});
  int first2 = 0, end2 = 0;
  palette_limits(picture2, second_source.loaded, palette2, source2, first2, end2);

  if (end1 + (end2 - first2) > ENTRIES)
    fatal("\rCannot continue! Combined/Concatenated palette size exceeds %d!\n\r", ENTRIES);

  console_printf("\rPalette 1 color range : %d --> %d\n\r", first1, end1 - 1);
  console_printf("Palette 2 color range : %d --> %d\n\r", first2, end2 - 1);

  // Entries of picture 1 below its palette stay clear of palette 2's part;
  // those behind it would be covered.
  check_pixels(picture1, loaded1, 1, first1, end1, 0);
  check_pixels(picture2, second_source.loaded, 2, first2, end2, first2);

  int start2 = end1;
  if (combine) {
    if (end2 < first1)
      fatal("\rCannot combine! All triplets in palette 2 must be located after palette 1!\n\r");
    if (first2 < end1) fatal("\rCannot combine! Two palettes have overlapping triplets!\n\r");
    start2 = first2;
  }
  memcpy(palette1 + 3 * start2, palette2 + 3 * first2, 3 * (end2 - first2));
  const int shift = start2 - first2;

  UsageTable usage;
  count_picture_colours(usage, picture2.indices.data(), second_source.loaded, start2, shift);
  for (int j = 0; j < end1; ++j)
    if (palette1[3 * j] != UNUSED && usage[j] == -1) usage[j] = kept_value(j);

  // Palette 1's part stays as it is; palette 2's entries keep their places
  // (closed up with M) unless they repeat a kept triplet (or, with A, any).
  EngineOptions options;
  options.base = start2;
  options.fixed_below = start2;
  options.numbering = close_up ? Numbering::ClosedPlaces : Numbering::KeepPlaces;
  options.merge_into = all_triplets ? MergeInto::AnyEntry : MergeInto::KeptEntry;
  const EngineResult engine = process_triplets(usage, palette1, options);
  std::uint8_t* new_palette = build_new_palette(s, engine, options.numbering, palette1, end1, 0);
  const picture::Image new_picture =
      build_new_picture(s, picture2, second_source.loaded, engine.conversion, shift);

  int first = 0, end = 0;
  find_palette_limits(new_palette, first, end);
  if (first == first1 && end == end1)
    console_printf("\rAll palette 2 triplets deleted! Picture 2 is updated to use palette 1!\n\r");
  console_printf("\r%s palette color range : %d --> %d\n\r", combine ? "Combined" : "Concatenated",
                 first, end - 1);

  // A raw picture 1 keeps its file, an LBM one is written as a raw file
  // beside it (keeping its own size, whatever source 2 was). The files of
  // both sources are replaced as first_source.
  const std::size_t loaded2 = second_source.loaded;
  if (source1 == PaletteSource::Inside)
    save_in_place(s, {{file1, &picture1, new_palette, saved, SaveContent::PictureAndPalette,
                       picture1.indices.size(), own1},
                      {second_source.name, &new_picture, new_palette, saved,
                       SaveContent::PictureAndPalette, loaded2, own2}});
  else
    save_in_place(s, {{file1, &new_picture, new_palette, saved, SaveContent::PaletteOnly, loaded2},
                      {second_source.name, &new_picture, new_palette, saved,
                       SaveContent::PictureAndPalette, loaded2, own2}});
}

}  // namespace morva
