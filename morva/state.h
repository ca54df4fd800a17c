// What one run of the palette fixer keeps from its start to its end; main()
// makes one, every test its own. Everything else passes from step to step
// as parameters and results: the source as load_source read it
// (LoadedSource), the usage and conversion tables (tables.h), the triplet
// engine's options and result (triplets.h).
//
// Who writes and who reads each part:
//   ti       written by run (the console's size at start); read by the help
//            pager.
//   sources  appended to by load_source; read by check_sources, so that no
//            target writes over a source's files.
//   key      written by the /K ride-along; read by loading, saving, fitting
//            and /S.
//   the heap (RunHeap) blocks given by allocate: the new palettes of /O, /M,
//            /R, /F and /C, the previews' palettes, the help pager's pages;
//            what it has left is checked before a source or a new picture
//            is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morva {

// The text console's size as it was at start.
struct TextInfo {
  std::uint8_t screen_height = 25, screen_width = 80;
};

// A picture file and its palette file (either may be empty): what a
// source was read from, or what a save writes.
struct SaveNames {
  std::string picture, palette;
};

// Blocks that live until release() or the end of the run.
class RunHeap {
 public:
  // nullptr when the heap cannot give it.
  std::uint8_t* allocate(std::size_t size);
  void release(std::uint8_t* block);
  // Bytes the heap may still give; tests lower it to reach the paths of
  // an exhausted heap.
  std::size_t heap_left = SIZE_MAX;

 private:
  struct Block {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size;
  };
  std::vector<Block> blocks_;
};

struct MorvaState : RunHeap {
  TextInfo ti;

  // The files each source was read from (a picture-format source has no
  // palette file), so that no target writes over them.
  std::vector<SaveNames> sources;

  // /K:n: the key entry, which transparent pixels take and no other pixel
  // does, marked transparent by the writers that can; -1 without /K.
  int key = -1;
};

}  // namespace morva
