#include "colour/distinct.h"

namespace colour {

DistinctColours distinctcolours(const std::uint8_t* rgb, int count) {
  DistinctColours d;
  d.of.resize(count);
  // Open addressing over a table at least twice the pixel count.
  std::size_t size = 1024;
  while (size < 2 * static_cast<std::size_t>(count)) size *= 2;
  std::vector<std::uint32_t> slot(size, UINT32_MAX);
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* p = rgb + 3 * i;
    std::uint32_t key = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    std::size_t h = (key * 2654435761u) & (size - 1);
    while (slot[h] != UINT32_MAX && d.rgb[slot[h]] != key) h = (h + 1) & (size - 1);
    if (slot[h] == UINT32_MAX) {
      slot[h] = static_cast<std::uint32_t>(d.rgb.size());
      d.rgb.push_back(key);
      d.count.push_back(0);
    }
    ++d.count[slot[h]];
    d.of[i] = slot[h];
  }
  return d;
}

std::vector<Lab> labsof(const DistinctColours& d) {
  std::vector<Lab> labs(d.rgb.size());
  for (std::size_t i = 0; i < labs.size(); ++i)
    labs[i] = srgbtolab(d.rgb[i] >> 16, (d.rgb[i] >> 8) & 255, d.rgb[i] & 255);
  return labs;
}

}  // namespace colour
