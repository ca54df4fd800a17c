// Joining the palettes of two pictures (/C, /CC with A and M), run as a
// user runs it: the bytes printed, the status and the files left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/lbmfiles.h"
#include "support/messages.h"
#include "support/palettes.h"
#include "support/run.h"

using testing_support::Bytes;
using testing_support::created;
using testing_support::FREE;
using testing_support::LOADING;
using testing_support::read_bytes;
using testing_support::run;
using testing_support::TempDir;
using testing_support::write_bytes;
using Color = testing_support::Triplet;

namespace {

Bytes free_palette() { return Bytes(768, 0x80); }
void set(Bytes& pal, int entry, Color c) { testing_support::set_triplet(pal, entry, c); }
Color at(const Bytes& pal, int entry) { return testing_support::triplet_at(pal, entry); }
bool in_use(const Bytes& pal, int entry) { return pal[3 * entry] != 0x80; }

// Colors distinct for n below 4096, different in every channel so that a
// swap shows.
Color color(int n) {
  return {static_cast<std::uint8_t>(n % 64), static_cast<std::uint8_t>((n / 64 + 2 * n + 1) % 64),
          static_cast<std::uint8_t>((3 * (n / 64) + 5 * n + 2) % 64)};
}
// A palette holding `colors` from entry `first` on.
Bytes palette(int first, const std::vector<Color>& colors) {
  Bytes pal = free_palette();
  for (size_t i = 0; i < colors.size(); ++i) set(pal, first + static_cast<int>(i), colors[i]);
  return pal;
}
std::vector<Color> ramp(int from, int count) {
  std::vector<Color> c;
  for (int i = 0; i < count; ++i) c.push_back(color(from + i));
  return c;
}
// A picture cycling through the entries first..end-1.
Bytes cycling(int first, int end, size_t size = 64000) {
  std::vector<int> entries;
  for (int e = first; e < end; ++e) entries.push_back(e);
  return testing_support::picture_with(entries, size);
}
Bytes plus(Bytes pic, int shift) {
  for (auto& p : pic) p = static_cast<std::uint8_t>(p + shift);
  return pic;
}

// First triplet in use and one past the last, as a user reads them off.
std::pair<int, int> limits(const Bytes& pal) {
  int first = -1, end = 0;
  for (int i = 0; i < 256; ++i)
    if (in_use(pal, i)) {
      if (first < 0) first = i;
      end = i + 1;
    }
  return {first < 0 ? 0 : first, first < 0 ? 1 : end};
}

std::string ranges(int f1, int l1, int f2, int l2) {
  return "\rPalette 1 color range : " + std::to_string(f1) + " --> " + std::to_string(l1) +
         "\n\rPalette 2 color range : " + std::to_string(f2) + " --> " + std::to_string(l2) +
         "\n\r";
}
std::string joined(bool combined, int first, int last) {
  return std::string("\r") + (combined ? "Combined" : "Concatenated") +
         " palette color range : " + std::to_string(first) + " --> " + std::to_string(last) +
         "\n\r";
}
std::string question(int n) {
  return "\rPicture has " + std::to_string(n) + " redundant entries. Remove? (Y/N)\r";
}
const std::string ALL_DELETED =
    "\rAll palette 2 triplets deleted! Picture 2 is updated to use palette 1!\n\r";
// The three files of a join of raw sources S1 and S2.
const std::string WRITTEN = created("S1.PAL") + created("S2.RAW") + created("S2.PAL");

// A plain PBM file of the kind an LBM painter writes.
Bytes pbm(const Bytes& pic, const Bytes& pal) {
  Bytes cmap;
  for (auto v : pal) cmap.push_back(static_cast<std::uint8_t>(v << 2));
  return testing_support::pbm_file(pic, cmap, false);
}

// Two raw sources S1 and S2 in a fresh folder.
struct Sources {
  TempDir dir;
  Bytes pic1, pal1, pic2, pal2;
  void write() const {
    write_bytes(dir / "S1.RAW", pic1);
    write_bytes(dir / "S1.PAL", pal1);
    write_bytes(dir / "S2.RAW", pic2);
    write_bytes(dir / "S2.PAL", pal2);
  }
  testing_support::RunResult join(const std::string& sw, const std::string& keys = "") const {
    write();
    return run(MORVA_BIN, {"S1.RAW", "S2.RAW", sw}, keys, dir.path());
  }
  size_t files() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                             std::filesystem::directory_iterator()));
  }
};

