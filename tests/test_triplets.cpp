// The triplet engine: sorting, redundancy counts, the merge question, the
// reduction and the new indices.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "morva/analysis.h"
#include "morva/triplets.h"
#include "picture/rawfiles.h"
#include "platform/exit.h"
#include "support/run.h"

namespace {

using morva::EngineMode;
using Triplet = std::array<int, 3>;

// Shows where the line is wiped.
class MarkingConsole : public testing_support::RecordingConsole {
 public:
  // Leaves a visible marker in the recorded output, so an expected string such as WIPE can tell a
  // line that was really wiped from one that only got a carriage return.
  void clear_to_end_of_line() override { out += "<clreol>"; }
};

// What one call of run leaves besides the fixture's result: the exit status, the recorded text and
// the figures copied from the engine. When the engine ends the program early, as after Escape, the
// copied figures keep the defaults below.
struct Outcome {
  int status = 0;
  // Redundant entries and triplets; merging them took the reduction's whole count.
  std::pair<int, int> redundant{-1, -1};
  bool budget_used = false;
  std::string out, err;
  // Keys still waiting after the run. With "yy" and one question this is 1, which shows that the
  // question reads a single key.
  size_t unread = 0;
};

// Holds the engine's input and output for one test. A test fills palette and usage, picks options,
// then calls run and inspects result. Nothing is reset between runs in the same test, so a loop
// has to set again whatever it wants changed.
class Engine : public testing::Test {
 protected:
  // In the table as these tests read it, a value of 0 or more is the group of a used entry, -1 is
  // an unused entry, and anything below -1 is a kept one.
  morva::UsageTable usage{};  // the engine's input
  morva::EngineOptions options;
  morva::EngineResult result;
  // Starts with every byte UNUSED, so an entry that a test doesn't set is an unused triplet, not
  // black.
  std::vector<std::uint8_t> palette =
      std::vector<std::uint8_t>(picture::PALETTE_SIZE, picture::UNUSED);

  // Also takes 0x80 as the first component, which makes the triplet an unused one whatever its
  // other two bytes are.
  void set(int e, Triplet t) {
    for (int c = 0; c < 3; ++c) palette[3 * e + c] = static_cast<std::uint8_t>(t[c]);
  }
  // Fills entries from 0 up, one per level, and leaves the ones behind them as they were. With
  // three equal components the sorted order is the same whichever component leads.
  void set_gray(const std::vector<int>& levels) {
    for (size_t e = 0; e < levels.size(); ++e)
      set(static_cast<int>(e), {levels[e], levels[e], levels[e]});
  }
  // A picture that uses exactly these entries.
  void use(const std::vector<int>& entries, int start = 0) {
    // The buffer has the size of a whole picture, but only the listed pixels are passed on as the
    // count. Counting the zeros behind them would make entry 0 used in every test.
    std::vector<std::uint8_t> picture(picture::PICTURE_SIZE, 0);
    for (size_t i = 0; i < entries.size(); ++i) picture[i] = static_cast<std::uint8_t>(entries[i]);
    morva::count_picture_colours(usage, picture.data(), entries.size(), start, 0);
  }
  // Marks an entry as kept by overwriting its place in the usage table. The tests call it after
  // use, so the mark goes on top of what the count wrote.
  void keep(int e) { usage[e] = morva::kept_value(e); }
  // The numbering the old mode fields chose.
  void number(int optimization_mode, int shift, int sort = 0) {
    // Sorting wins over packing, and packing over closing up: number(1, 0, 1) gives BySortOrder.
    // Tests that never call this rely on the default of EngineOptions, for example
    // PackingAfterMergingOverRandomPalettes, which expects packed indices from base.
    options.numbering = sort == 1                ? morva::Numbering::BySortOrder
                        : optimization_mode == 1 ? morva::Numbering::Packed
                        : shift == 1             ? morva::Numbering::ClosedPlaces
                                                 : morva::Numbering::KeepPlaces;
  }
  // With 1, identical used entries may merge into one another; with any other value only a kept
  // entry can take them in. Several tests leave this out and rely on the default merging used
  // entries with each other.
  void merge_into(int any) {
    options.merge_into = any == 1 ? morva::MergeInto::AnyEntry : morva::MergeInto::KeptEntry;
  }
  std::vector<int> all(int n) {
    std::vector<int> entries;
    for (int e = 0; e < n; ++e) entries.push_back(e);
    return entries;
  }

  // Runs the engine once with the given keys typed in and the console recorded. It overwrites
  // mode, base, count and component in options; numbering, merge_into and fixed_below stay as the
  // test set them. It can be called repeatedly on the same input, as Counts does for the three
  // components.
  Outcome run(const std::string& keys, EngineMode mode, int base, int count, int component = 0) {
    testing_support::InProcess io(keys);
    MarkingConsole console;
    platform::Console* previous = platform::install_console(&console);
    Outcome o;
    options.mode = mode;
    options.base = base;
    options.count = count;
    options.component = component;
    // run_program turns an early end of the program into a status. The copies after
    // process_triplets are then skipped, which is why redundant can still be -1, -1 and why result
    // may hold the previous run's tables.
    o.status = platform::run_program([&] {
      result = morva::process_triplets(usage, palette.data(), options);
      o.redundant = {result.redundant_entries, result.redundant_triplets};
      o.budget_used = result.budget_used_by_redundant;
    });
    // The recording console is a local object, so the previous one has to be put back before this
    // function returns, or the installed pointer would dangle.
    platform::install_console(previous);
    o.out = console.out;
    o.err = console.err;
    o.unread = io.keyboard.unread();
    return o;
  }

