// The readers of PNG, PCX, BMP and GIF files on the corners of each format
// and on hostile files: each gives a clear reason or a right picture.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "fuzz/pngcrc.h"
#include "picture/formats.h"
#include "picture/palettefiles.h"
#include "support/decoded.h"
#include "support/lbmfiles.h"
#include "support/run.h"
#include "vga/palette.h"

using namespace testing_support;
using picture::Image;
using picture::PictureFormat;

namespace {

void put_16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}
void put_32(Bytes& b, std::size_t at, std::uint32_t v) {
  put_16(b, at, v & 0xFFFF);
  put_16(b, at + 2, v >> 16);
}

// A BMP of the given pixel bytes (as stored) and BGR0 table.
Bytes bmp(int w, int h, int bpp, const Bytes& table, const Bytes& pixels, int compression = 0,
          int info_size = 40) {
  Bytes f(14 + info_size, 0);
  f[0] = 'B', f[1] = 'M';
  put_32(f, 10, std::uint32_t(14 + info_size + table.size()));
  put_32(f, 14, info_size);
  put_32(f, 18, std::uint32_t(w));
  put_32(f, 22, std::uint32_t(h));
  put_16(f, 26, 1);
  put_16(f, 28, bpp);
  put_32(f, 30, compression);
  put_32(f, 46, std::uint32_t(table.size() / 4));
  f = f + table + pixels;
  put_32(f, 2, std::uint32_t(f.size()));
  return f;
}

Bytes grey_table(int entries) {
  Bytes t;
  for (int i = 0; i < entries; ++i)
    t = t + Bytes{std::uint8_t(i * 4), std::uint8_t(i), std::uint8_t(255 - i), 0};
  return t;
}

// The reference picture of the round trips: 256 entries, every index.
const Bytes PICTURE = test_picture(256);
Bytes palette_6_bit() {
  Bytes p(768);
  for (int i = 0; i < 768; ++i) p[i] = std::uint8_t((i * 7) % 64);
  return p;
}

Bytes encoded(PictureFormat f) {
  std::string why;
  Bytes p = palette_6_bit();
  return picture::encode_picture(f, PICTURE.data(), 320, 200, p.data(), why);
}

void fix_crc(Bytes& png, std::size_t chunk) {
  std::uint32_t length =
      std::uint32_t(png[chunk]) << 24 | png[chunk + 1] << 16 | png[chunk + 2] << 8 | png[chunk + 3];
  std::uint32_t crc = std::uint32_t(crc32(0, png.data() + chunk + 4, length + 4));
  for (int i = 0; i < 4; ++i) png[chunk + 8 + length + i] = std::uint8_t(crc >> (24 - 8 * i));
}

}  // namespace

