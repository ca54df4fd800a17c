// Everything one run of the palette fixer keeps: the usage and processing
// tables, the operation settings, the name buffers and the heap blocks.
// main() makes one; every test makes its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "picture/rawfiles.h"

namespace morva {

// The text console's size as it was at start.
struct TextInfo {
  std::uint8_t screenheight = 25, screenwidth = 80;
};

struct MorvaState {
  TextInfo ti;

  // Usage table: -1 unused, >= 0 color group, < -1 kept triplet (index - 1024).
  std::int16_t colors[256] = {};
  // Processing tables of the triplet engine.
  std::uint8_t sortedpal[768] = {};
  std::uint8_t origentries_loc[256] = {};
  std::int16_t sortedbyusage[256] = {};
  std::int16_t newcolors[256] = {};
  std::uint8_t convtabl[256] = {};

  // Operation settings.
  std::int16_t sort_entries = 0;
  std::int16_t optimization_on = 1;
  std::int16_t opt_tripinpic = 1;
  char Current_Operation = '?';
  char Color_Shift = 0;

  // Picture bytes of the source: a raw file's length, or 64000.
  std::uint16_t loaded = 0;

  char sourcename[picture::NAMEBUF] = {};
  char targetname[picture::NAMEBUF] = {};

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
