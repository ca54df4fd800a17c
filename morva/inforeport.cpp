#include "morva/inforeport.h"

#include "morva/analysis.h"
#include "morva/triplets.h"
#include "platform/console.h"

namespace morva {

using platform::cprintf;

namespace {
const char* integrity(bool continuous) { return continuous ? "Continuous" : "Discontinuous"; }
}  // namespace

void inforeport(MorvaState& s, const std::uint8_t* picture, std::uint8_t* palette, int lbm,
                int nfiles) {
  int first = 0, end = 1;
  findpallimits(palette, first, end);

  cprintf("\r%s ", s.sourcename);
  if (lbm == 0 || nfiles == 2) cprintf("& %s ", s.targetname);
  cprintf("characteristics:\n\r");

  int used = nofcolinpic(s, picture, 0, 0);
  int lbmfirst = 0, lbmend = 1;
  if (lbm == 1) findLBMpallimits(s, palette, lbmfirst, lbmend);
  int r = testcipintegrity(s, used);

  cprintf("         ┌ Colors used           : %d", used);
  if (r != 0) {
    cprintf(", range : %d --> %d", r - used, r - 1);
  } else {
    int f = -1, l = -1;
    findfirstandlastentriesinpic(s, f, l);
    cprintf(", within range : %d - %d", f, l);
  }
  cprintf("\n\r Picture ├ Color entry integrity : %s\n\r", integrity(r != 0));

  int v = processtriplets(s, palette, EngineMode::CountOnly, 0, 0, 0);
  cprintf("         └ Redundant entries     : %d\n\r", (v >> 8) & 0xFF);

  int found = nofcolinpal(palette);
  cprintf("         ┌ Colors found          : %d", found);
  bool continuous = end - found == first;
  cprintf(", %srange : %d %s %d", continuous ? "" : "within ", first, continuous ? "-->" : "-",
          end - 1);
  if (lbm == 1)
    cprintf("  [%d --> %d]\n\r", lbmfirst, lbmend - 1);
  else
    cprintf("\n\r");
  cprintf(" Palette ├ Color table integrity : %s\n\r", integrity(continuous));
  cprintf("         └ Redundant triplets    : %d\n\r", v & 0xFF);
}

}  // namespace morva
