// Properties over many generated pictures and palettes, each checked against
// a brute-force recount written from what the operations promise:
// optimizing never changes the color of a pixel, the new palette is made of
// old triplets only, each switch puts them where it says, and the info
// report counts what is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "morva/commandline.h"
#include "support/messages.h"
#include "support/palettes.h"
#include "support/run.h"

using namespace testing_support;

namespace {

// One picture with its palette: each byte of pic is an entry number, and pal holds 256 triplets of
// three bytes each.
struct Source {
  Bytes pic, pal;
};

// Builds one random source. Each choice is drawn from the one rng in a fixed order, so a seed
// repeats its sources, and adding or removing a draw changes all that follow.
Source generate(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Source s;
  // A small pool of colors makes identical triplets common.
  std::vector<Triplet> pool(pick(1, 48));
  // Palette files hold 6-bit values: one above 63 in a triplet in use (80h
  // too) makes the file an 8-bit palette.
  for (auto& t : pool)
    for (auto& c : t) c = static_cast<std::uint8_t>(pick(0, 63));
  // One palette in four gets a share of 0, so none of its entries between lo and hi is left free.
  // It has all 256 colors when lo and hi are also 0 and 255.
  int free_share = pick(0, 3) == 0 ? 0 : pick(0, 80);  // percent; some palettes are full
  int lo = pick(0, 3) == 0 ? pick(0, 200) : 0;
  int hi = pick(0, 3) == 0 ? pick(lo, 255) : 255;
  // Everything starts as a free slot. Entries below lo, above hi or skipped by the roll stay that
  // way.
  s.pal.assign(768, 0x80);
  for (int e = lo; e <= hi; ++e) {
    int roll = pick(0, 99);
    if (roll < free_share) continue;
    Triplet t = pool[pick(0, static_cast<int>(pool.size()) - 1)];
    // About one entry in a hundred becomes a free slot whose other two bytes are not 80h. The
    // share is at most 80, so a roll of 99 is not skipped above, and the test for a share above 0
    // keeps full palettes full.
    if (roll == 99 && free_share > 0) t = {0x80, static_cast<std::uint8_t>(pick(0, 63)), 7};
    set_triplet(s.pal, e, t);
  }
  // The picture mostly uses entries that hold a color, sometimes free
  // slots (odd bytes included), and now and then every entry.
  size_t size = pick(0, 9) == 0 ? 64000 : pick(1, 4000);
  s.pic.resize(size);
  // One picture in ten counts through the entries, pixel i using i modulo 256. Below 256 pixels it
  // reaches just the first size entries.
  if (pick(0, 9) == 0) {
    for (size_t i = 0; i < size; ++i) s.pic[i] = static_cast<std::uint8_t>(i);
    return s;
  }
  std::vector<int> entries;
  int wanted = pick(1, pick(0, 4) == 0 ? 256 : 40);
  for (int k = 0; k < wanted; ++k) {
    int e = pick(0, 255);
    // Nine times in ten a free slot is drawn again from lo..hi. The second draw is not checked, so
    // it can be a free slot as well.
    if (s.pal[3 * e] == 0x80 && pick(0, 9) != 0) e = pick(lo, hi);
    entries.push_back(e);
  }
  for (auto& p : s.pic) p = static_cast<std::uint8_t>(entries[pick(0, wanted - 1)]);
  return s;
}

// The first byte alone decides: 80h marks a free slot whatever the other two bytes are.
bool unused(const Bytes& pal, int e) { return pal[3 * e] == 0x80; }

// What a source holds, counted the slow way.
struct Census {
  std::set<int> used;
  // Every used entry: the lowest used entry with the same triplet, or
  // itself when its triplet is a free slot (free slots never merge).
  std::map<int, int> lowest;
  // redundant_entries looks at used entries alone, redundant_triplets at the whole palette. The
  // colors lie in first..end-1; a palette without any keeps 0 and 1, a span of one entry.
  int redundant_entries = 0, redundant_triplets = 0, found = 0, first = 0, end = 1;
};

Census count(const Source& s) {
  Census c;
  for (auto p : s.pic) c.used.insert(p);
  std::map<Triplet, std::vector<int>> holders, users;
  // Going upwards keeps each list in ascending order, which is why front() below gives the lowest
  // used entry of a triplet.
  for (int e = 0; e < 256; ++e) {
    if (unused(s.pal, e)) continue;
    ++c.found;
    holders[triplet_at(s.pal, e)].push_back(e);
    if (c.used.count(e)) users[triplet_at(s.pal, e)].push_back(e);
  }
  // A triplet held by k entries adds k - 1: three holders count as two redundant ones.
  for (auto& [t, es] : holders) c.redundant_triplets += static_cast<int>(es.size()) - 1;
  for (auto& [t, es] : users) c.redundant_entries += static_cast<int>(es.size()) - 1;
  // Free slots must be tested first. They were not entered in users, so looking one up would
  // create an empty list and front() on that is undefined.
  for (int e : c.used) c.lowest[e] = unused(s.pal, e) ? e : users[triplet_at(s.pal, e)].front();
  // The last write wins in both loops: upwards it leaves the highest color, downwards the lowest.
  // Colors at 5 and 9 give first 5 and end 10.
  for (int e = 0; e < 256; ++e)
    if (!unused(s.pal, e)) c.end = e + 1;
  for (int e = 255; e >= 0; --e)
    if (!unused(s.pal, e)) c.first = e;
  return c;
}

std::string question(int entries) {
  return "\rPicture has " + std::to_string(entries) + " redundant entries. Remove? (Y/N)";
}
// The excess is what lies beyond 256, so 10 entries placed from 250 on give 4.
std::string too_many(int excess) {
  return "\rCannot continue! Destination palette size 256 would be exceeded by " +
         std::to_string(excess) + " colors!\n\r";
}

// The sort key of a triplet with primary component c.
Triplet key(Triplet t, int c) { return {t[c], t[(c + 1) % 3], t[(c + 2) % 3]}; }

// One generated source after another, with the groups that merging at the
// question makes (or not) and a start position n.
struct Round {
  int number;
  Source s;
  Census c;
  int n;
  std::string m;  // "/M:n"
};

// One way to answer the redundancy question, with the result to expect. merged stays false when
// there was nothing to merge, and lowest() then returns the entry itself.
struct Answer {
  std::string keys, tag;
  bool merged;
  std::string asked;    // the question as printed, wiped
  std::set<int> heads;  // one entry per group: the lowest when merged
  int lowest(const Census& c, int e) const { return merged ? c.lowest.at(e) : e; }
};

// Gives the Y case and, if the question would come up at all, the N case. Without redundant
// entries the single "y" goes with an empty asked text.
std::vector<Answer> answers(const Round& r) {
  std::vector<Answer> list;
  for (bool merge : {true, false}) {
    if (!merge && r.c.redundant_entries == 0) continue;  // nothing is asked
    Answer a{merge ? "y" : "n",
             "round " + std::to_string(r.number) + (merge ? " Y" : " N"),
             merge && r.c.redundant_entries > 0,
             r.c.redundant_entries > 0 ? question(r.c.redundant_entries) + "\r" : "",
             {}};
    // The set folds merged entries together: if 3 and 9 share a triplet, heads holds 3 alone after
    // Y but both after N.
    for (int e : r.c.used) a.heads.insert(a.lowest(r.c, e));
    list.push_back(a);
  }
  return list;
}

class Properties : public ::testing::Test {
 protected:
  struct Outcome {
    int status;
    std::string out, err;
    Bytes pic, pal;
  };

