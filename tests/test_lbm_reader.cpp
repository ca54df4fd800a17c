// The LBM reader: real files, every plane count, the header's corners and the
// inputs that break careless decoders.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "picture/formats.h"
#include "support/lbmfiles.h"
#include "support/run.h"

using namespace testing_support;

namespace {

// The palette fixer reads a source, the box cutters a sheet: only the
// first announces the decoding.
enum class Reader { Source, Sheet };

// The parts of a LoadResult that the tests compare, copied out so they outlive the temporary file.
struct Loaded {
  int status = 0;         // 1 when the program ends the run
  std::size_t bytes = 0;  // the bytes read
  std::string out, err;   // the notes, the failure
  Bytes picture, palette;
};

// A file read as each program reads it; the palette's entries that the
// file does not define on `palette_fill`.
Loaded load_file(const std::string& path, Reader reader, std::uint8_t palette_fill = 0x80) {
  picture::LoadResult r = reader == Reader::Source ? picture::load_source(path.c_str())
                                                   : picture::load_sheet(path.c_str(), SIZE_MAX);
  Loaded l;
  l.status = r.report.failed() ? 1 : 0;
  l.bytes = r.loaded;
  for (const std::string& note : r.report.notes) l.out += note;
  l.err = r.report.failure;
  l.picture = r.image.indices;
  l.palette.assign(r.image.palette, r.image.palette + 768);
  // With 16 defined entries the fill starts at byte 48. What the reader itself left there is
  // overwritten, so these tests check the number of defined entries and not the reader's own
  // filler.
  std::fill(l.palette.begin() + 3 * r.image.defined, l.palette.end(), palette_fill);
  return l;
}

// The folder has a changing name, so the tests that use this helper compare just the end of a
// failure message.
Loaded load(const Bytes& file, Reader reader = Reader::Source) {
  TempDir dir;
  write_bytes(dir / "PIC.LBM", file);
  return load_file(dir / "PIC.LBM", reader);
}

// The palette that a CMAP of `cmap` bytes gives over 80h-filled entries.
Bytes expected_palette(const Bytes& cmap) {
  Bytes p = palette_from(cmap);
  p.resize(768, 0x80);
  return p;
}

}  // namespace

// Each line of the list that is neither empty nor a # comment names an LBM file and the raw
// picture and palette it must give.
TEST(LbmReaderFixtures, EveryFileGivesThePictureAndPaletteThePeersAgreeOn) {
  std::ifstream list(testing_support::fixture("lbm/EXPECTED.txt"));
  std::string line;
  int files = 0;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string lbm, raw, pal;
    fields >> lbm >> raw >> pal;
    SCOPED_TRACE(lbm);
    // The peers give 0 past a short CMAP; start from 0 to compare.
    Loaded l = load_file(testing_support::fixture("lbm/" + lbm), Reader::Source, 0);
    EXPECT_EQ(l.status, 0);
    EXPECT_NE(l.bytes, 0u);
    EXPECT_EQ(l.out, "\rDecoding...");
    EXPECT_TRUE(l.picture == testing_support::read_fixture(raw));
    EXPECT_TRUE(l.palette == testing_support::read_fixture(pal));
    ++files;
  }
  // Without this count a list that is missing or cut short would pass, as the loop would just run
  // fewer times.
  EXPECT_EQ(files, 40);
}

TEST(LbmReaderFixtures, EntriesPastAShortCmapStayUnused) {
  // 4 planes, CMAP of 16 entries
  Loaded l = load_file(testing_support::fixture("lbm/astronaut16.grafx2-ilbm.LBM"), Reader::Source);
  // The expected file is filled with 0 behind its 16 entries. Cutting it to 48 bytes and growing
  // it with 80h turns that into the unused mark this reader must leave.
  Bytes expected = testing_support::read_fixture("lbm/expected/astronaut16.grafx2-ilbm.PAL");
  expected.resize(48);
  expected.resize(768, 0x80);
  EXPECT_TRUE(l.palette == expected);
}

