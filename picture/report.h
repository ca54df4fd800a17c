// What a reader or writer of picture/ has to tell the user. Nothing below
// the programs prints or ends the run: a loader gives back its notes and,
// when it cannot go on, the message to end with; the program prints the
// notes in order and then ends the run with the failure (status 1).
#pragma once

#include <string>
#include <vector>

namespace picture {

struct Report {
  std::vector<std::string> notes;  // each as it is printed, line ends and all
  std::string failure;             // the whole message; empty when the work is done
  bool failed() const { return !failure.empty(); }
};

}  // namespace picture