  // Runs the program inside the test process and collects what it printed and wrote. argv points
  // into args, which is a copy of its own and lives until the call is over.
  Outcome morva(std::vector<std::string> args, const std::string& keys) {
    std::vector<const char*> argv{"morva"};
    for (auto& a : args) argv.push_back(a.c_str());
    Outcome o;
    {
      InProcess io(keys);
      o.status = morva::morva_main(static_cast<int>(argv.size()), argv.data());
      o.out = io.console.out;
      o.err = io.console.err;
    }
    // After a failure pic and pal stay empty, so callers check the status before they look at
    // them.
    if (o.status == 0) {
      o.pic = read_bytes(dir / "OUT.RAW");
      o.pal = read_bytes(dir / "OUT.PAL");
    }
    // Each run starts without an OUT pair, so it cannot pick up the files of the run before.
    // Removing a file that does not exist is no error here.
    std::filesystem::remove(dir / "OUT.RAW");
    std::filesystem::remove(dir / "OUT.PAL");
    return o;
  }

  void write(const Source& s) {
    write_bytes(dir / "SRC.RAW", s.pic);
    write_bytes(dir / "SRC.PAL", s.pal);
  }

  // Every pixel shows the color it showed before.
  static void same_colors(const Source& s, const Outcome& o, const std::string& what) {
    // The sizes come first because the loop indexes both pictures by the same i. A failed ASSERT
    // leaves just this helper, not the test that called it.
    ASSERT_EQ(o.pic.size(), s.pic.size()) << what;
    ASSERT_EQ(o.pal.size(), 768u) << what;
    for (size_t i = 0; i < s.pic.size(); ++i)
      ASSERT_EQ(triplet_at(o.pal, o.pic[i]), triplet_at(s.pal, s.pic[i]))
          << what << ": pixel " << i << " of entry " << int(s.pic[i]) << " now " << int(o.pic[i]);
  }
  // Each pixel's new entry is expected[old entry].
  static void mapped(const Source& s, const Outcome& o, const std::map<int, int>& expected,
                     const std::string& what) {
    for (size_t i = 0; i < s.pic.size(); ++i)
      ASSERT_EQ(o.pic[i], expected.at(s.pic[i])) << what << ": entry " << int(s.pic[i]);
  }

