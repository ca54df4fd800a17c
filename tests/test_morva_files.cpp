// Loading sources and writing pictures and palettes, prompts answered on
// standard input, and the ways a write can fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/messages.h"
#include "support/run.h"

using testing_support::created;
using testing_support::exists;
using testing_support::LOADING;
using testing_support::read_bytes;
using testing_support::replace_prompt;
using testing_support::run;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

class MorvaFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    pic.resize(64000);
    pal.resize(768);
    for (size_t i = 0; i < pic.size(); ++i) pic[i] = static_cast<std::uint8_t>(i * 13);
    for (size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<std::uint8_t>((i * 5) % 64);
    write_bytes(dir / "pic.raw", pic);
    write_bytes(dir / "pic.pal", pal);
  }
  void old_targets() {
    write_bytes(dir / "OUT.RAW", old);
    write_bytes(dir / "OUT.PAL", old);
  }
  TempDir dir;
  std::vector<std::uint8_t> pic, pal, old = {1, 2, 3};
};

}  // namespace

TEST_F(MorvaFiles, RawInPlaceWritesWithoutAsking) {
  auto r = run(MORVA_BIN, {"PIC.RAW", "/RAW"}, "", dir.path());
  // Printed as the files are named.
  EXPECT_EQ(r.out, LOADING + created("pic.raw") + created("pic.pal"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // The existing files were matched whatever their case, and rewritten.
  EXPECT_EQ(read_bytes(dir / "pic.raw"), pic);
  EXPECT_EQ(read_bytes(dir / "pic.pal"), pal);
  EXPECT_FALSE(exists(dir / "PIC.RAW"));
}

// New files get the names as typed, and the palette's extension the case
// of the typed one.
TEST_F(MorvaFiles, RawToANewTarget) {
  struct Case {
    std::string target, picture, palette;
  } cases[] = {
      {"out.raw", "out.raw", "out.pal"},
      {"OUT2.RAW", "OUT2.RAW", "OUT2.PAL"},
      {"hero.v1.raw", "hero.v1.raw", "hero.v1.pal"},
      {"Mixed.Raw", "Mixed.Raw", "Mixed.Pal"},
      {"noext", "noext", "noext.pal"},
  };
  for (const auto& c : cases) {
    auto r = run(MORVA_BIN, {"pic.raw", "/raw", c.target}, "", dir.path());
    EXPECT_EQ(r.out, LOADING + created(c.picture) + created(c.palette));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_bytes(dir / c.picture), pic) << c.target;
    EXPECT_EQ(read_bytes(dir / c.palette), pal) << c.target;
  }
  // Nothing else was made (the two sources and ten targets).
  EXPECT_EQ(testing_support::folder_names(dir.path()).size(), 12u);
}

TEST_F(MorvaFiles, ExistingTargetsAreAskedAbout) {
  struct Case {
    std::string keys, out, err;
    int status;
    bool picture_written, palette_written;
  } cases[] = {
      {"yy",
       LOADING + replace_prompt("OUT.RAW") + "\r" + created("OUT.RAW") + replace_prompt("OUT.PAL") +
           "\r" + created("OUT.PAL"),
       "", 0, true, true},
      // N leaves the picture alone; the palette prompt still follows.
      {"nY",
       LOADING + replace_prompt("OUT.RAW") + " N\n\r" + replace_prompt("OUT.PAL") + "\r" +
           created("OUT.PAL"),
       "", 0, false, true},
      {"yn",
       LOADING + replace_prompt("OUT.RAW") + "\r" + created("OUT.RAW") + replace_prompt("OUT.PAL") +
           " N\n\r",
       "", 1, true, false},
      {"\x1b", LOADING + replace_prompt("OUT.RAW"), "\r\nUser break!\n\r", 1, false, false},
      {"\x03", LOADING + replace_prompt("OUT.RAW"), "\r\nUser break!\n\r", 1, false, false},
      {"n", LOADING + replace_prompt("OUT.RAW") + " N\n\r" + replace_prompt("OUT.PAL"),
       "\r\nUser break!\n\r", 1, false, false},  // input used up: a break, not a hang
      {"y\n",
       LOADING + replace_prompt("OUT.RAW") + "\r" + created("OUT.RAW") + replace_prompt("OUT.PAL") +
           " N\n\r",
       "", 1, true, false},
  };
  for (const auto& c : cases) {
    old_targets();
    auto r = run(MORVA_BIN, {"PIC.RAW", "/RAW", "OUT.RAW"}, c.keys, dir.path(), {}, 10);
    std::string keys = testing::PrintToString(c.keys);
    EXPECT_EQ(r.out, c.out) << keys;
    EXPECT_EQ(r.err, c.err) << keys;
    EXPECT_EQ(r.status, c.status) << keys;
    EXPECT_EQ(read_bytes(dir / "OUT.RAW"), c.picture_written ? pic : old) << keys;
    EXPECT_EQ(read_bytes(dir / "OUT.PAL"), c.palette_written ? pal : old) << keys;
  }
}

TEST_F(MorvaFiles, NamesInAnyFormFindTheFiles) {
  ASSERT_EQ(mkdir((dir / "Art").c_str(), 0755), 0);
  write_bytes(dir / "Art/pic.raw", pic);
  write_bytes(dir / "Art/pic.pal", pal);
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"./art/PIC.RAW", "/RAW", "OUT1.RAW"}, LOADING + created("OUT1.RAW") + created("OUT1.PAL")},
      {{"ART\\pic.raw", "/RAW", "art\\out2.raw"},
       LOADING + created("Art/out2.raw") + created("Art/out2.pal")},
      {{dir / "art/pic.raw", "/RAW", "OUT3.RAW"},
       LOADING + created("OUT3.RAW") + created("OUT3.PAL")},
  };
  for (const auto& c : cases) {
    auto r = run(MORVA_BIN, c.args, "", dir.path());
    EXPECT_EQ(r.err, "") << c.args[0];
    EXPECT_EQ(r.status, 0) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
  }
  EXPECT_EQ(read_bytes(dir / "OUT1.RAW"), pic);
  EXPECT_EQ(read_bytes(dir / "Art/out2.pal"), pal);  // the folder matched, the new name as typed
  EXPECT_EQ(read_bytes(dir / "OUT3.PAL"), pal);
}

