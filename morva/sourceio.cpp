/*
 * Loads source pictures with their palettes, checks the names a run will write, and saves the
 * results. load_source records the files of each source in the run's state, and the target checks
 * later compare outputs against that record, so loading must come before saving. A raw pair, or
 * several outputs saved in place, is first written in full as pending files and then replaces the
 * old files in one commit. Single files in a picture or palette format are instead asked about and
 * written directly. The prompts and key reading that these paths share stand at the end.
 */
#include "morva/sourceio.h"

#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "picture/filenames.h"
#include "picture/formats.h"
#include "picture/lbm.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/keyboard.h"

namespace morva {

using picture::has_extension;
using picture::with_extension;
using platform::console_printf;
using platform::fatal;
namespace keycode = platform::keycode;
using platform::shown_name;

namespace {

// Files written whole one after another and then replaced as one: each
// pair's palette names the lock of its pair.
struct PendingFiles {
  // A deque, because `locked` and commit() hold pointers to its elements: adding at the end of a
  // deque leaves the existing elements where they are, while a vector could move them. `names`
  // runs parallel to `files`, one name per file.
  std::deque<platform::ReplacingFile> files;
  std::vector<std::string> names;
  std::vector<platform::ReplacingFile*> locked;

  // Writes a file's new content, short of replacing the old file (the
  // commit syncs them all at once); a failure ends the run.
  void prepare(const std::string& name, const std::uint8_t* data, std::size_t count, bool locks) {
    console_printf("\rCreating %s...", shown_name(name).c_str());
    platform::ReplacingFile& file = files.emplace_back();
    names.push_back(name);
    if (locks) locked.push_back(&file);
    if (!file.open(name) || !file.write(data, count) || !file.write_out())
      fatal("\rCan't create target file %s!\n\r", shown_name(name).c_str());
    console_printf("\r%s complete.  \n\r", shown_name(name).c_str());
  }

