// Everything one run of the palette fixer keeps: the usage and processing
// tables, the operation settings, the name buffers and the heap blocks.
// main() makes one; every test makes its own.
//
// Who writes and who reads each table:
//   colors           written by nofcolinpic, joinpalettes (kept triplets) and
//                    processtriplets (merges, also those of reduceperceptually);
//                    read by the analysis, the engine, createnewpal,
//                    move_entries, the reduction preview and the usage view's
//                    markers.
//   sortedpal        written by processtriplets (sorted copy, reduction merges,
//                    reduceperceptually's kept colors);
//   origentries_loc  read through origentries_loc by createnewpal, the
//                    reduction preview and reduceperceptually.
//   sortedbyusage    written by processtriplets; read by createnewpal.
//   newcolors        written by processtriplets; read by createnewpal.
//   convtabl         written by processtriplets and move_entries; read by
//                    createnewpic.
//   loaded           written by loadsource (joinpalettes swaps it for picture
//                    1's save); read by every pass over the picture.
//   truecolour       written by loadsource when keeptruecolour is set; read
//                    by fitpicture.
//   sources          written by loadsource; read by checksources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/image.h"
#include "picture/rawfiles.h"

namespace morva {

// The text console's size as it was at start.
struct TextInfo {
  std::uint8_t screenheight = 25, screenwidth = 80;
};

// A kept triplet's value in colors, and back: its index moved below -1.
constexpr int KEPTOFFSET = 1024;
inline std::int16_t keptvalue(int index) { return static_cast<std::int16_t>(index - KEPTOFFSET); }
inline int keptindex(std::int16_t value) { return value + KEPTOFFSET; }

enum class SortOrder {
  Components,  // the primary component, then the next two in turn
  Lightness,   // CIELAB L*
  Hue,         // greys first, then twelve 30-degree bands of hue, each by L*
};

// A picture file and its palette file (either may be empty): what a
// source was read from, or what a save writes.
struct SaveNames {
  std::string picture, palette;
};

struct MorvaState {
  TextInfo ti;

  // Usage table: -1 unused, >= 0 color group, < -1 kept triplet (keptvalue).
  std::int16_t colors[picture::ENTRIES] = {};
  // Processing tables of the triplet engine.
  std::uint8_t sortedpal[picture::PALSIZE] = {};
  std::uint8_t origentries_loc[picture::ENTRIES] = {};
  std::int16_t sortedbyusage[picture::ENTRIES] = {};
  std::int16_t newcolors[picture::ENTRIES] = {};
  std::uint8_t convtabl[picture::ENTRIES] = {};

  // Operation settings.
  std::int16_t sort_entries = 0;
  // What /OS sorts by: the primary component, or /OSL's and /OSH's keys.
  SortOrder sortorder = SortOrder::Components;
  std::int16_t optimization_on = 1;
  std::int16_t opt_tripinpic = 1;
  char Current_Operation = '?';
  char Color_Shift = 0;

  // Picture bytes of the source: a raw file's length, or 64000.
  std::uint16_t loaded = 0;
  // The last source loaded was an LBM file (other picture formats also set
  // loadsource's lbm flag; the info report's estimate is for LBM files only).
  bool lbmsource = false;

  // Names as typed or derived, case kept.
  std::string sourcename;
  std::string targetname;
  // The files each source was read from (a picture-format source has no
  // palette file), so that no target writes over them.
  std::vector<SaveNames> sources;

  // /F takes a true-colour source as it is: loadsource keeps its pixels
  // here instead of quantizing them, when keeptruecolour is set before
  // loading; empty for any other source.
  bool keeptruecolour = false;
  picture::TrueColour truecolour;

  // /K:n: the key entry, which transparent pixels take and no other pixel
  // does, marked transparent by the writers that can; -1 without /K.
  int key = -1;

  // A heap block that lives until release() or the end of the run;
  // nullptr when the heap cannot give it.
  std::uint8_t* allocate(std::size_t size);
  void release(std::uint8_t* block);
  // Bytes the heap may still give; tests lower it to reach the paths of
  // an exhausted heap.
  std::size_t heapleft = SIZE_MAX;

 private:
  struct Block {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size;
  };
  std::vector<Block> blocks_;
};

}  // namespace morva
