// Running a box cutter in-process, with a fresh VGA.
#pragma once

#include <string>
#include <vector>

#include "nivar/nivar.h"

namespace testing_support {

struct Outcome {
  int status;
  std::string out, err;
};

// The keys are fed to the run; the screen it showed stays in picture::vga().
Outcome nivar_run(nivar::Layout layout, const std::vector<std::string>& args,
                  const std::string& keys = "");

}  // namespace testing_support
