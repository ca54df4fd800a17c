#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "commandline/parameters.h"
#include "commandline/ridealong.h"
#include "nivar/boxview.h"
#include "nivar/cutter.h"
#include "nivar/helptext.h"
#include "nivar/layouts.h"
#include "nivar/nivar.h"
#include "nivar/sourcetext.h"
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

using commandline::Parameters;
using picture::hasextension;
using picture::withextension;
using platform::cprintf;
using platform::fatal;
using platform::shown;
using platform::shownname;

namespace {

// A loader's notes, then its failure, which ends the run.
void print_report(const picture::Report& report) {
  for (const std::string& note : report.notes) platform::cputs(note);
  if (report.failed()) fatal("%s", report.failure.c_str());
}

constexpr int MAXPARAMETERS = 6;
constexpr std::size_t ALLBOXES = ~std::size_t{0} >> 2;  // as many as the grid holds
constexpr char STANDARDSTREAM[] = "-";

// Switch letters ignore case.
char upper(char c) { return static_cast<char>(toupper(static_cast<unsigned char>(c))); }

// The switches of the cut that ride along, as typed; read once the picture
// is loaded.
struct Typed {
  const char* offset = nullptr;  // -O:x,y
  const char* gap = nullptr;     // -G:x,y
  const char* empty = nullptr;   // -E:n
  const char* map = nullptr;     // -T:name
  const char* unique = nullptr;  // -U or -UF
  const char* planes = nullptr;  // -P
  const char* unsupported = nullptr;
  const char* mapvalue = "";
};

struct Run {
  Layout layout = Layout::Linear;
  Parameters params;
  Typed typed;
  std::string commandline;  // as typed, for the source targets' first line
  std::string sourcename;
  std::string targetname;
  std::string mapname;
  picture::Image sheet;             // the source at its own size
  std::vector<std::uint8_t> block;  // the views' 320x200 screen picture
  std::uint8_t palette[picture::PALSIZE] = {};
  int lbm = 0;  // 1 for a source of a picture format: the palette comes from it
  picture::PictureFormat format = picture::PictureFormat::Raw;
  std::size_t length = 0;  // picture bytes loaded
  int width = SCREEN_WIDTH, height = SCREEN_HEIGHT;
  std::int16_t W = 0, H = 0;
  std::size_t N = ALLBOXES;
  int vertical = 0;
  Spacing at;
  CutOptions options;
  bool standardout = false;
  Language language = Language::Raw;

