/*
 * Produces color reductions of a picture and measures how far each lies from the original. Indexed
 * pictures are turned into RGB through their palette, and the two difference measures work on such
 * RGB buffers. Our own reduction runs in-process, while the peer tools run as child processes that
 * exchange image files in a folder given by the caller. Peer results are brought down to six bits
 * a component so that they compete at the same precision. A failed reduction comes back empty,
 * which the measures answer with -1.
 */
#include "support/quality.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "colour/colourspace.h"
#include "morva/analysis.h"
#include "morva/state.h"
#include "platform/exit.h"
#include "support/ciede2000.h"
#include "support/image.h"
#include "support/png.h"
#include "support/run.h"
#include "vga/palette.h"

namespace testing_support {

Indexed fixture_picture(const std::string& name) {
  std::string stem = std::string(FIXTURES_DIR) + "/pics/" + name;
  return {read_bytes(stem + ".RAW"), read_bytes(stem + ".PAL")};
}

int colors_used(const Bytes& raw) {
  return static_cast<int>(std::set<int>(raw.begin(), raw.end()).size());
}

// Each pixel indexes a triplet, so pal must reach 3 bytes past the start of the highest entry
// used. The mask drops the top bits: a byte of 0x80 counts as 0.
Rgb shown(const Bytes& raw, const Bytes& pal) {
  Rgb rgb;
  rgb.reserve(3 * raw.size());
  for (std::uint8_t e : raw)
    for (int c = 0; c < 3; ++c) rgb.push_back(vga::eight_bits(pal[3 * e + c] & 63));
  return rgb;
}

Rgb at_six_bits(Rgb rgb) {
  // Four neighbouring values fall together: 128 to 131 all become 32 before they are widened
  // again.
  for (auto& v : rgb) v = vga::eight_bits(static_cast<std::uint8_t>(v >> 2));
  return rgb;
}

namespace {

// Each pixel's CIEDE2000 difference. Pictures of 256 colors repeat their
// pairs: each is worked out once.
std::vector<double> pixel_deltae(const Rgb& a, const Rgb& b) {
  std::map<std::uint64_t, double> known;
  std::vector<double> d;
  d.reserve(a.size() / 3);
  for (size_t i = 0; i < a.size(); i += 3) {
    std::uint64_t key = 0;
    // Packs the six bytes of a pixel pair into 48 bits, so different pairs cannot share a key. The
    // colors (1,2,3) and (4,5,6) give 0x010402050306.
    for (int c = 0; c < 3; ++c) key = key << 16 | a[i + c] << 8 | b[i + c];
    // One lookup serves both cases: a new key gets a placeholder that is filled in at once, a
    // known key gives its stored difference.
    auto [it, fresh] = known.emplace(key, 0.0);
    if (fresh)
      it->second = ciede2000(colour::srgb_to_lab(a[i], a[i + 1], a[i + 2]),
                             colour::srgb_to_lab(b[i], b[i + 1], b[i + 2]));
    d.push_back(it->second);
  }
  return d;
}

}  // namespace

// Differences are not negative, so -1 cannot be mistaken for a result. It stands for empty
// pictures or pictures of different sizes.
double mean_deltae(const Rgb& a, const Rgb& b) {
  if (a.size() != b.size() || a.empty()) return -1;
  double sum = 0;
  for (double d : pixel_deltae(a, b)) sum += d;
  return sum / static_cast<double>(a.size() / 3);
}

double percentile_deltae(const Rgb& a, const Rgb& b, double fraction) {
  if (a.size() != b.size() || a.empty()) return -1;
  std::vector<double> d = pixel_deltae(a, b);
  // fraction must lie in 0 to 1. The position is rounded down: 0.95 of 64000 pixels gives 0.95 *
  // 63999 = 60799.05, so element 60799. nth_element puts the right value there without sorting the
  // rest.
  auto at = d.begin() + static_cast<std::ptrdiff_t>(fraction * static_cast<double>(d.size() - 1));
  std::nth_element(d.begin(), at, d.end());
  return *at;
}

std::vector<std::string> fixture_picture_names() {
  std::vector<std::string> names;
  for (const auto& f : std::filesystem::directory_iterator(std::string(FIXTURES_DIR) + "/pics"))
    if (f.path().extension() == ".RAW") names.push_back(f.path().stem());
  // A directory iterator gives no fixed order, so sorting keeps the list the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

Indexed reduce_in_process(const Indexed& source, int n, morva::ReductionMethod method,
                          int component) {
  Indexed picture = source;
  // Works on the copy, so source keeps its palette. All three bytes of an unused triplet become
  // 0x80, a value outside the six-bit range; pal must hold 768 bytes.
  std::set<int> used(picture.raw.begin(), picture.raw.end());
  for (int e = 0; e < 256; ++e)
    if (!used.count(e)) std::fill_n(picture.pal.begin() + 3 * e, 3, 0x80);

  // The hex escape ends before y, which is no hex digit, so the script holds two characters: Esc
  // and y.
  InProcess io("\x1by");  // no viewing; accepted
  morva::RunHeap heap;
  Indexed result;
  int status = platform::run_program([&] {
    // The length is kept to 16 bits: 64000 passes unchanged, but 65536 would become 0.
    const std::size_t loaded = static_cast<std::uint16_t>(picture.raw.size());
    morva::UsageTable usage;
    // Numbering starts at n, so with n = 16 the first color met gets number 16, the next 17. count
    // is the number of different colors, without n.
    int count = morva::count_picture_colours(usage, picture.raw.data(), loaded, n, 0);
    morva::ConversionTable conversion{};
    std::uint8_t* new_palette =
        morva::reduce_colors(heap, testing_support::source_image(picture.raw, picture.pal), loaded,
                             usage, picture.pal.data(), n, component, count, conversion, method);
    // Copies the 768 palette bytes out of the returned pointer, then sends each pixel through the
    // conversion table from its old entry to its new one.
    result.pal.assign(new_palette, new_palette + 768);
    result.raw.resize(picture.raw.size());
    for (size_t i = 0; i < picture.raw.size(); ++i) result.raw[i] = conversion[picture.raw[i]];
  });
  // A non-zero status drops whatever the run had filled in so far.
  return status == 0 ? result : Indexed{};
}

std::string pngquant_path() { return on_path("pngquant"); }

// The width is fixed at 320, so a row takes 960 bytes and 192000 bytes make 200 rows. --force lets
// a second call in the same folder overwrite the earlier output.
Rgb pngquant_undithered(const Rgb& picture, int colors, const std::string& dir) {
  std::string binary = pngquant_path();
  std::string in = dir + "/original.png", out = dir + "/quantized.png";
  if (binary.empty() || !write_rgb_png(in, 320, static_cast<int>(picture.size() / 960), picture))
    return {};
  RunResult r = run(binary, {"--nofs", "--force", "--output", out, std::to_string(colors), in});
  if (r.status != 0) return {};
  return at_six_bits(read_rgb_png(out));
}

}  // namespace testing_support

namespace testing_support {

namespace {

// Runs a shell command in dir that reads in.png or in.ppm and writes out.png.
Rgb peer_reduction(const Rgb& picture, const std::string& command, const std::string& dir) {
  int rows = static_cast<int>(picture.size() / 960);
  if (!write_rgb_png(dir + "/in.png", 320, rows, picture)) return {};
  // A binary PPM has a text header and then raw RGB bytes. For 200 rows it reads P6, 320 200, 255,
  // and the single newline after 255 is the last byte before the pixels.
  std::string header = "P6\n320 " + std::to_string(rows) + "\n255\n";
  Bytes ppm(header.begin(), header.end());
  ppm.insert(ppm.end(), picture.begin(), picture.end());
  write_bytes(dir + "/in.ppm", ppm);
  // The command starts in dir, which is why the callers can use bare file names.
  RunResult r = run("/bin/sh", {"-c", command}, "", dir);
  if (r.status != 0) return {};
  return at_six_bits(read_rgb_png(dir + "/out.png"));
}

}  // namespace

// In ImageMagick a plus sign turns an option off, so +dither means no dithering. The PNG24 prefix
// asks for RGB output instead of a palette.
Rgb imagemagick_colors(const Rgb& picture, int colors, const std::string& dir) {
  return peer_reduction(
      picture,
      "convert-im6.q16 in.png +dither -colors " + std::to_string(colors) + " PNG24:out.png", dir);
}

// Builds the color map first and then maps the picture onto it. The && stops the chain when the
// map fails. For the pipe the shell reports the status of pnmtopng, its last command.
Rgb netpbm_colors(const Rgb& picture, int colors, const std::string& dir) {
  return peer_reduction(picture,
                        "pnmcolormap " + std::to_string(colors) +
                            " in.ppm >map.ppm 2>/dev/null && pnmremap -mapfile=map.ppm -nofloyd "
                            "in.ppm 2>/dev/null | pnmtopng >out.png",
                        dir);
}

}  // namespace testing_support