  // Replaces the old files; when one cannot be, none is and the run ends.
  void commit() {
    // The pointers are collected only now, when no further file will be added by this commit.
    std::vector<platform::ReplacingFile*> all;
    for (platform::ReplacingFile& file : files) all.push_back(&file);
    platform::ReplacingFile* failed = platform::commit_files(all, locked);
    if (!failed) return;
    // The failed file is found by its address, and its index gives the name for the message. The
    // loop has no bound of its own: it relies on commit_files returning one of the pointers it was
    // given.
    size_t index = 0;
    while (&files[index] != failed) ++index;
    fatal("\rCan't create target file %s!\n\r", shown_name(names[index]).c_str());
  }
};

// Writes the picture (unless refused) and the palette of one output into
// `pending`. A refused palette commits the picture alone and ends the run.
void prepare_pair(const MorvaState& s, const SaveNames& names, const picture::Image& picture,
                  const std::uint8_t* palette, std::size_t loaded, bool in_place,
                  PendingFiles& pending, picture::PictureFormat own = picture::PictureFormat::Raw) {
  // save_names leaves the palette name empty when one file holds both. This path asks even in
  // place, while a raw pair in place is written without a question.
  if (names.palette.empty()) {
    // The source's own file in its own format, palette inside: asked first.
    may_replace(names.picture.c_str(), OnRefusal::EndRun);
    std::string why;
    picture::Bytes file = picture::encode_picture(own, picture.indices.data(), picture.width,
                                                  picture.height, palette, why, s.key);
    if (file.empty())
      fatal("\rCan't create target file %s: %s!\n\r", shown_name(names.picture).c_str(),
            why.c_str());
    pending.prepare(names.picture, file.data(), file.size(), false);
    return;
  }
  const size_t before = pending.files.size();
  // In place the || stops before may_replace, so no prompt appears. A refused picture does not end
  // the run: the palette is still asked about and can be written alone.
  if (!names.picture.empty() &&
      (in_place || may_replace(names.picture.c_str(), OnRefusal::Return) == 1))
    pending.prepare(names.picture, picture.indices.data(), loaded, false);
  // Compares the count from before, because `pending` may already hold files of earlier outputs.
  const bool picture_written = pending.files.size() > before;
  if (!in_place) {
    // Refused or broken off at the palette's prompt, the picture goes ahead
    // alone: it was written before the question came.
    bool refused = false;
    // ESC or Ctrl-C at the prompt ends the run by an exception rather than a return value. It is
    // caught only to put the finished picture in place, then passed on so the run still ends. The
    // picture is files.back() because it was the last file prepared.
    try {
      refused = may_replace(names.palette.c_str(), OnRefusal::Return) == 0;
    } catch (const platform::ProgramExit&) {
      if (picture_written) pending.files.back().commit();
      throw;
    }
    if (refused) {
      if (picture_written) pending.commit();
      // The run ends with status 1 even though the picture was written, so the caller's own commit
      // is not reached.
      platform::exit_program(1);
    }
  }
  // The palette is prepared after its picture and is the only file that registers as a lock.
  pending.prepare(names.palette, palette, picture::PALETTE_SIZE, true);
}

// The replace prompt, then the file written whole; a refusal or a failure
// ends the run.
void write_asked(const std::string& name, const picture::Bytes& file) {
  may_replace(name.c_str(), OnRefusal::EndRun);
  platform::write_target(name, file.data(), file.size());
}

}  // namespace

void print_report(const picture::Report& report) {
  // Notes come out before the failure, since fatal does not return. The text goes through "%s" so
  // that a percent sign in it is not read as a format.
  for (const std::string& note : report.notes) platform::console_write(note);
  if (report.failed()) fatal("%s", report.failure.c_str());
}

// Returns 0 when nothing was loaded, which the callers turn into their own message naming the
// file; a failure in the report ends the run here instead. `read` may be null when the caller does
// not need that detail.
std::size_t load_palette_file(const char* name, std::uint8_t* palette, picture::PaletteRead* read) {
  picture::PaletteLoad loaded = picture::load_palette(name, palette);
  print_report(loaded.report);
  if (read) *read = loaded.read;
  return loaded.loaded;
}

// Encodes the whole file in memory before the replace question, so a picture that cannot be
// encoded ends the run without asking and without touching an old file. `compress` matters only
// for LBM.
void save_picture_file(const std::string& name, picture::PictureFormat format,
                       const picture::Image& picture, const std::uint8_t* palette, int compress,
                       int key) {
  std::string why;
  picture::Bytes file;
  if (format == picture::PictureFormat::Lbm) {
    if (compress) console_printf("\rEncoding...");
    file = picture::encode_lbm(picture.indices.data(), picture.width, picture.height, palette,
                               compress, key);
  } else {
    file = picture::encode_picture(format, picture.indices.data(), picture.width, picture.height,
                                   palette, why, key);
  }
  if (file.empty())
    fatal("\rCan't create target file %s: %s!\n\r", shown_name(name).c_str(), why.c_str());
  write_asked(name, file);
}

// As with pictures, the encoding comes first and empty bytes mean it failed; the question follows
// only for a file that is ready to write.
void save_palette_file(const std::string& name, const std::uint8_t* palette, bool jasc) {
  std::string why;
  picture::Bytes file = picture::encode_palette_file(name.c_str(), palette, jasc, why);
  if (file.empty())
    fatal("\rCan't create target file %s: %s!\n\r", shown_name(name).c_str(), why.c_str());
  write_asked(name, file);
}

// Reads a picture and its palette in a fixed order: name checks, picture, palette, then the key
// entry for raw pictures. The source is recorded in s.sources only at the end, after the checks
// that can end the run.
LoadedSource load_source(MorvaState& s, const char* name, const char* palette_name,
                         TrueColour truecolour) {
  platform::check_name(name);
  LoadedSource source;
  source.name = name;
  if (has_extension(source.name, "PAL")) fatal("\rPalette files cannot be loaded explicitly!\n\r");
  if (!platform::file_exists(source.name))
    fatal("\rFile %s is not found!\n\r", shown_name(source.name).c_str());
  // At least a 320x200 picture and its palette must fit.
  if (s.heap_left < picture::BLOCK_SIZE)
    fatal("\rNot enough memory to process the picture file!\n\r");

  console_printf("\rLoading... \b");
  // Only TrueColour::Keep passes a place for the true-colour data; otherwise the loader gets null.
  picture::LoadResult read = picture::load_source(
      source.name.c_str(), truecolour == TrueColour::Keep ? &source.truecolour : nullptr, s.key);
  print_report(read.report);
  source.picture = std::move(read.image);
  source.format = read.format;
  picture::Image& image = source.picture;
  const picture::PictureFormat format = source.format;
  const std::size_t loaded = read.loaded;
  // A palette named by the caller is loaded below for any format, replacing the one that came
  // inside the picture.
  if (palette_name) source.palette_name = palette_name;
  if (format != picture::PictureFormat::Raw) {
    // Any picture format brings its palette along, as LBM files do.
    source.palette_source = PaletteSource::Inside;
    // For a picture format the count is that of the decoded pixels, not of what was read from the
    // file; 0 still stands for a failed load and is tested below.
    source.loaded = loaded != 0 ? image.indices.size() : 0;
  } else {
    source.palette_source = PaletteSource::File;
    source.loaded = loaded;
    if (!palette_name) source.palette_name = with_extension(name, "PAL");
  }
  // With 0 loaded the run still goes on to the palette, so a missing palette file is reported
  // before the unreadable picture.
  if (image.indices.empty()) {
    // Nothing read: the block of an empty picture, for the messages below.
    image.width = picture::MAX_WIDTH;
    image.height = picture::MAX_HEIGHT;
    image.indices.assign(picture::PICTURE_SIZE, 0);
  }

  if (!source.palette_name.empty()) {
    platform::check_name(source.palette_name);
    if (load_palette_file(source.palette_name.c_str(), image.palette) == 0)
      fatal("\rCouldn't open palette file %s for %s!\n\r", shown_name(source.palette_name).c_str(),
            shown_name(source.name).c_str());
  }
  if (source.loaded == 0) fatal("\rCouldn't open file %s!\n\r", shown_name(source.name).c_str());
  // A raw picture's palette has only now come: its key entry is given here.
  if (source.palette_source == PaletteSource::File && s.key >= 0)
    picture::key_entry(image.indices.data(), source.loaded, image.palette, nullptr, s.key);
  // check_sources compares outputs with this record. The palette name stays empty for a picture
  // that brought its own palette.
  s.sources.push_back({source.name, source.palette_source == PaletteSource::File
                                        ? source.palette_name
                                        : std::string()});
  return source;
}

// A picture of MAX_WIDTH is saved in place as raw pixels and a palette file, whatever it was read
// from. Other widths keep the format they were read in, because a raw file does not store a width.
picture::PictureFormat in_place_format(const picture::Image& picture, picture::PictureFormat read) {
  return picture.width == picture::MAX_WIDTH ? picture::PictureFormat::Raw : read;
}

// Judges by the target's name: a name that stands for a picture format passes at any width, a raw
// one only at MAX_WIDTH.
void check_raw_target(const picture::Image& picture, const std::string& target) {
  if (picture.width == picture::MAX_WIDTH ||
      picture::format_of_name(target.c_str()) != picture::PictureFormat::Raw)
    return;
  fatal(
      "\rTarget %s would be a raw file, which cannot keep the width of a picture %d pixels "
      "wide: name a /PNG or /LBM target!\n\r",
      shown_name(target).c_str(), picture.width);
}

SaveNames save_names(const std::string& name, PaletteSource source, SaveTarget target,
                     SaveContent content, picture::PictureFormat own) {
  SaveNames names;
  if (content == SaveContent::PictureAndPalette && target == SaveTarget::InPlace &&
      own != picture::PictureFormat::Raw)
    return {name, ""};
  // A typed target in a picture format holds its palette.
  if (content == SaveContent::PictureAndPalette && target == SaveTarget::Typed &&
      picture::format_of_name(name.c_str()) != picture::PictureFormat::Raw)
    return {name, ""};
  if (content == SaveContent::PictureAndPalette)
    names.picture = source == PaletteSource::Inside && target == SaveTarget::InPlace
                        ? with_extension(name, "RAW")
                        : name;
  names.palette = with_extension(name, "PAL");
  return names;
}

// Ends the run when an output would overwrite a source, unless the output is exactly that source's
// own files. Names are compared by the place they would be written to, so different spellings of
// one place can match. With a source A.RAW and A.PAL, writing both or A.PAL alone is allowed, but
// B.RAW with A.PAL is refused.
void check_sources(const MorvaState& s, const SaveNames& output) {
  auto place = [](const std::string& name) {
    return name.empty() ? std::string() : platform::written_place(name);
  };
  const std::string picture = place(output.picture), palette = place(output.palette);
  const std::string* target = nullptr;
  const std::string* source = nullptr;
  // A clash is only noted in the loop and reported after it, because a later source may turn out
  // to be the output's own and make the write legitimate.
  for (const SaveNames& from : s.sources) {
    const std::string from_picture = place(from.picture), from_palette = place(from.palette);
    // In place: the output is this source's own files, its palette file
    // too when it has one.
    if ((picture.empty() || picture == from_picture) &&
        (palette.empty() ? from_palette.empty() : palette == from_palette))
      return;
    for (const std::string* written : {&output.picture, &output.palette}) {
      const std::string& at = written == &output.picture ? picture : palette;
      // The first clash found is kept for the message; later ones are passed over.
      if (at.empty() || target) continue;
      if (at == from_picture) target = written, source = &from.picture;
      if (at == from_palette) target = written, source = &from.palette;
    }
  }
  if (target)
    fatal("\rTarget %s would write over the source file %s!\n\r", shown_name(*target).c_str(),
          shown_name(*source).c_str());
}

// Called before any output is opened, so a bad name or a clash ends the run with nothing written.
// The outputs of one run are checked together, since two of them can collide although each is fine
// alone.
void check_targets(const MorvaState& s, std::span<const SaveNames> outputs) {
  std::vector<const std::string*> all;
  for (const SaveNames& output : outputs) {
    if (!output.picture.empty()) {
      platform::check_name(output.picture);
      const std::string problem = picture::picture_target_problem(output.picture);
      if (!problem.empty()) fatal("%s", problem.c_str());
      all.push_back(&output.picture);
    }
    if (output.palette.empty()) continue;
    platform::check_name(output.palette);
    all.push_back(&output.palette);
  }
  // j starts behind i, so each pair is compared once and no name with itself.
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j)
      if (platform::same_file(*all[i], *all[j])) {
        std::string first = shown_name(*all[i]), second = shown_name(*all[j]);
        // Equal names mean one target given twice; different ones that reach the same file need
        // both names in the message.
        if (first == second) fatal("\rTarget %s would be written twice!\n\r", first.c_str());
        fatal("\rTargets %s and %s are the same file!\n\r", first.c_str(), second.c_str());
      }
  for (const SaveNames& output : outputs) check_sources(s, output);
}