// Every pixel's color, as the screen shows it.
std::vector<Color> shown(const Bytes& pic, const Bytes& pal) {
  std::vector<Color> c;
  c.reserve(pic.size());
  for (auto p : pic) c.push_back(at(pal, p));
  return c;
}

}  // namespace

TEST(Joining, ConcatenatesAndCombinesRawPictures) {
  struct Case {
    std::string sw;
    int first2;
    std::string out;
    int shift;  // how far picture 2's entries move
  } cases[] = {
      {"/C", 0, ranges(0, 63, 0, 63) + joined(false, 0, 127), 64},
      {"-c", 0, ranges(0, 63, 0, 63) + joined(false, 0, 127), 64},
      // Palette 2 just behind palette 1: touching is not overlapping, nothing moves.
      {"/CC", 64, ranges(0, 63, 64, 127) + joined(true, 0, 127), 0},
      {"/C", 64, ranges(0, 63, 64, 127) + joined(false, 0, 127), 0},
      {"/cc", 100, ranges(0, 63, 100, 163) + joined(true, 0, 163), 0},
      {"/C", 100, ranges(0, 63, 100, 163) + joined(false, 0, 127), -36},
  };
  for (const auto& c : cases) {
    Sources s;
    s.pic1 = cycling(0, 64);
    s.pal1 = palette(0, ramp(0, 64));
    s.pic2 = cycling(c.first2, c.first2 + 64);
    s.pal2 = palette(c.first2, ramp(64, 64));
    auto r = s.join(c.sw);
    SCOPED_TRACE(c.sw + " " + std::to_string(c.first2));
    EXPECT_EQ(r.out, LOADING + LOADING + c.out + WRITTEN);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    Bytes expected = s.pal1;
    int start2 = c.first2 + c.shift;
    std::copy(s.pal2.begin() + 3 * c.first2, s.pal2.begin() + 3 * (c.first2 + 64),
              expected.begin() + 3 * start2);
    EXPECT_EQ(read_bytes(s.dir / "S1.PAL"), expected);
    EXPECT_EQ(read_bytes(s.dir / "S2.PAL"), expected);
    EXPECT_EQ(read_bytes(s.dir / "S2.RAW"), plus(s.pic2, c.shift));
    EXPECT_EQ(read_bytes(s.dir / "S1.RAW"), s.pic1);  // picture 1 is never rewritten
    EXPECT_EQ(s.files(), 4u);
  }
}

