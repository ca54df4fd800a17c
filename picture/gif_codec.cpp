// GIF files through giflib.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "picture/codecs.h"
#include "picture/rawfiles.h"
#include "vga/palette.h"

namespace picture {

namespace {

struct Source {
  const std::uint8_t* data;
  std::size_t size, at;
};

int read_data(GifFileType* file, GifByteType* out, int count) {
  auto* s = static_cast<Source*>(file->UserData);
  std::size_t n = std::min<std::size_t>(count > 0 ? count : 0, s->size - s->at);
  if (n) memcpy(out, s->data + s->at, n);
  s->at += n;
  return static_cast<int>(n);
}

int write_data(GifFileType* file, const GifByteType* data, int count) {
  static_cast<Bytes*>(file->UserData)
      ->insert(static_cast<Bytes*>(file->UserData)->end(), data, data + count);
  return count;
}

// Closes the file on every way out.
struct Open {
  GifFileType* file;
  ~Open() {
    int error = 0;
    if (file) DGifCloseFile(file, &error);
  }
};

std::string reason(int error) {
  const char* text = GifErrorString(error);
  std::string why = text ? text : "it is no GIF file";
  // giflib's texts begin with "Failed to read ..." and such; keep them readable.
  if (!why.empty()) why[0] = static_cast<char>(tolower(static_cast<unsigned char>(why[0])));
  while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
  return why;
}

}  // namespace

bool decode_gif(const std::uint8_t* data, std::size_t size, Image& image, std::string& why) {
  reset_image(image);
  Source source{data, size, 0};
  int error = 0;
  Open gif{DGifOpen(&source, read_data, &error)};
  if (!gif.file) {
    why = reason(error);
    return false;
  }
  GifFileType* f = gif.file;
  why = size_problem(f->SWidth, f->SHeight);
  if (!why.empty()) return false;
  const int w = f->SWidth, h = f->SHeight;

  GifRecordType record;
  int transparent = -1;
  do {
    if (DGifGetRecordType(f, &record) == GIF_ERROR) {
      why = reason(f->Error);
      return false;
    }
    if (record == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* block = nullptr;
      if (DGifGetExtension(f, &code, &block) == GIF_ERROR) {
        why = reason(f->Error);
        return false;
      }
      // A graphic control block before the picture names its clear index.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1))
        transparent = block[4];
      while (block) {
        if (DGifGetExtensionNext(f, &block) == GIF_ERROR) {
          why = reason(f->Error);
          return false;
        }
      }
    }
  } while (record != IMAGE_DESC_RECORD_TYPE && record != TERMINATE_RECORD_TYPE);
  if (record != IMAGE_DESC_RECORD_TYPE) {
    why = "it holds no picture";
    return false;
  }
  if (DGifGetImageDesc(f) == GIF_ERROR) {
    why = reason(f->Error);
    return false;
  }
  const GifImageDesc& frame = f->Image;
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : f->SColorMap;
  if (!map || map->ColorCount <= 0 || !map->Colors) {
    why = "it has no color table";
    return false;
  }
  // Frames larger than any screen read here are refused by their size too,
  // so a hostile header cannot make the decoder work on for long.
  why = size_problem(frame.Width, frame.Height);
  if (!why.empty()) {
    why = "its first frame: " + why;
    return false;
  }
  image.defined = std::min(map->ColorCount, 256);
  for (int i = 0; i < image.defined; ++i) {
    image.palette[3 * i] = vga::six_bits(map->Colors[i].Red);
    image.palette[3 * i + 1] = vga::six_bits(map->Colors[i].Green);
    image.palette[3 * i + 2] = vga::six_bits(map->Colors[i].Blue);
  }
  image.width = w;
  image.height = h;
  // Screen outside the frame: the background colour of the global table.
  std::uint8_t background = f->SColorMap && f->SBackGroundColor < 256
                                ? static_cast<std::uint8_t>(f->SBackGroundColor)
                                : 0;
  image.indices.assign(static_cast<std::size_t>(w) * h, background);

  // Rows in the order the file holds them: interlaced files in four passes.
  Bytes line(frame.Width);
  const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
  const int passes = frame.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    int start = frame.Interlace ? starts[pass] : 0, step = frame.Interlace ? steps[pass] : 1;
    for (int y = start; y < frame.Height; y += step) {
      if (DGifGetLine(f, line.data(), frame.Width) == GIF_ERROR) {
        why = reason(f->Error);
        return false;
      }
      long sy = static_cast<long>(frame.Top) + y;
      if (sy < 0 || sy >= h) continue;
      for (int x = 0; x < frame.Width; ++x) {
        long sx = static_cast<long>(frame.Left) + x;
        if (sx >= 0 && sx < w) image.indices[sy * w + sx] = line[x];
      }
    }
  }
  // The table's size is a power of two: black entries behind the colours
  // in use are padding.
  drop_padding(image);
  if (transparent >= 0) {
    image.alpha.resize(image.indices.size());
    for (std::size_t i = 0; i < image.indices.size(); ++i)
      image.alpha[i] = image.indices[i] == transparent ? 0 : 255;
  }
  return true;
}

Bytes encode_gif(const std::uint8_t* picture, int width, int height, const std::uint8_t* palette,
                 std::string& why, int key) {
  Bytes out;
  GifColorType colours[256];
  static_assert(sizeof colours == vga::PALETTE_SIZE, "giflib's colours are bytes R, G, B");
  vga::palette_as_shown(palette, reinterpret_cast<std::uint8_t*>(colours), vga::UnusedEntry::Black);
  // The table's size is a power of two: the smallest that holds the
  // entries, padded with black.
  const int entries = entries_to_write(picture, static_cast<std::size_t>(width) * height, palette);
  int table_size = 2;
  while (table_size < entries) table_size *= 2;
  int error = 0;
  GifFileType* f = EGifOpen(&out, write_data, &error);
  ColorMapObject* map = f ? GifMakeMapObject(table_size, colours) : nullptr;
  // The key entry is marked clear by a graphic control block, which GIF89a has.
  const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(key)};
  if (f && key >= 0) EGifSetGifVersion(f, true);
  bool ok = f && map && EGifPutScreenDesc(f, width, height, 8, 0, map) != GIF_ERROR &&
            (key < 0 || EGifPutExtension(f, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_ERROR) &&
            EGifPutImageDesc(f, 0, 0, width, height, false, nullptr) != GIF_ERROR;
  for (int y = 0; ok && y < height; ++y)
    ok = EGifPutLine(f, const_cast<GifPixelType*>(picture + static_cast<std::size_t>(y) * width),
                     width) != GIF_ERROR;
  if (map) GifFreeMapObject(map);
  if (f && EGifCloseFile(f, &error) == GIF_ERROR) ok = false;
  if (!ok) {
    why = "the GIF library failed";
    out.clear();
  }
  return out;
}

}  // namespace picture
