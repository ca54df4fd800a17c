// The box cutters on sheets of any size, and what a game engine takes from
// them: offsets and gaps, unique boxes with a map, empty boxes left out,
// whole planes, C and NASM source, standard streams. Through the built
// programs.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/lbmfiles.h"
#include "support/png.h"
#include "support/run.h"

using testing_support::exists;
using testing_support::operator+;
using testing_support::read_bytes;
using testing_support::run;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_bytes;

namespace {

using Bytes = std::vector<std::uint8_t>;

// pixels must hold width * height entries. at() checks no range, so callers have to keep x and y
// inside the sheet; an x that is too large would quietly read from a later row.
struct Sheet {
  int width = 0, height = 0;
  Bytes pixels;   // indices, row by row
  Bytes palette;  // 768 bytes, 6-bit
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Bytes grey_palette() {
  Bytes palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i / 3 % 64);
  // Entries 64 and up differ from those below in red, so every entry is a colour of its own.
  for (int i = 64; i < 256; ++i) palette[3 * i] = static_cast<std::uint8_t>(i / 4);
  return palette;
}

// The seed fixes the sheet: std::mt19937 gives the same numbers everywhere, and the cast takes the
// low 8 bits with no distribution in between. A failing case can thus be repeated exactly.
Sheet random_sheet(int width, int height, unsigned seed) {
  Sheet s{width, height, Bytes(static_cast<std::size_t>(width) * height), grey_palette()};
  std::mt19937 random(seed);
  for (auto& p : s.pixels) p = static_cast<std::uint8_t>(random());
  return s;
}

// An 8-bit palette PNG of the sheet, 256 entries.
void write_png(const std::string& path, const Sheet& s) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point with a value other than zero, which
  // passes over the writing and goes straight to the clean-up below.
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_IHDR(png, info, s.width, s.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
      auto eight = [&](int c) {
        int v = s.palette[3 * i + c] & 63;
        // Widens 6 bits to 8 by repeating the top two bits at the bottom, so 63 becomes 252 + 3 =
        // 255 and 0 stays 0. Shifting right by 2 gives the old value back: 16 becomes 65, and 65
        // >> 2 is 16.
        return static_cast<png_byte>(v << 2 | v >> 4);
      };
      colours[i] = {eight(0), eight(1), eight(2)};
    }
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < s.height; ++y)
      png_write_row(png, s.pixels.data() + static_cast<std::size_t>(y) * s.width);
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  fclose(f);
}

// How the bytes of a box are laid out. For an 8-wide box, PlanarRows gives columns 0 4 1 5 2 6 3 7
// of one row before it goes on to the next, while Planes gives 0 4 of the first row and then 0 4
// of the second. Rows and Columns are plain scans.
enum class Order { Rows, Columns, PlanarRows, Planes };

// The model of a box's bytes, written out plainly for each order.
Bytes box_at(const Sheet& s, int x0, int y0, int W, int H, Order order) {
  Bytes out;
  // The columns sorted by plane, which is x modulo 4. The width need not be a multiple of 4: for W
  // = 10 the list is 0 4 8 1 5 9 2 6 3 7.
  std::vector<int> columns;
  for (int p = 0; p < 4; ++p)
    for (int x = p; x < W; x += 4) columns.push_back(x);
  switch (order) {
    case Order::Rows:
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) out.push_back(s.at(x0 + x, y0 + y));
      break;
    case Order::Columns:
      for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) out.push_back(s.at(x0 + x, y0 + y));
      break;
    case Order::PlanarRows:
      for (int y = 0; y < H; ++y)
        for (int x : columns) out.push_back(s.at(x0 + x, y0 + y));
      break;
    case Order::Planes:
      for (int p = 0; p < 4; ++p)
        for (int y = 0; y < H; ++y)
          for (int x = p; x < W; x += 4) out.push_back(s.at(x0 + x, y0 + y));
      break;
  }
  return out;
}

