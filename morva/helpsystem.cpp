#include "morva/helpsystem.h"

#include <cstring>
#include <new>
#include <string>

#include "morva/helptext.h"
#include "morva/sourceio.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/printer.h"

namespace morva {

namespace {

using platform::format;

namespace keycode = platform::keycode;

// 79 characters and a backspace, so that the cursor stays on the bottom row
// and the screen does not scroll.
const char SCROLL_BAR[] =
    "░░░░▒▒▒▓▓▓  Use Space / Page Up & Down / Arrow Up & Down to scroll!  ▓▓▓▒▒▒░░░░\b";

// The lines of an open topic, in two heap blocks as the pager prints them:
// the title line, a blank line, then the page split at its line feeds.
struct TopicView {
  const char** lines = nullptr;
  int n = 0;
  std::uint8_t* table = nullptr;
  std::uint8_t* text = nullptr;
};

class Pager {
 public:
  Pager(RunHeap& heap, const TextInfo& screen, const char* const* pages, const char* const* topics,
        const char* const* syntax)
      : s_(heap),
        pages_(pages),
        topics_(topics),
        syntax_(syntax),
        H_(screen.screen_height),
        W_(screen.screen_width) {}

  void run() {
    int k = show_menu();
    while (true) {
      // Only the menu hands P back here; an open topic prints itself.
      if (k == 'p' || k == 'P') {
        platform::printer().print(menu_text("\n") + pages_[0] + "\n");
        k = read_key_or_break(UserBreak::Off);
        continue;
      }
      separator();
      if (k >= '1' && k < '1' + TOPICS) {
        k = show_topic(k - '1');
      } else if (k >= '0' && k <= '9') {
        k = show_menu();
      } else {
        return;
      }
    }
  }

 private:
  std::string menu_text(const char* line_end) const {
    std::string text;
    for (int i = 0; i < TOPICS; ++i) {
      // At least one space before the topic, also behind the longest line.
      text += format("       %c. %-43s ", '1' + i, syntax_[i]);
      text += format("-%s", topics_[i]);
      if (i == 0) text += "\rUsage: ";
      text += line_end;
    }
    return text;
  }

  int show_menu() {
    platform::console_write(menu_text("\n\r") + pages_[0]);
    return read_key_or_break(UserBreak::Off);
  }

  // A full row of "─": 80 of them, or the width of a wider screen, so that
  // what follows starts on a row of its own there too.
  void separator() {
    std::string row = "\n\r";
    for (int i = 0; i < (W_ > 80 ? W_ : 80); ++i) row += "─";
    platform::console_write(row);
  }

  TopicView open_view(int t) {
    const char* page = pages_[t + 1];
    int feeds = 0;
    for (const char* p = page; *p; ++p) feeds += *p == '\n';
    TopicView view;
    view.n = feeds + 3;
    std::string title = format("<<< %s >>>\n\r", topics_[t]);
    // Each piece of the page gains "\r" behind its line feed and a NUL.
    std::size_t size = title.size() + 1 + 3 + std::strlen(page) + 2 * feeds + 1;
    view.table = s_.allocate(sizeof(const char*) * view.n);
    view.text = view.table ? s_.allocate(size) : nullptr;
    if (!view.table || !view.text)
      platform::fatal("Sorry, help cannot be accessed! Not enough memory!\n\r");

    view.lines = static_cast<const char**>(static_cast<void*>(view.table));
    char* out = reinterpret_cast<char*>(view.text);
    auto add = [&](int i, const char* piece, std::size_t length, const char* end) {
      new (&view.lines[i]) const char*(out);
      std::memcpy(out, piece, length);
      out += length;
      std::size_t end_length = std::strlen(end);
      std::memcpy(out, end, end_length + 1);
      out += end_length + 1;
    };
    add(0, title.data(), title.size(), "");
    add(1, "", 0, "\n\r");
    const char* piece = page;
    for (int i = 2; i < view.n - 1; ++i) {
      const char* feed = std::strchr(piece, '\n');
      add(i, piece, static_cast<std::size_t>(feed - piece), "\n\r");
      piece = feed + 1;
    }
    add(view.n - 1, piece, std::strlen(piece), "");
    return view;
  }

