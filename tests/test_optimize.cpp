// Optimizing, sorting, keeping places, closing up and moving palettes, run
// as a user runs them: the text, the status and the files written.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "morva/analysis.h"
#include "morva/optimize.h"
#include "morva/state.h"
#include "platform/exit.h"
#include "support/image.h"
#include "support/messages.h"
#include "support/palettes.h"
#include "support/run.h"

using namespace testing_support;

using testing_support::created;
using testing_support::LOADING;

namespace {

// The two report lines a successful run prints, picture first and palette second. check compares
// the whole output, so this order matters. Cases that write in place pass "PIC" as the stem.
std::string written(const std::string& stem) {
  return created(stem + ".RAW") + created(stem + ".PAL");
}
// The excess is the first target slot plus the number of triplets, less 256: three colors from
// slot 254 reach 257, one too many, and 64 triplets from 200 reach 264, eight too many.
std::string too_many(int excess) {
  return "\rCannot continue! Destination palette size 256 would be exceeded by " +
         std::to_string(excess) + " colors!\n\r";
}
// The redundancy question, wiped whatever the answer.
std::string question(int entries) {
  return "\rPicture has " + std::to_string(entries) + " redundant entries. Remove? (Y/N)\r";
}

// Red alone tells entries apart, so i from 0 to 63 gives 64 distinct colors whose components stay
// within the DAC's 0..63. Callers with larger numbers reduce them modulo 64 first.
Triplet ramp(int i) { return rgb(i, (3 * i) % 64, 63 - i); }

// A 768-byte palette and the pixels that refer to it. The builders below fill slots without a
// color with 0x80, a value no 6-bit component can have, so a free slot differs from black.
struct Fixture {
  Bytes pal, pic;
};

// Entries 0..19 in use, 9 repeating 5; the picture uses all but 12 and 13.
Fixture twenty() {
  // Slots 20..255 stay free. Entries 12 and 13 get a color but no pixel, which separates the
  // modes: packing drops them, while keeping places and closing up carry them along.
  Fixture f{Bytes(768, 0x80), {}};
  for (int i = 0; i < 20; ++i) set_triplet(f.pal, i, ramp(i));
  // This is the one redundant entry that question(1) counts in the cases built on this fixture.
  set_triplet(f.pal, 9, ramp(5));
  f.pic = picture_with({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19});
  return f;
}

// Three colors whose red, green and blue orders all differ: by red 10, 30,
// 20; by green 20, 10, 30; by blue 20, 30, 10.
Fixture three() {
  // The pixels start with 30, then 10, so numbering by first appearance would give another result
  // than the numbering by entry that plain /O is expected to use.
  return {palette_with({{10, {1, 2, 9}}, {20, {3, 1, 5}}, {30, {2, 3, 7}}}),
          picture_with({30, 10, 20, 20})};
}

// Triplets 16..79 in use; the picture also uses entry 5, a free slot.
Fixture block() {
  // Entry 5 lies below the block, so its pixels show what a move does to entries outside it: they
  // are shifted by the same distance.
  Fixture f{Bytes(768, 0x80), picture_with({16, 79, 5, 40})};
  // The 64 colors are all different: entry 16 gets ramp(6), entry 73 gets ramp(63), and entries
  // 74..79 go on with ramp(0) to ramp(5).
  for (int i = 16; i < 80; ++i) set_triplet(f.pal, i, ramp((i - 10) % 64));
  return f;
}

// The expected palette of a move: count triplets copied to a new place, with 0x80 everywhere else.
// Both from + count and to + count must stay within 256, since the copy has no bounds check; 64
// triplets moved to 192 just fit. With from equal to to, it cuts away what lies outside the range.
Bytes moved(const Bytes& pal, int from, int to, int count) {
  Bytes out(768, 0x80);
  std::copy(pal.begin() + 3 * from, pal.begin() + 3 * (from + count), out.begin() + 3 * to);
  return out;
}

// One run of the program and what must come of it. A non-empty err marks a run that must fail, and
// then new_entry and new_palette_bytes are not looked at, so failing cases leave them empty. The
// stem names the pair of files that holds the result, "PIC" when the source is overwritten.
struct Case {
  const char* what;
  Fixture source;
  std::vector<std::string> args;
  std::string keys, out, err;
  std::map<int, int> new_entry;  // for every entry the picture uses
  Bytes new_palette_bytes;
  std::string stem = "OUT";
};

// Runs one case in a directory of its own, so files left by one case cannot satisfy the next. The
// ASSERT macros return from this function and not from the test, so the loops that call it go on
// with the remaining cases after a failure.
void check(const Case& c) {
  TempDir dir;
  write_bytes(dir / "PIC.RAW", c.source.pic);
  write_bytes(dir / "PIC.PAL", c.source.pal);
  auto r = run(MORVA_BIN, c.args, c.keys, dir.path());
  EXPECT_EQ(r.out, c.out) << c.what;
  EXPECT_EQ(r.err, c.err) << c.what;
  // The status has no field of its own in Case: it follows from err, 0 when no error text is
  // expected and 1 otherwise, which covers the break with ESC too.
  EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << c.what;
  // A failing run must leave no output files behind and must not have touched the source picture,
  // which matters for errors found after loading.
  if (!c.err.empty()) {
    EXPECT_FALSE(exists(dir / "OUT.RAW")) << c.what;
    EXPECT_FALSE(exists(dir / "OUT.PAL")) << c.what;
    EXPECT_EQ(read_bytes(dir / "PIC.RAW"), c.source.pic) << c.what;
    return;
  }
  // The palette is compared byte for byte, so the 0x80 filling of free slots is part of what is
  // expected.
  EXPECT_EQ(read_bytes(dir / (c.stem + ".PAL")), c.new_palette_bytes) << c.what;
  Bytes pic = read_bytes(dir / (c.stem + ".RAW"));
  ASSERT_EQ(pic.size(), c.source.pic.size()) << c.what;
  for (size_t i = 0; i < pic.size(); ++i) {
    // The old entry comes from the fixture in memory, because an in-place run has already
    // overwritten PIC.RAW. Held as an int, it also prints as a number in the messages.
    int old = c.source.pic[i];
    // An entry missing from the map is reported here; without this check, at() would throw on it
    // and end the whole test.
    ASSERT_TRUE(c.new_entry.count(old)) << c.what << ": entry " << old;
    ASSERT_EQ(pic[i], c.new_entry.at(old)) << c.what << ": pixel " << i << " of entry " << old;
  }
}

}  // namespace