TEST(BmpReader, BitDepthsRowOrdersAndHeaders) {
  // 4 bits: rows of 4 bytes; a 2x2 picture 1 2 / 3 4 stored bottom-up.
  Bytes rows4 = {0x34, 0, 0, 0, 0x12, 0, 0, 0};
  Decoded d = decode(PictureFormat::Bmp, bmp(2, 2, 4, grey_table(16), rows4));
  ASSERT_TRUE(d.ok) << d.why;
  EXPECT_EQ(d.image.indices, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(d.image.defined, 16);
  EXPECT_EQ(Bytes(d.image.palette + 9, d.image.palette + 12),
            (Bytes{63, 0, 3}));  // B,G,R = 12,3,252

  // Top-down: a negative height.
  d = decode(PictureFormat::Bmp, bmp(2, -2, 4, grey_table(16), rows4));
  ASSERT_TRUE(d.ok) << d.why;
  EXPECT_EQ(d.image.indices, (Bytes{3, 4, 1, 2}));

  // 1 bit, 9 pixels: bit 7 is the leftmost.
  d = decode(PictureFormat::Bmp, bmp(9, 1, 1, grey_table(2), {0xA5, 0x80, 0, 0}));
  ASSERT_TRUE(d.ok) << d.why;
  EXPECT_EQ(d.image.indices, (Bytes{1, 0, 1, 0, 0, 1, 0, 1, 1}));

  // The versions of the info header differ only in length.
  for (int info_size : {40, 52, 56, 108, 124}) {
    d = decode(PictureFormat::Bmp, bmp(2, 2, 4, grey_table(16), rows4, 0, info_size));
    ASSERT_TRUE(d.ok) << info_size << ": " << d.why;
    EXPECT_EQ(d.image.indices, (Bytes{1, 2, 3, 4})) << info_size;
  }

  // The old core header: 16-bit sizes, 3-byte entries.
  Bytes core = text("BM") + Bytes(12, 0) + Bytes{12, 0, 0, 0, 2, 0, 1, 0, 1, 0, 8, 0};
  core = core + Bytes{0, 0, 252, 252, 0, 0} + Bytes(3 * 254, 0) + Bytes{1, 0, 0, 0};
  put_32(core, 10, 26 + 768);
  d = decode(PictureFormat::Bmp, core);
  ASSERT_TRUE(d.ok) << d.why;
  EXPECT_EQ(d.image.indices, (Bytes{1, 0}));
  EXPECT_EQ(Bytes(d.image.palette, d.image.palette + 6), (Bytes{63, 0, 0, 0, 0, 63}));
}

TEST(BmpReader, RunLengthCodes) {
  // RLE8, 6x3: a run of 3, end of line; a delta of 2 right 1 up to row 2;
  // an absolute run of 3 (padded); a run far past the row; end of bitmap.
  Bytes rle8 = {3, 7, 0, 0, 0, 2, 2, 1, 0, 3, 4, 5, 6, 0, 200, 9, 0, 1};
  Decoded d = decode(PictureFormat::Bmp, bmp(6, 3, 8, grey_table(10), rle8, 1));
  ASSERT_TRUE(d.ok) << d.why;
  // File rows bottom-up: row 0 (bottom) 7 7 7; row 2 (top) from x=2: 4 5 6, then 9 to the end.
  EXPECT_EQ(d.image.indices, (Bytes{0, 0, 4, 5, 6, 9, 0, 0, 0, 0, 0, 0, 7, 7, 7, 0, 0, 0}));

  // RLE4: a run alternates the two nibbles; an absolute run takes nibbles in order.
  Bytes rle4 = {5, 0x12, 0, 0, 0, 3, 0xAB, 0xC0, 0, 1};
  d = decode(PictureFormat::Bmp, bmp(5, 2, 4, grey_table(16), rle4, 2));
  ASSERT_TRUE(d.ok) << d.why;
  EXPECT_EQ(d.image.indices, (Bytes{10, 11, 12, 0, 0, 1, 2, 1, 2, 1}));

  // A delta past the picture ends it; codes that run out are a cut file.
  d = decode(PictureFormat::Bmp, bmp(4, 2, 8, grey_table(4), {0, 2, 200, 200, 3, 1}, 1));
  EXPECT_TRUE(d.ok) << d.why;
  d = decode(PictureFormat::Bmp, bmp(4, 2, 8, grey_table(4), {3, 1, 0}, 1));
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.why, "the file is cut short in its pixels");
}

TEST(BmpReader, TrueColourFiles) {
  // 24 bits: B, G, R; rows padded to 4 bytes.
  Decoded d = decode(PictureFormat::Bmp, bmp(1, 2, 24, {}, {1, 2, 3, 0, 4, 5, 6, 0}));
  ASSERT_TRUE(d.ok) << d.why;
  ASSERT_TRUE(d.image.truecolour());
  EXPECT_EQ(d.image.rgb, (Bytes{6, 5, 4, 3, 2, 1}));
  // 16 bits, 5-5-5: full red.
  d = decode(PictureFormat::Bmp, bmp(1, 1, 16, {}, {0x00, 0x7C, 0, 0}));
  ASSERT_TRUE(d.ok) << d.why;
  EXPECT_EQ(d.image.rgb, (Bytes{255, 0, 0}));
  // 32 bits with bit fields and an alpha mask: composited over black.
  Bytes masks =
      Bytes{0, 0, 0xFF, 0} + Bytes{0, 0xFF, 0, 0} + Bytes{0xFF, 0, 0, 0} + Bytes{0, 0, 0, 0xFF};
  Bytes v4 = bmp(1, 1, 32, {}, {200, 100, 50, 128}, 3, 108);
  for (int i = 0; i < 16; ++i) v4[54 + i] = masks[i];
  d = decode(PictureFormat::Bmp, v4);
  ASSERT_TRUE(d.ok) << d.why;
  EXPECT_EQ(d.image.rgb, (Bytes{50 * 128 / 255, 100 * 128 / 255, 200 * 128 / 255}));
}