  // Runs check on 250 sources made from the seed, each written to SRC.RAW and SRC.PAL beforehand.
  // n comes from the same rng after the source, so it is part of the repeatable sequence.
  template <typename Check>
  void each_source(unsigned seed, Check check) {
    std::mt19937 rng(seed);
    for (int number = 0; number < 250; ++number) {
      Round r{number, generate(rng), {}, 0, ""};
      r.c = count(r.s);
      r.n = std::uniform_int_distribution<int>(0, 255)(rng);
      r.m = "/M:" + std::to_string(r.n);
      write(r.s);
      check(r);
      // A fatal failure inside check returns from check alone. Without this line the remaining
      // rounds would still run.
      if (HasFatalFailure()) return;
    }
  }

  // dir has to be declared before src and out, whose initializers use it: members are initialized
  // in the order of their declaration.
  TempDir dir;
  std::string src = dir / "SRC.RAW", out = dir / "OUT.RAW";
};

}  // namespace

TEST_F(Properties, PackingKeepsColorsInTheOrderOfTheOldEntries) {
  each_source(20240611, [&](const Round& r) {
    for (const Answer& a : answers(r)) {
      for (int base : {0, r.n}) {
        std::string what = a.tag + " /O base " + std::to_string(base);
        std::vector<std::string> args{src, "/O"};
        // Base 0 is tested by leaving /M out, so the default start is covered as well.
        if (base) args.push_back(r.m);
        args.push_back(out);
        Outcome o = morva(args, a.keys);
        // With 10 used entries, 3 of them redundant, base 248 fails by 2 even after Y, although
        // the 7 groups would fit. Sorting below counts groups instead.
        int size = static_cast<int>(r.c.used.size());  // merged entries count as well
        if (base + size > 256) {
          EXPECT_EQ(o.err, too_many(base + size - 256)) << what;
          EXPECT_EQ(o.out, LOADING + a.asked) << what;
          continue;
        }
        ASSERT_EQ(o.status, 0) << what << o.err;
        EXPECT_EQ(o.out, LOADING + a.asked + created(out) + created(dir / "OUT.PAL")) << what;
        same_colors(r.s, o, what);
        std::map<int, int> expected;
        // The new place is the rank of the group's head. With heads 3, 7 and 12 and base 100,
        // entry 12 goes to 102, and an entry 9 merged into 3 goes to 100.
        for (int e : r.c.used)
          expected[e] = base + static_cast<int>(
                                   std::distance(a.heads.begin(), a.heads.find(a.lowest(r.c, e))));
        mapped(r.s, o, expected, what);
        for (int p = 0; p < 256; ++p) {
          if (p < base || p >= base + static_cast<int>(a.heads.size())) {
            EXPECT_EQ(triplet_at(o.pal, p), FREE) << what << p;
          }
        }
      }
    }
  });
}