// Every box of the grid from (ox, oy) with gaps gx, gy, in grid order.
Bytes all_boxes(const Sheet& s, int W, int H, Order order, int ox = 0, int oy = 0, int gx = 0,
                int gy = 0) {
  Bytes out;
  // A box counts only if it fits whole, so margins at the right and bottom drop out. With a width
  // of 79, an offset of 1, boxes of 24 and a gap of 1, x takes 1, 26 and 51; 76 + 24 passes the
  // edge.
  for (int y = oy; y + H <= s.height; y += H + gy)
    for (int x = ox; x + W <= s.width; x += W + gx) {
      Bytes box = box_at(s, x, y, W, H, order);
      out.insert(out.end(), box.begin(), box.end());
    }
  return out;
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::vector<std::uint16_t> words(const Bytes& bytes) {
  std::vector<std::uint16_t> out;
  // Low byte first, so the bytes 01 40 give 0x4001. An odd byte at the end is ignored.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8));
  return out;
}

// A level of repeating 16x16 tiles: a few patterns, some cells flipped.
struct Level {
  Sheet sheet;
  int patterns = 0;
};

Level tile_level(int width, int height, unsigned seed) {
  Level level;
  level.patterns = 6;
  std::mt19937 random(seed);
  std::vector<Bytes> tiles(level.patterns, Bytes(256));
  // Pixels run from 1 to 200. Entry 0 stays free, so a test can clear cells to 0 and have them
  // count as empty without a tile doing so by chance.
  for (auto& t : tiles)
    for (auto& p : t) p = static_cast<std::uint8_t>(1 + random() % 200);
  level.sheet = {width, height, Bytes(static_cast<std::size_t>(width) * height), grey_palette()};
  for (int cy = 0; cy < height / 16; ++cy)
    for (int cx = 0; cx < width / 16; ++cx) {
      const Bytes& t = tiles[random() % level.patterns];
      // Two bits: 1 mirrors left to right, 2 top to bottom, and 3 does both. With the first bit
      // set, pixel x = 0 comes from column 15 of the tile.
      int flips = static_cast<int>(random() % 4);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          int sx = flips & 1 ? 15 - x : x, sy = flips & 2 ? 15 - y : y;
          level.sheet.pixels[static_cast<std::size_t>(cy * 16 + y) * width + cx * 16 + x] =
              t[sy * 16 + sx];
        }
    }
  return level;
}

// The map's boxes drawn back where the map puts them.
Sheet drawback(const Bytes& boxes, const std::vector<std::uint16_t>& map, int W, int H, int across,
               int down) {
  // across and down count cells, not pixels. The map must hold at least across * down entries, as
  // nothing here checks it. The sheet starts as zeros and gets no palette.
  Sheet s{across * W, down * H, Bytes(static_cast<std::size_t>(across) * W * down * H, 0), {}};
  for (int cell = 0; cell < across * down; ++cell) {
    std::uint16_t entry = map[cell];
    // This test has to come before the masks: 0xFFFF would otherwise read as box 16383 with both
    // flips. The cell keeps its zeros.
    if (entry == 0xFFFF) continue;
    // The low 14 bits number the box. For 16x16 boxes, entry 0x4002 means box 2, at byte 512,
    // mirrored left to right by the bit tested below.
    const std::uint8_t* box = &boxes[(entry & 0x3FFF) * static_cast<std::size_t>(W * H)];
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        int sx = entry & 0x4000 ? W - 1 - x : x, sy = entry & 0x8000 ? H - 1 - y : y;
        // Cells are counted row by row: with 40 across and 16x16 boxes, cell 41 is the second of
        // the second row and starts at pixel (16, 16).
        s.pixels[static_cast<std::size_t>(cell / across * H + y) * s.width + cell % across * W +
                 x] = box[sy * W + sx];
      }
  }
  return s;
}

}  // namespace