TEST(PcxReader, PlanesBitsAndPalettes) {
  auto header = [](int bpp, int planes, int w, int h, int line_bytes) {
    Bytes f(128, 0);
    f[0] = 0x0A, f[1] = 5, f[2] = 1, f[3] = std::uint8_t(bpp);
    put_16(f, 8, w - 1);
    put_16(f, 10, h - 1);
    f[65] = std::uint8_t(planes);
    put_16(f, 66, line_bytes);
    for (int i = 0; i < 48; ++i) f[16 + i] = std::uint8_t(i * 5);
    return f;
  };
  // 4 planes of 1 bit, 16 colours from the header: pixel = plane bits, plane
  // 0 lowest. A byte of the top two bits set is written as a run of 1.
  Bytes f = header(1, 4, 2, 1, 2) + Bytes{0x80, 0, 0x40, 0, 0xC1, 0xC0, 0, 0, 0};
  Decoded d = decode(PictureFormat::Pcx, f);
  ASSERT_TRUE(d.ok) << d.why;
  EXPECT_EQ(d.image.indices, (Bytes{1 | 4, 2 | 4}));
  EXPECT_EQ(d.image.defined, 16);
  EXPECT_EQ(d.image.palette[3], 15 >> 2);
  // 1 bit with a blank header palette: black and white.
  f = header(1, 1, 3, 1, 2);
  for (int i = 16; i < 64; ++i) f[i] = 0;
  d = decode(PictureFormat::Pcx, f + Bytes{0xA0, 0});
  ASSERT_TRUE(d.ok) << d.why;
  EXPECT_EQ(d.image.indices, (Bytes{1, 0, 1}));
  EXPECT_EQ(Bytes(d.image.palette, d.image.palette + 6), (Bytes{0, 0, 0, 63, 63, 63}));
  // 8 bits: the palette behind 0Ch at the end; a run across the row end
  // goes on in the next row, as some writers write them; odd widths pad.
  Bytes pal(768, 0);
  pal[3] = 255;
  f = header(8, 1, 3, 2, 4) + Bytes{0xC6, 1, 2, 3} + Bytes{0x0C} + pal;
  d = decode(PictureFormat::Pcx, f);
  ASSERT_TRUE(d.ok) << d.why;
  EXPECT_EQ(d.image.indices, (Bytes{1, 1, 1, 1, 1, 2}));  // row 2 begins after the 4th byte
  EXPECT_EQ(d.image.palette[3], 63);
  // Without that palette an 8-bit file is refused.
  d = decode(PictureFormat::Pcx, header(8, 1, 3, 2, 4) + Bytes(8, 1));
  EXPECT_EQ(d.why, "it has no 256-color palette at its end");
  // A run far past the picture is cut at its end.
  f = header(8, 1, 2, 1, 2) + Bytes{0xFF, 5} + Bytes{0x0C} + pal;
  d = decode(PictureFormat::Pcx, f);
  ASSERT_TRUE(d.ok) << d.why;
  EXPECT_EQ(d.image.indices, (Bytes{5, 5}));
}

TEST(FormatReaders, EveryCutFileGivesAReasonOrTheRightPicture) {
  for (PictureFormat f :
       {PictureFormat::Png, PictureFormat::Pcx, PictureFormat::Bmp, PictureFormat::Gif}) {
    SCOPED_TRACE(picture::format_label(f));
    Bytes file = encoded(f);
    Decoded full = decode(f, file);
    ASSERT_TRUE(full.ok);
    // Every header field's end, then steps through the data.
    for (std::size_t length = 0; length < file.size(); length += length < 1100 ? 1 : 997) {
      Decoded d = decode(f, Bytes(file.begin(), file.begin() + length));
      if (d.ok) {
        EXPECT_EQ(d.image.indices, full.image.indices) << length;
      } else {
        EXPECT_FALSE(d.why.empty()) << length;
      }
    }
  }
}

