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

using picture::hasextension;
using picture::withextension;
using platform::cprintf;
using platform::fatal;
namespace keycode = platform::keycode;
using platform::shownname;

namespace {

// Files written whole one after another and then replaced as one: each
// pair's palette names the lock of its pair.
struct PendingFiles {
  std::deque<platform::ReplacingFile> files;
  std::vector<std::string> names;
  std::vector<platform::ReplacingFile*> locked;

  // Writes a file's new content, short of replacing the old file (the
  // commit syncs them all at once); a failure ends the run.
  void prepare(const std::string& name, const std::uint8_t* data, std::size_t count, bool locks) {
    cprintf("\rCreating %s...", shownname(name).c_str());
    platform::ReplacingFile& file = files.emplace_back();
    names.push_back(name);
    if (locks) locked.push_back(&file);
    if (!file.open(name) || !file.write(data, count) || !file.write_out())
      fatal("\rCan't create target file %s!\n\r", shownname(name).c_str());
    cprintf("\r%s complete.  \n\r", shownname(name).c_str());
  }

  // Replaces the old files; when one cannot be, none is and the run ends.
  void commit() {
    std::vector<platform::ReplacingFile*> all;
    for (platform::ReplacingFile& file : files) all.push_back(&file);
    platform::ReplacingFile* failed = platform::commitfiles(all, locked);
    if (!failed) return;
    size_t index = 0;
    while (&files[index] != failed) ++index;
    fatal("\rCan't create target file %s!\n\r", shownname(names[index]).c_str());
  }
};

// Writes the picture (unless refused) and the palette of one output into
// `pending`. A refused palette commits the picture alone and ends the run.
void preparepair(const MorvaState& s, const SaveNames& names, const picture::Image& picture,
                 const std::uint8_t* palette, std::size_t loaded, bool inplace,
                 PendingFiles& pending, picture::PictureFormat own = picture::PictureFormat::Raw) {
  if (names.palette.empty()) {
    // The source's own file in its own format, palette inside: asked first.
    testexistence(names.picture.c_str(), OnRefusal::EndRun);
    std::string why;
    picture::Bytes file = picture::encodepicture(own, picture.indices.data(), picture.width,
                                                 picture.height, palette, why, s.key);
    if (file.empty())
      fatal("\rCan't create target file %s: %s!\n\r", shownname(names.picture).c_str(),
            why.c_str());
    pending.prepare(names.picture, file.data(), file.size(), false);
    return;
  }
  const size_t before = pending.files.size();
  if (!names.picture.empty() &&
      (inplace || testexistence(names.picture.c_str(), OnRefusal::Return) == 1))
    pending.prepare(names.picture, picture.indices.data(), loaded, false);
  const bool picturewritten = pending.files.size() > before;
  if (!inplace) {
    // Refused or broken off at the palette's prompt, the picture goes ahead
    // alone: it was written before the question came.
    bool refused = false;
    try {
      refused = testexistence(names.palette.c_str(), OnRefusal::Return) == 0;
    } catch (const platform::ProgramExit&) {
      if (picturewritten) pending.files.back().commit();
      throw;
    }
    if (refused) {
      if (picturewritten) pending.commit();
      platform::exitprogram(1);
    }
  }
  pending.prepare(names.palette, palette, picture::PALSIZE, true);
}

// The replace prompt, then the file written whole; a refusal or a failure
// ends the run.
void writeasked(const std::string& name, const picture::Bytes& file) {
  testexistence(name.c_str(), OnRefusal::EndRun);
  platform::write_target(name, file.data(), file.size());
}

}  // namespace

void print_report(const picture::Report& report) {
  for (const std::string& note : report.notes) platform::cputs(note);
  if (report.failed()) fatal("%s", report.failure.c_str());
}

std::size_t load_palette_file(const char* name, std::uint8_t* palette, picture::PaletteRead* read) {
  picture::PaletteLoad loaded = picture::load_palette(name, palette);
  print_report(loaded.report);
  if (read) *read = loaded.read;
  return loaded.loaded;
}

void save_picture_file(const std::string& name, picture::PictureFormat format,
                       const picture::Image& picture, const std::uint8_t* palette, int compress,
                       int key) {
  std::string why;
  picture::Bytes file;
  if (format == picture::PictureFormat::Lbm) {
    if (compress) cprintf("\rEncoding...");
    file = picture::LbmEncode(picture.indices.data(), picture.width, picture.height, palette,
                              compress, key);
  } else {
    file = picture::encodepicture(format, picture.indices.data(), picture.width, picture.height,
                                  palette, why, key);
  }
  if (file.empty())
    fatal("\rCan't create target file %s: %s!\n\r", shownname(name).c_str(), why.c_str());
  writeasked(name, file);
}

