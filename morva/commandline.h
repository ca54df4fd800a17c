// The palette fixer's command line: the command table, the checks of the
// line, the choice of operation and its dispatch.
#pragma once

#include <span>

#include "commandline/parameters.h"
#include "morva/sourceio.h"
#include "morva/state.h"

namespace morva {

using command_line::Parameters;

// When a row of the command table is told from the line.
enum class When {
  BeforeChecks,  // from the whole line, before its length and its switches are checked
  AfterChecks,   // once the line has passed them
};

// One row of the command table: an operation, what names it, what the
// usage screen and the help show of it, and what runs it.
struct Operation {
  When when = When::AfterChecks;
  // The switches that name it, case ignored: "O*" is any switch beginning
  // with O, "PNG" that one alone. A switch no row names is not supported.
  const char* switches = "";
  const char* syntax = nullptr;                // its line on the usage screen and the help menu
  const char* topic = nullptr;                 // the title of its help topic,
  const char* const* page = nullptr;           // and the topic's page
  bool (*takes)(const Parameters&) = nullptr;  // the line has its form
  // What runs it: from the line alone, or on the source, loaded first the
  // same way for every operation that has one.
  void (*run)(MorvaState& s, const Parameters& params) = nullptr;
  void (*run_on_source)(MorvaState& s, const Parameters& params, LoadedSource& source) = nullptr;
  bool takes_key = false;                         // a key entry (/K) goes with it
  TrueColour true_colour = TrueColour::Quantize;  // what it loads of a true-colour source
  int most_files = 2;  // the source and a second name; fitting takes a target as well
};

// The command table, in the order of the usage screen.
std::span<const Operation> operations();

// The row told at that time whose form the line has, or nullptr.
const Operation* find_operation(When when, const Parameters& params);

// The whole run; returns the exit status (every early end unwinds here).
int morva_main(int argc, const char* const* argv);

}  // namespace morva
