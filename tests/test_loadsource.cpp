// What load_source hands to the steps after it: the source as a record, and
// the run's list of sources' files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "morva/sourceio.h"
#include "morva/state.h"
#include "platform/exit.h"
#include "support/run.h"

namespace {

using morva::LoadedSource;
using morva::PaletteSource;
using testing_support::fixture;

// The status starts at -1, so a Loaded that was never filled in fails the check against 0 that the
// tests make before reading the rest.
struct Loaded {
  int status = -1;
  LoadedSource source;
  std::string err;
};

// load_source runs inside run_program, whose result becomes the status. The lambda assigns the
// source by reference, so if load_source doesn't return normally, the source keeps its default
// contents. That is why the tests assert on the status first, printing the error text if it isn't
// 0.
Loaded load(morva::MorvaState& s, const std::string& name, const char* palette_name = nullptr,
            morva::TrueColour truecolour = morva::TrueColour::Quantize) {
  // It must exist before the run and outlive it, as the error text is copied out of its console
  // afterwards.
  testing_support::InProcess io;
  Loaded l;
  l.status = platform::run_program(
      [&] { l.source = morva::load_source(s, name.c_str(), palette_name, truecolour); });
  l.err = io.console.err;
  return l;
}

TEST(LoadSource, ARawPictureReadsThePaletteBesideIt) {
  morva::MorvaState s;
  const std::string raw = fixture("pics/horse.RAW");
  Loaded l = load(s, raw);
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(l.source.palette_source, PaletteSource::File);
  EXPECT_EQ(l.source.format, picture::PictureFormat::Raw);
  EXPECT_EQ(l.source.name, raw);
  EXPECT_EQ(l.source.palette_name, fixture("pics/horse.PAL"));
  EXPECT_EQ(l.source.loaded, 64000u);
  const auto horse = testing_support::read_fixture("pics/horse.PAL");
  // The fixture file sets how many bytes are compared, so the picture's palette must hold at least
  // that many.
  EXPECT_TRUE(std::equal(horse.begin(), horse.end(), l.source.picture.palette));
  ASSERT_EQ(s.sources.size(), 1u);
  EXPECT_EQ(s.sources[0].picture, raw);
  EXPECT_EQ(s.sources[0].palette, fixture("pics/horse.PAL"));
}

TEST(LoadSource, ANamedPaletteTakesThePlaceOfTheOneBeside) {
  morva::MorvaState s;
  const std::string named = fixture("pics/granite.PAL");
  Loaded l = load(s, fixture("pics/horse.RAW"), named.c_str());
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(l.source.palette_name, named);
  const auto granite = testing_support::read_fixture("pics/granite.PAL");
  EXPECT_TRUE(std::equal(granite.begin(), granite.end(), l.source.picture.palette));
  // The state is new in this test, so the last entry is the one this load added.
  EXPECT_EQ(s.sources.back().palette, named);
}

TEST(LoadSource, APictureFileCarriesItsPaletteAndIsListedAlone) {
  morva::MorvaState s;
  Loaded l = load(s, fixture("lbm/astronaut.grafx2-pbm.LBM"));
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(l.source.palette_source, PaletteSource::Inside);
  EXPECT_EQ(l.source.format, picture::PictureFormat::Lbm);
  EXPECT_EQ(l.source.palette_name, "");
  // For a decoded picture, loaded equals the number of pixels.
  EXPECT_EQ(l.source.loaded, l.source.picture.indices.size());
  EXPECT_TRUE(l.source.truecolour.rgb.empty());
  // A second source adds to the list; the first stays.
  ASSERT_EQ(load(s, fixture("pics/horse.RAW")).status, 0);
  // Both loads share one state, which is what lets the list grow to two.
  ASSERT_EQ(s.sources.size(), 2u);
  EXPECT_EQ(s.sources[0].palette, "");
}

TEST(LoadSource, KeepsTrueColourOnlyWhenAsked) {
  // A new state for each mode keeps the first load out of the second.
  for (auto keep : {morva::TrueColour::Quantize, morva::TrueColour::Keep}) {
    morva::MorvaState s;
    Loaded l = load(s, fixture("truecolor/astronaut.png"), nullptr, keep);
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(l.source.palette_source, PaletteSource::Inside);
    const std::size_t pixels = l.source.picture.indices.size();
    // Kept colour takes three bytes a pixel, so 1000 pixels would give 3000 bytes. The indices are
    // there in both modes, which makes their count usable for either.
    EXPECT_EQ(l.source.truecolour.rgb.size(), keep == morva::TrueColour::Keep ? 3 * pixels : 0u);
  }
}

}  // namespace
