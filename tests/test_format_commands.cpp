// The three programs on PNG, PCX, BMP and GIF files and palette files, as a
// user runs them: conversions, targets named as a format, sniffing, sizes,
// true colour and files that must not be read without bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <set>
#include <thread>

#include "picture/formats.h"
#include "picture/palettefiles.h"
#include "support/lbmfiles.h"
#include "support/messages.h"
#include "support/png.h"
#include "support/run.h"
#include "vga/palette.h"

using namespace testing_support;
using picture::PictureFormat;

namespace {

RunResult morva(const TempDir& dir, const std::vector<std::string>& args,
                const std::string& keys = "") {
  return run(MORVA_BIN, args, keys, dir.path());
}

struct Picture {
  Bytes raw, pal;
};

Picture pics(const std::string& name) {
  return {testing_support::read_fixture("pics/" + name + ".RAW"),
          testing_support::read_fixture("pics/" + name + ".PAL")};
}

// The indices and 6-bit palette a file of any format holds.
Picture read_back(const std::string& path) {
  Bytes file = read_bytes(path);
  PictureFormat f = picture::format_of_content(file.data(), file.size());
  if (f == PictureFormat::Raw) f = picture::format_of_name(path.c_str());
  picture::Image image;
  std::string why;
  EXPECT_TRUE(picture::decode_picture(f, file.data(), file.size(), image, why))
      << path << ": " << why;
  return {image.indices, Bytes(image.palette, image.palette + 768)};
}

// A file the programs wrote: new files get the names as typed.
std::string written(const TempDir& dir, const std::string& name) { return dir / name; }

}  // namespace