TEST(Optimize, PacksSortsKeepsAndClosesUp) {
  Fixture t = twenty();
  // Packing numbers the groups in the order of their lowest entries; with
  // Y entry 9 joins 5. Keeping places leaves every place but 9's alone;
  // closing up moves everything above 9 down by one.
  std::vector<int> used, heads;
  // Leaves 18 entries, the ones the picture uses. Without entry 9 the heads below come to 17, one
  // for each distinct color.
  for (int e = 0; e < 20; ++e)
    if (e != 12 && e != 13) used.push_back(e);
  for (int e : used)
    if (e != 9) heads.push_back(e);
  // Puts the color of groups[k] into slot k and records that number in new_entry. Entries that are
  // not in groups get no number, so merged ones must be added by the caller.
  auto pack = [&](const std::vector<int>& groups, std::map<int, int>& new_entry) {
    Bytes pal(768, 0x80);
    for (size_t k = 0; k < groups.size(); ++k) {
      set_triplet(pal, static_cast<int>(k), triplet_at(t.pal, groups[k]));
      new_entry[groups[k]] = static_cast<int>(k);
    }
    return pal;
  };
  std::map<int, int> packing, unmerged_entry, same, keeping, closing;
  // With heads, entry 10 moves to 9 and 14 to 11; with used, 9 keeps a slot of its own and 14
  // moves to 12.
  Bytes packed = pack(heads, packing), unmerged = pack(used, unmerged_entry);
  // Entry 9 is not among the heads, so pack gave it no number; it takes that of entry 5, which
  // stays at 5.
  packing[9] = 5;
  Bytes kept = t.pal;
  set_triplet(kept, 9, FREE);
  // Triplets 0..8 stay, then bytes 30..59, which are triplets 10..19, go to byte 27, the start of
  // slot 9. The unused colors 12 and 13 survive at 11 and 12, and slots from 19 on are free.
  Bytes closed = moved(t.pal, 0, 0, 9);
  std::copy(t.pal.begin() + 30, t.pal.begin() + 60, closed.begin() + 27);
  // The maps for a refused merge, for keeping places and for closing up. Entry 9 becomes 5 in the
  // last two; entry 19 stays 19 when places are kept and becomes 18 when they are closed up.
  for (int e : used) {
    same[e] = e;
    keeping[e] = e == 9 ? 5 : e;
    closing[e] = e == 9 ? 5 : e < 9 ? e : e - 1;
  }

  Fixture f3 = three();
  // Each map gives the rank of an entry by one component. Entries 10, 20 and 30 have reds 1, 3, 2,
  // greens 2, 1, 3 and blues 9, 5, 7, so a sort by the wrong component shows up.
  std::map<int, int> by_red{{10, 0}, {30, 1}, {20, 2}}, by_green{{20, 0}, {10, 1}, {30, 2}},
      by_blue{{20, 0}, {30, 1}, {10, 2}};
  // Builds the sorted palette from the source triplets, the first of entries in slot base. With
  // base 7 the three colors fill 7, 8 and 9.
  auto order = [&](std::vector<int> entries, int base) {
    Bytes pal(768, 0x80);
    for (size_t k = 0; k < entries.size(); ++k)
      set_triplet(pal, base + static_cast<int>(k), triplet_at(f3.pal, entries[k]));
    return pal;
  };
  // A fourth entry that repeats 20, merged at the question.
  Fixture f4 = f3;
  // Entries 20 and 40 now hold the same color, so after a "y" both must end up in one slot; sorted
  // by blue, that is slot 0.
  set_triplet(f4.pal, 40, {3, 1, 5});
  f4.pic = picture_with({30, 10, 40, 20});

  // clang-format off
  const Case cases[] = {
      {"/O Y", t, {"PIC.RAW", "/O", "OUT.RAW"}, "y", LOADING + question(1) + written("OUT"), "",
       packing, packed},
      {"/O N", t, {"PIC.RAW", "/O", "OUT.RAW"}, "n", LOADING + question(1) + written("OUT"), "",
       unmerged_entry, unmerged},
      {"/OP Y", t, {"PIC.RAW", "/OP", "OUT.RAW"}, "Y", LOADING + question(1) + written("OUT"), "",
       keeping, kept},
      {"/OPM Y", t, {"PIC.RAW", "-opm", "OUT.RAW"}, "y", LOADING + question(1) + written("OUT"),
       "", closing, closed},
      {"/OP N", t, {"PIC.RAW", "/OP", "OUT.RAW"}, "x", LOADING + question(1) + written("OUT"), "",
       same, t.pal},
      {"/OPM N", t, {"PIC.RAW", "/OPM", "OUT.RAW"}, "\r", LOADING + question(1) + written("OUT"),
       "", same, t.pal},
      {"/OP /M:5", t, {"PIC.RAW", "/OP", "/M:5", "OUT.RAW"}, "y",
       LOADING + "\rSwitch /M:5 ignored!\n\r" + question(1) + written("OUT"), "", keeping, kept},
      {"/O in place", t, {"pic.raw", "/O"}, "y", LOADING + question(1) + written("PIC"), "",
       packing, packed, "PIC"},
      {"/O ESC", t, {"PIC.RAW", "/O", "OUT.RAW"}, "\x1b",
       LOADING + "\rPicture has 1 redundant entries. Remove? (Y/N)", "\r\nUser break!\n\r", {},
       {}},

      {"/O three", f3, {"PIC.RAW", "/O", "OUT.RAW"}, "", LOADING + written("OUT"), "",
       {{10, 0}, {20, 1}, {30, 2}}, order({10, 20, 30}, 0)},
      {"/O /M:100", f3, {"PIC.RAW", "/O", "/M:100", "OUT.RAW"}, "", LOADING + written("OUT"), "",
       {{10, 100}, {20, 101}, {30, 102}}, order({10, 20, 30}, 100)},
      {"/OS", f3, {"PIC.RAW", "/OS", "OUT.RAW"}, "", LOADING + written("OUT"), "", by_red,
       order({10, 30, 20}, 0)},
      {"/OSG", f3, {"PIC.RAW", "/osg", "OUT.RAW"}, "", LOADING + written("OUT"), "", by_green,
       order({20, 10, 30}, 0)},
      {"/OSB", f3, {"PIC.RAW", "/OSB", "OUT.RAW"}, "", LOADING + written("OUT"), "", by_blue,
       order({20, 30, 10}, 0)},
      {"/OSG /M:7", f3, {"PIC.RAW", "/OSG", "/M:7", "OUT.RAW"}, "", LOADING + written("OUT"), "",
       {{20, 7}, {10, 8}, {30, 9}}, order({20, 10, 30}, 7)},
      // The companion's colour letter is overridden by the sort's.
      {"/OSB /MG:0", f3, {"PIC.RAW", "/OSB", "/MG:0", "OUT.RAW"}, "", LOADING + written("OUT"),
       "", by_blue, order({20, 30, 10}, 0)},
      {"/OS /MG:0", f3, {"PIC.RAW", "/OS", "/MG:0", "OUT.RAW"}, "", LOADING + written("OUT"), "",
       by_green, order({20, 10, 30}, 0)},
      {"/OSB Y", f4, {"PIC.RAW", "/OSB", "OUT.RAW"}, "y", LOADING + question(1) + written("OUT"),
       "", {{20, 0}, {40, 0}, {30, 1}, {10, 2}}, order({20, 30, 10}, 0)},
      {"/O /M:254 too many", f3, {"PIC.RAW", "/O", "/M:254", "OUT.RAW"}, "", LOADING,
       too_many(1), {}, {}},
      // The companion must stand directly behind /O, and is read as /M is.
      {"/O target /M:5", f3, {"PIC.RAW", "/O", "OUT.RAW", "/M:5"}, "", LOADING,
       "\rIllegal combination of switches!\n\r", {}, {}},
      {"/O /OS", f3, {"PIC.RAW", "/O", "/OS", "OUT.RAW"}, "", LOADING,
       "\rIllegal combination of switches!\n\r", {}, {}},
      {"/OP /M:300", t, {"PIC.RAW", "/OP", "/M:300", "OUT.RAW"}, "", LOADING,
       "\rValue 300 is out of range!\n\r", {}, {}},
      {"/OS /M:254 too many", f3, {"PIC.RAW", "/OS", "/M:254", "OUT.RAW"}, "", LOADING,
       too_many(1), {}, {}},
  };
  // clang-format on
  for (const auto& c : cases) check(c);
}

