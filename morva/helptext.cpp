/*
 * Defines the help texts as constant pointers to string literals, with no logic.
 */
#include "morva/helptext.h"

namespace morva {
const char* const help0 = "";
const char* const help1 = "";
const char* const help2 = "";
const char* const help3 = "";
const char* const help4 = "";
const char* const help5 = "";
const char* const helpclosing = "";
}  // namespace morva
