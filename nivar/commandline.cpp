#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "nivar/boxview.h"
#include "nivar/cutter.h"
#include "nivar/helptext.h"
#include "nivar/layouts.h"
#include "nivar/nivar.h"
#include "picture/filenames.h"
#include "picture/formats.h"
#include "picture/lbm.h"
#include "picture/rawfiles.h"
#include "picture/vga.h"
#include "platform/console.h"
#include "platform/conventions.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace nivar {

using picture::hasextension;
using picture::withextension;
using platform::cprintf;
using platform::fatal;
using platform::shown;
using platform::shownname;

namespace {

constexpr int MAXPARAMETERS = 6;
constexpr std::uint16_t ALLBOXES = 64000;  // as many as the grid holds

// Switch letters ignore case.
char upper(char c) { return static_cast<char>(toupper(static_cast<unsigned char>(c))); }

// Parameter positions 1..6, each a file name or a switch (the text behind
// its mark).
struct Parameters {
  const char* typed[MAXPARAMETERS + 1] = {};
  const char* sw[MAXPARAMETERS + 1] = {};
  const char* file[MAXPARAMETERS + 1] = {};
  int count = 0, files = 0, switches = 0;

  bool isswitch(int p) const { return p >= 1 && p <= count && sw[p] != nullptr; }
  // The k-th switch behind the file names, counted from 1.
  const char* switchtext(int k) const { return sw[files + k]; }
  bool lastbegins(char letter) const { return isswitch(count) && upper(sw[count][0]) == letter; }
};

struct Run {
  Layout layout = Layout::Linear;
  Parameters params;
  std::string sourcename;
  std::string targetname;
  std::unique_ptr<std::uint8_t[]> block;
  std::uint8_t* picture = nullptr;
  std::uint8_t* palette = nullptr;
  int lbm = 0;  // 1 for a source of a picture format: the palette comes from it
  picture::PictureFormat format = picture::PictureFormat::Raw;
  std::uint16_t length = 0;  // picture bytes loaded
  std::int16_t W = 0, H = 0;
  std::uint16_t N = ALLBOXES;
  int vertical = 0;
};

// The number formed by the text's leading digits. Values too large for any
// check to pass stay too large instead of wrapping round.
long switchvalue(const char* text) {
  long value = 0;
  for (; isdigit(static_cast<unsigned char>(*text)); ++text)
    value = std::min(value * 10 + (*text - '0'), 1000000L);
  return value;
}

// The key that answers a yes/no question: Y in a run that answers every
// question (-Y).
int readkey() { return platform::answeringyes() ? 'Y' : toupper(platform::getch()); }

// Switches that ride along with any operation, anywhere on the line; they
// count toward neither the six parameters nor the positions of files and
// box switches. A new one is one row here.
const platform::RideAlong<Run> ridealongs[] = {
    {"Y", [](Run&, const char* typed, const char*) { platform::answereveryquestion(typed); }},
};

void readparameters(Parameters& params, int argc, const char* const* argv) {
  params.count = argc - 1;
  for (int p = 1; p <= params.count; ++p) {
    params.typed[p] = argv[p];
    if (picture::testswitch(argv[p])) {
      params.sw[p] = argv[p] + 1;
      ++params.switches;
    } else {
      params.file[p] = argv[p];
      ++params.files;
    }
  }
}

void checkparameters(const Parameters& params) {
  for (int p = 1; p <= params.count; ++p) {
    if (!params.isswitch(p)) continue;
    char letter = upper(params.sw[p][0]);
    if (!isdigit(static_cast<unsigned char>(letter)) && letter != 'B' && letter != 'V')
      fatal("Switch %s is not supported!\n\r", shown(params.typed[p]).c_str());
  }
  if (params.files == 0 || params.isswitch(1)) fatal("You must use at least one file!\n\r");
  if (params.files > 2) fatal("Too many files specified!\n\r");
  // File names come first: the second one and the switches are read by
  // position.
  for (int p = params.files + 1; p <= params.count; ++p)
    if (!params.isswitch(p))
      fatal("File name %s must come before the switches!\n\r", shown(params.typed[p]).c_str());
}

void loadpicture(Run& r) {
  r.sourcename = r.params.file[1];
  picture::checkname(r.sourcename);
  if (!platform::fileexists(r.sourcename))
    fatal("File %s is not found!\n\r", shownname(r.sourcename).c_str());
  r.block.reset(new (std::nothrow) std::uint8_t[picture::BLOCKSIZE]());
  if (!r.block) fatal("Not enough memory to process the picture file!\n\r");
  r.picture = r.block.get();
  r.palette = r.block.get() + picture::PICSIZE;

  cprintf("Loading...");
  unsigned loaded = picture::loadanysource(r.sourcename.c_str(), r.picture, r.palette,
                                           picture::LbmReader::BoxCutter, r.format);
  r.lbm = r.format != picture::PictureFormat::Raw;
  if (loaded == 0) fatal("\rCouldn't open file %s!\n\r", shownname(r.sourcename).c_str());
  r.length = static_cast<std::uint16_t>(r.lbm ? picture::PICSIZE : loaded);
}

void loadviewpalette(Run& r) {
  if (r.lbm) {
    if (r.params.files == 2)
      fatal("\rPalette file is not needed with .%s files!\n\r", picture::formatlabel(r.format));
    return;
  }
  if (r.params.files == 1) {
    r.targetname = withextension(r.params.file[1], "PAL");
  } else {
    r.targetname = r.params.file[2];
  }
  picture::checkname(r.targetname);
  if (picture::loadpalette(r.targetname.c_str(), r.palette) == 0)
    fatal("\rCouldn't open palette file %s for %s!\n\r", shownname(r.targetname).c_str(),
          shownname(r.sourcename).c_str());
}

void readboxsize(Run& r) {
  const Parameters& params = r.params;
  if (params.switches < 2 || params.switches > 4) fatal("\rIncorrect number of switches!\n\r");
  long W = switchvalue(params.switchtext(1));
  long H = switchvalue(params.switchtext(2));
  if (W < 1 || W > SCREEN_WIDTH || H < 1 || H > SCREEN_HEIGHT)
    fatal("\rInvalid box dimensions!\n\r");
  r.W = static_cast<std::int16_t>(W);
  r.H = static_cast<std::int16_t>(H);
}

// The number of boxes and the vertical mode from the third and fourth switch.
void readboxcount(Run& r) {
  const Parameters& params = r.params;
  if (!r.lbm) {
    r.N = defaultboxes(r.length, r.W, r.H);
    if (r.N == 0)
      fatal("\rPicture file %s is too small for %d x %d box processing!\n\r",
            shownname(r.sourcename).c_str(), r.W, r.H);
  }
  if (params.switches == 3 && upper(params.switchtext(3)[0]) == 'V') {
    r.vertical = 1;
  } else if (params.switches >= 3) {
    long given = switchvalue(params.switchtext(3));
    unsigned capacity = r.length / static_cast<unsigned>(r.W * r.H);
    if (given == 0) fatal("\rInvalid number of boxes!\n\r");
    if (given > static_cast<long>(capacity)) fatal("\rToo many boxes specified!\n\r");
    r.N = static_cast<std::uint16_t>(given);
    if (params.lastbegins('V'))
      r.vertical = 1;
    else if (params.switches == 4)
      fatal("\rIllegal use of %s-switch!\n\r", shown(params.switchtext(4)).c_str());
  }
}

// How much of the picture the boxes cover.
void marginreport(const Run& r) {
  const Grid grid(r.W, r.H);
  const unsigned capacity = r.length / static_cast<unsigned>(r.W * r.H);
  const long N = r.N;
  long xmargin = N <= grid.P ? grid.Rx + (grid.P - N) * grid.W : grid.Rx;
  long ymargin = grid.Ry;
  if (N <= static_cast<long>(capacity)) {
    long rows = (std::min<long>(N, grid.places()) + grid.P - 1) / grid.P;
    ymargin = grid.Ry + (grid.Q - rows) * grid.H;
  }
  if ((grid.Rx != 0 && N > grid.P) || (grid.Ry != 0 && N > static_cast<long>(grid.places()))) {
    cprintf("\rPicture dimensions are not equally divisible by the box dimensions you chose!\n\r");
    if (xmargin != 0) cprintf("--> Discarding rightmost %ld-pixel x-margin.\n\r", xmargin);
    if (ymargin != 0) cprintf("--> Discarding lowermost %ld-pixel y-margin.\n\r", ymargin);
  }
  cprintf("\r----> Processed picture size: %ld x %ld pixels.\n\n\r", SCREEN_WIDTH - xmargin,
          SCREEN_HEIGHT - ymargin);
}

void writeboxfile(const Run& r) {
  if (platform::fileexists(r.targetname)) {
    cprintf("\rA file by the name %s already exists! Replace? (Y/N)",
            shownname(r.targetname).c_str());
    if (readkey() != 'Y') {
      cprintf(" N\n\r");
      // Nothing was written: the run did not do what was asked.
      platform::exitprogram(1);
    }
    platform::delline();
  }
  platform::ReplacingFile out;
  if (!out.open(r.targetname))
    fatal("\rCan't create target file %s!\n\r", shownname(r.targetname).c_str());
  cprintf("\rCreating %s...", shownname(r.targetname).c_str());
  BoxOrder order = boxorder(r.layout, r.W, r.H, r.vertical == 1);
  std::uint16_t written = writeboxes(r.picture, r.length, order, r.N, out);
  if (!out.commit()) fatal("\rCan't create target file %s!\n\r", shownname(r.targetname).c_str());
  cprintf("\r%s complete.  (Containing %u boxes \u00e1 %d x %d pixels.)\n\r",
          shownname(r.targetname).c_str(), static_cast<unsigned>(written), r.W, r.H);
}

// An LBM source's palette, written beside the box file when the user wants.
void paletteoffer(Run& r) {
  r.targetname = withextension(r.targetname, "PAL");
  cprintf("\n\n\r");
  if (platform::fileexists(r.targetname)) cprintf("(A palette file by the same name exists!)");
  platform::console().previousline();
  cprintf("Do you want to create a palette file %s? (Y/N)", shownname(r.targetname).c_str());
  if (readkey() != 'Y') {
    cprintf(" N\n\r");
    platform::delline();
    return;
  }
  platform::delline();
  platform::delline();
  platform::console().previousline();
  // The question above was the replace check.
  picture::savetarget(r.targetname.c_str(), r.palette, picture::PALSIZE, [](const char*) {});
}

void run(Run& r, int argc, const char* const* argv) {
  Parameters& params = r.params;
  std::vector<const char*> line = platform::takeridealong(argc, argv, ridealongs, r);
  argc = static_cast<int>(line.size());
  argv = line.data();
  if (argc <= 1) {
    cprintf("%s\n\r        (/? more help, --help as text; -Y anywhere answers every question)\n\r",
            usagestring(r.layout).c_str());
    return;
  }
  platform::StandardOption option = platform::standardoption(argc, argv);
  if (option == platform::StandardOption::Version) {
    cprintf("%s %s\n", r.layout == Layout::Planar ? "nivarp" : "nivar", platform::toolsversion());
    return;
  }
  if (argc - 1 > MAXPARAMETERS && option != platform::StandardOption::Help)
    fatal("Incorrect number of parameters!\n\r");
  readparameters(params, std::min(argc, MAXPARAMETERS + 1), argv);
  if (option == platform::StandardOption::Help ||
      (params.count == 1 && params.isswitch(1) && params.sw[1][0] == '?')) {
    std::string text = usagestring(r.layout) + "\n\r" + helptext(r.layout);
    // --help is plain text: lines end in a line feed alone.
    if (option == platform::StandardOption::Help)
      text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    platform::cputs(text);
    return;
  }
  // Before any work, not first when a picture is to be shown.
  platform::checkdisplaysetting();
  checkparameters(params);
  bool boxview = params.switches == 3 && params.lastbegins('B');
  if (params.count <= 2 || boxview)
    platform::refusekeywait(boxview ? "The box view" : "The view", true);
  loadpicture(r);

  if (params.count <= 2 || boxview) {
    if (params.switches != 0 && params.switches != 3)
      fatal("\rYou must specify both x- and y-dimensions for the box!\n\r");
    loadviewpalette(r);
    if (!boxview) {
      picture::viewpicture(r.picture, r.palette);
    } else {
      readboxsize(r);
      bool vertical = upper(params.switchtext(3)[1]) == 'V';
      viewboxes(r.sourcename.c_str(), r.picture, r.length, r.palette,
                boxorder(r.layout, r.W, r.H, vertical));
    }
    cprintf("\n\r");  // the shell's prompt on a line of its own, not behind "Loading..."
    return;
  }

  r.targetname = params.files == 2 ? params.file[2] : withextension(params.file[1], "RAW");
  picture::checkname(r.targetname);
  // The palette offered behind the boxes must not land on the box file.
  if (r.lbm && hasextension(r.targetname, "PAL"))
    fatal("\rTarget %s has the extension .%s of a palette file!\n\r",
          shownname(r.targetname).c_str(),
          std::string(picture::extension(shownname(r.targetname))).c_str());
  if (r.lbm && platform::samefile(r.targetname, withextension(r.targetname, "PAL")))
    fatal("\rTarget %s has the extension of a palette file!\n\r", shownname(r.targetname).c_str());
  readboxsize(r);
  readboxcount(r);
  if (r.vertical == 1) cprintf("\rVertical mode is ON.\n\r");
  marginreport(r);
  writeboxfile(r);
  if (r.lbm) paletteoffer(r);
}

}  // namespace

int nivarmain(Layout layout, int argc, const char* const* argv) {
  platform::startprogram();
  Run r;
  r.layout = layout;
  return platform::runprogram([&] { run(r, argc, argv); });
}

}  // namespace nivar
