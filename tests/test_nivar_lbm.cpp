// The box cutters with an LBM source: the grid's worth of boxes, the
// palette offer, and the views.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "picture/lbm.h"
#include "picture/vga.h"
#include "platform/exit.h"
#include "support/messages.h"
#include "support/nivar.h"
#include "support/run.h"

using testing_support::boxescreated;
using testing_support::BOXLOADING;
using testing_support::created;
using testing_support::exists;
using testing_support::readbytes;
using testing_support::run;
using testing_support::TempDir;
using testing_support::writebytes;

namespace {

const std::string kLbm = "lbm/astronaut.grafx2-pbm.LBM";

std::string offer(const std::string& name, bool notice) {
  return std::string("\n\n\r") + (notice ? "(A palette file by the same name exists!)" : "") +
         "Do you want to create a palette file " + name + "? (Y/N)";
}

class NivarLbm : public ::testing::Test {
 protected:
  void SetUp() override {
    writebytes(dir / "PIC.LBM", testing_support::readfixture(kLbm));
    pic = testing_support::readfixture("pics/astronaut.RAW");
    pal = testing_support::readfixture("pics/astronaut.PAL");
    ASSERT_EQ(pic.size(), 64000u);
  }
  TempDir dir;
  std::vector<std::uint8_t> pic, pal;
};

}  // namespace

TEST_F(NivarLbm, CutsTheWholeGridAndOffersThePalette) {
  const std::string report =
      BOXLOADING +
      "\rPicture dimensions are not equally divisible by the box dimensions you "
      "chose!\n\r--> Discarding lowermost 8-pixel y-margin.\n\r\r----> Processed picture size: "
      "320 x 192 pixels.\n\n\r";
  struct Case {
    std::vector<std::string> args;
    std::string keys, target, palname;
    bool oldpalette, written;
  } cases[] = {
      // New names take the case of the typed one.
      {{"pic.lbm", "-32", "-32"}, "y", "pic.raw", "pic.pal", false, true},
      {{"PIC.LBM", "-32", "-32"}, "n", "PIC.RAW", "PIC.PAL", false, false},
      {{"PIC.LBM", "-32", "-32"}, "", "PIC.RAW", "PIC.PAL", false, false},
      {{"PIC.LBM", "out.box", "-32", "-32"}, "Y", "out.box", "out.pal", true, true},
      {{"PIC.LBM", "OUT.BOX", "-32", "-32"}, "x", "OUT.BOX", "OUT.PAL", true, false},
  };
  const std::vector<std::uint8_t> old = {1, 2, 3};
  for (const auto& c : cases) {
    std::string line = testing::PrintToString(c.args) + " keys " + testing::PrintToString(c.keys);
    for (auto name :
         {"PIC.RAW", "PIC.PAL", "OUT.BOX", "OUT.PAL", "pic.raw", "pic.pal", "out.box", "out.pal"})
      std::filesystem::remove(dir / name);
    if (c.oldpalette) writebytes(dir / c.palname, old);
    auto r = run(NIVAR_BIN, c.args, c.keys, dir.path());
    EXPECT_EQ(r.out, report + boxescreated(c.target, 60, 32, 32) + offer(c.palname, c.oldpalette) +
                         (c.written ? created(c.palname) : " N\n\r"))
        << line;
    EXPECT_EQ(r.err, "") << line;
    EXPECT_EQ(r.status, 0) << line;
    EXPECT_EQ(readbytes(dir / c.target).size(), 61440u) << line;
    if (c.written) {
      EXPECT_EQ(readbytes(dir / c.palname), pal) << line;
    } else {
      EXPECT_EQ(exists(dir / c.palname), c.oldpalette) << line;
      if (c.oldpalette) {
        EXPECT_EQ(readbytes(dir / c.palname), old) << line;
      }
    }
  }
  // The boxes are the picture's: the first box row of the first box.
  auto boxes = readbytes(dir / "OUT.BOX");
  EXPECT_EQ(std::vector<std::uint8_t>(boxes.begin(), boxes.begin() + 32),
            std::vector<std::uint8_t>(pic.begin(), pic.begin() + 32));
}

TEST_F(NivarLbm, AGivenNumberAboveTheGridAndFilesThatAreNoLbm) {
  writebytes(dir / "NOT.LBM", std::vector<std::uint8_t>(5000, 'x'));
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
    int status;
  } cases[] = {
      {{"PIC.LBM", "OUT.BOX", "-32", "-32", "-61", "-V"},
       BOXLOADING +
           "\rVertical mode is ON.\n\r\rPicture dimensions are not equally divisible by "
           "the box dimensions you chose!\n\r--> Discarding lowermost 8-pixel y-margin.\n\r\r----> "
           "Processed picture size: 320 x 192 pixels.\n\n\r" +
           boxescreated("OUT.BOX", 60, 32, 32) + offer("OUT.PAL", false) + " N\n\r",
       "",
       0},
      {{"PIC.LBM", "OUT.BOX", "-32", "-32", "-63"},
       BOXLOADING,
       "\rToo many boxes specified!\n\r",
       1},
      {{"PIC.LBM", "PIC.PAL"}, BOXLOADING, "\rPalette file is not needed with .LBM files!\n\r", 1},
      // A readable file that is no LBM file is refused as the palette fixer refuses it.
      {{"NOT.LBM", "-16", "-16"}, BOXLOADING, "\rNOT.LBM is not a valid LBM file!\n\r", 1},
      {{"NOT.LBM", "OUT.BOX", "-16", "-16"},
       BOXLOADING,
       "\rNOT.LBM is not a valid LBM file!\n\r",
       1},
  };
  for (const auto& c : cases) {
    std::string line = testing::PrintToString(c.args);
    auto r = run(NIVAR_BIN, c.args, "", dir.path());
    EXPECT_EQ(r.out, c.out) << line;
    EXPECT_EQ(r.err, c.err) << line;
    EXPECT_EQ(r.status, c.status) << line;
  }
}

TEST_F(NivarLbm, ViewsShowThePictureWithItsOwnPalette) {
  for (auto sizes : {std::vector<std::string>{}, {"-320", "-200", "-B"}}) {
    std::vector<std::string> args = {dir / "PIC.LBM"};
    args.insert(args.end(), sizes.begin(), sizes.end());
    auto r = testing_support::nivarrun(nivar::Layout::Linear, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::vector<std::uint8_t>(picture::vga().memory, picture::vga().memory + 64000), pic);
    EXPECT_EQ(std::vector<std::uint8_t>(picture::vga().dac, picture::vga().dac + 768), pal);
  }
}
