// The help pager.
#pragma once

#include "morva/state.h"

namespace morva {

void helpsystem(MorvaState& s, const char* const* pages, const char* const* topics,
                const char* const* syntax);

}  // namespace morva
