#include "colour/fitshared.h"

#include <unordered_set>

namespace colour::fit_shared {

Fitting::Fitting(const std::uint8_t* rgb, int count, const std::uint8_t* palette,
                 const FitOptions& options) {
  PaletteColours used = fitentries(palette, options);
  search = searchover(used);
  std::unordered_set<std::uint32_t> exact;
  for (int e : used.entries) {
    std::uint32_t shown = shownrgb(palette + 3 * e);
    entrylinear[e] = linearof(shown);
    exact.insert(shown);
  }
  d = distinctcolours(rgb, count);
  labs = labsof(d);
  linears.resize(labs.size());
  exactentry.assign(labs.size(), -1);
  for (std::size_t i = 0; i < labs.size(); ++i) {
    linears[i] = linearof(d.rgb[i]);
    // The lowest entry of that colour: the one the nearest search gives.
    if (exact.count(d.rgb[i])) exactentry[i] = search.find(labs[i]);
  }
}

}  // namespace colour::fit_shared