  // Reads the entry's triplet from the result, after any reduction, and not from the fixture's
  // palette that went in.
  Triplet current(int e) const {
    const std::uint8_t* t = result.triplet_of(e);
    return {t[0], t[1], t[2]};
  }
  // The first n elements of the conversion table, where element e is the new index of old entry e.
  // Copying them into a vector lets a test compare a whole list at once.
  std::vector<int> new_entry_of(int n) const {
    return std::vector<int>(result.conversion.begin(), result.conversion.begin() + n);
  }
};

// --- Counting ---------------------------------------------------------------

struct CountCase {
  // One palette with its expected counts. The triplets are given by entry, opt goes to merge_into,
  // and entries and triplets_ are the two halves of the expected pair.
  std::string name;
  std::vector<std::pair<int, Triplet>> triplets;
  std::vector<int> used, kept;
  int opt;
  int entries, triplets_;
};

// GoogleTest finds this by overload and prints the case's name in a failure message; without it
// the struct would be shown as raw bytes. The same holds for the other PrintTo functions below.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class Counts : public Engine, public testing::WithParamInterface<CountCase> {};

// Each case runs once per sort component, since the counts must not depend on which component
// leads the sort. Counting also has to stay silent, so no question may appear in the output.
TEST_P(Counts, RedundantEntriesInHighByteTripletsInLowByte) {
  const CountCase& c = GetParam();
  for (const auto& [e, t] : c.triplets) set(e, t);
  use(c.used);
  for (int e : c.kept) keep(e);
  merge_into(c.opt);
  for (int component = 0; component < 3; ++component) {
    Outcome o = run("", EngineMode::CountOnly, 0, 0, component);
    // Three used entries of one color give 3 - 1 = 2 redundant entries when any entry may absorb.
    // They give 0 when only kept entries may and none is kept, while the triplet count is 2 either
    // way.
    EXPECT_EQ(o.redundant, std::make_pair(c.entries, c.triplets_)) << "component " << component;
    EXPECT_EQ(o.out, "");
  }
}

// These differ in every component and sort as B, C, A whichever one leads, so the runs in the
// cases below lie in the same order for all three components.
const Triplet A{10, 20, 30}, B{1, 2, 3}, C{4, 5, 6};

// Columns after the name: triplets by entry, used entries, kept entries, opt, redundant entries,
// redundant triplets. In TwoRuns the pair of B gives 1 and the three C give 2, so both counts are
// 3, and the single A adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Palettes, Counts,
    testing::Values(
        CountCase{"PairBothUsed", {{3, A}, {8, A}}, {3, 8}, {}, 1, 1, 1},
        CountCase{"PairOneUsed", {{3, A}, {8, A}}, {3}, {}, 1, 0, 1},
        CountCase{"PairNoneUsed", {{3, A}, {8, A}}, {100}, {}, 1, 0, 1},
        CountCase{"ThreeUsed", {{2, A}, {5, A}, {9, A}}, {2, 5, 9}, {}, 1, 2, 2},
        CountCase{"ThreeUsedOnlyBetweenPalettes", {{2, A}, {5, A}, {9, A}}, {2, 5, 9}, {}, 0, 0, 2},
        CountCase{"KeptAbsorbsAllUsed", {{2, A}, {5, A}, {9, A}}, {5, 9}, {2}, 1, 2, 2},
        CountCase{
            "KeptAbsorbsAllUsedBetweenPalettes", {{2, A}, {5, A}, {9, A}}, {5, 9}, {2}, 0, 2, 2},
        // The kept entry sorts behind the used ones and must be regrouped to the front.
        CountCase{"KeptBehindUsed", {{2, A}, {5, A}, {9, A}}, {2, 5}, {9}, 0, 2, 2},
        CountCase{"TwoKeptOneUsed", {{2, A}, {5, A}, {9, A}}, {9}, {2, 5}, 0, 1, 2},
        // The unused entry between two used ones must be regrouped to the back.
        CountCase{"UnusedBetweenUsed", {{2, A}, {5, A}, {9, A}}, {2, 9}, {}, 1, 1, 2},
        CountCase{"UnusedTripletsNeverCount",
                  {{1, {0x80, 5, 7}}, {2, {0x80, 5, 7}}, {10, B}, {11, B}},
                  {1, 2, 10, 11},
                  {},
                  1,
                  1,
                  1},
        CountCase{"TwoRuns",
                  {{10, B}, {11, B}, {20, C}, {21, C}, {22, C}, {30, A}},
                  {10, 11, 20, 21, 22, 30},
                  {},
                  1,
                  3,
                  3}),
    [](const auto& info) { return info.param.name; });

// 255 is the largest value either count can reach: of 256 identical entries one remains and the
// others repeat it.
TEST_F(Engine, AWholePaletteOfOneColorGivesBothCountsTheirFullByte) {
  for (int e = 0; e < 256; ++e) set(e, A);
  use(all(256));
  EXPECT_EQ(run("", EngineMode::CountOnly, 0, 0).redundant, std::make_pair(255, 255));
}

// --- The question -----------------------------------------------------------

struct QuestionCase {
  // One answer to the merge question. A count of 0 asks with the REMOVE wording, and a reduction
  // count asks with INCLUDE. merged is left empty where the run breaks off or reduces, because the
  // groups then don't show the answer alone.
  std::string name;
  std::string keys;
  int count;
  std::string out, err;
  int status;
  std::optional<bool> merged;  // checked only without a reduction
  size_t unread;
};

void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.name; }

class Question : public Engine, public testing::WithParamInterface<QuestionCase> {};

