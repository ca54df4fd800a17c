// Pictures of every size through the palette fixer, as a user runs it:
// sprites stay sprites, Mode X screens keep all their rows, sheets are
// fitted and viewed whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "picture/formats.h"
#include "support/messages.h"
#include "support/png.h"
#include "support/run.h"
#include "support/snapshot.h"

using namespace testing_support;
using picture::PictureFormat;

namespace {

using Bytes = std::vector<std::uint8_t>;

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// A 6-bit palette of 64 distinct colours, the rest unused.
Bytes palette_64() {
  // Filling with 0x80 first marks every entry unused, and the loop then gives entries 0 to 63
  // their colours. The first component is the entry's own number, which keeps them distinct.
  Bytes p(768, 0x80);
  for (int e = 0; e < 64; ++e) p[3 * e] = e, p[3 * e + 1] = 63 - e, p[3 * e + 2] = e / 2;
  return p;
}

// Runs of four equal pixels move on by one index per row: x 10, y 5 gives 2 + 5 = 7. The indices
// stay below 64, within the used entries of palette_64.
Bytes pattern(int width, int height) {
  Bytes p(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p[y * width + x] = static_cast<std::uint8_t>((x / 4 + y) % 64);
  return p;
}

// The helper returns void because ASSERT needs that. A failed ASSERT leaves only this helper, and
// the calling test carries on.
void write_picture(const std::string& path, PictureFormat format, const Bytes& pixels, int width,
                   int height, const Bytes& palette) {
  std::string why;
  Bytes file = picture::encode_picture(format, pixels.data(), width, height, palette.data(), why);
  ASSERT_FALSE(file.empty()) << why;
  write_bytes(path, file);
}

// The name's ending picks the decoder, so the bytes must really be in the format that the name
// promises. EXPECT is used since the function returns a value, and after a failure the caller
// still gets an image object.
picture::Image read_picture(const std::string& path) {
  Bytes file = read_bytes(path);
  picture::Image image;
  std::string why;
  picture::PictureFormat format = picture::format_of_name(path.c_str());
  EXPECT_TRUE(picture::decode_picture(format, file.data(), file.size(), image, why)) << path << why;
  return image;
}

// Each pixel's colour, 6 bits a component.
Bytes colours(const Bytes& pixels, const std::uint8_t* palette) {
  // Tests compare these colours rather than indices wherever the program may renumber palette
  // entries, since two pictures with different numbering can look the same.
  Bytes out;
  for (std::uint8_t i : pixels)
    for (int c = 0; c < 3; ++c) out.push_back(palette[3 * i + c] & 63);
  return out;
}

// The screen showing the picture's part at x, y (the rest on entry 0).
Bytes screen_of(const Bytes& pixels, int width, int height, int x0, int y0) {
  // Both loops stop at the picture's edge as well as the screen's. A 320x240 picture shown from
  // row 40 fills all 200 rows exactly, while a smaller one leaves entry 0 around it.
  Bytes screen(64000, 0);
  for (int y = 0; y < 200 && y0 + y < height; ++y)
    for (int x = 0; x < 320 && x0 + x < width; ++x)
      screen[y * 320 + x] = pixels[(y0 + y) * width + x0 + x];
  return screen;
}

// These are the escape sequences that a terminal sends for the keys, so they can be joined with
// plain letters into one string of typed input.
const std::string DOWN = "\x1b[B", RIGHT = "\x1b[C", END = "\x1b[F", PGDN = "\x1b[6~";

TEST(PictureSizes, SpritesStaySprites) {
  TempDir dir;
  const Bytes pal = palette_64(), sprite = pattern(16, 16);
  write_picture(dir / "spr.png", PictureFormat::Png, sprite, 16, 16, pal);

  RunResult r = run(MORVA_BIN, {"spr.png", "/O", "spro.png"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, LOADING + created("spro.png"));
  // The original is decoded now and kept in memory, because the next run overwrites spr.png and
  // the later comparisons still need its colours.
  picture::Image out = read_picture(dir / "spro.png"), in = read_picture(dir / "spr.png");
  EXPECT_EQ(out.width, 16);
  EXPECT_EQ(out.height, 16);
  EXPECT_EQ(colours(out.indices, out.palette), colours(in.indices, in.palette));

  // No target: written back in its own file and format, after the question.
  r = run(MORVA_BIN, {"spr.png", "/OS"}, "y", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("A file by the name spr.png already exists! Replace? (Y/N)"),
            std::string::npos)
      << r.out;
  // Both spellings are looked for, since file names may differ by case alone.
  EXPECT_FALSE(exists(dir / "spr.RAW") || exists(dir / "spr.raw"));
  out = read_picture(dir / "spr.png");
  EXPECT_EQ(out.width, 16);
  EXPECT_EQ(colours(out.indices, out.palette), colours(in.indices, in.palette));
  // Refused, the file stays as it was.
  Bytes before = read_bytes(dir / "spr.png");
  r = run(MORVA_BIN, {"spr.png", "/O"}, "n", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_bytes(dir / "spr.png"), before);

  // Raw targets cannot keep a width of 16.
  for (std::vector<std::string> line : {std::vector<std::string>{"spr.png", "/O", "spro"},
                                        {"spr.png", "/RAW"},
                                        {"spr.png", "/R:2", "sprr.raw"}}) {
    r = run(MORVA_BIN, line, "y", dir.path());
    EXPECT_EQ(r.status, 1) << line[1];
    EXPECT_NE(r.err.find("cannot keep the width of a picture 16 pixels wide: name a /PNG or "
                         "/LBM target!"),
              std::string::npos)
        << r.err;
  }
  EXPECT_FALSE(exists(dir / "spro") || exists(dir / "spr.RAW") || exists(dir / "sprr.raw"));

  // Every format keeps the size.
  for (const char* sw : {"/LBM", "/PCX", "/BMP", "/GIF"}) {
    // The target has no ending, so the program is expected to add one in lower case that matches
    // the switch: /GIF gives conv.gif.
    r = run(MORVA_BIN, {"spr.png", sw, "conv"}, "y", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string ext = std::string(sw + 1);
    for (char& c : ext) c = static_cast<char>(tolower(c));
    picture::Image image = read_picture(dir / ("conv." + ext));
    EXPECT_EQ(image.width, 16) << sw;
    EXPECT_EQ(image.height, 16) << sw;
    EXPECT_EQ(colours(image.indices, image.palette), colours(in.indices, in.palette)) << sw;
  }
}

TEST(PictureSizes, InfoReportTellsTheSize) {
  TempDir dir;
  write_picture(dir / "spr.gif", PictureFormat::Gif, pattern(48, 24), 48, 24, palette_64());
  RunResult r = run(MORVA_BIN, {"spr.gif", "/?"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The expected text runs across the line end, which ties the size line to its place directly
  // above the colour count.
  EXPECT_NE(r.out.find("┌ Size                  : 48x24 pixels\n\r         ├ Colors used"),
            std::string::npos)
      << r.out;
  // 320x200: no size line.
  write_picture(dir / "full.gif", PictureFormat::Gif, pattern(320, 200), 320, 200, palette_64());
  r = run(MORVA_BIN, {"full.gif", "/?"}, "", dir.path());
  EXPECT_EQ(r.out.find("Size"), std::string::npos) << r.out;
}

TEST(PictureSizes, RawPicturesLongerThanTheScreenAreKeptWhole) {
  TempDir dir;
  const Bytes pal = palette_64();
  Bytes mx = pattern(320, 240);
  write_bytes(dir / "MX.RAW", mx);
  write_bytes(dir / "MX.PAL", pal);
  RunResult r = run(MORVA_BIN, {"MX.RAW", "/O"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes written = read_bytes(dir / "MX.RAW");
  // 76800 is 320 x 240, so the rows below the 200 of a screen must be in the written file too.
  ASSERT_EQ(written.size(), 76800u);
  Bytes pal2 = read_bytes(dir / "MX.PAL");
  // The written indices are read through the palette written with them, as the run may have
  // renumbered both.
  EXPECT_EQ(colours(written, pal2.data()), colours(mx, pal.data()));

  // Viewed: Down shows the last 40 rows; the view stops at the bottom.
  std::string shots = dir / "shots";
  // Snapshot 1 is the view before any key, and each Down adds another, 8 rows lower. The fifth
  // reaches row 40, which is 240 - 200, in snapshot 6. The sixth cannot go further, so snapshot 7
  // shows the same part.
  r = run(MORVA_BIN, {"MX.RAW"}, DOWN + DOWN + DOWN + DOWN + DOWN + DOWN + "x", dir.path(),
          {"VGA13H_SNAPSHOT=" + shots});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_snapshot(shots + "/0001.png", screen_of(written, 320, 240, 0, 0), pal2);
  expect_snapshot(shots + "/0002.png", screen_of(written, 320, 240, 0, 8), pal2);
  expect_snapshot(shots + "/0006.png", screen_of(written, 320, 240, 0, 40), pal2);
  expect_snapshot(shots + "/0007.png", screen_of(written, 320, 240, 0, 40), pal2);

  // A length of no whole number of rows keeps its short last row.
  Bytes odd = pattern(320, 241);
  // This leaves 240 full rows and 100 pixels of row 241.
  odd.resize(76800 + 100);
  write_bytes(dir / "ODD.RAW", odd);
  write_bytes(dir / "ODD.PAL", pal);
  r = run(MORVA_BIN, {"ODD.RAW", "/RAW", "COPY"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The raw copy must match byte for byte, with the short row neither filled up nor dropped.
  EXPECT_EQ(read_bytes(dir / "COPY"), odd);
  r = run(MORVA_BIN, {"ODD.RAW", "/PNG"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // A PNG has whole rows only, so the 100 left over pixels count as a full row and the height
  // becomes 241.
  picture::Image png = read_picture(dir / "ODD.PNG");
  EXPECT_EQ(png.width, 320);
  EXPECT_EQ(png.height, 241);
}

TEST(PictureSizes, SheetsAreFittedAndTheirPreviewPans) {
  TempDir dir;
  const Bytes pal = palette_64();
  Bytes sheet = pattern(512, 512);
  // Its own palette, darker: the fit moves every pixel.
  Bytes own = pal;
  // The third component runs from 63 down to 32 here and from 0 to 31 in game.pal, so no colour of
  // the sheet exists in the target palette.
  for (int e = 0; e < 64; ++e) own[3 * e + 2] = 63 - e / 2;
  write_picture(dir / "sheet512.png", PictureFormat::Png, sheet, 512, 512, own);
  write_bytes(dir / "game.pal", pal);
  std::string shots = dir / "shots";
  // Right moves the view 8 pixels, and End goes to the bottom right corner, at 512 - 320 = 192 and
  // 512 - 200 = 312. The snapshots are checked in the sheet's own palette, not the fitted one.
  RunResult r = run(MORVA_BIN, {"sheet512.png", "game.pal", "/FD", "sheet-fit.png"},
                    "\r" + RIGHT + END + "x" + "y", dir.path(), {"VGA13H_SNAPSHOT=" + shots});
  ASSERT_EQ(r.status, 0) << r.err;
  picture::Image fitted = read_picture(dir / "sheet-fit.png");
  EXPECT_EQ(fitted.width, 512);
  EXPECT_EQ(fitted.height, 512);
  Bytes screen_palette(own.begin(), own.end());
  expect_snapshot(shots + "/0001.png", screen_of(sheet, 512, 512, 0, 0), screen_palette);
  expect_snapshot(shots + "/0002.png", screen_of(sheet, 512, 512, 8, 0), screen_palette);
  expect_snapshot(shots + "/0003.png", screen_of(sheet, 512, 512, 192, 312), screen_palette);
}

TEST(PictureSizes, HugeOrEmptySizesAreRefusedByName) {
  TempDir dir;
  // The encoder writes this width without complaint, so the refusal tested here belongs to the
  // program that reads the file.
  write_picture(dir / "big.png", PictureFormat::Png, Bytes(9000 * 10, 1), 9000, 10, palette_64());
  RunResult r = run(MORVA_BIN, {"big.png", "/?"}, "", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("9000x10"), std::string::npos) << r.err;
  r = run(MORVA_BIN, {"big.png", "/O", "out.png"}, "", dir.path());
  EXPECT_EQ(r.status, 1);
  // A refused picture must not leave a target behind.
  EXPECT_FALSE(exists(dir / "out.png"));
}

TEST(PictureSizes, JoinedPicturesKeepTheirOwnSizes) {
  TempDir dir;
  Bytes pal1(768, 0x80), pal2(768, 0x80);
  // The first palette has reds 0 to 7 and no green, the second greens 10 to 17 and no red. They
  // share no colour, so joining them takes 16 separate entries.
  for (int e = 0; e < 8; ++e) pal1[3 * e] = e, pal1[3 * e + 1] = pal1[3 * e + 2] = 0;
  for (int e = 0; e < 8; ++e) pal2[3 * e] = 0, pal2[3 * e + 1] = e + 10, pal2[3 * e + 2] = 0;
  Bytes a(64000), b(16 * 24);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(i % 8);
  // Dividing by the width of 16 gives the row number, so each row is one index and the rows repeat
  // after eight.
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i / 16 % 8);
  write_bytes(dir / "A.RAW", a);
  write_bytes(dir / "A.PAL", pal1);
  write_picture(dir / "b.png", PictureFormat::Png, b, 16, 24, pal2);
  RunResult r = run(MORVA_BIN, {"A.RAW", "b.png", "/C"}, "y", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // Picture 1 keeps its indices, because its colours stay at the front of the joined palette.
  EXPECT_EQ(read_bytes(dir / "A.RAW"), a);
  Bytes joined = read_bytes(dir / "A.PAL");
  picture::Image out = read_picture(dir / "b.png");
  EXPECT_EQ(out.width, 16);
  EXPECT_EQ(out.height, 24);
  // Picture 2 now points past palette 1, at its own colours.
  for (std::size_t i = 0; i < b.size(); ++i) {
    // A pixel in row 3 had index 3. It must now be 11, and entry 11 of the joined palette must
    // have green 13.
    ASSERT_EQ(out.indices[i], b[i] + 8) << i;
    ASSERT_EQ(joined[3 * out.indices[i] + 1], b[i] + 10) << i;
  }
}

}  // namespace

namespace {

// A PBM of 7x3 by hand, its rows padded to an even length or not.
Bytes pbm_7x3(const Bytes& pixels, bool padded) {
  Bytes body;
  for (int y = 0; y < 3; ++y) {
    body.insert(body.end(), pixels.begin() + y * 7, pixels.begin() + y * 7 + 7);
    // The filler lies outside the pixel values 0 to 7, so a reader that takes it for a pixel gives
    // a wrong picture. It makes the body 24 bytes long instead of 21.
    if (padded) body.push_back(0xEE);
  }
  auto big_endian_32 = [](Bytes& out, std::size_t v) {
    // IFF lengths are stored high byte first: 21 becomes 0, 0, 0, 21.
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  };
  Bytes cmap;
  for (int e = 0; e < 8; ++e) cmap.insert(cmap.end(), {std::uint8_t(e * 32), 0, 0});
  Bytes f = {'F', 'O', 'R', 'M'};
  // The FORM length is not known yet. Four zero bytes hold its place until the end of the function
  // fills them in.
  big_endian_32(f, 0);
  f.insert(f.end(), {'P', 'B', 'M', ' ', 'B', 'M', 'H', 'D'});
  big_endian_32(f, 20);
  // The header gives 7 by 3 pixels, 8 planes, no masking and no compression, so the BODY holds one
  // plain byte per pixel.
  f.insert(f.end(), {0, 7, 0, 3, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 5, 6, 0, 7, 0, 3});
  f.insert(f.end(), {'C', 'M', 'A', 'P'});
  big_endian_32(f, cmap.size());
  f.insert(f.end(), cmap.begin(), cmap.end());
  f.insert(f.end(), {'B', 'O', 'D', 'Y'});
  big_endian_32(f, body.size());
  f.insert(f.end(), body.begin(), body.end());
  // IFF chunks start at even offsets, so an odd body is followed by one byte that its own length
  // does not count. The 21 byte body brings the file from 101 to 102 bytes.
  if (f.size() % 2) f.push_back(0);
  // The FORM length leaves out its own tag and length field, 8 bytes: 94 for the unpadded file and
  // 96 for the padded one.
  std::size_t form = f.size() - 8;
  for (int i = 0; i < 4; ++i) f[4 + i] = static_cast<std::uint8_t>(form >> (24 - 8 * i));
  return f;
}

// Writers disagree on padding PBM rows of an odd width; the BODY's length
// tells which, and both read to the same pixels.
TEST(PictureSizes, OddWidthPbmBodiesOfEitherPadding) {
  Bytes pixels(21);
  // Cycles of eight over rows of seven make each row start on a different index, 0, 7 and 6, so a
  // row read one byte off cannot match.
  for (int i = 0; i < 21; ++i) pixels[i] = static_cast<std::uint8_t>(i % 8);
  for (bool padded : {false, true}) {
    Bytes file = pbm_7x3(pixels, padded);
    picture::Image image;
    std::string why;
    ASSERT_TRUE(picture::decode_picture(PictureFormat::Lbm, file.data(), file.size(), image, why))
        << why;
    EXPECT_EQ(image.width, 7);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.indices, pixels) << padded;
  }
}

}  // namespace

// A large true-colour picture (the photo tiled: its colours, not noise)
// costs a few bytes a pixel at the peak, whatever the command: no table per
// pixel beside the colours, the indices and the result.
TEST(PictureSizes, LargeTrueColourPicturesCostFewBytesAPixel) {
  const std::string time = "/usr/bin/time";
  if (!std::filesystem::exists(time)) GTEST_SKIP() << "no " << time;
  // The sanitizers' shadow memory and quarantine are no part of the program.
  if (SANITIZED_BUILD) GTEST_SKIP() << "a sanitized build's peak says nothing of the program";
  TempDir dir;
  const int side = 2048;
  const std::size_t pixels = static_cast<std::size_t>(side) * side;
  {
    // The inner block releases the three large pixel buffers before the commands run.
    Png photo = read_png(fixture("truecolor/astronaut.png"));
    // The loop below takes exactly three bytes per pixel, which holds only for 8-bit RGB without
    // alpha.
    ASSERT_TRUE(photo.ok && photo.color_type == PNG_COLOR_TYPE_RGB && photo.bit_depth == 8);
    Png rgb, rgba;
    rgb.width = rgba.width = side;
    rgb.height = rgba.height = side;
    rgb.color_type = PNG_COLOR_TYPE_RGB;
    rgba.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        // The remainders repeat the photo in both directions until the square is full.
        const png_byte* p = &photo.pixels[3 * ((y % photo.height) * photo.width + x % photo.width)];
        rgb.pixels.insert(rgb.pixels.end(), p, p + 3);
        rgba.pixels.insert(rgba.pixels.end(), p, p + 3);
        // Of every 64 columns 8 are fully transparent and the others partly so, which makes the
        // alpha picture exercise both cases.
        rgba.pixels.push_back(static_cast<png_byte>(x % 64 < 8 ? 0 : 200));
      }
    ASSERT_TRUE(write_png(dir / "T.png", rgb));
    ASSERT_TRUE(write_png(dir / "A.png", rgba));
  }
  write_bytes(dir / "game.pal", palette_64());
  const std::vector<std::vector<std::string>> commands = {
      {"T.png", "game.pal", "/F", "out.png"},
      {"A.png", "game.pal", "/F", "out.png"},
      {"T.png", "game.pal", "/FD", "/K:0", "out.png"},
      {"A.png", "game.pal", "/FO", "/K:0", "out.png"},
      {"T.png", "/O", "out.png"},
      {"A.png", "/O", "out.png"},
      {"A.png", "/K:3", "/PNG", "out"},
  };
  for (const auto& command : commands) {
    // The format %M asks for the peak resident memory in kilobytes, and -o keeps that number in a
    // file apart from the program's own messages.
    std::vector<std::string> args = {"-f", "%M", "-o", "peak.txt", MORVA_BIN};
    args.insert(args.end(), command.begin(), command.end());
    // Nothing is typed in these runs, and from the second command on out.png already exists, so
    // each command carries /Y.
    args.push_back("/Y");
    RunResult r = run(time, args, "", dir.path(), {}, 120);
    std::string line = command[0];
    for (std::size_t i = 1; i < command.size(); ++i) line += " " + command[i];
    // The status is checked before the number is parsed, because after a failed command time
    // writes a line of text ahead of it.
    ASSERT_EQ(r.status, 0) << line << r.err;
    Bytes peak = read_bytes(dir / "peak.txt");
    long kilobytes = std::stol(std::string(peak.begin(), peak.end()));
    // 6 bytes a pixel and the program's own few megabytes (its code, the
    // colours' tables of this photo).
    EXPECT_LT(kilobytes, static_cast<long>(6 * pixels / 1024) + 8192) << line;
  }
}
