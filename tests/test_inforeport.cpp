// The characteristics report of "MORVA <source> [palette] /?", byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "morva/inforeport.h"
#include "morva/state.h"
#include "support/image.h"
#include "support/messages.h"
#include "support/palettes.h"
#include "support/run.h"

using namespace testing_support;

using testing_support::LOADING;

namespace {

// The parts of the report that vary from case to case. The used and found strings hold count and
// range together because the wording follows the integrity: "16, range : 0 --> 15" when no entry
// is missing between the ends, "3, within range : 3 - 9" when some are.
struct Report {
  std::string names;
  std::string used, picture_integrity;
  int redundant_entries;
  std::string found, palette_integrity;
  int redundant_triplets;
};

// Puts the fixed frame around the varying parts. The loading message is left out, so a test that
// runs the program puts LOADING in front, while one that calls info_report directly compares this
// text alone.
std::string text(const Report& r) {
  return "\r" + r.names + " characteristics:\n\r" + "         ┌ Colors used           : " + r.used +
         "\n\r" + " Picture ├ Color entry integrity : " + r.picture_integrity + "\n\r" +
         "         └ Redundant entries     : " + std::to_string(r.redundant_entries) + "\n\r" +
         "         ┌ Colors found          : " + r.found + "\n\r" +
         " Palette ├ Color table integrity : " + r.palette_integrity + "\n\r" +
         "         └ Redundant triplets    : " + std::to_string(r.redundant_triplets) + "\n\r";
}

// A palette with entries 0 to 15 in use, distinct through their first component, and the other 240
// free: 0x80 in a triplet's red byte marks it as unused.
Bytes sixteen() {
  Bytes pal(768, 0x80);
  for (int i = 0; i < 16; ++i) set_triplet(pal, i, rgb(i, 2, 3));
  return pal;
}

}  // namespace

