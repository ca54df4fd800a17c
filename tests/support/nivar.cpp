/*
 * Runs nivar_main inside the test process on scripted keys, after filling the shared VGA memory
 * and DAC with a marker byte, and returns its status with the console text it wrote.
 */
#include "support/nivar.h"

#include <cstring>

#include "picture/vga.h"
#include "support/run.h"

namespace testing_support {

Outcome nivar_run(nivar::Layout layout, const std::vector<std::string>& args,
                  const std::string& keys) {
  InProcess io(keys);
  std::vector<const char*> argv = {layout == nivar::Layout::Planar ? "nivarp" : "nivar"};
  // argv only borrows these strings; `args` outlives the call.
  for (const auto& a : args) argv.push_back(a.c_str());
  // Nothing of an earlier run may pass for this run's screen.
  memset(picture::vga().memory, 0xEE, sizeof picture::vga().memory);
  memset(picture::vga().dac, 0xEE, sizeof picture::vga().dac);
  int status = nivar::nivar_main(layout, static_cast<int>(argv.size()), argv.data());
  return {status, io.console.out, io.console.err};
}

}  // namespace testing_support
