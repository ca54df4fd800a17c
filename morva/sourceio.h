// Loading the source, saving pictures and palettes, the replace prompt and
// the key reader with its user break.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "morva/state.h"
#include "morva/tables.h"
#include "picture/formats.h"
#include "picture/image.h"

namespace morva {

// A source as load_source read it.
struct LoadedSource {
  // At its own size, its palette in the image's.
  picture::Image picture;
  PaletteSource palette_source = PaletteSource::File;
  // What it was read as: a picture not 320 pixels wide is written back in
  // it, as a raw file cannot keep its width.
  picture::PictureFormat format = picture::PictureFormat::Raw;
  // Picture bytes: a raw file's length, or its width times its height.
  std::size_t loaded = 0;
  // The name as typed, and the palette file read for it (empty when the
  // picture carried the palette and none was named), case kept.
  std::string name, palette_name;
  // A true-colour source's own pixels, when load_source was asked to keep
  // them (for /F) instead of quantizing; else empty.
  picture::TrueColour truecolour;
};

enum class TrueColour { Quantize, Keep };

// Reads a raw picture with its palette file, or a picture file, and adds its
// files to the run's sources. The palette comes from `palette_name` when it is
// given (a view's second file), else from beside a raw source (its stem with
// ".pal", in its case) or from inside a picture file.
LoadedSource load_source(MorvaState& s, const char* name, const char* palette_name = nullptr,
                         TrueColour truecolour = TrueColour::Quantize);

// Prints a loader's notes in order, then ends the run with its failure,
// if it has one.
void print_report(const picture::Report& report);

// Reads a palette file of any kind into palette as picture::load_palette
// does, its notes printed; a file that holds no palette ends the run.
// Returns the bytes read, 0 when the file cannot be opened or is empty.
// `read`, when given, learns what the file was read as.
std::size_t load_palette_file(const char* name, std::uint8_t* palette,
                              picture::PaletteRead* read = nullptr);

// Writes the picture in a picture format (not raw), palette inside: an LBM
// packed when compress is non-zero, and then announced with "Encoding...".
// The replace prompt comes once the file is built, its refusal ends the
// run, and so does every failure. A key entry as picture::encode_picture.
void save_picture_file(const std::string& name, picture::PictureFormat format,
                       const picture::Image& picture, const std::uint8_t* palette, int compress,
                       int key);

// Writes the palette alone as picture::encode_palette_file builds it, after
// the replace prompt; a refusal or a failure ends the run.
void save_palette_file(const std::string& name, const std::uint8_t* palette, bool jasc);

// Whose names save_picture_and_palette writes under: the source's own (an LBM source's
// picture as ".RAW"), replaced without asking, or a target typed by the user.
enum class SaveTarget { Typed, InPlace };
enum class SaveContent { PictureAndPalette, PaletteOnly };

// The files save_picture_and_palette writes: the picture (none for PaletteOnly) and
// the palette, the stem of `name` with ".pal". In place, a picture that a
// raw file cannot hold (`own` is the format it was read in, Raw when a raw
// file can) is its source's file alone; else the picture of a source that
// carried its palette (PaletteSource::Inside) is the stem with ".RAW".
SaveNames save_names(const std::string& name, PaletteSource source, SaveTarget target,
                     SaveContent content, picture::PictureFormat own = picture::PictureFormat::Raw);

// The format a picture is written back in, in place: Raw when it is 320
// pixels wide, else the one it was read in.
picture::PictureFormat in_place_format(const picture::Image& picture, picture::PictureFormat read);

// Refuses a raw target for a picture that is not 320 pixels wide, before
// anything is written.
void check_raw_target(const picture::Image& picture, const std::string& target);

// Refuses, before anything is written, outputs that would write over each
// other: a picture target with a palette's extension, or two outputs that
// are the same file; and each output as check_sources does.
void check_targets(const MorvaState& s, std::span<const SaveNames> outputs);
inline void check_targets(const MorvaState& s, std::initializer_list<SaveNames> outputs) {
  check_targets(s, std::span<const SaveNames>(outputs.begin(), outputs.size()));
}

// Refuses an output that would write over a source's file (through a
// symbolic link, say), unless the output is that source's own files in
// place. A single file (a picture-format target, a conversion) is given as
// the picture alone.
void check_sources(const MorvaState& s, const SaveNames& output);

// Writes the picture and the palette as a pair: the old files are
// replaced together or not at all. A refused palette still lets the
// picture be written (and then ends the run). `loaded`: the picture bytes a
// raw file gets; `read_as`: the format the source was read in, for a save in
// place.
void save_picture_and_palette(const MorvaState& s, const std::string& name,
                              const picture::Image& picture, const std::uint8_t* palette,
                              PaletteSource source, SaveTarget target, SaveContent content,
                              std::size_t loaded, picture::PictureFormat read_as);

// One source's own files for save_in_place: `loaded` picture bytes of a raw
// one, or the picture in `own`, its source's format.
struct InPlaceSave {
  std::string name;
  const picture::Image* picture;
  const std::uint8_t* palette;
  PaletteSource source;
  SaveContent content;
  std::size_t loaded;
  picture::PictureFormat own = picture::PictureFormat::Raw;
};
// Rewrites several sources' own files, all replaced as one commit.
void save_in_place(const MorvaState& s, std::initializer_list<InPlaceSave> saves);

// What a refused replacement does: may_replace returns 0, or the run ends.
enum class OnRefusal { Return, EndRun };

// 1 when the file does not exist or may be replaced; 0 on a refusal.
int may_replace(const char* name, OnRefusal refusal);

// Whether ESC and Ctrl-C end the run as a user break, or read as keys.
enum class UserBreak { Off, Allowed };

// One key: a character code, or extended_key(scan code).
int read_key_or_break(UserBreak user_break);
// The key that answers a yes/no question: Y in a run that answers every
// question (/Y), else a key read with the user break allowed.
int get_answer();
constexpr int extended_key(int scan) { return 256 + scan; }

}  // namespace morva