TEST(LbmReader, EveryPlaneCountPackedAndPlain) {
  // The picture and the CMAP have just the colors the planes can express: 3 planes give indices 0
  // to 7 and a CMAP of 24 bytes, and the other 248 entries must stay unused.
  for (int planes = 1; planes <= 8; ++planes) {
    for (bool packed : {false, true}) {
      SCOPED_TRACE(std::to_string(planes) + (packed ? " planes, packed" : " planes, plain"));
      Bytes picture = test_picture(1 << planes), cmap = cmap_data(1 << planes);
      Loaded l = load(ilbm_file(picture, planes, cmap, packed));
      EXPECT_TRUE(l.picture == picture);
      EXPECT_TRUE(l.palette == expected_palette(cmap));
    }
  }
  // The same check for the PBM form, which holds a byte per pixel instead of planes.
  for (bool packed : {false, true}) {
    Bytes picture = test_picture(256), cmap = cmap_data(256);
    Loaded l = load(pbm_file(picture, cmap, packed));
    EXPECT_TRUE(l.picture == picture) << packed;
    EXPECT_TRUE(l.palette == expected_palette(cmap)) << packed;
  }
}

TEST(LbmReader, FilesOfNetpbmWithFewerPlanes) {
  TempDir dir;
  for (int planes : {2, 3, 5, 7}) {
    for (const char* method : {"none", "byterun1"}) {
      SCOPED_TRACE(std::to_string(planes) + " planes, " + method);
      Bytes picture = test_picture(1 << planes), palette = palette_from(cmap_data(1 << planes));
      // ppmtoilbm gets colors and builds its own color map, so the indices may come in another
      // order. Only the colors of the pixels can be compared.
      Bytes rgb = colors_of(picture, palette);
      write_bytes(dir / "in.ppm", ppm(rgb, 320, 200));
      RunResult r =
          run("/bin/sh", {"-c", "ppmtoilbm -fixplanes " + std::to_string(planes) + " -cmethod " +
                                    method + " " + (dir / "in.ppm") + " > " + (dir / "OUT.LBM")});
      ASSERT_EQ(r.status, 0) << "ppmtoilbm (scripts/setup.sh installs netpbm): " << r.err;
      Loaded l = load_file(dir / "OUT.LBM", Reader::Source);
      EXPECT_TRUE(colors_of(l.picture, l.palette) == rgb);
    }
  }
}

// A plane's row takes 320 / 8 = 40 bytes, and the eight planes of a row follow each other, so
// plane 7 of row 0 starts at byte 280. The top bit of a byte is its leftmost pixel; with it set in
// planes 0 and 7, pixel 0 is 01h + 80h = 81h.
TEST(LbmReader, PlaneBitsBuildThePixelLowBitFirst) {
  // Row 0: the first byte of plane 0 and of plane 7 are 80h, all else 0.
  Bytes body(64000, 0);
  body[0] = 0x80;
  body[7 * 40] = 0x80;
  Loaded l = load(form("ILBM", bmhd(8, 0) + chunk("CMAP", cmap_data(256)) + chunk("BODY", body)));
  EXPECT_EQ(l.picture[0], 0x81);
  for (int x = 1; x < 320; ++x) ASSERT_EQ(l.picture[x], 0) << x;
}

TEST(LbmReader, ByteRun1Codes) {
  // 80h is skipped; FFh 05h is two 05h; 00h 07h is one 07h; the rest of the
  // picture, which the body does not hold, is 0.
  Bytes codes = {0x80, 0xFF, 0x05, 0x80, 0x00, 0x07};
  // A code above 80h repeats the next byte 257 - code times, so FFh gives two; a code below 80h is
  // followed by code + 1 literal bytes.
  Loaded l = load(form("PBM ", bmhd(8, 1) + chunk("CMAP", cmap_data(256)) + chunk("BODY", codes)));
  Bytes start(l.picture.begin(), l.picture.begin() + 4);
  EXPECT_EQ(start, (Bytes{0x05, 0x05, 0x07, 0x00}));
}

