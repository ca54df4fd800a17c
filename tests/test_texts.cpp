// What the programs print about themselves and about files, checked for
// what it says: one spelling, and texts true of the programs as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run.h"

using testing_support::read_bytes;
using testing_support::run;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

// Every message that speaks of colors spells the word one way: a true-color
// source's note and the reasons a palette or picture file is refused.
TEST(Texts, OneSpellingOfColor) {
  TempDir dir;
  write_bytes(dir / "PIC.RAW", std::vector<std::uint8_t>(64000, 1));
  write_bytes(dir / "EMPTY.GPL", bytes("GIMP Palette\nName: x\n#\n"));
  write_bytes(dir / "SHORT.PAL", bytes("JASC-PAL\r\n0100\r\n3\r\n1 2 3\r\n"));
  // A PCX header of 8 bits in one plane, with no palette at its end.
  std::vector<std::uint8_t> pcx(128 + 64, 0);
  pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[8] = 7, pcx[10] = 7, pcx[65] = 1;
  pcx[66] = 8;
  write_bytes(dir / "NOPAL.PCX", pcx);
  // A GIF with neither a global nor a local color table.
  write_bytes(dir / "NOTABLE.GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0,    0, 0, ',', 0,
                                    0,   0,   0,   1,   0,   1,   0, 0, 2, 2, 0x44, 1, 0, ';'});
  const std::string granite = testing_support::fixture("truecolor/granite.png");

  struct Case {
    std::string binary;
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {MORVA_BIN, {granite, "/?"}, "is a true-color picture of 2966 colors, 133 at 6 bits"},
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

// The help says what the programs do today: every format they read and
// write, what a target of a picture format gets, and the true-color kinds
// (24-bit PCX among them).
TEST(Texts, HelpTellsTheProgramsAsTheyAre) {
  TempDir dir;
  auto morva = run(MORVA_BIN, {"--help"}, "", dir.path());
  auto usage = run(MORVA_BIN, {}, "", dir.path());
  for (const char* stale :
       {"converts between LBM and raw files", "as long as the file is uncompressed binary",
        "targets of topics 2 to 4 are raw picture files", "[/LBM[U]] [/RAW]",
        "PNG or BMP of 24 or 32 bits"}) {
    EXPECT_EQ(morva.out.find(stale), std::string::npos) << stale;
    EXPECT_EQ(usage.out.find(stale), std::string::npos) << stale;
  }
  for (const char* said :
       {"converts between raw, LBM, PNG, PCX, BMP and GIF files",
        "/LBM[U]|PNG|PCX|BMP|GIF|RAW [target] -Converting files",
        "A target named .LBM .PNG .PCX .BMP or .GIF is written in that format, its",
        "True-color pictures: PNG, BMP, PCX of 24/32 bits, ILBM of 24/32 planes"})
    EXPECT_NE(morva.out.find(said), std::string::npos) << said;
  EXPECT_NE(usage.out.find("/LBM[U]|PNG|PCX|BMP|GIF|RAW [target] -Converting files"),
            std::string::npos);

  for (const char* binary : {NIVAR_BIN, NIVARP_BIN}) {
    auto nivar = run(binary, {"/?"}, "", dir.path());
    EXPECT_EQ(nivar.out.find("Two source formats"), std::string::npos) << binary;
    EXPECT_NE(nivar.out.find("Sources are LBM (PBM or ILBM), PNG, PCX, BMP and GIF files"),
              std::string::npos)
        << binary;
  }
}

// The pager's first screen, menu and introduction, fits 25 rows of 80
// columns, so none of it scrolls away.
TEST(Texts, HelpMenuFitsTwentyFiveRows) {
  auto r = run(MORVA_BIN, {"/?"}, "");
  std::string first = r.out.substr(0, r.out.find("\n\r\xE2\x94\x80"));  // up to the separator
  int rows = 1;
  std::size_t start = 0;
  for (std::size_t at; (at = first.find('\n', start)) != std::string::npos; start = at + 1) {
    ++rows;
    // A carriage return writes over the row from its start.
    std::string line = first.substr(start, at - start);
    for (std::size_t from = 0, cr; from <= line.size(); from = cr + 1) {
      cr = std::min(line.find('\r', from), line.size());
      EXPECT_LT(cr - from, 80u) << line;
    }
  }
  EXPECT_LE(rows, 25);
  EXPECT_NE(first.find("Press 1-6 for detailed help"), std::string::npos);
}