TEST_F(Properties, SortingOrdersTheColorsByTheirKeys) {
  each_source(5150, [&](const Round& r) {
    for (const Answer& a : answers(r)) {
      int groups = static_cast<int>(a.heads.size());
      for (int component : {0, 1, 2}) {
        std::string sw = std::string("/OS") + (component == 0 ? "" : component == 1 ? "G" : "B");
        std::string what = a.tag + " " + sw + " " + r.m;
        Outcome o = morva({src, sw, r.m, out}, a.keys);
        // The limit here applies to the groups left after the answer, so Y can succeed where N
        // fails.
        if (r.n + groups > 256) {
          EXPECT_EQ(o.err, too_many(r.n + groups - 256)) << what;
          continue;
        }
        ASSERT_EQ(o.status, 0) << what << o.err;
        same_colors(r.s, o, what);
        // As many distinct entries as groups, together with the check of each place below, means
        // that the block from n on has no gaps and no two groups share an entry.
        std::set<int> taken(o.pic.begin(), o.pic.end());
        EXPECT_EQ(static_cast<int>(taken.size()), groups) << what;
        for (int p = 0; p < 256; ++p) {
          if (p < r.n || p >= r.n + groups) {
            EXPECT_EQ(triplet_at(o.pal, p), FREE) << what << p;
          } else {
            EXPECT_TRUE(taken.count(p)) << what << p;
            if (p > r.n) {
              // Equal keys are allowed because identical triplets stay separate after N.
              EXPECT_LE(key(triplet_at(o.pal, p - 1), component),
                        key(triplet_at(o.pal, p), component))
                  << what << p;
            }
          }
        }
      }
    }
  });
}

TEST_F(Properties, KeepingPlacesGivesUpOnlyMergedEntries) {
  each_source(31337, [&](const Round& r) {
    for (const Answer& a : answers(r)) {
      // With closing up everything above a given-up place moves down by one.
      std::set<int> given_up;
      // After N, or with nothing redundant, this stays empty, and both switches must then leave
      // the palette as it was.
      for (int e : r.c.used)
        if (a.lowest(r.c, e) != e) given_up.insert(e);
      for (bool close : {false, true}) {
        std::string what = a.tag + (close ? " /OPM" : " /OP");
        Outcome o = morva({src, close ? "/OPM" : "/OP", out}, a.keys);
        ASSERT_EQ(o.status, 0) << what << o.err;
        same_colors(r.s, o, what);
        // Subtracts the number of given-up entries below e. With 5 and 9 given up, 7 moves to 6
        // and 12 to 10.
        auto place = [&](int e) {
          return close ? e - static_cast<int>(
                                 std::distance(given_up.begin(), given_up.lower_bound(e)))
                       : e;
        };
        Bytes expected_palette(768, 0x80);
        // Goes over all 256 entries, not just the used ones: colors the picture does not use must
        // survive too, as must the odd bytes of free slots.
        for (int e = 0; e < 256; ++e)
          if (!given_up.count(e)) set_triplet(expected_palette, place(e), triplet_at(r.s.pal, e));
        EXPECT_EQ(o.pal, expected_palette) << what;
        std::map<int, int> expected;
        for (int e : r.c.used) expected[e] = place(a.lowest(r.c, e));
        mapped(r.s, o, expected, what);
      }
    }
  });
}

