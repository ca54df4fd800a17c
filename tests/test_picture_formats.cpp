// The PNG, PCX, BMP and GIF codecs: files of independent writers, round
// trips read back by peers, and the corners of each format.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "picture/formats.h"
#include "support/decoded.h"
#include "support/lbmfiles.h"
#include "support/run.h"
#include "vga/palette.h"

using namespace testing_support;
using picture::Image;
using picture::PictureFormat;

namespace {

// The content's own signature decides first. Raw is the answer for bytes that carry none, PCX
// among them as the round-trip test below expects, and only then does the file's name choose the
// format.
PictureFormat format_of(const std::string& name, const Bytes& file) {
  PictureFormat f = picture::format_of_content(file.data(), file.size());
  return f == PictureFormat::Raw ? picture::format_of_name(name.c_str()) : f;
}

Bytes palette_bytes(const Image& image) { return Bytes(image.palette, image.palette + 768); }

// A palette of 256 distinct colours with a few unused entries.
Bytes test_palette() {
  Bytes p(768);
  for (int i = 0; i < 256; ++i) {
    // The first component repeats every 64 entries while the second falls by 16 over the same
    // distance, so the pair tells all 256 entries apart: entry 0 begins 0, 63 and entry 64 begins
    // 0, 47. All components stay within 0 to 63.
    p[3 * i] = std::uint8_t(i % 64);
    p[3 * i + 1] = std::uint8_t(63 - i / 4);
    p[3 * i + 2] = std::uint8_t((i * 5) % 64);
  }
  // Only the first byte carries the mark. The other two keep 13 and 40, so reading back 0, 0, 0
  // proves that the whole triplet was blackened.
  p[3 * 200] = 0x80;  // unused: written black
  return p;
}

}  // namespace

// Each line of the list gives a file name, its size as text such as 320x200, the source it was
// made from and how to compare. True-colour files are checked against each other, indexed ones
// against the source's RAW and PAL.
TEST(FormatFixtures, EachFileReadsToWhatItsWriterPutIn) {
  std::ifstream list(testing_support::fixture("formats/EXPECTED.txt"));
  std::string line;
  std::map<std::string, Bytes> truecolour;  // first pixels of each group
  int files = 0;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string name, size, source, mode;
    fields >> name >> size >> source >> mode;
    SCOPED_TRACE(name);
    ++files;
    Bytes file = testing_support::read_fixture("formats/" + name);
    Decoded d = decode(format_of(name, file), file);
    // A file that fails to decode ends the test here, because the loops below index straight into
    // the decoded pixels.
    ASSERT_TRUE(d.ok) << d.why;
    EXPECT_EQ(std::to_string(d.image.width) + "x" + std::to_string(d.image.height), size);
    if (mode == "truecolour") {
      ASSERT_TRUE(d.image.truecolour());
      // emplace stores the pixels only when the source is new, so the first file of a group
      // becomes the reference. For a later file fresh is false and at still points to that first
      // file's pixels.
      auto [at, fresh] = truecolour.emplace(source, d.image.rgb);
      // Every writer's file gives the very same pixels.
      if (!fresh) {
        EXPECT_TRUE(at->second == d.image.rgb);
      }
      continue;
    }
    ASSERT_FALSE(d.image.truecolour());
    Bytes raw = testing_support::read_fixture(source + ".RAW");
    Bytes pal = testing_support::read_fixture(source + ".PAL");
    const int w = d.image.width, h = d.image.height;
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The source rows are 320 pixels apart whatever the decoded width, so a smaller picture is
        // compared with the top left part of its source.
        int got = d.image.indices[y * w + x], want = raw[y * 320 + x];
        // Exact files must keep the index numbers. In other modes the writer may have reordered
        // its palette, so each side's index is looked up in its own palette and the colours are
        // compared.
        if (mode == "exact")
          wrong += got != want;
        else
          wrong += Bytes(d.image.palette + 3 * got, d.image.palette + 3 * got + 3) !=
                   Bytes(pal.begin() + 3 * want, pal.begin() + 3 * want + 3);
      }
    EXPECT_EQ(wrong, 0) << mode;
    if (mode == "exact") {
      // The writers were given the used colours only; those keep their places.
      for (int i = 0; i < d.image.defined; ++i) {
        // An entry that no source pixel uses may hold anything in the written file, so it is
        // passed over.
        if (std::find(raw.begin(), raw.end(), i) == raw.end()) continue;
        ASSERT_EQ(Bytes(d.image.palette + 3 * i, d.image.palette + 3 * i + 3),
                  Bytes(pal.begin() + 3 * i, pal.begin() + 3 * i + 3))
            << "entry " << i;
      }
    }
  }
  // Without this floor a list that is empty or cannot be opened would run the loop zero times and
  // pass.
  EXPECT_GE(files, 70);
}

