// /LBM, /LBMU and /RAW as a user runs them, checked against independent
// decoders, and sources that must not make the reader read without bound.
#include <gtest/gtest.h>
#include <unistd.h>

#include "picture/formats.h"
#include "picture/lbm.h"
#include "support/lbmfiles.h"
#include "support/messages.h"
#include "support/run.h"

using namespace testing_support;

namespace {

// Base names of picture pairs in the fixtures: each needs both a .RAW and a .PAL under pics/,
// because copy_picture reads the two together.
const char* const PICTURES[] = {"astronaut", "astronaut64", "astronaut16",
                                "wizard",    "granite",     "horse"};

// The program starts inside the test's own folder, so the tests can pass bare file names and
// compare messages without a path. The keys stand for what the user would type at a prompt.
RunResult morva(const TempDir& dir, const std::vector<std::string>& args,
                const std::string& keys = "") {
  return run(MORVA_BIN, args, keys, dir.path());
}

void copy_picture(const TempDir& dir, const std::string& name, const std::string& as) {
  write_bytes(dir / (as + ".RAW"), testing_support::read_fixture("pics/" + name + ".RAW"));
  write_bytes(dir / (as + ".PAL"), testing_support::read_fixture("pics/" + name + ".PAL"));
}

}  // namespace

TEST(LbmCommands, RawToLbmAndBack) {
  for (const char* name : PICTURES) {
    SCOPED_TRACE(name);
    TempDir dir;
    copy_picture(dir, name, "PIC");
    Bytes raw = read_bytes(dir / "PIC.RAW"), pal = read_bytes(dir / "PIC.PAL");

    // One file: the LBM takes the source's name.
    RunResult r = morva(dir, {"PIC.RAW", "/LBM"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, LOADING + "\rEncoding..." + created("PIC.LBM"));
    // Two files: the target is the third parameter, given the extension.
    r = morva(dir, {"PIC.RAW", "/lbmu", "plain.x"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, LOADING + created("plain.lbm"));
    // 824 bytes come before the pixels: 12 for FORM and its type, 28 for BMHD, 8 + 768 for CMAP
    // and 8 for the BODY header. With 320 x 200 pixels that makes 64824, so this also shows that
    // the CMAP has all 256 entries.
    ASSERT_EQ(read_bytes(dir / "plain.lbm").size(), 64824u);
    // The lower-case target got a lower-case extension. In capitals, the in-place run at the end
    // leaves PLAIN.RAW and PLAIN.PAL, the names checked there.
    ASSERT_EQ(rename((dir / "plain.lbm").c_str(), (dir / "PLAIN.LBM").c_str()), 0);

    for (const char* lbm : {"PIC.LBM", "PLAIN.LBM"}) {
      SCOPED_TRACE(lbm);
      // Unlike an LBM target, BACK gets no extension for its pixels; just the palette file adds
      // .PAL.
      r = morva(dir, {lbm, "/RAW", "BACK"});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, LOADING + "\rDecoding..." + created("BACK") + created("BACK.PAL"));
      EXPECT_TRUE(read_bytes(dir / "BACK") == raw);
      EXPECT_TRUE(read_bytes(dir / "BACK.PAL") == pal);
      // Both files must go before the next pass, or the results of the first LBM could satisfy the
      // comparisons for the second.
      unlink((dir / "BACK").c_str());
      unlink((dir / "BACK.PAL").c_str());
    }
    // In place, an LBM source gives raw files beside it.
    r = morva(dir, {"PLAIN.LBM", "/RAW"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_bytes(dir / "PLAIN.RAW") == raw);
    EXPECT_TRUE(read_bytes(dir / "PLAIN.PAL") == pal);
  }
}

// A file without the chunks gets the same refusal as a source and as a
// palette, in every program, and no file is written.
TEST(LbmCommands, AFileWithoutCmapOrBodyIsRefusedWhereverItIsRead) {
  const struct {
    const char* name;
    Bytes file;
    const char* why;
  } files[] = {
      {"NOCMAP.LBM", form("PBM ", bmhd(8, 0) + chunk("BODY", Bytes(64000, 1))),
       "it has no CMAP chunk"},
      {"NOBODY.LBM", form("PBM ", bmhd(8, 0) + chunk("CMAP", cmap_data(256))),
       "it has no BODY chunk behind its CMAP"},
  };
  for (const auto& f : files) {
    const std::string lbm = f.name;
    // The same broken file is tried in each role, since source and palette arguments are given at
    // different places and by three programs.
    const std::vector<std::pair<const char*, std::vector<std::string>>> runs = {
        {MORVA_BIN, {lbm, "/RAW", "OUT"}},                 // source
        {MORVA_BIN, {lbm, "/PNG", "OUT.PNG"}},             // source
        {MORVA_BIN, {"PIC.RAW", lbm, "/?"}},               // palette
        {MORVA_BIN, {"PIC.RAW", lbm, "/F", "OUT", "/Y"}},  // palette to fit to
        {NIVAR_BIN, {lbm, "OUT", "-16", "-16"}},           // source
        {NIVARP_BIN, {lbm, "OUT", "-16", "-16"}},          // source
        {NIVAR_BIN, {"PIC.RAW", lbm}},                     // palette of the view
    };
    for (const auto& [binary, args] : runs) {
      // With two arguments 2 % 2 is 0, so the trace repeats the first one instead of indexing past
      // the end.
      SCOPED_TRACE(std::string(binary) + " " + args[0] + " " + args[1] + " " +
                   args[2 % args.size()]);
      TempDir dir;
      copy_picture(dir, "granite", "PIC");
      write_bytes(dir / lbm, f.file);
      RunResult r = run(binary, args, "", dir.path());
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("Can't read " + lbm + ": " + f.why + "!"), std::string::npos) << r.err;
      // The whole listing is compared, so an output file begun before the refusal would show up as
      // an extra entry.
      EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{lbm, "PIC.PAL", "PIC.RAW"}));
    }
  }
}

