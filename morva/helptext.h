// The help pages and the paragraph printed after the pager.
#pragma once

namespace morva {

// Topics of the usage screen and the help menu, each the page of a row of
// the command table (morva/commandline.cpp); help0 is the introduction.
constexpr int TOPICS = 6;
extern const char* const help0;
extern const char* const help1;
extern const char* const help2;
extern const char* const help3;
extern const char* const help4;
extern const char* const help5;
extern const char* const help6;
extern const char* const help_closing;
}  // namespace morva