  void close_view(TopicView& view) {
    s_.release(view.text);
    s_.release(view.table);
    view = {};
  }

  // Clears and rewrites rows 1 to H - 1 with the lines from `first` on;
  // the empty last line and indices past the end leave blank rows.
  void show_rows(const TopicView& v, int first) {
    for (int row = 1; row <= H_ - 1; ++row) {
      int index = first + row - 1;
      platform::move_cursor(1, row);
      platform::console_clear_to_end_of_line();
      if (index < v.n - 1) platform::console_write(v.lines[index]);
    }
  }

  void write_row(const TopicView& v, int row, int index) {
    platform::move_cursor(1, row);
    platform::console_clear_to_end_of_line();
    platform::console_write(v.lines[index]);
  }

  static bool paging_key(int k) {
    switch (k) {
      case keycode::Space:
      case keycode::Enter:
      case extended_key(platform::scan::PageDown):
      case extended_key(platform::scan::PageUp):
      case extended_key(platform::scan::Home):
      case extended_key(platform::scan::End):
      case extended_key(platform::scan::Down):
      case extended_key(platform::scan::Up): return true;
      default: return false;
    }
  }

  // Runs topic t until a key leaves it; returns that key.
  int show_topic(int t) {
    TopicView v = open_view(t);
    const int n = v.n, rows = H_ - 1;
    int m = (n <= rows || n == H_) ? n : rows;
    std::string first;
    for (int i = 0; i < m; ++i) first += v.lines[i];
    if (m < n) first += SCROLL_BAR;
    platform::console_write(first);
    int A = m;

    while (true) {
      int k = read_key_or_break(UserBreak::Off);
      if (k == 'p' || k == 'P') {
        std::string job;
        for (int i = 0; i < n; ++i) job += v.lines[i];
        platform::printer().print(job);
        continue;
      }
      if (k == '1' + t || k == extended_key(platform::scan::Left) ||
          k == extended_key(platform::scan::Right))
        continue;
      if (!paging_key(k)) {
        close_view(v);
        return k;
      }
      if (n < H_) continue;

      // Shows the H - 1 lines from A on and moves A past them.
      auto page_down = [&] {
        if (A < n) {
          show_rows(v, A);
          A += rows;
        }
      };
      switch (k) {
        case extended_key(platform::scan::Home):
          A = 0;
          page_down();
          break;
        case extended_key(platform::scan::End):
          A = n - rows;
          page_down();
          break;
        case keycode::Space:
        case extended_key(platform::scan::PageDown): page_down(); break;
        case extended_key(platform::scan::PageUp):
          if (A > rows) {
            A -= rows;
            if (A < rows) A = rows;
            show_rows(v, A - rows);
          }
          break;
        case keycode::Enter:
        case extended_key(platform::scan::Down):
          if (A < n) {
            platform::console().scroll_rows(1, rows, 1);
            write_row(v, rows, A);
            ++A;
          }
          break;
        default:  // Up
          if (A > m) {
            platform::console().scroll_rows(1, rows, -1);
            --A;
            write_row(v, 1, A - m);
          }
          break;
      }
      platform::move_cursor(W_ - 1, H_);
    }
  }

  RunHeap& s_;  // the pages' blocks
  const char* const* pages_;
  const char* const* topics_;
  const char* const* syntax_;
  const int H_, W_;
};

}  // namespace

void help_system(RunHeap& heap, const TextInfo& screen, const char* const* pages,
                 const char* const* topics, const char* const* syntax) {
  Pager(heap, screen, pages, topics, syntax).run();
}

}  // namespace morva
