#include "morva/inforeport.h"

#include "morva/analysis.h"
#include "platform/console.h"
#include "platform/files.h"

namespace morva {

using platform::cprintf;

namespace {
const char* integrity(bool continuous) { return continuous ? "Continuous" : "Discontinuous"; }
}  // namespace

void inforeport(MorvaState& s, const std::uint8_t* picture, const std::uint8_t* palette, int lbm,
                int nfiles) {
  cprintf("\r%s ", platform::shownname(s.sourcename).c_str());
  if (lbm == 0 || nfiles == 2) cprintf("& %s ", platform::shownname(s.targetname).c_str());
  cprintf("characteristics:\n\r");

  const Characteristics c = characteristics(s, picture, palette, lbm);
  const int r = c.continuousend;
  cprintf("         ┌ Colors used           : %d", c.used);
  if (r != 0)
    cprintf(", range : %d --> %d", r - c.used, r - 1);
  else
    cprintf(", within range : %d - %d", c.firstentry, c.lastentry);
  cprintf("\n\r Picture ├ Color entry integrity : %s\n\r", integrity(r != 0));
  cprintf("         └ Redundant entries     : %d\n\r", c.redundantentries);

  const bool continuous = c.palettecontinuous;
  cprintf("         ┌ Colors found          : %d", c.found);
  cprintf(", %srange : %d %s %d", continuous ? "" : "within ", c.first, continuous ? "-->" : "-",
          c.end - 1);
  if (lbm == 1 && s.lbmsource)
    cprintf("  [%d --> %d]\n\r", c.lbmfirst, c.lbmend - 1);
  else
    cprintf("\n\r");
  cprintf(" Palette ├ Color table integrity : %s\n\r", integrity(continuous));
  cprintf("         └ Redundant triplets    : %d\n\r", c.redundanttriplets);
}

}  // namespace morva