// Saves one output by one of two routes: a typed target in a picture format becomes a single file
// with the palette inside, and the rest goes through save_names and the pending files. On the
// second route the name checks come before prepare_pair, which already creates files.
void save_picture_and_palette(const MorvaState& s, const std::string& name,
                              const picture::Image& picture, const std::uint8_t* palette,
                              PaletteSource source, SaveTarget target, SaveContent content,
                              std::size_t loaded, picture::PictureFormat read_as) {
  // A typed target named as a picture format gets that format, palette
  // inside; in place, a picture-format source becomes a raw pair below.
  picture::PictureFormat format = picture::format_of_name(name.c_str());
  if (content == SaveContent::PictureAndPalette && target == SaveTarget::Typed &&
      format != picture::PictureFormat::Raw) {
    platform::check_name(name);
    check_sources(s, {name, ""});
    save_picture_file(name, format, picture, palette, 1, s.key);
    return;
  }
  // A typed target that gets here is raw or a palette alone, so only a save in place can keep the
  // format that was read.
  const picture::PictureFormat own = target == SaveTarget::InPlace
                                         ? in_place_format(picture, read_as)
                                         : picture::PictureFormat::Raw;
  if (target == SaveTarget::Typed && content == SaveContent::PictureAndPalette)
    check_raw_target(picture, name);
  const SaveNames names = save_names(name, source, target, content, own);
  check_targets(s, {names});
  PendingFiles pending;
  prepare_pair(s, names, picture, palette, loaded, target == SaveTarget::InPlace, pending, own);
  pending.commit();
}