TEST(InfoReport, ARawPictureWithItsPalette) {
  TempDir dir;
  write_bytes(dir / "PIC", picture_with({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  write_bytes(dir / "PIC.PAL", sixteen());
  // No palette is named here, so the program pairs PIC with PIC.PAL by itself.
  auto r = run(MORVA_BIN, {"PIC", "/?"}, "", dir.path());
  EXPECT_EQ(r.out, LOADING +
                       "\rPIC & PIC.PAL characteristics:\n\r"
                       "         ┌ Colors used           : 16, range : 0 --> 15\n\r"
                       " Picture ├ Color entry integrity : Continuous\n\r"
                       "         └ Redundant entries     : 0\n\r"
                       "         ┌ Colors found          : 16, range : 0 --> 15\n\r"
                       " Palette ├ Color table integrity : Continuous\n\r"
                       "         └ Redundant triplets    : 0\n\r");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(InfoReport, CountsRangesAndIntegrity) {
  Bytes gap = sixteen();
  // Freeing an entry in the middle leaves 15 in use while the ends stay 0 and 15, which makes the
  // palette discontinuous.
  set_triplet(gap, 5, FREE);
  Bytes odd = sixteen();
  set_triplet(odd, 3, {0x80, 0, 0});      // unused: only the red byte counts
  set_triplet(odd, 20, {0x80, 5, 0x80});  // unused whatever its other bytes hold
  // Red is 0, so this entry is in use and becomes the upper end. The count stays 16: entry 3 drops
  // out and 21 comes in, giving "within range : 0 - 21".
  set_triplet(odd, 21, {0, 0, 1});
  // The second of two equal triplets counts as one redundant triplet whatever the picture holds.
  // It is a redundant entry only when the picture uses both 3 and 8.
  Bytes twins = palette_with({{3, {10, 20, 30}}, {8, {10, 20, 30}}});
  Bytes one(768);  // every triplet black
  std::vector<int> all(256);
  for (int i = 0; i < 256; ++i) all[i] = i;
  std::vector<int> top{250, 251, 252, 253, 254, 255};

  struct Case {
    const char* what;
    Bytes pic, pal;
    Report report;
  } cases[] = {
      {"all 7",
       picture_with({7}),
       sixteen(),
       {"", "1, range : 7 --> 7", "Continuous", 0, "16, range : 0 --> 15", "Continuous", 0}},
      {"3 4 9",
       picture_with({3, 4, 9, 4}),
       sixteen(),
       {"", "3, within range : 3 - 9", "Discontinuous", 0, "16, range : 0 --> 15", "Continuous",
        0}},
      {"250..255",
       picture_with(top),
       sixteen(),
       {"", "6, range : 250 --> 255", "Continuous", 0, "16, range : 0 --> 15", "Continuous", 0}},
      // Only the 1000 bytes of the file are pixels: the zeros behind are not entry 0.
      {"short",
       picture_with({5, 6}, 1000),
       sixteen(),
       {"", "2, range : 5 --> 6", "Continuous", 0, "16, range : 0 --> 15", "Continuous", 0}},
      {"gap",
       picture_with({1}),
       gap,
       {"", "1, range : 1 --> 1", "Continuous", 0, "15, within range : 0 - 15", "Discontinuous",
        0}},
      {"no triplet",
       picture_with({1}),
       Bytes(768, 0x80),
       {"", "1, range : 1 --> 1", "Continuous", 0, "0, within range : 0 - 0", "Discontinuous", 0}},
      {"red byte",
       picture_with({1}),
       odd,
       {"", "1, range : 1 --> 1", "Continuous", 0, "16, within range : 0 - 21", "Discontinuous",
        0}},
      {"twins",
       picture_with({3, 8}),
       twins,
       {"", "2, within range : 3 - 8", "Discontinuous", 1, "2, within range : 3 - 8",
        "Discontinuous", 1}},
      {"twins, one used",
       picture_with({3}),
       twins,
       {"", "1, range : 3 --> 3", "Continuous", 0, "2, within range : 3 - 8", "Discontinuous", 1}},
      // The largest counts still fit their 8 bits.
      {"256 alike",
       picture_with(all),
       one,
       {"", "256, range : 0 --> 255", "Continuous", 255, "256, range : 0 --> 255", "Continuous",
        255}},
  };
  // Not const, because each pass fills in the names the table leaves empty, once for each of the
  // two runs.
  for (auto& c : cases) {
    TempDir dir;
    write_bytes(dir / "PIC.RAW", c.pic);
    write_bytes(dir / "PIC.PAL", c.pal);
    c.report.names = "PIC.RAW & PIC.PAL";
    auto r = run(MORVA_BIN, {"pic.raw", "/?"}, "", dir.path());
    EXPECT_EQ(r.out, LOADING + text(c.report)) << c.what;
    EXPECT_EQ(r.status, 0) << c.what;

    // The same report with the palette named: its name as typed, uppercased.
    write_bytes(dir / "OTHER", c.pal);
    // PIC.PAL is still in the folder with the same bytes, so only the name in the heading tells
    // which palette was taken.
    c.report.names = "PIC.RAW & OTHER";
    r = run(MORVA_BIN, {"pic.raw", "other", "-?"}, "", dir.path());
    EXPECT_EQ(r.out, LOADING + text(c.report)) << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
  }
}

TEST(InfoReport, AnLbmSourceShowsTheEstimate) {
  // A full palette: a black run 0..15, then distinct triplets with one
  // identical pair at 48/49 behind the last entry used (40).
  Bytes pal(768);
  // Green separates the blocks of 64 in which red repeats: entry 16 gets (16, 1, 5) and entry 80
  // gets (16, 9, 5). It is at least 1, so none of these matches the black run.
  for (int i = 16; i < 256; ++i) set_triplet(pal, i, rgb(i % 64, i / 64 * 8 + 1, 5));
  set_triplet(pal, 49, triplet_at(pal, 48));
  std::vector<int> entries;
  for (int e = 20; e <= 40; ++e) entries.push_back(e);
  Bytes pic = picture_with(entries);

  // The palette name is set for both cases, yet it appears in the heading only when the file count
  // is 2.
  struct Case {
    int file_count;
    const char* names;
  } cases[] = {
      {1, "PIC.LBM"},
      {2, "PIC.LBM & OTHER.PAL"},
  };
  for (const auto& c : cases) {
    InProcess io;
    morva::LoadedSource source;
    source.name = "PIC.LBM";
    source.palette_name = "OTHER.PAL";
    source.loaded = 64000;
    source.format = picture::PictureFormat::Lbm;
    source.palette_source = morva::PaletteSource::Inside;
    source.picture = testing_support::source_image(pic, pal);
    morva::info_report(source, c.file_count);
    // The bracketed estimate starts behind the black run and stops before the pair at 48/49, so it
    // covers 16 to 47 although the picture uses only 20 to 40. The 16 redundant triplets are 15
    // repeats of black plus one from the pair.
    Report expected{c.names,
                    "21, range : 20 --> 40",
                    "Continuous",
                    0,
                    "256, range : 0 --> 255  [16 --> 47]",
                    "Continuous",
                    16};
    EXPECT_EQ(io.console.out, text(expected)) << c.file_count;
    EXPECT_EQ(Bytes(source.picture.palette, source.picture.palette + 768), pal)
        << "the report only reads the palette";
  }
}
