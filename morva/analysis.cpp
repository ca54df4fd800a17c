#include "morva/analysis.h"
#include "morva/unavailable.h"

namespace morva {
int nofcolinpic(MorvaState&, const std::uint8_t*, int, int) { unavailable("Picture analysis"); }
int nofcolinpal(const std::uint8_t*) { unavailable("Picture analysis"); }
int testcipintegrity(const MorvaState&, int) { unavailable("Picture analysis"); }
void findfirstandlastentriesinpic(const MorvaState&, int&, int&) { unavailable("Picture analysis"); }
void findpallimits(const std::uint8_t*, int&, int&) { unavailable("Picture analysis"); }
void findLBMpallimits(const MorvaState&, std::uint8_t*, int&, int&, int) { unavailable("Picture analysis"); }
}  // namespace morva