TEST(LbmReader, PaletteKeepsTheHighSixBits) {
  Loaded l = load(form(
      "PBM ", bmhd(8, 0) + chunk("CMAP", {0xFC, 0x03, 0x80}) + chunk("BODY", Bytes(64000, 1))));
  // FCh, 03h and 80h shifted right by two give 63, 0 and 32. The three bytes after them show that
  // the second entry, which the CMAP lacks, is left alone.
  Bytes first(l.palette.begin(), l.palette.begin() + 6);
  EXPECT_EQ(first, (Bytes{63, 0, 32, 0x80, 0x80, 0x80}));
}

TEST(LbmReader, ChunksBeforeTheBodyAreSkipped) {
  Bytes picture = test_picture(256), cmap = cmap_data(256);
  Bytes body = chunk("BODY", byterun1(picture, 320));
  // The picture comes out right only if none of these 1001 bytes is taken for the body.
  Bytes thumbnail = chunk("TINY", Bytes(1001, 0x42));
  Loaded l = load(form("PBM ", bmhd(8, 1) + chunk("CMAP", cmap) + thumbnail + body));
  EXPECT_TRUE(l.picture == picture);
  EXPECT_TRUE(l.palette == expected_palette(cmap));
}

TEST(LbmReader, WithoutCmapOrBodyTheFileIsRefused) {
  struct Case {
    Bytes file;
    const char* why;
  };
  // The second case has enough pixel data under another ID, so the reader must go by the ID and
  // not by what is left in the file.
  const Case cases[] = {
      {form("PBM ", bmhd(8, 0) + chunk("BODY", Bytes(64000, 1))), "it has no CMAP chunk"},
      {form("PBM ", bmhd(8, 0) + chunk("CMAP", cmap_data(256)) + chunk("DATA", Bytes(64000, 1))),
       "it has no BODY chunk behind its CMAP"},
      // A BODY before the CMAP is not taken.
      {form("PBM ", bmhd(8, 0) + chunk("BODY", Bytes(64000, 1)) + chunk("CMAP", cmap_data(256))),
       "it has no BODY chunk behind its CMAP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (Reader reader : {Reader::Source, Reader::Sheet}) {
      Loaded l = load(c.file, reader);
      EXPECT_EQ(l.status, 1);
      EXPECT_TRUE(l.err.ends_with(std::string("/PIC.LBM: ") + c.why + "!\n\r")) << l.err;
    }
  }
}

TEST(LbmReader, FormTypeWithinTheFirstTwentyBytes) {
  // In this file the type stands at offset 8, behind FORM and its size. Eleven bytes in front move
  // it to 19, the last place that is accepted, and twelve move it to 20.
  Bytes good = pbm_file(test_picture(256), cmap_data(256), false);
  // Shifted by 11: "PBM BMHD" at offset 19 passes, at 20 it does not.
  Loaded l = load(Bytes(11, 0) + good);
  EXPECT_EQ(l.status, 0);
  EXPECT_EQ(l.out, "\rDecoding...");
  l = load(Bytes(12, 0) + good);
  EXPECT_EQ(l.status, 1);
  EXPECT_TRUE(l.err.ends_with("/PIC.LBM is not a valid LBM file!\n\r")) << l.err;
}

TEST(LbmReader, OnlyThePaletteFixerSpeaks) {
  for (bool packed : {false, true}) {
    Bytes file = pbm_file(test_picture(256), cmap_data(256), packed);
    EXPECT_EQ(load(file, Reader::Source).out, "\rDecoding...");
    Loaded cutter = load(file, Reader::Sheet);
    EXPECT_EQ(cutter.out + cutter.err, "");
    EXPECT_TRUE(cutter.picture == test_picture(256));
  }
}

