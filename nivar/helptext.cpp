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
      "Sources are LBM (PBM or ILBM), PNG, PCX, BMP and GIF files, true-color ones\n\r"
      "too (made 256 colors on loading), and raw pictures of at most 64000 bytes of\n\r"
      "pixel data (320x200). A picture file brings its own palette, which can be\n\r"
      "saved as target.PAL afterwards; a raw picture is shown with file.PAL or the\n\r"
      "palette file you name beside it.\n\r"
      "\n\r"
      "When 320x200 is not equally divisible by the box size, the processed picture\n\r"
      "is reduced to the part the boxes cover, so that all boxes are taken whole.\n\r"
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