TEST(FormatCommands, SwitchesWriteEachFormatAndTheRawPairComesBack) {
  Picture p = pics("astronaut");
  for (const char* sw : {"/PNG", "/PCX", "/BMP", "/GIF", "-png"}) {
    SCOPED_TRACE(sw);
    TempDir dir;
    write_bytes(dir / "PIC.RAW", p.raw);
    write_bytes(dir / "PIC.PAL", p.pal);
    // The added extension takes the case of the source's: pic.raw gives pic.png.
    std::string ext = std::string(sw + 1);
    for (auto& c : ext) c = char(tolower(c));
    RunResult r = morva(dir, {"pic.raw", sw});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, LOADING + created("pic." + ext));
    Picture back = read_back(dir / ("pic." + ext));
    EXPECT_TRUE(back.raw == p.raw);
    EXPECT_TRUE(back.pal == p.pal);

    // And back to a raw pair beside it, under a typed target.
    r = morva(dir, {"pic." + ext, "/RAW", "OUT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_bytes(dir / "OUT") == p.raw);
    EXPECT_TRUE(read_bytes(dir / "OUT.PAL") == p.pal);
  }
}

TEST(FormatCommands, OperationsOnEveryFormatWriteTheFormatTheTargetNames) {
  // Sources of each format, made by netpbm and ImageMagick.
  for (const char* source :
       {"astronaut16.pnmtopng.png", "astronaut16.im.pcx", "astronaut16.ppmtobmp.bmp",
        "astronaut16.im.gif", "astronaut16.im-rle.bmp"}) {
    SCOPED_TRACE(source);
    TempDir dir;
    Bytes file = testing_support::read_fixture(std::string("formats/") + source);
    std::string ext = std::string(source).substr(std::string(source).rfind('.'));
    write_bytes(dir / ("hero" + ext), file);
    Picture in = read_back(dir / ("hero" + ext));
    Bytes colours = colors_of(in.raw, in.pal);

    // /O into a target of each picture format: that format, palette inside, no .PAL.
    for (const char* target : {"opt.png", "opt.pcx", "opt.bmp", "opt.gif", "opt.lbm"}) {
      RunResult r = morva(dir, {"hero" + ext, "/O", target}, "y");
      EXPECT_EQ(r.status, 0) << target << r.err;
      Picture out = read_back(written(dir, target));
      EXPECT_TRUE(colors_of(out.raw, out.pal) == colours) << target;
      EXPECT_FALSE(exists(dir / "opt.pal")) << target;
    }
    // In place, a picture source becomes a raw pair beside it.
    RunResult r = morva(dir, {"hero" + ext, "/O"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(colors_of(read_bytes(dir / "hero.raw"), read_bytes(dir / "hero.pal")) == colours);
    EXPECT_TRUE(read_bytes(dir / ("hero" + ext)) == file) << "the source stays as it was";
  }
}

// What /O wrote holds the used colours only, in every format: files that say
// how many entries they have store no more, and the black padding of GIF's
// and PCX's tables reads as unused. So the operations that want an
// optimized palette take it as it comes.
TEST(FormatCommands, EveryOperationTakesWhatOptimizeWrote) {
  Picture p = pics("astronaut64"), g = pics("granite");
  for (const char* ext : {"png", "pcx", "bmp", "gif", "lbm"}) {
    SCOPED_TRACE(ext);
    TempDir dir;
    write_bytes(dir / "S.RAW", p.raw);
    write_bytes(dir / "S.PAL", p.pal);
    write_bytes(dir / "G.RAW", g.raw);
    write_bytes(dir / "G.PAL", g.pal);
    const std::string opt = std::string("opt.") + ext, second = std::string("g.") + ext;
    ASSERT_EQ(morva(dir, {"S.RAW", "/O", opt}).status, 0);
    ASSERT_EQ(morva(dir, {"G.RAW", "/O", second}).status, 0);
    Picture back = read_back(dir / opt);
    EXPECT_TRUE(Bytes(back.pal.begin() + 3 * 64, back.pal.end()) == Bytes(3 * 192, 0x80))
        << "entries past the 64 used ones are unused";
    EXPECT_TRUE(colors_of(back.raw, back.pal) == colors_of(p.raw, p.pal));

    for (const char* sw : {"/R:10", "/RP:10"}) {
      SCOPED_TRACE(sw);
      const std::string target = std::string(sw[2] == 'P' ? "rp." : "r.") + ext;
      RunResult r = morva(dir, {opt, sw, target}, "\x1by");
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      Picture reduced = read_back(dir / target);
      // Ten of the 64 colours merged away.
      EXPECT_EQ(std::set<std::uint8_t>(reduced.raw.begin(), reduced.raw.end()).size(), 54u);
    }
    RunResult r = morva(dir, {opt, second, "/C"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Concatenated palette color range : 0 --> 75"), std::string::npos)
        << r.out;
  }
}

TEST(FormatCommands, PaletteFilesOfEveryKind) {
  Picture p = pics("astronaut64");
  TempDir dir;
  write_bytes(dir / "PIC.RAW", p.raw);
  write_bytes(dir / "PIC.PAL", p.pal);
  RunResult plain = morva(dir, {"pic.raw", "/?"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // /GPL writes the palette for GIMP; read back as the palette it gives the same report.
  RunResult r = morva(dir, {"pic.raw", "/GPL"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, LOADING + created("pic.gpl"));
  // The 8-bit components of the same colours as a JASC, a Photoshop and an 8-bit raw file.
  std::string jasc = "JASC-PAL\r\n0100\r\n256\r\n";
  Bytes act;
  for (int i = 0; i < 768; i += 3) {
    std::uint8_t c[3];
    for (int k = 0; k < 3; ++k) c[k] = vga::shown_eight_bits(p.pal[i + k]);
    jasc += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\r\n";
    act = act + Bytes{c[0], c[1], c[2]};
  }
  write_bytes(dir / "GAME.PAL", text(jasc));
  write_bytes(dir / "GAME.ACT", act);
  write_bytes(dir / "EIGHT.PAL", act);
  auto report = [&](const std::string& palette) {
    RunResult run = morva(dir, {"pic.raw", palette, "/?"});
    EXPECT_EQ(run.status, 0) << palette << run.err;
    std::string out = run.out;
    std::size_t names = out.find("PIC.RAW & ");
    return out.substr(out.find(" characteristics", names));
  };
  std::string want = plain.out.substr(plain.out.find(" characteristics"));
  for (const char* palette : {"pic.gpl", "game.pal", "game.act", "eight.pal"})
    EXPECT_EQ(report(palette), want) << palette;
  // The 8-bit raw file says how it was read.
  EXPECT_NE(morva(dir, {"pic.raw", "eight.pal", "/?"})
                .out.find("EIGHT.PAL: its components go past 63: read as 8-bit components.\n\r"),
            std::string::npos);
  // A picture file named as the palette gives its palette.
  write_bytes(dir / "FROM.PAL", testing_support::read_fixture("formats/astronaut16.im.bmp"));
  r = morva(dir, {"pic.raw", "from.pal", "/?"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("FROM.PAL is a BMP file: its palette is read.\n\r"), std::string::npos)
      << r.out;
}

TEST(FormatCommands, TextPalettesWithAByteOrderMarkAndActCountsThatCannotBe) {
  Picture p = pics("granite");
  TempDir dir;
  write_bytes(dir / "PIC.RAW", p.raw);
  write_bytes(dir / "PIC.PAL", p.pal);
  RunResult plain = morva(dir, {"pic.raw", "/?"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string want = plain.out.substr(plain.out.find(" characteristics"));
  std::string gimp = "GIMP Palette\nName: x\n#\n", jasc = "JASC-PAL\r\n0100\r\n256\r\n";
  Bytes act;
  for (int i = 0; i < 768; i += 3) {
    std::string line;
    for (int k = 0; k < 3; ++k) {
      std::uint8_t v = vga::shown_eight_bits(p.pal[i + k]);
      line += (k ? " " : "") + std::to_string(v);
      act.push_back(v);
    }
    gimp += line + "\n";
    jasc += line + "\r\n";
  }
  const Bytes bom = {0xEF, 0xBB, 0xBF};
  write_bytes(dir / "BOM.GPL", bom + text(gimp));
  write_bytes(dir / "BOM.PAL", bom + text(jasc));
  for (const char* palette : {"bom.gpl", "bom.pal"}) {
    SCOPED_TRACE(palette);
    RunResult r = morva(dir, {"pic.raw", palette, "/?"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::size_t at = r.out.find(" characteristics");
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.out.substr(at), want);
  }

  // A 772-byte Photoshop table says how many of its colours count.
  for (unsigned count : {0u, 257u, 0xFFFFu}) {
    SCOPED_TRACE(count);
    write_bytes(dir / "COUNT.ACT",
                act + Bytes{std::uint8_t(count >> 8), std::uint8_t(count), 0xFF, 0xFF});
    RunResult r = morva(dir, {"pic.raw", "count.act", "/?"});
    EXPECT_EQ(r.status, 1);
    const std::string why =
        count == 0 ? "is 0" : "says " + std::to_string(count) + " colors, more than 256";
    EXPECT_EQ(r.err, "\rCan't read palette file COUNT.ACT: its count field (bytes 768 and 769) " +
                         why + "!\n\r");
  }
  write_bytes(dir / "COUNT.ACT", act + Bytes{1, 0, 0xFF, 0xFF});
  EXPECT_EQ(morva(dir, {"pic.raw", "count.act", "/?"}).status, 0);
}

// 16-bit components are rounded to 8 bits, not cut, before the 6-bit step:
// 03FFh is 3.98 at 8 bits, so 4 and at 6 bits 1, where its high byte gives 0.
TEST(FormatCommands, SixteenBitPngComponentsAreRounded) {
  struct Colour {
    std::uint16_t in[3];
    Bytes six;
  };
  const Colour colours[] = {{{0x03FF, 0x3FFF, 0x7BFF}, {1, 16, 31}},
                            {{0x0000, 0xFFFF, 0x5FFF}, {0, 63, 24}}};
  Bytes rgb;  // the left half one colour, the right half the other
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      for (std::uint16_t v : colours[x >= 160].in) {
        rgb.push_back(std::uint8_t(v >> 8));
        rgb.push_back(std::uint8_t(v));
      }
  TempDir dir;
  ASSERT_TRUE(write_rgb_png(dir / "deep.png", 320, 200, rgb, 16));
  RunResult r = morva(dir, {"deep.png", "/RAW"});
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes raw = read_bytes(dir / "deep.raw"), pal = read_bytes(dir / "deep.pal");
  ASSERT_EQ(raw.size(), 64000u);
  for (int x : {0, 319}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(Bytes(pal.begin() + 3 * raw[x], pal.begin() + 3 * raw[x] + 3), colours[x >= 160].six);
  }
}

// The report of a palette file alone, from its first line on.
std::string palette_report(const std::string& name, const std::string& entries,
                           const std::string& integrity, int redundant,
                           const std::string& read_as) {
  return "\r" + name + " characteristics:\n\r" + "         ┌ Entries defined       : " + entries +
         "\n\r Palette ├ Color table integrity : " + integrity + "\n\r" +
         "         ├ Redundant triplets    : " + std::to_string(redundant) + "\n\r" +
         "         └ Read as               : " + read_as + "\n\r";
}

TEST(FormatCommands, PaletteTargetsOfEveryFormatReadBack) {
  TempDir dir;
  write_bytes(dir / "pic.png", testing_support::read_fixture("formats/astronaut16.pnmtopng.png"));
  Bytes source = read_back(dir / "pic.png").pal;  // 16 entries, the rest unused
  ASSERT_EQ(picture::written_entries(source.data()), 16);
  RunResult plain = morva(dir, {"pic.png", "/?"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string palette_part = plain.out.substr(plain.out.find(" Palette"));

  struct Case {
    std::vector<std::string> args;
    std::string file, read_as;
  } cases[] = {
      {{"pic.png", "pic.hex"}, "pic.hex", "hex palette (rrggbb lines)"},
      {{"pic.png", "pic.act"}, "pic.act", "Photoshop palette"},
      {{"pic.png", "/JASC", "pic-jasc.pal"}, "pic-jasc.pal", "JASC palette"},
      {{"pic.png", "/GPL"}, "pic.gpl", "GIMP palette"},
      {{"pic.png", "six.pal"}, "six.pal", "raw palette of 6-bit components"},
      {{"pic.png", "Game.GPL"}, "Game.GPL", "GIMP palette"},
      // /JASC names its target .pal, as /GPL names its .gpl.
      {{"pic.png", "-jasc", "other.gpl"}, "other.pal", "JASC palette"},
      {{"pic.png", "/HEX", "list"}, "list.hex", "hex palette (rrggbb lines)"},
      {{"pic.png", "/act", "ps.gpl"}, "ps.act", "Photoshop palette"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RunResult r = morva(dir, c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, LOADING + created(c.file));
    Bytes file = read_bytes(dir / c.file);
    Bytes back(768, 0x80);
    std::string extension = c.file.substr(c.file.rfind('.') + 1);
    picture::PaletteRead read =
        picture::decode_palette_file(file.data(), file.size(), extension, back.data());
    ASSERT_TRUE(read.ok) << read.why;
    EXPECT_EQ(back, source);
    // The file alone is reported as a palette; as the palette of the picture
    // it gives the picture's own report.
    r = morva(dir, {c.file, "/?"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              LOADING + palette_report(c.file, "16, range : 0 --> 15", "Continuous", 0, c.read_as));
    r = morva(dir, {"pic.png", c.file, "/?"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(r.out.find(" Palette")), palette_part);
  }
  EXPECT_EQ(read_bytes(dir / "six.pal").size(), 768u);

  // A palette file that exists is the view's palette, not a target.
  Bytes hex = read_bytes(dir / "pic.hex");
  RunResult r = morva(dir, {"pic.png", "pic.hex"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, LOADING + "\r");
  EXPECT_TRUE(read_bytes(dir / "pic.hex") == hex);
  // Its switch writes over it, after Y.
  write_bytes(dir / "pic.hex", text("000000\n"));
  r = morva(dir, {"pic.png", "/HEX"}, "y");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, LOADING + replace_prompt("pic.hex") + "\r" + created("pic.hex"));
  EXPECT_TRUE(read_bytes(dir / "pic.hex") == hex);
  // A switch's target that exists is asked about.
  Bytes gpl = read_bytes(dir / "pic.gpl");
  r = morva(dir, {"pic.png", "/GPL"}, "n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, LOADING + replace_prompt("pic.gpl") + " N\n\r");
  EXPECT_TRUE(read_bytes(dir / "pic.gpl") == gpl);
  // With any other switch a .pal source is still refused.
  r = morva(dir, {"six.pal", "/O"});
  EXPECT_EQ(r.err, "\rPalette files cannot be loaded explicitly!\n\r");
  EXPECT_EQ(r.status, 1);
}

TEST(FormatCommands, PaletteFileReports) {
  TempDir dir;
  // Entries 0..5 with 3 unused and 5 repeating 1, in a raw 6-bit file. Names
  // are shown as the files have them.
  Bytes holes(768, 0x80);
  for (int e : {0, 1, 2, 4}) holes[3 * e] = holes[3 * e + 1] = holes[3 * e + 2] = 10 * e;
  holes[15] = holes[16] = holes[17] = 10;
  write_bytes(dir / "HOLES.PAL", holes);
  write_bytes(dir / "BAD.HEX", text("ff0000\nnot a color\n"));
  write_bytes(dir / "FROM.ACT", testing_support::read_fixture("formats/astronaut16.im.bmp"));
  write_bytes(dir / "PIC.RAW", Bytes(64000, 1));
  write_bytes(dir / "PIC.PAL", Bytes(768, 0x80));  // no entry in use

  struct Case {
    std::vector<std::string> args;
    std::string out, err;
  } cases[] = {
      {{"holes.pal", "/?"},
       LOADING + palette_report("HOLES.PAL", "5, within range : 0 - 5", "Discontinuous", 1,
                                "raw palette of 6-bit components"),
       ""},
      {{"from.act", "/?"},
       LOADING + "\rFROM.ACT is a BMP file: its palette is read.\n\r" +
           palette_report("FROM.ACT", "16, range : 0 --> 15", "Continuous", 0,
                          "palette of a BMP picture"),
       ""},
      {{"bad.hex", "/?"},
       LOADING,
       "\rCan't read palette file BAD.HEX: line 2 holds no rrggbb color!\n\r"},
      {{"none.gpl", "/?"}, "", "\rFile none.gpl is not found!\n\r"},
      // Nothing in use: no text or Photoshop palette to write.
      {{"pic.raw", "empty.hex"},
       LOADING,
       "\rCan't create target file empty.hex: the palette has no color in use!\n\r"},
      {{"pic.raw", "/JASC", "jasc"},
       LOADING,
       "\rCan't create target file jasc.pal: the palette has no color in use!\n\r"},
      // The source's own palette is no target.
      {{"pic.raw", "/JASC"},
       LOADING,
       "\rTarget PIC.PAL would write over the source file PIC.PAL!\n\r"},
  };
  for (const Case& c : cases) {
    RunResult r = morva(dir, c.args);
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << c.args[0];
  }
  EXPECT_FALSE(exists(dir / "empty.hex"));
  EXPECT_FALSE(exists(dir / "jasc.pal"));
  EXPECT_TRUE(read_bytes(dir / "PIC.PAL") == Bytes(768, 0x80));
}

TEST(FormatCommands, ContentBeforeName) {
  Picture p = pics("horse");
  TempDir dir;
  write_bytes(dir / "PIC.RAW", p.raw);
  write_bytes(dir / "PIC.PAL", p.pal);
  ASSERT_EQ(morva(dir, {"pic.raw", "/PNG"}).status, 0);
  // A PNG named .raw with no .PAL beside it, an LBM named .dat.
  write_bytes(dir / "DISGUISED.RAW", read_bytes(dir / "pic.png"));
  RunResult r = morva(dir, {"disguised.raw", "/RAW", "OUT"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find(LOADING + "\rDISGUISED.RAW is a PNG file: read as one.\n\r"), 0u) << r.out;
  EXPECT_TRUE(read_bytes(dir / "OUT") == p.raw);
  ASSERT_EQ(morva(dir, {"pic.raw", "/LBM"}).status, 0);
  write_bytes(dir / "PIC.DAT", read_bytes(dir / "pic.lbm"));
  r = run(NIVAR_BIN, {"pic.dat", "boxes", "-32", "-20"}, "n", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("PIC.DAT is a LBM file: read as one."), std::string::npos) << r.out;
  run(NIVAR_BIN, {"pic.raw", "rawboxes", "-32", "-20"}, "n", dir.path());
  EXPECT_TRUE(read_bytes(dir / "boxes") == read_bytes(dir / "rawboxes"));
}

TEST(FormatCommands, BoxCuttersReadEveryFormat) {
  for (const char* program : {NIVAR_BIN, NIVARP_BIN}) {
    SCOPED_TRACE(program);
    TempDir dir;
    write_bytes(dir / "SPRITES.GIF", testing_support::read_fixture("formats/astronaut.ffmpeg.gif"));
    write_bytes(dir / "PIC.RAW", testing_support::read_fixture("pics/astronaut.RAW"));
    RunResult r = run(program, {"sprites.gif", "tiles.bin", "-16", "-16"}, "y", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_bytes(dir / "tiles.pal") ==
                testing_support::read_fixture("pics/astronaut.PAL"));
    r = run(program, {"pic.raw", "raw.bin", "-16", "-16"}, "", dir.path());
    EXPECT_TRUE(read_bytes(dir / "tiles.bin") == read_bytes(dir / "raw.bin"));
    r = run(program, {"sprites.gif", "sprites.pal"}, "", dir.path());
    EXPECT_EQ(r.err, "\rPalette file is not needed with .GIF files!\n\r");
  }
}

// Pictures keep their own size through a conversion; a raw target, which
// cannot keep a width other than 320, is refused before anything is written.
TEST(FormatCommands, SmallerAndLargerPictures) {
  TempDir dir;
  write_bytes(dir / "SMALL.BMP", testing_support::read_fixture("formats/astronaut16-70x46.im.bmp"));
  RunResult r = morva(dir, {"small.bmp", "/RAW"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "\rTarget small.raw would be a raw file, which cannot keep the width of a picture 70 "
            "pixels wide: name a /PNG or /LBM target!\n\r");
  EXPECT_FALSE(exists(dir / "small.RAW") || exists(dir / "small.raw"));

  r = morva(dir, {"small.bmp", "/PNG"});
  ASSERT_EQ(r.status, 0) << r.err;
  picture::Image small, written;
  std::string why;
  Bytes file = read_bytes(dir / "small.png");
  ASSERT_TRUE(picture::decode_png_data(file.data(), file.size(), written, why)) << why;
  Bytes bmp = read_bytes(dir / "SMALL.BMP");
  ASSERT_TRUE(picture::decode_bmp(bmp.data(), bmp.size(), small, why)) << why;
  EXPECT_EQ(written.width, 70);
  EXPECT_EQ(written.height, 46);
  EXPECT_EQ(colors_of(written.indices, Bytes(written.palette, written.palette + 768)),
            colors_of(small.indices, Bytes(small.palette, small.palette + 768)));

  // 321x1, wider than the screen: kept whole; 9000x1 is refused by its size.
  Bytes big = testing_support::read_fixture("formats/astronaut16.ppmtobmp.bmp");
  big[18] = 0x41, big[19] = 0x01, big[22] = 1, big[23] = 0;
  write_bytes(dir / "BIG.BMP", big);
  r = morva(dir, {"big.bmp", "/BMP", "wide"});
  ASSERT_EQ(r.status, 0) << r.err;
  file = read_bytes(dir / "wide.bmp");
  ASSERT_TRUE(picture::decode_bmp(file.data(), file.size(), written, why)) << why;
  EXPECT_EQ(written.width, 321);
  EXPECT_EQ(written.height, 1);
  big[18] = 0x28, big[19] = 0x23;  // 9000
  write_bytes(dir / "HUGE.BMP", big);
  r = morva(dir, {"huge.bmp", "/PNG"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\rCan't read HUGE.BMP: it is 9000x1 pixels, larger than 8192x8192!\n\r");
  EXPECT_FALSE(exists(dir / "huge.png"));

  // True-colour pictures are quantized on loading now: see test_fitting.cpp.
}

TEST(FormatCommands, HugeSparseFilesAreReadOnlyAsFarAsNeeded) {
  TempDir dir;
  for (const char* name : {"BIG.PNG", "BIG.BMP", "BIG.GIF", "BIG.PCX", "BIG.LBM"}) {
    int fd = open((dir / name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 1LL << 30), 0);
    close(fd);
    RunResult r = run(MORVA_BIN, {name, "/RAW"}, "", dir.path(), {}, 20);
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_FALSE(r.err.empty()) << name;
    r = run(NIVAR_BIN, {name, "t.bin", "-8", "-8"}, "", dir.path(), {}, 20);
    EXPECT_NE(r.status, -1) << name << " ran out of time";
    unlink((dir / name).c_str());
  }
}

TEST(FormatCommands, AnEmptyFileNamedAsAPictureFormatIsNoValidFileOfIt) {
  TempDir dir;
  for (const char* ext : {"LBM", "PNG", "PCX", "BMP", "GIF"}) {
    std::string name = std::string("X.") + ext;
    write_bytes(dir / name, {});
    std::string want = "\r" + name + " is not a valid " + ext + " file!\n\r";
    // The same answer every time, from every program.
    for (int i = 0; i < 4; ++i) {
      for (const std::vector<std::string>& args :
           {std::vector<std::string>{name}, {name, "/?"}, {name, "/RAW"}}) {
        RunResult r = morva(dir, args);
        EXPECT_EQ(r.err, want) << args.back();
        EXPECT_EQ(r.status, 1) << args.back();
      }
      for (const char* program : {NIVAR_BIN, NIVARP_BIN}) {
        RunResult r = run(program, {name, "-16", "-16"}, "", dir.path());
        EXPECT_EQ(r.err, want) << program;
        EXPECT_EQ(r.status, 1) << program;
      }
    }
  }
  EXPECT_FALSE(exists(dir / "x.raw"));
  // An empty raw picture loads nothing; its palette is looked for first.
  write_bytes(dir / "E.RAW", {});
  EXPECT_EQ(morva(dir, {"E.RAW", "/?"}).err, "\rCouldn't open palette file E.PAL for E.RAW!\n\r");
  write_bytes(dir / "E.PAL", Bytes(768, 0));
  EXPECT_EQ(morva(dir, {"E.RAW", "/?"}).err, "\rCouldn't open file E.RAW!\n\r");
}

TEST(FormatCommands, PicturesAreNotWrittenUnderNamesOfOtherKinds) {
  Picture p = pics("astronaut16");
  Bytes one_colour(768, 0x80);
  one_colour[0] = one_colour[1] = one_colour[2] = 9;
  TempDir dir;
  write_bytes(dir / "PIC.RAW", p.raw);
  write_bytes(dir / "PIC.PAL", p.pal);
  write_bytes(dir / "GAME.PAL", pics("astronaut").pal);
  // Raw pictures under names they do not have the content of.
  write_bytes(dir / "art.gpl", p.raw);
  write_bytes(dir / "art.pal", p.pal);
  write_bytes(dir / "one.raw", Bytes(64000, 0));
  write_bytes(dir / "one.pal", one_colour);
  write_bytes(dir / "shot.jpg", Bytes(64000, 0));
  write_bytes(dir / "shot.pal", one_colour);
  auto palette = [](const std::string& name, const std::string& ext) {
    return "\rTarget " + name + " has the extension ." + ext + " of a palette file!\n\r";
  };
  auto foreign = [](const std::string& name, const std::string& ext) {
    return "\rTarget " + name + " has the extension ." + ext +
           " of a picture format that is not written!\n\r";
  };
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"pic.raw", "/O", "out.gpl"}, palette("out.gpl", "gpl")},
      {{"pic.raw", "/OS", "out.act"}, palette("out.act", "act")},
      {{"pic.raw", "/M:10", "OUT.HEX"}, palette("OUT.HEX", "HEX")},
      {{"pic.raw", "/R:1", "out.jpg"}, foreign("out.jpg", "jpg")},
      {{"pic.raw", "/RP:1", "out.tiff"}, foreign("out.tiff", "tiff")},
      {{"pic.raw", "game.pal", "/F", "out.webp"}, foreign("out.webp", "webp")},
      {{"pic.raw", "game.pal", "/FD", "out.gpl"}, palette("out.gpl", "gpl")},
      {{"pic.raw", "/RAW", "out.jpeg"}, foreign("out.jpeg", "jpeg")},
      // In place: the source's own name is the target.
      {{"art.gpl", "/O"}, palette("art.gpl", "gpl")},
      {{"one.raw", "shot.jpg", "/C"}, foreign("shot.jpg", "jpg")},
  };
  const auto before = folder_names(dir.path());
  for (const Case& c : cases) {
    std::string line = testing::PrintToString(c.args);
    RunResult r = morva(dir, c.args, "yyyy");
    EXPECT_EQ(r.err, c.err) << line;
    EXPECT_EQ(r.status, 1) << line;
    // Nothing done, shown or asked before the refusal: only the sources loaded.
    EXPECT_EQ(r.out, c.args.back() == "/C" ? LOADING + LOADING : LOADING) << line;
    EXPECT_EQ(folder_names(dir.path()), before) << line;
  }
  EXPECT_TRUE(read_bytes(dir / "art.gpl") == p.raw);
  EXPECT_TRUE(read_bytes(dir / "shot.jpg") == Bytes(64000, 0));
  EXPECT_TRUE(read_bytes(dir / "shot.pal") == one_colour);
}

TEST(FormatCommands, TheLbmEstimateIsForLbmSourcesOnly) {
  Picture p = pics("horse");
  TempDir dir;
  write_bytes(dir / "PIC.RAW", p.raw);
  write_bytes(dir / "PIC.PAL", p.pal);
  ASSERT_EQ(morva(dir, {"pic.raw", "/LBM"}).status, 0);
  ASSERT_EQ(morva(dir, {"pic.raw", "/PNG"}).status, 0);
  RunResult lbm = morva(dir, {"pic.lbm", "/?"}), png = morva(dir, {"pic.png", "/?"});
  ASSERT_EQ(lbm.status, 0) << lbm.err;
  ASSERT_EQ(png.status, 0) << png.err;
  // The LBM's palette line ends with the bracket, the PNG's does not; the
  // reports are otherwise the same.
  std::size_t bracket = lbm.out.find("  [");
  ASSERT_NE(bracket, std::string::npos) << lbm.out;
  EXPECT_EQ(png.out.find('['), std::string::npos) << png.out;
  std::string report = lbm.out;
  report.erase(bracket, report.find('\n', bracket) - bracket);
  report.erase(report.find("\rDecoding..."), 12);
  report.replace(report.find("pic.lbm"), 7, "pic.png");
  EXPECT_EQ(png.out, report);
}

namespace {

// Feeds bytes once into a FIFO, to the first reader that opens it, as a
// program piping into it would; gives up when no reader comes.
class FifoWriter {
 public:
  FifoWriter(const std::string& path, Bytes bytes)
      : thread_([path, bytes = std::move(bytes)] {
          auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          int fd;
          while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
            if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return;
            usleep(2000);
          }
          fcntl(fd, F_SETFL, 0);
          std::size_t done = 0;
          while (done < bytes.size()) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
          }
          close(fd);
        }) {}
  ~FifoWriter() { thread_.join(); }

 private:
  std::thread thread_;
};

}  // namespace

// A FIFO gives its bytes once: every source is read once and then sniffed.
TEST(FormatCommands, FifoSourcesAreReadOnce) {
  signal(SIGPIPE, SIG_IGN);  // a writer whose reader has gone gets EPIPE
  Picture p = pics("wizard");
  TempDir dir;
  write_bytes(dir / "PIC.RAW", p.raw);
  write_bytes(dir / "PIC.PAL", p.pal);
  ASSERT_EQ(morva(dir, {"pic.raw", "/PNG"}).status, 0);
  ASSERT_EQ(morva(dir, {"pic.raw", "/LBM"}).status, 0);
  Bytes png = read_bytes(dir / "pic.png"), lbm = read_bytes(dir / "pic.lbm");
  struct Case {
    const char* program;
    std::string fifo;
    Bytes content;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {MORVA_BIN, "F.PNG", png, {"F.PNG", "/RAW", "OUT1"}, "OUT1"},
      {MORVA_BIN, "F.LBM", lbm, {"F.LBM", "/RAW", "OUT2"}, "OUT2"},
      {MORVA_BIN, "F.RAW", png, {"F.RAW", "/RAW", "OUT3"}, "OUT3"},
      {NIVAR_BIN, "F.PNG", png, {"F.PNG", "BOXES1", "-320", "-200"}, "BOXES1"},
      {NIVAR_BIN, "F.DAT", lbm, {"F.DAT", "BOXES2", "-320", "-200"}, "BOXES2"},
  };
  for (const Case& c : cases) {
    std::string line = testing::PrintToString(c.args);
    ASSERT_EQ(mkfifo((dir / c.fifo).c_str(), 0644), 0);
    RunResult r;
    {
      FifoWriter writer(dir / c.fifo, c.content);
      r = run(c.program, c.args, "n", dir.path(), {}, 10);
    }
    EXPECT_EQ(r.status, 0) << line << r.err;
    EXPECT_TRUE(read_bytes(dir / c.out) == p.raw) << line;
    unlink((dir / c.fifo).c_str());
  }
}
