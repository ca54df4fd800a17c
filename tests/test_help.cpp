// The help pager on a modelled text screen, checked after every key; its
// pages, its printing, and the real program with a stand-in lpr.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "morva/helpsystem.h"
#include "morva/helptext.h"
#include "morva/state.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "support/run.h"
#include "support/screen.h"

using testing_support::ScreenConsole;
using testing_support::TempDir;

namespace {

const char* const PAGES[7] = {morva::help0, morva::help1, morva::help2, morva::help3,
                              morva::help4, morva::help5, morva::help6};
const char* const TOPICS[6] = {"Viewing/Getting info", "Optimizing/Moving colors",
                               "Reducing colors",      "Concatenating/Combining",
                               "Converting files",     "Fitting to a palette"};
const char* const SYNTAX[6] = {
    "MORVA <source> [palette] [/?|/U[Q]]",
    "MORVA <source> [/O[S|P[M]]] [/M:n] [target]",
    "MORVA <source> /R[G|B|P]:n [target]",
    "MORVA <source1> <source2> /C[C][A][M]",
    "MORVA <source> /LBM[U]|PNG|PCX|BMP|GIF|RAW [target]",
    "MORVA <source> <palette> /F[D|O][:n] [target]",
};

// The menu as the printer gets it; on the screen the lines end with "\n\r".
const std::string PRINTED_MENU =
    "       1. MORVA <source> [palette] [/?|/U[Q]]         -Viewing/Getting info\rUsage: \n"
    "       2. MORVA <source> [/O[S|P[M]]] [/M:n] [target] -Optimizing/Moving colors\n"
    "       3. MORVA <source> /R[G|B|P]:n [target]         -Reducing colors\n"
    "       4. MORVA <source1> <source2> /C[C][A][M]       -Concatenating/Combining\n"
    "       5. MORVA <source> /LBM[U]|PNG|PCX|BMP|GIF|RAW [target] -Converting files\n"
    "       6. MORVA <source> <palette> /F[D|O][:n] [target] -Fitting to a palette\n";
const std::string BAR =
    "░░░░▒▒▒▓▓▓  Use Space / Page Up & Down / Arrow Up & Down to scroll!  ▓▓▓▒▒▒░░░░";

std::string repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}
const std::string SEPARATOR = "\n\r" + repeat("─", 80);

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The page's lines, split at its line ends.
std::vector<std::string> page_lines(const std::string& page) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = page.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(page.substr(start, end - start));
  lines.push_back(page.substr(start));
  return lines;
}

// What a topic shows, line by line: title, blank line, the page, and the
// empty line behind its last line end.
std::vector<std::string> topic_lines(int topic) {
  std::vector<std::string> lines{"<<< " + std::string(TOPICS[topic - 1]) + " >>>", ""};
  for (const auto& line : page_lines(PAGES[topic])) lines.push_back(line);
  return lines;
}

// The topic as the printer gets it: every line with its line end.
std::string printed_topic(int topic) {
  return "<<< " + std::string(TOPICS[topic - 1]) + " >>>\n\r\n\r" +
         replace_all(PAGES[topic], "\n", "\n\r");
}

size_t code_points(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xc0) != 0x80;
  return count;
}

// What the screen showed when the pager asked for a key.
struct Shot {
  std::vector<std::string> rows;
  int x, y;
  size_t written;  // bytes written up to then
};

// One run of the pager on a screen of the given size; the last shot is
// the screen after it returned.
struct PagerRun {
  PagerRun(int rows, const std::string& keys, int columns = 80, bool printer_open = true,
           std::size_t heap = SIZE_MAX)
      : screen(rows, columns), keys(keys), printer(printer_open) {
    s.ti.screen_height = static_cast<std::uint8_t>(rows);
    s.ti.screen_width = static_cast<std::uint8_t>(columns);
    s.heap_left = heap;
    auto* old_console = platform::install_console(&screen);
    auto* old_keyboard = platform::install_keyboard(&keyboard);
    auto* old_printer = platform::install_printer(&printer);
    status = platform::run_program([&] { morva::help_system(s, s.ti, PAGES, TOPICS, SYNTAX); });
    snap();
    platform::install_console(old_console);
    platform::install_keyboard(old_keyboard);
    platform::install_printer(old_printer);
  }
  PagerRun(const PagerRun&) = delete;
  PagerRun& operator=(const PagerRun&) = delete;
  // The bytes written while key i was handled.
  std::string written(size_t i) const {
    return screen.out.substr(shots[i - 1].written, shots[i].written - shots[i - 1].written);
  }
  void snap() {
    Shot shot{{}, screen.x(), screen.y(), screen.out.size()};
    for (int r = 1; r <= screen.rows(); ++r) shot.rows.push_back(screen.row(r));
    shots.push_back(shot);
  }