TEST(Joining, RefusalsLeaveEveryFileAsItWas) {
  struct Case {
    std::string what, sw;
    int first1, end1, first2, end2;
    Bytes pic1, pic2;  // empty: every entry of its palette in turn
    std::string keys, out, err;
    // clang-format off
  } cases[] = {
      {"too big",
       "/C",
       0,
       201,
       0,
       64,
       {},
       {},
       "",
       "",
       "\rCannot continue! Combined/Concatenated palette size exceeds 256!\n\r"},
      {"too big to combine",
       "/CC",
       0,
       201,
       192,
       256,
       {},
       {},
       "",
       "",
       "\rCannot continue! Combined/Concatenated palette size exceeds 256!\n\r"},
      {"just fits",
       "/C",
       0,
       192,
       0,
       64,
       {},
       {},
       "",
       ranges(0, 191, 0, 63) + joined(false, 0, 255),
       ""},
      {"overlap",
       "/CC",
       0,
       64,
       32,
       96,
       {},
       {},
       "",
       ranges(0, 63, 32, 95),
       "\rCannot combine! Two palettes have overlapping triplets!\n\r"},
      {"before palette 1",
       "/CC",
       100,
       151,
       0,
       51,
       {},
       {},
       "",
       ranges(100, 150, 0, 50),
       "\rCannot combine! All triplets in palette 2 must be located after palette 1!\n\r"},
      // Ending right where palette 1 begins still counts as overlapping.
      {"up to palette 1",
       "/CCA",
       100,
       151,
       0,
       100,
       {},
       {},
       "",
       ranges(100, 150, 0, 99),
       "\rCannot combine! Two palettes have overlapping triplets!\n\r"},
      // Pixels on entries their palette does not reach would take the
      // other picture's colors.
      {"picture 2 above",
       "/C",
       0,
       64,
       10,
       20,
       {},
       cycling(10, 21),
       "",
       ranges(0, 63, 10, 19),
       "\rPicture 2 uses color entry 20 outside its palette's range 10 --> 19!\n\r"},
      {"picture 2 below",
       "/CC",
       0,
       64,
       80,
       90,
       {},
       cycling(79, 90),
       "",
       ranges(0, 63, 80, 89),
       "\rPicture 2 uses color entry 79 outside its palette's range 80 --> 89!\n\r"},
      {"picture 1 above",
       "/CA",
       0,
       64,
       0,
       10,
       cycling(0, 65),
       {},
       "",
       ranges(0, 63, 0, 9),
       "\rPicture 1 uses color entry 64 outside its palette's range 0 --> 63!\n\r"},
      // Below its palette picture 1 is in nobody's way.
      {"picture 1 below",
       "/C",
       10,
       64,
       0,
       10,
       cycling(0, 64),
       {},
       "",
       ranges(10, 63, 0, 9) + joined(false, 10, 73),
       ""},
      {"user break",
       "/C",
       0,
       64,
       0,
       64,
       {},
       {},
       "\x1b",
       ranges(0, 63, 0, 63) + "\rPicture has 64 redundant entries. Remove? (Y/N)",
       "\r\nUser break!\n\r"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sources s;
    s.pal1 = palette(c.first1, ramp(0, c.end1 - c.first1));
    // The user break case shares palette 1's colors; the others share none.
    s.pal2 = palette(c.first2, ramp(c.what == "user break" ? 0 : 300, c.end2 - c.first2));
    s.pic1 = c.pic1.empty() ? cycling(c.first1, c.end1) : c.pic1;
    s.pic2 = c.pic2.empty() ? cycling(c.first2, c.end2) : c.pic2;
    auto r = s.join(c.sw, c.keys);
    if (!c.err.empty()) {
      EXPECT_EQ(r.out, LOADING + LOADING + c.out);
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(read_bytes(s.dir / "S1.PAL"), s.pal1);
      EXPECT_EQ(read_bytes(s.dir / "S2.RAW"), s.pic2);
      EXPECT_EQ(read_bytes(s.dir / "S2.PAL"), s.pal2);
      EXPECT_EQ(s.files(), 4u);
    } else {
      EXPECT_EQ(r.out, LOADING + LOADING + c.out + WRITTEN);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    }
  }
}

TEST(Joining, RefusesAMissingSecondSource) {
  Sources s;
  s.pic1 = s.pic2 = cycling(0, 4);
  s.pal1 = s.pal2 = palette(0, ramp(0, 4));
  s.write();
  std::filesystem::remove(s.dir / "S2.PAL");
  auto r = run(MORVA_BIN, {"S1.RAW", "S2.RAW", "/C"}, "", s.dir.path());
  EXPECT_EQ(r.out, LOADING + LOADING);
  EXPECT_EQ(r.err, "\rCouldn't open palette file S2.PAL for S2.RAW!\n\r");
  EXPECT_EQ(r.status, 1);
  r = run(MORVA_BIN, {"S1.RAW", "NONE.RAW", "/C"}, "", s.dir.path());
  EXPECT_EQ(r.err, "\rFile NONE.RAW is not found!\n\r");
  EXPECT_EQ(r.status, 1);
}

// Palette 1: A B C D at 0..3. Each case gives palette 2 and picture 2
// (every entry of palette 2 in turn) and the joined result.
TEST(Joining, RedundantEntries) {
  const Color A = color(1), B = color(2), C = color(3), D = color(4), X = color(5), Y = color(6);
  struct Case {
    std::string what, sw, keys;
    std::vector<Color> pal2;
    std::string out;               // between the range lines and the files
    std::vector<Color> result;     // the joined palette from entry 0 on
    std::vector<int> new_entries;  // where each entry of picture 2 goes
    // clang-format off
  } cases[] = {
      {"shared, removed",
       "/C",
       "y",
       {X, B, Y, D},
       question(2) + joined(false, 0, 6),
       {A, B, C, D, X, FREE, Y},
       {4, 1, 6, 3}},
      {"shared, closed up",
       "/CM",
       "Y",
       {X, B, Y, D},
       question(2) + joined(false, 0, 5),
       {A, B, C, D, X, Y},
       {4, 1, 5, 3}},
      {"shared, kept",
       "/C",
       "n",
       {X, B, Y, D},
       question(2) + joined(false, 0, 7),
       {A, B, C, D, X, B, Y, D},
       {4, 5, 6, 7}},
      // Repeats within picture 2 count only with A.
      {"own repeats", "/C", "y", {X, Y, X}, joined(false, 0, 6), {A, B, C, D, X, Y, X}, {4, 5, 6}},
      {"own repeats, A",
       "/CA",
       "y",
       {X, Y, X},
       question(1) + joined(false, 0, 5),
       {A, B, C, D, X, Y},
       {4, 5, 4}},
      {"own repeats, AM",
       "/CAM",
       "y",
       {X, X, Y},
       question(1) + joined(false, 0, 5),
       {A, B, C, D, X, Y},
       {4, 4, 5}},
      {"own and shared, A",
       "/CA",
       "y",
       {X, C, X, C},
       question(3) + joined(false, 0, 4),
       {A, B, C, D, X},
       {4, 2, 4, 2}},
      {"every color shared",
       "/C",
       "y",
       {D, B, A},
       question(3) + ALL_DELETED + joined(false, 0, 3),
       {A, B, C, D},
       {3, 1, 0}},
      {"every color shared, M",
       "/cm",
       "y",
       {D, B, A},
       question(3) + ALL_DELETED + joined(false, 0, 3),
       {A, B, C, D},
       {3, 1, 0}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sources s;
    s.pal1 = palette(0, {A, B, C, D});
    s.pic1 = cycling(0, 4);
    s.pal2 = palette(0, c.pal2);
    s.pic2 = cycling(0, static_cast<int>(c.pal2.size()));
    auto r = s.join(c.sw, c.keys);
    int last2 = static_cast<int>(c.pal2.size()) - 1;
    EXPECT_EQ(r.out, LOADING + LOADING + ranges(0, 3, 0, last2) + c.out + WRITTEN);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    Bytes expected = free_palette();
    for (size_t i = 0; i < c.result.size(); ++i) set(expected, static_cast<int>(i), c.result[i]);
    EXPECT_EQ(read_bytes(s.dir / "S1.PAL"), expected);
    EXPECT_EQ(read_bytes(s.dir / "S2.PAL"), expected);
    Bytes pic2 = s.pic2;
    for (auto& p : pic2) p = static_cast<std::uint8_t>(c.new_entries[p]);
    EXPECT_EQ(read_bytes(s.dir / "S2.RAW"), pic2);
  }
}

TEST(Joining, LbmSources) {
  // Triplets 0..15 one repeated black, 16..47 the picture's, a repeated
  // pair at 48/49 and other colors behind: the estimate is 16..47.
  Bytes lbm_palette(768);
  for (int i = 16; i < 256; ++i) set(lbm_palette, i, color(i));
  set(lbm_palette, 49, color(48));
  Bytes lbm_picture = cycling(20, 41);
  Bytes cut = free_palette();
  std::copy(lbm_palette.begin() + 48, lbm_palette.begin() + 144, cut.begin() + 48);

  Bytes pal2 = palette(0, ramp(100, 10));
  Bytes short_picture_2 = cycling(0, 10, 1000);
  Bytes expected = cut;
  std::copy(pal2.begin(), pal2.begin() + 30, expected.begin() + 144);

  {
    SCOPED_TRACE("LBM source 1, short raw source 2");
    TempDir dir;
    write_bytes(dir / "SRC1.LBM", pbm(lbm_picture, lbm_palette));
    write_bytes(dir / "SRC2.RAW", short_picture_2);
    write_bytes(dir / "SRC2.PAL", pal2);
    auto r = run(MORVA_BIN, {"src1.lbm", "src2.raw", "/C"}, "", dir.path());
    EXPECT_EQ(r.out, LOADING + "\rDecoding..." + LOADING + ranges(16, 47, 0, 9) +
                         joined(false, 16, 57) + created("src1.raw") + created("src1.pal") +
                         created("SRC2.RAW") + created("SRC2.PAL"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Picture 1 keeps its own 64000 bytes; picture 2 its 1000. The new
    // files take the typed case, the existing ones keep theirs.
    EXPECT_EQ(read_bytes(dir / "src1.raw"), lbm_picture);
    EXPECT_EQ(read_bytes(dir / "SRC2.RAW"), plus(short_picture_2, 48));
    EXPECT_EQ(read_bytes(dir / "src1.pal"), expected);
    EXPECT_EQ(read_bytes(dir / "SRC2.PAL"), expected);
  }
  {
    SCOPED_TRACE("raw source 1, LBM source 2");
    TempDir dir;
    Bytes pal1 = palette(0, ramp(100, 10));
    write_bytes(dir / "SRC1.RAW", short_picture_2);
    write_bytes(dir / "SRC1.PAL", pal1);
    Bytes file2 = pbm(lbm_picture, lbm_palette);
    write_bytes(dir / "SRC2.LBM", file2);
    auto r = run(MORVA_BIN, {"SRC1.RAW", "SRC2.LBM", "/CC"}, "", dir.path());
    EXPECT_EQ(r.out, LOADING + LOADING + "\rDecoding..." + ranges(0, 9, 16, 47) +
                         joined(true, 0, 47) + created("SRC1.PAL") + created("SRC2.RAW") +
                         created("SRC2.PAL"));
    EXPECT_EQ(r.status, 0);
    Bytes combined = pal1;
    std::copy(lbm_palette.begin() + 48, lbm_palette.begin() + 144, combined.begin() + 48);
    EXPECT_EQ(read_bytes(dir / "SRC1.PAL"), combined);
    EXPECT_EQ(read_bytes(dir / "SRC2.RAW"), lbm_picture);
    EXPECT_EQ(read_bytes(dir / "SRC2.LBM"), file2);  // the LBM file stays as it was
  }
}

namespace {

// Two raw pictures with random palettes drawn from a few colors, so that
// they share some colors and repeat some; palettes with free slots inside,
// pictures that leave some entries out, now and then a short picture.
// behind: palette 2 lies behind palette 1, so that it can be combined.
void generate(Sources& s, unsigned seed, bool behind) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<Color> pool(static_cast<size_t>(pick(8, 40)));
  for (auto& c : pool) c = color(pick(0, 4095));
  auto fill = [&](int first, int end) {
    Bytes pal = free_palette();
    for (int e = first; e < end; ++e)
      if (e == first || e == end - 1 || pick(0, 9) > 0)
        set(pal, e, pool[static_cast<size_t>(pick(0, static_cast<int>(pool.size()) - 1))]);
    return pal;
  };
  auto draw = [&](int first, int end) {
    std::vector<int> entries;
    for (int e = first; e < end; ++e)
      if (pick(0, 4) > 0) entries.push_back(e);
    if (entries.empty()) entries.push_back(first);
    Bytes pic(pick(0, 3) == 0 ? 1000 : 64000);
    const int last = static_cast<int>(entries.size()) - 1;
    for (auto& p : pic) p = static_cast<std::uint8_t>(entries[static_cast<size_t>(pick(0, last))]);
    return pic;
  };
  int f1 = pick(0, 16), e1 = f1 + pick(4, 60);
  int f2 = behind ? e1 + pick(0, 20) : pick(0, 16), e2 = f2 + pick(4, 60);
  s.pal1 = fill(f1, e1);
  s.pal2 = fill(f2, e2);
  s.pic1 = draw(f1, e1);
  s.pic2 = draw(f2, e2);
}

struct Joined {
  Bytes pal, pic2;
};

// What every join must do, whatever the form and the answer: both
// pictures show exactly the colors they had, palette 1's part stays, and
// a Y at the question leaves no picture 2 color twice where it was counted.
// closed_up: for an M form, the result of the same join without M.
Joined check_join(const Sources& s, const std::string& sw, char key, const Joined* closed_up) {
  std::string letters = sw.substr(2);
  const bool combine = !letters.empty() && letters[0] == 'C';
  const bool all = letters.find('A') != std::string::npos;
  auto [f1, e1] = limits(s.pal1);
  auto [f2, e2] = limits(s.pal2);
  const int start2 = combine ? f2 : e1, shift = start2 - f2;
  Bytes joined_palette = s.pal1;
  std::copy(s.pal2.begin() + 3 * f2, s.pal2.begin() + 3 * e2, joined_palette.begin() + 3 * start2);

  // How many entries of picture 2 the question names.
  std::map<Color, int> kept, used;
  for (int j = 0; j < e1; ++j)
    if (in_use(s.pal1, j)) ++kept[at(s.pal1, j)];
  std::vector<bool> seen(256);
  for (auto p : s.pic2)
    if (!seen[p] && in_use(s.pal2, p)) seen[p] = true, ++used[at(s.pal2, p)];
  int redundant = 0;
  for (auto [c, n] : used) redundant += kept.count(c) ? n : all ? n - 1 : 0;

  auto r = s.join(sw, std::string(1, key));
  Joined j{read_bytes(s.dir / "S1.PAL"), read_bytes(s.dir / "S2.RAW")};
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  if (r.status != 0 || j.pal.size() != 768 || j.pic2.size() != s.pic2.size()) {
    ADD_FAILURE() << "no join: " << r.out << r.err;
    return j;
  }
  auto [nf, ne] = limits(j.pal);
  EXPECT_EQ(r.out, LOADING + LOADING + ranges(f1, e1 - 1, f2, e2 - 1) +
                       (redundant ? question(redundant) : "") +
                       (nf == f1 && ne == e1 ? ALL_DELETED : "") + joined(combine, nf, ne - 1) +
                       WRITTEN);
  EXPECT_EQ(read_bytes(s.dir / "S2.PAL"), j.pal);
  EXPECT_EQ(read_bytes(s.dir / "S1.RAW"), s.pic1);
  EXPECT_TRUE(std::equal(s.pal1.begin(), s.pal1.begin() + 3 * e1, j.pal.begin()));
  EXPECT_EQ(shown(s.pic1, j.pal), shown(s.pic1, s.pal1));
  EXPECT_EQ(shown(j.pic2, j.pal), shown(s.pic2, s.pal2));

  if (closed_up) {
    // Closing up takes out exactly the places that the join without M left
    // free, and moves everything behind them down.
    std::vector<int> moved(256, -1);
    Bytes expected = free_palette();
    for (int p = 0, q = 0; p < 256; ++p)
      if (!(in_use(joined_palette, p) && !in_use(closed_up->pal, p))) {
        moved[p] = q;
        set(expected, q++, at(closed_up->pal, p));
      }
    EXPECT_EQ(j.pal, expected);
    Bytes pic2 = closed_up->pic2;
    for (auto& p : pic2) p = static_cast<std::uint8_t>(moved[p]);
    EXPECT_EQ(j.pic2, pic2);
  } else if (key == 'n' || redundant == 0) {
    EXPECT_EQ(j.pal, joined_palette);
    EXPECT_EQ(j.pic2, plus(s.pic2, shift));
  } else {
    std::map<Color, std::set<int>> places;
    for (size_t i = 0; i < s.pic2.size(); ++i) {
      Color c = at(s.pal2, s.pic2[i]);
      int now = j.pic2[i];
      if (in_use(s.pal2, s.pic2[i]) && kept.count(c)) {
        EXPECT_LT(now, e1);
      } else if (!all) {
        EXPECT_EQ(now, s.pic2[i] + shift);
      }
      if (now >= start2 && in_use(j.pal, now)) places[c].insert(now);
    }
    for (const auto& [c, p] : places) {
      if (all) {
        EXPECT_EQ(p.size(), 1u);
      }
    }
    // Nothing moves: a place keeps its triplet or comes free.
    for (int p = start2; p < 256; ++p) {
      if (in_use(j.pal, p)) {
        EXPECT_EQ(at(j.pal, p), at(joined_palette, p)) << p;
      }
    }
  }
  return j;
}

}  // namespace

TEST(Joining, EveryFormKeepsTheColorsOfGeneratedPairs) {
  const char* forms[] = {"/C", "/CM", "/CA", "/CAM", "/CC", "/CCM", "/CCA", "/CCAM"};
  for (unsigned seed = 1; seed <= 8; ++seed) {
    const bool behind = seed % 2 == 0;
    Sources s;
    generate(s, seed, behind);
    for (char key : {'y', 'n'}) {
      Joined without_m;
      for (std::string sw : forms) {
        bool combine = sw.size() > 2 && sw[2] == 'C';
        if (combine && !behind) continue;
        SCOPED_TRACE("seed " + std::to_string(seed) + " " + sw + " " + key);
        bool m = sw.back() == 'M';
        Joined j = check_join(s, sw, key, m ? &without_m : nullptr);
        if (!m) without_m = j;
      }
    }
  }
}

// Real pictures, each first cut down to the colors it uses, joined into one
// palette by every form, and three times in a row with the result as the
// first source: afterwards every picture shows with the last palette
// exactly the colors it had.
TEST(Joining, RealPicturesShareOnePalette) {
  TempDir dir;
  namespace fs = std::filesystem;
  auto morva = [&](const std::vector<std::string>& args, const std::string& folder = "",
                   const std::string& keys = "y") {
    auto r = run(MORVA_BIN, args, keys, folder.empty() ? dir.path() : folder);
    EXPECT_EQ(r.status, 0) << testing::PrintToString(args) << r.err;
    return r;
  };
  auto copy = [&](const std::string& from, const std::string& to) {
    fs::copy_file(testing_support::fixture(from), dir / to);
    fs::permissions(dir / to, fs::perms::owner_write, fs::perm_options::add);
  };
  auto colors_of = [&](const std::string& pic, const std::string& pal) {
    return shown(read_bytes(dir / pic), read_bytes(dir / pal));
  };
  copy("lbm/astronaut16.ppmtoilbm-map-rle.LBM", "ASTRO16.LBM");
  copy("lbm/horse.grafx2-pbm.LBM", "HORSE.LBM");
  for (std::string name : {"wizard", "astronaut64"}) {
    copy("pics/" + name + ".RAW", name + ".RAW");
    copy("pics/" + name + ".PAL", name + ".PAL");
  }
  // A and C as LBM files with their used colors only, B cut down from 250
  // colors to 50 (ESC skips the preview), D placed at 80 so that it can be
  // combined.
  morva({"ASTRO16.LBM", "/O", "A.RAW"});
  morva({"A.RAW", "/LBM"});
  morva({"wizard.raw", "/O", "B.RAW"});
  morva({"B.RAW", "/R:200"}, "", "\x1by");
  morva({"HORSE.LBM", "/O", "C.RAW"});
  morva({"C.RAW", "/LBM"});
  morva({"astronaut64.raw", "/O", "/M:80", "D.RAW"});
  ASSERT_EQ(limits(read_bytes(dir / "B.PAL")), std::make_pair(0, 50));
  ASSERT_EQ(limits(read_bytes(dir / "D.PAL")), std::make_pair(80, 144));
  // What each picture shows before it is joined: the LBM files as a raw
  // conversion of them shows them.
  morva({"A.LBM", "/RAW", "REFA.RAW"});
  morva({"C.LBM", "/RAW", "REFC.RAW"});
  const std::map<std::string, std::vector<Color>> reference = {
      {"A", colors_of("REFA.RAW", "REFA.PAL")},
      {"B", colors_of("B.RAW", "B.PAL")},
      {"C", colors_of("REFC.RAW", "REFC.PAL")},
      {"D", colors_of("D.RAW", "D.PAL")},
  };
  // The cutting down kept the fixtures' colors, but for B.
  morva({"ASTRO16.LBM", "/RAW", "ORIGA.RAW"});
  morva({"HORSE.LBM", "/RAW", "ORIGC.RAW"});
  EXPECT_EQ(reference.at("A"), colors_of("ORIGA.RAW", "ORIGA.PAL"));
  EXPECT_EQ(reference.at("C"), colors_of("ORIGC.RAW", "ORIGC.PAL"));
  EXPECT_EQ(reference.at("D"), colors_of("astronaut64.RAW", "astronaut64.PAL"));
  for (std::string f : {"A.RAW", "A.PAL", "C.RAW", "C.PAL"}) fs::remove(dir / f);

  for (std::string sw : {"/C", "/CA", "/CM", "/CAM", "/CC", "/CCA", "/CCM", "/CCAM"}) {
    SCOPED_TRACE(sw);
    TempDir pair;
    for (std::string f : {"B.RAW", "B.PAL", "D.RAW", "D.PAL"}) fs::copy_file(dir / f, pair / f);
    morva({"B.RAW", "D.RAW", sw}, pair.path());
    Bytes pal = read_bytes(pair / "B.PAL");
    EXPECT_EQ(read_bytes(pair / "D.PAL"), pal);
    EXPECT_EQ(shown(read_bytes(pair / "B.RAW"), pal), reference.at("B"));
    EXPECT_EQ(shown(read_bytes(pair / "D.RAW"), pal), reference.at("D"));
  }

  struct Join {
    std::vector<std::string> args;
    std::string picture2;
  } joins[] = {
      {{"A.LBM", "B.RAW", "/C"}, "B"},
      {{"A.RAW", "C.LBM", "/CAM"}, "C"},
      {{"A.RAW", "D.RAW", "/CC"}, "D"},
  };
  std::vector<std::string> done = {"A"};
  for (const auto& j : joins) {
    SCOPED_TRACE(j.args[1] + " " + j.args[2]);
    morva(j.args);
    done.push_back(j.picture2);
    EXPECT_EQ(read_bytes(dir / (j.picture2 + ".PAL")), read_bytes(dir / "A.PAL"));
    // Every picture joined so far, with the newest palette.
    for (const auto& name : done)
      EXPECT_EQ(colors_of(name + ".RAW", "A.PAL"), reference.at(name)) << name;
  }
  EXPECT_EQ(read_bytes(dir / "A.RAW").size(), 64000u);
}