// The extension follows the last dot: two pictures whose names differ
// behind the first dot keep files of their own.
TEST_F(MorvaFiles, NamesWithSeveralDots) {
  ASSERT_EQ(run(MORVA_BIN, {"PIC.RAW", "/LBM", "hero.idle.lbm"}, "", dir.path()).status, 0);
  ASSERT_TRUE(exists(dir / "hero.idle.lbm"));
  write_bytes(dir / "Hero.Walk.LBM", read_bytes(dir / "hero.idle.lbm"));
  auto r = run(MORVA_BIN, {"hero.idle.lbm", "/RAW"}, "", dir.path());
  EXPECT_EQ(r.out, LOADING + "\rDecoding..." + created("hero.idle.raw") + created("hero.idle.pal"));
  EXPECT_EQ(r.status, 0);
  r = run(MORVA_BIN, {"Hero.Walk.LBM", "/RAW"}, "", dir.path());
  EXPECT_EQ(r.out, LOADING + "\rDecoding..." + created("Hero.Walk.RAW") + created("Hero.Walk.PAL"));
  EXPECT_EQ(read_bytes(dir / "hero.idle.raw"), pic);
  EXPECT_EQ(read_bytes(dir / "Hero.Walk.RAW"), pic);
  EXPECT_EQ(read_bytes(dir / "hero.idle.pal"), pal);
  EXPECT_EQ(read_bytes(dir / "Hero.Walk.PAL"), pal);
  // A raw picture's palette, and a target with dots in its name.
  write_bytes(dir / "art.v2.raw", pic);
  write_bytes(dir / "art.v2.pal", pal);
  r = run(MORVA_BIN, {"art.v2.raw", "/RAW", "hero.v1.raw"}, "", dir.path());
  EXPECT_EQ(r.out, LOADING + created("hero.v1.raw") + created("hero.v1.pal"));
}

