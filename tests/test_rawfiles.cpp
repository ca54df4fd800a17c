// Derived names, and whole-file reads and writes.
#include <gtest/gtest.h>

#include <string>

#include "picture/filenames.h"
#include "picture/rawfiles.h"
#include "support/run.h"

using namespace picture;
using testing_support::TempDir;

TEST(FileNames, StemAndExtension) {
  struct Case {
    const char* name;
    const char* stem;
    const char* extension;
  } cases[] = {
      {"pic.raw", "pic", "raw"},
      {"hero.idle.lbm", "hero.idle", "lbm"},
      {"PIC.RAW.BAK", "PIC.RAW", "BAK"},
      {"../art.v2/pic", "../art.v2/pic", ""},
      {"ART.V2\\PIC", "ART.V2\\PIC", ""},
      {"..\\art\\pic.raw", "..\\art\\pic", "raw"},
      {"/home/me/pic.raw", "/home/me/pic", "raw"},
      {"pic.", "pic", ""},
      {".hidden", ".hidden", ""},
      {".hidden.raw", ".hidden", "raw"},
      {"..", "..", ""},
      {"dir/..", "dir/..", ""},
      {"\xc3\x84-\xc3\xbcmlaut.Raw", "\xc3\x84-\xc3\xbcmlaut", "Raw"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stem(c.name), c.stem) << c.name;
    EXPECT_EQ(extension(c.name), c.extension) << c.name;
  }
  // Case is ignored on both sides, but the whole last extension must match: "pic.lbm.raw" counts
  // as raw, and "lbm" without a dot has none.
  EXPECT_TRUE(has_extension("art.V2.Lbm", "LBM"));
  EXPECT_TRUE(has_extension("PIC.pal", "pal"));
  EXPECT_FALSE(has_extension("pic.lbm.raw", "LBM"));
  EXPECT_FALSE(has_extension("lbm", "LBM"));
  EXPECT_FALSE(has_extension("pic.lb", "LBM"));
}

// The case of the extension passed in is ignored. Letters follow the old extension place by place,
// so "Raw" turns PAL into "Pal"; without letters there, the name decides, and with none at all the
// result is lower case.
TEST(FileNames, AddedExtensionsTakeTheTypedCase) {
  struct Case {
    const char* name;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"pic.raw", "PAL", "pic.pal"},
      {"PIC.RAW", "pal", "PIC.PAL"},
      {"Pic.Raw", "PAL", "Pic.Pal"},
      {"hero.idle.lbm", "RAW", "hero.idle.raw"},
      {"hero.v1.RAW", "PAL", "hero.v1.PAL"},
      {"out", "LBM", "out.lbm"},
      {"OUT", "LBM", "OUT.LBM"},
      {"Out", "LBM", "Out.lbm"},
      {"ART/out", "LBM", "ART/out.lbm"},  // the last component decides
      {"art/OUT", "LBM", "art/OUT.LBM"},
      {"123", "LBM", "123.lbm"},
      {"PIC.1", "PAL", "PIC.PAL"},      // an extension without letters
      {"tiles.B", "PAL", "tiles.PAL"},  // the last letter's case goes on
      {"pic.", "PAL", "pic.pal"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_extension(c.name, c.ext), c.expected) << c.name;
}

TEST(LoadFromFile, ReadsUpToTheCount) {
  TempDir dir;
  std::vector<std::uint8_t> bytes(70000);
  // The pattern repeats every 256 bytes; byte 1000 is 7000 mod 256 = 88, which can't be mistaken
  // for the 5s of SMALL.RAW.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  testing_support::write_bytes(dir / "BIG.RAW", bytes);
  testing_support::write_bytes(dir / "SMALL.RAW", std::vector<std::uint8_t>(1000, 5));
  testing_support::write_bytes(dir / "EMPTY.RAW", {});

  // The reads share this buffer, so their order matters: the check past SMALL.RAW's end expects
  // what BIG.RAW left there.
  std::vector<std::uint8_t> buffer(64000, 0xEE);
  EXPECT_EQ(load_from_file((dir / "BIG.RAW").c_str(), buffer.data(), 64000), 64000u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.begin()));
  EXPECT_EQ(load_from_file((dir / "SMALL.RAW").c_str(), buffer.data(), 64000), 1000u);
  EXPECT_EQ(buffer[999], 5);
  EXPECT_EQ(buffer[1000], bytes[1000]);  // the rest stays as it was
  EXPECT_EQ(load_from_file((dir / "EMPTY.RAW").c_str(), buffer.data(), 64000), 0u);
  // A missing file returns 0 just as an empty one does, so the count alone can't tell them apart.
  EXPECT_EQ(load_from_file((dir / "MISSING.RAW").c_str(), buffer.data(), 64000), 0u);
}

TEST(SaveToFile, ReplacesALongerFileExactly) {
  TempDir dir;
  // The old file is longer than the new data, so a tail left behind would show in the comparison.
  testing_support::write_bytes(dir / "OUT.RAW", std::vector<std::uint8_t>(5000, 1));
  std::vector<std::uint8_t> data(300, 9);
  EXPECT_EQ(save_to_file((dir / "OUT.RAW").c_str(), data.data(), 300), 300u);
  EXPECT_EQ(testing_support::read_bytes(dir / "OUT.RAW"), data);
  // Missing folders are not created; the save reports 0 bytes.
  EXPECT_EQ(save_to_file((dir / "NO/SUCH/FOLDER.RAW").c_str(), data.data(), 300), 0u);
}
