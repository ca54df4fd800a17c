// Quantizing true-colour pictures into 256 colours at the VGA's precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "colour/colourspace.h"
#include "colour/nearest.h"
#include "colour/quantize.h"
#include "support/png.h"
#include "support/run.h"
#include "vga/palette.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Result {
  colour::Quantized q;
  Bytes indices, palette;
};

Result quantize(const Bytes& rgb) {
  Result r{{}, Bytes(rgb.size() / 3), Bytes(768)};
  r.q = colour::quantize(rgb.data(), static_cast<int>(r.indices.size()), r.indices.data(),
                         r.palette.data());
  return r;
}

Bytes truecolour(const std::string& name) {
  return testing_support::read_png(testing_support::fixture("truecolor/" + name + ".png")).pixels;
}

// Each component at its nearest 6-bit value.
std::uint8_t six(std::uint8_t v) { return static_cast<std::uint8_t>((v * 63 + 127) / 255); }
std::uint32_t six_bit_key(const std::uint8_t* rgb) {
  return std::uint32_t(six(rgb[0])) << 12 | std::uint32_t(six(rgb[1])) << 6 | six(rgb[2]);
}

// What every result holds: 6-bit triplets in the entries in use, unused
// ones after them, and each pixel on the nearest entry to its colour.
void expect_nearest(const Bytes& rgb, const Result& r, const std::string& what) {
  int used = 0;
  while (used < 256 && r.palette[3 * used] != 0x80) ++used;
  for (int e = 0; e < 256; ++e) {
    if (e < used) {
      for (int c = 0; c < 3; ++c) ASSERT_LT(r.palette[3 * e + c], 64) << what << " entry " << e;
    } else {
      ASSERT_EQ(r.palette[3 * e], 0x80) << what << " entry " << e;
    }
  }
  std::vector<colour::Lab> labs;
  for (int e = 0; e < used; ++e) labs.push_back(colour::vga_to_lab(&r.palette[3 * e]));
  for (size_t i = 0; i < r.indices.size(); ++i) {
    ASSERT_LT(r.indices[i], used) << what << " pixel " << i;
    colour::Lab x = colour::srgb_to_lab(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    float mine = colour::distance(x, labs[r.indices[i]]);
    for (int e = 0; e < used; ++e)
      ASSERT_LE(mine, colour::distance(x, labs[e])) << what << " pixel " << i << " entry " << e;
  }
}

}  // namespace