TEST(NivarSheets, SheetsOfEverySizeAreCutOverTheirOwnGrid) {
  TempDir dir;
  struct Case {
    const char* program;
    int width, height, W, H;
    Order order;
    std::vector<std::string> more;
    // The number of boxes expected. 640 x 400 into 24 x 32 gives 26 x 12, with 16 columns and 16
    // rows over. The last case has 100 boxes in its grid, but -7 asks for the first 7, so the
    // model is cut to 7 x 10 x 50 = 3500 bytes.
    std::size_t boxes;
  } cases[] = {
      {NIVARP_BIN, 512, 512, 32, 32, Order::PlanarRows, {}, 256},
      {NIVAR_BIN, 48, 24, 16, 24, Order::Rows, {}, 3},
      {NIVAR_BIN, 1, 1, 1, 1, Order::Rows, {}, 1},
      {NIVAR_BIN, 640, 400, 24, 32, Order::Columns, {"-V"}, 26 * 12},
      {NIVAR_BIN, 321, 200, 321, 1, Order::Rows, {}, 200},
      {NIVARP_BIN, 1000, 50, 10, 50, Order::PlanarRows, {"-7"}, 7},
  };
  for (const Case& c : cases) {
    std::string line = std::to_string(c.width) + "x" + std::to_string(c.height) + " into " +
                       std::to_string(c.W) + "x" + std::to_string(c.H);
    SCOPED_TRACE(line);
    Sheet s = random_sheet(c.width, c.height, static_cast<unsigned>(c.width * 7 + c.height));
    write_png(dir / "sheet.png", s);
    std::vector<std::string> args = {"sheet.png", "tiles.bin", "-" + std::to_string(c.W),
                                     "-" + std::to_string(c.H)};
    args.insert(args.end(), c.more.begin(), c.more.end());
    RunResult r = run(c.program, args, "n", dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    Bytes want = all_boxes(s, c.W, c.H, c.order);
    want.resize(c.boxes * c.W * c.H);
    EXPECT_TRUE(read_bytes(dir / "tiles.bin") == want);
    EXPECT_NE(r.out.find("(Containing " + std::to_string(c.boxes) + " boxes"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("placed at the top left"), std::string::npos) << r.out;
    // Without this, a later run that wrote nothing could be compared with the file of the case
    // before.
    unlink((dir / "tiles.bin").c_str());
  }
}

TEST(NivarSheets, AGifOfSpritesKeepsItsSize) {
  if (testing_support::on_path("convert").empty()) GTEST_SKIP() << "no ImageMagick";
  TempDir dir;
  Sheet s = random_sheet(48, 24, 48);
  // Entries 0 to 39 are plain greys, one shade each, so a pixel's colour is enough to tell which
  // entry it was.
  for (auto& p : s.pixels) p %= 40;
  write_png(dir / "hero.png", s);
  ASSERT_EQ(
      run(testing_support::on_path("convert"), {"hero.png", "hero.gif"}, "", dir.path()).status, 0);
  RunResult r = run(NIVAR_BIN, {"hero.gif", "hero.bin", "-16", "-24"}, "y", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The GIF's own indices may differ: compare colours through its palette.
  Bytes boxes = read_bytes(dir / "hero.bin"), palette = read_bytes(dir / "hero.pal");
  // Three boxes side by side. The loop below indexes want by this size, so a wrong count has to
  // stop the test here.
  ASSERT_EQ(boxes.size(), 3u * 16 * 24);
  Bytes want = all_boxes(s, 16, 24, Order::Rows);
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (int c = 0; c < 3; ++c)
      ASSERT_EQ(palette[3 * boxes[i] + c], s.palette[3 * want[i] + c]) << "byte " << i;
}

TEST(NivarSheets, ARawSourceIs320WideWithItsRowsFromItsLength) {
  TempDir dir;
  Sheet s = random_sheet(320, 240, 240);
  // A raw file has no header; 76800 bytes at 320 a row make 240 rows.
  write_bytes(dir / "MX.RAW", s.pixels);
  RunResult r = run(NIVAR_BIN, {"MX.RAW", "mx.bin", "-16", "-16"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read_bytes(dir / "mx.bin") == all_boxes(s, 16, 16, Order::Rows));
  EXPECT_NE(r.out.find("Processed picture size: 320 x 240 pixels."), std::string::npos) << r.out;
  // A last row cut short: only boxes the bytes reach whole.
  Bytes cut(s.pixels.begin(), s.pixels.begin() + 320 * 239 + 100);
  write_bytes(dir / "CUT.RAW", cut);
  r = run(NIVAR_BIN, {"CUT.RAW", "cut.bin", "-10", "-40"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes want = all_boxes(s, 10, 40, Order::Rows);
  // The lowest of six box rows needs picture rows 200 to 239, and row 239 has just 100 bytes,
  // enough for 10 boxes of width 10. That leaves 5 full rows of 32 and 10 more: 170 boxes of 400
  // bytes.
  want.resize((32 * 5 + 10) * 400);
  EXPECT_TRUE(read_bytes(dir / "cut.bin") == want);
}

TEST(NivarSheets, SizesBeyondWhatIsReadAreRefusedByName) {
  TempDir dir;
  Sheet s = random_sheet(16, 16, 1);
  write_png(dir / "small.png", s);
  auto big = [](std::uint32_t v, int bytes) {
    Bytes b;
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return b;
  };
  auto little = [](std::uint32_t v, int bytes) {
    Bytes b;
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return b;
  };
  struct Format {
    std::string name;
    Bytes file;
    std::function<void(Bytes&, std::uint32_t, std::uint32_t)> set_size;
  } formats[] = {
      {"big.png", read_bytes(dir / "small.png"),
       [&](Bytes& b, std::uint32_t w, std::uint32_t h) {
         // Width and height follow the 8-byte signature, the chunk length and the chunk type: 8 +
         // 4 + 4 = 16.
         Bytes size = big(w, 4) + big(h, 4);
         std::copy(size.begin(), size.end(), b.begin() + 16);
         // The header's CRC, so that only the size is wrong.
         Bytes crc = big(static_cast<std::uint32_t>(crc32(0, &b[12], 17)), 4);
         // The CRC covers the chunk type and its 13 data bytes, 17 in all from offset 12, and is
         // stored right behind them at 29. It must be worked out after the new size is in place.
         std::copy(crc.begin(), crc.end(), b.begin() + 29);
       }},
      {"big.bmp", testing_support::read_fixture("formats/astronaut16.ppmtobmp.bmp"),
       [&](Bytes& b, std::uint32_t w, std::uint32_t h) {
         Bytes size = little(w, 4) + little(h, 4);
         std::copy(size.begin(), size.end(), b.begin() + 18);
       }},
      {"big.gif", testing_support::read_fixture("formats/astronaut.ffmpeg.gif"),
       [&](Bytes& b, std::uint32_t w, std::uint32_t h) {
         // GIF has 16 bits for each of the two numbers, directly after the 6-byte signature. The
         // largest case, 65535, just fits.
         Bytes size = little(w, 2) + little(h, 2);
         std::copy(size.begin(), size.end(), b.begin() + 6);
       }},
  };
  struct Case {
    std::uint32_t w, h;
    std::string named;
  } cases[] = {{65535, 65535, "65535x65535 pixels, larger than 8192x8192"},
               {8193, 1, "8193x1 pixels, larger than 8192x8192"},
               {0, 5, "it says it is 0x5 pixels"}};
  for (Format& f : formats)
    for (const Case& c : cases) {
      SCOPED_TRACE(f.name + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
      Bytes file = f.file;
      f.set_size(file, c.w, c.h);
      write_bytes(dir / f.name, file);
      // Far less memory than the size claimed: nothing is allocated for it.
      // (A sanitized build reserves more address space than that to start.)
      const std::string limit = SANITIZED_BUILD ? "" : "ulimit -v 400000; ";
      // sh takes the words after the script as $0 and $1, here the program and the picture. exec
      // puts the program in the shell's place under the same limit, so r.status is its own. ulimit
      // -v counts in KiB, which makes about 400 MB, where 65535 x 65535 one-byte pixels would need
      // over 4 GB.
      RunResult r =
          run("/bin/sh", {"-c", limit + "exec \"$0\" \"$1\" t.bin -16 -16", NIVAR_BIN, f.name}, "",
              dir.path());
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err.find("\rCan't read " + f.name + ": "), 0u) << r.err;
      EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
      EXPECT_FALSE(exists(dir / "t.bin"));
    }
}

TEST(NivarSheets, OffsetAndGapsFindTheCellsOfASheetDrawnWithGridLines) {
  TempDir dir;
  // 3 x 2 cells of 24x32 behind 1-pixel lines of entry 255, from (1, 1).
  Sheet s = random_sheet(1 + 3 * 25 + 3, 1 + 2 * 33 + 5, 3);
  // Values below 200 keep 255 for the grid lines alone, which lets the count further down prove
  // that no line got into a box.
  for (auto& p : s.pixels) p %= 200;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (x % 25 == 0 || y % 33 == 0) s.pixels[y * s.width + x] = 255;
  write_png(dir / "sheet.png", s);
  RunResult r =
      run(NIVAR_BIN, {"sheet.png", "hero.bin", "-24", "-32", "-O:1,1", "-G:1,1"}, "n", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes boxes = read_bytes(dir / "hero.bin");
  EXPECT_TRUE(boxes == all_boxes(s, 24, 32, Order::Rows, 1, 1, 1, 1));
  ASSERT_EQ(boxes.size(), 6u * 24 * 32);
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), 255), 0) << "no grid line in a box";
  // The margins after the offset: 78 columns, of which 3 boxes and 2 gaps
  // take 74; 71 rows, 2 boxes and a gap 65.
  EXPECT_NE(r.out.find("--> Discarding rightmost 4-pixel x-margin."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--> Discarding lowermost 6-pixel y-margin."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Processed picture size: 74 x 65 pixels."), std::string::npos) << r.out;
  // The same as a C header, empty cells left out: the compiler takes it.
  for (int y = 1; y < 33; ++y)
    for (int x = 26; x < 50; ++x) s.pixels[y * s.width + x] = 0;
  // The cleared cell is the second of the top row. The lines around it still hold 255 but belong
  // to no box, so the cell is empty and 5 of the 6 boxes remain.
  write_png(dir / "sheet.png", s);
  r = run(NIVAR_BIN, {"sheet.png", "hero.h", "-24", "-32", "-O:1,1", "-G:1,1", "-E:0"}, "n",
          dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("(Containing 5 boxes \xC3\xA1 24 x 32 pixels; 1 empty one left out.)"),
            std::string::npos)
      << r.out;
  write_bytes(dir / "hero.c", bytes_of("#include \"hero.h\"\nint n = sizeof hero_boxes;\n"));
  RunResult cc = run(C_COMPILER, {"-c", "-Wall", "-Werror", "hero.c"}, "", dir.path());
  EXPECT_EQ(cc.status, 0) << cc.out << cc.err;
  EXPECT_TRUE(exists(dir / "hero.o"));

  // Offsets and gaps of 0 are the plain cut, byte for byte, messages too.
  RunResult plain = run(NIVAR_BIN, {"sheet.png", "a.bin", "-8", "-8"}, "n", dir.path());
  // Proves that the first run wrote a.bin and clears it away, so the second run has to write its
  // own.
  ASSERT_EQ(unlink((dir / "a.bin").c_str()), 0);
  RunResult zero =
      run(NIVAR_BIN, {"sheet.png", "a.bin", "-O:0,0", "-8", "-G:0,0", "-8"}, "n", dir.path());
  ASSERT_EQ(zero.status, 0) << zero.err;
  EXPECT_TRUE(read_bytes(dir / "a.bin") == all_boxes(s, 8, 8, Order::Rows));
  // 79 columns divided by 8 leave 7 over, so both runs report a margin, and the text is compared
  // from there on. If the words were missing, find would give npos and substr would throw, which
  // fails the test too.
  EXPECT_EQ(zero.out.substr(zero.out.find("Picture dim")),
            plain.out.substr(plain.out.find("Picture dim")));
}

TEST(NivarSheets, UniqueTilesAndTheirMapDrawTheLevelBack) {
  TempDir dir;
  Level level = tile_level(640, 400, 25);
  write_png(dir / "level.png", level.sheet);
  RunResult r = run(NIVAR_BIN, {"level.png", "tiles.bin", "-16", "-16", "-UF"}, "n", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes tiles = read_bytes(dir / "tiles.bin");
  std::vector<std::uint16_t> map = words(read_bytes(dir / "tiles.map"));
  // Has to hold before drawback is called, which reads the map without a check. 640 x 400 pixels
  // make 40 x 25 cells.
  ASSERT_EQ(map.size(), 40u * 25);
  EXPECT_EQ(tiles.size(), static_cast<std::size_t>(level.patterns) * 256);
  EXPECT_TRUE(drawback(tiles, map, 16, 16, 40, 25).pixels == level.sheet.pixels);
  EXPECT_NE(r.out.find("(Containing 6 boxes \xC3\xA1 16 x 16 pixels; the map tiles.map holds "
                       "1000 cells.)"),
            std::string::npos)
      << r.out;
  // Kept as they first appear, numbered in that order.
  for (std::size_t cell = 0, next = 0; cell < map.size(); ++cell)
    if ((map[cell] & 0x3FFF) == next) {
      // A box is stored as it looks in its first cell, even where tile_level mirrored the tile
      // there, so the cell that introduces a number has no flip bits.
      EXPECT_EQ(map[cell] & 0xC000, 0) << "cell " << cell;
      ++next;
    } else {
      // A cell that brings no new number must repeat a box already seen. The numbers 0 1 0 2 pass;
      // 0 2 fails, as 2 is not below 1.
      EXPECT_LT(map[cell] & 0x3FFF, next) << "cell " << cell;
    }

  // Without flips each orientation is a box of its own (up to 24), and
  // the map holds no flip bits; the planar order changes only the bytes.
  r = run(NIVARP_BIN, {"level.png", "plain.bin", "-16", "-16", "-U", "-T:plain.idx"}, "n",
          dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes planar = read_bytes(dir / "plain.bin");
  map = words(read_bytes(dir / "plain.idx"));
  EXPECT_FALSE(exists(dir / "plain.map"));
  // Six patterns in four orientations give 24 at most; more than six shows that mirrored copies
  // were kept apart.
  std::size_t count = planar.size() / 256;
  EXPECT_GT(count, 6u);
  EXPECT_LE(count, 24u);
  for (std::uint16_t e : map) EXPECT_EQ(e & 0xC000, 0);
  Bytes rows;  // back from plane order to rows
  // x % 4 is the plane, which takes 4 bytes of a 16-pixel row, and x / 4 is the place within it.
  // Pixel 6 is in plane 2 at place 1, so it is read from byte 9 of the row.
  for (std::size_t b = 0; b < count; ++b)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) rows.push_back(planar[b * 256 + y * 16 + x % 4 * 4 + x / 4]);
  EXPECT_TRUE(drawback(rows, map, 16, 16, 40, 25).pixels == level.sheet.pixels);
}

TEST(NivarSheets, EmptyBoxesAreLeftOut) {
  TempDir dir;
  // 4 x 2 cells of 8x8: cells 1, 2 and 6 only entry 0; cell 5 entry 0 but one pixel.
  Sheet s = random_sheet(32, 16, 9);
  // Values run from 1 to 7, so entry 0 occurs nowhere but in the cells cleared next.
  for (auto& p : s.pixels) p = static_cast<std::uint8_t>(p % 7 + 1);
  for (int cell : {1, 2, 5, 6})
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) s.pixels[(cell / 4 * 8 + y) * 32 + cell % 4 * 8 + x] = 0;
  s.pixels[(8 + 3) * 32 + 8 + 3] = 4;  // in cell 5
  write_png(dir / "sheet.png", s);
  RunResult r = run(NIVAR_BIN, {"sheet.png", "e.bin", "-8", "-8", "-E:0"}, "n", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes want;
  for (int cell : {0, 3, 4, 5, 7}) {
    Bytes box = box_at(s, cell % 4 * 8, cell / 4 * 8, 8, 8, Order::Rows);
    want.insert(want.end(), box.begin(), box.end());
  }
  EXPECT_TRUE(read_bytes(dir / "e.bin") == want);
  EXPECT_NE(r.out.find("(Containing 5 boxes \xC3\xA1 8 x 8 pixels; 3 empty ones left out.)"),
            std::string::npos)
      << r.out;
  // -U drops nothing here, since the five boxes left all differ; the box file must match the one
  // cut without it.
  r = run(NIVAR_BIN, {"sheet.png", "u.bin", "-8", "-8", "-E:0", "-U"}, "n", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read_bytes(dir / "u.bin") == want);
  // 0xFFFF stands for an empty cell, and the numbers run on without a gap: cell 3 is box 1, as
  // cells 1 and 2 take no number. Cell 5 has its one pixel and so is kept as box 3.
  EXPECT_EQ(words(read_bytes(dir / "u.map")),
            (std::vector<std::uint16_t>{0, 0xFFFF, 0xFFFF, 1, 2, 3, 0xFFFF, 4}));
  EXPECT_NE(r.out.find("the map u.map holds 8 cells, 3 of them empty."), std::string::npos)
      << r.out;
}

TEST(NivarSheets, WholePlanes) {
  TempDir dir;
  Sheet s = random_sheet(64, 32, 4);
  write_png(dir / "sprites.png", s);
  RunResult r = run(NIVARP_BIN, {"sprites.png", "p.bin", "-32", "-32", "-P"}, "n", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read_bytes(dir / "p.bin") == all_boxes(s, 32, 32, Order::Planes));
  // The box view puts them back in place: laid out on the screen as cut.
  Bytes palette = s.palette;
  // The palette offer was answered with n, so the test itself writes the file that the views are
  // given.
  write_bytes(dir / "p.pal", palette);
  for (const std::vector<std::string>& view :
       {std::vector<std::string>{"p.bin", "p.pal", "-32", "-32", "-BP"},
        std::vector<std::string>{"p.bin", "p.pal", "-32", "-32", "-B", "-P"}}) {
    r = run(NIVARP_BIN, view, "", dir.path(),
            {"VGA13H_DISPLAY=none", "VGA13H_SNAPSHOT=" + (dir / "shots")});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // As NASM data, assembled back to the same bytes.
  const std::string nasm = testing_support::on_path("nasm");
  if (!nasm.empty()) {
    r = run(NIVARP_BIN, {"sprites.png", "sprites.inc", "-32", "-32", "-P"}, "n", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(run(nasm, {"-f", "bin", "-o", "sprites.o", "sprites.inc"}, "", dir.path()).status, 0);
    EXPECT_TRUE(read_bytes(dir / "sprites.o") == read_bytes(dir / "p.bin"));
  }
  auto shots = testing_support::folder_names(dir / "shots");
  // One shot from each view. Without this check, an empty folder would pass the loop below.
  ASSERT_EQ(shots.size(), 2u);
  for (const std::string& shot : shots) {
    testing_support::Png png = testing_support::read_png(dir / "shots" + "/" + shot);
    ASSERT_TRUE(png.ok);
    // The two 32 x 32 boxes side by side make up the 64 x 32 sheet again. The rest of the screen
    // is not looked at.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(png.pixels[y * png.width + x], s.at(x, y)) << shot << " " << x << "," << y;
  }
}

TEST(NivarSheets, CAndNasmSourceHoldTheRawBytes) {
  const std::string nasm = testing_support::on_path("nasm");
  if (nasm.empty()) GTEST_SKIP() << "no nasm (scripts/setup.sh installs it)";
  TempDir dir;
  Level level = tile_level(320, 96, 7);
  // A few cells of entry 0, left out.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 48; ++x) level.sheet.pixels[(32 + y) * 320 + 64 + x] = 0;
  // Three cells are now empty: columns 4 to 6 of cell row 2. The tiles hold no entry 0, so no
  // other cell counts as empty.
  write_png(dir / "level.png", level.sheet);
  const std::vector<std::string> cut = {"-16", "-16", "-UF", "-E:0"};
  auto with = [&](std::vector<std::string> files) {
    files.insert(files.end(), cut.begin(), cut.end());
    return files;
  };
  // The plain files of this run are the reference: the three cuts use the same switches, so the
  // header and the include file must hold the same bytes.
  ASSERT_EQ(run(NIVARP_BIN, with({"level.png", "raw.bin"}), "y", dir.path()).status, 0);
  RunResult h = run(NIVARP_BIN, with({"level.png", "level-1.h"}), "y", dir.path());
  ASSERT_EQ(h.status, 0) << h.err;
  EXPECT_NE(h.out.find("Do you want to add the palette to level-1.h? (Y/N)"), std::string::npos);
  RunResult inc = run(NIVARP_BIN, with({"level.png", "LEVEL.INC"}), "y", dir.path());
  ASSERT_EQ(inc.status, 0) << inc.err;
  const Bytes boxes = read_bytes(dir / "raw.bin"), map = read_bytes(dir / "raw.map"),
              palette = read_bytes(dir / "raw.pal");
  ASSERT_FALSE(boxes.empty());
  ASSERT_EQ(map.size(), 2u * 20 * 6);

  // The header, compiled and its arrays written out.
  write_bytes(dir / "dump.c",
              bytes_of("#include <stdio.h>\n#include \"level-1.h\"\n"
                       "int main(void) {\n"
                       "  FILE* f = fopen(\"dumped\", \"wb\");\n"
                       "  fwrite(level_1_boxes, 1, sizeof level_1_boxes, f);\n"
                       "  fwrite(level_1_map, 1, sizeof level_1_map, f);\n"
                       "  fwrite(level_1_palette, 1, sizeof level_1_palette, f);\n"
                       "  printf(\"%d %d %d %d %d\", LEVEL_1_BOX_WIDTH, LEVEL_1_BOX_HEIGHT, "
                       "LEVEL_1_BOX_COUNT, LEVEL_1_MAP_WIDTH, LEVEL_1_MAP_HEIGHT);\n"
                       "  return fclose(f);\n}\n"));
  // The names in dump.c are those expected from level-1.h, with an underscore for the dash, which
  // a C name cannot hold. -Werror turns a warning about the header into a failure.
  RunResult cc =
      run(C_COMPILER, {"-std=c99", "-Wall", "-Werror", "-pedantic", "-o", "dump", "dump.c"}, "",
          dir.path());
  ASSERT_EQ(cc.status, 0) << cc.out << cc.err;
  RunResult dumped = run(dir / "dump", {}, "", dir.path());
  ASSERT_EQ(dumped.status, 0);
  EXPECT_EQ(dumped.out, "16 16 " + std::to_string(boxes.size() / 256) + " 20 6");
  // Boxes, map, palette: the order in which dump.c writes its arrays and in which the include file
  // must lay them out.
  Bytes all = boxes;
  all.insert(all.end(), map.begin(), map.end());
  all.insert(all.end(), palette.begin(), palette.end());
  EXPECT_TRUE(read_bytes(dir / "dumped") == all);

  // The include file, assembled flat: boxes, map, palette.
  RunResult as = run(nasm, {"-f", "bin", "-o", "assembled", "LEVEL.INC"}, "", dir.path());
  ASSERT_EQ(as.status, 0) << as.out << as.err;
  EXPECT_TRUE(read_bytes(dir / "assembled") == all);
  std::string text;
  for (std::uint8_t b : read_bytes(dir / "LEVEL.INC")) text += static_cast<char>(b);
  // The line break ends the search text, so that a count of 6 is not found in 60.
  EXPECT_NE(text.find("LEVEL_BOX_COUNT equ " + std::to_string(boxes.size() / 256) + "\n"),
            std::string::npos);
  EXPECT_EQ(text.find("; LEVEL.INC: "), 0u) << text.substr(0, 200);
}

TEST(NivarSheets, StandardStreams) {
  TempDir dir;
  Sheet s = random_sheet(64, 48, 64);
  write_png(dir / "big.png", s);
  // Boxes alone on standard output; the messages go to standard error.
  RunResult r = run(NIVAR_BIN, {"big.png", "-", "-16", "-16"}, "", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes want = all_boxes(s, 16, 16, Order::Rows);
  // The whole output is compared, so a single byte of a message on standard output would break
  // this.
  EXPECT_TRUE(Bytes(r.out.begin(), r.out.end()) == want);
  EXPECT_NE(r.err.find("Standard output complete.  (Containing 12 boxes"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("palette"), std::string::npos) << "no palette offer";
  EXPECT_EQ(testing_support::folder_names(dir.path()), std::vector<std::string>{"big.png"});
  // A picture on standard input, told by its content.
  Bytes png = read_bytes(dir / "big.png");
  // The string is built from a range, because a PNG holds zero bytes at which a C string would
  // end.
  r = run(NIVAR_BIN, {"-", "in.bin", "-16", "-16"}, std::string(png.begin(), png.end()),
          dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read_bytes(dir / "in.bin") == want);
  r = run(NIVAR_BIN, {"-", "-", "-16", "-16"}, std::string(png.begin(), png.end()), dir.path());
  EXPECT_TRUE(Bytes(r.out.begin(), r.out.end()) == want);
  // A raw picture cannot be told.
  r = run(NIVAR_BIN, {"-", "raw.bin", "-16", "-16"}, std::string(64000, '\x01'), dir.path());
  // 64000 bytes would make a full 320 x 200 raw picture, but raw pixels carry no signature to know
  // them by, so the right length does not help.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("a raw picture needs a file"), std::string::npos) << r.err;
  EXPECT_FALSE(exists(dir / "raw.bin"));
}

TEST(NivarSheets, BadInputIsRefusedAndNothingWritten) {
  TempDir dir;
  Sheet s = random_sheet(64, 32, 5);
  write_png(dir / "sheet.png", s);
  const Bytes noise = random_sheet(320, 200, 6).pixels;
  write_bytes(dir / "NOISE.RAW", noise);
  std::set<std::pair<int, int>> pairs;
  // Counts the distinct pairs without the program, for the number in the last message. A row is
  // 320 bytes, an even number, so no pair runs over a row end and the pairs are just the 2 x 1
  // boxes of the grid.
  for (std::size_t i = 0; i < noise.size(); i += 2) pairs.insert({noise[i], noise[i + 1]});
  // Several cases sit right at an edge. Columns run from 0 to 63, so offset 64 is the first one
  // outside; gap 32 equals the height; offset 60 is inside but leaves 4 columns for a box of 8;
  // 256 is one past the last palette entry.
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {NIVAR_BIN,
       {"sheet.png", "t.bin", "-8", "-8", "-O:64,0"},
       "\rOffset 64,0 lies outside the 64 x 32 picture!\n\r"},
      {NIVAR_BIN,
       {"sheet.png", "t.bin", "-8", "-8", "-O:0,40"},
       "\rOffset 0,40 lies outside the 64 x 32 picture!\n\r"},
      {NIVAR_BIN,
       {"sheet.png", "t.bin", "-8", "-8", "-G:1,32"},
       "\rGap 1,32 is not smaller than the 64 x 32 picture!\n\r"},
      {NIVAR_BIN,
       {"sheet.png", "t.bin", "-8", "-8", "-O:60,0"},
       "\rPicture file sheet.png is too small for 8 x 8 box processing!\n\r"},
      {NIVAR_BIN,
       {"sheet.png", "t.bin", "-8", "-8", "-O:1"},
       "\rSwitch -O:1 needs two numbers, as in -O:1,1!\n\r"},
      {NIVAR_BIN,
       {"sheet.png", "t.bin", "-8", "-8", "-g:1,x"},
       "\rSwitch -g:1,x needs two numbers, as in -G:1,1!\n\r"},
      {NIVAR_BIN,
       {"sheet.png", "t.bin", "-8", "-8", "-E:256"},
       "\rSwitch -E:256 needs a palette entry from 0 to 255!\n\r"},
      {NIVAR_BIN,
       {"sheet.png", "t.bin", "-8", "-8", "-E:"},
       "\rSwitch -E: needs a palette entry from 0 to 255!\n\r"},
      {NIVAR_BIN,
       {"sheet.png", "t.bin", "-8", "-8", "-E:-1"},
       "\rSwitch -E:-1 needs a palette entry from 0 to 255!\n\r"},
      {NIVARP_BIN,
       {"sheet.png", "t.bin", "-6", "-8", "-P"},
       "\rBox width 6 is no multiple of 4: -P stores whole plane rows!\n\r"},
      {NIVARP_BIN,
       {"sheet.png", "t.bin", "-8", "-8", "-V", "-P"},
       "\rSwitches -P and -V cannot be used together!\n\r"},
      {NIVAR_BIN, {"sheet.png", "t.bin", "-8", "-8", "-P"}, "Switch -P is not supported!\n\r"},
      {NIVAR_BIN,
       {"sheet.png", "t.bin", "-8", "-8", "-U", "-T:t.bin"},
       "\rMap t.bin would be the box file itself!\n\r"},
      {NIVAR_BIN,
       {"sheet.png", "t.map", "-8", "-8", "-U"},
       "\rMap t.map would be the box file itself!\n\r"},
      {NIVAR_BIN,
       {"sheet.png", "t.bin", "-8", "-8", "-U", "-T:t.pal"},
       "\rMap t.pal would be the palette file t.pal!\n\r"},
      {NIVAR_BIN,
       {"sheet.png", "t.bin", "-8", "-8", "-T:t.idx"},
       "\rSwitch -T:t.idx needs -U or -UF!\n\r"},
      {NIVAR_BIN,
       {"sheet.png", "-", "-8", "-8", "-U"},
       // All messages go to standard error then.
       "Loading...\rThe map of boxes written to standard output needs -T:name!\n\r"},
      {NIVAR_BIN,
       {"sheet.png", "-8", "-8", "-B", "-U"},
       "Switch -U is for cutting boxes, not for viewing!\n\r"},
      // Random pairs of bytes: far more than 16384 distinct boxes.
      {NIVAR_BIN,
       {"NOISE.RAW", "t.bin", "-2", "-1", "-U"},
       "\r" + std::to_string(pairs.size()) +
           " distinct boxes are more than a map can number (16384)!\n\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // The keys say yes to whatever may be asked, so a missing file comes from the refusal and not
    // from a declined question.
    RunResult r = run(c.program, c.args, "yyyy", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    // The cases share one folder, so after each of them it must look as it did at the start.
    EXPECT_EQ(testing_support::folder_names(dir.path()),
              (std::vector<std::string>{"NOISE.RAW", "sheet.png"}));
  }
}