  morva::MorvaState s;
  ScreenConsole screen;
  testing_support::ScriptedKeyboard keys;
  // A shot each time the pager asks for a new key, so shot i shows the
  // screen after key i (shot 0: before any key).
  std::vector<Shot> shots;
  testing_support::WatchingKeyboard keyboard{keys, [this] { snap(); }};
  testing_support::RecordingPrinter printer;
  int status = -1;
};

const std::string SPACE = " ", ENTER = "\r", UP = "\x1b[A", DOWN = "\x1b[B", LEFT = "\x1b[D",
                  RIGHT = "\x1b[C", HOME = "\x1b[H", END = "\x1b[F", PGUP = "\x1b[5~",
                  PGDN = "\x1b[6~";

// Rows 1 to H - 1 hold the topic's lines from `top` on, blank past its
// end; row H the scroll bar when the topic is longer than the screen.
void expect_window(const Shot& shot, int topic, int top, int rows, bool bar) {
  auto lines = topic_lines(topic);
  for (int r = 1; r < rows; ++r) {
    size_t index = static_cast<size_t>(top + r - 1);
    EXPECT_EQ(shot.rows[r - 1], index < lines.size() ? lines[index] : "") << "row " << r;
  }
  EXPECT_EQ(shot.rows[rows - 1], bar ? BAR : "");
}

}  // namespace

TEST(HelpPages, FollowTheLayoutOfThePager) {
  // The introduction fills a 25-row screen under the six menu rows.
  const int lengths[7] = {19, 62, 60, 48, 60, 21, 46};
  for (int i = 0; i < 7; ++i) {
    std::string page = PAGES[i];
    auto lines = page_lines(page);
    // Topic pages end with a line end, the introduction does not.
    EXPECT_EQ(lines.back().empty(), i != 0) << "help" << i;
    if (i != 0) lines.pop_back();
    EXPECT_EQ(lines.size(), static_cast<size_t>(lengths[i])) << "help" << i;
    for (const auto& line : lines) {
      EXPECT_LE(code_points(line), 79u) << "help" << i << ": " << line;
      EXPECT_EQ(line.find_first_of("\r\n\t"), std::string::npos) << "help" << i << ": " << line;
    }
  }
  auto intro = page_lines(morva::help0);
  EXPECT_EQ(intro[18], "Press 1-6 for detailed help on MORVA features, P to print the open topic.");

  const std::vector<std::vector<std::string>> headings = {
      {},
      {"* Viewing pictures   - MORVA <source> [palette]",
       "* Getting info       - MORVA <source> [palette] /?",
       "* Palette usage      - MORVA <source> [palette] /U[Q]"},
      {"* Optimizing colors  - MORVA <source> /O[S[G|B|L|H]|P[M]] [/M:n] [target]",
       "* Moving colors      - MORVA <source> /M:n [target]"},
      {"* Reducing colors    - MORVA <source> /R[G|B|P]:n [target]"},
      {"* Concatenating      - MORVA <source1> <source2> /C[A][M]",
       "* Combining          - MORVA <source1> <source2> /CC[A][M]",
       "* Shared palette     - MORVA <source>... /S[:a-b] <palette>"},
      {"* Converting files   - MORVA <source> /LBM[U]|PNG|PCX|BMP|GIF|RAW [target]"},
      {"* Fitting            - MORVA <source> <palette> /F[D|O][:n] [target]"},
  };
  for (int i = 1; i < 7; ++i) {
    auto lines = page_lines(PAGES[i]);
    EXPECT_EQ(lines[0], headings[i][0]);
    for (const auto& heading : headings[i])
      EXPECT_NE(std::find(lines.begin(), lines.end(), heading), lines.end()) << heading;
  }
  std::string closing = morva::help_closing;
  EXPECT_GT(closing.size(), 2u);
  EXPECT_EQ(closing.substr(closing.size() - 2), "\n\r");
}