TEST(LbmCommands, UnusedTripletsComeBackBlackAndTrailingOnesStayUnused) {
  TempDir dir;
  copy_picture(dir, "granite", "PIC");
  Bytes pal = read_bytes(dir / "PIC.PAL");
  // Entries 200 to 255 are marked unused from byte 600 on. They stay out of the CMAP only as long
  // as granite has no pixel of 200 or more, because the CMAP also reaches to the highest pixel
  // index.
  for (int i = 200 * 3; i < 768; ++i) pal[i] = 0x80;
  // Marking the first byte of a triplet is enough to make the entry unused. Entry 100 lies in
  // front of used ones, so the CMAP has to carry it, and it has no way to mark a gap: it returns
  // as 0, 0, 0.
  pal[100 * 3] = 0x80;
  write_bytes(dir / "PIC.PAL", pal);
  ASSERT_EQ(morva(dir, {"PIC.RAW", "/LBM"}).status, 0);
  ASSERT_EQ(morva(dir, {"PIC.LBM", "/RAW"}).status, 0);
  pal[100 * 3] = pal[100 * 3 + 1] = pal[100 * 3 + 2] = 0;
  EXPECT_TRUE(read_bytes(dir / "PIC.PAL") == pal);
}

TEST(LbmCommands, ReplacingTheSourceAsks) {
  TempDir dir;
  copy_picture(dir, "horse", "SRC");
  ASSERT_EQ(morva(dir, {"SRC.RAW", "/LBM"}).status, 0);
  Bytes packed = read_bytes(dir / "SRC.LBM");

  // The source is typed in small letters, yet the prompt shows SRC.LBM as the folder has it.
  // Without a third parameter the target is the source itself, and the question comes after
  // decoding.
  RunResult r = morva(dir, {"src.lbm", "/LBMU"}, "n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, LOADING + "\rDecoding..." + replace_prompt("SRC.LBM") + " N\n\r");
  EXPECT_TRUE(read_bytes(dir / "SRC.LBM") == packed);

  r = morva(dir, {"src.lbm", "/LBMU"}, "y");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            LOADING + "\rDecoding..." + replace_prompt("SRC.LBM") + "\r" + created("SRC.LBM"));
  EXPECT_EQ(read_bytes(dir / "SRC.LBM").size(), 64824u);
}

TEST(LbmCommands, PeersDecodeWhatWeWrite) {
  for (const char* name : PICTURES) {
    TempDir dir;
    copy_picture(dir, name, "PIC");
    // The peers give colors rather than indices, so the expected picture is put through its
    // palette first.
    Bytes colors = colors_of(read_bytes(dir / "PIC.RAW"), read_bytes(dir / "PIC.PAL"));
    // A target without an extension gets one; for a name in capitals it is .LBM.
    ASSERT_EQ(morva(dir, {"PIC.RAW", "/LBM", "PACKED"}).status, 0);
    ASSERT_EQ(morva(dir, {"PIC.RAW", "/LBMU", "PLAIN"}).status, 0);
    for (const char* lbm : {"PACKED.LBM", "PLAIN.LBM"}) {
      SCOPED_TRACE(std::string(name) + " " + lbm);
      EXPECT_TRUE(peer_ilbmtoppm(dir / lbm) == colors);
      EXPECT_TRUE(peer_ffmpeg(dir / lbm) == colors);
      EXPECT_TRUE(peer_sdl_image(dir / lbm) == colors);
    }
  }
}

TEST(LbmCommands, EndlessAndHugeSourcesAreReadOnlyInPart) {
  TempDir dir;
  // A read up to the end of this file would not return. The output stops at LOADING, so the file
  // is refused from its first bytes, before decoding is announced.
  ASSERT_EQ(symlink("/dev/zero", (dir / "ZERO.LBM").c_str()), 0);
  RunResult r = morva(dir, {"ZERO.LBM", "/RAW"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, LOADING);
  EXPECT_EQ(r.err, "\rZERO.LBM is not a valid LBM file!\n\r");

  // A plain file grown to 2 GB with a hole: the picture is in its first
  // bytes, and the rest must not be read.
  Bytes picture = test_picture(256);
  write_bytes(dir / "BIG.LBM", picture::encode_lbm(picture.data(), 320, 200,
                                                   palette_from(cmap_data(256)).data(), 0));
  // 2147483648 is 2 to the 31st, one more than a signed 32-bit int holds. The added part reads as
  // zeros.
  ASSERT_EQ(truncate((dir / "BIG.LBM").c_str(), 2147483648LL), 0);
  r = morva(dir, {"BIG.LBM", "/RAW"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read_bytes(dir / "BIG.RAW") == picture);

  for (bool sheet : {false, true}) {
    picture::LoadResult read = sheet ? picture::load_sheet((dir / "BIG.LBM").c_str(), SIZE_MAX)
                                     : picture::load_source((dir / "BIG.LBM").c_str());
    EXPECT_FALSE(read.report.failed()) << read.report.failure;
    // As far as the largest picture a reader takes, not the whole file.
    EXPECT_LE(read.loaded, std::size_t{4} * picture::LARGEST_SIDE * picture::LARGEST_SIDE +
                               picture::LBM_READ_CAP);
    EXPECT_TRUE(read.image.indices == picture);
  }
}