// 256 or fewer distinct 6-bit colours: each one an entry, in order of first
// appearance, and every pixel shows its own colour at 6 bits.
TEST(Quantize, FewColoursAreTakenExactly) {
  struct Case {
    std::string what;
    Bytes rgb;
    int colours;
  } cases[] = {
      {"granite", truecolour("granite"), 2966},
      {"one colour", Bytes(3 * 64000, 77), 1},
      {"alpha 0 everywhere, black over black", Bytes(3 * 64000, 0), 1},
      // 256 6-bit colours, each in three 8-bit shades that round to it.
      {"256 colours", Bytes(3 * 64000), 0},
  };
  {
    Bytes& rgb = cases[3].rgb;
    std::set<std::uint32_t> eight;
    for (int i = 0; i < 64000; ++i) {
      int c = i % 256, shade = i / 256 % 3 - 1;
      auto near = [&](int u) {
        return static_cast<std::uint8_t>(std::clamp(vga::eight_bits(u) + shade, 0, 255));
      };
      rgb[3 * i] = near((c & 15) << 2 | 1);
      rgb[3 * i + 1] = near((c >> 4) << 2 | 2);
      rgb[3 * i + 2] = near((c ^ 0x5a) & 63);
      eight.insert(std::uint32_t(rgb[3 * i]) << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
    }
    cases[3].colours = static_cast<int>(eight.size());
  }
  for (const auto& c : cases) {
    Result r = quantize(c.rgb);
    EXPECT_TRUE(r.q.exact) << c.what;
    EXPECT_EQ(r.q.colours, c.colours) << c.what;
    std::map<std::uint32_t, int> entry;  // 6-bit colour -> entry, as first met
    for (size_t i = 0; i < r.indices.size(); ++i) {
      auto [it, fresh] = entry.emplace(six_bit_key(&c.rgb[3 * i]), static_cast<int>(entry.size()));
      ASSERT_EQ(r.indices[i], it->second) << c.what << " pixel " << i;
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(r.palette[3 * r.indices[i] + k], six(c.rgb[3 * i + k])) << c.what;
    }
    for (size_t e = entry.size(); e < 256; ++e) EXPECT_EQ(r.palette[3 * e], 0x80) << c.what;
  }
}

// More colours: 256 entries of 6-bit triplets, every pixel on its nearest.
TEST(Quantize, ManyColoursGetTheNearestOf256Entries) {
  Bytes all(3 * 64000);  // 64000 different colours
  for (int i = 0; i < 64000; ++i) {
    all[3 * i] = static_cast<std::uint8_t>(i >> 8), all[3 * i + 1] = static_cast<std::uint8_t>(i);
    all[3 * i + 2] = static_cast<std::uint8_t>(i * 7);
  }
  Bytes just257(3 * 64000, 0);  // one 6-bit colour too many
  for (int i = 0; i < 64000; ++i) {
    int c = i % 257;
    just257[3 * i] = vga::eight_bits(static_cast<std::uint8_t>(c % 64));
    just257[3 * i + 1] = vga::eight_bits(static_cast<std::uint8_t>(c / 64));
  }
  struct Case {
    std::string what;
    Bytes rgb;
    int colours;
  } cases[] = {
      {"astronaut", truecolour("astronaut"), 37973},
      {"wizard", truecolour("wizard"), 15614},
      {"64000 colours", all, 64000},
      {"257 colours", just257, 257},
  };
  for (const auto& c : cases) {
    Result r = quantize(c.rgb);
    EXPECT_FALSE(r.q.exact) << c.what;
    EXPECT_EQ(r.q.colours, c.colours) << c.what;
    expect_nearest(c.rgb, r, c.what);
    // No entry is wasted on a colour another has.
    EXPECT_EQ(std::set<std::uint8_t>(r.indices.begin(), r.indices.end()).size(), 256u) << c.what;
  }
}

// Entries of a range made around the kept ones: a colour a kept entry shows
// takes that entry and gets no second one, a colour left out of the range
// by `leave_out` is neither made nor taken, and the entries outside the range
// stay as they were, whether the colours fit exactly or not.
TEST(Quantize, EntriesOfARangeGoAroundTheKeptOnes) {
  Bytes palette(768, 0x80);
  palette[3 * 5] = 10, palette[3 * 5 + 1] = 20, palette[3 * 5 + 2] = 30;  // kept
  palette[3 * 7] = 1, palette[3 * 7 + 1] = 2, palette[3 * 7 + 2] = 3;     // the key, left out
  const Bytes before = palette;
  colour::WeightedColours few;
  for (std::uint32_t c : {0x28517au, 0x04080cu, 0xff0000u}) {  // (10, 20, 30) shown, (1, 2, 3), red
    few.rgb.push_back(c);
    few.weight.push_back(100);
  }
  std::vector<int> entry_of;
  colour::Quantized q = colour::quantize_entries(few, 100, 255, palette.data(), &entry_of, 7);
  EXPECT_TRUE(q.exact);
  EXPECT_EQ(entry_of, (std::vector<int>{5, 100, 101}));
  EXPECT_EQ((Bytes{palette.begin() + 300, palette.begin() + 306}), (Bytes{1, 2, 3, 63, 0, 0}));
  EXPECT_TRUE(std::equal(palette.begin(), palette.begin() + 300, before.begin()));
  EXPECT_EQ(palette[3 * 102], 0x80);

  // Many colours into 0..255 but 7: the kept entry 5 is not in the range.
  palette = before;
  Bytes rgb = truecolour("astronaut");
  colour::WeightedColours many;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    many.rgb.push_back(std::uint32_t(rgb[i]) << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    many.weight.push_back(1);
  }
  many.rgb.push_back(0x28517a);
  many.weight.push_back(5000);
  q = colour::quantize_entries(many, 8, 255, palette.data(), &entry_of, 7);
  EXPECT_FALSE(q.exact);
  EXPECT_TRUE(std::equal(palette.begin(), palette.begin() + 24, before.begin()));
  EXPECT_EQ(entry_of.back(), 5);
  std::set<std::vector<std::uint8_t>> made;
  for (int e = 8; e < 256; ++e) {
    std::vector<std::uint8_t> t(palette.begin() + 3 * e, palette.begin() + 3 * e + 3);
    EXPECT_NE(t, (std::vector<std::uint8_t>{10, 20, 30})) << e;
    made.insert(t);
  }
  EXPECT_EQ(made.size(), 248u);
  for (int e : entry_of) EXPECT_TRUE(e == 5 || e >= 8) << e;
}

// Leaving an entry out (the key of a sprite): the colours go into the other
// 255 entries, each pixel still on its nearest; the entry stays unused.
TEST(Quantize, AnEntryLeftOutStaysUnused) {
  Bytes exactly256(3 * 64000, 0);  // 256 colours: exact in 256 entries, not in 255
  for (int i = 0; i < 64000; ++i) {
    exactly256[3 * i] = static_cast<std::uint8_t>(i % 256 / 16 * 16);
    exactly256[3 * i + 1] = static_cast<std::uint8_t>(i % 16 * 16);
  }
  Bytes just255(exactly256.begin(), exactly256.begin() + 3 * 255);
  struct Case {
    std::string what;
    Bytes rgb;
    bool exact;
  } cases[] = {
      {"astronaut", truecolour("astronaut"), false},
      {"256 colours", exactly256, false},
      {"255 colours", just255, true},
  };
  for (const auto& c : cases)
    for (int out : {0, 100, 255}) {
      std::string what = c.what + " without " + std::to_string(out);
      Result r{{}, Bytes(c.rgb.size() / 3), Bytes(768)};
      r.q = colour::quantize(c.rgb.data(), static_cast<int>(r.indices.size()), r.indices.data(),
                             r.palette.data(), out);
      EXPECT_EQ(r.q.exact, c.exact) << what;
      EXPECT_EQ(r.palette[3 * out], 0x80) << what;
      // With the entry taken out again, a result of 255 entries like any other.
      Result back = r;
      back.palette.erase(back.palette.begin() + 3 * out, back.palette.begin() + 3 * out + 3);
      back.palette.insert(back.palette.end(), {0x80, 0x80, 0x80});
      for (auto& i : back.indices) {
        ASSERT_NE(i, out) << what;
        if (i > out) --i;
      }
      if (c.exact) {
        // Each pixel shows its own colour at 6 bits.
        for (size_t i = 0; i < back.indices.size(); ++i)
          for (int k = 0; k < 3; ++k)
            ASSERT_EQ(back.palette[3 * back.indices[i] + k], six(c.rgb[3 * i + k])) << what << i;
      } else {
        expect_nearest(c.rgb, back, what);
      }
      EXPECT_LE(std::set<std::uint8_t>(back.indices.begin(), back.indices.end()).size(), 255u);
    }
}
