// Fitting a picture to a fixed palette: each pixel takes a used entry of
// the palette, nearest in CIELAB to the colour it shows.
#pragma once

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
void fitnearest(const std::uint8_t* rgb, int count, const std::uint8_t* palette,
                std::uint8_t* indices, const FitOptions& options = {});

// The same with Floyd-Steinberg error diffusion in CIELAB, rows in
// serpentine order. A pixel whose colour is exactly that of a used entry
// takes that entry and passes no error on, so flat areas of a palette
// colour stay clean. The error carried into a pixel is bounded by how far
// its colour lies from the palette's second nearest colour, so nothing runs
// away where the palette does not reach, and the more tightly the less a
// mix of palette colours can give the pixel's colour.
void fitdiffused(const std::uint8_t* rgb, int width, int height, const std::uint8_t* palette,
                 std::uint8_t* indices, const FitOptions& options = {});

}  // namespace colour