TEST(Optimize, SortsByLightnessAndHue) {
  // Colors whose CIELAB lightness, chroma and hue (worked out by hand) set
  // the orders: by L* black 0, dark red 26, blue 32, red 53, magenta 60,
  // warm grey 65 (chroma 2.7: a grey), grey 67, pink 76 (hue 7), green 88,
  // yellow 97, white 100. Hues: reds 38-40, yellow 103, green 136, blue 306,
  // magenta 328. Entry 35 repeats red.
  enum {
    // The values are palette slots, three apart and in no sorted order, so each color has to
    // change its slot in both sorts. Being unscoped, the names convert to integers where entries
    // are expected.
    White = 2,
    Blue = 5,
    Yellow = 8,
    Black = 11,
    Grey = 14,
    Red = 17,
    Pink = 20,
    Magenta = 23,
    Green = 26,
    DarkRed = 29,
    WarmGrey = 32,
    Red2 = 35
  };
  Fixture f{palette_with({{White, rgb(63, 63, 63)},
                          {Blue, rgb(0, 0, 63)},
                          {Yellow, rgb(63, 63, 0)},
                          {Black, rgb(0, 0, 0)},
                          {Grey, rgb(40, 40, 40)},
                          {Red, rgb(63, 0, 0)},
                          {Pink, rgb(63, 40, 45)},
                          {Magenta, rgb(63, 0, 63)},
                          {Green, rgb(0, 63, 0)},
                          {DarkRed, rgb(32, 0, 0)},
                          {WarmGrey, rgb(40, 39, 38)},
                          {Red2, rgb(63, 0, 0)}}),
            {}};
  f.pic = picture_with(
      {White, Blue, Yellow, Black, Grey, Red, Pink, Magenta, Green, DarkRed, WarmGrey, Red2});
  // Fills both the palette and the map for a given order, from slot base on. The order lists the
  // eleven distinct colors; Red2 is left out because it merges with Red.
  auto sorted = [&](std::vector<int> order, int base, std::map<int, int>& new_entry) {
    Bytes pal(768, 0x80);
    for (size_t k = 0; k < order.size(); ++k) {
      set_triplet(pal, base + static_cast<int>(k), triplet_at(f.pal, order[k]));
      new_entry[order[k]] = base + static_cast<int>(k);
    }
    // Has to follow the loop: before it, new_entry[Red] would be created as 0. Sorted by lightness
    // both reds go to slot 3, by hue to slot 6, and to 106 when the sort starts at 100.
    new_entry[Red2] = new_entry[Red];
    return pal;
  };
  std::map<int, int> by_lightness, by_hue, by_hue_100;
  Bytes light_palette =
      sorted({Black, DarkRed, Blue, Red, Magenta, WarmGrey, Grey, Pink, Green, Yellow, White}, 0,
             by_lightness);
  // The greys come first, ordered by lightness: 0, 65, 67, 100. The warm grey is among them
  // because of its small chroma, whatever its hue. The colored entries follow by rising hue, from
  // pink at 7 to magenta at 328.
  std::vector<int> hues{Black, WarmGrey, Grey,  White, Pink,   DarkRed,
                        Red,   Yellow,   Green, Blue,  Magenta};
  // The same order from two bases: only the slots differ, by 100, and the colors keep their
  // sequence.
  Bytes hue_palette = sorted(hues, 0, by_hue), hue_palette_100 = sorted(hues, 100, by_hue_100);
  // The program repeats the switch after this text as it was typed. Those cases also supply a "y"
  // but expect no question in the output, which shows that the switches are checked first.
  const std::string invalid = "\rInvalid switch ";
  // clang-format off
  const Case cases[] = {
      {"/OSL", f, {"PIC.RAW", "/OSL", "OUT.RAW"}, "y", LOADING + question(1) + written("OUT"), "",
       by_lightness, light_palette},
      {"/osh", f, {"PIC.RAW", "/osh", "OUT.RAW"}, "y", LOADING + question(1) + written("OUT"), "",
       by_hue, hue_palette},
      {"/OSH /M:100", f, {"PIC.RAW", "/OSH", "/M:100", "OUT.RAW"}, "y",
       LOADING + question(1) + written("OUT"), "", by_hue_100, hue_palette_100},
      // A color letter of the companion does not change a sort by lightness.
      {"/OSL /MB:0", f, {"PIC.RAW", "/OSL", "/MB:0", "OUT.RAW"}, "y",
       LOADING + question(1) + written("OUT"), "", by_lightness, light_palette},
      {"/OSL in place", f, {"PIC.RAW", "/OSL"}, "y", LOADING + question(1) + written("PIC"), "",
       by_lightness, light_palette, "PIC"},
      // Letters left over make a switch invalid, before any question.
      {"/OSX", f, {"PIC.RAW", "/OSX", "OUT.RAW"}, "y", LOADING, invalid + "/OSX!\n\r", {}, {}},
      {"/OSLH", f, {"PIC.RAW", "/OSLH", "OUT.RAW"}, "y", LOADING, invalid + "/OSLH!\n\r", {}, {}},
      {"/OZ", f, {"PIC.RAW", "/OZ", "OUT.RAW"}, "y", LOADING, invalid + "/OZ!\n\r", {}, {}},
      {"/OPMX", f, {"PIC.RAW", "/OPMX", "OUT.RAW"}, "y", LOADING, invalid + "/OPMX!\n\r", {}, {}},
      {"/M:5x", f, {"PIC.RAW", "/M:5x", "OUT.RAW"}, "y", LOADING,
       "\rInvalid number 5x!\n\r", {}, {}},
      {"/OSH /M:5x", f, {"PIC.RAW", "/OSH", "/M:5x", "OUT.RAW"}, "y", LOADING,
       "\rInvalid number 5x!\n\r", {}, {}},
      {"/R:0x", f, {"PIC.RAW", "/R:0x", "OUT.RAW"}, "y", LOADING,
       "\rInvalid number 0x!\n\r", {}, {}},
  };
  // clang-format on
  for (const auto& c : cases) check(c);
}

