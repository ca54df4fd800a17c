#include "nivar/helptext.h"

#include "platform/console.h"

namespace nivar {

const char* programname(Layout layout) { return layout == Layout::Planar ? "NIVARP" : "NIVAR"; }

std::string usagestring(Layout layout) {
  const char* name = programname(layout);
  return platform::format(
      "Usage : %s <source> [target] <-xsize> <-ysize> [-number of boxes] [-V]\n\r"
      "   or   %s <source> [palette] [<-xsize> <-ysize> -B[V]]",
      name, name);
}

std::string helptext(Layout layout) {
  const bool planar = layout == Layout::Planar;
  std::string text = "\n\r";
  text += platform::format(
      "%s reads a picture file and creates a raw binary file holding as many\n\r"
      "%s of the size you specify as you ask for, one after another.\n\r",
      programname(layout), planar ? "tweaked boxes" : "boxes");
  if (planar)
    text +=
        "Each row of a tweaked box is stored plane by plane, as unchained (tweaked)\n\r"
        "256-color VGA modes lay out their pixels: x = 0, 4, 8, ..., then 1, 5, ...\n\r";
  text +=
      "\n\r"
      "Arguments in <> are necessary, those in [] are optional. Switches begin with\n\r"
      "- or / and their letters ignore case. Without a number, as many boxes are\n\r"
      "cut as the picture holds. Without a target the boxes go to file.RAW, file\n\r"
      "being the name of the source.\n\r"
      "\n\r"
      "Two source formats are read: .LBM (PBM or ILBM) and .RAW. For a raw picture\n\r"
      "any extension will do as long as the file is uncompressed binary. The source\n\r"
      "must have a 256-color table (an LBM file's own, or file.PAL or the palette\n\r"
      "file you name beside a raw picture) and at most 64000 bytes of pixel data\n\r"
      "(320x200). The palette of an LBM source can be saved as target.PAL\n\r"
      "afterwards.\n\r"
      "\n\r"
      "When 320x200 is not equally divisible by the box size, the processed picture\n\r"
      "is reduced to the part the boxes cover, so that all boxes are taken whole.\n\r"
      "\n\r"
      "The second usage line is a syntax for viewing files: without switches the\n\r"
      "picture is shown, and a box file is viewed with the B switch, which needs\n\r"
      "both the x-size and the y-size. With the V switch (-V when cutting, -BV when\n\r"
      "viewing) boxes are processed in vertical order, column by column, instead of\n\r"
      "horizontal. Any key ends a view.\n\r";
  return text;
}

}  // namespace nivar