TEST(FormatReaders, SizesOfNothingAndOfFarTooMuch) {
  struct Field {
    PictureFormat format;
    std::function<void(Bytes&, unsigned, unsigned)> set_size;
  };
  const Field fields[] = {
      {PictureFormat::Bmp,
       [](Bytes& b, unsigned w, unsigned h) { put_32(b, 18, w), put_32(b, 22, h); }},
      {PictureFormat::Pcx,
       [](Bytes& b, unsigned w, unsigned h) { put_16(b, 8, w - 1), put_16(b, 10, h - 1); }},
      {PictureFormat::Gif,
       [](Bytes& b, unsigned w, unsigned h) { put_16(b, 6, w), put_16(b, 8, h); }},
      {PictureFormat::Png,
       [](Bytes& b, unsigned w, unsigned h) {
         for (int i = 0; i < 4; ++i)
           b[16 + i] = std::uint8_t(w >> (24 - 8 * i)), b[20 + i] = std::uint8_t(h >> (24 - 8 * i));
         fix_crc(b, 8);
       }},
  };
  for (const Field& field : fields) {
    for (auto [w, h] : {std::pair{0u, 200u},
                        {320u, 0u},
                        {65535u, 200u},
                        {320u, 65535u},
                        {65535u, 65535u},
                        {8193u, 200u},
                        {320u, 8193u}}) {
      SCOPED_TRACE(std::string(picture::format_label(field.format)) + " " + std::to_string(w) +
                   "x" + std::to_string(h));
      Bytes file = encoded(field.format);
      field.set_size(file, w, h);
      Decoded d = decode(field.format, file);
      ASSERT_FALSE(d.ok);
      // Sizes of 0 libpng refuses in its own words; the PCX header counts
      // from 0, so a width of 0 is 65536 there.
      EXPECT_FALSE(d.why.empty());
      if (w > 8192 || h > 8192) {
        EXPECT_NE(d.why.find("pixels"), std::string::npos) << d.why;
      }
    }
  }
  // A huge IHDR costs no memory and no time.
  Bytes png = encoded(PictureFormat::Png);
  for (int i = 16; i < 24; ++i) png[i] = 0x7F;
  fix_crc(png, 8);
  Decoded d = decode(PictureFormat::Png, png);
  EXPECT_FALSE(d.ok);
  EXPECT_FALSE(d.why.empty());
}

TEST(FormatReaders, HostileHeadersAndData) {
  // BMP: pixels past the end, a table that claims more than stands before them.
  Bytes b = bmp(2, 2, 4, grey_table(16), {0x34, 0, 0, 0, 0x12, 0, 0, 0});
  put_32(b, 10, 100000);
  EXPECT_EQ(decode(PictureFormat::Bmp, b).why, "its pixels would start past the end of the file");
  b = bmp(2, 2, 4, grey_table(16), {0x34, 0, 0, 0, 0x12, 0, 0, 0});
  put_32(b, 46, 256);
  Decoded d = decode(PictureFormat::Bmp, b);
  ASSERT_TRUE(d.ok) << d.why;
  EXPECT_EQ(d.image.defined, 16);
  // PNG: a bad CRC in the header; a text chunk that claims a gigabyte.
  Bytes png = encoded(PictureFormat::Png);
  png[29] ^= 1;
  d = decode(PictureFormat::Png, png);
  EXPECT_FALSE(d.ok);
  EXPECT_NE(d.why.find("CRC"), std::string::npos) << d.why;
  png = encoded(PictureFormat::Png);
  Bytes text_8 = big_endian_32(0x40000000) + text("tEXtcomment");
  png.insert(png.begin() + 33, text_8.begin(), text_8.end());
  EXPECT_EQ(decode(PictureFormat::Png, png).why, "the file is cut short");
  // GIF: an LZW code size of 12, a table of 1 entry's worth of bytes.
  Bytes gif = text("GIF89a") + Bytes{4, 0, 4, 0, 0x80, 0, 0} + Bytes{0, 0, 0, 255, 255, 255} +
              Bytes{0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0} + Bytes{12, 2, 0xFF, 0xFF, 0, 0x3B};
  d = decode(PictureFormat::Gif, gif);
  EXPECT_FALSE(d.ok);
  EXPECT_FALSE(d.why.empty());
  gif = text("GIF89a") + Bytes{4, 0, 4, 0, 0xF7, 0, 0} + Bytes{1, 2, 3};
  d = decode(PictureFormat::Gif, gif);
  EXPECT_FALSE(d.ok);
  EXPECT_FALSE(d.why.empty());
}