// Covers groups of more than two equal entries, a palette with no free slot, and the size check
// when merging would make the colors fit.
TEST(Optimize, SeveralEntriesOfOneColor) {
  // 0..11 in use and all used by the picture; 2, 5 and 9 hold one color.
  Fixture trio{Bytes(768, 0x80), picture_with({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})};
  for (int i = 0; i < 12; ++i) set_triplet(trio.pal, i, ramp(i));
  set_triplet(trio.pal, 5, ramp(2));
  set_triplet(trio.pal, 9, ramp(2));
  std::map<int, int> keeping, closing;
  // Entries 5 and 9 join 2, the lowest of their group. Closing up lowers an entry by one for each
  // removed slot below it: 4 stays, 6 becomes 5, 10 becomes 8 and 11 becomes 9.
  for (int e = 0; e < 12; ++e) {
    bool merged = e == 5 || e == 9;
    keeping[e] = merged ? 2 : e;
    closing[e] = merged ? 2 : e - (e > 5) - (e > 9);
  }
  Bytes kept = trio.pal;
  set_triplet(kept, 5, FREE);
  set_triplet(kept, 9, FREE);
  Bytes closed(768, 0x80);
  // The merged entries are skipped because closing sends them to slot 2, where ramp(5) or ramp(9)
  // would overwrite the shared color. The result also serves for /O, since the picture uses each
  // entry that holds a color.
  for (int e = 0; e < 12; ++e)
    if (e != 5 && e != 9) set_triplet(closed, closing[e], ramp(e));

  // A full palette whose color that sorts last, at 100, 200 and 255, ends
  // the sorted order.
  Fixture full{Bytes(768), {}};
  std::vector<int> all(256);
  for (int e = 0; e < 256; ++e) {
    all[e] = e;
    // The pair of remainder and quotient by 63 differs for each entry, and red stays at 62 or
    // below, so none of these colors equals the white set next.
    set_triplet(full.pal, e, rgb(e % 63, e / 63, 7));
  }
  for (int e : {100, 200, 255}) set_triplet(full.pal, e, {63, 63, 63});
  full.pic = picture_with(all);
  std::map<int, int> packing;
  Bytes packed(768, 0x80);
  // Entries 200 and 255 take the number given to 100 and do not advance next: 199 stays 199, 201
  // becomes 200 and 254 becomes 253. That leaves slots 254 and 255 free. Writing slot 100 again
  // for the duplicates changes nothing, as the color is the same.
  for (int e = 0, next = 0; e < 256; ++e) {
    packing[e] = e == 200 || e == 255 ? packing[100] : next++;
    set_triplet(packed, packing[e], triplet_at(full.pal, e));
  }

  // Seven entries at 250: too many, though two of them merge at the question.
  Fixture seven{palette_with({{1, {1, 1, 1}},
                              {2, {2, 2, 2}},
                              {3, {1, 1, 1}},
                              {4, {4, 4, 4}},
                              {5, {2, 2, 2}},
                              {6, {6, 6, 6}},
                              {7, {7, 7, 7}}}),
                picture_with({1, 2, 3, 4, 5, 6, 7})};

  // clang-format off
  const Case cases[] = {
      {"/OP", trio, {"PIC.RAW", "/OP", "OUT.RAW"}, "y", LOADING + question(2) + written("OUT"), "",
       keeping, kept},
      {"/OPM", trio, {"PIC.RAW", "/OPM", "OUT.RAW"}, "y", LOADING + question(2) + written("OUT"),
       "", closing, closed},
      {"/O", trio, {"PIC.RAW", "/O", "OUT.RAW"}, "y", LOADING + question(2) + written("OUT"), "",
       closing, closed},
      {"/O full", full, {"PIC.RAW", "/O", "OUT.RAW"}, "y", LOADING + question(2) + written("OUT"),
       "", packing, packed},
      {"/O /M:250", seven, {"PIC.RAW", "/O", "/M:250", "OUT.RAW"}, "y", LOADING + question(2),
       too_many(1), {}, {}},
  };
  // clang-format on
  for (const auto& c : cases) check(c);
}

