// The texts the programs print, as the end-to-end tests expect them byte for
// byte: one place, so that a changed message is changed once in the tests.
#pragma once

#include <string>

namespace testing_support {

// The palette fixer's line while it reads a source.
inline const std::string LOADING = "\rLoading... \b";

// The box cutters' line while they read a source.
inline const std::string BOX_LOADING = "Loading...";

// The progress line of a file written and the line that stays.
inline std::string created(const std::string& name) {
  return "\rCreating " + name + "...\r" + name + " complete.  \n\r";
}

// The box cutters' lines for a box file written.
inline std::string boxes_created(const std::string& name, int boxes, int width, int height) {
  return "\rCreating " + name + "...\r" + name + " complete.  (Containing " +
         std::to_string(boxes) + " boxes \xC3\xA1 " + std::to_string(width) + " x " +
         std::to_string(height) + " pixels.)\n\r";
}

// Asked before a file that exists is replaced.
inline std::string replace_prompt(const std::string& name) {
  return "\rA file by the name " + name + " already exists! Replace? (Y/N)";
}

// The before/after viewing of /R and /F, and the question after it.
inline std::string preview(const std::string& what_happened) {
  return "\r" + what_happened +
         " Press SPACE to toggle between the\n\r"
         "original and the new picture to see if the changes are acceptable.\n\r"
         "When ready, press any other key.";
}
inline const std::string REDUCED_PREVIEW = preview("The number of colors in picture has changed!");
inline const std::string FITTED_PREVIEW = preview("The picture has been fitted to the palette!");
inline const std::string ACCEPT = "\n\rDo you accept the new picture? (Y/N)";

}  // namespace testing_support