// Paging a long topic: after each key the rows hold the window that the
// key moved to, the bar stays on the bottom row and the cursor at its end.
TEST(HelpPager, PagingKeysMoveTheWindow) {
  struct Step {
    std::string key;
    int top;
  };
  struct Case {
    int rows, topic;
    std::vector<Step> steps;
  } cases[] = {
      {25, 1, {{"1", 0},    {DOWN, 1},   {ENTER, 2}, {UP, 1},   {UP, 0},
               {UP, 0},     {SPACE, 24}, {PGDN, 48},  // the last screen: blank rows past the text
               {SPACE, 48}, {DOWN, 48},               // then nothing more
               {PGUP, 24},  {PGUP, 0},   {PGUP, 0},   // one screen at a time, down to the first
               {END, 41},   {DOWN, 41},  {UP, 40},   {HOME, 0}, {PGDN, 24},
               {LEFT, 24},  {RIGHT, 24}, {"1", 24}}},
      {50,
       1,
       {{"1", 0},
        {SPACE, 49},
        {SPACE, 49},
        {DOWN, 49},
        {UP, 48},
        {PGUP, 0},
        {END, 16},
        {PGUP, 0},
        {DOWN, 1},
        {PGUP, 0},
        {UP, 0}}},
      {50, 4, {{"4", 0}, {END, 14}, {SPACE, 14}, {UP, 13}, {HOME, 0}}},
      {25, 3, {{"3", 0}, {END, 27}, {PGUP, 3}, {PGUP, 0}, {PGDN, 24}, {PGDN, 48}}},
  };
  for (const auto& c : cases) {
    std::string keys;
    for (const auto& step : c.steps) keys += step.key;
    PagerRun run(c.rows, keys);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(testing::Message() << c.rows << " rows, topic " << c.topic << ", step " << i);
      const Shot& shot = run.shots[i + 1];
      expect_window(shot, c.topic, c.steps[i].top, c.rows, true);
      EXPECT_EQ(shot.x, 79);
      EXPECT_EQ(shot.y, c.rows);
    }
    EXPECT_EQ(run.status, 0);
  }
}

// A topic that fits is shown whole below the separator, and the paging
// keys change nothing at all.
TEST(HelpPager, ShortTopicIgnoresPagingKeys) {
  struct Case {
    int rows, topic;
  } cases[] = {{25, 5}, {50, 6}, {50, 5}};
  const std::string keys = SPACE + PGDN + PGUP + HOME + END + DOWN + ENTER + UP;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, topic " << c.topic);
    PagerRun run(c.rows, std::to_string(c.topic) + keys);
    const auto& shots = run.shots;
    auto lines = topic_lines(c.topic);
    int n = static_cast<int>(lines.size());
    const Shot& open = shots[1];
    // Below the separator, the whole topic; the cursor on its empty last line.
    auto title = std::find(open.rows.begin(), open.rows.end(), lines[0]);
    ASSERT_NE(title, open.rows.end());
    int title_row = static_cast<int>(title - open.rows.begin()) + 1;
    ASSERT_GE(title_row, 2);
    ASSERT_LE(title_row + n - 1, c.rows);
    EXPECT_EQ(open.rows[title_row - 2], repeat("─", 80));
    for (int i = 0; i < n; ++i) EXPECT_EQ(open.rows[title_row - 1 + i], lines[i]) << i;
    EXPECT_EQ(open.y, title_row + n - 1);
    EXPECT_EQ(open.x, 1);
    for (size_t i = 2; i < 2 + 8; ++i) {
      EXPECT_EQ(run.written(i), "") << "key " << i;
      EXPECT_EQ(shots[i].rows, open.rows) << "key " << i;
      EXPECT_EQ(shots[i].y, open.y);
      EXPECT_EQ(shots[i].x, open.x);
    }
  }
}

// A topic of exactly H lines: all printed, no bar, and the paging keys act.
TEST(HelpPager, TopicOfScreenHeight) {
  auto lines = topic_lines(5);
  int rows = static_cast<int>(lines.size());
  PagerRun run(rows, "5" + PGDN + PGUP + DOWN + UP);
  const auto& shots = run.shots;
  expect_window(shots[1], 5, 0, rows, false);
  EXPECT_EQ(shots[1].x, 1);
  int tops[] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    expect_window(shots[i + 2], 5, tops[i], rows, false);
    EXPECT_EQ(shots[i + 2].x, 79);
    EXPECT_EQ(shots[i + 2].y, rows);
  }
}

