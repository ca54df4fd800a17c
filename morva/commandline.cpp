#include "morva/commandline.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commandline/parameters.h"
#include "commandline/ridealong.h"
#include "morva/analysis.h"
#include "morva/fitting.h"
#include "morva/fonts.h"
#include "morva/helpsystem.h"
#include "morva/helptext.h"
#include "morva/inforeport.h"
#include "morva/joining.h"
#include "morva/optimize.h"
#include "morva/preview.h"
#include "morva/reduction.h"
#include "morva/sharedpalette.h"
#include "morva/sourceio.h"
#include "morva/state.h"
#include "morva/triplets.h"
#include "morva/usageview.h"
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

namespace morva {

using platform::console_printf;
using platform::fatal;
using platform::shown;

namespace {

char upper(char c) { return static_cast<char>(toupper(static_cast<unsigned char>(c))); }

// The number behind a switch's colon, checked to lie in 0..limit; digits
// beyond any machine width still read as out of range.
int read_number(const char* text, int limit = 255);

// Switches that ride along with any operation, anywhere on the line; they
// count toward neither the four parameters nor the positions of files and
// the operation switch. A new one is one row here.
const command_line::RideAlong<MorvaState> ride_alongs[] = {
    {"Y",
     [](MorvaState&, const char* typed, const char*) { platform::answer_every_question(typed); }},
    {"K:", [](MorvaState& s, const char*, const char* value) { s.key = read_number(value); }},
};

// The summary of the command lines. On the console "Usage : " is written
// over the first line's indent; as plain text it stands in its place.
std::string usage_text(bool plain) {
  std::string text;
  bool first = true;
  for (const Operation& operation : operations()) {
    if (!operation.topic) continue;
    // At least one space before the topic, also behind the longest line.
    text += platform::format("%s%-45s -%s", plain && first ? "Usage : " : "        ",
                             operation.syntax, operation.topic);
    if (first && !plain) text += "\rUsage : ";
    text += "\n\r";
    first = false;
  }
  return text + "        (/? more help, --help as text; /Y anywhere answers every question)\n\r";
}

void usage_screen() { platform::console_write(usage_text(false)); }

// Reads /M:n, /R[R|G|B|P]:n, /M[R|G|B]:n and /F[D|O]:n, the number as
// read_number does, up to limit.
int read_number_switch(const Parameters& params, int position, int& component, int limit = 255) {
  const char* sw = params.sw[position];
  int colon = 1;
  switch (upper(sw[1])) {
    case 'R':
      colon = 2;
      component = 0;
      break;
    case 'G':
      colon = 2;
      component = 1;
      break;
    case 'B':
      colon = 2;
      component = 2;
      break;
    case 'P':  // /RP only, with no component
      if (upper(sw[0]) == 'R') colon = 2;
      break;
    case 'D':  // /FD and /FO
    case 'O':
      if (upper(sw[0]) == 'F') colon = 2;
      break;
    default: break;
  }
  if (sw[colon] != ':') fatal("\rInvalid switch %s!\n\r", shown(params.typed[position]).c_str());

  return read_number(sw + colon + 1, limit);
}

int read_number(const char* text, int limit) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  std::string digits;
  while (isdigit(static_cast<unsigned char>(*p))) {
    if (!(digits.empty() && *p == '0')) digits += *p;
    ++p;
  }
  const char* after = p;
  while (*after == ' ' || *after == '\t') ++after;
  // Anything behind the number makes it no number: /M:5x is no /M:5.
  if (*after != '\0' || (digits.empty() && text[0] != '0'))
    fatal("\rInvalid number %s!\n\r", shown(text).c_str());
  if (digits.empty()) return 0;
  int value = digits.size() > 3 ? 1000 : std::stoi(digits);
  if (negative || value > limit)
    fatal("\rValue %s%s is out of range!\n\r", negative ? "-" : "", digits.c_str());
  return value;
}

void view(MorvaState& s, const Parameters& params) {
  // A palette file alone is reported as a palette, not taken for a picture.
  if (params.files == 1 && params.switch_begins(2, "?") && picture::palette_name(params.file[1])) {
    palette_report(params.file[1]);
    return;
  }
  // A second file is the palette to view the picture in.
  const LoadedSource source =
      load_source(s, params.file[1], params.files == 1 ? nullptr : params.file[2]);
  const picture::Image& picture = source.picture;
  int position = params.files == 1 ? 2 : 3;
  const char* sw = params.is_switch(position) ? params.sw[position] : nullptr;

  if (sw && sw[0] == '?') {
    info_report(source, params.files);
  } else {
    console_printf("\r");
    platform::console_clear_to_end_of_line();
    picture::set_mode_13h(picture::Graphics::On);
    picture::load_dac(picture.palette);
    if (!sw)
      view_picture(picture);
    else
      show_palette_usage(source, fonts, upper(sw[1]));
    picture::set_mode_13h(picture::Graphics::Off);
  }
}

// Writes a result picture and palette to the typed target, or over the
// source's own files when none was typed (named as `naming` says).
void save_result(const MorvaState& s, const LoadedSource& from, const char* target,
                 const picture::Image& picture, const std::uint8_t* palette, PaletteSource naming) {
  if (target)
    save_picture_and_palette(s, target, picture, palette, naming, SaveTarget::Typed,
                             SaveContent::PictureAndPalette, from.loaded, from.format);
  else
    save_picture_and_palette(s, from.name, picture, palette, naming, SaveTarget::InPlace,
                             SaveContent::PictureAndPalette, from.loaded, from.format);
}

// The /O family, whole: /O, /OS with the letter of what it sorts by, /OP, /OPM.
bool optimize_switch(const char* sw) {
  for (const char* known : {"O", "OS", "OSR", "OSG", "OSB", "OSL", "OSH", "OP", "OPM"})
    if (strcasecmp(sw, known) == 0) return true;
  return false;
}

// What save_result would refuse, refused before any work or question.
void check_result_targets(const MorvaState& s, const LoadedSource& from, const char* target) {
  if (target) check_raw_target(from.picture, target);
  check_targets(
      s, {save_names(
             target ? target : from.name, from.palette_source,
             target ? SaveTarget::Typed : SaveTarget::InPlace, SaveContent::PictureAndPalette,
             target ? picture::PictureFormat::Raw : in_place_format(from.picture, from.format))});
}

// /O, /M and /R: the new palette, the new picture, and the save step.
void optimize_move_reduce(MorvaState& s, const Parameters& params, LoadedSource& from) {
  const picture::Image& picture = from.picture;
  std::uint8_t* palette = from.picture.palette;
  const char* S = params.sw[2];
  int N = 2;
  if (upper(S[0]) == 'O' && params.switch_begins(3, "M")) N = 3;
  if (params.switches >= N) fatal("\rIllegal combination of switches!\n\r");
  // Targets that would overwrite each other are refused before any question.
  check_result_targets(s, from, params.files == 2 ? params.file[params.count] : nullptr);

  int number = 0;
  int component = 0;
  if (params.switch_begins(N, "M") || params.switch_begins(N, "R"))
    number = read_number_switch(params, N, component);

  UsageTable usage;
  int used = count_picture_colours(usage, picture.indices.data(), from.loaded, number, 0);

  std::uint8_t* new_palette = nullptr;
  ConversionTable conversion{};
  switch (upper(S[0])) {
    case 'O': {
      if (!optimize_switch(S)) fatal("\rInvalid switch %s!\n\r", shown(params.typed[2]).c_str());
      EngineOptions options;
      options.base = number;
      if (upper(S[1]) == 'S') {
        options.numbering = Numbering::BySortOrder;
        if (upper(S[2]) == 'G') component = 1;
        if (upper(S[2]) == 'B') component = 2;
        if (upper(S[2]) == 'L') options.sort_order = SortOrder::Lightness;
        if (upper(S[2]) == 'H') options.sort_order = SortOrder::Hue;
      } else if (upper(S[1]) == 'P') {
        options.numbering = upper(S[2]) == 'M' ? Numbering::ClosedPlaces : Numbering::KeepPlaces;
        if (params.switch_begins(3, "M"))
          console_printf("\rSwitch %s ignored!\n\r", shown(params.typed[3]).c_str());
      }
      options.component = component;
      const EngineResult engine = process_triplets(usage, palette, options);
      conversion = engine.conversion;
      new_palette = build_new_palette(s, engine, options.numbering, palette, -1, number);
      break;
    }
    case 'M':
      new_palette = move_entries(s, usage, palette, number, from.palette_source, conversion);
      break;
    default:  // 'R'
      new_palette = reduce_colors(
          s, picture, from.loaded, usage, palette, number, component, used, conversion,
          upper(S[1]) == 'P' ? ReductionMethod::Perceptual : ReductionMethod::Neighbours);
      break;
  }

  const picture::Image new_picture = build_new_picture(s, picture, from.loaded, conversion, 0);
  save_result(s, from, params.files == 2 ? params.file[params.count] : nullptr, new_picture,
              new_palette, from.palette_source);
}

// The picture formats written by a switch of their name (LBM has its own, with U).
std::optional<picture::PictureFormat> conversion_format(const char* sw) {
  for (picture::PictureFormat f : {picture::PictureFormat::Png, picture::PictureFormat::Pcx,
                                   picture::PictureFormat::Bmp, picture::PictureFormat::Gif})
    if (strcasecmp(sw, picture::format_label(f)) == 0) return f;
  return std::nullopt;
}

// The extension of the palette file a switch writes: /GPL, /HEX, /ACT, and
// /JASC, which writes JASC under the raw palette's .PAL; nullptr for others.
const char* palette_switch(const char* sw) {
  for (const char* known : {"GPL", "HEX", "ACT"})
    if (strcasecmp(sw, known) == 0) return known;
  return strcasecmp(sw, "JASC") == 0 ? "PAL" : nullptr;
}

// The target of a conversion switch: the typed target's stem, or the
// source's, with the extension.
std::string target_with_extension(const MorvaState& s, const Parameters& params,
                                  const char* extension) {
  const char* typed = params.files == 1 ? params.file[1] : params.file[3];
  std::string target = picture::with_extension(typed, extension);
  platform::check_name(target);
  check_sources(s, {target, ""});
  return target;
}

// /F, /FD and /FO (the dithers with :n, their strength in percent): source,
// palette, switch, optional target; written as /R writes its result, with
// the named palette.
void fit(MorvaState& s, const Parameters& params, LoadedSource& from) {
  if (params.switches > 1) fatal("\rIllegal combination of switches!\n\r");
  const char* sw = params.sw[3];
  char how = upper(sw[1]);
  bool dither = how == 'D' || how == 'O';
  if (strcasecmp(sw, "F") != 0 && !(dither && (sw[2] == '\0' || sw[2] == ':')))
    fatal("\rInvalid switch %s!\n\r", shown(params.typed[3]).c_str());
  int component = 0;
  int strength = dither && sw[2] == ':' ? read_number_switch(params, 3, component, 100) : 100;
  FitMethod method = how == 'D'   ? FitMethod::Diffused
                     : how == 'O' ? FitMethod::Ordered
                                  : FitMethod::Nearest;
  const char* target = params.files == 3 ? params.file[4] : nullptr;
  check_result_targets(s, from, target);
  std::uint8_t* new_palette = s.allocate(picture::PALETTE_SIZE);
  if (!new_palette) fatal("\rNot enough memory to allocate for palette!\n\r");
  const picture::Image new_picture =
      fit_picture(s, from, params.file[2], method, strength, new_palette);
  save_result(s, from, target, new_picture, new_palette, from.palette_source);
}

// --help: the summary and every page of the help as plain text, for a
// pipe or a file: lines end in a line feed alone.
void plain_help() {
  // The introduction's last line is the pager's own: which keys open what.
  std::string intro = help0;
  intro.erase(intro.rfind("\r\n"));
  std::string text = usage_text(true) + "\n" + intro + "\n";
  for (const Operation& operation : operations())
    if (operation.topic)
      text += platform::format("\n<<< %s >>>\n\n", operation.topic) + *operation.page;
  text += std::string("\n") + help_closing;
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  platform::console_write(text);
}

// /? alone: the help pager on the table's topics.
void paged_help(MorvaState& s, const Parameters&) {
  platform::refuse_key_wait("The help pager", true);
  const char* pages[TOPICS + 1] = {help0};
  const char* topics[TOPICS] = {};
  const char* syntax[TOPICS] = {};
  int t = 0;
  for (const Operation& operation : operations()) {
    if (!operation.topic) continue;
    pages[t + 1] = *operation.page;
    topics[t] = operation.topic;
    syntax[t] = operation.syntax;
    ++t;
  }
  help_system(s, s.ti, pages, topics, syntax);
  console_printf("\n\r%s", help_closing);
}

bool help_alone(const Parameters& params) {
  return params.count == 1 && params.is_switch(1) && params.sw[1][0] == '?';
}

// Source and a palette file that does not exist yet: the source's palette
// is written to it. One that exists is the view's palette.
bool is_palette_target(const Parameters& params) {
  return params.count == 2 && params.files == 2 && picture::palette_name(params.file[2]) &&
         !platform::file_exists(params.file[2]);
}

// The view family: no switch, or one switch of ? or U behind the files.
// A switch standing between source and palette (source, switch, file)
// names no palette, so that line is not taken as a view.
bool is_view(const Parameters& params) {
  bool view_switch2 = params.switch_begins(2, "?") || params.switch_begins(2, "U");
  bool view_switch3 = params.switch_begins(3, "?") || params.switch_begins(3, "U");
  return params.count <= 3 && !is_palette_target(params) &&
         (params.switches == 0 || (params.switches == 1 && ((view_switch2 && params.files == 1) ||
                                                            (params.files == 2 && view_switch3))));
}

void show_source(MorvaState& s, const Parameters& params) {
  int position = params.files == 1 ? 2 : 3;
  if (!params.switch_begins(position, "?"))
    platform::refuse_key_wait(params.is_switch(position) ? "The palette usage view" : "The view",
                              true);
  view(s, params);
}

bool is_optimize_or_move(const Parameters& params) {
  return params.switch_begins(2, "O") || params.switch_begins(2, "M");
}

// /RAW is a conversion.
bool is_reduce(const Parameters& params) {
  return params.switch_begins(2, "R") && strcasecmp(params.sw[2], "RAW") != 0;
}

bool is_combine(const Parameters& params) {
  return params.is_file(2) && params.switch_begins(3, "C");
}

void combine(MorvaState& s, const Parameters& params, LoadedSource& source) {
  join_palettes(s, source, params.file[2], params.sw[3]);
}

// A picture format, the palette alone, or /RAW: one switch behind the
// source, or a new palette file as the second name.
bool is_convert(const Parameters& params) {
  const char* second = params.is_switch(2) ? params.sw[2] : "";
  return is_palette_target(params) ||
         (params.count <= 3 && params.switches == 1 &&
          (params.switch_begins(2, "LBM") || conversion_format(second) || palette_switch(second) ||
           strcasecmp(second, "RAW") == 0));
}

void convert(MorvaState& s, const Parameters& params, LoadedSource& source) {
  const picture::Image& picture = source.picture;
  std::uint8_t* palette = source.picture.palette;
  const char* S = params.is_switch(2) ? params.sw[2] : "";
  if (params.switch_begins(2, "LBM") || conversion_format(S)) {
    picture::PictureFormat format =
        params.switch_begins(2, "LBM") ? picture::PictureFormat::Lbm : *conversion_format(S);
    const std::string target = target_with_extension(s, params, picture::format_label(format));
    save_picture_file(target, format, picture, palette, upper(S[3]) == 'U' ? 0 : 1, s.key);
  } else if (is_palette_target(params) || palette_switch(S)) {
    // The palette alone, in the format of the target's extension; a switch
    // names the extension.
    bool jasc = strcasecmp(S, "JASC") == 0;
    std::string target;
    if (is_palette_target(params)) {
      target = params.file[2];
      platform::check_name(target);
      check_sources(s, {target, ""});
    } else {
      target = target_with_extension(s, params, palette_switch(S));
    }
    save_palette_file(target, palette, jasc);
  } else {  // /RAW
    const char* target = params.files == 1 ? nullptr : params.file[3];
    check_raw_target(picture, target ? target : picture::with_extension(source.name, "RAW"));
    // In place, the picture goes to the source's stem with ".RAW", as that of
    // a source that carries its palette does.
    save_result(s, source, target, picture, palette, PaletteSource::Inside);
  }
}

// Fitting alone takes a third file: source, palette, /F, target.
bool is_fit(const Parameters& params) { return params.is_file(2) && params.switch_begins(3, "F"); }

// The command table. The rows with a topic are the usage screen's lines and
// the help menu's topics, in this order. /S only reads the run state, so
// its row calls it through a lambda of the row's handler type.
constexpr Operation OPERATIONS[] = {
    // It takes any number of sources, so it is told before the line's length is checked.
    {.when = When::BeforeChecks,
     .switches = "S*",
     .takes = shared_palette_line,
     .run = [](MorvaState& s, const Parameters& params) { shared_palette(s, params); }},
    {.when = When::BeforeChecks, .switches = "?*", .takes = help_alone, .run = paged_help},
    {.switches = "?* U*",
     .syntax = "MORVA <source> [palette] [/?|/U[Q]]",
     .topic = "Viewing/Getting info",
     .page = &help1,
     .takes = is_view,
     .run = show_source},
    {.switches = "O* M*",
     .syntax = "MORVA <source> [/O[S|P[M]]] [/M:n] [target]",
     .topic = "Optimizing/Moving colors",
     .page = &help2,
     .takes = is_optimize_or_move,
     .run_on_source = optimize_move_reduce},
    {.switches = "R*",
     .syntax = "MORVA <source> /R[G|B|P]:n [target]",
     .topic = "Reducing colors",
     .page = &help3,
     .takes = is_reduce,
     .run_on_source = optimize_move_reduce},
    {.switches = "C*",
     .syntax = "MORVA <source1> <source2> /C[C][A][M]",
     .topic = "Concatenating/Combining",
     .page = &help4,
     .takes = is_combine,
     .run_on_source = combine},
    {.switches = "LBM* PNG PCX BMP GIF RAW GPL HEX ACT JASC",
     .syntax = "MORVA <source> /LBM[U]|PNG|PCX|BMP|GIF|RAW [target]",
     .topic = "Converting files",
     .page = &help5,
     .takes = is_convert,
     .run_on_source = convert,
     .takes_key = true},
    {.switches = "F*",
     .syntax = "MORVA <source> <palette> /F[D|O][:n] [target]",
     .topic = "Fitting to a palette",
     .page = &help6,
     .takes = is_fit,
     .run_on_source = fit,
     .takes_key = true,
     .true_colour = TrueColour::Keep,
     .most_files = 3},
};

// The rows with a topic, each with its line; -1 when one lacks it. (Its
// page is an address, which sanitized builds cannot compare here.)
constexpr int topic_rows() {
  int rows = 0;
  for (const Operation& operation : OPERATIONS) {
    if (!operation.topic) continue;
    if (!operation.syntax) return -1;
    ++rows;
  }
  return rows;
}
static_assert(topic_rows() == TOPICS, "each help page is the topic of one row");

// Whether the switch's text is one a row of the table names.
bool named_by_table(const char* sw) {
  for (const Operation& operation : OPERATIONS) {
    for (const char* p = operation.switches; *p;) {
      std::size_t length = strcspn(p, " ");
      bool prefix = p[length - 1] == '*';
      std::size_t letters = prefix ? length - 1 : length;
      if (strncasecmp(sw, p, letters) == 0 && (prefix || sw[letters] == '\0')) return true;
      p += length;
      p += strspn(p, " ");
    }
  }
  return false;
}

void run(MorvaState& s, int argc, const char* const* argv) {
  std::vector<const char*> line = command_line::take_ride_along(argc, argv, ride_alongs, s);
  argc = static_cast<int>(line.size());
  argv = line.data();
  // The console record holds 8-bit sizes; larger terminals count as 255.
  s.ti.screen_height = static_cast<std::uint8_t>(std::min(platform::console().rows(), 255));
  s.ti.screen_width = static_cast<std::uint8_t>(std::min(platform::console().columns(), 255));

  if (argc <= 1) {
    usage_screen();
    return;
  }
  switch (platform::standard_option(argc, argv)) {
    case platform::StandardOption::Version:
      console_printf("morva %s\n", platform::tools_version());
      return;
    case platform::StandardOption::Help: plain_help(); return;
    case platform::StandardOption::None: break;
  }
  const Parameters params =
      command_line::read_parameters(argc, argv, command_line::LoneDash::Switch);
  if (const Operation* operation = find_operation(When::BeforeChecks, params)) {
    operation->run(s, params);
    return;
  }
  if (params.count > 4) fatal("Incorrect number of parameters!\n\r");
  // Before any work, not first when a picture is to be shown.
  platform::check_display_setting();

  for (int p = 1; p <= params.count; ++p)
    if (params.is_switch(p) && !named_by_table(params.sw[p]))
      fatal("Switch %s is not supported!\n\r", shown(params.typed[p]).c_str());
  if (params.files == 0 || !params.is_file(1))
    fatal("You must use a file as the first parameter!\n\r");
  const Operation* operation = find_operation(When::AfterChecks, params);
  if (params.files > (operation ? operation->most_files : 2))
    fatal("Too many files specified!\n\r");
  if (params.switches > 2) fatal("Too many switches specified!\n\r");
  // A key entry goes with fitting and with the conversions, which keep the
  // picture's own pixels; the other operations would move it.
  if (s.key >= 0 && !(operation && operation->takes_key))
    fatal("\rIllegal combination of switches!\n\r");
  if (operation && operation->run) {
    operation->run(s, params);
    return;
  }

  LoadedSource source = load_source(s, params.file[1], nullptr,
                                    operation ? operation->true_colour : TrueColour::Quantize);
  if (!operation) fatal("\rUnrecognized command-line parameters!\n\r");
  operation->run_on_source(s, params, source);
}

}  // namespace

std::span<const Operation> operations() { return OPERATIONS; }

const Operation* find_operation(When when, const Parameters& params) {
  for (const Operation& operation : OPERATIONS)
    if (operation.when == when && operation.takes(params)) return &operation;
  return nullptr;
}

int morva_main(int argc, const char* const* argv) {
  platform::start_program();
  MorvaState state;
  return platform::run_program([&] { run(state, argc, argv); });
}

}  // namespace morva