// The 2 in both texts comes from the palette in TextAndKeys, where level 3 stands at entries 2, 5
// and 9: three used entries, of which one stays.
const std::string REMOVE = "\rPicture has 2 redundant entries. Remove? (Y/N)";
const std::string INCLUDE =
    "\rPicture has 2 redundant entries. Include these in the color reduction? (Y/N)";
// Follows the question once it is answered, with yes or with no. After a user break it is missing,
// so the question stays on the screen.
const std::string WIPE = "\r<clreol>";
const std::string USER_BREAK = "\r\nUser break!\n\r";

// Puts the same three identical used entries before the engine each time and varies only the keys
// and the count, then checks the text on both streams, the status, the keys left over and the
// grouping.
TEST_P(Question, TextAndKeys) {
  const QuestionCase& c = GetParam();
  set_gray({1, 2, 3, 4, 5, 3, 7, 8, 9, 3, 11});
  use(all(11));
  Outcome o = run(c.keys, EngineMode::Process, 0, c.count);
  EXPECT_EQ(o.out, c.out);
  EXPECT_EQ(o.err, c.err);
  EXPECT_EQ(o.status, c.status);
  EXPECT_EQ(o.unread, c.unread);
  // Merged means that 5 and 9 carry the group of 2. Refused has to mean that all three pairs
  // differ, so a merge of just 5 with 9 would fail as well.
  if (c.merged) {
    const morva::UsageTable& g = result.groups;
    bool merged = g[5] == g[2] && g[9] == g[2];
    bool separate = g[5] != g[2] && g[9] != g[2] && g[5] != g[9];
    EXPECT_TRUE(*c.merged ? merged : separate);
  }
}

// The bytes of an extended key count as one key and as a refusal, with nothing left unread, while
// a lone escape byte breaks the run. End of input behaves like a break, so a run without a
// keyboard ends instead of waiting.
INSTANTIATE_TEST_SUITE_P(
    Keys, Question,
    testing::Values(
        QuestionCase{"LowerY", "y", 0, REMOVE + WIPE, "", 0, true, 0},
        QuestionCase{"UpperY", "Y", 0, REMOVE + WIPE, "", 0, true, 0},
        QuestionCase{"NoWipesTooAndGoesOn", "n", 0, REMOVE + WIPE, "", 0, false, 0},
        QuestionCase{"AnyOtherKeyRefuses", "x", 0, REMOVE + WIPE, "", 0, false, 0},
        QuestionCase{"ReadsOneKeyOnly", "yy", 0, REMOVE + WIPE, "", 0, true, 1},
        QuestionCase{"ExtendedKeyRefuses", "\x1b[A", 0, REMOVE + WIPE, "", 0, false, 0},
        QuestionCase{"Escape", "\x1b", 0, REMOVE, USER_BREAK, 1, std::nullopt, 0},
        QuestionCase{"CtrlC", "\x03", 0, REMOVE, USER_BREAK, 1, std::nullopt, 0},
        QuestionCase{"EndOfInput", "", 0, REMOVE, USER_BREAK, 1, std::nullopt, 0},
        QuestionCase{"ReductionWording", "N", 1, INCLUDE + WIPE, "", 0, std::nullopt, 0},
        QuestionCase{"ReductionEscape", "\x1b", 1, INCLUDE, USER_BREAK, 1, std::nullopt, 0}),
    [](const auto& info) { return info.param.name; });

// The waiting "y" is the probe: had a question been asked, the key would have been consumed. Entry
// 3 still counts as a redundant triplet in the first half, so the expected pair is 0 entries and 1
// triplet.
TEST_F(Engine, AsksNothingWithoutRedundantEntries) {
  set_gray({1, 2, 3, 1});
  use({0, 1, 2});  // 3 repeats 0 but the picture does not use it
  Outcome o = run("y", EngineMode::Process, 0, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.unread, 1u);
  EXPECT_EQ(o.redundant, std::make_pair(0, 1));

  // Now entries 0 and 3 are both used and identical, but there is no kept entry to absorb either,
  // so again no question comes and each entry keeps its index.
  merge_into(0);  // identical used triplets count only against kept ones
  use({0, 1, 2, 3});
  o = run("y", EngineMode::Process, 0, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.unread, 1u);
  EXPECT_EQ(new_entry_of(4), (std::vector<int>{0, 1, 2, 3}));
}

// --- New indices ------------------------------------------------------------

struct IndexCase {
  // One numbering mode with its expected conversion. The mode and shift go to number, and the
  // conversion is compared for as many entries as the list holds, so a case can look past the last
  // used entry.
  std::string name;
  std::string keys;
  int optimization_mode, colour_shift, base;
  std::vector<int> new_entry_of;  // entries 0 to 12; 12 is the first unused one
};

void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

class Indices : public Engine, public testing::WithParamInterface<IndexCase> {};

// Level 3 stands at entries 2, 5 and 9. Merged and packed, 5 and 9 become 2, entry 6 moves down to
// 5 and entry 10 to 8, as two entries before it are gone. When places are kept, 6 and 10 stay
// where they are.
TEST_P(Indices, ThreeIdenticalTripletsAtTwoFiveNine) {
  const IndexCase& c = GetParam();
  set_gray({1, 2, 3, 4, 5, 3, 7, 8, 9, 3, 11, 12});
  use(all(12));
  number(c.optimization_mode, c.colour_shift);
  Outcome o = run(c.keys, EngineMode::Process, c.base, 0);
  EXPECT_EQ(o.status, 0);
  // The counts describe the picture and not the answer, so they are 2 and 2 in the refused cases
  // too.
  EXPECT_EQ(o.redundant, std::make_pair(2, 2));
  EXPECT_EQ(new_entry_of(static_cast<int>(c.new_entry_of.size())), c.new_entry_of);
}