void save_palette_file(const std::string& name, const std::uint8_t* palette, bool jasc) {
  std::string why;
  picture::Bytes file = picture::encode_palette_file(name.c_str(), palette, jasc, why);
  if (file.empty())
    fatal("\rCan't create target file %s: %s!\n\r", shownname(name).c_str(), why.c_str());
  writeasked(name, file);
}

LoadedSource loadsource(MorvaState& s, const char* name, const char* palettename,
                        TrueColour truecolour) {
  platform::checkname(name);
  LoadedSource source;
  source.name = name;
  if (hasextension(source.name, "PAL")) fatal("\rPalette files cannot be loaded explicitly!\n\r");
  if (!platform::fileexists(source.name))
    fatal("\rFile %s is not found!\n\r", shownname(source.name).c_str());
  // At least a 320x200 picture and its palette must fit.
  if (s.heapleft < picture::BLOCKSIZE)
    fatal("\rNot enough memory to process the picture file!\n\r");

  cprintf("\rLoading... \b");
  picture::LoadResult read = picture::load_source(
      source.name.c_str(), truecolour == TrueColour::Keep ? &source.truecolour : nullptr, s.key);
  print_report(read.report);
  source.picture = std::move(read.image);
  source.format = read.format;
  picture::Image& image = source.picture;
  const picture::PictureFormat format = source.format;
  const std::size_t loaded = read.loaded;
  if (palettename) source.palette_name = palettename;
  if (format != picture::PictureFormat::Raw) {
    // Any picture format brings its palette along, as LBM files do.
    source.palette_source = PaletteSource::Inside;
    source.loaded = loaded != 0 ? image.indices.size() : 0;
  } else {
    source.palette_source = PaletteSource::File;
    source.loaded = loaded;
    if (!palettename) source.palette_name = withextension(name, "PAL");
  }
  if (image.indices.empty()) {
    // Nothing read: the block of an empty picture, for the messages below.
    image.width = picture::MAXWIDTH;
    image.height = picture::MAXHEIGHT;
    image.indices.assign(picture::PICSIZE, 0);
  }

  if (!source.palette_name.empty()) {
    platform::checkname(source.palette_name);
    if (load_palette_file(source.palette_name.c_str(), image.palette) == 0)
      fatal("\rCouldn't open palette file %s for %s!\n\r", shownname(source.palette_name).c_str(),
            shownname(source.name).c_str());
  }
  if (source.loaded == 0) fatal("\rCouldn't open file %s!\n\r", shownname(source.name).c_str());
  // A raw picture's palette has only now come: its key entry is given here.
  if (source.palette_source == PaletteSource::File && s.key >= 0)
    picture::keyentry(image.indices.data(), source.loaded, image.palette, nullptr, s.key);
  s.sources.push_back({source.name, source.palette_source == PaletteSource::File
                                        ? source.palette_name
                                        : std::string()});
  return source;
}

picture::PictureFormat inplaceformat(const picture::Image& picture, picture::PictureFormat read) {
  return picture.width == picture::MAXWIDTH ? picture::PictureFormat::Raw : read;
}

void checkrawtarget(const picture::Image& picture, const std::string& target) {
  if (picture.width == picture::MAXWIDTH ||
      picture::formatofname(target.c_str()) != picture::PictureFormat::Raw)
    return;
  fatal(
      "\rTarget %s would be a raw file, which cannot keep the width of a picture %d pixels "
      "wide: name a /PNG or /LBM target!\n\r",
      shownname(target).c_str(), picture.width);
}

SaveNames savenames(const std::string& name, PaletteSource source, SaveTarget target,
                    SaveContent content, picture::PictureFormat own) {
  SaveNames names;
  if (content == SaveContent::PictureAndPalette && target == SaveTarget::InPlace &&
      own != picture::PictureFormat::Raw)
    return {name, ""};
  // A typed target in a picture format holds its palette.
  if (content == SaveContent::PictureAndPalette && target == SaveTarget::Typed &&
      picture::formatofname(name.c_str()) != picture::PictureFormat::Raw)
    return {name, ""};
  if (content == SaveContent::PictureAndPalette)
    names.picture = source == PaletteSource::Inside && target == SaveTarget::InPlace
                        ? withextension(name, "RAW")
                        : name;
  names.palette = withextension(name, "PAL");
  return names;
}