TEST(FormatWriters, EveryFileReadsBackToTheSameIndicesAndPalette) {
  const Bytes picture = test_picture(256), palette = test_palette();
  Bytes expected_palette = palette;
  expected_palette[3 * 200] = expected_palette[3 * 200 + 1] = expected_palette[3 * 200 + 2] = 0;
  for (PictureFormat f : {PictureFormat::Png, PictureFormat::Pcx, PictureFormat::Bmp,
                          PictureFormat::Gif, PictureFormat::Lbm}) {
    SCOPED_TRACE(picture::format_label(f));
    std::string why;
    Bytes file = picture::encode_picture(f, picture.data(), 320, 200, palette.data(), why);
    ASSERT_FALSE(file.empty()) << why;
    // PCX is expected to go unrecognised by content, so its decoder below has to be chosen by the
    // known format.
    EXPECT_EQ(picture::format_of_content(file.data(), file.size()),
              f == PictureFormat::Pcx ? PictureFormat::Raw : f);
    Decoded d = decode(f, file);
    ASSERT_TRUE(d.ok) << d.why;
    EXPECT_EQ(d.image.width, 320);
    EXPECT_EQ(d.image.height, 200);
    // The unused entry 200 still counts: the files hold the full 256 entries, not just those with
    // a colour.
    EXPECT_EQ(d.image.defined, 256);
    EXPECT_TRUE(d.image.indices == picture);
    // 63 comes back as 63 through 8 bits; the unused triplet as black.
    EXPECT_TRUE(palette_bytes(d.image) == expected_palette);
  }
}

// Every writer writes the picture's own size, and two peers or more read
// each file to the same pixels; odd widths of LBM are ILBM files.
TEST(FormatWriters, PeersReadEverySize) {
  const Bytes palette = test_palette();
  struct Size {
    int width, height;
  };
  TempDir dir;
  for (Size size : {Size{1, 1}, Size{7, 3}, Size{16, 16}, Size{320, 240}, Size{321, 200},
                    Size{640, 400}, Size{4096, 4096}}) {
    const std::size_t pixels = static_cast<std::size_t>(size.width) * size.height;
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    Bytes picture(pixels);
    // The index depends on column, row and a cycle of five, wrapping at 256, so shifted or swapped
    // rows show up. In the 7x3 picture pixel 8 is column 1 of row 1 and gets 7 + 3 + 3 = 13.
    for (std::size_t i = 0; i < pixels; ++i)
      picture[i] = static_cast<std::uint8_t>((i % size.width) * 7 + (i / size.width) * 3 + i % 5);
    Bytes colours;
    colours.reserve(3 * pixels);
    // This builds the RGB bytes that the peers must print. The unused mark sits in an entry's
    // first byte, so that byte is tested for all three components, and other entries are widened
    // from 6 to 8 bits.
    for (std::uint8_t i : picture)
      for (int k = 0; k < 3; ++k)
        colours.push_back(palette[3 * i] == 0x80 ? 0 : vga::shown_eight_bits(palette[3 * i + k]));
    struct Peer {
      PictureFormat format;
      std::string extension, netpbm;
    };
    for (const Peer& p :
         {Peer{PictureFormat::Png, "png", "pngtopnm"}, Peer{PictureFormat::Pcx, "pcx", "pcxtoppm"},
          Peer{PictureFormat::Bmp, "bmp", "bmptopnm"}, Peer{PictureFormat::Gif, "gif", "giftopnm"},
          Peer{PictureFormat::Lbm, "lbm", "ilbmtoppm"}}) {
      SCOPED_TRACE(p.extension);
      std::string why, path = dir / ("out." + p.extension);
      Bytes file = picture::encode_picture(p.format, picture.data(), size.width, size.height,
                                           palette.data(), why);
      ASSERT_FALSE(file.empty()) << why;
      write_bytes(path, file);
      EXPECT_TRUE(peer(p.netpbm, {path}, pixels) == colours) << p.netpbm;
      EXPECT_TRUE(peer_ffmpeg(path, pixels) == colours) << "ffmpeg";
      if (p.format != PictureFormat::Lbm) {  // ImageMagick reads no LBM
        EXPECT_TRUE(peer("convert-im6.q16", {path, "ppm:-"}, pixels) == colours) << "ImageMagick";
      }
      // And our own readers.
      Decoded d = decode(p.format, file);
      ASSERT_TRUE(d.ok) << d.why;
      EXPECT_EQ(d.image.width, size.width);
      EXPECT_EQ(d.image.height, size.height);
      // The peers compare colours only and would accept renumbered entries that carry their
      // colours along. This check holds the indices themselves.
      EXPECT_TRUE(d.image.indices == picture);
    }
  }
}