// Closing up moves the unused entries as well, so 12 becomes 10 after two merges. Packing starts
// at base, while keeping places gives the same list for base 0 and base 100.
INSTANTIATE_TEST_SUITE_P(
    Modes, Indices,
    testing::Values(
        IndexCase{"Packing", "y", 1, 0, 0, {0, 1, 2, 3, 4, 2, 5, 6, 7, 2, 8, 9}},
        IndexCase{"PackingFromBase",
                  "y",
                  1,
                  0,
                  100,
                  {100, 101, 102, 103, 104, 102, 105, 106, 107, 102, 108, 109}},
        IndexCase{"PackingRefused", "n", 1, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        IndexCase{"KeepingPlaces", "y", 0, 0, 0, {0, 1, 2, 3, 4, 2, 6, 7, 8, 2, 10, 11, 12}},
        IndexCase{
            "KeepingPlacesIgnoresBase", "y", 0, 0, 100, {0, 1, 2, 3, 4, 2, 6, 7, 8, 2, 10, 11, 12}},
        IndexCase{"Shifting", "y", 0, 1, 0, {0, 1, 2, 3, 4, 2, 5, 6, 7, 2, 8, 9, 10, 11}},
        IndexCase{"ShiftingRefused", "n", 0, 1, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}),
    [](const auto& info) { return info.param.name; });

// A run of identical triplets that reaches the last slot has no different triplet behind it to end
// it, so the scan must stop at the table's end and still handle the run.
TEST_F(Engine, FullPaletteWithDuplicatesInTheLastSortedRun) {
  // These 253 triplets are all different and their first component never passes 62: entry 252
  // becomes 0, 4, 0. The three triplets of 63 therefore sort last, into slots 253 to 255.
  for (int e = 0; e < 253; ++e) set(e, {e % 63, e / 63, 0});
  for (int e = 253; e < 256; ++e) set(e, {63, 63, 63});
  use(all(256));
  Outcome o = run("y", EngineMode::Process, 0, 0);
  EXPECT_EQ(o.redundant, std::make_pair(2, 2));
  for (int e = 0; e < 256; ++e) EXPECT_EQ(result.conversion[e], e < 253 ? e : 253) << "entry " << e;
}

// The run here both starts at the first slot and ends at the last, so no change of color marks
// either border. One group remains, and with places closed up each entry gets index 0.
TEST_F(Engine, ARunOfAllSlotsMergesIntoOneColor) {
  for (int e = 0; e < 256; ++e) set(e, A);
  use(all(256));
  number(0, 1);
  Outcome o = run("y", EngineMode::Process, 0, 0);
  EXPECT_EQ(o.redundant, std::make_pair(255, 255));
  EXPECT_EQ(o.out, "\rPicture has 255 redundant entries. Remove? (Y/N)" + WIPE);
  for (int e = 0; e < 256; ++e) EXPECT_EQ(result.conversion[e], 0) << "entry " << e;
}

// A palette whose groups are numbered by color. The map names old entries and their expected new
// index; entries outside it are not checked.
struct SortCase {
  std::string name;
  std::vector<std::pair<int, Triplet>> triplets;
  std::string keys;
  int component, base;
  std::map<int, int> new_entry_of;
};

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

class Sorting : public Engine, public testing::WithParamInterface<SortCase> {};

// Every listed entry is used. Indices go to groups, not entries: with 5, 5, 5 at 10 and 30 and 1,
// 1, 1 at 20, a yes gives 20 index 0 and both others 1, while a no gives 10 index 1 and 30 index
// 2.
TEST_P(Sorting, GroupsNumberedInSortedOrder) {
  const SortCase& c = GetParam();
  std::vector<int> used;
  for (const auto& [e, t] : c.triplets) {
    set(e, t);
    used.push_back(e);
  }
  use(used);
  number(1, 0, 1);
  Outcome o = run(c.keys, EngineMode::Process, c.base, 0, c.component);
  EXPECT_EQ(o.status, 0) << o.err;
  for (const auto& [e, index] : c.new_entry_of)
    EXPECT_EQ(result.conversion[e], index) << "entry " << e;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, Sorting, testing::Values(
    SortCase{"Red", {{10, {30, 0, 0}}, {20, {10, 5, 5}}, {30, {20, 9, 9}}}, "", 0, 0,
             {{20, 0}, {30, 1}, {10, 2}}},
    SortCase{"Green", {{10, {0, 9, 0}}, {20, {0, 5, 0}}, {30, {0, 7, 0}}}, "", 1, 0,
             {{20, 0}, {30, 1}, {10, 2}}},
    SortCase{"Blue", {{10, {0, 0, 9}}, {20, {0, 0, 5}}, {30, {0, 0, 7}}}, "", 2, 0,
             {{20, 0}, {30, 1}, {10, 2}}},
    SortCase{"FromBase", {{10, {30, 0, 0}}, {20, {10, 5, 5}}}, "", 0, 200, {{20, 200}, {10, 201}}},
    SortCase{"MergedGroupOneIndex", {{10, {5, 5, 5}}, {20, {1, 1, 1}}, {30, {5, 5, 5}}}, "y", 0, 0,
             {{20, 0}, {10, 1}, {30, 1}}},
    SortCase{"RefusedStaysApart", {{10, {5, 5, 5}}, {20, {1, 1, 1}}, {30, {5, 5, 5}}}, "n", 0, 0,
             {{20, 0}, {10, 1}, {30, 2}}}),
    [](const auto& info) { return info.param.name; });
// clang-format on

struct KeyCase {
  // Two triplets for entries 0 and 1. behind is true when a has to sort after b, which swaps the
  // two entries' slots.
  int component;
  Triplet a, b;
  bool behind;
};

class SortKey : public Engine, public testing::WithParamInterface<KeyCase> {};

// The sort compares the chosen component first, then the next two, wrapping round after the third.
// With component 1, 5, 3, 9 and 4, 3, 9 tie on 3 and on 9, so 5 against 4 decides and the first
// goes behind.
TEST_P(SortKey, PrimaryComponentThenTheNextTwo) {
  const KeyCase& c = GetParam();
  set(0, c.a);
  set(1, c.b);
  use({0, 1});
  run("", EngineMode::CountOnly, 0, 0, c.component);
  EXPECT_EQ(result.slot_of_entry[0], c.behind ? 1 : 0);
  EXPECT_EQ(result.slot_of_entry[1], c.behind ? 0 : 1);
}

// The first three rows let a difference of 1 in the leading component outweigh 63 in both others,
// and the next three check that a later component can't override the leading one. An unused
// triplet of 0x80 sorts behind 63, the highest color value.
INSTANTIATE_TEST_SUITE_P(Pairs, SortKey,
                         testing::Values(KeyCase{0, {1, 0, 0}, {0, 63, 63}, true},
                                         KeyCase{1, {0, 1, 0}, {63, 0, 63}, true},
                                         KeyCase{2, {0, 0, 1}, {63, 63, 0}, true},
                                         KeyCase{0, {0, 1, 0}, {63, 0, 63}, false},
                                         KeyCase{1, {0, 0, 1}, {63, 63, 0}, false},
                                         KeyCase{2, {1, 0, 0}, {0, 63, 63}, false},
                                         KeyCase{1, {5, 3, 9}, {4, 3, 9}, true},
                                         KeyCase{0, {0x80, 0x80, 0x80}, {63, 63, 63}, true},
                                         KeyCase{2, {0x80, 0x80, 0x80}, {63, 63, 63}, true}));

// The sort has to be stable: with 256 equal keys each entry must end in the slot of its own
// number, although only entry 0 is used. The numbering of refused duplicates depends on this
// order.
TEST_F(Engine, IdenticalTripletsKeepTheirEntryOrder) {
  for (int e = 0; e < 256; ++e) set(e, A);
  use({0});
  run("", EngineMode::CountOnly, 0, 0);
  for (int e = 0; e < 256; ++e) EXPECT_EQ(result.slot_of_entry[e], e);
}

// A base and the number of colors by which the result would pass 256 entries; an excess of 0 means
// the run must succeed without a message.
struct DestinationCase {
  std::string name;
  int sort_entries, optimization_mode, base, excess;
};

void PrintTo(const DestinationCase& c, std::ostream* os) { *os << c.name; }

class Destination : public Engine, public testing::WithParamInterface<DestinationCase> {};

// Seven entries, two of them merged into a third: seven entries, five groups.
TEST_P(Destination, TooSmallEndsTheRun) {
  const DestinationCase& c = GetParam();
  // Level 1 stands at entries 0, 3 and 5. Packing is checked against the seven entries before
  // merging, so base 250 gives 257 and an excess of 1. Sorting is checked against the five groups,
  // so base 251 just fits and 252 is one too many.
  set_gray({1, 2, 3, 1, 5, 1, 7});
  use(all(7));
  number(c.optimization_mode, 0, c.sort_entries);
  Outcome o = run("y", EngineMode::Process, c.base, 0);
  if (c.excess == 0) {
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
  } else {
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "\rCannot continue! Destination palette size 256 would be exceeded by " +
                         std::to_string(c.excess) + " colors!\n\r");
  }
}