TEST(HelpPager, MenuAndLeaving) {
  PagerRun run(25, "");
  const std::string menu = replace_all(PRINTED_MENU, "\n", "\n\r") + morva::help0;
  EXPECT_EQ(run.screen.out, menu + SEPARATOR);
  EXPECT_EQ(run.shots[0].rows[0],
            "Usage: 1. MORVA <source> [palette] [/?|/U[Q]]         -Viewing/Getting info");
  EXPECT_EQ(run.shots[0].rows[1].substr(0, 10), "       2. ");

  // Keys after the separator: a digit other than 1-6 prints the menu again,
  // anything else that is not P ends the help.
  struct Case {
    std::string keys, written;
    size_t asked;  // keys the pager read
  } cases[] = {
      {"7\x1b", SEPARATOR + menu, 2},
      {"0\x1b", SEPARATOR + menu, 2},
      {"\x1b", SEPARATOR, 1},
      {"x9", SEPARATOR, 1},
      {"\x03"
       "9",
       SEPARATOR, 1},             // Ctrl-C
      {"\x1bOP9", SEPARATOR, 1},  // F1
  };
  for (const auto& c : cases) {
    PagerRun again(25, c.keys);
    EXPECT_EQ(again.written(1), c.written) << testing::PrintToString(c.keys);
    EXPECT_EQ(again.shots.size(), c.asked + 1) << testing::PrintToString(c.keys);
    EXPECT_EQ(again.status, 0);
  }
}

TEST(HelpPager, LeavingATopic) {
  // Another digit opens that topic at once, after a separator.
  PagerRun run(25, "12");
  std::string shown = run.written(2);
  EXPECT_EQ(shown.substr(0, SEPARATOR.size()), SEPARATOR);
  const std::string title = "<<< Optimizing/Moving colors >>>\n\r\n\r";
  EXPECT_EQ(shown.substr(SEPARATOR.size(), title.size()), title);
  EXPECT_EQ(shown.find("Usage: "), std::string::npos);
  expect_window(run.shots[2], 2, 0, 25, true);

  // ESC, Ctrl-C, a letter, a function key: the separator, and the help ends.
  for (std::string key : {"\x1b", "\x03", "q", "\x1b[2~"}) {
    PagerRun leave(25, "1" + key + "9");
    EXPECT_EQ(leave.written(2), SEPARATOR) << testing::PrintToString(key);
    EXPECT_EQ(leave.shots.size(), 3u);
    EXPECT_EQ(leave.status, 0);
  }
  // Leaving gives the topic's memory back.
  PagerRun all(25, "123456123456");
  EXPECT_EQ(all.s.heap_left, SIZE_MAX);
}

TEST(HelpPager, WideScreenSeparatorFillsTheRow) {
  PagerRun run(25, "5", 100);
  const Shot& open = run.shots[1];
  int title_row = 25 - (static_cast<int>(topic_lines(5).size()) - 1);
  EXPECT_EQ(open.rows[title_row - 2], repeat("─", 100));
  EXPECT_EQ(open.rows[title_row - 1], "<<< Converting files >>>");
}

TEST(HelpPager, Printing) {
  PagerRun run(25, "p1pP" + SPACE + "p");
  ASSERT_EQ(run.printer.jobs.size(), 4u);
  EXPECT_EQ(run.printer.jobs[0], PRINTED_MENU + morva::help0 + "\n");
  // The whole topic, whatever part of it is on the screen.
  EXPECT_EQ(run.printer.jobs[1], printed_topic(1));
  EXPECT_EQ(run.printer.jobs[2], printed_topic(1));
  EXPECT_EQ(run.printer.jobs[3], printed_topic(1));
  // Printing leaves the screen alone.
  for (size_t key : {1u, 3u, 4u, 6u}) EXPECT_EQ(run.written(key), "") << key;
  expect_window(run.shots[6], 1, 24, 25, true);

  // A printer that cannot be opened: nothing happens.
  PagerRun closed(25, "p1p" + SPACE, 80, false);
  EXPECT_TRUE(closed.printer.jobs.empty());
  EXPECT_EQ(closed.written(1), "");
  EXPECT_EQ(closed.written(3), "");
  expect_window(closed.shots[4], 1, 24, 25, true);
}

TEST(HelpPager, NoMemoryForTheTopic) {
  // No room for the line table, or for the text behind it.
  for (std::size_t heap : {std::size_t{0}, std::size_t{64 * sizeof(char*) + 100}}) {
    PagerRun run(25, "1", 80, true, heap);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.screen.err, "Sorry, help cannot be accessed! Not enough memory!\n\r");
    EXPECT_EQ(run.written(1), SEPARATOR);
  }
}

