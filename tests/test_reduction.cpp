// Color reduction: its checks, the merges of the closest colors, the preview
// with its two palettes, and the accept question.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "morva/analysis.h"
#include "morva/optimize.h"
#include "morva/reduction.h"
#include "morva/state.h"
#include "picture/vga.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "support/image.h"
#include "support/messages.h"
#include "support/palettes.h"
#include "support/run.h"
#include "support/snapshot.h"

using testing_support::ACCEPT;
using testing_support::Bytes;
using testing_support::created;
using testing_support::exists;
using testing_support::expect_snapshot;
using testing_support::indexed_with;
using testing_support::LOADING;
using testing_support::read_bytes;
using testing_support::REDUCED_PREVIEW;
using testing_support::run;
using testing_support::TempDir;
using testing_support::Triplet;
using testing_support::triplet_at;
using testing_support::write_bytes;

namespace {

std::string question(int redundant) {
  return "\rPicture has " + std::to_string(redundant) +
         " redundant entries. Include these in the color reduction? (Y/N)";
}

// Eight colors, every channel different from the others.
const std::vector<Triplet> EIGHT = {{0, 10, 20},  {8, 50, 3},   {16, 30, 40}, {24, 5, 12},
                                    {32, 44, 60}, {40, 20, 33}, {48, 60, 7},  {56, 1, 50}};

using Source = testing_support::Indexed;

std::set<int> entries_used(const Bytes& raw) { return std::set<int>(raw.begin(), raw.end()); }

// What every reduction leaves: the pixels keep their places (one old entry,
// one new entry), each new color is a color the picture had, the colors are
// packed from entry 0 and the rest of the palette is unused.
void expect_reduced(const Source& before, const Source& after, int colors) {
  ASSERT_EQ(after.raw.size(), before.raw.size());
  ASSERT_EQ(after.pal.size(), 768u);
  std::map<int, int> follows;
  std::set<Triplet> old_colors;
  for (size_t i = 0; i < before.raw.size(); ++i) {
    auto [it, fresh] = follows.emplace(before.raw[i], after.raw[i]);
    ASSERT_EQ(it->second, after.raw[i]) << "pixel " << i << " left its color group";
    old_colors.insert(triplet_at(before.pal, before.raw[i]));
  }
  std::set<int> used = entries_used(after.raw);
  EXPECT_EQ(static_cast<int>(used.size()), colors);
  for (int e = 0; e < 256; ++e) {
    if (e < colors) {
      EXPECT_TRUE(used.count(e)) << "entry " << e;
      EXPECT_TRUE(old_colors.count(triplet_at(after.pal, e))) << "entry " << e;
    } else {
      EXPECT_EQ(after.pal[3 * e], 0x80) << "entry " << e;
    }
  }
}

class Reduction : public ::testing::Test {
 protected:
  void put(const Source& s, const std::string& stem = "PIC") {
    write_bytes(dir / (stem + ".RAW"), s.raw);
    write_bytes(dir / (stem + ".PAL"), s.pal);
  }
  Source get(const std::string& stem = "PIC") {
    return {read_bytes(dir / (stem + ".RAW")), read_bytes(dir / (stem + ".PAL"))};
  }
  TempDir dir;
};

}  // namespace

