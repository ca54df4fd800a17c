// The info report, optimizing and moving with an LBM source, whose palette
// has all 256 triplets and whose span is estimated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/lbmfiles.h"
#include "support/messages.h"
#include "support/palettes.h"
#include "support/run.h"

using namespace testing_support;

namespace {

// A plain PBM file; the palette's 6-bit values stand as 8-bit ones.
Bytes lbm(const Bytes& pic, const Bytes& pal) {
  Bytes cmap(768);
  for (int i = 0; i < 768; ++i) cmap[i] = static_cast<std::uint8_t>(pal[i] << 2);
  return pbm_file(pic, cmap, false);
}

// Black 0..15, then distinct colors with an identical pair at 48/49 behind
// the last entry the picture uses (40): the estimate is 16..47.
struct Source {
  Bytes pal = Bytes(768);
  Bytes pic;
  Source() {
    for (int i = 16; i < 256; ++i) set_triplet(pal, i, rgb(i % 64, i / 64 * 8 + 1, 5));
    set_triplet(pal, 49, triplet_at(pal, 48));
    std::vector<int> entries;
    for (int e = 20; e <= 40; ++e) entries.push_back(e);
    pic = picture_with(entries);
  }
};

const std::string LOADED = LOADING + "\rDecoding...";

}  // namespace

TEST(MorvaLbmSource, TheReportShowsTheEstimate) {
  TempDir dir;
  Source src;
  write_bytes(dir / "PIC.LBM", lbm(src.pic, src.pal));
  Bytes other(768, 0x80);  // 0..63 distinct, then free slots
  for (int i = 0; i < 64; ++i) set_triplet(other, i, rgb(i, 1, 2));
  write_bytes(dir / "OTHER.PAL", other);

  auto r = run(MORVA_BIN, {"pic.lbm", "/?"}, "", dir.path());
  EXPECT_EQ(r.out, LOADED +
                       "\rPIC.LBM characteristics:\n\r"
                       "         ┌ Colors used           : 21, range : 20 --> 40\n\r"
                       " Picture ├ Color entry integrity : Continuous\n\r"
                       "         └ Redundant entries     : 0\n\r"
                       "         ┌ Colors found          : 256, range : 0 --> 255  [16 --> 47]\n\r"
                       " Palette ├ Color table integrity : Continuous\n\r"
                       "         └ Redundant triplets    : 16\n\r");
  EXPECT_EQ(r.status, 0);

  // A named palette replaces the file's own.
  r = run(MORVA_BIN, {"pic.lbm", "other.pal", "/?"}, "", dir.path());
  EXPECT_EQ(r.out, LOADED +
                       "\rPIC.LBM & OTHER.PAL characteristics:\n\r"
                       "         ┌ Colors used           : 21, range : 20 --> 40\n\r"
                       " Picture ├ Color entry integrity : Continuous\n\r"
                       "         └ Redundant entries     : 0\n\r"
                       "         ┌ Colors found          : 64, range : 0 --> 63  [0 --> 63]\n\r"
                       " Palette ├ Color table integrity : Continuous\n\r"
                       "         └ Redundant triplets    : 0\n\r");
  EXPECT_EQ(r.status, 0);
}

TEST(MorvaLbmSource, MovingAndOptimizingWriteRawFilesBesideIt) {
  TempDir dir;
  Source src;
  Bytes file = lbm(src.pic, src.pal);
  write_bytes(dir / "PIC.LBM", file);

  // /M:100 moves the estimated block 16..47; the rest is dropped.
  auto r = run(MORVA_BIN, {"PIC.LBM", "/M:100", "OUT.RAW"}, "", dir.path());
  EXPECT_EQ(r.out, LOADED + created("OUT.RAW") + created("OUT.PAL"));
  EXPECT_EQ(r.status, 0);
  Bytes pal(768, 0x80);
  std::copy(src.pal.begin() + 48, src.pal.begin() + 144, pal.begin() + 300);
  EXPECT_EQ(read_bytes(dir / "OUT.PAL"), pal);
  Bytes pic = src.pic;
  for (auto& p : pic) p = static_cast<std::uint8_t>(p + 84);
  EXPECT_EQ(read_bytes(dir / "OUT.RAW"), pic);

  // In place, /O writes PIC.RAW and PIC.PAL and leaves the LBM file alone.
  r = run(MORVA_BIN, {"PIC.LBM", "/O"}, "", dir.path());
  EXPECT_EQ(r.out, LOADED + created("PIC.RAW") + created("PIC.PAL"));
  EXPECT_EQ(r.status, 0);
  Bytes packed(768, 0x80);
  std::copy(src.pal.begin() + 60, src.pal.begin() + 123, packed.begin());
  EXPECT_EQ(read_bytes(dir / "PIC.PAL"), packed);
  for (auto& p : pic) p = static_cast<std::uint8_t>(p - 104);
  EXPECT_EQ(read_bytes(dir / "PIC.RAW"), pic);
  EXPECT_EQ(read_bytes(dir / "PIC.LBM"), file);
}