// The PNG fuzz target's mode that mends CRCs: a changed chunk then reaches
// its handler; a chunk cut short is left as it is.
TEST(PngFuzzing, MendedCrcsLetAChangedChunkThrough) {
  Bytes png = encoded(PictureFormat::Png);
  std::size_t plte = 8;
  while (!std::equal(png.begin() + plte + 4, png.begin() + plte + 8, "PLTE"))
    plte += 12 + (std::size_t(png[plte + 2]) << 8 | png[plte + 3]);
  png[plte + 8] = 0xFF;  // entry 0's red
  Decoded d = decode(PictureFormat::Png, png);
  EXPECT_FALSE(d.ok) << "a broken CRC stops libpng";
  fuzzing::mend_crcs(png);
  d = decode(PictureFormat::Png, png);
  ASSERT_TRUE(d.ok) << d.why;
  EXPECT_EQ(d.image.palette[0], 63);
  EXPECT_EQ(d.image.palette[1], palette_6_bit()[1]);

  Bytes cut(png.begin(), png.begin() + plte + 100);
  Bytes mended = cut;
  mended[plte + 8] = 0;
  Bytes before = mended;
  fuzzing::mend_crcs(mended);
  EXPECT_TRUE(mended == before);
}

TEST(FormatSniffing, SignaturesThatNoRawPictureHasByChance) {
  struct Case {
    std::string what;
    Bytes head;
    PictureFormat format;
  } cases[] = {
      {"PNG", encoded(PictureFormat::Png), PictureFormat::Png},
      {"GIF", encoded(PictureFormat::Gif), PictureFormat::Gif},
      {"BMP", encoded(PictureFormat::Bmp), PictureFormat::Bmp},
      {"LBM", encoded(PictureFormat::Lbm), PictureFormat::Lbm},
      {"ILBM", text("FORM") + big_endian_32(100) + text("ILBMBMHD"), PictureFormat::Lbm},
      // PCX has no signature that a raw picture could not start with.
      {"PCX", encoded(PictureFormat::Pcx), PictureFormat::Raw},
      {"BM with an unknown header size",
       text("BM") + Bytes(12, 0) + Bytes{41, 0, 0, 0} + Bytes(40, 1), PictureFormat::Raw},
      {"FORM of another type", text("FORM") + big_endian_32(100) + text("AIFF"),
       PictureFormat::Raw},
      {"raw pixels", test_picture(256), PictureFormat::Raw},
  };
  for (const Case& c : cases)
    EXPECT_EQ(picture::format_of_content(c.head.data(), c.head.size()), c.format) << c.what;
  for (auto [name, format] : {std::pair{"a/b.v2/PIC.Png", PictureFormat::Png},
                              {"x.pcx", PictureFormat::Pcx},
                              {"x.BMP", PictureFormat::Bmp},
                              {"x.gif", PictureFormat::Gif},
                              {"hero.idle.lbm", PictureFormat::Lbm},
                              {"art.png/pic", PictureFormat::Raw},
                              {"pic.raw", PictureFormat::Raw}})
    EXPECT_EQ(picture::format_of_name(name), format) << name;
}

