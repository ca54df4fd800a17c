// The help pager.
#pragma once

#include "morva/state.h"

namespace morva {

// The pages' text is held in blocks of the heap; `screen`: the console's
// size at start.
void help_system(RunHeap& heap, const TextInfo& screen, const char* const* pages,
                 const char* const* topics, const char* const* syntax);

}  // namespace morva