  Grid grid() const { return Grid(W, H, width, height, at); }
  // The file the map goes to: always beside a raw box file, with -T:name too.
  bool mapfile() const { return options.unique && (language == Language::Raw || typed.map); }
  std::string targetshown() const {
    return standardout ? "Standard output" : shownname(targetname);
  }
};

// The number formed by the text's leading digits. Values too large for any
// check to pass stay too large instead of wrapping round.
long switchvalue(const char* text) {
  long value = 0;
  for (; isdigit(static_cast<unsigned char>(*text)); ++text)
    value = std::min(value * 10 + (*text - '0'), 1000000000L);
  return value;
}

// The key that answers a yes/no question: Y in a run that answers every
// question (-Y).
int readkey() { return platform::answeringyes() ? 'Y' : toupper(platform::getch()); }

// Switches that ride along with any operation, anywhere on the line; they
// count toward neither the six parameters nor the positions of files and
// box switches. A new one is one row here.
const commandline::RideAlong<Run> ridealongs[] = {
    {"Y", [](Run&, const char* typed, const char*) { platform::answereveryquestion(typed); }},
    {"O:", [](Run& r, const char* typed, const char*) { r.typed.offset = typed; }},
    {"G:", [](Run& r, const char* typed, const char*) { r.typed.gap = typed; }},
    {"E:", [](Run& r, const char* typed, const char*) { r.typed.empty = typed; }},
    {"U", [](Run& r, const char* typed, const char*) { r.typed.unique = typed; }},
    {"UF",
     [](Run& r, const char* typed, const char*) {
       r.typed.unique = typed;
       r.options.flips = true;
     }},
    {"T:",
     [](Run& r, const char* typed, const char* value) {
       r.typed.map = typed;
       r.typed.mapvalue = value;
     }},
    // Linear boxes have no planes.
    {"P",
     [](Run& r, const char* typed, const char*) {
       (r.layout == Layout::Planar ? r.typed.planes : r.typed.unsupported) = typed;
     }},
};

void checkparameters(const Parameters& params, const Typed& typed) {
  if (typed.unsupported) fatal("Switch %s is not supported!\n\r", shown(typed.unsupported).c_str());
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

void loadpicture(Run& r, bool view) {
  r.sourcename = r.params.file[1];
  const bool standardinput = r.sourcename == STANDARDSTREAM;
  if (!standardinput) {
    platform::checkname(r.sourcename);
    if (!platform::fileexists(r.sourcename))
      fatal("File %s is not found!\n\r", shownname(r.sourcename).c_str());
  }
  cprintf("Loading...");
  // A view shows a raw file's first 320x200 bytes, however long it is.
  picture::LoadResult read =
      picture::load_sheet(r.sourcename.c_str(), view ? picture::PICSIZE : ~std::size_t{0});
  print_report(read.report);
  r.sheet = std::move(read.image);
  r.format = read.format;
  const std::size_t loaded = read.loaded;
  r.lbm = r.format != picture::PictureFormat::Raw;
  if (loaded == 0) fatal("\rCouldn't open file %s!\n\r", shownname(r.sourcename).c_str());
  memcpy(r.palette, r.sheet.palette, 3 * static_cast<std::size_t>(r.sheet.defined));
  if (!r.lbm) {
    // A raw picture is 320 wide; one shorter than 200 rows still has the
    // grid of 320x200, its boxes taken where the bytes reach.
    r.length = loaded;
    r.sheet.height = std::max(r.sheet.height, SCREEN_HEIGHT);
    r.sheet.indices.resize(static_cast<std::size_t>(SCREEN_WIDTH) * r.sheet.height, 0);
  } else {
    r.length = r.sheet.indices.size();
  }
  r.width = r.sheet.width;
  r.height = r.sheet.height;
  if (!view) return;
  // The views show the screen's part of the picture, from its top left.
  r.block.assign(picture::PICSIZE, 0);
  const int w = std::min(r.width, SCREEN_WIDTH), h = std::min(r.height, SCREEN_HEIGHT);
  for (int y = 0; y < h; ++y)
    memcpy(&r.block[static_cast<std::size_t>(y) * SCREEN_WIDTH],
           &r.sheet.indices[static_cast<std::size_t>(y) * r.width], w);
  r.length = r.lbm ? picture::PICSIZE : std::min(r.length, std::size_t{picture::PICSIZE});
  r.width = SCREEN_WIDTH;
  r.height = SCREEN_HEIGHT;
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
  platform::checkname(r.targetname);
  picture::PaletteLoad palette = picture::load_palette(r.targetname.c_str(), r.palette);
  print_report(palette.report);
  if (palette.loaded == 0)
    fatal("\rCouldn't open palette file %s for %s!\n\r", shownname(r.targetname).c_str(),
          shownname(r.sourcename).c_str());
}

void readboxsize(Run& r) {
  const Parameters& params = r.params;
  if (params.switches < 2 || params.switches > 4) fatal("\rIncorrect number of switches!\n\r");
  long W = switchvalue(params.switchtext(1));
  long H = switchvalue(params.switchtext(2));
  if (W < 1 || W > std::max(SCREEN_WIDTH, r.width) || H < 1 ||
      H > std::max(SCREEN_HEIGHT, r.height))
    fatal("\rInvalid box dimensions!\n\r");
  r.W = static_cast<std::int16_t>(W);
  r.H = static_cast<std::int16_t>(H);
}

// "x,y" behind a switch's colon; anything else ends the run.
void readpair(const char* typed, int& x, int& y) {
  const char* text = strchr(typed, ':') + 1;
  const char* comma = strchr(text, ',');
  auto digits = [](const char* from, const char* to) {
    if (from == to) return false;
    for (; from != to; ++from)
      if (!isdigit(static_cast<unsigned char>(*from))) return false;
    return true;
  };
  if (!comma || !digits(text, comma) || !digits(comma + 1, comma + strlen(comma)))
    fatal("\rSwitch %s needs two numbers, as in -%c:1,1!\n\r", shown(typed).c_str(),
          upper(typed[1]));
  x = static_cast<int>(std::min(switchvalue(text), 1000000L));
  y = static_cast<int>(std::min(switchvalue(comma + 1), 1000000L));
}

// The switches that place the grid, choose the boxes and name the map.
void readcutswitches(Run& r) {
  const Typed& t = r.typed;
  if (t.offset) readpair(t.offset, r.at.x, r.at.y);
  if (t.gap) readpair(t.gap, r.at.gapx, r.at.gapy);
  if (r.at.x >= r.width || r.at.y >= r.height)
    fatal("\rOffset %d,%d lies outside the %d x %d picture!\n\r", r.at.x, r.at.y, r.width,
          r.height);
  if (r.at.gapx >= r.width || r.at.gapy >= r.height)
    fatal("\rGap %d,%d is not smaller than the %d x %d picture!\n\r", r.at.gapx, r.at.gapy, r.width,
          r.height);
  if (t.empty) {
    const char* value = strchr(t.empty, ':') + 1;
    long entry = switchvalue(value);
    if (*value == '\0' || value[strspn(value, "0123456789")] != '\0' || entry > 255)
      fatal("\rSwitch %s needs a palette entry from 0 to 255!\n\r", shown(t.empty).c_str());
    r.options.empty = static_cast<int>(entry);
  }
  r.options.unique = t.unique != nullptr;
  if (t.map && !t.unique) fatal("\rSwitch %s needs -U or -UF!\n\r", shown(t.map).c_str());
  if (t.map && *t.mapvalue == '\0') fatal("\rSwitch %s names no file!\n\r", shown(t.map).c_str());
}

// The number of boxes and the vertical mode from the third and fourth switch.
void readboxcount(Run& r) {
  const Parameters& params = r.params;
  const std::size_t fitting = defaultboxes(r.length, r.grid());
  if (fitting == 0)
    fatal("\rPicture file %s is too small for %d x %d box processing!\n\r",
          shownname(r.sourcename).c_str(), r.W, r.H);
  if (!r.lbm) r.N = fitting;
  if (params.switches == 3 && upper(params.switchtext(3)[0]) == 'V') {
    r.vertical = 1;
  } else if (params.switches >= 3) {
    long given = switchvalue(params.switchtext(3));
    std::size_t capacity = r.length / static_cast<std::size_t>(r.W * r.H);
    if (given == 0) fatal("\rInvalid number of boxes!\n\r");
    if (static_cast<std::size_t>(given) > capacity) fatal("\rToo many boxes specified!\n\r");
    r.N = static_cast<std::size_t>(given);
    if (params.lastbegins('V'))
      r.vertical = 1;
    else if (params.switches == 4)
      fatal("\rIllegal use of %s-switch!\n\r", shown(params.switchtext(4)).c_str());
  }
  if (r.typed.planes && r.vertical == 1)
    fatal("\rSwitches %s and -V cannot be used together!\n\r", shown(r.typed.planes).c_str());
  if (r.typed.planes && r.W % 4 != 0)
    fatal("\rBox width %d is no multiple of 4: %s stores whole plane rows!\n\r", r.W,
          shown(r.typed.planes).c_str());
}

// The map's name, and no two outputs on one file.
void namemap(Run& r) {
  if (r.standardout && r.options.unique && !r.typed.map)
    fatal("\rThe map of boxes written to standard output needs -T:name!\n\r");
  if (!r.mapfile()) return;
  r.mapname = r.typed.map ? r.typed.mapvalue : withextension(r.targetname, "MAP");
  platform::checkname(r.mapname);
  if (!r.standardout && platform::samefile(r.mapname, r.targetname))
    fatal("\rMap %s would be the box file itself!\n\r", shownname(r.mapname).c_str());
  if (r.lbm && r.language == Language::Raw && !r.standardout &&
      platform::samefile(r.mapname, withextension(r.targetname, "PAL")))
    fatal("\rMap %s would be the palette file %s!\n\r", shownname(r.mapname).c_str(),
          shownname(withextension(r.targetname, "PAL")).c_str());
}

// How much of the picture the boxes cover.
void marginreport(const Run& r) {
  const Grid grid = r.grid();
  const std::size_t capacity = r.length / static_cast<std::size_t>(r.W * r.H);
  const long N = static_cast<long>(std::min(r.N, ALLBOXES));
  const long P = grid.P, stepx = grid.W + grid.at.gapx, stepy = grid.H + grid.at.gapy;
  long xmargin = N <= P ? grid.Rx + (P - N) * stepx : grid.Rx;
  long ymargin = grid.Ry;
  if (N <= static_cast<long>(capacity)) {
    long rows = (std::min<long>(N, static_cast<long>(grid.places())) + P - 1) / P;
    ymargin = grid.Ry + (grid.Q - rows) * stepy;
  }
  if ((grid.Rx != 0 && N > P) || (grid.Ry != 0 && N > static_cast<long>(grid.places()))) {
    cprintf("\rPicture dimensions are not equally divisible by the box dimensions you chose!\n\r");
    if (xmargin != 0) cprintf("--> Discarding rightmost %ld-pixel x-margin.\n\r", xmargin);
    if (ymargin != 0) cprintf("--> Discarding lowermost %ld-pixel y-margin.\n\r", ymargin);
  }
  cprintf("\r----> Processed picture size: %ld x %ld pixels.\n\n\r", r.width - grid.at.x - xmargin,
          r.height - grid.at.y - ymargin);
}

// The replace question for an existing file; no ends the run.
void askreplace(const std::string& name) {
  if (!platform::fileexists(name)) return;
  cprintf("\rA file by the name %s already exists! Replace? (Y/N)", shownname(name).c_str());
  if (readkey() != 'Y') {
    cprintf(" N\n\r");
    // Nothing was written: the run did not do what was asked.
    platform::exitprogram(1);
  }
  platform::delline();
}

std::vector<std::uint8_t> mapbytes(const Cut& cut) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(2 * cut.map.size());
  for (std::uint16_t entry : cut.map) {
    bytes.push_back(static_cast<std::uint8_t>(entry & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(entry >> 8));
  }
  return bytes;
}

// The target's bytes: the boxes, or for a source target all of it in text.
std::vector<std::uint8_t> targetbytes(const Run& r, const Cut& cut, const std::uint8_t* palette) {
  if (r.language == Language::Raw) return cut.boxes;
  SourceFile file;
  file.name = r.targetname;
  file.commandline = r.commandline;
  file.W = r.W;
  file.H = r.H;
  file.count = cut.written;
  file.boxes = &cut.boxes;
  if (r.options.unique) {
    const Grid grid = r.grid();
    file.map = &cut.map;
    file.mapwidth = static_cast<int>(std::min<std::size_t>(cut.cells, grid.P));
    file.mapheight = static_cast<int>((cut.cells + grid.P - 1) / grid.P);
  }
  file.palette = palette;
  std::string text = sourcetext(r.language, file);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

void writeboxfile(const Run& r, const Cut& cut) {
  if (!r.standardout) askreplace(r.targetname);
  if (r.mapfile()) askreplace(r.mapname);
  // Raw boxes are written as they are: no copy of what may be a large file.
  const std::vector<std::uint8_t> text =
      r.language == Language::Raw ? std::vector<std::uint8_t>() : targetbytes(r, cut, nullptr);
  const std::vector<std::uint8_t>& bytes = r.language == Language::Raw ? cut.boxes : text;
  platform::ReplacingFile out, map;
  if (!r.standardout && !out.open(r.targetname))
    fatal("\rCan't create target file %s!\n\r", shownname(r.targetname).c_str());
  if (r.mapfile() && !map.open(r.mapname))
    fatal("\rCan't create target file %s!\n\r", shownname(r.mapname).c_str());
  if (r.standardout)
    cprintf("\rWriting the boxes to standard output...");
  else
    cprintf("\rCreating %s...", r.targetshown().c_str());
  if (r.mapfile()) {
    const std::vector<std::uint8_t> entries = mapbytes(cut);
    map.write(entries.data(), entries.size());
  }
  if (r.standardout) {
    platform::console().flush();
    if (!platform::writeall(1, bytes.data(), bytes.size()))
      fatal("\rCan't write the boxes to standard output!\n\r");
    if (r.mapfile() && !map.commit())
      fatal("\rCan't create target file %s!\n\r", shownname(r.mapname).c_str());
  } else {
    out.write(bytes.data(), bytes.size());
    platform::ReplacingFile* failed =
        r.mapfile() ? platform::commitpair(out, map) : (out.commit() ? nullptr : &out);
    if (failed)
      fatal("\rCan't create target file %s!\n\r",
            shownname(failed == &out ? r.targetname : r.mapname).c_str());
  }
  std::string more;
  if (r.options.unique)
    more += platform::format("; the map%s%s holds %zu cells", r.mapfile() ? " " : "",
                             r.mapfile() ? shownname(r.mapname).c_str() : "", cut.cells);
  if (r.options.empty >= 0)
    more += r.options.unique ? platform::format(", %zu of them empty", cut.empty)
                             : platform::format("; %zu empty %s left out", cut.empty,
                                                cut.empty == 1 ? "one" : "ones");
  cprintf("\r%s complete.  (Containing %zu boxes \u00e1 %d x %d pixels%s.)\n\r",
          r.targetshown().c_str(), cut.written, r.W, r.H, more.c_str());
}

// A source target takes the palette as a further array: the file is
// written again with it when the user wants.
void sourcepaletteoffer(Run& r, const Cut& cut) {
  cprintf("\n\r");
  cprintf("Do you want to add the palette to %s? (Y/N)", shownname(r.targetname).c_str());
  if (readkey() != 'Y') {
    cprintf(" N\n\r");
    return;
  }
  platform::delline();
  const std::vector<std::uint8_t> bytes = targetbytes(r, cut, r.palette);
  platform::write_target(r.targetname, bytes.data(), bytes.size());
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
  platform::write_target(r.targetname, r.palette, picture::PALSIZE);
}

void run(Run& r, int argc, const char* const* argv) {
  Parameters& params = r.params;
  r.commandline = r.layout == Layout::Planar ? "nivarp" : "nivar";
  for (int i = 1; i < argc; ++i) r.commandline += " " + shown(argv[i]);
  std::vector<const char*> line = commandline::takeridealong(argc, argv, ridealongs, r);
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
  // "-" alone is a file: standard input or output.
  params = commandline::read_parameters(argc, argv, commandline::LoneDash::File);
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
  checkparameters(params, r.typed);
  bool boxview = params.switches == 3 && params.lastbegins('B');
  bool view = params.count <= 2 || boxview;
  if (view) {
    for (const char* cutting :
         {r.typed.offset, r.typed.gap, r.typed.empty, r.typed.unique, r.typed.map})
      if (cutting)
        fatal("Switch %s is for cutting boxes, not for viewing!\n\r", shown(cutting).c_str());
    platform::refusekeywait(boxview ? "The box view" : "The view", true);
  }
  r.standardout = !view && params.files == 2 && strcmp(params.file[2], STANDARDSTREAM) == 0;
  // The boxes go to standard output, the messages to standard error.
  std::unique_ptr<platform::Console> messages;
  if (r.standardout)
    messages = isatty(2) ? platform::maketerminalconsole(2, 2) : platform::makestreamconsole(2, 2);
  struct Installed {
    platform::Console* previous;
    ~Installed() {
      platform::console().flush();
      platform::installconsole(previous);
    }
  };
  std::unique_ptr<Installed> installed;
  if (messages) installed.reset(new Installed{platform::installconsole(messages.get())});
  // Box bytes would only garble the screen, as compressors refuse to.
  if (r.standardout && isatty(1))
    fatal("Boxes are not written to a terminal: send standard output to a file or pipe!\n\r");
  loadpicture(r, view);

  if (view) {
    if (params.switches != 0 && params.switches != 3)
      fatal("\rYou must specify both x- and y-dimensions for the box!\n\r");
    loadviewpalette(r);
    if (!boxview) {
      viewpicture(r.block.data(), r.palette);
    } else {
      readboxsize(r);
      const char letter = upper(params.switchtext(3)[1]);
      if (letter == 'P' && r.layout == Layout::Linear)
        fatal("\rSwitch %s is not supported!\n\r", shown(params.typed[params.count]).c_str());
      const bool planes = letter == 'P' || r.typed.planes;
      if (planes && letter == 'V')
        fatal("\rSwitches %s and -BV cannot be used together!\n\r", shown(r.typed.planes).c_str());
      if (planes && r.W % 4 != 0)
        fatal("\rBox width %d is no multiple of 4: whole planes need whole plane rows!\n\r", r.W);
      viewboxes(r.sourcename.c_str(), r.block.data(), r.length, r.palette,
                boxorder(r.layout, r.W, r.H,
                         planes          ? Arrangement::Planes
                         : letter == 'V' ? Arrangement::Columns
                                         : Arrangement::Rows));
    }
    cprintf("\n\r");  // the shell's prompt on a line of its own, not behind "Loading..."
    return;
  }

  if (params.files == 1 && r.sourcename == STANDARDSTREAM)
    fatal("\rA picture read from standard input needs a target!\n\r");
  r.targetname = params.files == 2 ? params.file[2] : withextension(params.file[1], "RAW");
  r.language = r.standardout ? Language::Raw : languageofname(r.targetname);
  if (!r.standardout) platform::checkname(r.targetname);
  // The palette offered behind the boxes must not land on the box file.
  if (r.lbm && !r.standardout && hasextension(r.targetname, "PAL"))
    fatal("\rTarget %s has the extension .%s of a palette file!\n\r",
          shownname(r.targetname).c_str(),
          std::string(picture::extension(shownname(r.targetname))).c_str());
  if (r.lbm && !r.standardout && r.language == Language::Raw &&
      platform::samefile(r.targetname, withextension(r.targetname, "PAL")))
    fatal("\rTarget %s has the extension of a palette file!\n\r", shownname(r.targetname).c_str());
  readboxsize(r);
  readcutswitches(r);
  readboxcount(r);
  namemap(r);
  if (r.vertical == 1) cprintf("\rVertical mode is ON.\n\r");
  marginreport(r);
  const BoxOrder order = boxorder(r.layout, r.W, r.H,
                                  r.typed.planes    ? Arrangement::Planes
                                  : r.vertical == 1 ? Arrangement::Columns
                                                    : Arrangement::Rows);
  const Cut cut = cutboxes(r.sheet.indices.data(), r.length, r.grid(), order, r.N, r.options);
  if (r.options.unique && cut.written > MAXUNIQUE)
    fatal("\r%zu distinct boxes are more than a map can number (16384)!\n\r", cut.written);
  writeboxfile(r, cut);
  if (!r.lbm || r.standardout) return;
  if (r.language == Language::Raw)
    paletteoffer(r);
  else
    sourcepaletteoffer(r, cut);
}

}  // namespace

int nivarmain(Layout layout, int argc, const char* const* argv) {
  platform::startprogram();
  Run r;
  r.layout = layout;
  return platform::runprogram([&] {
    try {
      run(r, argc, argv);
    } catch (const std::bad_alloc&) {
      fatal("\rNot enough memory to process the picture file!\n\r");
    }
  });
}

}  // namespace nivar