// Inputs that broke other decoders: each gives a clear message or a right
// picture, in both forms of the reader.
namespace {

// How far a bad file gets: refused at its header, refused once decoding has been announced, or
// decoded with a defined result for whatever is missing.
enum class Outcome { NotLbm, NoChunks, Decoded };

// A file and what both readers must make of it. The defaults let cases that are refused leave out
// the picture and palette, which are not looked at then.
struct BadInput {
  std::string name;
  Bytes file;
  Outcome outcome;
  Bytes picture = Bytes(64000, 0);  // when decoded
  Bytes palette = Bytes(768, 0x80);
};

// Row y is filled with y + 1, so rows 0 to 199 hold 1 to 200. No row is 0, which keeps a row that
// was read apart from one that the file lacks.
Bytes rows(int count, int from = 0) {
  Bytes p;
  for (int y = from; y < from + count; ++y) p.insert(p.end(), 320, std::uint8_t(y + 1));
  return p;
}

// Brings an expected picture to its full length; a head that is already longer is cut.
Bytes with_tail(Bytes head, std::size_t length, std::uint8_t fill) {
  head.resize(length, fill);
  return head;
}

// Puts extra bytes between the BMHD and the CMAP, which moves everything behind them without
// touching the header.
Bytes pbm(const Bytes& chunks_before_cmap, const Bytes& cmap, int compression, const Bytes& body) {
  return form("PBM ", bmhd(8, compression) + chunks_before_cmap + chunk("CMAP", cmap) +
                          chunk("BODY", body));
}

std::vector<BadInput> bad_inputs() {
  const Bytes picture = test_picture(256), cmap = cmap_data(256), palette = expected_palette(cmap);
  const Bytes plain = pbm({}, cmap, 0, picture);       // 64824 bytes
  // Each row is a run of 128, another of 128 and one of 64: 81h v 81h v C1h v. The cut below
  // relies on these 6 bytes.
  const Bytes packed_rows = byterun1(rows(200), 320);  // 6 bytes a row
  std::vector<BadInput> cases;

  // An empty file named as an LBM file is no LBM file either.
  cases.push_back({"empty", {}, Outcome::NotLbm});
  cases.push_back({"1 byte", {'F'}, Outcome::NotLbm});
  cases.push_back({"7 bytes", Bytes(plain.begin(), plain.begin() + 7), Outcome::NotLbm});
  cases.push_back({"11 bytes", Bytes(plain.begin(), plain.begin() + 11), Outcome::NotLbm});
  for (std::size_t length : {65499, 65500, 65501, 200000}) {
    // A chunk before the CMAP brings the plain file to that length.
    std::size_t n = length - plain.size() - 8;
    // The chunk is put together by hand so that it adds exactly n + 8 bytes, for odd n too.
    Bytes file =
        pbm(text("ANNO") + big_endian_32(std::uint32_t(n)) + Bytes(n, 'a'), cmap, 0, picture);
    cases.push_back({std::to_string(length) + " bytes", file, Outcome::Decoded, picture, palette});
  }
  {
    // Cut in row 100, behind "81h v 81h": 128 bytes v, then 128 missing.
    Bytes file = pbm({}, cmap, 1, packed_rows);
    // 824 + 600 + 3 leaves rows 0 to 99 whole and three bytes of row 100. The first run gives 128
    // pixels of 101; the second has lost its value and gives 0, as does everything after it.
    file.resize(824 + 100 * 6 + 3);
    Bytes expected = with_tail(rows(100) + Bytes(128, 101) + Bytes(128, 0), 64000, 0);
    cases.push_back({"packed body cut mid-row", file, Outcome::Decoded, expected, palette});
  }
  {
    Bytes file = plain;
    // In a plain body each byte is a pixel, so the 17 pixels of row 100 that are left must survive
    // and the zeros start right behind them.
    file.resize(824 + 100 * 320 + 17);
    Bytes expected = with_tail(Bytes(picture.begin(), picture.begin() + 100 * 320 + 17), 64000, 0);
    cases.push_back({"plain body cut mid-row", file, Outcome::Decoded, expected, palette});
  }
  // The BODY is added behind the finished form in the next two cases, with a size that matches its
  // 3 bytes, so it is the packed code that asks for more than there is.
  Bytes head = form("PBM ", bmhd(8, 1) + chunk("CMAP", cmap));
  // 81h 07h gives 128 sevens. 7Fh then calls for 128 literal bytes that don't exist, and they must
  // come out as 0 instead of being read from beyond the data.
  cases.push_back({"literal 7Fh with no data",
                   head + text("BODY") + big_endian_32(3) + Bytes{0x81, 7, 0x7F}, Outcome::Decoded,
                   with_tail(Bytes(128, 7) + Bytes(128, 0), 64000, 0), palette});
  // 00h 09h gives one 9, and the run that follows has a count but no value to repeat.
  cases.push_back({"run 81h with no data",
                   head + text("BODY") + big_endian_32(3) + Bytes{0x00, 9, 0x81}, Outcome::Decoded,
                   with_tail(Bytes{9} + Bytes(128, 0), 64000, 0), palette});
  {
    Bytes runs;
    // 600 x 128 is 76800 pixels, 12800 more than the picture holds, so decoding has to stop when
    // the picture is full and drop the rest.
    for (int i = 0; i < 600; ++i) runs.insert(runs.end(), {0x81, 0xAA});
    cases.push_back(
        {"600 runs of 128", pbm({}, cmap, 1, runs), Outcome::Decoded, Bytes(64000, 0xAA), palette});
  }
  // 80h yields no pixels, so the reader uses up its input without getting ahead in the picture and
  // must still come to an end.
  cases.push_back({"a megabyte of 80h", pbm({}, cmap, 1, Bytes(1 << 20, 0x80)), Outcome::Decoded,
                   Bytes(64000, 0), palette});
  cases.push_back({"BMHD of 10 bytes",
                   form("PBM ", bmhd(8, 1, 10) + chunk("CMAP", cmap) + chunk("BODY", packed_rows)),
                   Outcome::NotLbm});
  for (int planes : {0, 9, 25, 255}) {
    Bytes file = ilbm_file(picture, 8, cmap, true);
    // The plane count is byte 8 of the BMHD data, which starts at 20: 12 for FORM and its type and
    // 8 for the chunk's header. The data is otherwise that of a good file with 8 planes.
    file[28] = std::uint8_t(planes);
    cases.push_back({"ILBM of " + std::to_string(planes) + " planes", file, Outcome::NotLbm});
  }

  for (std::uint32_t size : {0u, 3u, 767u, 770u}) {
    // 257 entries are 771 bytes, enough to cut the longest case of 770 from.
    Bytes data = cmap_data(257);
    data.resize(size);
    // Only whole triplets count, and no more than 256: 767 bytes give 255 entries and 770 give
    // 256. With 0 bytes the whole palette stays unused, yet the picture is still read.
    Bytes expected =
        expected_palette(Bytes(data.begin(), data.begin() + std::min(size / 3, 256u) * 3));
    cases.push_back({"CMAP of " + std::to_string(size) + " bytes", pbm({}, data, 0, picture),
                     Outcome::Decoded, picture, expected});
  }
  // The size field is false while the data is a normal 768 bytes. The reader must stop at 256
  // entries and still find the BODY right behind them.
  cases.push_back(
      {"CMAP of FFFFFFFFh bytes",
       form("PBM ", bmhd(8, 0) + chunk("CMAP", cmap, 0xFFFFFFFF) + chunk("BODY", picture)),
       Outcome::Decoded, picture, palette});
  // The CMAP announces 768 bytes and the file ends after 30. Nothing can follow it, so the missing
  // BODY is what gets reported.
  cases.push_back({"CMAP that ends past the file",
                   form("PBM ", bmhd(8, 0)) + text("CMAP") + big_endian_32(768) + Bytes(30, 0x44),
                   Outcome::NoChunks});
  {
    Bytes other = cmap_data(256);
    // Every byte differs from the first CMAP, so the result shows that the first one is used.
    for (auto& b : other) b ^= 0xFF;
    cases.push_back({"two CMAP chunks",
                     form("PBM ", bmhd(8, 0) + chunk("CMAP", cmap) + chunk("CMAP", other) +
                                      chunk("BODY", picture)),
                     Outcome::Decoded, picture, palette});
  }
  cases.push_back(
      {"two BODY chunks",
       form("PBM ", bmhd(8, 1) + chunk("CMAP", cmap) + chunk("BODY", byterun1(picture, 320)) +
                        chunk("BODY", packed_rows)),
       Outcome::Decoded, picture, palette});
  {
    Bytes file = form("PBM ", bmhd(8, 0) + chunk("ANNO", Bytes(10, 'a'), 0xFFFFFFFF) +
                                  chunk("CMAP", cmap) + chunk("BODY", picture, 0xFFFFFFFF));
    // Bytes 4 to 7 are the size of the FORM. With all the sizes but those of BMHD and CMAP set to
    // FFFFFFFFh the picture still comes out whole, so neither search nor decoding may add such a
    // size to a position.
    for (int i = 4; i < 8; ++i) file[i] = 0xFF;
    cases.push_back({"chunk sizes of FFFFFFFFh", file, Outcome::Decoded, picture, palette});
  }
  {
    // An ID inside another chunk's data is taken as the chunk.
    Bytes fake = text("CMAP") + big_endian_32(6) + Bytes{4, 8, 12, 16, 20, 24};
    // The two entries in the ANNO chunk come before the real CMAP and win: 4, 8, 12 and 16, 20, 24
    // become 1, 2, 3 and 4, 5, 6, and the other 254 entries stay unused.
    Bytes expected = expected_palette({4, 8, 12, 16, 20, 24});
    cases.push_back({"CMAP ID inside a chunk", pbm(chunk("ANNO", fake), cmap, 0, picture),
                     Outcome::Decoded, picture, expected});
    Bytes file = form("PBM ", bmhd(8, 0) + chunk("CMAP", cmap) +
                                  chunk("ANNO", text("BODY") + big_endian_32(0) + Bytes{1, 2, 3}) +
                                  chunk("BODY", picture));
    // The CMAP ends at 816; the headers of ANNO and of the false BODY take 8 bytes each. The
    // pixels are thus taken from 832 on: 1, 2, 3, then the header of the real BODY as if it were
    // pixels, then the picture. The size of 0 in the false header doesn't stop this.
    std::size_t fake_body = 816 + 8 + 8;
    Bytes taken(file.begin() + fake_body, file.begin() + fake_body + 64000);
    cases.push_back({"BODY ID inside a chunk", file, Outcome::Decoded, taken, palette});
  }
  return cases;
}

}  // namespace