void checksources(const MorvaState& s, const SaveNames& output) {
  auto place = [](const std::string& name) {
    return name.empty() ? std::string() : platform::writtenplace(name);
  };
  const std::string picture = place(output.picture), palette = place(output.palette);
  const std::string* target = nullptr;
  const std::string* source = nullptr;
  for (const SaveNames& from : s.sources) {
    const std::string frompicture = place(from.picture), frompalette = place(from.palette);
    // In place: the output is this source's own files, its palette file
    // too when it has one.
    if ((picture.empty() || picture == frompicture) &&
        (palette.empty() ? frompalette.empty() : palette == frompalette))
      return;
    for (const std::string* written : {&output.picture, &output.palette}) {
      const std::string& at = written == &output.picture ? picture : palette;
      if (at.empty() || target) continue;
      if (at == frompicture) target = written, source = &from.picture;
      if (at == frompalette) target = written, source = &from.palette;
    }
  }
  if (target)
    fatal("\rTarget %s would write over the source file %s!\n\r", shownname(*target).c_str(),
          shownname(*source).c_str());
}

void checktargets(const MorvaState& s, std::span<const SaveNames> outputs) {
  std::vector<const std::string*> all;
  for (const SaveNames& output : outputs) {
    if (!output.picture.empty()) {
      platform::checkname(output.picture);
      const std::string problem = picture::picture_target_problem(output.picture);
      if (!problem.empty()) fatal("%s", problem.c_str());
      all.push_back(&output.picture);
    }
    if (output.palette.empty()) continue;
    platform::checkname(output.palette);
    all.push_back(&output.palette);
  }
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j)
      if (platform::samefile(*all[i], *all[j])) {
        std::string first = shownname(*all[i]), second = shownname(*all[j]);
        if (first == second) fatal("\rTarget %s would be written twice!\n\r", first.c_str());
        fatal("\rTargets %s and %s are the same file!\n\r", first.c_str(), second.c_str());
      }
  for (const SaveNames& output : outputs) checksources(s, output);
}

void savepicandpal(const MorvaState& s, const std::string& name, const picture::Image& picture,
                   const std::uint8_t* palette, PaletteSource source, SaveTarget target,
                   SaveContent content, std::size_t loaded, picture::PictureFormat readas) {
  // A typed target named as a picture format gets that format, palette
  // inside; in place, a picture-format source becomes a raw pair below.
  picture::PictureFormat format = picture::formatofname(name.c_str());
  if (content == SaveContent::PictureAndPalette && target == SaveTarget::Typed &&
      format != picture::PictureFormat::Raw) {
    platform::checkname(name);
    checksources(s, {name, ""});
    save_picture_file(name, format, picture, palette, 1, s.key);
    return;
  }
  const picture::PictureFormat own =
      target == SaveTarget::InPlace ? inplaceformat(picture, readas) : picture::PictureFormat::Raw;
  if (target == SaveTarget::Typed && content == SaveContent::PictureAndPalette)
    checkrawtarget(picture, name);
  const SaveNames names = savenames(name, source, target, content, own);
  checktargets(s, {names});
  PendingFiles pending;
  preparepair(s, names, picture, palette, loaded, target == SaveTarget::InPlace, pending, own);
  pending.commit();
}

void saveinplace(const MorvaState& s, std::initializer_list<InPlaceSave> saves) {
  std::vector<SaveNames> all;
  for (const InPlaceSave& save : saves)
    all.push_back(savenames(save.name, save.source, SaveTarget::InPlace, save.content, save.own));
  checktargets(s, all);
  PendingFiles pending;
  size_t i = 0;
  for (const InPlaceSave& save : saves)
    preparepair(s, all[i++], *save.picture, save.palette, save.loaded, true, pending, save.own);
  pending.commit();
}

int testexistence(const char* name, OnRefusal refusal) {
  if (!platform::fileexists(name)) return 1;
  cprintf("\rA file by the name %s already exists! Replace? (Y/N)", shownname(name).c_str());
  int key = getanswer();
  if (key == 'Y' || key == 'y') {
    cprintf("\r");
    platform::clreol();
    return 1;
  }
  cprintf(" N\n\r");
  if (refusal == OnRefusal::EndRun) platform::exitprogram(1);
  return 0;
}

int getkb(UserBreak userbreak) {
  int key = platform::getch();
  if (key == 0) key = extendedkey(platform::getch());
  if (userbreak == UserBreak::Allowed && (key == keycode::Esc || key == keycode::CtrlC))
    fatal("\r\nUser break!\n\r");
  return key;
}

int getanswer() { return platform::answeringyes() ? 'Y' : getkb(UserBreak::Allowed); }

}  // namespace morva
