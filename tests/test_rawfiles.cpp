// Switches, derived names, and whole-file reads and writes.
#include <gtest/gtest.h>

#include <string>

#include "picture/rawfiles.h"
#include "support/run.h"

using namespace picture;
using testing_support::TempDir;

TEST(TestSwitch, MarksAndAbsolutePaths) {
  struct Case { const char* text; int expected; } cases[] = {
      {"/O", 1}, {"-O", 1}, {"O", 0}, {"", 0}, {"/", 1}, {"-", 1},
      {"/home/me/pic.raw", 0}, {"-/x", 1}, {"pic.raw", 0}, {"/?", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(testswitch(c.text), c.expected) << c.text;
}

TEST(CreateFname, DerivesNames) {
  struct Case { const char* source; int keep; const char* expected; } cases[] = {
      {"pic.raw", 1, "PIC.RAW"},
      {"pic.raw", 0, "PIC"},
      {"..\\ART\\PIC.RAW", 0, "..\\ART\\PIC"},
      {"DIR.OLD\\PIC", 0, "DIR.OLD\\PIC"},
      {"DIR.OLD\\PIC", 1, "DIR.OLD\\PIC"},
      {"PIC.RAW.BAK", 0, "PIC"},
      {"noext", 0, "NOEXT"},
      {"..\\PIC", 0, "..\\PIC"},
      {"./pic.raw", 0, "./PIC"},
      {"../art.v2/pic", 0, "../ART.V2/PIC"},
      {"ART.V2\\PIC", 0, "ART.V2\\PIC"},
      {"/home/me/pic.raw", 0, "/HOME/ME/PIC"},
      {"Ä-ümlaut.raw", 0, "Ä-üMLAUT"},  // only a..z change case
  };
  for (const auto& c : cases) {
    char out[NAMEBUF];
    createfname(c.source, out, c.keep);
    EXPECT_STREQ(out, c.expected) << c.source << " keep " << c.keep;
  }
}

TEST(CreateFname, CutsAtEightyCharactersAndWorksInPlace) {
  std::string longname(100, 'a');
  char out[NAMEBUF];
  createfname(longname.c_str(), out, 1);
  EXPECT_EQ(std::string(out), std::string(80, 'A'));

  // A separator beyond the cut still decides which dot is the extension.
  std::string dotted = "x.y" + std::string(85, 'b') + "/c";
  createfname(dotted.c_str(), out, 0);
  EXPECT_EQ(std::string(out), "X.Y" + std::string(77, 'B'));

  char buffer[NAMEBUF] = "pic.raw";
  createfname(buffer, buffer, 0);
  EXPECT_STREQ(buffer, "PIC");
}

TEST(LoadFromFile, ReadsUpToTheCount) {
  TempDir dir;
  std::vector<std::uint8_t> bytes(70000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  testing_support::writebytes(dir / "BIG.RAW", bytes);
  testing_support::writebytes(dir / "SMALL.RAW", std::vector<std::uint8_t>(1000, 5));
  testing_support::writebytes(dir / "EMPTY.RAW", {});

  std::vector<std::uint8_t> buffer(64000, 0xEE);
  EXPECT_EQ(loadfromfile((dir / "BIG.RAW").c_str(), buffer.data(), 64000), 64000u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.begin()));
  EXPECT_EQ(loadfromfile((dir / "SMALL.RAW").c_str(), buffer.data(), 64000), 1000u);
  EXPECT_EQ(buffer[999], 5);
  EXPECT_EQ(buffer[1000], bytes[1000]);  // the rest stays as it was
  EXPECT_EQ(loadfromfile((dir / "EMPTY.RAW").c_str(), buffer.data(), 64000), 0u);
  EXPECT_EQ(loadfromfile((dir / "MISSING.RAW").c_str(), buffer.data(), 64000), 0u);
}

TEST(SaveToFile, ReplacesALongerFileExactly) {
  TempDir dir;
  testing_support::writebytes(dir / "OUT.RAW", std::vector<std::uint8_t>(5000, 1));
  std::vector<std::uint8_t> data(300, 9);
  EXPECT_EQ(savetofile((dir / "OUT.RAW").c_str(), data.data(), 300), 300u);
  EXPECT_EQ(testing_support::readbytes(dir / "OUT.RAW"), data);
  EXPECT_EQ(savetofile((dir / "NO/SUCH/FOLDER.RAW").c_str(), data.data(), 300), 0u);
}