TEST(FormatWriters, PeersReadOurFilesToTheSamePixels) {
  // A full palette, and one of 12 colours whose files hold 12 entries (GIF
  // 16, PCX 256).
  Bytes twelve = test_palette(), small(64000);
  // Byte 36 is where entry 12 begins, at three bytes an entry, so entries 0 to 11 keep their
  // colours and the rest become unused.
  std::fill(twelve.begin() + 36, twelve.end(), 0x80);
  // Runs of seven pixels step through entries 0 to 11 and start over: pixel 83 is 11 and pixel 84
  // is 0 again. No pixel points at an unused entry.
  for (std::size_t i = 0; i < small.size(); ++i) small[i] = std::uint8_t(i / 7 % 12);
  struct Case {
    const char* name;
    Bytes picture, palette;
  };
  for (const Case& c : {Case{"256 entries", test_picture(256), test_palette()},
                        Case{"12 entries", small, twelve}}) {
    SCOPED_TRACE(c.name);
    Bytes colours;
    for (std::uint8_t i : c.picture)
      for (int k = 0; k < 3; ++k)
        colours.push_back(c.palette[3 * i] == 0x80 ? 0
                                                   : vga::shown_eight_bits(c.palette[3 * i + k]));
    // Both cases write the same file names, so each gets its own directory.
    TempDir dir;
    struct Peer {
      PictureFormat format;
      std::string extension, netpbm;
    };
    for (const Peer& p :
         {Peer{PictureFormat::Png, "png", "pngtopnm"}, Peer{PictureFormat::Pcx, "pcx", "pcxtoppm"},
          Peer{PictureFormat::Bmp, "bmp", "bmptopnm"}, Peer{PictureFormat::Gif, "gif", "giftopnm"},
          Peer{PictureFormat::Lbm, "lbm", "ilbmtoppm"}}) {
      SCOPED_TRACE(p.extension);
      std::string why, path = dir / ("out." + p.extension);
      write_bytes(path, picture::encode_picture(p.format, c.picture.data(), 320, 200,
                                                c.palette.data(), why));
      EXPECT_TRUE(peer(p.netpbm, {path}) == colours) << p.netpbm;
      EXPECT_TRUE(peer_ffmpeg(path) == colours) << "ffmpeg";
      if (p.format != PictureFormat::Lbm) {  // ImageMagick reads no LBM
        EXPECT_TRUE(peer("convert-im6.q16", {path, "ppm:-"}) == colours) << "ImageMagick";
      }
    }
  }
}
