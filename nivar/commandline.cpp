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

using command_line::Parameters;
using picture::has_extension;
using picture::with_extension;
using platform::console_printf;
using platform::fatal;
using platform::shown;
using platform::shown_name;

namespace {

// A loader's notes, then its failure, which ends the run.
void print_report(const picture::Report& report) {
  for (const std::string& note : report.notes) platform::console_write(note);
  if (report.failed()) fatal("%s", report.failure.c_str());
}

constexpr int MAX_PARAMETERS = 6;
constexpr std::size_t ALL_BOXES = ~std::size_t{0} >> 2;  // as many as the grid holds
constexpr char STANDARD_STREAM[] = "-";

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
  const char* map_value = "";
};

struct Run {
  Layout layout = Layout::Linear;
  Parameters params;
  Typed typed;
  std::string command_line;  // as typed, for the source targets' first line
  std::string source_name;
  std::string target_name;
  std::string map_name;
  picture::Image sheet;             // the source at its own size
  std::vector<std::uint8_t> block;  // the views' 320x200 screen picture
  std::uint8_t palette[picture::PALETTE_SIZE] = {};
  int lbm = 0;  // 1 for a source of a picture format: the palette comes from it
  picture::PictureFormat format = picture::PictureFormat::Raw;
  std::size_t length = 0;  // picture bytes loaded
  int width = SCREEN_WIDTH, height = SCREEN_HEIGHT;
  std::int16_t W = 0, H = 0;
  std::size_t N = ALL_BOXES;
  int vertical = 0;
  Spacing at;
  CutOptions options;
  bool standard_out = false;
  Language language = Language::Raw;

  Grid grid() const { return Grid(W, H, width, height, at); }
  // The file the map goes to: always beside a raw box file, with -T:name too.
  bool map_file() const { return options.unique && (language == Language::Raw || typed.map); }
  std::string target_shown() const {
    return standard_out ? "Standard output" : shown_name(target_name);
  }
};

// The number formed by the text's leading digits. Values too large for any
// check to pass stay too large instead of wrapping round.
long switch_value(const char* text) {
  long value = 0;
  for (; isdigit(static_cast<unsigned char>(*text)); ++text)
    value = std::min(value * 10 + (*text - '0'), 1000000000L);
  return value;
}

// The key that answers a yes/no question: Y in a run that answers every
// question (-Y).
int read_key() { return platform::answering_yes() ? 'Y' : toupper(platform::read_raw_key()); }

// Switches that ride along with any operation, anywhere on the line; they
// count toward neither the six parameters nor the positions of files and
// box switches. A new one is one row here.
const command_line::RideAlong<Run> ride_alongs[] = {
    {"Y", [](Run&, const char* typed, const char*) { platform::answer_every_question(typed); }},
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
       r.typed.map_value = value;
     }},
    // Linear boxes have no planes.
    {"P",
     [](Run& r, const char* typed, const char*) {
       (r.layout == Layout::Planar ? r.typed.planes : r.typed.unsupported) = typed;
     }},
};

void check_parameters(const Parameters& params, const Typed& typed) {
  if (typed.unsupported) fatal("Switch %s is not supported!\n\r", shown(typed.unsupported).c_str());
  for (int p = 1; p <= params.count; ++p) {
    if (!params.is_switch(p)) continue;
    char letter = upper(params.sw[p][0]);
    if (!isdigit(static_cast<unsigned char>(letter)) && letter != 'B' && letter != 'V')
      fatal("Switch %s is not supported!\n\r", shown(params.typed[p]).c_str());
  }
  if (params.files == 0 || params.is_switch(1)) fatal("You must use at least one file!\n\r");
  if (params.files > 2) fatal("Too many files specified!\n\r");
  // File names come first: the second one and the switches are read by
  // position.
  for (int p = params.files + 1; p <= params.count; ++p)
    if (!params.is_switch(p))
      fatal("File name %s must come before the switches!\n\r", shown(params.typed[p]).c_str());
}