TEST(Optimize, MovesTheBlockBetweenThePaletteLimits) {
  // The block holds 64 triplets, so 192 is the highest target that fits, ending at 255; from 200
  // it would need 264 slots, which gives the excess of 8.
  Fixture b = block();
  // A move to 0 shifts by -16, so entry 5 would become -11, which is 245 in a byte.
  std::map<int, int> to0{{16, 0}, {79, 63}, {40, 24}, {5, 245}};  // 5 lies outside: it wraps
  // The shift is +176 here, so entry 5 becomes 181 without wrapping.
  std::map<int, int> to192{{16, 192}, {79, 255}, {40, 216}, {5, 181}};

  // Two runs of ten with free slots 10..19 between them. They move as a single block of 30
  // triplets, from the first used to the last, and the gap travels with them: 20 becomes 120, not
  // 110.
  Fixture gap{Bytes(768, 0x80), picture_with({0, 9, 20, 29, 25})};
  for (int i = 0; i < 10; ++i) set_triplet(gap.pal, i, ramp(i));
  for (int i = 20; i < 30; ++i) set_triplet(gap.pal, i, ramp(i));

  // The picture uses two entries, but all 256 slots hold a color, and that is what makes the move
  // fail, even with 0 as the target.
  Fixture full{Bytes(768), picture_with({1, 2})};
  for (int i = 0; i < 256; ++i) set_triplet(full.pal, i, ramp(i % 64));

  // Duplicates are not merged by a move: no question.
  Fixture dup = block();
  // Entries 16 and 40 must stay apart after the move to 100, at 100 and 124, though their colors
  // are equal.
  set_triplet(dup.pal, 40, triplet_at(dup.pal, 16));

  // clang-format off
  const Case cases[] = {
      {"/M:0", b, {"PIC.RAW", "/M:0", "OUT.RAW"}, "", LOADING + written("OUT"), "", to0,
       moved(b.pal, 16, 0, 64)},
      {"/M:192", b, {"PIC.RAW", "/M:192", "OUT.RAW"}, "", LOADING + written("OUT"), "", to192,
       moved(b.pal, 16, 192, 64)},
      {"/M:100 duplicates", dup, {"PIC.RAW", "/M:100", "OUT.RAW"}, "", LOADING + written("OUT"),
       "", {{16, 100}, {79, 163}, {40, 124}, {5, 89}}, moved(dup.pal, 16, 100, 64)},
      {"/M:200", b, {"PIC.RAW", "/M:200", "OUT.RAW"}, "", LOADING,
       too_many(8), {}, {}},
      {"/M:100 gap", gap, {"PIC.RAW", "/M:100", "OUT.RAW"}, "", LOADING + written("OUT"), "",
       {{0, 100}, {9, 109}, {20, 120}, {29, 129}, {25, 125}}, moved(gap.pal, 0, 100, 30)},
      {"/M:0 full", full, {"PIC.RAW", "/M:0", "OUT.RAW"}, "", LOADING,
       "\rA full 256-color palette cannot be moved!\n\r", {}, {}},
      {"/M:0 in place", b, {"PIC.RAW", "/m:0"}, "", LOADING + written("PIC"), "", to0,
       moved(b.pal, 16, 0, 64), "PIC"},
  };
  // clang-format on
  for (const auto& c : cases) check(c);
}