TEST(PaletteFiles, EachKindByContentOrExtension) {
  auto eight = [](int entries) {
    Bytes b;
    for (int i = 0; i < entries; ++i)
      b = b + Bytes{std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 3)};
    return b;
  };
  auto six = [](int entries) {
    Bytes p;
    for (int i = 0; i < entries; ++i)
      p = p + Bytes{std::uint8_t(i >> 2), std::uint8_t((255 - i) >> 2),
                    std::uint8_t((i * 3 & 255) >> 2)};
    return p;
  };
  std::string gimp = "GIMP Palette\nName: x\nColumns: 4\n# comment\n\n";
  std::string jasc = "JASC-PAL\r\n0100\r\n3\r\n";
  for (int i = 0; i < 3; ++i) {
    std::string line =
        std::to_string(i) + " " + std::to_string(255 - i) + " " + std::to_string(i * 3);
    gimp += "  " + line + "\tIndex " + std::to_string(i) + "\n";
    jasc += line + "\r\n";
  }
  Bytes riff =
      text("RIFF") + Bytes{28, 0, 0, 0} + text("PAL data") + Bytes{16, 0, 0, 0, 0, 3, 3, 0};
  for (int i = 0; i < 3; ++i)
    riff = riff + Bytes{std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 3), 0};
  Bytes act772 = eight(256) + Bytes{0, 3, 0xFF, 0xFF};
  auto hex_lines = [](int entries) {
    std::string list;
    char line[8];
    for (int i = 0; i < entries; ++i) {
      snprintf(line, sizeof line, "%02x%02X%02x\n", i & 255, (255 - i) & 255, i * 3 & 255);
      list += line;
    }
    return list;
  };
  std::string hex_list = hex_lines(3);
  Bytes six_bit = six(256), odd = six(256);
  odd[6] = 0x80, odd[7] = 0x80;  // an unused triplet's bytes are no 8-bit components
  // 80h in a triplet in use is an 8-bit component.
  Bytes green_mark = six(256);
  green_mark[4] = 0x80, green_mark[5] = 0x80;

  struct Case {
    std::string what, extension;
    Bytes file;
    bool ok;
    int defined;
    std::string kind, note;
  } cases[] = {
      {"GIMP", "gpl", text(gimp), true, 3, "GIMP", ""},
      {"JASC", "pal", text(jasc), true, 3, "JASC", ""},
      {"RIFF", "pal", riff, true, 3, "RIFF", ""},
      {"ACT of 772 bytes", "act", act772, true, 3, "ACT", ""},
      {"ACT of 768 bytes by its name", "ACT", eight(256), true, 256, "ACT", ""},
      {"8-bit raw", "pal", eight(256), true, 256, "8-bit",
       "its components go past 63: read as 8-bit components"},
      {"6-bit raw", "pal", six_bit, true, 256, "raw", ""},
      {"6-bit raw with 80h bytes", "pal", odd, true, 256, "raw", ""},
      {"80h in green and blue", "pal", green_mark, true, 256, "8-bit",
       "its components go past 63: read as 8-bit components"},
      {"short 6-bit raw", "pal", Bytes(30, 5), true, 10, "raw", ""},
      {"a partial triplet at the end", "pal", Bytes(32, 5), true, 10, "raw", ""},
      {"JASC that claims more than it holds", "pal", text("JASC-PAL\r\n0100\r\n256\r\n1 2 3\r\n"),
       false, 0, "JASC", ""},
      {"JASC of 300 colours", "pal", text("JASC-PAL\r\n0100\r\n300\r\n"), false, 0, "JASC", ""},
      {"GIMP with a value past 255", "gpl", text("GIMP Palette\n1 2 256\n"), false, 0, "GIMP", ""},
      {"RIFF that claims more than it holds", "pal", Bytes(riff.begin(), riff.end() - 4), false, 0,
       "RIFF", ""},
      {"ACT of the wrong length", "act", eight(200), false, 0, "ACT", ""},
      {"hex", "hex", text(hex_list), true, 3, "hex", ""},
      {"hex under another name", "pal", text(hex_list), true, 3, "hex",
       "it holds rrggbb lines: read as a hex palette"},
      {"hex with a byte order mark, # and blank lines", "HEX",
       text("\xEF\xBB\xBF#" + hex_list.substr(0, 7) + "\r\n\r\n  #" + hex_list.substr(7)), true, 3,
       "hex", ""},
      {"hex of short lines", "hex", text("fff\n000\n"), false, 0, "hex", ""},
      {"hex with a word", "hex", text(hex_list + "ff00gg\n"), false, 0, "hex", ""},
      {"hex of 257 colours", "hex", text(hex_lines(257)), false, 0, "hex", ""},
      {"empty hex", "hex", text("\n \n"), false, 0, "hex", ""},
      {"769 bytes", "pal", Bytes(769, 1), false, 0, "raw", ""},
      {"short with 8-bit values", "pal", Bytes(30, 200), false, 0, "raw", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes palette(768, 0x80);
    picture::PaletteRead r =
        picture::decode_palette_file(c.file.data(), c.file.size(), c.extension, palette.data());
    EXPECT_EQ(r.ok, c.ok) << r.why;
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.note, c.note);
    if (!c.ok) {
      EXPECT_FALSE(r.why.empty());
      EXPECT_EQ(palette, Bytes(768, 0x80)) << "a refused file leaves the palette alone";
      continue;
    }
    EXPECT_EQ(r.defined, c.defined);
    // Raw: the whole triplets as they are; 8-bit raw: every byte shifted.
    Bytes want = six(c.defined);
    if (c.kind == "raw") want.assign(c.file.begin(), c.file.begin() + c.file.size() / 3 * 3);
    if (c.kind == "8-bit")
      for (std::size_t i = 0; i < want.size(); ++i) want[i] = vga::six_bits(c.file[i]);
    EXPECT_EQ(Bytes(palette.begin(), palette.begin() + want.size()), want);
    EXPECT_EQ(Bytes(palette.begin() + want.size(), palette.end()), Bytes(768 - want.size(), 0x80));
  }
}