void load_picture(Run& r, bool view) {
  r.source_name = r.params.file[1];
  const bool standard_input = r.source_name == STANDARD_STREAM;
  if (!standard_input) {
    platform::check_name(r.source_name);
    if (!platform::file_exists(r.source_name))
      fatal("File %s is not found!\n\r", shown_name(r.source_name).c_str());
  }
  console_printf("Loading...");
  // A view shows a raw file's first 320x200 bytes, however long it is.
  picture::LoadResult read =
      picture::load_sheet(r.source_name.c_str(), view ? picture::PICTURE_SIZE : ~std::size_t{0});
  print_report(read.report);
  r.sheet = std::move(read.image);
  r.format = read.format;
  const std::size_t loaded = read.loaded;
  r.lbm = r.format != picture::PictureFormat::Raw;
  if (loaded == 0) fatal("\rCouldn't open file %s!\n\r", shown_name(r.source_name).c_str());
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
  r.block.assign(picture::PICTURE_SIZE, 0);
  const int w = std::min(r.width, SCREEN_WIDTH), h = std::min(r.height, SCREEN_HEIGHT);
  for (int y = 0; y < h; ++y)
    memcpy(&r.block[static_cast<std::size_t>(y) * SCREEN_WIDTH],
           &r.sheet.indices[static_cast<std::size_t>(y) * r.width], w);
  r.length = r.lbm ? picture::PICTURE_SIZE : std::min(r.length, std::size_t{picture::PICTURE_SIZE});
  r.width = SCREEN_WIDTH;
  r.height = SCREEN_HEIGHT;
}

void load_view_palette(Run& r) {
  if (r.lbm) {
    if (r.params.files == 2)
      fatal("\rPalette file is not needed with .%s files!\n\r", picture::format_label(r.format));
    return;
  }
  if (r.params.files == 1) {
    r.target_name = with_extension(r.params.file[1], "PAL");
  } else {
    r.target_name = r.params.file[2];
  }
  platform::check_name(r.target_name);
  picture::PaletteLoad palette = picture::load_palette(r.target_name.c_str(), r.palette);
  print_report(palette.report);
  if (palette.loaded == 0)
    fatal("\rCouldn't open palette file %s for %s!\n\r", shown_name(r.target_name).c_str(),
          shown_name(r.source_name).c_str());
}

void read_box_size(Run& r) {
  const Parameters& params = r.params;
  if (params.switches < 2 || params.switches > 4) fatal("\rIncorrect number of switches!\n\r");
  long W = switch_value(params.switch_text(1));
  long H = switch_value(params.switch_text(2));
  if (W < 1 || W > std::max(SCREEN_WIDTH, r.width) || H < 1 ||
      H > std::max(SCREEN_HEIGHT, r.height))
    fatal("\rInvalid box dimensions!\n\r");
  r.W = static_cast<std::int16_t>(W);
  r.H = static_cast<std::int16_t>(H);
}

// "x,y" behind a switch's colon; anything else ends the run.
void read_pair(const char* typed, int& x, int& y) {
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
  x = static_cast<int>(std::min(switch_value(text), 1000000L));
  y = static_cast<int>(std::min(switch_value(comma + 1), 1000000L));
}

// The switches that place the grid, choose the boxes and name the map.
void read_cut_switches(Run& r) {
  const Typed& t = r.typed;
  if (t.offset) read_pair(t.offset, r.at.x, r.at.y);
  if (t.gap) read_pair(t.gap, r.at.gap_x, r.at.gap_y);
  if (r.at.x >= r.width || r.at.y >= r.height)
    fatal("\rOffset %d,%d lies outside the %d x %d picture!\n\r", r.at.x, r.at.y, r.width,
          r.height);
  if (r.at.gap_x >= r.width || r.at.gap_y >= r.height)
    fatal("\rGap %d,%d is not smaller than the %d x %d picture!\n\r", r.at.gap_x, r.at.gap_y,
          r.width, r.height);
  if (t.empty) {
    const char* value = strchr(t.empty, ':') + 1;
    long entry = switch_value(value);
    if (*value == '\0' || value[strspn(value, "0123456789")] != '\0' || entry > 255)
      fatal("\rSwitch %s needs a palette entry from 0 to 255!\n\r", shown(t.empty).c_str());
    r.options.empty = static_cast<int>(entry);
  }
  r.options.unique = t.unique != nullptr;
  if (t.map && !t.unique) fatal("\rSwitch %s needs -U or -UF!\n\r", shown(t.map).c_str());
  if (t.map && *t.map_value == '\0') fatal("\rSwitch %s names no file!\n\r", shown(t.map).c_str());
}