INSTANTIATE_TEST_SUITE_P(Bases, Destination,
                         testing::Values(DestinationCase{"PackingCountsEntries", 0, 1, 250, 1},
                                         DestinationCase{"PackingFits", 0, 1, 249, 0},
                                         DestinationCase{"PackingFarOut", 0, 1, 255, 6},
                                         DestinationCase{"SortingCountsGroups", 1, 1, 251, 0},
                                         DestinationCase{"SortingTooSmall", 1, 1, 252, 1},
                                         DestinationCase{"KeepingPlacesNeverChecks", 0, 0, 255, 0}),
                         [](const auto& info) { return info.param.name; });

// --- Joining two palettes: kept triplets below base ------------------------

struct JoinCase {
  // One setting of a join: opt goes to merge_into, shift to number, and out is the whole expected
  // output including the wipe.
  std::string name;
  int opt, shift;
  std::string keys;
  std::string out;
  std::vector<int> new_entry_of;
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class Join : public Engine, public testing::WithParamInterface<JoinCase> {};

// Palette 1 at 0..3, palette 2's part at 4..7: entry 5 repeats kept 1, entry 7 repeats 4.
TEST_P(Join, KeptTripletsAbsorbPalette2Entries) {
  const JoinCase& c = GetParam();
  // Entry 5 repeats the kept entry 1 and becomes 1 under either merge setting. Entry 7 repeats 4,
  // which is used but not kept, so it merges only when any entry may absorb. Closing up then moves
  // 6 to 5.
  set_gray({1, 2, 3, 4, 9, 2, 8, 9});
  use({4, 5, 6, 7}, 4);
  for (int e = 0; e < 4; ++e) keep(e);
  options.fixed_below = 4;  // palette 1's part
  number(0, c.shift);
  merge_into(c.opt);
  Outcome o = run(c.keys, EngineMode::Process, 4, 0);
  EXPECT_EQ(o.out, c.out);
  EXPECT_EQ(new_entry_of(8), c.new_entry_of);
}

const std::string ONE = "\rPicture has 1 redundant entries. Remove? (Y/N)" + WIPE;
const std::string TWO = "\rPicture has 2 redundant entries. Remove? (Y/N)" + WIPE;

INSTANTIATE_TEST_SUITE_P(
    Settings, Join,
    testing::Values(JoinCase{"BetweenPalettes", 0, 0, "y", ONE, {0, 1, 2, 3, 4, 1, 6, 7}},
                    JoinCase{"BetweenPalettesClosedUp", 0, 1, "y", ONE, {0, 1, 2, 3, 4, 1, 5, 6}},
                    JoinCase{"AllTriplets", 1, 0, "y", TWO, {0, 1, 2, 3, 4, 1, 6, 4}},
                    JoinCase{"AllTripletsClosedUp", 1, 1, "y", TWO, {0, 1, 2, 3, 4, 1, 5, 4}},
                    JoinCase{"Refused", 1, 1, "n", TWO, {0, 1, 2, 3, 4, 5, 6, 7}}),
    [](const auto& info) { return info.param.name; });

// A picture 2 entry that lies in palette 1's part is neither given up nor moved.
TEST_F(Engine, EntriesBelowBaseStayInAJoinOnly) {
  // Entry 2 repeats the kept entry 1, and the rounds differ only in fixed_below. Palette, usage
  // and kept marks are set again each time, so the second round doesn't build on the first.
  for (bool join : {true, false}) {
    set_gray({1, 2, 2, 4, 9, 8});
    use({2, 4, 5}, 4);
    keep(0);
    keep(1);
    keep(3);
    options.fixed_below = join ? 4 : 0;
    number(0, 1);
    run("y", EngineMode::Process, 4, 0);
    // The group is merged in both rounds; what differs is the conversion. In a join entry 2 lies
    // below fixed_below and keeps its own index, and otherwise its pixels go to entry 1.
    EXPECT_EQ(result.groups[2], morva::kept_value(1));
    if (join) {
      EXPECT_EQ(new_entry_of(6), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    } else {
      EXPECT_EQ(result.conversion[2], 1);
    }
  }
}

// --- Reduction --------------------------------------------------------------

struct ReductionCase {
  // One reduction by count colors. The test compares result 1 with budget_used: it means that
  // merging the redundant entries already took the whole count, so no different colors were
  // merged.
  std::string name;
  std::vector<Triplet> triplets;  // entries 0, 1, ...
  std::vector<int> used;
  std::string keys;
  int count, component;
  int result;
  std::vector<int> groups;       // entries with the same number end in one group
  std::vector<Triplet> reduced;  // each entry's triplet afterwards
};

void PrintTo(const ReductionCase& c, std::ostream* os) { *os << c.name; }

class Reduction : public Engine, public testing::WithParamInterface<ReductionCase> {};

// Redundant entries are merged first if the answer is yes, and each one takes 1 from the count.
// What is left goes to the closest neighbours in sorted order, and the merged group takes the
// color of the lower slot.
TEST_P(Reduction, MergesClosestNeighbours) {
  const ReductionCase& c = GetParam();
  for (size_t e = 0; e < c.triplets.size(); ++e) set(static_cast<int>(e), c.triplets[e]);
  use(c.used);
  Outcome o = run(c.keys, EngineMode::Process, 0, c.count, c.component);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.budget_used, c.result == 1);
  // The numbers in groups are only labels, so each pair of entries is compared for being in the
  // same group or not, and the engine is free to choose its own group values.
  for (size_t e = 0; e < c.groups.size(); ++e) {
    for (size_t f = e + 1; f < c.groups.size(); ++f)
      EXPECT_EQ(result.groups[e] == result.groups[f], c.groups[e] == c.groups[f])
          << "entries " << e << ", " << f;
    EXPECT_EQ(current(static_cast<int>(e)), c.reduced[e]) << "entry " << e;
  }
}

// Builds gray triplets for the case tables below, which are set up outside the fixture and so
// can't use set_gray.
std::vector<Triplet> grays(const std::vector<int>& levels) {
  std::vector<Triplet> triplets;
  for (int v : levels) triplets.push_back({v, v, v});
  return triplets;
}

// Two pairs lie 2 apart, 40 with 42 and 92 with 94, and the other neighbours lie 10 apart. A count
// of 1 must take the pair in the lower slots, and a count of 2 takes both.
const std::vector<int> TIES{0, 10, 20, 30, 40, 42, 52, 62, 72, 82, 92, 94};
const std::vector<int> FIRST12{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// With a count of 3 and a yes, the two extra 10s use 2 and the last merge turns 45 into 40. With a
// no, the three merges go 45 to 40, 20 to 10 and 40 to 10, so entries 0 and 1 stay apart from the
// rest.
const std::vector<int> DUPLICATES{10, 10, 10, 20, 40, 45};
const std::vector<int> ALL6{0, 1, 2, 3, 4, 5};

// Rows: triplets of entries 0, 1, ...; entries used; keys; count; component;
// result; groups afterwards (equal numbers, one group); each entry's triplet.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Reduction, testing::Values(
    ReductionCase{"TieLowestSlotWins", grays(TIES), FIRST12, "", 1, 0, 0,
                  {0, 1, 2, 3, 4, 4, 6, 7, 8, 9, 10, 11},
                  grays({0, 10, 20, 30, 40, 40, 52, 62, 72, 82, 92, 94})},
    ReductionCase{"TiesInTurn", grays(TIES), FIRST12, "", 2, 0, 0,
                  {0, 1, 2, 3, 4, 4, 6, 7, 8, 9, 10, 10},
                  grays({0, 10, 20, 30, 40, 40, 52, 62, 72, 82, 92, 92})},
    ReductionCase{"GroupTakesTheLowerSlotsColor", grays({0, 3, 5}), {0, 1, 2}, "", 2, 0, 0,
                  {0, 0, 0}, grays({0, 0, 0})},
    ReductionCase{"UnusedEntryIsNoNeighbour", grays({0, 1, 2}), {0, 2}, "", 1, 0, 0,
                  {0, 1, 2}, grays({0, 1, 2})},
    ReductionCase{"UnusedTripletIsNoNeighbour", {{0, 0, 0}, {5, 5, 5}, {0x80, 0x80, 0x80}},
                  {0, 1, 2}, "", 2, 0, 0,
                  {0, 0, 2}, {{{0, 0, 0}, {0, 0, 0}, {0x80, 0x80, 0x80}}}},
    ReductionCase{"StopsWhenNoPairIsLeft", grays({0, 9}), {0, 1}, "", 5, 0, 0,
                  {0, 0}, grays({0, 0})},
    ReductionCase{"RedundantEntriesTakePartOfTheBudget", grays(DUPLICATES), ALL6, "y", 3, 0, 0,
                  {0, 0, 0, 3, 4, 4}, grays({10, 10, 10, 20, 40, 40})},
    ReductionCase{"RedundantEntriesUseUpTheBudget", grays(DUPLICATES), ALL6, "y", 2, 0, 1,
                  {0, 0, 0, 3, 4, 5}, grays(DUPLICATES)},
    ReductionCase{"MergingStopsWithTheBudget", grays(DUPLICATES), ALL6, "y", 1, 0, 1,
                  {0, 0, 2, 3, 4, 5}, grays(DUPLICATES)},
    // Identical colors never merge with each other when refused.
    ReductionCase{"RefusedDuplicatesStayApart", grays(DUPLICATES), ALL6, "n", 3, 0, 0,
                  {0, 1, 2, 2, 2, 2}, grays({10, 10, 10, 10, 10, 10})},
    ReductionCase{"ByRed", {{0, 0, 0}, {1, 9, 0}, {9, 1, 0}}, {0, 1, 2}, "", 1, 0, 0,
                  {0, 0, 2}, {{{0, 0, 0}, {0, 0, 0}, {9, 1, 0}}}},
    ReductionCase{"ByGreen", {{0, 0, 0}, {1, 9, 0}, {9, 1, 0}}, {0, 1, 2}, "", 1, 1, 0,
                  {0, 1, 0}, {{{0, 0, 0}, {1, 9, 0}, {0, 0, 0}}}}),
    [](const auto& info) { return info.param.name; });