TEST(PaletteFiles, EveryWrittenFormatReadsBack) {
  // 20 entries, the sixth unused: written black below the last one in use.
  Bytes p(768, 0x80);
  for (int i = 0; i < 60; ++i) p[i] = std::uint8_t((i * 29 + 5) & 63);
  p[15] = 0x80;
  Bytes black = p;
  black[15] = black[16] = black[17] = 0;
  struct Case {
    picture::PaletteFormat format;
    const char *extension, *kind;
  } cases[] = {{picture::PaletteFormat::Raw, "pal", "raw"},
               {picture::PaletteFormat::Gimp, "gpl", "GIMP"},
               {picture::PaletteFormat::Jasc, "pal", "JASC"},
               {picture::PaletteFormat::Hex, "hex", "hex"},
               {picture::PaletteFormat::Act, "act", "ACT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Bytes file = picture::encode_palette(c.format, p.data(), "t");
    Bytes back(768, 0x80);
    picture::PaletteRead r =
        picture::decode_palette_file(file.data(), file.size(), c.extension, back.data());
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.note, "");
    bool raw = c.format == picture::PaletteFormat::Raw;
    EXPECT_EQ(r.defined, raw ? 256 : 20);
    EXPECT_EQ(back, raw ? p : black);
    // Nothing in use: only the raw form has anything to say.
    EXPECT_EQ(picture::encode_palette(c.format, Bytes(768, 0x80).data(), "t").empty(), !raw);
  }
  // The forms themselves: white and a dark blue.
  Bytes two(768, 0x80);
  two[0] = two[1] = two[2] = 63;
  two[3] = 0, two[4] = 1, two[5] = 32;
  auto as_text = [&](picture::PaletteFormat f) {
    Bytes file = picture::encode_palette(f, two.data(), "t");
    return std::string(file.begin(), file.end());
  };
  EXPECT_EQ(as_text(picture::PaletteFormat::Hex), "ffffff\n000482\n");
  EXPECT_EQ(as_text(picture::PaletteFormat::Jasc),
            "JASC-PAL\r\n0100\r\n2\r\n255 255 255\r\n0 4 130\r\n");
  Bytes act = picture::encode_palette(picture::PaletteFormat::Act, two.data(), "t");
  ASSERT_EQ(act.size(), 772u);
  EXPECT_EQ(Bytes(act.begin(), act.begin() + 6), (Bytes{255, 255, 255, 0, 4, 130}));
  EXPECT_EQ(Bytes(act.begin() + 6, act.begin() + 768), Bytes(762, 0));
  EXPECT_EQ(Bytes(act.begin() + 768, act.end()), (Bytes{0, 2, 0xFF, 0xFF}));
}

TEST(PaletteFiles, GimpPaletteReadsBackExactly) {
  Bytes p = palette_6_bit();
  p[0] = 0x80;  // unused: written black
  Bytes file = picture::encode_gpl(p.data(), "test");
  EXPECT_EQ(std::string(file.begin(), file.begin() + 35), "GIMP Palette\nName: test\nColumns: 16");
  Bytes back(768, 0x55);
  picture::PaletteRead r =
      picture::decode_palette_file(file.data(), file.size(), "gpl", back.data());
  ASSERT_TRUE(r.ok) << r.why;
  EXPECT_EQ(r.defined, 256);
  p[0] = p[1] = p[2] = 0;
  EXPECT_EQ(back, p);
}

