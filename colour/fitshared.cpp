/*
 * Prepares the tables for one fit: the permitted palette entries fill both the search and a set of
 * shown colours, then each distinct picture colour is looked up in that set and searched for only
 * on a hit.
 */
#include "colour/fitshared.h"

#include <unordered_set>

namespace colour::fit_shared {

Fitting::Fitting(const std::uint8_t* rgb, int count, const std::uint8_t* palette,
                 const FitOptions& options) {
  PaletteColours used = fit_entries(palette, options);
  search = search_over(used);
  std::unordered_set<std::uint32_t> exact;
  for (int e : used.entries) {
    std::uint32_t shown = shown_rgb(palette + 3 * e);
    // Indexed by entry number, while labs and linears follow the order of d.rgb.
    entry_linear[e] = linear_of(shown);
    exact.insert(shown);
  }
  d = distinct_colours(rgb, count);
  labs = labs_of(d);
  linears.resize(labs.size());
  exact_entry.assign(labs.size(), -1);
  for (std::size_t i = 0; i < labs.size(); ++i) {
    linears[i] = linear_of(d.rgb[i]);
    // The lowest entry of that colour: the one the nearest search gives.
    if (exact.count(d.rgb[i])) exact_entry[i] = search.find(labs[i]);
  }
}

}  // namespace colour::fit_shared
