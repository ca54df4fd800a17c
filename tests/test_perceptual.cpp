// Perceptual color reduction (/RP): the contract it shares with /R, the
// merges it makes, and how close its pictures stay to the originals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "colour/colourspace.h"
#include "morva/reduction.h"
#include "support/palettes.h"
#include "support/quality.h"
#include "support/run.h"

using morva::ReductionMethod;
using testing_support::Bytes;
using testing_support::colors_used;
using testing_support::fixture_picture;
using testing_support::Indexed;
using testing_support::mean_deltae;
using testing_support::read_bytes;
using testing_support::reduce_in_process;
using testing_support::run;
using testing_support::shown;
using testing_support::TempDir;
using testing_support::Triplet;
using testing_support::triplet_at;
using testing_support::write_bytes;

namespace {

const char* const FIXTURES[] = {"astronaut", "astronaut64", "astronaut16",
                                "wizard",    "granite",     "horse"};

double lab_distance(const Triplet& p, const Triplet& q) {
  colour::Lab a = colour::vga_to_lab(p.data()), b = colour::vga_to_lab(q.data());
  return std::hypot(a.L - b.L, a.a - b.a, a.b - b.b);
}

// What a reduction by n colors must leave, /R's contract: each old entry
// goes to one new entry; each new entry shows the triplet of one of the old
// entries that go to it; the colors are packed from the old palette's
// first used triplet, n fewer (one at least), the rest free. Beyond /R's:
// every old color shows the new color nearest to it.
void expect_contract(const Indexed& before, const Indexed& after, int n) {
  ASSERT_EQ(after.raw.size(), before.raw.size());
  ASSERT_EQ(after.pal.size(), 768u);
  std::map<int, int> new_entry;
  std::map<int, std::set<Triplet>> members;
  for (size_t i = 0; i < before.raw.size(); ++i) {
    auto [it, fresh] = new_entry.emplace(before.raw[i], after.raw[i]);
    ASSERT_EQ(it->second, after.raw[i]) << "pixel " << i << " left its entry's group";
    members[after.raw[i]].insert(triplet_at(before.pal, before.raw[i]));
  }
  int used = static_cast<int>(new_entry.size());
  int first = new_entry.begin()->first;
  int left = std::max(used - n, 1);
  ASSERT_EQ(static_cast<int>(members.size()), left);
  for (int e = 0; e < 256; ++e) {
    if (e >= first && e < first + left) {
      ASSERT_TRUE(members.count(e)) << "entry " << e;
      EXPECT_TRUE(members[e].count(triplet_at(after.pal, e)))
          << "entry " << e << " shows no color of its group";
    } else {
      EXPECT_EQ(after.pal[3 * e], 0x80) << "entry " << e;
    }
  }
  for (const auto& [old, now] : new_entry) {
    Triplet color = triplet_at(before.pal, old);
    double own = lab_distance(color, triplet_at(after.pal, now));
    for (const auto& [e, group] : members)
      EXPECT_LE(own, lab_distance(color, triplet_at(after.pal, e)) + 1e-3)
          << "entry " << old << " is nearer to new entry " << e;
  }
}

// A picture of `colors` distinct random triplets from entry `first` on,
// each used at least once, some far more than others.
Indexed random_picture(std::mt19937& rng, int colors, int first) {
  Indexed p{Bytes(64000), Bytes(768, 0x80)};
  std::set<Triplet> taken;
  std::uniform_int_distribution<int> component(0, 63);
  std::vector<double> weights;
  std::exponential_distribution<double> spread(1.0);
  for (int e = first; e < first + colors; ++e) {
    Triplet t;
    do t = testing_support::rgb(component(rng), component(rng), component(rng));
    while (!taken.insert(t).second);
    testing_support::set_triplet(p.pal, e, t);
    weights.push_back(std::pow(spread(rng), 3));
  }
  std::discrete_distribution<int> pick(weights.begin(), weights.end());
  for (size_t i = 0; i < p.raw.size(); ++i)
    p.raw[i] =
        static_cast<std::uint8_t>(i < static_cast<size_t>(colors) ? first + i : first + pick(rng));
  std::shuffle(p.raw.begin(), p.raw.end(), rng);
  return p;
}

}  // namespace