TEST_F(Reduction, CasesThroughTheProgram) {
  Source eight = indexed_with(EIGHT, 8);
  Source twenty = indexed_with(
      [] {
        std::vector<Triplet> t;
        for (int i = 0; i < 20; ++i)
          t.push_back({static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(60 - i * 2),
                       static_cast<std::uint8_t>(i)});
        return t;
      }(),
      16);
  // Entries 5, 6, 7 repeat 1, 2, 3; in the other, entry 7 repeats 2.
  Source redundant3 = indexed_with(
      {EIGHT[0], EIGHT[1], EIGHT[2], EIGHT[3], EIGHT[4], EIGHT[1], EIGHT[2], EIGHT[3]}, 8);
  Source redundant1 = indexed_with(
      {EIGHT[0], EIGHT[1], EIGHT[2], EIGHT[3], EIGHT[4], EIGHT[5], EIGHT[6], EIGHT[2]}, 8);

  const std::string accepted =
      REDUCED_PREVIEW + "\r" + ACCEPT + "\r" + created("PIC.RAW") + created("PIC.PAL");
  struct Case {
    const char* what;
    const Source& source;
    std::vector<std::string> args;
    std::string keys, out, err;
    int status;
    int colors;  // colors of the picture written; 0: nothing written
    // clang-format off
  } cases[] = {
      {"optimized data first, before n", twenty, {"PIC.RAW", "/R:0"}, "", LOADING,
       "\rColor reduction can only be performed on optimized picture data!\n\r", 1, 0},
      {"n of 0", eight, {"PIC.RAW", "/R:0"}, "", LOADING,
       "\rThe minimum number of reduced colors you can specify is 1!\n\r", 1, 0},
      {"n above the colors used", eight, {"PIC.RAW", "/R:10"}, "", LOADING,
       "\rThe maximum number of reduced colors you can specify for this picture is 8!\n\r", 1, 0},
      // Seven merges are all there are: one color is left.
      {"n of all the colors", eight, {"PIC.RAW", "/R:8"}, "\x1by", LOADING + accepted, "", 0, 1},
      {"redundant entries are all of it", redundant3, {"PIC.RAW", "/R:3"}, "y",
       LOADING + question(3) + "\r" +
           "\r3 colors were reduced from redundant entries! Picture quality didn't change!\n\r" +
           created("PIC.RAW") + created("PIC.PAL"), "", 0, 5},
      {"one redundant entry and two merges", redundant1, {"PIC.RAW", "/R:3"}, "y\x1by",
       LOADING + question(1) + "\r" + accepted, "", 0, 5},
      {"redundant entries left out", redundant1, {"PIC.RAW", "/R:1"}, "n\x1by",
       LOADING + question(1) + "\r" + accepted, "", 0, 7},
      {"/RR is /R", eight, {"PIC.RAW", "/rr:2"}, "\x1by", LOADING + accepted, "", 0, 6},
      {"Ctrl-C skips the viewing too", eight, {"PIC.RAW", "/R:2"}, "\x03y", LOADING + accepted,
       "", 0, 6},
      {"N at the accept question", eight, {"PIC.RAW", "/R:2"}, "\x1bn",
       LOADING + REDUCED_PREVIEW + "\r" + ACCEPT + " N\n\r", "", 1, 0},
      {"ESC at the accept question", eight, {"PIC.RAW", "/R:2"}, "\x1b\x1b",
       LOADING + REDUCED_PREVIEW + "\r" + ACCEPT, "\r\nUser break!\n\r", 1, 0},
      {"ESC at the redundancy question", redundant1, {"PIC.RAW", "/R:3"}, "\x1b",
       LOADING + question(1), "\r\nUser break!\n\r", 1, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    put(c.source);
    auto r = run(MORVA_BIN, c.args, c.keys, dir.path(), {}, 10);
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
    Source after = get();
    if (c.colors == 0) {
      EXPECT_EQ(after.raw, c.source.raw) << c.what;
      EXPECT_EQ(after.pal, c.source.pal) << c.what;
    } else {
      SCOPED_TRACE(c.what);
      expect_reduced(c.source, after, c.colors);
    }
  }
}

TEST_F(Reduction, RedundantEntriesAloneLeaveThePictureAsItLooked) {
  Source redundant3 = indexed_with(
      {EIGHT[0], EIGHT[1], EIGHT[2], EIGHT[3], EIGHT[4], EIGHT[1], EIGHT[2], EIGHT[3]}, 8);
  put(redundant3);
  ASSERT_EQ(run(MORVA_BIN, {"PIC.RAW", "/R:3"}, "y", dir.path()).status, 0);
  Source after = get();
  for (size_t i = 0; i < after.raw.size(); ++i)
    ASSERT_EQ(triplet_at(after.pal, after.raw[i]), triplet_at(redundant3.pal, redundant3.raw[i]))
        << "pixel " << i;
}

TEST_F(Reduction, ATargetLeavesTheSourceAlone) {
  Source eight = indexed_with(EIGHT, 8);
  put(eight);
  put(eight, "OUT");  // both files exist: both are asked about
  auto r = run(MORVA_BIN, {"PIC.RAW", "/R:2", "OUT.RAW"}, "\x1byyy", dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(get().raw, eight.raw);
  EXPECT_EQ(get().pal, eight.pal);
  expect_reduced(eight, get("OUT"), 6);

  // N at the accept question: neither the source nor the target is touched.
  put(eight, "OUT");
  r = run(MORVA_BIN, {"PIC.RAW", "/R:2", "OUT.RAW"}, "\x1bn", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(get().raw, eight.raw);
  EXPECT_EQ(get("OUT").raw, eight.raw);
  EXPECT_EQ(get("OUT").pal, eight.pal);
}

// Only neighbours in the sort order are compared. A and C are the closest
// pair, but in red order B stands between them:
//   red   (R,G,B): A(10,0,30)  B(11,63,40) C(20,1,20)  A-B 74, B-C 91: B takes A's color
//   green (G,B,R): A  C  B                             A-C 21, C-B 91: C takes A's color
//   blue  (B,R,G): C  A  B                             C-A 21, A-B 74: A takes C's color
TEST_F(Reduction, MergesTheClosestNeighboursInTheComponentOrder) {
  const Triplet A{10, 0, 30}, B{11, 63, 40}, C{20, 1, 20};
  Source three = indexed_with({A, B, C}, 3);
  struct Case {
    const char* sw;
    std::array<Triplet, 3> shown;  // what entries 0, 1, 2 show afterwards
  } cases[] = {
      {"/R:1", {A, A, C}},
      {"/RG:1", {A, B, A}},
      {"/RB:1", {C, B, C}},
  };
  for (const auto& c : cases) {
    put(three);
    ASSERT_EQ(run(MORVA_BIN, {"PIC.RAW", c.sw}, "\x1by", dir.path()).status, 0) << c.sw;
    Source after = get();
    expect_reduced(three, after, 2);
    for (int e = 0; e < 3; ++e) {
      auto pixel = std::find(three.raw.begin(), three.raw.end(), e) - three.raw.begin();
      EXPECT_EQ(triplet_at(after.pal, after.raw[pixel]), c.shown[e]) << c.sw << " entry " << e;
    }
  }
}

namespace {

int distance(const Triplet& a, const Triplet& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// The greedy merge, on the distinct colors themselves: keep them sorted with
// the chosen component first; n times the neighbouring pair of least
// distance (the first such pair on a tie) becomes one color, the first's.
std::map<Triplet, Triplet> closest_merges(std::set<Triplet> colors, int component, int n) {
  auto key = [component](const Triplet& t) {
    return std::array<int, 3>{t[component], t[(component + 1) % 3], t[(component + 2) % 3]};
  };
  struct Group {
    Triplet color;
    std::vector<Triplet> members;
  };
  std::vector<Group> groups;
  for (const auto& t : colors) groups.push_back({t, {t}});
  std::sort(groups.begin(), groups.end(),
            [&](const Group& a, const Group& b) { return key(a.color) < key(b.color); });
  for (int step = 0; step < n && groups.size() > 1; ++step) {
    size_t best = 0;
    for (size_t i = 1; i + 1 < groups.size(); ++i)
      if (distance(groups[i].color, groups[i + 1].color) <
          distance(groups[best].color, groups[best + 1].color))
        best = i;
    auto& into = groups[best].members;
    into.insert(into.end(), groups[best + 1].members.begin(), groups[best + 1].members.end());
    groups.erase(groups.begin() + static_cast<long>(best) + 1);
  }
  std::map<Triplet, Triplet> result;
  for (const auto& g : groups)
    for (const auto& m : g.members) result[m] = g.color;
  return result;
}

}  // namespace

// The way a user goes: /O first, then /R. Five merges of a drawing of 250
// colors, in each component order.
TEST_F(Reduction, FiveMergesOfARealPictureInEachComponentOrder) {
  Source wizard{testing_support::read_fixture("pics/wizard.RAW"),
                testing_support::read_fixture("pics/wizard.PAL")};
  ASSERT_EQ(wizard.raw.size(), 64000u);
  std::set<Triplet> colors;
  for (auto e : wizard.raw) colors.insert(triplet_at(wizard.pal, e));
  ASSERT_EQ(colors.size(), 250u);

  std::vector<Source> results;
  int component = 0;
  for (const char* sw : {"/R:5", "/RG:5", "/RB:5"}) {
    put(wizard);
    ASSERT_EQ(run(MORVA_BIN, {"PIC.RAW", "/O"}, "", dir.path()).status, 0);
    Source optimized = get();
    ASSERT_EQ(run(MORVA_BIN, {"PIC.RAW", sw}, "\x1by", dir.path()).status, 0) << sw;
    Source after = get();
    expect_reduced(optimized, after, 245);
    auto expected = closest_merges(colors, component++, 5);
    for (size_t i = 0; i < after.raw.size(); ++i)
      ASSERT_EQ(triplet_at(after.pal, after.raw[i]),
                expected.at(triplet_at(wizard.pal, wizard.raw[i])))
          << sw << " pixel " << i;
    results.push_back(after);
  }
  // The three orders merge different colors on this picture.
  EXPECT_NE(results[0].raw, results[1].raw);
  EXPECT_NE(results[0].raw, results[2].raw);
  EXPECT_NE(results[1].raw, results[2].raw);
}

// What the user looked at: after /O, /R:40 shows the picture in its old
// colors, after SPACE in the new ones, after SPACE again in the old ones.
TEST_F(Reduction, PreviewSnapshotsShowTheOldColorsThenTheNew) {
  put({testing_support::read_fixture("pics/wizard.RAW"),
       testing_support::read_fixture("pics/wizard.PAL")});
  ASSERT_EQ(run(MORVA_BIN, {"PIC.RAW", "/O"}, "", dir.path()).status, 0);
  Source optimized = get();

  std::string shots = dir / "shots";
  auto r =
      run(MORVA_BIN, {"PIC.RAW", "/R:40"}, "\r  \ry", dir.path(), {"VGA13H_SNAPSHOT=" + shots});
  EXPECT_EQ(r.out, LOADING + REDUCED_PREVIEW + "\r" + ACCEPT + "\r" + created("PIC.RAW") +
                       created("PIC.PAL"));
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.status, 0);
  Source after = get();
  expect_reduced(optimized, after, 210);

  // The new colors on the old picture data: each old entry shows the
  // color its pixels have in the picture written.
  Bytes reduced = optimized.pal;
  for (size_t i = 0; i < after.raw.size(); ++i)
    std::copy_n(after.pal.begin() + 3 * after.raw[i], 3, reduced.begin() + 3 * optimized.raw[i]);
  ASSERT_NE(reduced, optimized.pal);
  expect_snapshot(shots + "/0001.png", optimized.raw, optimized.pal);
  expect_snapshot(shots + "/0002.png", optimized.raw, reduced);
  expect_snapshot(shots + "/0003.png", optimized.raw, optimized.pal);
  EXPECT_FALSE(exists(shots + "/0004.png"));
}

// ESC at "When ready": no graphics at all.
TEST_F(Reduction, EscapeAtTheReadyPromptShowsNothing) {
  put(indexed_with(EIGHT, 8));
  std::string shots = dir / "shots";
  auto r = run(MORVA_BIN, {"PIC.RAW", "/R:1"}, "\x1by", dir.path(), {"VGA13H_SNAPSHOT=" + shots});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(exists(shots + "/0001.png"));
}

namespace {

// What the VGA showed at a wait for a key.
struct Seen {
  int mode;
  Bytes dac, memory;
};

void see(std::vector<Seen>& seen) {
  const picture::Vga& v = picture::vga();
  seen.push_back({v.mode, Bytes(v.dac, v.dac + 768), Bytes(v.memory, v.memory + 64000)});
}

// Runs the reduction in-process as the command line does.
int reduce(morva::RunHeap& heap, Source& source, int n, std::uint8_t** new_palette,
           morva::ConversionTable& conversion) {
  // Nothing of an earlier test may pass for this one's screen.
  picture::vga() = picture::Vga{};
  return platform::run_program([&] {
    morva::UsageTable usage;
    int used = morva::count_picture_colours(usage, source.raw.data(), 64000, n, 0);
    const picture::Image image = testing_support::source_image(source.raw, source.pal);
    *new_palette =
        morva::reduce_colors(heap, image, 64000, usage, source.pal.data(), n, 0, used, conversion);
  });
}

// Entries 0..9 used; 8 and 9 have unused triplets, and entry 12, which the
// picture does not use, has one in use.
Source with_unused_triplets() {
  Source s = indexed_with(EIGHT, 10);
  s.pal[3 * 12] = 63, s.pal[3 * 12 + 1] = 62, s.pal[3 * 12 + 2] = 61;
  return s;
}

}  // namespace

TEST(ReductionPreview, ShowsTheSourcePaletteThenTogglesToTheReducedOne) {
  Source source = with_unused_triplets();
  testing_support::InProcess io;
  testing_support::CodeKeyboard codes(std::string_view("\r  \ry"));
  std::vector<Seen> seen;
  testing_support::WatchingKeyboard keys(codes, [&] { see(seen); });
  testing_support::KeyboardInstalled installed(keys);
  morva::RunHeap heap;
  std::uint8_t* new_palette = nullptr;
  morva::ConversionTable conversion{};
  ASSERT_EQ(reduce(heap, source, 2, &new_palette, conversion), 0) << io.console.err;
  ASSERT_EQ(seen.size(), 5u);

  EXPECT_EQ(seen[0].mode, 3);  // "When ready, press any other key."
  const Bytes& shown = seen[1].memory;
  EXPECT_EQ(seen[1].mode, 0x13);
  EXPECT_EQ(shown, source.raw);
  EXPECT_EQ(seen[1].dac, source.pal);  // first the source palette
  const Bytes& preview = seen[2].dac;  // SPACE: the reduced colors
  EXPECT_NE(preview, source.pal);
  EXPECT_EQ(seen[3].dac, source.pal);  // SPACE: back to the source palette
  EXPECT_EQ(seen[4].mode, 3);          // the accept question, in text

  // Through the preview palette every pixel shows the color that the new
  // picture gives it; entries the picture does not use keep their triplets.
  picture::Image made;
  platform::run_program([&] {
    made = morva::build_new_picture(heap, testing_support::source_image(source.raw), 64000,
                                    conversion, 0);
  });
  ASSERT_EQ(made.indices.size(), 64000u);
  const std::uint8_t* new_picture = made.indices.data();
  Bytes new_palette_bytes(new_palette, new_palette + 768);
  for (size_t i = 0; i < shown.size(); ++i)
    ASSERT_EQ(triplet_at(preview, shown[i]), triplet_at(new_palette_bytes, new_picture[i]))
        << "pixel " << i;
  for (int e = 10; e < 256; ++e) EXPECT_EQ(triplet_at(preview, e), triplet_at(source.pal, e));
  EXPECT_EQ(entries_used(Bytes(new_picture, new_picture + 64000)).size(), 8u);
}

TEST(ReductionPreview, NoMemoryForThePreviewPalette) {
  Source source = indexed_with(EIGHT, 8);
  testing_support::InProcess io("\r\ry");
  morva::RunHeap heap;
  heap.heap_left = 768;  // the new palette only
  std::uint8_t* new_palette = nullptr;
  morva::ConversionTable conversion{};
  EXPECT_EQ(reduce(heap, source, 1, &new_palette, conversion), 1);
  EXPECT_EQ(io.console.err, "\rNot enough memory to allocate for palette!\n\r");
  EXPECT_EQ(io.console.out, "");
}