// The number of boxes and the vertical mode from the third and fourth switch.
void read_box_count(Run& r) {
  const Parameters& params = r.params;
  const std::size_t fitting = default_boxes(r.length, r.grid());
  if (fitting == 0)
    fatal("\rPicture file %s is too small for %d x %d box processing!\n\r",
          shown_name(r.source_name).c_str(), r.W, r.H);
  if (!r.lbm) r.N = fitting;
  if (params.switches == 3 && upper(params.switch_text(3)[0]) == 'V') {
    r.vertical = 1;
  } else if (params.switches >= 3) {
    long given = switch_value(params.switch_text(3));
    std::size_t capacity = r.length / static_cast<std::size_t>(r.W * r.H);
    if (given == 0) fatal("\rInvalid number of boxes!\n\r");
    if (static_cast<std::size_t>(given) > capacity) fatal("\rToo many boxes specified!\n\r");
    r.N = static_cast<std::size_t>(given);
    if (params.last_begins('V'))
      r.vertical = 1;
    else if (params.switches == 4)
      fatal("\rIllegal use of %s-switch!\n\r", shown(params.switch_text(4)).c_str());
  }
  if (r.typed.planes && r.vertical == 1)
    fatal("\rSwitches %s and -V cannot be used together!\n\r", shown(r.typed.planes).c_str());
  if (r.typed.planes && r.W % 4 != 0)
    fatal("\rBox width %d is no multiple of 4: %s stores whole plane rows!\n\r", r.W,
          shown(r.typed.planes).c_str());
}

// The map's name, and no two outputs on one file.
void name_map(Run& r) {
  if (r.standard_out && r.options.unique && !r.typed.map)
    fatal("\rThe map of boxes written to standard output needs -T:name!\n\r");
  if (!r.map_file()) return;
  r.map_name = r.typed.map ? r.typed.map_value : with_extension(r.target_name, "MAP");
  platform::check_name(r.map_name);
  if (!r.standard_out && platform::same_file(r.map_name, r.target_name))
    fatal("\rMap %s would be the box file itself!\n\r", shown_name(r.map_name).c_str());
  if (r.lbm && r.language == Language::Raw && !r.standard_out &&
      platform::same_file(r.map_name, with_extension(r.target_name, "PAL")))
    fatal("\rMap %s would be the palette file %s!\n\r", shown_name(r.map_name).c_str(),
          shown_name(with_extension(r.target_name, "PAL")).c_str());
}

// How much of the picture the boxes cover.
void margin_report(const Run& r) {
  const Grid grid = r.grid();
  const std::size_t capacity = r.length / static_cast<std::size_t>(r.W * r.H);
  const long N = static_cast<long>(std::min(r.N, ALL_BOXES));
  const long P = grid.P, step_x = grid.W + grid.at.gap_x, step_y = grid.H + grid.at.gap_y;
  long x_margin = N <= P ? grid.Rx + (P - N) * step_x : grid.Rx;
  long y_margin = grid.Ry;
  if (N <= static_cast<long>(capacity)) {
    long rows = (std::min<long>(N, static_cast<long>(grid.places())) + P - 1) / P;
    y_margin = grid.Ry + (grid.Q - rows) * step_y;
  }
  if ((grid.Rx != 0 && N > P) || (grid.Ry != 0 && N > static_cast<long>(grid.places()))) {
    console_printf(
        "\rPicture dimensions are not equally divisible by the box dimensions you chose!\n\r");
    if (x_margin != 0) console_printf("--> Discarding rightmost %ld-pixel x-margin.\n\r", x_margin);
    if (y_margin != 0) console_printf("--> Discarding lowermost %ld-pixel y-margin.\n\r", y_margin);
  }
  console_printf("\r----> Processed picture size: %ld x %ld pixels.\n\n\r",
                 r.width - grid.at.x - x_margin, r.height - grid.at.y - y_margin);
}