TEST(PerceptualReduction, KeepsTheContractOnGeneratedPictures) {
  std::mt19937 rng(20261224);
  for (int round = 0; round < 40; ++round) {
    int colors = std::uniform_int_distribution<int>(2, 256)(rng);
    int first = std::uniform_int_distribution<int>(0, 256 - colors)(rng);
    int n = std::uniform_int_distribution<int>(1, colors)(rng);
    Indexed source = random_picture(rng, colors, first);
    SCOPED_TRACE(testing::Message()
                 << "round " << round << ": " << colors << " colors from " << first << ", n " << n);
    Indexed after = reduce_in_process(source, n, ReductionMethod::Perceptual);
    expect_contract(source, after, n);
    // The same input gives the same output; only how many pixels each entry
    // has counts, not where they are.
    Indexed again = reduce_in_process(source, n, ReductionMethod::Perceptual);
    EXPECT_EQ(again.raw, after.raw);
    EXPECT_EQ(again.pal, after.pal);
    Indexed shuffled = source;
    std::reverse(shuffled.raw.begin(), shuffled.raw.end());
    Indexed from_shuffled = reduce_in_process(shuffled, n, ReductionMethod::Perceptual);
    std::reverse(from_shuffled.raw.begin(), from_shuffled.raw.end());
    EXPECT_EQ(from_shuffled.raw, after.raw);
    EXPECT_EQ(from_shuffled.pal, after.pal);
  }
}

TEST(PerceptualReduction, KeepsTheContractOnTheFixtures) {
  for (const char* name : FIXTURES) {
    Indexed source = fixture_picture(name);
    ASSERT_EQ(source.raw.size(), 64000u) << name;
    int colors = colors_used(source.raw);
    for (int n : {1, colors / 2, colors - 16, colors - 1, colors}) {
      if (n < 1 || n > colors) continue;
      SCOPED_TRACE(testing::Message() << name << " n " << n);
      expect_contract(source, reduce_in_process(source, n, ReductionMethod::Perceptual), n);
    }
  }
}

namespace {

// What the pixels of each entry show afterwards.
std::map<int, Triplet> shown_by(const Indexed& before, const Indexed& after) {
  std::map<int, Triplet> result;
  for (size_t i = 0; i < before.raw.size(); ++i)
    result[before.raw[i]] = triplet_at(after.pal, after.raw[i]);
  return result;
}

// Entries 0, 1, 2 of the given triplets, with the given pixels each.
Indexed three_colors(const Triplet& a, const Triplet& b, const Triplet& c, int pa, int pb) {
  Indexed p{Bytes(64000, 2), Bytes(768, 0x80)};
  testing_support::set_triplet(p.pal, 0, a);
  testing_support::set_triplet(p.pal, 1, b);
  testing_support::set_triplet(p.pal, 2, c);
  std::fill_n(p.raw.begin(), pa, 0);
  std::fill_n(p.raw.begin() + pa, pb, 1);
  return p;
}

}  // namespace

// /R's merged group takes the color of its first member in the sort order;
// /RP's takes the color that most of its pixels have.
TEST(PerceptualReduction, AGroupKeepsTheColorMostOfItsPixelsShow) {
  const Triplet A{10, 10, 10}, B{12, 11, 10}, C{50, 20, 40};
  Indexed source = three_colors(A, B, C, 100, 63000);
  auto rp = shown_by(source, reduce_in_process(source, 1, ReductionMethod::Perceptual));
  EXPECT_EQ(rp[0], B);
  EXPECT_EQ(rp[1], B);
  EXPECT_EQ(rp[2], C);
  auto r = shown_by(source, reduce_in_process(source, 1, ReductionMethod::Neighbours));
  EXPECT_EQ(r[1], A);  // what /R does instead
}