namespace {

// A folder on PATH with an lpr of our own.
class StandInLpr : public ::testing::Test {
 protected:
  void SetUp() override { mkdir(bin.c_str(), 0755); }
  void make_lpr(const std::string& body, mode_t mode = 0755) {
    std::ofstream(bin + "/lpr") << "#!/bin/sh\n" << body;
    chmod((bin + "/lpr").c_str(), mode);
  }
  // Each job lands in jobN, its arguments in argsN.
  void make_recording_lpr() {
    make_lpr(
        "dir=$(dirname \"$0\")\n"
        "n=$(cat \"$dir/count\" 2>/dev/null || echo 0)\n"
        "echo $((n + 1)) > \"$dir/count\"\n"
        "echo \"$#\" > \"$dir/args$n\"\n"
        "cat > \"$dir/job$n\"\n");
  }
  std::string job(int n) const {
    std::ifstream f(bin + "/job" + std::to_string(n), std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
  }
  std::string path_env() const { return "PATH=" + bin + ":/usr/bin:/bin"; }

  TempDir dir;
  std::string bin = dir / "bin";
};

// Sets PATH for one test and puts it back.
struct ScopedPath {
  explicit ScopedPath(const std::string& path) {
    const char* old = getenv("PATH");
    saved = old ? old : "";
    setenv("PATH", path.c_str(), 1);
  }
  ~ScopedPath() { setenv("PATH", saved.c_str(), 1); }
  std::string saved;
};

}  // namespace

TEST_F(StandInLpr, LprGetsTheJobOnItsInput) {
  make_recording_lpr();
  ScopedPath path(bin + ":/usr/bin:/bin");
  std::unique_ptr<platform::Printer> lpr = platform::make_lpr_printer();
  EXPECT_TRUE(lpr->print("one ─\r\n"));
  EXPECT_TRUE(lpr->print("two\n"));
  EXPECT_EQ(job(0), "one ─\r\n");
  EXPECT_EQ(job(1), "two\n");
  EXPECT_EQ(testing_support::read_bytes(bin + "/args0"), (std::vector<std::uint8_t>{'0', '\n'}));
}

TEST_F(StandInLpr, NoLprMeansNoPrinter) {
  std::unique_ptr<platform::Printer> lpr = platform::make_lpr_printer();
  {
    ScopedPath path(bin);
    EXPECT_FALSE(lpr->print("x"));
  }
  make_lpr("cat > /dev/null\n", 0644);  // there, but not a program
  ScopedPath path(bin);
  EXPECT_FALSE(lpr->print("x"));
}

// An lpr that quits without reading must not take the program with it.
TEST_F(StandInLpr, LprThatQuitsEarly) {
  make_lpr("exit 1\n");
  ScopedPath path(bin + ":/usr/bin:/bin");
  auto previous = signal(SIGPIPE, SIG_DFL);
  std::unique_ptr<platform::Printer> lpr = platform::make_lpr_printer();
  EXPECT_TRUE(lpr->print(std::string(1 << 20, 'x')));
  signal(SIGPIPE, previous);
}

TEST_F(StandInLpr, HelpOfTheProgram) {
  const std::string menu = replace_all(PRINTED_MENU, "\n", "\n\r") + morva::help0;
  const std::string closing = "\n\r" + std::string(morva::help_closing);

  // With nothing on its input the help shows the menu and ends.
  auto quiet = testing_support::run(MORVA_BIN, {"/?"}, "", "", {path_env()});
  EXPECT_EQ(quiet.out, menu + SEPARATOR + closing);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.status, 0);
  for (const char* sw : {"-?", "/?X"}) {
    auto other = testing_support::run(MORVA_BIN, {sw}, "", "", {path_env()});
    EXPECT_EQ(other.out, quiet.out) << sw;
  }

  make_recording_lpr();
  auto printed = testing_support::run(MORVA_BIN, {"/?"}, "p3p", "", {path_env()});
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(job(0), PRINTED_MENU + morva::help0 + "\n");
  EXPECT_EQ(job(1), printed_topic(3));
  EXPECT_FALSE(testing_support::exists(bin + "/job2"));

  // Without lpr, or with one that fails, the screen is the same.
  for (const char* body : std::initializer_list<const char*>{"exit 1\n", nullptr}) {
    if (body)
      make_lpr(body);
    else
      std::remove((bin + "/lpr").c_str());
    auto again = testing_support::run(MORVA_BIN, {"/?"}, "p3p", "", {path_env()});
    EXPECT_EQ(again.out, printed.out);
    EXPECT_EQ(again.status, 0);
  }
}
