// The LBM writer: the header, the ByteRun1 packer's choices, when packing is
// given up, the messages and the replace prompt.
#include <gtest/gtest.h>

#include "morva/sourceio.h"
#include "picture/lbm.h"
#include "platform/exit.h"
#include "support/lbmfiles.h"
#include "support/messages.h"
#include "support/run.h"

using namespace testing_support;

namespace {

// The picture must have 64000 bytes and the palette 768, since only pointers are passed on. With
// compress at 0 the body is plain; at 1 it is packed if that doesn't make it longer.
Bytes encode(const Bytes& picture, const Bytes& palette, int compress) {
  return picture::encode_lbm(picture.data(), 320, 200, palette.data(), compress);
}

// Sizes in the file have their high byte first. The cast makes the sum unsigned, so a first byte
// of 80h or more isn't shifted into an int's sign. The caller sees to it that four bytes are
// there.
std::uint32_t size_at(const Bytes& file, std::size_t at) {
  return std::uint32_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
}

Bytes fill(std::size_t n, std::uint8_t value) { return Bytes(n, value); }

// Bytes 1, 2, 1, 2, ...: no two neighbours equal.
Bytes alternating(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(1 + i % 2);
  return b;
}

const Bytes GREY = palette_from(cmap_data(256));
// How a row of 320 zeros packs: runs of 128, 128 and 64, as 257 - C1h is 64.
const Bytes ZERO_ROW = {0x81, 0, 0x81, 0, 0xC1, 0};

}  // namespace

TEST(LbmWriter, PlainFileHeader) {
  Bytes file = encode(test_picture(256), GREY, 0);
  ASSERT_EQ(file.size(), 64824u);
  Bytes head =
      text("FORM") + big_endian_32(64816) + text("PBM BMHD") + big_endian_32(20) +
      Bytes{0x01, 0x40, 0x00, 0xC8, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 5, 6, 0x01, 0x40, 0x00, 0xC8} +
      text("CMAP") + big_endian_32(768);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 48), head);
  EXPECT_EQ(Bytes(file.begin() + 816, file.begin() + 824), text("BODY") + big_endian_32(64000));
  EXPECT_TRUE(Bytes(file.begin() + 824, file.end()) == test_picture(256));
}

TEST(LbmWriter, PaletteAsEightBitsWhiteAtFF) {
  Bytes palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = std::uint8_t(i % 64);
  palette[0] = 63, palette[1] = 0, palette[2] = 32;
  palette[3] = 0x80, palette[4] = 7, palette[5] = 9;  // unused, whatever follows the mark
  Bytes file = encode(fill(64000, 0), palette, 1);
  // Six bits grow to eight by repeating the top two at the bottom: 63 becomes FCh + 3 = FFh and 32
  // becomes 80h + 2 = 82h. The unused triplet is written as black, though two of its bytes hold
  // values.
  EXPECT_EQ(Bytes(file.begin() + 48, file.begin() + 54), (Bytes{0xFF, 0x00, 0x82, 0, 0, 0}));
  for (int i = 6; i < 768; ++i) ASSERT_EQ(file[48 + i], (i % 64) << 2 | (i % 64) >> 4) << i;
}

// The CMAP holds the entries through the last used one and through the
// highest index a pixel has; an odd CMAP is padded.
TEST(LbmWriter, CmapHoldsTheDefinedEntries) {
  struct Case {
    const char* name;
    int last_used, highest_pixel;
    std::size_t entries;
  };
  // The count is the larger of the two indices plus one: 9 and 3 give 10, 2 and 40 give 41. With
  // nothing used, pixel value 0 still needs one entry.
  for (const Case& c :
       {Case{"palette reaches further", 9, 3, 10}, Case{"a pixel past the palette", 2, 40, 41},
        Case{"nothing used", -1, 0, 1}, Case{"all 256", 255, 0, 256}}) {
    SCOPED_TRACE(c.name);
    Bytes palette(768, 0x80);
    for (int i = 0; i <= c.last_used; ++i)
      palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = 63;
    Bytes picture = fill(64000, 0);
    picture[1234] = std::uint8_t(c.highest_pixel);
    for (int compress : {0, 1}) {
      Bytes file = encode(picture, palette, compress);
      // 41 entries take 123 bytes and a pad byte, so the BODY starts at 48 + 124 = 172. The
      // chunk's size field leaves the pad out, while the FORM's size counts it.
      const std::size_t cmap = 3 * c.entries, body = 48 + cmap + cmap % 2;
      EXPECT_EQ(size_at(file, 44), cmap);
      EXPECT_EQ(Bytes(file.begin() + body, file.begin() + body + 4), text("BODY"));
      EXPECT_EQ(size_at(file, 4), file.size() - 8);
      EXPECT_EQ(file.size() % 2, 0u);
      if (!compress) {
        EXPECT_EQ(file.size(), body + 8 + 64000);
      }
      picture::LbmForm form = picture::test_lbm_form(file.data(), file.size());
      picture::Image image;
      std::string why;
      ASSERT_TRUE(picture::decode_lbm_image(file.data(), file.size(), form, image, why)) << why;
      EXPECT_TRUE(image.indices == picture);
      EXPECT_EQ(image.defined, int(c.entries));
      // Unused entries within the CMAP come back as 0 and those behind it as 80h. In the case with
      // pixel 40 the palette's entries 3 to 40 turn black.
      Bytes want(768, 0x80);
      for (std::size_t i = 0; i < cmap; ++i)
        want[i] = palette[3 * (i / 3)] == 0x80 ? 0 : palette[i];
      EXPECT_TRUE(Bytes(image.palette, image.palette + 768) == want);
    }
  }
}

