// The command lines of all three programs: which parameter is a switch, the
// positional parameters, the ride-along switches, and the palette fixer's
// command table against the forms of its operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commandline/parameters.h"
#include "commandline/ridealong.h"
#include "morva/commandline.h"

using command_line::LoneDash;
using command_line::Parameters;
using command_line::read_parameters;

namespace {

Parameters parse(std::vector<const char*> words, LoneDash lone_dash = LoneDash::Switch) {
  words.insert(words.begin(), "prog");
  return read_parameters(static_cast<int>(words.size()), words.data(), lone_dash);
}

}  // namespace

TEST(TestSwitch, MarksAndAbsolutePaths) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"/O", 1},  {"-O", 1},      {"O", 0},  {"", 0}, {"/", 1}, {"-", 1}, {"/home/me/pic.raw", 0},
      {"-/x", 1}, {"pic.raw", 0}, {"/?", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(command_line::is_switch_text(c.text), c.expected) << c.text;
}

// Ride-along switches leave the line wherever they stand, in either mark
// and case; a name ending in ':' takes a value; anything else stays, in
// its order.
TEST(RideAlong, TakenOutOfTheLine) {
  struct Taken {
    std::vector<std::string> seen;
  };
  const command_line::RideAlong<Taken> table[] = {
      {"Y", [](Taken& t, const char* typed, const char*) { t.seen.push_back(typed); }},
      {"K:", [](Taken& t, const char*, const char* value) { t.seen.push_back(value); }},
  };
  const char* argv[] = {"prog", "/y",  "pic.raw", "/K:7",  "/Yes", "-Y",
                        "/K",   "-k:", "/tmp/Y",  "/K:/a", "/O"};
  Taken taken;
  auto rest = command_line::take_ride_along(11, argv, table, taken);
  EXPECT_EQ(std::vector<std::string>(rest.begin(), rest.end()),
            (std::vector<std::string>{"prog", "pic.raw", "/Yes", "/K", "/tmp/Y", "/K:/a", "/O"}));
  EXPECT_EQ(taken.seen, (std::vector<std::string>{"/y", "7", "-Y", ""}));
}

// Each position is a switch (its text behind the mark) or a file; "-" alone
// is whichever the program asks for; positions past the count are empty,
// also on a line longer than the positions a program reads by number.
TEST(Parameters, PositionsCountsAndTheLoneDash) {
  Parameters p = parse({"pic.raw", "/o", "-", "/home/me/x.pal"});
  EXPECT_EQ(p.count, 4);
  EXPECT_EQ(p.files, 2);
  EXPECT_EQ(p.switches, 2);
  EXPECT_STREQ(p.sw[2], "o");
  EXPECT_STREQ(p.typed[2], "/o");
  EXPECT_STREQ(p.sw[3], "");
  EXPECT_STREQ(p.file[4], "/home/me/x.pal");
  EXPECT_TRUE(p.switch_begins(2, "O"));
  EXPECT_FALSE(p.switch_begins(2, "OS"));
  EXPECT_FALSE(p.switch_begins(1, "P"));
  EXPECT_FALSE(p.is_file(0));
  EXPECT_FALSE(p.is_switch(5));

  Parameters stream = parse({"-", "out", "-8", "-v"}, LoneDash::File);
  EXPECT_TRUE(stream.is_file(1));
  EXPECT_EQ(stream.files, 2);
  EXPECT_STREQ(stream.switch_text(1), "8");
  EXPECT_TRUE(stream.last_begins('V'));
  EXPECT_FALSE(stream.last_begins('8'));

  Parameters one = parse({"pic.raw"});
  for (int position = 2; position <= command_line::POSITIONS; ++position) {
    EXPECT_EQ(one.sw[position], nullptr) << position;
    EXPECT_EQ(one.file[position], nullptr) << position;
    EXPECT_FALSE(one.switch_begins(position, ""));
  }
  Parameters none = parse({});
  EXPECT_EQ(none.count, 0);
  EXPECT_FALSE(none.is_switch(1));

  std::vector<const char*> many(12, "sprite.png");
  many.push_back("/S:16-255");
  many.push_back("game.pal");
  Parameters all = parse(many);
  EXPECT_EQ(all.count, 14);
  EXPECT_EQ(all.files, 13);
  EXPECT_TRUE(all.switch_begins(13, "S:"));
  EXPECT_STREQ(all.file[14], "game.pal");
}

namespace {

// The switches a row names, as typed on a line: each pattern as it stands,
// and a prefix pattern also with letters behind it.
std::vector<std::string> typed_switches(const morva::Operation& operation) {
  std::vector<std::string> typed;
  std::string patterns = operation.switches;
  for (std::size_t at = 0; at < patterns.size();) {
    std::size_t end = std::min(patterns.find(' ', at), patterns.size());
    std::string pattern = patterns.substr(at, end - at);
    if (pattern.back() == '*') {
      pattern.pop_back();
      typed.push_back("/" + pattern + "Q");
    }
    typed.push_back("/" + pattern);
    at = end + 1;
  }
  return typed;
}

// The places an operation switch stands in the palette fixer's lines.
std::vector<std::vector<const char*>> forms(const char* sw) {
  return {
      {sw},
      {"pic.raw", sw},
      {"pic.raw", sw, "out"},
      {"pic.raw", "game.pal", sw},
      {"pic.raw", "game.pal", sw, "out"},
      {"a.png", "b.png", sw, "c.png", "shared.pal"},
  };
}

}  // namespace

// Every switch a row names reaches that row in some form of line, and no
// line is of two rows' forms at once, so that the order of the rows never
// decides and each switch the supported check lets through has its handler.
TEST(CommandTable, EverySwitchReachesItsRowAndNoLineTwo) {
  const auto table = morva::operations();
  std::vector<std::vector<const char*>> lines = {
      {"pic.raw"}, {"pic.raw", "game.pal"}, {"pic.raw", "no such folder/new.pal"}};
  std::vector<std::string> switches;
  for (const morva::Operation& operation : table)
    for (const std::string& sw : typed_switches(operation)) switches.push_back(sw);
  for (const std::string& sw : switches)
    for (const auto& form : forms(sw.c_str())) lines.push_back(form);

  for (const morva::Operation& operation : table) {
    ASSERT_NE(operation.takes, nullptr);
    // One handler; a row told before the checks runs from the line alone.
    EXPECT_NE(operation.run == nullptr, operation.run_on_source == nullptr) << operation.switches;
    EXPECT_TRUE(operation.when == morva::When::AfterChecks || operation.run) << operation.switches;
    if (operation.topic) {
      EXPECT_NE(operation.page, nullptr) << operation.topic;
    }
    for (const std::string& sw : typed_switches(operation)) {
      bool reached = false;
      for (const auto& form : forms(sw.c_str()))
        reached = reached || morva::find_operation(operation.when, parse(form)) == &operation;
      EXPECT_TRUE(reached) << sw << " of the row " << operation.switches;
    }
  }
  for (const auto& line : lines) {
    const Parameters params = parse(line);
    for (morva::When when : {morva::When::BeforeChecks, morva::When::AfterChecks}) {
      std::string taking;
      for (const morva::Operation& operation : table)
        if (operation.when == when && operation.takes(params))
          taking += std::string(taking.empty() ? "" : ", ") + operation.switches;
      std::string shown;
      for (const char* word : line) shown += std::string(" ") + word;
      EXPECT_EQ(taking.find(','), std::string::npos) << shown << " is taken by " << taking;
    }
  }
}
