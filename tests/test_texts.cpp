// What the programs print about themselves and about files, checked for
// what it says: one spelling, and texts true of the programs as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run.h"

using testing_support::readbytes;
using testing_support::run;
using testing_support::TempDir;
using testing_support::writebytes;

namespace {

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

// Every message that speaks of colors spells the word one way: a true-color
// source's note and the reasons a palette or picture file is refused.
TEST(Texts, OneSpellingOfColor) {
  TempDir dir;
  writebytes(dir / "PIC.RAW", std::vector<std::uint8_t>(64000, 1));
  writebytes(dir / "EMPTY.GPL", bytes("GIMP Palette\nName: x\n#\n"));
  writebytes(dir / "SHORT.PAL", bytes("JASC-PAL\r\n0100\r\n3\r\n1 2 3\r\n"));
  // A PCX header of 8 bits in one plane, with no palette at its end.
  std::vector<std::uint8_t> pcx(128 + 64, 0);
  pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[8] = 7, pcx[10] = 7, pcx[65] = 1;
  pcx[66] = 8;
  writebytes(dir / "NOPAL.PCX", pcx);
  // A GIF with neither a global nor a local color table.
  writebytes(dir / "NOTABLE.GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0,    0, 0, ',', 0,
                                   0,   0,   0,   1,   0,   1,   0, 0, 2, 2, 0x44, 1, 0, ';'});
  const std::string granite = testing_support::fixture("truecolor/granite.png");

  struct Case {
    std::string binary;
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {MORVA_BIN, {granite, "/?"}, "is a true-color picture of 2966 colors, 142 at 6 bits"},
      {NIVAR_BIN, {granite, "OUT.BOX", "-16", "-16", "-1"}, "is a true-color picture of"},
      {MORVA_BIN, {"PIC.RAW", "EMPTY.GPL", "/?"}, "it holds no color!"},
      {MORVA_BIN, {"PIC.RAW", "SHORT.PAL", "/?"}, "it holds fewer colors than it says!"},
      {MORVA_BIN, {"NOPAL.PCX", "/?"}, "it has no 256-color palette at its end!"},
      {MORVA_BIN, {"NOTABLE.GIF", "/?"}, "it has no color table!"},
  };
  for (const auto& c : cases) {
    auto r = run(c.binary, c.args, "", dir.path());
    std::string all = r.out + r.err;
    EXPECT_NE(all.find(c.says), std::string::npos) << c.args[0] << ": " << all;
    EXPECT_EQ(all.find("colour"), std::string::npos) << c.args[0] << ": " << all;
  }
}
