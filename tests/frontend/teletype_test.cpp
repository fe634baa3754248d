// The text report: word-wrapped messages typed line by line with their
// sound and cursors, lines waiting their turn, each line's time in view by
// MessageTimeout, the block scrolling and disappearing, the console holding
// it in view, and floods of lines.
#include "frontend/teletype.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/console.h"
#include "frontend/daemons.h"
#include "frontend/profiles.h"
#include "support/gadget_world.h"
#include "win95/scstring.h"

namespace {

using kez_test::Fill;
using kez_test::GadgetWorld;
using kez_test::Ms;

constexpr int H = 17;  // the stand-in font's line height
constexpr Fixed Quarter = ONE_FIXED / 4;

std::vector<std::string> ShownTexts(const TextReportGadget& r) {
  std::vector<std::string> texts;
  for (int i = 0; i < r.ShownCount(); ++i) texts.push_back(r.Shown(i)->Line()->Text());
  return texts;
}

class Report : public ::testing::Test {
 protected:
  // Runs after the test body, so its GadgetWorld is already destroyed and both counts must be back
  // at zero. They are static and outlive a world, and a console left open would carry over into
  // the next test.
  void TearDown() override {
    if (Console_HasFocus()) Console_ToggleFocus();
    EXPECT_EQ(Daemon::ActiveCount(), 0);
    EXPECT_EQ(TextReportGadget::VisibleCount, 0);
  }
};

TEST_F(Report, AWideMessageIsWrappedAndItsLinesTypedOneAfterAnother) {
  GadgetWorld world;
  std::string message;
  // Ten characters a word at 10 pixels each. Three words fill a line of 300 pixels, so the seven
  // words wrap into lines of 3, 3 and 1.
  for (int word = 0; word < 7; ++word) message += "ABCDEFGHI ";  // 700 pixels
  Console_PrintText(message.c_str());
  TextReportGadget& r = world.Report();
  // The first line is shown at once, before a frame has run; the other two wait. VisibleCount
  // takes in the waiting lines too, and the scroll target is that count less 20 rows, here 17 * (3
  // - 20) = -289.
  EXPECT_EQ(r.ShownCount(), 1);
  EXPECT_EQ(r.PendingCount(), 2);
  EXPECT_EQ(TextReportGadget::VisibleCount, 3);
  EXPECT_EQ(r.Scroll().Target(), H * (3 - 20));

  // 12288 pixels a second: 122 pixels a frame of 1/100 s; 300 take three.
  const struct {
    // Counted from the previous step. Two frames reveal 245 of 300 pixels; the third finishes the
    // line and brings in the next at 0, so what is left of a frame is not passed on. The last line
    // has only 100 pixels and is done in one frame.
    int frames;
    int shown, pending;
    int newestRevealed;
    bool newestFinished;
  } steps[] = {{2, 1, 2, 245, false}, {1, 2, 1, 0, false}, {3, 3, 0, 0, false}, {1, 3, 0, 100, true}};
  for (const auto& s : steps) {
    world.Frames(s.frames, Ms(10));
    ASSERT_EQ(r.ShownCount(), s.shown);
    EXPECT_EQ(r.PendingCount(), s.pending);
    EXPECT_EQ(r.Shown(s.shown - 1)->Revealed(), s.newestRevealed);
    EXPECT_EQ(r.Shown(s.shown - 1)->Finished(), s.newestFinished);
  }
  EXPECT_EQ(ShownTexts(r), (std::vector<std::string>{"ABCDEFGHI ABCDEFGHI ABCDEFGHI ",
                                                     "ABCDEFGHI ABCDEFGHI ABCDEFGHI ", "ABCDEFGHI "}));
  EXPECT_EQ(r.TimerCount(), 3);
  // Each line's typing sound loops from its start until it is typed.
  EXPECT_EQ(world.sounds, (std::vector<std::string>{"start 56 el -> 0", "halt 0", "start 56 el -> 1", "halt 1",
                                                    "start 56 el -> 2", "halt 2"}));
}

TEST_F(Report, ALineStaysForTheMessagePeriodThenTheBlockLeavesInAQuarterSecond) {
  // Settings 0, 1 and 2 give 5, 10 and 20 seconds; 7, outside that range, falls back to the 5 of
  // setting 0.
  const struct {
    int timeout;
    int seconds;
  } cases[] = {{0, 5}, {1, 10}, {2, 20}, {7, 5}};
  for (const auto& c : cases) {
    {
      GadgetWorld world;
      MessageTimeout = c.timeout;
      Console_PrintText("HELLO");
      // Frames of a quarter second: the first types the line and starts its time.
      const int frames = 4 * c.seconds;
      // The typing frame counts towards the line's time: with 5 seconds the line is still up after
      // frame 19 and leaves in frame 20. The target then drops from -323 to -340, and the value
      // follows one frame later.
      world.Frames(frames - 1, Quarter);
      EXPECT_EQ(TextReportGadget::VisibleCount, 1) << c.timeout;
      EXPECT_EQ(world.Report().Scroll().Value(), -19 * H) << c.timeout;
      world.Frame(Quarter);
      EXPECT_EQ(TextReportGadget::VisibleCount, 0) << c.timeout;
      EXPECT_EQ(world.Report().Scroll().Target(), -20 * H) << c.timeout;
      world.Frame(Quarter);
      EXPECT_EQ(world.Report().Scroll().Value(), -20 * H) << c.timeout;
      EXPECT_EQ(world.Report().ShownCount(), 1);  // still there for the console
    }
    // The setting is global and would otherwise reach later tests, which count on five seconds.
    MessageTimeout = 0;
  }
}

TEST_F(Report, TwentyFiveLinesAreTypedInTurnAndTheLastTwentyKept) {
  GadgetWorld world;
  for (int i = 1; i <= 25; ++i) Console_PrintText(("LINE " + std::to_string(i)).c_str());
  TextReportGadget& r = world.Report();
  EXPECT_EQ(r.ShownCount(), 1);
  EXPECT_EQ(r.PendingCount(), 24);
  world.Frame(Ms(10));
  EXPECT_EQ(TextReportGadget::VisibleCount, 20);
  // One line a frame (60 pixels each): the twentieth is shown after 19.
  world.Frames(18, Ms(10));
  EXPECT_EQ(r.ShownCount(), 20);
  EXPECT_EQ(r.Shown(0)->Line()->Text(), std::string("LINE 1"));
  world.Frame(Ms(10));
  EXPECT_EQ(r.ShownCount(), 20);
  EXPECT_EQ(r.Shown(0)->Line()->Text(), std::string("LINE 2"));
  world.TypeAll();
  std::vector<std::string> last20;
  for (int i = 6; i <= 25; ++i) last20.push_back("LINE " + std::to_string(i));
  EXPECT_EQ(ShownTexts(r), last20);
  EXPECT_EQ(world.sounds.size(), 50u);
}

TEST_F(Report, QuickMessagesLeaveOldestFirstAndThenTheBlockDisappears) {
  GadgetWorld world;
  for (const char* m : {"ONE", "TWO", "THREE"}) Console_PrintText(m);
  TextReportGadget& r = world.Report();
  // Frames of a quarter second type one line each; each line's five
  // seconds start as it finishes.
  world.Frames(3, Quarter);
  EXPECT_EQ(r.TimerCount(), 3);
  EXPECT_TRUE(r.Disappear().IsActive());
  // Frame numbers count from the first print. ONE is typed in frame 1 and leaves in frame 20, TWO
  // in 21 and THREE in 22, so the target goes down one row at a time.
  const struct {
    int frame;
    int target;
  } steps[] = {{19, -17}, {20, -18}, {21, -19}, {22, -20}};
  int frame = 3;
  for (const auto& s : steps) {
    world.Frames(s.frame - frame, Quarter);
    frame = s.frame;
    EXPECT_EQ(r.Scroll().Target(), s.target * H) << "frame " << frame;
  }
  EXPECT_EQ(r.TimerCount(), 0);
  EXPECT_TRUE(r.Disappear().IsActive());
  world.Frame(Quarter);
  EXPECT_FALSE(r.Disappear().IsActive());
  EXPECT_EQ(r.Scroll().Value(), -20 * H);
  EXPECT_EQ(ShownTexts(r), (std::vector<std::string>{"ONE", "TWO", "THREE"}));
}

TEST_F(Report, TheOpenConsoleHoldsTheWholeBlockInViewAndClosingClearsIt) {
  GadgetWorld world;
  Console_PrintText("HELLO");
  world.Frames(4, Quarter);
  Console_ToggleFocus();
  // One second of typing and 2.5 of opening stay within the line's five. At scroll 0 all 20 rows
  // are in view: the single line sits at 19 * 17 = 323, and the console's fill starts right below
  // the block at 340.
  world.Frames(40, ONE_FIXED / 16);
  TextReportGadget& r = world.Report();
  EXPECT_EQ(r.Scroll().Value(), 0);
  ASSERT_EQ(world.font.strings.size(), 1u);
  EXPECT_EQ(world.font.strings[0].pos.y, 19 * H);  // bottom row of the block
  EXPECT_EQ(world.FillsOf(191, 191, 0)[0].rect.y0, 20 * H);
  // Held open past the period, the line stays.
  world.Frames(100, Quarter);
  EXPECT_EQ(r.Scroll().Value(), 0);

  // Closing ends the lines' time at once, without a frame in between. Only the scrolling takes
  // time, 4/16 of a second for the full 340 pixels.
  Console_ToggleFocus();
  EXPECT_EQ(TextReportGadget::VisibleCount, 0);
  EXPECT_EQ(r.TimerCount(), 0);
  EXPECT_EQ(r.Scroll().Target(), -20 * H);
  world.Frames(4, ONE_FIXED / 16);
  EXPECT_EQ(r.Scroll().Value(), -20 * H);
  EXPECT_TRUE(world.FillsOf(191, 191, 0).empty());
}

TEST_F(Report, AFloodKeepsTheNewestLinesWaitingAndTwentyVisible) {
  GadgetWorld world;
  for (int i = 0; i < 10000; ++i) Console_PrintText(("LINE " + std::to_string(i)).c_str());
  TextReportGadget& r = world.Report();
  EXPECT_EQ(r.PendingCount(), TextReportGadget::MaxPendingLines);
  EXPECT_EQ(TextReportGadget::VisibleCount, 1 + TextReportGadget::MaxPendingLines);
  world.Frame(Ms(1));
  EXPECT_EQ(TextReportGadget::VisibleCount, 20);
  world.TypeAll();
  std::vector<std::string> last20;
  for (int i = 9980; i < 10000; ++i) last20.push_back("LINE " + std::to_string(i));
  EXPECT_EQ(ShownTexts(r), last20);
  EXPECT_LE(TextReportGadget::VisibleCount, 20);
}

TEST_F(Report, CursorsFollowTheTypingThenFlashAtTheEndOfTheNewestLine) {
  GadgetWorld world;
  TextReportGadget& r = world.Report();
  // The final cursor's lifetime runs out in the first second, before any line.
  world.Frames(5, Quarter);
  EXPECT_EQ(r.Lifetime().ValueFixP(), 0);

  Console_PrintText("HELLO");
  world.Frame(Ms(2));  // 24 pixels typed
  const TeletypeGadget* line = r.Shown(0);
  // 12288 * 0.002 is a little over 24, cut down to 24. The text starts at x 170 and is clipped at
  // 194, where the cursor, 10 pixels wide, begins.
  ASSERT_EQ(line->Revealed(), 24);
  ASSERT_EQ(world.font.strings.size(), 1u);
  EXPECT_EQ(world.font.strings[0].clip.x1, 170 + 24);
  std::vector<Fill> cursor = world.FillsOf(255, 255, 255);
  ASSERT_EQ(cursor.size(), 1u);
  EXPECT_EQ(cursor[0].rect.x0, 170 + 24);
  EXPECT_EQ(cursor[0].rect.x1, 170 + 34);
  EXPECT_EQ(cursor[0].alpha, 64);
  EXPECT_EQ(world.FillsOf(0, 64, 0)[0].alpha, 42);

  // Typed: the final cursor flashes 0..64 every quarter second, for good.
  world.Frame(Ms(10));
  ASSERT_TRUE(line->Finished());
  EXPECT_EQ(r.Lifetime().ValueFixP(), ONE_FIXED);
  std::vector<int> alphas;
  // Sixteen frames of 1/32 s cover two flashes at eight samples each. The samples need not hit the
  // ends of 0..64 exactly, hence the margins of 8 below.
  for (int i = 0; i < 16; ++i) {
    world.Frame(ONE_FIXED / 32);
    cursor = world.FillsOf(255, 255, 255);
    ASSERT_EQ(cursor.size(), 1u);
    EXPECT_EQ(cursor[0].rect.x0, 170 + 50);
    alphas.push_back(cursor[0].alpha);
  }
  EXPECT_LE(*std::min_element(alphas.begin(), alphas.end()), 8);
  EXPECT_GE(*std::max_element(alphas.begin(), alphas.end()), 56);
  for (int a : alphas) EXPECT_TRUE(a >= 0 && a <= 64) << a;
  // Ten seconds outlast the line's own five; the cursor's lifetime must not run down with it.
  world.Frames(40, Quarter);
  EXPECT_EQ(r.Lifetime().ValueFixP(), ONE_FIXED);
}

TEST_F(Report, ReleasingThePendingLinesKeepsTheShownOnes) {
  GadgetWorld world;
  for (const char* m : {"ONE", "TWO", "THREE"}) Console_PrintText(m);
  // ONE moved into the block when it was printed, so only TWO and THREE are released, and ONE can
  // still be typed to its end.
  world.Hud().ClearTextReports();
  EXPECT_EQ(world.Report().PendingCount(), 0);
  world.TypeAll();
  EXPECT_EQ(ShownTexts(world.Report()), std::vector<std::string>{"ONE"});
}

}  // namespace