// The output must have the length of the input and not be filled up to a full screen; check
// compares the two sizes before the pixels.
TEST(Optimize, AShortPictureStaysShort) {
  Fixture f = three();
  f.pic.resize(1000);
  // Puts a known entry in the last byte, so a conversion that stops one pixel early is noticed: it
  // must come out as 2.
  f.pic[999] = 30;
  check({"short /O",
         f,
         {"PIC.RAW", "/O", "OUT.RAW"},
         "",
         LOADING + written("OUT"),
         "",
         {{10, 0}, {20, 1}, {30, 2}},
         [&] {
           // The expected palette holds entries 10, 20 and 30 in slots 0, 1 and 2, followed by
           // free slots.
           Bytes pal(768, 0x80);
           for (int k = 0; k < 3; ++k) set_triplet(pal, k, triplet_at(f.pal, 10 * (k + 1)));
           return pal;
         }()});
}

TEST(Optimize, AnLbmPaletteMovesByItsEstimate) {
  // Black 0..15, then distinct triplets with an identical pair at 48/49
  // behind the last entry used (40): the estimate is 16..47.
  Bytes pal(768);
  // Green is at least 1, so none of these equals the black of 0..15, and it grows by 8 with each
  // 64 entries, which keeps repeated reds apart: entry 64 is (0, 9, 5) and entry 128 is (0, 17,
  // 5).
  for (int i = 16; i < 256; ++i) set_triplet(pal, i, rgb(i % 64, i / 64 * 8 + 1, 5));
  set_triplet(pal, 49, triplet_at(pal, 48));
  Bytes pic = picture_with({20, 33, 40});

  // This test calls the functions directly instead of starting the program; io holds the console
  // text they write.
  InProcess io;
  morva::RunHeap heap;
  morva::UsageTable usage;
  // The usage table has to be filled before the move, as the estimate depends on the last entry
  // the picture uses.
  morva::count_picture_colours(usage, pic.data(), 64000, 0, 0);
  // move_entries changes the palette it is given, so it works on a copy and pal remains for the
  // expected values.
  Bytes source = pal;
  morva::ConversionTable conversion{};
  // Fills conversion as well as returning the new palette; build_new_picture then reads that
  // table, so the two calls cannot be swapped.
  std::uint8_t* new_palette_bytes = morva::move_entries(heap, usage, source.data(), 100,
                                                        morva::PaletteSource::Inside, conversion);
  const picture::Image made =
      morva::build_new_picture(heap, testing_support::source_image(pic), 64000, conversion, 0);
  const std::uint8_t* new_picture = made.indices.data();

  EXPECT_EQ(Bytes(new_palette_bytes, new_palette_bytes + 768), moved(pal, 16, 100, 32));
  // The block goes from 16 to 100, a shift of 84: entries 20, 33 and 40 become 104, 117 and 124.
  EXPECT_EQ(new_picture[0], 104);
  EXPECT_EQ(new_picture[1], 117);
  EXPECT_EQ(new_picture[2], 124);
  // The triplets outside the estimate are dropped from the source palette too.
  EXPECT_EQ(source, moved(pal, 16, 16, 32));
  EXPECT_EQ(io.console.out, "");

  // Without identical neighbours the estimate spans all 256 triplets.
  Bytes distinct(768);
  // Red changes from one triplet to the next, also at the step from 63 to 64, so no neighbours are
  // equal.
  for (int i = 0; i < 256; ++i) set_triplet(distinct, i, rgb(i % 64, i / 64, 9));
  // The refusal ends the program, so the call runs inside run_program, which hands back the exit
  // status as a value instead of ending the test.
  EXPECT_EQ(platform::run_program([&] {
              new_palette_bytes = morva::move_entries(heap, usage, distinct.data(), 0,
                                                      morva::PaletteSource::Inside, conversion);
            }),
            1);
  EXPECT_EQ(io.console.err, "\rA full 256-color palette cannot be moved!\n\r");
}