// Saves several outputs as one step. All of them are prepared before the single commit, so a
// failure while writing the second leaves the old files of the first unreplaced.
void save_in_place(const MorvaState& s, std::initializer_list<InPlaceSave> saves) {
  std::vector<SaveNames> all;
  for (const InPlaceSave& save : saves)
    all.push_back(save_names(save.name, save.source, SaveTarget::InPlace, save.content, save.own));
  check_targets(s, all);
  PendingFiles pending;
  size_t i = 0;
  // `all` was filled in the order of `saves`, so i picks the names belonging to each save.
  for (const InPlaceSave& save : saves)
    prepare_pair(s, all[i++], *save.picture, save.palette, save.loaded, true, pending, save.own);
  pending.commit();
}

// Returns 1 when the file does not exist or the user agrees, and 0 only for a refusal with
// OnRefusal::Return. With EndRun a refusal ends the run with status 1. ESC and Ctrl-C do not count
// as a refusal: get_answer ends the run on them in both modes.
int may_replace(const char* name, OnRefusal refusal) {
  if (!platform::file_exists(name)) return 1;
  console_printf("\rA file by the name %s already exists! Replace? (Y/N)",
                 shown_name(name).c_str());
  int key = get_answer();
  if (key == 'Y' || key == 'y') {
    console_printf("\r");
    platform::console_clear_to_end_of_line();
    return 1;
  }
  console_printf(" N\n\r");
  if (refusal == OnRefusal::EndRun) platform::exit_program(1);
  return 0;
}

int read_key_or_break(UserBreak user_break) {
  int key = platform::read_raw_key();
  // A first code of 0 announces an extended key, such as an arrow, whose real code is the next one
  // read; both reads are needed or the second code would pass for a key of its own.
  if (key == 0) key = extended_key(platform::read_raw_key());
  // With UserBreak::Off these two keys are returned like the others, and the caller decides what
  // they mean.
  if (user_break == UserBreak::Allowed && (key == keycode::Esc || key == keycode::CtrlC))
    fatal("\r\nUser break!\n\r");
  return key;
}

// When the run answers yes to everything, the keyboard is not read at all, so no key can break off
// the run here.
int get_answer() { return platform::answering_yes() ? 'Y' : read_key_or_break(UserBreak::Allowed); }

}  // namespace morva