TEST(LbmReaderBadInput, MessageOrRightPicture) {
  for (const BadInput& c : bad_inputs()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir / "PIC.LBM";
    write_bytes(path, c.file);

    Loaded fixer = load_file(path, Reader::Source);
    // Both readers get the same path, so their failure messages can be compared as whole strings.
    Loaded cutter = load_file(path, Reader::Sheet);
    EXPECT_EQ(cutter.out, "");
    // A file that is no LBM file, or has no CMAP and BODY, is refused by
    // both readers in one message.
    if (c.outcome == Outcome::Decoded) {
      EXPECT_EQ(cutter.err, "");
      EXPECT_EQ(cutter.status, 0);
    }
    switch (c.outcome) {
      case Outcome::NotLbm:
        EXPECT_EQ(fixer.status, 1);
        EXPECT_EQ(fixer.out, "");
        EXPECT_EQ(fixer.err, "\r" + path + " is not a valid LBM file!\n\r");
        EXPECT_EQ(cutter.status, 1);
        EXPECT_EQ(cutter.err, fixer.err);
        break;
      case Outcome::NoChunks:
        EXPECT_EQ(fixer.status, 1);
        // The note is already out here, unlike for a file that is no LBM: the header passed, and
        // the chunks are looked for only after that.
        EXPECT_EQ(fixer.out, "\rDecoding...");
        EXPECT_EQ(fixer.err,
                  "\rCan't read " + path + ": it has no BODY chunk behind its CMAP!\n\r");
        EXPECT_EQ(cutter.status, 1);
        EXPECT_EQ(cutter.err, fixer.err);
        break;
      case Outcome::Decoded:
        EXPECT_EQ(fixer.status, 0);
        EXPECT_NE(fixer.bytes, 0u);
        EXPECT_EQ(fixer.out, "\rDecoding...");
        EXPECT_TRUE(fixer.picture == c.picture);
        EXPECT_TRUE(fixer.palette == c.palette);
        EXPECT_NE(cutter.bytes, 0u);
        EXPECT_TRUE(cutter.picture == c.picture);
        EXPECT_TRUE(cutter.palette == c.palette);
        break;
    }
  }
}
