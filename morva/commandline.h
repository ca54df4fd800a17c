// The palette fixer's command line: checks, choice of operation, dispatch.
#pragma once

namespace morva {

// The whole run; returns the exit status (every early end unwinds here).
int morvamain(int argc, const char* const* argv);

}  // namespace morva
