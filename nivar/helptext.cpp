/*
 * Builds the texts a user reads about the box cutters: the program's name, the usage lines and the
 * full help, each chosen by the layout. The name feeds both longer texts, so it is spelled in one
 * place. Nothing is printed here; the strings go back to the caller. Lines end in "\n\r", and the
 * help is put together from shared parts with two insertions for the planar layout.
 */
#include "nivar/helptext.h"

#include "platform/console.h"

namespace nivar {

// Returns a string literal, so the pointer stays valid for the whole run and nobody frees it.
const char* program_name(Layout layout) { return layout == Layout::Planar ? "NIVARP" : "NIVAR"; }

std::string usage_string(Layout layout) {
  const char* name = program_name(layout);
  // The name is passed twice because the format holds two %s, one for each usage line.
  return platform::format(
      "Usage : %s <source> [target] <-xsize> <-ysize> [-number of boxes] [-V]\n\r"
      "   or   %s <source> [palette] [<-xsize> <-ysize> -B[V]]",
      name, name);
}

std::string help_text(Layout layout) {
  const bool planar = layout == Layout::Planar;
  // The usage string has no line end behind its second line, so this one closes that line when the
  // help follows it.
  std::string text = "\n\r";
  text += platform::format(
      "%s reads a picture file and creates a raw binary file holding as many\n\r"
      "%s of the size you specify as you ask for, one after another.\n\r",
      program_name(layout), planar ? "tweaked boxes" : "boxes");
  // Appended as it is, not through format, so a percent sign added here would need no doubling.
  if (planar)
    text +=
        "Each row of a tweaked box is stored plane by plane, as unchained (tweaked)\n\r"
        "256-color VGA modes lay out their pixels: x = 0, 4, 8, ..., then 1, 5, ...\n\r";
  // Keep this in step with the code: bits 14 and 15 are FLIPPED_X and FLIPPED_Y in cutter.h, and
  // FFFFh is EMPTY_CELL.
  text +=
      "\n\r"
      "Arguments in <> are necessary, those in [] are optional. Switches begin with\n\r"
      "- or / and their letters ignore case. Without a number, as many boxes are\n\r"
      "cut as the picture holds. Without a target the boxes go to file.RAW, file\n\r"
      "being the name of the source.\n\r"
      "\n\r"
      "Sources are LBM (PBM or ILBM), PNG, PCX, BMP and GIF files, true-color ones\n\r"
      "too (made 256 colors on loading), of any size up to 8192x8192, and raw\n\r"
      "pictures, 320 pixels wide, their rows from their length (up to 64000 bytes\n\r"
      "320x200). A picture file brings its own palette, which can be\n\r"
      "saved as target.PAL afterwards; a raw picture is shown with file.PAL or the\n\r"
      "palette file you name beside it.\n\r"
      "\n\r"
      "When the picture is not equally divisible by the box size, the processed\n\r"
      "picture is reduced to the part the boxes cover, so that all boxes are taken\n\r"
      "whole.\n\r"
      "\n\r"
      "Anywhere on a line that cuts (they take no place of the switches above):\n\r"
      "  -O:x,y   the first box's top left corner at x,y instead of 0,0\n\r"
      "  -G:x,y   x columns and y rows left between boxes (sheets with grid lines)\n\r"
      "  -U       each distinct box once, and the map of the grid in target.MAP:\n\r"
      "           a 16-bit entry a cell, the box number, bit 14 and 15 its flips\n\r"
      "  -UF      the same, a box flipped left-right or top-bottom counting as equal\n\r"
      "  -T:name  the map's file name\n\r"
      "  -E:n     boxes made only of entry n left out (their map cells FFFFh)\n\r";
  // Whole planes need a width that 4 divides to be of equal size: a width of 6 would give planes 0
  // and 1 two columns a row, but planes 2 and 3 only one.
  if (planar)
    text +=
        "  -P       whole planes: plane 0's pixels of every row, then plane 1's, 2's\n\r"
        "           and 3's (a box width that 4 divides; -BP views such boxes)\n\r";
  // The extensions named here are the ones language_of_name tests, so a new one has to be added in
  // both places.
  text +=
      "A target .H or .C is written as C, .INC or .ASM as NASM source (the palette\n\r"
      "offered goes in it); - as the target writes the boxes to standard output, -\n\r"
      "as the source reads a PNG, GIF, BMP or LBM picture from standard input.\n\r"
      "\n\r"
      "The second usage line is a syntax for viewing files: without switches the\n\r"
      "picture is shown, and a box file is viewed with the B switch, which needs\n\r"
      "both the x-size and the y-size. With the V switch (-V when cutting, -BV when\n\r"
      "viewing) boxes are processed in vertical order, column by column, instead of\n\r"
      "horizontal. Any key ends a view.\n\r"
      "\n\r"
      "-Y, anywhere on the line, answers every question with Y, for scripts; a view\n\r"
      "waits for a key and is refused with it. The exit status is 0 when the run did\n\r"
      "what was asked, 1 after an error or when an N left nothing written.\n\r";
  return text;
}

}  // namespace nivar