TEST_F(Properties, MovingShiftsTheBlockBetweenThePaletteLimits) {
  each_source(4711, [&](const Round& r) {
    std::string what = "round " + std::to_string(r.number) + " " + r.m;
    Outcome o = morva({src, r.m, out}, "");
    // The span counts free slots between the first and the last color, and they move along with
    // the block.
    int size = r.c.end - r.c.first;
    // This comes before the size check because a full palette is refused for any n, even 0, where
    // it would fit.
    if (size == 256) {
      EXPECT_EQ(o.err, "\rA full 256-color palette cannot be moved!\n\r") << what;
      return;
    }
    if (size + r.n > 256) {
      EXPECT_EQ(o.err, too_many(size + r.n - 256)) << what;
      return;
    }
    ASSERT_EQ(o.status, 0) << what << o.err;
    // Moving does not merge, so the question must not appear even when the source has redundant
    // entries.
    EXPECT_EQ(o.out.find("redundant"), std::string::npos) << what;
    Bytes expected_palette(768, 0x80);
    std::copy(r.s.pal.begin() + 3 * r.c.first, r.s.pal.begin() + 3 * r.c.end,
              expected_palette.begin() + 3 * r.n);
    EXPECT_EQ(o.pal, expected_palette) << what;
    std::map<int, int> expected;
    // A pixel may use an entry outside the limits, and its number wraps as a byte. With first 100
    // and n 10, entry 50 gives -40, which becomes 216.
    for (int e : r.c.used) expected[e] = (r.n + e - r.c.first) & 0xFF;
    mapped(r.s, o, expected, what);
    // Entries inside the limits keep their colors.
    for (size_t i = 0; i < r.s.pic.size(); ++i) {
      // Entries outside the limits have lost their triplets, so same_colors cannot be used on the
      // whole picture here.
      if (r.s.pic[i] >= r.c.first && r.s.pic[i] < r.c.end) {
        ASSERT_EQ(triplet_at(o.pal, o.pic[i]), triplet_at(r.s.pal, r.s.pic[i])) << what;
      }
    }
  });
}

TEST_F(Properties, TheInfoReportCountsWhatIsThere) {
  each_source(77, [&](const Round& r) {
    const Census& c = r.c;
    std::vector<const char*> argv{"morva", src.c_str(), "/?"};
    InProcess io;
    ASSERT_EQ(morva::morva_main(3, argv.data()), 0) << io.console.err;

    // A generated picture has at least one pixel, so used is not empty and both ends exist.
    int lo = *c.used.begin(), hi = *c.used.rbegin();
    bool unbroken = hi - lo + 1 == static_cast<int>(c.used.size());
    // A single free slot between first and end makes the table discontinuous. A palette without
    // colors is reported as 0 found, within range 0 - 0.
    bool continuous = c.found > 0 && c.end - c.first == c.found;
    std::string used = std::to_string(c.used.size()) +
                       (unbroken ? ", range : " + std::to_string(lo) + " --> "
                                 : ", within range : " + std::to_string(lo) + " - ") +
                       std::to_string(hi);
    std::string found =
        std::to_string(c.found) + (continuous ? ", range : " : ", within range : ") +
        std::to_string(c.first) + (continuous ? " --> " : " - ") + std::to_string(c.end - 1);
    // Indexed by the bools below, false picking the first text and true the second.
    const char* integrity[] = {"Discontinuous", "Continuous"};
    std::string name = dir / "SRC";
    std::string expected =
        LOADING + "\r" + name + ".RAW & " + name + ".PAL characteristics:\n\r" +
        "         ┌ Colors used           : " + used + "\n\r" +
        " Picture ├ Color entry integrity : " + integrity[unbroken] + "\n\r" +
        "         └ Redundant entries     : " + std::to_string(c.redundant_entries) + "\n\r" +
        "         ┌ Colors found          : " + found + "\n\r" +
        " Palette ├ Color table integrity : " + integrity[continuous] + "\n\r" +
        "         └ Redundant triplets    : " + std::to_string(c.redundant_triplets) + "\n\r";
    ASSERT_EQ(io.console.out, expected) << "round " << r.number;
  });
}
