/*
 * Checks scripted input from text to effect: parsing lines into steps, refusing bad ones, and
 * playing steps into the key, mouse, console and typed-character state. A playing test hands
 * parsed steps to InputScript_Use, enters the menus or the level loop, and calls InputScript_Pump
 * once per frame, looking at the globals between pumps. Frame numbers count from the latest entry,
 * so the Enter calls decide which steps a pump plays. The player and those globals outlive a test,
 * so playing tests clear the key state first and finish by installing an empty script.
 */
#include "platform/input_script.h"

#include <gtest/gtest.h>

#include <cstring>

#include "frontend/console.h"
#include "frontend/menus.h"
#include "platform/events.h"
#include "platform/frametimer.h"

namespace {

std::vector<InputScriptStep> Parse(const std::string& text) {
  std::vector<InputScriptStep> steps;
  std::string error;
  // A refused script fails the calling test with the parser's message, yet the helper still
  // returns whatever steps it has.
  EXPECT_TRUE(InputScript_Parse(text, &steps, &error)) << error;
  return steps;
}

TEST(InputScript, ParsesEveryActionAndSkipsCommentsAndBlankLines) {
  auto steps = Parse(
      "# a walk\n\n"
      "load press Return\n"
      "3 down Up   # walk\n"
      "40 up Up\n"
      "41 mouse 64 -8\n"
      "42 press MouseLeft\n"
      "50 shot\n"
      "51 log at the door\n");
  ASSERT_EQ(steps.size(), 7u);
  // A load step has no frame number and carries -1, which can't clash with a numbered step, since
  // frames start from 1.
  EXPECT_EQ(steps[0].Frame, -1);
  EXPECT_EQ(steps[0].Key, KEY_RETURN);
  EXPECT_EQ(steps[1].Action, InputScriptStep::Down);
  EXPECT_EQ(steps[1].Key, KEY_UP);
  EXPECT_EQ(steps[3].Dx, 64);
  EXPECT_EQ(steps[3].Dy, -8);
  EXPECT_EQ(steps[4].Key, KEY_MOUSE_LEFT);
  EXPECT_EQ(steps[5].Action, InputScriptStep::Shot);
  EXPECT_EQ(steps[6].Text, "at the door");
}

TEST(InputScript, NamesEveryKindOfKey) {
  EXPECT_EQ(InputScript_KeyIndex("Escape"), KEY_ESCAPE);
  EXPECT_EQ(InputScript_KeyIndex("A"), 11);
  EXPECT_EQ(InputScript_KeyIndex("0"), 1);
  EXPECT_EQ(InputScript_KeyIndex("LeftAlt"), KEY_LEFTALT);
  EXPECT_EQ(InputScript_KeyIndex("F1"), 91);
  EXPECT_EQ(InputScript_KeyIndex("WheelDown"), KEY_WHEEL_DOWN);
  EXPECT_EQ(InputScript_KeyIndex("Nope"), -1);
}

constexpr const char* FrameExpected =
    "line 1: a frame number from 1 (\"mN\" for a menu frame, \"@E\" for a run), or \"load\", expected";

TEST(InputScript, RefusesBadLinesNamingTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"0 press A", FrameExpected},
      {"x press A", FrameExpected},
      {"m press A", FrameExpected},
      {"m0 press A", FrameExpected},
      {"5@0 press A", FrameExpected},
      {"5@ press A", FrameExpected},
      {"m5@2x press A", FrameExpected},
      {"\n5", "line 2: an action expected"},
      {"5 jump", "line 1: unknown action \"jump\""},
      {"5 press", "line 1: a key name expected"},
      {"5 press Hyper", "line 1: unknown key \"Hyper\""},
      {"5 mouse 3", "line 1: mouse DX DY expected, each within -10000..10000"},
      {"5 mouse 3 99999", "line 1: mouse DX DY expected, each within -10000..10000"},
      {"5 shot now", "line 1: unexpected \"now\""},
      {"5 type   ", "line 1: text to type expected"},
  };
  for (const auto& c : cases) {
    std::vector<InputScriptStep> steps;
    std::string error;
    EXPECT_FALSE(InputScript_Parse(c.text, &steps, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(InputScript, PlaysStepsOnTheirFramesOfTheLevelLoop) {
  std::memset(KeyState, 0, sizeof KeyState);
  // FrameTime counts 65536 to the second, so 4096 is 1/16 s. The 16 pixel step then gives 16 *
  // 65536 / 4096 = 256, the velocity expected at frame 3.
  FrameTime = 4096;
  InputScript_Use(Parse("load press Return\n2 press A\n2 down MouseLeft\n3 mouse 16 0\n4 up MouseLeft\n4 shot\n"));
  int shot = 0;
  InputScript_Pump(&shot);  // outside the level loop: the load step
  EXPECT_EQ(KeyState[KEY_RETURN], 1);
  InputScript_EnterLevelLoop();
  InputScript_Pump(&shot);  // frame 1
  // A press lasts for one pump: the key pressed by the load step is released by the next pump,
  // even though the level loop was entered in between.
  EXPECT_EQ(KeyState[KEY_RETURN], 0);
  InputScript_Pump(&shot);  // frame 2
  EXPECT_EQ(KeyState[11], 1);
  EXPECT_EQ(KeyState[KEY_MOUSE_LEFT], 1);
  // With the button cleared by hand, frame 3 can only find it down if the pump writes a held key
  // again until its up step.
  KeyState[KEY_MOUSE_LEFT] = 0;  // as the pump's mouse read does
  MouseVelocityX = 0;
  InputScript_Pump(&shot);  // frame 3: the press ends, the hold goes on
  EXPECT_EQ(KeyState[11], 0);
  EXPECT_EQ(KeyState[KEY_MOUSE_LEFT], 1);
  EXPECT_EQ(MouseVelocityX, 16 * 16);  // 16 pixels in 1/16 s
  EXPECT_EQ(shot, 0);
  InputScript_Pump(&shot);  // frame 4
  EXPECT_EQ(KeyState[KEY_MOUSE_LEFT], 0);
  EXPECT_EQ(shot, 1);
  InputScript_LeaveLevelLoop();
  InputScript_Use({});
}

// Without an @ a step plays each time its frame comes round: m2 presses A in both menu entries,
// and 1 presses D in both level runs. With @2 it waits for the second entry, so B and C stay up in
// the first.
TEST(InputScript, MenuFramesCountFromEachEntryAndRunNumbersPickTheirRun) {
  std::memset(KeyState, 0, sizeof KeyState);
  InputScript_Use(Parse("m2 press A\nm1@2 press B\n1@2 press C\n1 press D\n"));
  int shot = 0;
  // The presses of the frame are wiped before each pump, but KeyState is left alone, so changes
  // seen in it are the script's own.
  auto pump = [&] {
    std::memset(KeyPressedThisFrame, 0, sizeof KeyPressedThisFrame);
    InputScript_Pump(&shot);
  };
  const int A = 11, B = 12, C = 13, D = 14;
  InputScript_EnterMenus();
  pump();  // menu frame 1 of entry 1
  EXPECT_EQ(KeyState[B], 0);
  pump();  // menu frame 2
  EXPECT_EQ(KeyState[A], 1);
  InputScript_EnterLevelLoop();
  pump();  // level frame 1 of run 1
  EXPECT_EQ(KeyState[D], 1);
  EXPECT_EQ(KeyState[C], 0);
  InputScript_LeaveLevelLoop();
  InputScript_EnterMenus();
  pump();  // menu frame 1 of entry 2
  EXPECT_EQ(KeyState[B], 1);
  pump();  // menu frame 2 of entry 2: any entry
  EXPECT_EQ(KeyState[A], 1);
  InputScript_EnterLevelLoop();
  pump();
  EXPECT_EQ(KeyState[C], 1);
  EXPECT_EQ(KeyState[D], 1);
  InputScript_LeaveLevelLoop();
  InputScript_Use({});
  std::memset(KeyState, 0, sizeof KeyState);
}

TEST(InputScript, TypedTextAndEditingKeysReachTheConsoleAsRealInputDoes) {
  std::memset(KeyState, 0, sizeof KeyState);
  ConsoleQueue_Clear();
  TypedCharCount = 0;
  InputScript_Use(Parse("1 type say hi there\n"
                        "2 press Return\n2 press Backspace\n2 press Tab\n2 press Left\n2 press Right\n"
                        "2 press Up\n2 press Down\n2 press Home\n2 press End\n2 press Insert\n2 press Delete\n"
                        "2 press A\n2 down Space\n"));
  InputScript_EnterLevelLoop();
  int shot = 0;
  InputScript_Pump(&shot);
  std::string typed;
  for (int i = 0; i < ConsoleQueueCount; ++i) {
    EXPECT_EQ(ConsoleQueue[i].Kind, 0);
    typed += static_cast<char>(ConsoleQueue[i].Value);
  }
  EXPECT_EQ(typed, "say hi there");
  // The menus keep the first eight typed characters of a frame.
  EXPECT_EQ(std::string(TypedChars, TypedCharCount), "say hi t");
  EXPECT_EQ(KeyState[11], 0);  // typing presses no key

  // Empties the queue so that the count below is frame 2's alone: thirteen steps, of which A and
  // Space queue nothing, leave eleven entries.
  ConsoleQueue_Clear();
  InputScript_Pump(&shot);
  // Return as the character 13, the editing keys by their codes; letters
  // and the space bar only as keys.
  const ConsoleQueueEntry expected[] = {{0, 13}, {1, 8},  {1, 9},  {1, 37}, {1, 39}, {1, 38},
                                        {1, 40}, {1, 36}, {1, 35}, {1, 45}, {1, 46}};
  // Stops the test on a wrong count, before the loop reads entries that this frame did not queue.
  ASSERT_EQ(ConsoleQueueCount, 11);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(ConsoleQueue[i].Kind, expected[i].Kind) << i;
    EXPECT_EQ(ConsoleQueue[i].Value, expected[i].Value) << i;
  }
  EXPECT_EQ(KeyState[KEY_RETURN], 1);
  EXPECT_EQ(KeyState[11], 1);
  EXPECT_EQ(KeyPressedThisFrame[11], 1);
  InputScript_LeaveLevelLoop();
  InputScript_Use({});
  ConsoleQueue_Clear();
  TypedCharCount = 0;
  std::memset(KeyState, 0, sizeof KeyState);
}

}  // namespace
