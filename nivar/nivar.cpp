/*
 * Prints the usage lines and a pointer to /? under the name belonging to the layout, inside
 * platform::runprogram, whose result is returned.
 */
#include "nivar/nivar.h"

#include "platform/console.h"
#include "platform/exit.h"

namespace nivar {

int nivarmain(Layout layout, int, const char* const*) {
  const char* name = layout == Layout::Planar ? "NIVARP" : "NIVAR";
  return platform::runprogram([&] {
    platform::cprintf(
        "Usage : %s <source> [target] <-xsize> <-ysize> [-number of boxes] [-V]\n\r"
        "   or   %s <source> [palette] [<-xsize> <-ysize> -B[V]]\n\r        (/? more help)\n\r",
        name, name);
  });
}

}  // namespace nivar