// A and C are the closest colors, but B stands between them in red order,
// so /R merges A and B; /RP compares all pairs.
TEST(PerceptualReduction, MergesTheClosestPairWhereverItStandsInTheSortOrder) {
  const Triplet A{10, 0, 30}, B{11, 63, 40}, C{20, 1, 20};
  Indexed source = three_colors(A, B, C, 100, 1000);  // C has the most pixels
  auto rp = shown_by(source, reduce_in_process(source, 1, ReductionMethod::Perceptual));
  EXPECT_EQ(rp[0], C);
  EXPECT_EQ(rp[1], B);
  EXPECT_EQ(rp[2], C);
  auto r = shown_by(source, reduce_in_process(source, 1, ReductionMethod::Neighbours));
  EXPECT_EQ(r[1], A);
}

// Through the program: the same checks, messages, questions and files as
// /R, for every path; only which colors merge differs.
TEST(PerceptualReduction, SaysAndWritesWhatRSaysAndWrites) {
  const std::vector<Triplet> eight = {{0, 10, 20},  {8, 50, 3},   {16, 30, 40}, {24, 5, 12},
                                      {32, 44, 60}, {40, 20, 33}, {48, 60, 7},  {56, 1, 50}};
  std::vector<Triplet> twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back(testing_support::rgb(i * 3, 60 - i * 2, i));
  Indexed plain = testing_support::indexed_with(eight, 8);
  Indexed unoptimized = testing_support::indexed_with(twenty, 16);
  // Entries 5, 6, 7 repeat 1, 2, 3; in the other, entry 7 repeats 2.
  auto e = eight;
  Indexed redundant3 =
      testing_support::indexed_with({e[0], e[1], e[2], e[3], e[4], e[1], e[2], e[3]}, 8);
  Indexed redundant1 =
      testing_support::indexed_with({e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[2]}, 8);

  struct Case {
    const char* what;
    const Indexed& source;
    int n;
    std::string keys;
    bool target;
  } cases[] = {
      {"not optimized", unoptimized, 1, "", false},
      {"n of 0", plain, 0, "", false},
      {"n above the colors used", plain, 9, "", false},
      {"n of all the colors", plain, 8, "\x1by", false},
      {"viewing, SPACE twice, accepted", plain, 3, "\r  \ry", false},
      {"Ctrl-C skips the viewing", plain, 2, "\x03y", false},
      {"not accepted", plain, 2, "\x1bn", false},
      {"ESC at the accept question", plain, 2, "\x1b\x1b", false},
      {"redundant entries are all of it", redundant3, 3, "y", false},
      {"one redundant entry and two merges", redundant1, 3, "y\x1by", false},
      {"redundant entries left out", redundant1, 1, "n\x1by", false},
      {"ESC at the redundancy question", redundant1, 3, "\x1b", false},
      {"a target that exists", plain, 2, "\x1byyy", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, Indexed> results;
    std::map<std::string, testing_support::RunResult> runs;
    for (std::string sw : {"/R:", "/rp:"}) {
      TempDir dir;
      write_bytes(dir / "PIC.RAW", c.source.raw);
      write_bytes(dir / "PIC.PAL", c.source.pal);
      if (c.target) {
        write_bytes(dir / "OUT.RAW", c.source.raw);
        write_bytes(dir / "OUT.PAL", c.source.pal);
      }
      std::vector<std::string> args = {"PIC.RAW", sw + std::to_string(c.n)};
      if (c.target) args.push_back("OUT.RAW");
      runs[sw] = run(MORVA_BIN, args, c.keys, dir.path(), {}, 10);
      std::string stem = c.target ? "OUT" : "PIC";
      results[sw] = {read_bytes(dir / (stem + ".RAW")), read_bytes(dir / (stem + ".PAL"))};
      if (c.target) {
        EXPECT_EQ(read_bytes(dir / "PIC.RAW"), c.source.raw) << sw;
        EXPECT_EQ(read_bytes(dir / "PIC.PAL"), c.source.pal) << sw;
      }
    }
    const auto &r = runs["/R:"], &rp = runs["/rp:"];
    EXPECT_EQ(rp.out, r.out);
    EXPECT_EQ(rp.err, r.err);
    EXPECT_EQ(rp.status, r.status);
    const Indexed &by_r = results["/R:"], &by_rp = results["/rp:"];
    if (rp.status != 0) {
      EXPECT_EQ(by_rp.raw, c.source.raw);
      EXPECT_EQ(by_rp.pal, c.source.pal);
    } else {
      EXPECT_EQ(colors_used(by_rp.raw), colors_used(by_r.raw));
      EXPECT_EQ(by_rp.raw.size(), by_r.raw.size());
    }
  }
}

TEST(PerceptualReduction, TakesNoComponentLetter) {
  TempDir dir;
  write_bytes(dir / "PIC.RAW", testing_support::picture_with({0, 1}));
  write_bytes(dir / "PIC.PAL", testing_support::palette_with({{0, {1, 2, 3}}, {1, {4, 5, 6}}}));
  for (const char* sw : {"/RPG:5", "/RPB:5", "/RGP:5", "/MP:5"}) {
    auto r = run(MORVA_BIN, {"PIC.RAW", sw}, "", dir.path());
    EXPECT_EQ(r.err, std::string("\rInvalid switch ") + sw + "!\n\r") << sw;
    EXPECT_EQ(r.status, 1) << sw;
  }
}

// Identical triplets kept apart at the question stay apart: like /R, /RP
// never merges two groups that show the same triplet.
TEST(PerceptualReduction, RedundantEntriesLeftOutStayApart) {
  TempDir dir;
  Indexed source{testing_support::picture_with({0, 1, 2, 3}),
                 testing_support::palette_with(
                     {{0, {20, 20, 20}}, {1, {20, 20, 20}}, {2, {21, 20, 20}}, {3, {60, 5, 5}}})};
  for (int n : {1, 2, 3}) {
    write_bytes(dir / "PIC.RAW", source.raw);
    write_bytes(dir / "PIC.PAL", source.pal);
    auto r = run(MORVA_BIN, {"PIC.RAW", "/RP:" + std::to_string(n)}, "n\x1by", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes raw = read_bytes(dir / "PIC.RAW");
    EXPECT_NE(raw[0], raw[1]) << "n " << n;  // entries 0 and 1
    // Two merges are all there are: entry 2 and entry 3 go to 0 or 1.
    EXPECT_EQ(colors_used(raw), std::max(4 - n, 2)) << "n " << n;
  }
}

// Mean CIEDE2000 error against the original, no dithering: below /R's with
// any of its component orders on every fixture picture, at 64, 32 and 16
// colors where the picture has more (and at half its colors where it has
// 16 or fewer).
TEST(PerceptualReduction, StaysCloserToTheOriginalThanR) {
  for (const char* name : FIXTURES) {
    Indexed source = fixture_picture(name);
    int colors = colors_used(source.raw);
    std::vector<int> targets;
    for (int t : {64, 32, 16})
      if (t < colors) targets.push_back(t);
    if (colors <= 16) targets.push_back(colors / 2);
    testing_support::Rgb original = shown(source);
    for (int target : targets) {
      int n = colors - target;
      double rp =
          mean_deltae(original, shown(reduce_in_process(source, n, ReductionMethod::Perceptual)));
      for (int component = 0; component < 3; ++component) {
        double r = mean_deltae(
            original, shown(reduce_in_process(source, n, ReductionMethod::Neighbours, component)));
        EXPECT_LT(rp, r) << name << " at " << target << " colors, component " << component;
      }
    }
  }
}

// The same measure against pngquant with no dithering, its colors taken at
// the VGA's 6-bit precision, on the photo and the drawing.
TEST(PerceptualReduction, StaysCloserToTheOriginalThanPngquant) {
  ASSERT_FALSE(testing_support::pngquant_path().empty())
      << "pngquant is missing (scripts/setup.sh)";
  TempDir dir;
  for (const char* name : {"astronaut", "wizard"}) {
    Indexed source = fixture_picture(name);
    int colors = colors_used(source.raw);
    testing_support::Rgb original = shown(source);
    for (int target : {64, 32, 16}) {
      double rp = mean_deltae(
          original, shown(reduce_in_process(source, colors - target, ReductionMethod::Perceptual)));
      testing_support::Rgb peer =
          testing_support::pngquant_undithered(original, target, dir.path());
      ASSERT_EQ(peer.size(), original.size()) << name << " at " << target;
      EXPECT_LT(rp, mean_deltae(original, peer)) << name << " at " << target << " colors";
    }
  }
}

// The worst pixels too: through the built program, /RP's 95th percentile of
// CIEDE2000 at most 1.05 times the best peer's (pngquant, ImageMagick,
// netpbm, no dithering) on each, its mean never above the best peer's and
// at most 0.9 times it over all (geometric mean), on the pictures
// and counts where it was furthest behind: the 12-color texture at 8 (1.59
// times before), a 16-color photo at 8, the drawing at 16 and the photo at
// 64. Only triplets of the palette are kept.
TEST(PerceptualReduction, WorstPixelsAtMostTheBestPeers) {
  if (testing_support::pngquant_path().empty()) GTEST_SKIP() << "pngquant missing";
  TempDir dir;
  const std::pair<const char*, int> cases[] = {
      {"granite", 8}, {"astronaut16", 8}, {"wizard", 16}, {"astronaut", 64}};
  double log_sum = 0;
  for (auto [name, target] : cases) {
    Indexed source = fixture_picture(name);
    // The triplets the picture does not use made free, as /O leaves them.
    std::set<int> used(source.raw.begin(), source.raw.end());
    for (int e = 0; e < 256; ++e)
      if (!used.count(e)) source.pal[3 * e] = 0x80;
    write_bytes(dir / "PIC.RAW", source.raw);
    write_bytes(dir / "PIC.PAL", source.pal);
    int n = static_cast<int>(used.size()) - target;
    auto r =
        run(MORVA_BIN, {"PIC.RAW", "/RP:" + std::to_string(n), "OUT.RAW", "/Y"}, "", dir.path());
    ASSERT_EQ(r.status, 0) << name << r.err;
    Bytes raw = read_bytes(dir / "OUT.RAW"), pal = read_bytes(dir / "OUT.PAL");
    EXPECT_EQ(colors_used(raw), target) << name;
    std::set<std::uint32_t> old, kept;
    for (int e : used)
      old.insert(source.pal[3 * e] << 16 | source.pal[3 * e + 1] << 8 | source.pal[3 * e + 2]);
    for (std::uint8_t e : raw) kept.insert(pal[3 * e] << 16 | pal[3 * e + 1] << 8 | pal[3 * e + 2]);
    for (std::uint32_t t : kept) EXPECT_EQ(old.count(t), 1u) << name << ": a new triplet";

    testing_support::Rgb original = shown(source), ours = shown(raw, pal);
    const testing_support::Rgb peers[] = {
        testing_support::pngquant_undithered(original, target, dir.path()),
        testing_support::imagemagick_colors(original, target, dir.path()),
        testing_support::netpbm_colors(original, target, dir.path())};
    double best_mean = INFINITY, best_p95 = INFINITY;
    for (const auto& peer : peers) {
      ASSERT_EQ(peer.size(), original.size()) << name << " (scripts/setup.sh installs the peers)";
      best_mean = std::min(best_mean, mean_deltae(original, peer));
      best_p95 = std::min(best_p95, testing_support::percentile_deltae(original, peer, 0.95));
    }
    double mean = mean_deltae(original, ours);
    EXPECT_LE(mean, best_mean) << name << " at " << target;
    log_sum += std::log(mean / best_mean);
    EXPECT_LE(testing_support::percentile_deltae(original, ours, 0.95), 1.05 * best_p95)
        << name << " at " << target;
  }
  EXPECT_LE(std::exp(log_sum / std::size(cases)), 0.9);
}