// Names are not cut: any name the system takes works, a longer one is an
// error that names it.
TEST_F(MorvaFiles, LongNames) {
  const std::string stem(251, 'n');  // with ".raw", 255 characters: the most a name has
  auto r = run(MORVA_BIN, {"pic.raw", "/RAW", stem + ".raw"}, "", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(dir / (stem + ".raw")), pic);
  EXPECT_EQ(read_bytes(dir / (stem + ".pal")), pal);
  r = run(MORVA_BIN, {stem + ".raw", "/?"}, "", dir.path());  // read back under the long name
  EXPECT_EQ(r.status, 0) << r.err;

  const std::string too_long(256, 'x');
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string name;
  } cases[] = {
      {MORVA_BIN, {too_long + ".raw"}, too_long + ".raw"},
      {MORVA_BIN, {"pic.raw", "/RAW", stem + "xx.raw"}, stem + "xx.raw"},
      // the name with an extension added is too long, the typed one not
      {MORVA_BIN, {"pic.raw", "/LBM", stem + "xyz"}, stem + "xyz.lbm"},
      {NIVAR_BIN, {"pic.raw", too_long, "-16", "-16"}, too_long},
      {NIVARP_BIN, {"pic.raw", "dir/" + too_long + "/x", "-16", "-16"}, "dir/" + too_long + "/x"},
  };
  for (const auto& c : cases) {
    auto r = run(c.program, c.args, "", dir.path());
    EXPECT_EQ(r.status, 1) << c.name.size();
    EXPECT_NE(r.err.find("File name " + c.name + " is too long!"), std::string::npos) << r.err;
  }
}

TEST_F(MorvaFiles, AShortSourceStaysShort) {
  write_bytes(dir / "SHORT.RAW", std::vector<std::uint8_t>(pic.begin(), pic.begin() + 1000));
  write_bytes(dir / "SHORT.PAL", std::vector<std::uint8_t>(pal.begin(), pal.begin() + 3));
  auto r = run(MORVA_BIN, {"SHORT.RAW", "/RAW", "OUT.RAW"}, "", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_bytes(dir / "OUT.RAW").size(), 1000u);
  // A 3-byte palette: entry 0 read, every other triplet unused.
  auto written = read_bytes(dir / "OUT.PAL");
  ASSERT_EQ(written.size(), 768u);
  EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.begin() + 3),
            std::vector<std::uint8_t>(pal.begin(), pal.begin() + 3));
  EXPECT_EQ(std::count(written.begin() + 3, written.end(), 0x80), 765);
}

TEST_F(MorvaFiles, FailedWritesLeaveOldFilesAlone) {
  old_targets();
  struct Case {
    std::vector<std::string> command;
    std::string err;
  } cases[] = {
      {{MORVA_BIN, "PIC.RAW", "/RAW", "NOSUCH/OUT.RAW"},
       "\rCan't create target file NOSUCH/OUT.RAW!\n\r"},
      {{MORVA_BIN, "PIC.RAW", "/RAW", "/proc/OUT.RAW"},
       "\rCan't create target file /proc/OUT.RAW!\n\r"},
      // A full disk, played by a file size limit of 20 KB; OUT.RAW exists and is asked about.
      {{"/bin/bash", "-c", "ulimit -f 20; exec \"$0\" \"$@\"", MORVA_BIN, "PIC.RAW", "/RAW",
        "OUT.RAW"},
       "\rCan't create target file OUT.RAW!\n\r"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args(c.command.begin() + 1, c.command.end());
    auto r = run(c.command[0], args, "y", dir.path());
    EXPECT_EQ(r.err, c.err) << c.command.back();
    EXPECT_EQ(r.status, 1) << c.command.back();
  }
  EXPECT_EQ(read_bytes(dir / "OUT.RAW"), old);
  EXPECT_EQ(read_bytes(dir / "OUT.PAL"), old);
  // No temporary file was left behind.
  EXPECT_EQ(testing_support::folder_names(dir.path()).size(), 4u);
}
