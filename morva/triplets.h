// The triplet engine: sorting, redundancy counts, merging, reduction, new indices.
#pragma once

#include <array>
#include <cstdint>

#include "morva/tables.h"
#include "picture/rawfiles.h"

namespace morva {

// CountOnly sorts and counts; Process goes on to merge, reduce and number.
enum class EngineMode { Process, CountOnly };

enum class SortOrder {
  Components,  // the primary component, then the next two in turn
  Lightness,   // CIELAB L*
  Hue,         // greys first, then twelve 30-degree bands of hue, each by L*
};

// How the color groups get their new indices.
enum class Numbering {
  Packed,        // from base, in the order of each group's lowest entry (/O, /R)
  BySortOrder,   // from base, in the sort order (/OS)
  KeepPlaces,    // each group at its lowest entry's place (/OP, /C)
  ClosedPlaces,  // as KeepPlaces, the places given up closed (/OPM, /C...M)
};

// Which entry a used entry with the same triplet may merge into: any entry
// in use or kept (one picture), or a kept one alone (a join without A).
enum class MergeInto { AnyEntry, KeptEntry };

struct EngineOptions {
  EngineMode mode = EngineMode::Process;
  // The first new index (Packed, BySortOrder); where a join's palette 2 starts.
  int base = 0;
  // Colors to take out by reduction; 0: none.
  int count = 0;
  // The primary sort component: 0 red, 1 green, 2 blue.
  int component = 0;
  SortOrder sort_order = SortOrder::Components;
  Numbering numbering = Numbering::Packed;
  MergeInto merge_into = MergeInto::AnyEntry;
  // Entries below this keep their places whatever they hold: palette 1's part
  // of a join.
  int fixed_below = 0;
  // The pixels of each entry (256 counts): the reduction is /RP's perceptual
  // one instead of merging neighbours in the sort order.
  const std::uint32_t* pixels = nullptr;
};

struct EngineResult {
  // Entries that can merge into an identical triplet, and triplets that
  // repeat an earlier one; a byte each.
  int redundant_entries = 0, redundant_triplets = 0;
  // Merging redundant entries alone took the whole reduction count.
  bool budget_used_by_redundant = false;
  // The usage table after the merges: entries of one group share a value.
  UsageTable groups{};
  // The palette in sort order; reduced groups show their new triplet.
  std::array<std::uint8_t, picture::PALETTE_SIZE> sorted_palette{};
  // Each entry's slot in sorted_palette.
  std::array<std::uint8_t, picture::ENTRIES> slot_of_entry{};
  // The entries by slot, identical triplets regrouped kept, used, unused.
  std::array<std::int16_t, picture::ENTRIES> usage_order{};
  // Each entry's new index (not by BySortOrder).
  std::array<std::int16_t, picture::ENTRIES> new_indices{};
  // The picture's old entry to its new one (Process only).
  ConversionTable conversion{};

  // The triplet entry e shows after the engine.
  const std::uint8_t* triplet_of(int e) const {
    return sorted_palette.data() + 3 * slot_of_entry[e];
  }
};

// Sorts the palette's triplets and counts the redundant ones against the
// picture's usage table. Process asks before merging redundant entries (ESC
// or Ctrl-C end the run), reduces by count, and ends the run when the new
// indices do not fit behind base.
EngineResult process_triplets(const UsageTable& usage, const std::uint8_t* palette,
                              const EngineOptions& options);

}  // namespace morva
