// Quantizing true-colour pictures into 256 colours at the VGA's precision.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "colour/colourspace.h"
#include "colour/nearest.h"
#include "colour/quantize.h"
#include "support/png.h"
#include "support/run.h"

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
  return testing_support::readpng(testing_support::fixture("truecolor/" + name + ".png")).pixels;
}

std::uint32_t sixbitkey(const std::uint8_t* rgb) {
  return std::uint32_t(rgb[0] >> 2) << 12 | std::uint32_t(rgb[1] >> 2) << 6 | (rgb[2] >> 2);
}

// What every result holds: 6-bit triplets in the entries in use, unused
// ones after them, and each pixel on the nearest entry to its colour.
void expectnearest(const Bytes& rgb, const Result& r, const std::string& what) {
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
  for (int e = 0; e < used; ++e) labs.push_back(colour::vgatolab(&r.palette[3 * e]));
  for (size_t i = 0; i < r.indices.size(); ++i) {
    ASSERT_LT(r.indices[i], used) << what << " pixel " << i;
    colour::Lab x = colour::srgbtolab(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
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
      // 256 6-bit colours, each in four 8-bit shades.
      {"256 colours", Bytes(3 * 64000), 0},
  };
  {
    Bytes& rgb = cases[3].rgb;
    std::set<std::uint32_t> eight;
    for (int i = 0; i < 64000; ++i) {
      int c = i % 256, shade = i / 256 % 4;
      rgb[3 * i] = static_cast<std::uint8_t>((c & 15) << 4 | shade);
      rgb[3 * i + 1] = static_cast<std::uint8_t>((c >> 4) << 4 | shade);
      rgb[3 * i + 2] = static_cast<std::uint8_t>(c ^ 0x5a) & 0xfc;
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
      auto [it, fresh] = entry.emplace(sixbitkey(&c.rgb[3 * i]), static_cast<int>(entry.size()));
      ASSERT_EQ(r.indices[i], it->second) << c.what << " pixel " << i;
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(r.palette[3 * r.indices[i] + k], c.rgb[3 * i + k] >> 2) << c.what;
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
    just257[3 * i] = static_cast<std::uint8_t>(c % 64 * 4);
    just257[3 * i + 1] = static_cast<std::uint8_t>(c / 64 * 4);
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
    expectnearest(c.rgb, r, c.what);
    // No entry is wasted on a colour another has; the 257 colours of 6-bit
    // keys are fewer where the screen shows them (8-bit 4k is nearest to the
    // 6-bit k - 1 from k = 48 on), so they need fewer.
    if (c.colours != 257) {
      EXPECT_EQ(std::set<std::uint8_t>(r.indices.begin(), r.indices.end()).size(), 256u) << c.what;
    }
  }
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
            ASSERT_EQ(back.palette[3 * back.indices[i] + k], c.rgb[3 * i + k] >> 2) << what << i;
      } else {
        expectnearest(c.rgb, back, what);
      }
      EXPECT_LE(std::set<std::uint8_t>(back.indices.begin(), back.indices.end()).size(), 255u);
    }
}
