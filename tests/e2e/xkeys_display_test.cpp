// kez_xkeys' typing and log-following steps, on an X server of the test's
// own: typed text reaches a window as the key presses of its characters,
// and await follows a file line by line.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "support/scripted_run.h"
#include "test_support.h"

#ifdef KEZ_XKEYS_EXE

namespace xkeys_test {

kez_test::ProcessResult RunXKeys(const kez_test::PrivateXServer& x, const std::vector<std::string>& steps) {
  return kez_test::RunProcess(KEZ_XKEYS_EXE, steps, {"DISPLAY=" + x.Display()});
}

// The text a window's key presses spell, read once kez_xkeys has typed.
TEST(XKeys, TypeSpellsTheTextWithShiftWhereNeeded) {
  kez_test::PrivateXServer x("320x240");
  ASSERT_FALSE(x.Display().empty());
  Display* d = XOpenDisplay(x.Display().c_str());
  ASSERT_NE(d, nullptr);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 100, 100, 0, 0, 0);
  XStoreName(d, w, "xkeys probe");
  XSelectInput(d, w, KeyPressMask);
  XMapWindow(d, w);
  XSync(d, False);

  const std::string text = "Tester god_1 ~X";
  const kez_test::ProcessResult r = RunXKeys(x, {"focus", "xkeys probe", "type", text});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  XSync(d, False);
  std::string typed;
  while (XPending(d)) {
    XEvent e;
    XNextEvent(d, &e);
    char c[8];
    KeySym sym;
    if (e.type == KeyPress && XLookupString(&e.xkey, c, sizeof c, &sym, nullptr) == 1) typed += c[0];
  }
  EXPECT_EQ(typed, text);
  XCloseDisplay(d);

  const kez_test::ProcessResult bad = RunXKeys(x, {"type", "caf\xc3\xa9"});
  EXPECT_EQ(bad.exitStatus, 2) << bad.err;
}

// Each await matches a line past the one the last await matched, so a
// line awaited twice must have come twice; a line still unwritten ends
// the script with status 4 once its time is up.
TEST(XKeys, AwaitFollowsTheFileLineByLine) {
  kez_test::PrivateXServer x("320x240");
  ASSERT_FALSE(x.Display().empty());
  kez_test::TempDir dir;
  const std::string log = dir / "log.txt";
  kez_test::WriteFile(log, "MENU: page 0\nMENU: page 9\nMENU: page 0\nhalf a li");
  const struct {
    std::vector<std::string> awaited;
    int status;
  } cases[] = {
      {{"MENU: page 0"}, 0},
      {{"MENU: page 0", "MENU: page 0"}, 0},
      {{"MENU: page 0", "MENU: page 0", "MENU: page 0"}, 4},
      {{"MENU: page 9", "MENU: page 9"}, 4},
      {{"MENU: page 9", "MENU: page 0"}, 0},
      {{"MENU: page 0", "MENU: page 9", "MENU: page 0"}, 0},
      {{"half a li"}, 4},  // no line feed yet: still being written
      {{"page 0"}, 4},     // lines are matched from their start
  };
  for (const auto& c : cases) {
    std::vector<std::string> steps;
    for (const std::string& a : c.awaited) steps.insert(steps.end(), {"await", log, a, "100"});
    const kez_test::ProcessResult r = RunXKeys(x, steps);
    EXPECT_EQ(r.exitStatus, c.status) << c.awaited.back() << " (" << c.awaited.size() << " awaits)\n" << r.err;
  }
  const kez_test::ProcessResult missing = RunXKeys(x, {"await", dir / "none.txt", "x", "50"});
  EXPECT_EQ(missing.exitStatus, 4);
  EXPECT_EQ(RunXKeys(x, {"await", log, "MENU"}).exitStatus, 2);
}

}  // namespace xkeys_test

#endif
