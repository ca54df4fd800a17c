#include "morva/sourceio.h"

#include <strings.h>

#include <cstring>

#include "picture/formats.h"
#include "picture/lbm.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/keyboard.h"

namespace morva {

using picture::createfname;
using picture::loadfromfile;
using picture::savetofile;
using platform::cprintf;
using platform::fatal;
namespace keycode = platform::keycode;
using platform::shown;

namespace {

void appendextension(char* name, const char* extension) { strcat(name, extension); }

// The extension is all behind the first dot of the last path component, as
// DOS names have one dot; a name such as ART.V2.LBM also counts by its end.
bool hasextension(const char* name, const char* extension, const char* ext) {
  size_t length = strlen(name), n = strlen(ext);
  return strncasecmp(extension, ext, n) == 0 ||
         (length >= n && strcasecmp(name + length - n, ext) == 0);
}

void savefile(const char* name, const std::uint8_t* data, unsigned count) {
  cprintf("\rCreating %s...", shown(name).c_str());
  if (savetofile(name, data, count) == 0)
    fatal("\rCan't create target file %s!\n\r", shown(name).c_str());
  cprintf("\r%s complete.  \n\r", shown(name).c_str());
}

}  // namespace

void loadsource(MorvaState& s, const char* name, std::uint8_t** picture, std::uint8_t** palette,
                int& lbm, PaletteFile palettefile) {
  char stem[picture::NAMEBUF];
  createfname(name, s.sourcename, 1);
  createfname(name, stem, 0);
  const char* extension = s.sourcename + strlen(stem);

  if (hasextension(s.sourcename, extension, ".PAL"))
    fatal("\rPalette files cannot be loaded explicitly!\n\r");
  if (!platform::fileexists(s.sourcename))
    fatal("\rFile %s is not found!\n\r", shown(s.sourcename).c_str());

  std::uint8_t* block = s.allocate(picture::BLOCKSIZE);
  if (!block) fatal("\rNot enough memory to process the picture file!\n\r");
  memset(block, 0, picture::PICSIZE);
  *picture = block;
  *palette = block + picture::PICSIZE;
  memset(*palette, picture::UNUSED, picture::PALSIZE);

  cprintf("\rLoading... \b");
  picture::PictureFormat format;
  unsigned loaded =
      picture::loadanysource(s.sourcename, *picture, *palette, picture::LbmReader::Fixer, format,
                             s.keeptruecolour ? &s.truecolour : nullptr);
  if (format != picture::PictureFormat::Raw) {
    // Any picture format brings its palette along, as LBM files do.
    lbm = 1;
    // Only 0 or not 0 matters here; the count becomes 64000 below.
    s.loaded = loaded != 0 ? 1 : 0;
  } else {
    lbm = 0;
    s.loaded = static_cast<std::uint16_t>(loaded);
    if (palettefile == PaletteFile::Derived) {
      createfname(name, s.targetname, 0);
      appendextension(s.targetname, ".PAL");
    }
  }

  if (lbm == 0 || palettefile == PaletteFile::Named) {
    if (picture::loadpalette(s.targetname, *palette) == 0)
      fatal("\rCouldn't open palette file %s for %s!\n\r", shown(s.targetname).c_str(),
            shown(s.sourcename).c_str());
  }
  if (s.loaded == 0) fatal("\rCouldn't open file %s!\n\r", shown(s.sourcename).c_str());
  if (lbm == 1) s.loaded = picture::PICSIZE;
}

void savepicandpal(MorvaState& s, const char* name, const std::uint8_t* picture,
                   const std::uint8_t* palette, int lbm, SaveTarget target, SaveContent content) {
  // name may be s.sourcename, which stays as it is; targetname is rewritten.
  char given[picture::NAMEBUF];
  strncpy(given, name, sizeof given - 1);
  given[sizeof given - 1] = '\0';

  const bool inplace = target == SaveTarget::InPlace;
  // A typed target named as a picture format gets that format, palette
  // inside; in place, a picture-format source becomes a raw pair below.
  picture::PictureFormat format = picture::formatofname(given);
  if (content == SaveContent::PictureAndPalette && !inplace &&
      format != picture::PictureFormat::Raw) {
    createfname(given, s.targetname, 1);
    picture::savepicture(s.targetname, format, picture, palette, 1,
                         [](const char* target) { testexistence(target, OnRefusal::EndRun); });
    return;
  }
  if (content == SaveContent::PictureAndPalette) {
    createfname(given, s.targetname, 1);
    if (lbm == 1 && inplace) {
      createfname(given, s.targetname, 0);
      appendextension(s.targetname, ".RAW");
    }
    if (inplace || testexistence(s.targetname, OnRefusal::Return) == 1)
      savefile(s.targetname, picture, s.loaded);
  }

  createfname(given, s.targetname, 0);
  appendextension(s.targetname, ".PAL");
  if (!inplace) testexistence(s.targetname, OnRefusal::EndRun);
  savefile(s.targetname, palette, picture::PALSIZE);
}

int testexistence(const char* name, OnRefusal refusal) {
  if (!platform::fileexists(name)) return 1;
  cprintf("\rA file by the name %s already exists! Replace? (Y/N)", shown(name).c_str());
  int key = getkb(UserBreak::Allowed);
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

}  // namespace morva
