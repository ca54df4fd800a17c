#include "morva/sourceio.h"

#include <cstring>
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

// Writes a file's new content, short of replacing the old file; a failure
// ends the run.
void prepare(platform::ReplacingFile& file, const std::string& name, const std::uint8_t* data,
             unsigned count) {
  cprintf("\rCreating %s...", shownname(name).c_str());
  if (!file.open(name) || !file.write(data, count) || !file.finish())
    fatal("\rCan't create target file %s!\n\r", shownname(name).c_str());
  cprintf("\r%s complete.  \n\r", shownname(name).c_str());
}

void replace(platform::ReplacingFile& file, const std::string& name) {
  if (!file.replace()) fatal("\rCan't create target file %s!\n\r", shownname(name).c_str());
}

}  // namespace

void loadsource(MorvaState& s, const char* name, std::uint8_t** picture, std::uint8_t** palette,
                int& lbm, PaletteFile palettefile) {
  picture::checkname(name);
  s.sourcename = name;
  if (hasextension(s.sourcename, "PAL")) fatal("\rPalette files cannot be loaded explicitly!\n\r");
  if (!platform::fileexists(s.sourcename))
    fatal("\rFile %s is not found!\n\r", shownname(s.sourcename).c_str());

  std::uint8_t* block = s.allocate(picture::BLOCKSIZE);
  if (!block) fatal("\rNot enough memory to process the picture file!\n\r");
  memset(block, 0, picture::PICSIZE);
  *picture = block;
  *palette = block + picture::PICSIZE;
  memset(*palette, picture::UNUSED, picture::PALSIZE);

  cprintf("\rLoading... \b");
  picture::PictureFormat format = picture::PictureFormat::Raw;
  unsigned loaded =
      picture::loadanysource(s.sourcename.c_str(), *picture, *palette, picture::LbmReader::Fixer,
                             format, s.keeptruecolour ? &s.truecolour : nullptr);
  s.lbmsource = format == picture::PictureFormat::Lbm;
  if (format != picture::PictureFormat::Raw) {
    // Any picture format brings its palette along, as LBM files do.
    lbm = 1;
    // Only 0 or not 0 matters here; the count becomes 64000 below.
    s.loaded = loaded != 0 ? 1 : 0;
  } else {
    lbm = 0;
    s.loaded = static_cast<std::uint16_t>(loaded);
    if (palettefile == PaletteFile::Derived) s.targetname = withextension(name, "PAL");
  }

  if (lbm == 0 || palettefile == PaletteFile::Named) {
    picture::checkname(s.targetname);
    if (picture::loadpalette(s.targetname.c_str(), *palette) == 0)
      fatal("\rCouldn't open palette file %s for %s!\n\r", shownname(s.targetname).c_str(),
            shownname(s.sourcename).c_str());
  }
  if (s.loaded == 0) fatal("\rCouldn't open file %s!\n\r", shownname(s.sourcename).c_str());
  if (lbm == 1) s.loaded = picture::PICSIZE;
}

SaveNames savenames(const std::string& name, int lbm, SaveTarget target, SaveContent content) {
  SaveNames names;
  if (content == SaveContent::PictureAndPalette)
    names.picture = lbm == 1 && target == SaveTarget::InPlace ? withextension(name, "RAW") : name;
  names.palette = withextension(name, "PAL");
  return names;
}

void checktargets(std::initializer_list<SaveNames> outputs) {
  std::vector<const std::string*> all;
  for (const SaveNames& output : outputs) {
    if (!output.picture.empty()) {
      picture::checkname(output.picture);
      picture::checkpicturetarget(output.picture);
      all.push_back(&output.picture);
    }
    picture::checkname(output.palette);
    all.push_back(&output.palette);
  }
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j)
      if (platform::samefile(*all[i], *all[j])) {
        std::string first = shownname(*all[i]), second = shownname(*all[j]);
        if (first == second) fatal("\rTarget %s would be written twice!\n\r", first.c_str());
        fatal("\rTargets %s and %s are the same file!\n\r", first.c_str(), second.c_str());
      }
}

void savepicandpal(MorvaState& s, const std::string& name, const std::uint8_t* picture,
                   const std::uint8_t* palette, int lbm, SaveTarget target, SaveContent content) {
  // A typed target named as a picture format gets that format, palette
  // inside; in place, a picture-format source becomes a raw pair below.
  picture::PictureFormat format = picture::formatofname(name.c_str());
  if (content == SaveContent::PictureAndPalette && target == SaveTarget::Typed &&
      format != picture::PictureFormat::Raw) {
    picture::checkname(name);
    s.targetname = name;
    picture::savepicture(s.targetname.c_str(), format, picture, palette, 1,
                         [](const char* file) { testexistence(file, OnRefusal::EndRun); });
    return;
  }
  const SaveNames names = savenames(name, lbm, target, content);
  checktargets({names});
  s.targetname = names.palette;
  const bool inplace = target == SaveTarget::InPlace;

  platform::ReplacingFile newpicture, newpalette;
  bool picturewritten = false;
  if (content == SaveContent::PictureAndPalette &&
      (inplace || testexistence(names.picture.c_str(), OnRefusal::Return) == 1)) {
    prepare(newpicture, names.picture, picture, s.loaded);
    picturewritten = true;
  }
  if (!inplace) {
    // Refused or broken off at the palette's prompt, the picture goes ahead
    // alone: it was written before the question came.
    bool refused = false;
    try {
      refused = testexistence(names.palette.c_str(), OnRefusal::Return) == 0;
    } catch (const platform::ProgramExit&) {
      if (picturewritten) newpicture.replace();
      throw;
    }
    if (refused) {
      if (picturewritten) replace(newpicture, names.picture);
      platform::exitprogram(1);
    }
  }
  prepare(newpalette, names.palette, palette, picture::PALSIZE);
  if (!picturewritten) {
    replace(newpalette, names.palette);
  } else if (platform::ReplacingFile* failed = platform::commitpair(newpicture, newpalette)) {
    const std::string& failedname = failed == &newpicture ? names.picture : names.palette;
    fatal("\rCan't create target file %s!\n\r", shownname(failedname).c_str());
  }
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
