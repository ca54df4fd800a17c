// The printer: print jobs of text. The real one hands each job to the lpr
// command.
#pragma once

#include <memory>
#include <string_view>

namespace platform {

class Printer {
 public:
  virtual ~Printer() = default;
  // Sends one whole job. False when no printer could be opened; the job is
  // then dropped.
  virtual bool print(std::string_view text) = 0;
};

// The printer of the process: lpr, unless a test installed its own.
Printer& printer();
// Installs a printer (nullptr goes back to lpr); returns the one before.
Printer* install_printer(Printer* replacement);

// lpr as found on PATH, started without a shell, the job on its standard
// input. Its own output goes nowhere, so it cannot disturb the screen.
std::unique_ptr<Printer> make_lpr_printer();

}  // namespace platform