// clang-format on

// --- Properties over random palettes -------------------------------------

struct Random {
  // The seed is fixed and each test makes its own Random, so a failing round comes up again on the
  // next run with the same standard library; another library's distribution may draw other values.
  std::mt19937 rng{20240611};
  // Gives 0 to n - 1, so n must be at least 1.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
};

// A palette with few different colors, so that identical triplets are
// common, and some unused triplets whose other bytes vary.
void random_palette(Random& r, std::vector<std::uint8_t>& palette) {
  // One to four shades for the first two components and two values for the third allow at most 4 *
  // 4 * 2 = 32 colors. About four in five of the 256 entries have a color, so repeats are
  // plentiful.
  int shades = 1 + r.below(4);
  for (int e = 0; e < 256; ++e) {
    bool unused = r.below(5) == 0;
    palette[3 * e] = static_cast<std::uint8_t>(unused ? 0x80 : r.below(shades) * 21);
    palette[3 * e + 1] = static_cast<std::uint8_t>(r.below(shades) * 21);
    palette[3 * e + 2] = static_cast<std::uint8_t>(r.below(2) * 63);
  }
}

// Each entry unused, used (a group number) or kept, in random proportions.
void random_usage(Random& r, morva::UsageTable& usage, bool with_kept) {
  // Used entries have a fixed weight of 4, unused ones 0 to 3 and kept ones 0 to 2. With 3 and 2,
  // a pick below 9 means unused at 0 to 2, kept at 3 and 4, and used from 5 on. Adding 0 or 256 to
  // e keeps the group numbers distinct.
  int unused_share = r.below(4), kept_share = with_kept ? r.below(3) : 0;
  for (int e = 0; e < 256; ++e) {
    int pick = r.below(4 + unused_share + kept_share);
    if (pick < unused_share)
      usage[e] = -1;
    else if (pick < unused_share + kept_share)
      usage[e] = morva::kept_value(e);
    else
      usage[e] = static_cast<std::int16_t>(e + r.below(2) * 256);  // every group its own
  }
}

