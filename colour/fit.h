// Fitting a picture to a fixed palette: each pixel takes a used entry of
// the palette, nearest in CIELAB to the colour it shows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace colour {

// What a fit takes beyond the pixels and the palette.
struct FitOptions {
  // Percent of the diffusion carried on: 100 in full, 0 the nearest fit.
  int strength = 100;
  // The key entry (-1 for none): transparent pixels take it, and no other
  // pixel does, so it is left out of every search.
  int key = -1;
  // One byte a pixel, nonzero where the pixel is transparent; null for none.
  // Transparent pixels neither take nor pass on error.
  const std::uint8_t* transparent = nullptr;
};

// rgb: `count` pixels of 8-bit R, G, B. Each pixel gets the used entry
// nearest to its colour; equal distances take the lowest entry. The
// palette needs at least one used entry.
void fit_nearest(const std::uint8_t* rgb, int count, const std::uint8_t* palette,
                 std::uint8_t* indices, const FitOptions& options = {});

// An indexed picture without a dither: `source` holds `count` entries of
// `shown` (256 colours of 8-bit R, G, B); each entry its pixels use is
// fitted once and its pixels follow it. The source's pixels on the key
// entry (options.key) keep the key; options.transparent is not read.
void fit_nearest_indexed(const std::uint8_t* source, std::size_t count, const std::uint8_t* shown,
                         const std::uint8_t* palette, std::uint8_t* indices,
                         const FitOptions& options = {});

// The same with error diffusion: serpentine rows, the error kept in linear
// light, where dither pixels mix as the eye mixes them, and each pixel
// taking the entry nearest in CIELAB (its chroma softened a little, as the
// eye weighs it) to its colour plus the error carried in (leaning a little
// to the pixel's own colour). Error passed on shrinks
// with how far a neighbour's colour lies from the pixel's and does not cross
// strong edges. A pixel whose colour is exactly that of a used entry takes
// that entry and passes no error on, so flat areas of a palette colour stay
// clean. Two rows of the picture's colours and of the error are held at a
// time, whatever the picture's size.
// options.strength scales the error passed on; 0 is fit_nearest.
void fit_diffused(const std::uint8_t* rgb, int width, int height, const std::uint8_t* palette,
                  std::uint8_t* indices, const FitOptions& options = {});
// The same for an indexed picture, without its colours spelled out pixel by
// pixel: `source` holds width x height entries of `shown` (256 colours of
// 8-bit R, G, B). With options.key set, the source's pixels on the key
// entry are the transparent ones (options.transparent is not read).
void fit_diffused_indexed(const std::uint8_t* source, const std::uint8_t* shown, int width,
                          int height, const std::uint8_t* palette, std::uint8_t* indices,
                          const FitOptions& options = {});

// The same with an ordered dither: each colour gets a plan of entries whose
// mix in linear light gives it, and a threshold map chooses one of them for
// each pixel, so a colour always makes the same pattern in the same place
// (stable across animation frames). A colour that an entry shows closely
// enough takes that entry alone. options.strength scales the spread of the
// plan: 0 gives every pixel its nearest entry.
void fit_ordered(const std::uint8_t* rgb, int width, int height, const std::uint8_t* palette,
                 std::uint8_t* indices, const FitOptions& options = {});

}  // namespace colour