// The replace question for an existing file; no ends the run.
void ask_replace(const std::string& name) {
  if (!platform::file_exists(name)) return;
  console_printf("\rA file by the name %s already exists! Replace? (Y/N)",
                 shown_name(name).c_str());
  if (read_key() != 'Y') {
    console_printf(" N\n\r");
    // Nothing was written: the run did not do what was asked.
    platform::exit_program(1);
  }
  platform::console_delete_line();
}

std::vector<std::uint8_t> map_bytes(const Cut& cut) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(2 * cut.map.size());
  for (std::uint16_t entry : cut.map) {
    bytes.push_back(static_cast<std::uint8_t>(entry & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(entry >> 8));
  }
  return bytes;
}

// The target's bytes: the boxes, or for a source target all of it in text.
std::vector<std::uint8_t> target_bytes(const Run& r, const Cut& cut, const std::uint8_t* palette) {
  if (r.language == Language::Raw) return cut.boxes;
  SourceFile file;
  file.name = r.target_name;
  file.command_line = r.command_line;
  file.W = r.W;
  file.H = r.H;
  file.count = cut.written;
  file.boxes = &cut.boxes;
  if (r.options.unique) {
    const Grid grid = r.grid();
    file.map = &cut.map;
    file.map_width = static_cast<int>(std::min<std::size_t>(cut.cells, grid.P));
    file.map_height = static_cast<int>((cut.cells + grid.P - 1) / grid.P);
  }
  file.palette = palette;
  std::string text = source_text(r.language, file);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

void write_box_file(const Run& r, const Cut& cut) {
  if (!r.standard_out) ask_replace(r.target_name);
  if (r.map_file()) ask_replace(r.map_name);
  // Raw boxes are written as they are: no copy of what may be a large file.
  const std::vector<std::uint8_t> text =
      r.language == Language::Raw ? std::vector<std::uint8_t>() : target_bytes(r, cut, nullptr);
  const std::vector<std::uint8_t>& bytes = r.language == Language::Raw ? cut.boxes : text;
  platform::ReplacingFile out, map;
  if (!r.standard_out && !out.open(r.target_name))
    fatal("\rCan't create target file %s!\n\r", shown_name(r.target_name).c_str());
  if (r.map_file() && !map.open(r.map_name))
    fatal("\rCan't create target file %s!\n\r", shown_name(r.map_name).c_str());
  if (r.standard_out)
    console_printf("\rWriting the boxes to standard output...");
  else
    console_printf("\rCreating %s...", r.target_shown().c_str());
  if (r.map_file()) {
    const std::vector<std::uint8_t> entries = map_bytes(cut);
    map.write(entries.data(), entries.size());
  }
  if (r.standard_out) {
    platform::console().flush();
    if (!platform::write_all(1, bytes.data(), bytes.size()))
      fatal("\rCan't write the boxes to standard output!\n\r");
    if (r.map_file() && !map.commit())
      fatal("\rCan't create target file %s!\n\r", shown_name(r.map_name).c_str());
  } else {
    out.write(bytes.data(), bytes.size());
    platform::ReplacingFile* failed =
        r.map_file() ? platform::commit_pair(out, map) : (out.commit() ? nullptr : &out);
    if (failed)
      fatal("\rCan't create target file %s!\n\r",
            shown_name(failed == &out ? r.target_name : r.map_name).c_str());
  }
  std::string more;
  if (r.options.unique)
    more += platform::format("; the map%s%s holds %zu cells", r.map_file() ? " " : "",
                             r.map_file() ? shown_name(r.map_name).c_str() : "", cut.cells);
  if (r.options.empty >= 0)
    more += r.options.unique ? platform::format(", %zu of them empty", cut.empty)
                             : platform::format("; %zu empty %s left out", cut.empty,
                                                cut.empty == 1 ? "one" : "ones");
  console_printf("\r%s complete.  (Containing %zu boxes \u00e1 %d x %d pixels%s.)\n\r",
                 r.target_shown().c_str(), cut.written, r.W, r.H, more.c_str());
}

// A source target takes the palette as a further array: the file is
// written again with it when the user wants.
void source_palette_offer(Run& r, const Cut& cut) {
  console_printf("\n\r");
  console_printf("Do you want to add the palette to %s? (Y/N)", shown_name(r.target_name).c_str());
  if (read_key() != 'Y') {
    console_printf(" N\n\r");
    return;
  }
  platform::console_delete_line();
  const std::vector<std::uint8_t> bytes = target_bytes(r, cut, r.palette);
  platform::write_target(r.target_name, bytes.data(), bytes.size());
}

// An LBM source's palette, written beside the box file when the user wants.
void palette_offer(Run& r) {
  r.target_name = with_extension(r.target_name, "PAL");
  console_printf("\n\n\r");
  if (platform::file_exists(r.target_name))
    console_printf("(A palette file by the same name exists!)");
  platform::console().previous_line();
  console_printf("Do you want to create a palette file %s? (Y/N)",
                 shown_name(r.target_name).c_str());
  if (read_key() != 'Y') {
    console_printf(" N\n\r");
    platform::console_delete_line();
    return;
  }
  platform::console_delete_line();
  platform::console_delete_line();
  platform::console().previous_line();
  // The question above was the replace check.
  platform::write_target(r.target_name, r.palette, picture::PALETTE_SIZE);
}

void run(Run& r, int argc, const char* const* argv) {
  Parameters& params = r.params;
  r.command_line = r.layout == Layout::Planar ? "nivarp" : "nivar";
  for (int i = 1; i < argc; ++i) r.command_line += " " + shown(argv[i]);
  std::vector<const char*> line = command_line::take_ride_along(argc, argv, ride_alongs, r);
  argc = static_cast<int>(line.size());
  argv = line.data();
  if (argc <= 1) {
    console_printf(
        "%s\n\r        (/? more help, --help as text; -Y anywhere answers every question)\n\r",
        usage_string(r.layout).c_str());
    return;
  }
  platform::StandardOption option = platform::standard_option(argc, argv);
  if (option == platform::StandardOption::Version) {
    console_printf("%s %s\n", r.layout == Layout::Planar ? "nivarp" : "nivar",
                   platform::tools_version());
    return;
  }
  if (argc - 1 > MAX_PARAMETERS && option != platform::StandardOption::Help)
    fatal("Incorrect number of parameters!\n\r");
  // "-" alone is a file: standard input or output.
  params = command_line::read_parameters(argc, argv, command_line::LoneDash::File);
  if (option == platform::StandardOption::Help ||
      (params.count == 1 && params.is_switch(1) && params.sw[1][0] == '?')) {
    std::string text = usage_string(r.layout) + "\n\r" + help_text(r.layout);
    // --help is plain text: lines end in a line feed alone.
    if (option == platform::StandardOption::Help)
      text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    platform::console_write(text);
    return;
  }
  // Before any work, not first when a picture is to be shown.
  platform::check_display_setting();
  check_parameters(params, r.typed);
  bool box_view = params.switches == 3 && params.last_begins('B');
  bool view = params.count <= 2 || box_view;
  if (view) {
    for (const char* cutting :
         {r.typed.offset, r.typed.gap, r.typed.empty, r.typed.unique, r.typed.map})
      if (cutting)
        fatal("Switch %s is for cutting boxes, not for viewing!\n\r", shown(cutting).c_str());
    platform::refuse_key_wait(box_view ? "The box view" : "The view", true);
  }
  r.standard_out = !view && params.files == 2 && strcmp(params.file[2], STANDARD_STREAM) == 0;
  // The boxes go to standard output, the messages to standard error.
  std::unique_ptr<platform::Console> messages;
  if (r.standard_out)
    messages =
        isatty(2) ? platform::make_terminal_console(2, 2) : platform::make_stream_console(2, 2);
  struct Installed {
    platform::Console* previous;
    ~Installed() {
      platform::console().flush();
      platform::install_console(previous);
    }
  };
  std::unique_ptr<Installed> installed;
  if (messages) installed.reset(new Installed{platform::install_console(messages.get())});
  // Box bytes would only garble the screen, as compressors refuse to.
  if (r.standard_out && isatty(1))
    fatal("Boxes are not written to a terminal: send standard output to a file or pipe!\n\r");
  load_picture(r, view);

  if (view) {
    if (params.switches != 0 && params.switches != 3)
      fatal("\rYou must specify both x- and y-dimensions for the box!\n\r");
    load_view_palette(r);
    if (!box_view) {
      view_picture(r.block.data(), r.palette);
    } else {
      read_box_size(r);
      const char letter = upper(params.switch_text(3)[1]);
      if (letter == 'P' && r.layout == Layout::Linear)
        fatal("\rSwitch %s is not supported!\n\r", shown(params.typed[params.count]).c_str());
      const bool planes = letter == 'P' || r.typed.planes;
      if (planes && letter == 'V')
        fatal("\rSwitches %s and -BV cannot be used together!\n\r", shown(r.typed.planes).c_str());
      if (planes && r.W % 4 != 0)
        fatal("\rBox width %d is no multiple of 4: whole planes need whole plane rows!\n\r", r.W);
      view_boxes(r.source_name.c_str(), r.block.data(), r.length, r.palette,
                 box_order(r.layout, r.W, r.H,
                           planes          ? Arrangement::Planes
                           : letter == 'V' ? Arrangement::Columns
                                           : Arrangement::Rows));
    }
    console_printf("\n\r");  // the shell's prompt on a line of its own, not behind "Loading..."
    return;
  }

  if (params.files == 1 && r.source_name == STANDARD_STREAM)
    fatal("\rA picture read from standard input needs a target!\n\r");
  r.target_name = params.files == 2 ? params.file[2] : with_extension(params.file[1], "RAW");
  r.language = r.standard_out ? Language::Raw : language_of_name(r.target_name);
  if (!r.standard_out) platform::check_name(r.target_name);
  // The palette offered behind the boxes must not land on the box file.
  if (r.lbm && !r.standard_out && has_extension(r.target_name, "PAL"))
    fatal("\rTarget %s has the extension .%s of a palette file!\n\r",
          shown_name(r.target_name).c_str(),
          std::string(picture::extension(shown_name(r.target_name))).c_str());
  if (r.lbm && !r.standard_out && r.language == Language::Raw &&
      platform::same_file(r.target_name, with_extension(r.target_name, "PAL")))
    fatal("\rTarget %s has the extension of a palette file!\n\r",
          shown_name(r.target_name).c_str());
  read_box_size(r);
  read_cut_switches(r);
  read_box_count(r);
  name_map(r);
  if (r.vertical == 1) console_printf("\rVertical mode is ON.\n\r");
  margin_report(r);
  const BoxOrder order = box_order(r.layout, r.W, r.H,
                                   r.typed.planes    ? Arrangement::Planes
                                   : r.vertical == 1 ? Arrangement::Columns
                                                     : Arrangement::Rows);
  const Cut cut = cut_boxes(r.sheet.indices.data(), r.length, r.grid(), order, r.N, r.options);
  if (r.options.unique && cut.written > MAX_UNIQUE)
    fatal("\r%zu distinct boxes are more than a map can number (16384)!\n\r", cut.written);
  write_box_file(r, cut);
  if (!r.lbm || r.standard_out) return;
  if (r.language == Language::Raw)
    palette_offer(r);
  else
    source_palette_offer(r, cut);
}

}  // namespace

int nivar_main(Layout layout, int argc, const char* const* argv) {
  platform::start_program();
  Run r;
  r.layout = layout;
  return platform::run_program([&] {
    try {
      run(r, argc, argv);
    } catch (const std::bad_alloc&) {
      fatal("\rNot enough memory to process the picture file!\n\r");
    }
  });
}

}  // namespace nivar
