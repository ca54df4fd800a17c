// Expectations on the PNG snapshots that the screen writes at each wait for
// a key in graphics mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Expects the snapshot at `path` to be the 320x200 `picture` shown through
// the DAC loaded from `palette`.
void expect_snapshot(const std::string& path, const std::vector<std::uint8_t>& picture,
                     const std::vector<std::uint8_t>& palette);

}  // namespace testing_support