TEST(LbmWriter, PackingRules) {
  struct Case {
    const char* name;
    Bytes row;
    Bytes packed;
  };
  const std::uint8_t A = 0x41, B = 0x42, C = 0x43, D = 0x44, E = 0x45;
  Bytes alt = alternating(320);
  // A run pays from three equal bytes on; a pair stays in the literal, at the row end too. Runs
  // and literals end at 128, so 129 equal bytes give a run and a literal of one. The last code of
  // a row follows from what is left: 316 is 128 + 128 + 60, and 257 - 60 is C5h.
  Case cases[] = {
      {"one color", fill(320, 7), {0x81, 7, 0x81, 7, 0xC1, 7}},
      {"A B B B", Bytes{A, B, B, B} + fill(316, C), {0x00, A, 0xFE, B, 0x81, C, 0x81, C, 0xC5, C}},
      {"two equal bytes stay in the literal",
       Bytes{A, B, B, C, D} + fill(315, E),
       {0x04, A, B, B, C, D, 0x81, E, 0x81, E, 0xC6, E}},
      {"last byte alone", fill(319, A) + Bytes{B}, {0x81, A, 0x81, A, 0xC2, A, 0x00, B}},
      {"literals of at most 128", alt,
       Bytes{0x7F} + Bytes(alt.begin(), alt.begin() + 128) + Bytes{0x7F} +
           Bytes(alt.begin() + 128, alt.begin() + 256) + Bytes{0x3F} +
           Bytes(alt.begin() + 256, alt.end())},
      {"run of 129, then a literal of one",
       fill(129, A) + fill(191, B),
       {0x81, A, 0x00, A, 0x81, B, 0xC2, B}},
      {"a pair at the row end",
       fill(316, A) + Bytes{B, C, D, D},
       {0x81, A, 0x81, A, 0xC5, A, 0x03, B, C, D, D}},
      {"a triple at the row end",
       fill(316, A) + Bytes{B, D, D, D},
       {0x81, A, 0x81, A, 0xC5, A, 0x00, B, 0xFE, D}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.row.size(), 320u);
    // Row 1 begins with the byte that ends row 0: packets never span rows.
    Bytes picture = c.row + fill(320, c.row.back()) + fill(198 * 320, 0);
    Bytes file = encode(picture, GREY, 1);
    Bytes expected = c.packed + Bytes{0x81, c.row.back(), 0x81, c.row.back(), 0xC1, c.row.back()};
    for (int y = 2; y < 200; ++y) expected = expected + ZERO_ROW;
    // The comparison runs to the end of the file, so it has to include the pad byte. The row of
    // three literals takes 323 bytes and makes the body odd.
    if (expected.size() % 2) expected.push_back(0);
    EXPECT_EQ(Bytes(file.begin() + 824, file.end()), expected);
  }
}

TEST(LbmWriter, PackedSizesAndPadByte) {
  Bytes file = encode(fill(64000, 9), GREY, 1);
  // 824 bytes in front of the pixels and 200 rows of 6. The FORM size is 8 less, and byte 30 is
  // the compression field of the BMHD.
  EXPECT_EQ(file.size(), 2024u);
  EXPECT_EQ(size_at(file, 4), 2016u);
  EXPECT_EQ(size_at(file, 820), 1200u);
  EXPECT_EQ(file[30], 1);

  // Row 0 packs to 9 bytes instead of 6: an odd body, padded.
  Bytes picture = Bytes{1, 2} + fill(63998, 3);
  file = encode(picture, GREY, 1);
  EXPECT_EQ(file.size(), 824u + 1203 + 1);
  EXPECT_EQ(size_at(file, 820), 1203u);
  EXPECT_EQ(size_at(file, 4), file.size() - 8);
  EXPECT_EQ(file.back(), 0);
}

TEST(LbmWriter, PackingGivenUpPastTheSizeOfThePlainBody) {
  // 198 rows of 323 packed bytes, one of 6 and one tuned row: a literal of
  // n bytes and a run to the row end, n + 1 + 6 bytes.
  for (std::size_t literal : {33, 34}) {
    Bytes tuned = alternating(literal) + fill(320 - literal, 9);
    Bytes picture = tuned + fill(320, 9);
    for (int y = 2; y < 200; ++y) picture = picture + alternating(320);
    Bytes file = encode(picture, GREY, 1);
    bool fits = literal == 33;  // a body of exactly 64000 bytes is still packed
    SCOPED_TRACE(fits ? "64000" : "64001");
    // Both files have the same length, so only the compression byte tells packed from plain.
    EXPECT_EQ(file.size(), 64824u);
    EXPECT_EQ(file[30], fits ? 1 : 0);
    EXPECT_EQ(size_at(file, 4), 64816u);
    EXPECT_EQ(size_at(file, 820), 64000u);
    if (!fits) {
      EXPECT_TRUE(Bytes(file.begin() + 824, file.end()) == picture);
    }
  }
}