// Checks the engine's counts against a direct recount that needs no sorting. The merge setting and
// the sort component are drawn anew each round.
TEST_F(Engine, CountsAgreeWithARecountOverRandomPalettes) {
  Random r;
  for (int round = 0; round < 3000; ++round) {
    random_palette(r, palette);
    random_usage(r, usage, true);
    merge_into(r.below(2));

    // Recount from the words: triplets in use that repeat an earlier one;
    // and per color, its used entries, less one without a kept entry to
    // absorb them (none at all when only kept ones may absorb).
    std::map<std::tuple<int, int, int>, std::vector<int>> by_color;
    // Gathers the entries by color and skips unused triplets, which never count as repeats even
    // when their three bytes agree.
    for (int e = 0; e < 256; ++e)
      if (palette[3 * e] != 0x80)
        by_color[{palette[3 * e], palette[3 * e + 1], palette[3 * e + 2]}].push_back(e);
    int triplets = 0, entries = 0;
    for (const auto& [color, members] : by_color) {
      triplets += static_cast<int>(members.size()) - 1;
      int used = 0;
      bool kept = false;
      for (int e : members) {
        if (usage[e] >= 0) ++used;
        if (usage[e] < -1) kept = true;
      }
      // Three used entries and a kept one of the same color give 3, as the kept entry absorbs them
      // all. Without a kept one they give 2 if any entry may absorb and 0 otherwise.
      if (kept)
        entries += used;
      else if (options.merge_into == morva::MergeInto::AnyEntry && used > 0)
        entries += used - 1;
    }

    Outcome o = run("", EngineMode::CountOnly, 0, 0, r.below(3));
    ASSERT_EQ(o.redundant, std::make_pair(entries, triplets)) << "round " << round;
  }
}

