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
//   sourceformat     written by loadsource; read by the saves in place.
//   truecolour       written by loadsource when keeptruecolour is set; read
//                    by fitpicture.
//   sources          written by loadsource; read by checksources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/formats.h"
#include "picture/image.h"
#include "picture/rawfiles.h"

namespace morva {

// The text console's size as it was at start.
struct TextInfo {
  std::uint8_t screenheight = 25, screenwidth = 80;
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
  std::size_t heapleft = SIZE_MAX;

 private:
  struct Block {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size;
  };
  std::vector<Block> blocks_;
};

struct MorvaState : RunHeap {
  TextInfo ti;

  // Picture bytes of the source: a raw file's length, or its width times
  // its height.
  std::size_t loaded = 0;
  // What the last source loaded was read as: a picture not 320 pixels wide
  // is written back in it, as a raw file cannot keep its width.
  picture::PictureFormat sourceformat = picture::PictureFormat::Raw;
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
};

}  // namespace morva