TEST(Optimize, ShiftedEntriesStayInsideTheTable) {
  InProcess io;
  morva::RunHeap heap;
  morva::ConversionTable conversion;
  // The reversed table makes the index that was looked up readable from the result: it is 255
  // minus the pixel written.
  for (int e = 0; e < 256; ++e) conversion[e] = static_cast<std::uint8_t>(255 - e);
  Bytes pic = picture_with({0, 250, 255, 5}, 1000);
  const picture::Image image = testing_support::source_image(pic);
  picture::Image made = morva::build_new_picture(heap, image, 1000, conversion, 10);
  const std::uint8_t* new_picture = made.indices.data();
  // Entry 0 shifted by 10 reads conversion[10], which is 245. The shift is applied before the
  // lookup, not to its result.
  EXPECT_EQ(new_picture[0], 245);
  EXPECT_EQ(new_picture[1], 251);  // 260 wraps to 4
  EXPECT_EQ(new_picture[2], 246);  // 265 wraps to 9
  made = morva::build_new_picture(heap, image, 1000, conversion, -10);
  // The pointer must be fetched again, since the assignment to made replaced the picture it
  // pointed into.
  new_picture = made.indices.data();
  EXPECT_EQ(new_picture[0], 9);  // -10 wraps to 246
  EXPECT_EQ(new_picture[3], 4);  // -5 wraps to 251
  // No wrap here: 250 - 10 is 240, and 255 - 240 is 15.
  EXPECT_EQ(new_picture[1], 15);
  // Counts the bytes after the 1000 loaded ones. They must all be 0; a zero that had been
  // converted with this shift would read 9, so the count shows that the conversion stopped at the
  // loaded length.
  const std::ptrdiff_t behind = static_cast<std::ptrdiff_t>(made.indices.size()) - 1000;
  EXPECT_EQ(std::count(new_picture + 1000, new_picture + made.indices.size(), 0), behind)
      << "bytes behind loaded untouched";
}
