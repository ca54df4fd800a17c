// PNG files through libpng. libpng reports errors by a long jump: the
// functions that call it keep no C++ object with a destructor in their
// frames; what they fill lives with their callers.
#include <csetjmp>
#include <cstring>
#include <utility>

#include "picture/bytes.h"
#include "picture/codecs.h"
#include "picture/rawfiles.h"
#include "platform/palettepng.h"
#include "vga/palette.h"

namespace picture {

namespace {

struct Layout;

struct Reading {
  const std::uint8_t* data;
  std::size_t size, at;
  char error[128];
  Image* image;
  Bytes rows;  // decoded rows before alpha and grey are resolved
  png_uint_32 row_bytes;
  std::vector<png_bytep> row_pointers;
  // Set by `prepare` where each row goes into the picture as it is read:
  // `rows` then holds one row, not all of them.
  void (*take_row)(Reading&, const Layout&, png_uint_32 y) = nullptr;
};

void failed(png_structp png, png_const_charp message) {
  auto* r = static_cast<Reading*>(png_get_error_ptr(png));
  snprintf(r->error, sizeof r->error, "%s", message);
  png_longjmp(png, 1);
}

void warned(png_structp, png_const_charp) {}

void read_data(png_structp png, png_bytep out, png_size_t count) {
  auto* r = static_cast<Reading*>(png_get_io_ptr(png));
  if (r->size - r->at < count) png_error(png, "the file is cut short");
  memcpy(out, r->data + r->at, count);
  r->at += count;
}

// What the header says about the picture, for the caller to lay out.
struct Layout {
  png_uint_32 width = 0, height = 0;
  int depth = 0, type = 0, channels = 0;
  bool interlaced = false;
  png_color plte[256];  // copied: the library's own goes with its structures
  int entries = 0;
  // tRNS: the opacity of the first entries of a palette, or the one clear
  // grey level or colour of the other kinds.
  png_byte entry_alpha[256];
  int alpha_entries = 0;
  bool clear_colour = false;
  png_color_16 clear{};
};

// The tRNS chunk, copied out of the library's structures.
void read_transparency(png_structp png, png_infop info, Layout& layout) {
  png_bytep alpha = nullptr;
  int count = 0;
  png_color_16p colour = nullptr;
  if (!png_get_tRNS(png, info, &alpha, &count, &colour)) return;
  if (layout.type == PNG_COLOR_TYPE_PALETTE) {
    layout.alpha_entries = alpha ? (count < 256 ? count : 256) : 0;
    if (layout.alpha_entries) memcpy(layout.entry_alpha, alpha, layout.alpha_entries);
  } else if (colour) {
    layout.clear_colour = true;
    layout.clear = *colour;
  }
}

// Reads the header; then, once rows has room (sized by the caller via
// `prepare`), the whole picture. false with r.error on any failure.
bool decode(Reading& r, Layout& layout, bool (*prepare)(Reading&, const Layout&)) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, failed, warned);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &r, read_data);
  // A chunk is never larger than the file; a length that says more is cut
  // short anyway, and must not cost that much memory first.
  png_set_chunk_malloc_max(png, r.size + 4096);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_read_info(png, info);
  int interlace = 0;
  png_get_IHDR(png, info, &layout.width, &layout.height, &layout.depth, &layout.type, &interlace,
               nullptr, nullptr);
  if (layout.type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp plte = nullptr;
    int entries = 0;
    png_get_PLTE(png, info, &plte, &entries);
    layout.entries = plte ? (entries < 256 ? entries : 256) : 0;
    if (layout.entries) memcpy(layout.plte, plte, layout.entries * sizeof(png_color));
  }
  read_transparency(png, info, layout);
  bool indexed = layout.depth <= 8 &&
                 (layout.type == PNG_COLOR_TYPE_PALETTE || layout.type == PNG_COLOR_TYPE_GRAY);
  if (indexed) {
    png_set_packing(png);
  } else {
    png_set_scale_16(png);  // rounded to the nearest 8-bit value, not cut
    png_set_gray_to_rgb(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  layout.interlaced = interlace != PNG_INTERLACE_NONE;
  layout.channels = png_get_channels(png, info);
  r.row_bytes = static_cast<png_uint_32>(png_get_rowbytes(png, info));
  if (!prepare(r, layout)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  if (r.take_row) {
    for (png_uint_32 y = 0; y < layout.height; ++y) {
      png_read_row(png, r.rows.data(), nullptr);
      r.take_row(r, layout, y);
    }
  } else {
    for (png_uint_32 y = 0; y < layout.height; ++y) r.row_pointers[y] = &r.rows[y * r.row_bytes];
    png_read_image(png, r.row_pointers.data());
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// One decoded row of true colour into the picture (sized already): alpha
// composited over black, and the opacity of each pixel.
void convert_row(const Layout& layout, Image& image, png_uint_32 y, const std::uint8_t* in) {
  const std::size_t w = layout.width;
  const int n = layout.channels;  // 3, or 4 with alpha
  // The clear colour of tRNS at the 8 bits the rows were brought to: 16-bit
  // values rounded to the nearest, as the rows were.
  auto eight = [&](unsigned v) { return layout.depth == 16 ? (v * 255 + 32767) / 65535 : v; };
  const bool grey = !(layout.type & PNG_COLOR_MASK_COLOR);
  const unsigned clear[3] = {eight(grey ? layout.clear.gray : layout.clear.red),
                             eight(grey ? layout.clear.gray : layout.clear.green),
                             eight(grey ? layout.clear.gray : layout.clear.blue)};
  const bool keyed = layout.clear_colour && n == 3;
  std::uint8_t* out = &image.rgb[y * w * 3];
  std::uint8_t* opacity = &image.alpha[y * w];
  for (std::size_t x = 0; x < w; ++x, in += n, out += 3) {
    bool is_clear = keyed && in[0] == clear[0] && in[1] == clear[1] && in[2] == clear[2];
    unsigned alpha = n == 4 ? in[3] : is_clear ? 0 : 255;
    opacity[x] = static_cast<std::uint8_t>(alpha);
    // A clear colour of tRNS shows as it is, as before.
    unsigned shown = n == 4 ? alpha : 255;
    for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(in[c] * shown / 255);
  }
}

void truecolour_row(Reading& r, const Layout& layout, png_uint_32 y) {
  convert_row(layout, *r.image, y, r.rows.data());
}

bool prepare_rows(Reading& r, const Layout& layout) {
  std::string problem = size_problem(layout.width, layout.height);
  if (!problem.empty()) {
    snprintf(r.error, sizeof r.error, "%s", problem.c_str());
    return false;
  }
  const std::size_t w = layout.width, h = layout.height;
  // True colour that is not taken over as it is (alpha, a clear colour)
  // goes into the picture row by row, so that the rows and the picture
  // are not held at once.
  const bool plain = layout.channels == 3 && !layout.clear_colour && r.row_bytes == w * 3;
  if (layout.channels != 1 && !plain && !layout.interlaced) {
    r.image->rgb.assign(w * h * 3, 0);
    r.image->alpha.assign(w * h, 0);
    r.rows.assign(r.row_bytes, 0);
    r.take_row = truecolour_row;
    return true;
  }
  r.rows.assign(static_cast<std::size_t>(r.row_bytes) * h, 0);
  r.row_pointers.assign(h, nullptr);
  return true;
}

// libpng takes a chunk's length at its word and allocates that much for
// some chunks before it reads them; a length past the end of the file is
// caught here instead.
bool chunks_fit(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 8;
  while (at + 8 <= size) {
    std::size_t length = big_endian_32(data + at);
    if (length > size - at - 8) return false;
    if (memcmp(data + at + 4, "IEND", 4) == 0) return true;
    at += 12 + length;
  }
  return at <= size;
}

}  // namespace

bool decode_png_data(const std::uint8_t* data, std::size_t size, Image& image, std::string& why) {
  reset_image(image);
  Reading r{data, size, 0, {}, &image, {}, 0, {}};
  if (size > 8 && !chunks_fit(data, size)) {
    why = "the file is cut short";
    return false;
  }
  // The header's size before libpng sees it, so that a refusal names it
  // (libpng's own words for a size of 0 do not).
  if (size >= 24 && memcmp(data + 12, "IHDR", 4) == 0) {
    why = size_problem(big_endian_32(data + 16), big_endian_32(data + 20));
    if (!why.empty()) return false;
  }
  Layout layout;
  if (!decode(r, layout, prepare_rows)) {
    why = r.error[0] ? r.error : "it is no PNG file";
    return false;
  }
  const std::size_t w = layout.width, h = layout.height;
  image.width = static_cast<int>(w);
  image.height = static_cast<int>(h);
  if (layout.channels == 1) {
    image.indices.resize(w * h);
    for (std::size_t y = 0; y < h; ++y) memcpy(&image.indices[y * w], &r.rows[y * r.row_bytes], w);
    if (layout.type == PNG_COLOR_TYPE_PALETTE) {
      image.defined = layout.entries;
      for (int i = 0; i < image.defined; ++i) {
        image.palette[3 * i] = vga::six_bits(layout.plte[i].red);
        image.palette[3 * i + 1] = vga::six_bits(layout.plte[i].green);
        image.palette[3 * i + 2] = vga::six_bits(layout.plte[i].blue);
      }
    } else {
      const int levels = 1 << layout.depth;
      image.defined = levels;
      for (int i = 0; i < levels; ++i)
        memset(image.palette + 3 * i,
               vga::six_bits(static_cast<std::uint8_t>(i * 255 / (levels - 1))), 3);
    }
    // The opacity of each entry: from tRNS for a palette, the one clear
    // level of a grey picture.
    png_byte opacity[256];
    memset(opacity, 255, sizeof opacity);
    if (layout.type == PNG_COLOR_TYPE_PALETTE)
      memcpy(opacity, layout.entry_alpha, layout.alpha_entries);
    else if (layout.clear_colour && layout.clear.gray < 256)
      opacity[layout.clear.gray] = 0;
    if (layout.alpha_entries || layout.clear_colour) {
      image.alpha.resize(w * h);
      for (std::size_t i = 0; i < w * h; ++i) image.alpha[i] = opacity[image.indices[i]];
    }
    return true;
  }
  if (r.take_row) return true;
  // Plain rows are the picture already: taken over, not copied, so that a
  // large picture is not held twice.
  if (layout.channels == 3 && !layout.clear_colour && r.row_bytes == w * 3) {
    image.rgb = std::move(r.rows);
    return true;
  }
  image.rgb.resize(w * h * 3);
  image.alpha.resize(w * h);
  for (png_uint_32 y = 0; y < h; ++y) convert_row(layout, image, y, &r.rows[y * r.row_bytes]);
  return true;
}

Bytes encode_png_data(const std::uint8_t* picture, int width, int height,
                      const std::uint8_t* palette, std::string& why, int key) {
  Bytes out;
  png_color colours[256];
  static_assert(sizeof colours == vga::PALETTE_SIZE, "libpng's colours are bytes R, G, B");
  vga::palette_as_shown(palette, reinterpret_cast<std::uint8_t*>(colours), vga::UnusedEntry::Black);
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  out.reserve(std::min<std::size_t>(pixels, PICTURE_SIZE));
  if (!platform::encode_palette_png(picture, width, height, colours, out,
                                    entries_to_write(picture, pixels, palette), key)) {
    why = "the PNG library failed";
    out.clear();
  }
  return out;
}

}  // namespace picture