TEST(LbmWriter, RoundTripThroughTheReader) {
  std::vector<std::pair<Bytes, Bytes>> pictures;
  for (const char* name : {"astronaut", "astronaut64", "astronaut16", "wizard", "granite", "horse"})
    pictures.push_back({testing_support::read_fixture(std::string("pics/") + name + ".RAW"),
                        testing_support::read_fixture(std::string("pics/") + name + ".PAL")});
  Bytes holes = GREY;
  // This takes every third entry, the last one, 255, among them. The CMAP still has 256 entries
  // because the picture uses that index.
  for (int i = 0; i < 768; i += 9) holes[i] = holes[i + 1] = holes[i + 2] = 0x80;  // unused
  pictures.push_back({test_picture(256), holes});
  for (const auto& [picture, palette] : pictures) {
    ASSERT_EQ(picture.size(), 64000u);
    // What a round trip makes of the palette: an LBM can't mark a gap, so unused entries in the
    // CMAP return as black.
    Bytes saved = palette;
    for (int i = 0; i < 768; i += 3)
      if (saved[i] == 0x80) saved[i] = saved[i + 1] = saved[i + 2] = 0;
    for (int compress : {0, 1}) {
      Bytes file = encode(picture, palette, compress);
      picture::LbmForm form = picture::test_lbm_form(file.data(), file.size());
      ASSERT_TRUE(form.valid);
      picture::Image back;
      std::string why;
      ASSERT_TRUE(picture::decode_lbm_image(file.data(), file.size(), form, back, why)) << why;
      EXPECT_EQ(back.defined, 256);
      EXPECT_TRUE(back.indices == picture);
      EXPECT_TRUE(Bytes(back.palette, back.palette + 768) == saved);
    }
  }
}

namespace {

struct Saved {
  int status;
  std::string out, err;
};

// Runs the save inside the test process, with the console's output caught and the keys supplied.
// run_program turns an ended run into a status, so a refusal or a failure can be checked like any
// other result. The palette is passed beside the image, whose own palette is not set here.
Saved save(const std::string& name, const Bytes& picture, int compress,
           const std::string& keys = "") {
  InProcess io(keys);
  int status = platform::run_program([&] {
    picture::Image image;
    image.width = 320;
    image.height = 200;
    image.indices = picture;
    morva::save_picture_file(name, picture::PictureFormat::Lbm, image, GREY.data(), compress, -1);
  });
  return {status, io.console.out, io.console.err};
}

}  // namespace

TEST(LbmWriter, MessagesAndTheReplacePrompt) {
  TempDir dir;
  std::string name = dir / "OUT.LBM";
  Bytes picture = test_picture(16);

  Saved s = save(name, picture, 1);
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out, "\rEncoding..." + created(name));
  EXPECT_TRUE(read_bytes(name) == encode(picture, GREY, 1));

  // Asked after packing, before creating; a refusal ends the run.
  Bytes before = read_bytes(name);
  // Compression is off in this run, so no encoding note comes before the prompt.
  s = save(name, fill(64000, 0), 0, "n");
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.out, replace_prompt(name) + " N\n\r");
  EXPECT_TRUE(read_bytes(name) == before);

  s = save(name, fill(64000, 0), 1, "y");
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out, "\rEncoding..." + replace_prompt(name) + "\r" + created(name));
  // 2024 bytes is the packed size of a picture of one color, which proves that the old file was
  // replaced.
  EXPECT_EQ(read_bytes(name).size(), 2024u);

  std::string nowhere = dir / "NO/SUCH/DIR.LBM";
  s = save(nowhere, picture, 0);
  EXPECT_EQ(s.status, 1);
  // The creating note goes to the normal output before the attempt, the failure to the error
  // output after it.
  EXPECT_EQ(s.out, "\rCreating " + nowhere + "...");
  EXPECT_EQ(s.err, "\rCan't create target file " + nowhere + "!\n\r");
}

TEST(LbmWriter, RandomPicturePrintsEncodingAndWritesPlain) {
  Bytes picture(64000);
  std::uint32_t x = 12345;
  // A fixed start value gives the same noise on each run. The unsigned product wraps by
  // definition, and bits 16 to 23 are taken for the pixel.
  for (auto& b : picture) b = std::uint8_t((x = x * 1103515245 + 12345) >> 16);
  TempDir dir;
  Saved s = save(dir / "R.LBM", picture, 1);
  // rfind from position 0 can only match at the start, so this tests a prefix. The encoding note
  // appears although packing is then given up, which byte 30 shows with 0.
  EXPECT_EQ(s.out.rfind("\rEncoding...\rCreating ", 0), 0u);
  Bytes file = read_bytes(dir / "R.LBM");
  EXPECT_EQ(file.size(), 64824u);
  EXPECT_EQ(file[30], 0);
}