// The loaders print nothing and end nothing: what they have to say comes
// back in order, for the program to print.
TEST(Loaders, GiveBackTheirNotesInOrderAndPrintNothing) {
  TempDir dir;
  InProcess io;
  const Bytes truecolour = read_fixture("truecolor/astronaut.png");
  const Bytes lbm = read_fixture("lbm/astronaut.grafx2-pbm.LBM");
  const Bytes gif = read_fixture("formats/astronaut.im.gif");
  const Bytes png = read_fixture("formats/astronaut.im.png");
  enum class Loader { Source, Sheet, Palette };
  struct Case {
    const char* name;
    Bytes file;
    Loader loader;
    std::vector<std::string> notes;  // each the start of the note, the name as NAME
    std::string failure;             // the start of it, or empty
  };
  const std::string true_colour_note = "\rNAME is a true-color picture of ";
  const Case cases[] = {
      {"T.GIF",
       truecolour,
       Loader::Source,
       {"\rNAME is a PNG file: read as one.\n\r", true_colour_note},
       ""},
      {"T.GIF",
       truecolour,
       Loader::Sheet,
       {"\rNAME is a PNG file: read as one.\n\r", true_colour_note},
       ""},
      {"L.png",
       lbm,
       Loader::Source,
       {"\rNAME is a LBM file: read as one.\n\r", "\rDecoding..."},
       ""},
      {"L.png", lbm, Loader::Sheet, {"\rNAME is a LBM file: read as one.\n\r"}, ""},
      {"C.PNG", Bytes(png.begin(), png.begin() + 100), Loader::Source, {}, "\rCan't read NAME: "},
      {"E.BMP", {}, Loader::Sheet, {}, "\rNAME is not a valid BMP file!\n\r"},
      {"G.PAL", gif, Loader::Palette, {"\rNAME is a GIF file: its palette is read.\n\r"}, ""},
      {"T.PAL",
       truecolour,
       Loader::Palette,
       {"\rNAME is a PNG file: its palette is read.\n\r", true_colour_note},
       ""},
      {"H.PAL",
       text("ff0000\n"),
       Loader::Palette,
       {"\rNAME: it holds rrggbb lines: read as a hex palette.\n\r"},
       ""},
      {"B.PAL", Bytes(769, 0xFF), Loader::Palette, {}, "\rCan't read palette file NAME: "},
  };
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    SCOPED_TRACE(std::string(c.name) + " by loader " + std::to_string(int(c.loader)));
    write_bytes(path, c.file);
    auto named = [&](std::string text) {
      const std::size_t at = text.find("NAME");
      return at == std::string::npos ? text : text.replace(at, 4, path);
    };
    picture::Report report;
    std::uint8_t palette[768];
    if (c.loader == Loader::Palette) {
      picture::PaletteLoad read = picture::load_palette(path.c_str(), palette);
      EXPECT_EQ(read.loaded, c.file.size());
      report = read.report;
    } else {
      picture::LoadResult read = c.loader == Loader::Source
                                     ? picture::load_source(path.c_str())
                                     : picture::load_sheet(path.c_str(), SIZE_MAX);
      report = read.report;
    }
    ASSERT_EQ(report.notes.size(), c.notes.size());
    for (std::size_t i = 0; i < c.notes.size(); ++i)
      EXPECT_TRUE(report.notes[i].starts_with(named(c.notes[i]))) << report.notes[i];
    if (c.failure.empty())
      EXPECT_FALSE(report.failed()) << report.failure;
    else
      EXPECT_TRUE(report.failure.starts_with(named(c.failure))) << report.failure;
  }
  EXPECT_EQ(io.console.out + io.console.err, "");

  EXPECT_EQ(picture::picture_target_problem("OUT.PNG"), "");
  EXPECT_EQ(picture::picture_target_problem("out.jpg"),
            "\rTarget out.jpg has the extension .jpg of a picture format that is not written!\n\r");
  EXPECT_EQ(picture::picture_target_problem("out.act"),
            "\rTarget out.act has the extension .act of a palette file!\n\r");
}