// Checks what must hold for the sorted tables on any input: the slots are a permutation, the
// triplets moved with their entries, the keys rise, and the usage order only rearranges entries
// within a run of equal triplets.
TEST_F(Engine, SortedTablesOverRandomPalettes) {
  Random r;
  for (int round = 0; round < 500; ++round) {
    random_palette(r, palette);
    random_usage(r, usage, true);
    int component = r.below(3);
    run("", EngineMode::CountOnly, 0, 0, component);

    // The same order as in SortKey: for component 2 the key is the third byte, then the first,
    // then the second.
    auto key = [&](const std::uint8_t* t) {
      return std::make_tuple(t[component], t[(component + 1) % 3], t[(component + 2) % 3]);
    };
    std::set<int> slots;
    int entry_at[256];
    for (int e = 0; e < 256; ++e) {
      int k = result.slot_of_entry[e];
      slots.insert(k);
      entry_at[k] = e;
      ASSERT_EQ(std::memcmp(result.sorted_palette.data() + 3 * k, palette.data() + 3 * e, 3), 0)
          << "entry " << e;
    }
    // 256 different slots mean that no two entries share one. entry_at starts without values, so
    // this has to hold before the loops below read it.
    ASSERT_EQ(slots.size(), 256u);
    for (int k = 0; k < 255; ++k)
      ASSERT_LE(key(result.sorted_palette.data() + 3 * k),
                key(result.sorted_palette.data() + 3 * k + 3));

    // The usage order: the sorted order, with each group of identical used
    // triplets listing kept entries, then used, then unused ones.
    for (int k = 0; k < 256;) {
      int end = k + 1;
      // A slot with an unused triplet forms a run of its own, even beside an identical one, so the
      // usage order must leave its entry in place.
      while (end < 256 && result.sorted_palette.data()[3 * k] != 0x80 &&
             std::memcmp(result.sorted_palette.data() + 3 * k,
                         result.sorted_palette.data() + 3 * end, 3) == 0)
        ++end;
      // Multisets, so that an entry listed twice in the usage order, with another one lost, makes
      // the comparison fail.
      std::multiset<int> plain, regrouped;
      int previous_class = 0;
      for (int m = k; m < end; ++m) {
        plain.insert(entry_at[m]);
        int e = result.usage_order[m];
        regrouped.insert(e);
        // Class 0 is kept, 1 is used and 2 is unused. The classes may not fall within a run, which
        // puts the entry that absorbs the others at its front.
        int entry_class = result.groups[e] < -1 ? 0 : result.groups[e] >= 0 ? 1 : 2;
        ASSERT_GE(entry_class, previous_class) << "slot " << m;
        previous_class = entry_class;
      }
      ASSERT_EQ(plain, regrouped) << "slots " << k << " to " << end - 1;
      k = end;
    }
  }
}

// With every identical triplet merged, two used entries share a new index
// exactly when their triplets are the same, and the indices run from base
// in the order of each color's lowest entry.
TEST_F(Engine, PackingAfterMergingOverRandomPalettes) {
  Random r;
  for (int round = 0; round < 500; ++round) {
    random_palette(r, palette);
    random_usage(r, usage, false);
    int used = 0;
    for (auto value : usage) used += value >= 0 ? 1 : 0;
    // Packing is refused when base plus the used entries passes 256, even if merging would make
    // them fit. With 200 used entries the base is therefore drawn from 0 to 56.
    int base = r.below(256 - used + 1);

    // Builds the expected conversion separately: walking the entries upwards, each color gets the
    // next index at its first used entry and later repeats look it up. Entries left at -1 are
    // unused and are not compared.
    std::map<std::tuple<int, int, int>, int> index_of_color;
    std::vector<int> expected(256, -1);
    int next = base;
    for (int e = 0; e < 256; ++e) {
      if (usage[e] < 0) continue;
      auto color = std::make_tuple(palette[3 * e], palette[3 * e + 1], palette[3 * e + 2]);
      // An unused triplet is a color by itself.
      if (palette[3 * e] == 0x80) {
        expected[e] = next++;
        continue;
      }
      auto found = index_of_color.find(color);
      // next is advanced only when the color is new, so a repeated color leaves no gap in the
      // indices.
      if (found == index_of_color.end()) found = index_of_color.emplace(color, next++).first;
      expected[e] = found->second;
    }

    // The "y" merges the repeats if the question comes and otherwise stays unread. The sort
    // component is random because packed indices follow the entry order and must not change with
    // it.
    Outcome o = run("y", EngineMode::Process, base, 0, r.below(3));
    ASSERT_EQ(o.status, 0) << o.err;
    for (int e = 0; e < 256; ++e) {
      if (expected[e] != -1) {
        ASSERT_EQ(result.conversion[e], expected[e]) << "round " << round << " entry " << e;
      }
    }
  }
}

}  // namespace
