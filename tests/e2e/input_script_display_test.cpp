// The game driven by a frame-stamped input script at a fixed frame time:
// the loading screen is left, the player walks ahead for a second and
// Escape leaves the level. Two runs trace the same path frame for frame,
// however busy the machine is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const char* const TypedScript =
    "load press Return\n"
    "1 log walking\n"
    "1 down Up\n"
    "31 up Up\n"
    "40 log stopped\n"
    "41 press Escape\n"
    "43 press Up\n"
    "45 press Return\n"
    "47 press Down\n"
    "49 press Return\n";

struct ScriptRun {
  int exitStatus = -1;
  std::string err;
  std::vector<std::string> log;
};

ScriptRun PlayTypedScript(const std::string& dataDir) {
  kez_test::TempDir dir;
  const std::string game = kez_test::CopyGameInto(dir.path());
  const std::string script = dir / "walk.txt";
  kez_test::WriteFile(script, TypedScript);
  kez_test::ProcessResult r =
      kez_test::RunGame(game, {"-p", dataDir, "-w"},
                        {"KEZ_DATA", "KEZ_TEST_LEVEL=temple", "ALSOFT_DRIVERS=null", "KEZ_INPUT_SCRIPT=" + script, "KEZ_FIXED_FRAME_MS=33",
                         "KEZ_TRACE_PLAYER=1"});
  return {r.exitStatus, r.err, kez_test::SplitLines(kez_test::ReadFile(dir / "kez_log.txt"))};
}

std::vector<std::string> Lines(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : log)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

TEST(InputScriptRun, WalksAheadTheSameWayEveryRun) {
  kez_test::TempDir data;
  ASSERT_EQ(kez_test::PutKitInto(data.path()), "");

  const ScriptRun a = PlayTypedScript(data.path()), b = PlayTypedScript(data.path());
  for (const ScriptRun* r : {&a, &b}) {
    EXPECT_EQ(r->exitStatus, 0) << r->err;
    EXPECT_EQ(r->err.find("Sanitizer"), std::string::npos) << r->err;
    EXPECT_EQ(Lines(r->log, "SCRIPT: walking").size(), 1u);
    EXPECT_EQ(Lines(r->log, "SCRIPT: stopped").size(), 1u);
  }
  const std::vector<std::string> trace = Lines(a.log, "PLAYER: at ");
  ASSERT_GE(trace.size(), 40u);
  EXPECT_EQ(trace, Lines(b.log, "PLAYER: at "));

  // Facing +z from the start, a second of walking covers ground.
  int x0, y0, z0, x1, y1, z1;
  ASSERT_EQ(std::sscanf(trace.front().c_str(), "PLAYER: at %d %d %d", &x0, &y0, &z0), 3);
  ASSERT_EQ(std::sscanf(trace.back().c_str(), "PLAYER: at %d %d %d", &x1, &y1, &z1), 3);
  EXPECT_GT(z1 - z0, 300);
}

}  // namespace
