// The console in the running game: startup.cfg's lines run through the
// interpreter at the level start (a command, a variable set and shown, a
// line nothing takes), and while the console is open the player's keys
// move nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/scripted_run.h"
#include "test_support.h"

namespace {

const char* const Script =
    "load press Return\n"
    "2 press Backquote\n"
    "10 log opened\n"
    "11 down Up\n"
    "30 up Up\n"
    "32 log typed\n"
    "33 press Backquote\n"
    "35 log closed\n"
    "36 down Up\n"
    "55 up Up\n"
    "57 log walked\n"
    "58 press Escape\n";

// startup.cfg in the kit for as long as the object lives.
class StartupFile {
 public:
  explicit StartupFile(const std::string& text) : path_(kez_test::KitDir() + "/startup.cfg") {
    kez_test::WriteFile(path_, text);
  }
  ~StartupFile() { std::remove(path_.c_str()); }
  StartupFile(const StartupFile&) = delete;
  StartupFile& operator=(const StartupFile&) = delete;

 private:
  std::string path_;
};

// The log's console lines from the one that starts with first on.
std::vector<std::string> ConsoleLinesFrom(const std::vector<std::string>& log, const std::string& first) {
  std::vector<std::string> lines;
  for (const std::string& l : log) {
    if (lines.empty() && l != first) continue;
    if (l.rfind("CONSOLE: ", 0) == 0) lines.push_back(l);
  }
  return lines;
}

TEST(ConsoleRun, StartupLinesRunAndAnOpenConsoleHoldsThePlayerStill) {
  ASSERT_FALSE(kez_test::KitDir().empty()) << kez_test::KitError();
  kez_test::ScriptedRun run;
  {
    StartupFile startup("listcmd\nexpv 1\nexpv\nnosuchword\n");
    run = kez_test::PlayScript(Script, {.shots = 0});
  }
  kez_test::ExpectCleanExit(run);

  const std::vector<std::string> lines = ConsoleLinesFrom(run.log, "CONSOLE: EXECUTING BATCH FILE startup.cfg");
  const std::vector<std::string> expected = {
      "CONSOLE: EXECUTING BATCH FILE startup.cfg",
      "CONSOLE: LIST OF ALL CONSOLE COMMANDS:",
      "CONSOLE: \"LISTCMD\" LIST ALL CONSOLE COMMANDS",
      "CONSOLE: \"LISTEXP\" LIST ALL TEXT EXPANSIONS",
      "CONSOLE: \"LISTVAR\" LIST ALL CONSOLE VARIABLES",
      "CONSOLE: \"LISTBIND\" LIST ALL KEY BINDINGS",
      "CONSOLE: \"UNBIND-ALL\" GET RID OF ALL KEY BINDINGS",
      "CONSOLE: \"GIVEALLWEAPONS\" BE CAREFUL WHAT YOU WISH FOR",
      "CONSOLE: \"GIMME_CHARGE\" GRANTS FULL FIELD CHARGE",
      "CONSOLE: EXPV 0 -> 1",
      "CONSOLE: EXPV = 1 INT:(0,1) (VERBOSE REPORTS OF TEXT EXPANSIONS)",
  };
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
  // The last line is taken by no rule and prints nothing.
  for (const std::string& l : run.log) EXPECT_EQ(l.find("NOSUCHWORD"), std::string::npos) << l;

  kez_test::TracePoint opened, typed, closed, walked;
  ASSERT_TRUE(kez_test::PositionAt(run.log, "opened", &opened));
  ASSERT_TRUE(kez_test::PositionAt(run.log, "typed", &typed));
  ASSERT_TRUE(kez_test::PositionAt(run.log, "closed", &closed));
  ASSERT_TRUE(kez_test::PositionAt(run.log, "walked", &walked));
  EXPECT_EQ(typed.x, opened.x);
  EXPECT_EQ(typed.y, opened.y);
  EXPECT_EQ(typed.z, opened.z);
  // Facing +z from the start, the closed console lets the same keys walk.
  EXPECT_GT(walked.z - closed.z, 300);
}

}  // namespace
