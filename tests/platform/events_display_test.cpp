// The event pump driven by events queued through the windowing library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frontend/console.h"
#include "frontend/menus.h"
#include "kez/gameflow.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "platform/gamepad.h"
#include "platform/mainloop.h"
#include "platform/screenshot.h"
#include "platform/sdl_layer.h"
#include "platform/videomodes.h"
#include "platform/window.h"
#include "test_support.h"
#include "win95/gamefiles.h"

namespace {

using K = PlatformKey;

// Each test queues synthetic events, runs the pump once per simulated frame and checks the globals
// it leaves behind: key state, first-frame presses, the console queue, typed characters, mouse
// velocity and screen sizes. Those globals outlive a test, so the fixture clears them and pumps
// once before the test begins. Events wait in the queue until the next pump, so several pushes
// before one pump belong to the same frame. A window made by a test goes into MainWindow and is
// destroyed before video shuts down.
class PumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Sdl_InitVideo()) << Sdl_GetError();
    std::memset(KeyState, 0, sizeof KeyState);
    GotAnyKey = 0;
    ConsoleQueue_Clear();
    TypedCharCount = 0;
    MenuState = 0;
    InGameDisplay = 0;
    FrameTime = ONE_FIXED / 2;
    // Clears injected motion and buttons before the first pump, so no mouse button starts out
    // held.
    Sdl_InjectMouse(0, 0, 0);
    Pump();  // starts from an empty queue and relative mouse mode
  }
  void TearDown() override {
    if (MainWindow) Sdl_DestroyWindow(MainWindow);
    MainWindow = nullptr;
    Sdl_QuitVideo();
  }

  // A failed assertion here leaves only this helper; the calling test carries on, with the failure
  // recorded.
  static void Push(PlatformEvent e) { ASSERT_TRUE(Sdl_PushEvent(e)) << Sdl_GetError(); }
  static void Key(K key, bool down, bool repeat = false) {
    PlatformEvent e;
    e.Type = down ? PlatformEventType::KeyDown : PlatformEventType::KeyUp;
    e.Key = key;
    e.Repeat = repeat;
    Push(e);
  }
  static void Text(const char* text) {
    PlatformEvent e;
    e.Type = PlatformEventType::TextInput;
    std::strncpy(e.Text, text, sizeof e.Text - 1);
    Push(e);
  }
  static void Wheel(int y) {
    PlatformEvent e;
    e.Type = PlatformEventType::MouseWheel;
    e.WheelY = y;
    Push(e);
  }
  static void Resize(int w, int h) {
    PlatformEvent e;
    e.Type = PlatformEventType::WindowResized;
    e.Width = w;
    e.Height = h;
    Push(e);
  }
  static void Pump() { Platform_PumpEvents(); }
};

// One expected mapping. The index is both what Platform_KeycodeToKey returns and the key's slot in
// KeyState and KeyPressedThisFrame.
struct KeyRow {
  K key;
  const char* name;  // the windowing library's own name of the key
  int index;
};

// Builds the expected table: 43 rows are written out, and the loops add the digits, keypad digits,
// letters and function keys, 101 in all. The indices run from 0 to 102 with gaps at 85 and 90.
std::vector<KeyRow> KeyTable() {
  std::vector<KeyRow> rows = {
      {K::Escape, "Escape", 0},          {K::Left, "Left", 37},
      {K::Right, "Right", 38},           {K::Up, "Up", 39},
      {K::Down, "Down", 40},             {K::Return, "Return", 41},
      {K::Tab, "Tab", 42},               {K::Insert, "Insert", 43},
      {K::Delete, "Delete", 44},         {K::End, "End", 45},
      {K::Home, "Home", 46},             {K::PageUp, "PageUp", 47},
      {K::PageDown, "PageDown", 48},     {K::Backspace, "Backspace", 49},
      {K::Comma, ",", 50},               {K::Period, ".", 51},
      {K::Space, "Space", 52},           {K::LeftShift, "Left Shift", 53},
      {K::RightShift, "Right Shift", 54}, {K::LeftAlt, "Left Alt", 55},
      {K::RightAlt, "Right Alt", 56},    {K::LeftCtrl, "Left Ctrl", 57},
      {K::RightCtrl, "Right Ctrl", 58},  {K::CapsLock, "CapsLock", 59},
      {K::NumLock, "Numlock", 60},       {K::ScrollLock, "ScrollLock", 61},
      {K::KeypadMinus, "Keypad -", 72},  {K::KeypadPlus, "Keypad +", 73},
      {K::KeypadPeriod, "Keypad .", 74}, {K::KeypadEnter, "Keypad Enter", 75},
      {K::KeypadDivide, "Keypad /", 76}, {K::KeypadMultiply, "Keypad *", 77},
      {K::LeftBracket, "[", 78},         {K::RightBracket, "]", 79},
      {K::Semicolon, ";", 80},           {K::Apostrophe, "'", 81},
      {K::Backquote, "`", 82},           {K::Backslash, "\\", 83},
      {K::Slash, "/", 84},               {K::Minus, "-", 86},
      {K::Equals, "=", 87},              {K::LeftGui, "Left GUI", 88},
      {K::RightGui, "Right GUI", 89},
  };
  static const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  static const char* const keypad[] = {"Keypad 0", "Keypad 1", "Keypad 2", "Keypad 3", "Keypad 4",
                                       "Keypad 5", "Keypad 6", "Keypad 7", "Keypad 8", "Keypad 9"};
  static const char* const letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                        "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  static const char* const fkeys[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
  // The loops count upwards from the first key of each run, so they need consecutive PlatformKey
  // values. For example Num0 + 3 is "3" at index 4, and A + 11 is "L" at index 22. The name check
  // in the test below fails if a run is not in this order.
  for (int i = 0; i < 10; i++) rows.push_back({(K)((int)K::Num0 + i), digits[i], 1 + i});
  for (int i = 0; i < 10; i++) rows.push_back({(K)((int)K::Keypad0 + i), keypad[i], 62 + i});
  for (int i = 0; i < 26; i++) rows.push_back({(K)((int)K::A + i), letters[i], 11 + i});
  for (int i = 0; i < 12; i++) rows.push_back({(K)((int)K::F1 + i), fkeys[i], 91 + i});
  return rows;
}

TEST_F(PumpTest, EveryListedKeyMapsToItsIndexAndNoOtherKeyHasOne) {
  std::vector<KeyRow> rows = KeyTable();
  std::set<int> seen;
  for (const KeyRow& r : rows) {
    EXPECT_STREQ(Sdl_KeyName(r.key), r.name) << r.index;
    EXPECT_EQ(Platform_KeycodeToKey(r.key), r.index) << r.name;
    seen.insert(r.index);
    // Only presses are queued, so after the single pump further down all the listed keys are held
    // at once.
    Key(r.key, true);
  }
  // A set drops duplicates, so it comes out smaller than the table if two keys share an index.
  EXPECT_EQ(seen.size(), rows.size()) << "an index is given twice";
  EXPECT_EQ(Platform_KeycodeToKey(K::PrintScreen), -1);
  EXPECT_EQ(Platform_KeycodeToKey(K::Unknown), -1);
  Pump();
  for (const KeyRow& r : rows) EXPECT_TRUE(KeyState[r.index] && KeyPressedThisFrame[r.index]) << r.name;
  // 85 and 90 are the gaps in the table and 122 lies past its last index; with every listed key
  // down, none of them may be set.
  for (int unused : {85, 90, 122}) EXPECT_FALSE(KeyState[unused]) << unused;
}

TEST_F(PumpTest, HeldKeyWithRepeatsIsPressedInItsFirstFrameOnly) {
  Key(K::A, true);
  Pump();
  EXPECT_TRUE(KeyState[11] && KeyPressedThisFrame[11] && AnyKeyPressedThisFrame && GotAnyKey);
  // Repeats arrive while the key is already down. They keep KeyState set but must not count as a
  // new press, or a held key would trigger its action again and again.
  Key(K::A, true, true);
  Key(K::A, true, true);
  Pump();
  EXPECT_TRUE(KeyState[11]);
  EXPECT_FALSE(KeyPressedThisFrame[11] || AnyKeyPressedThisFrame);
  EXPECT_TRUE(GotAnyKey);
  Key(K::A, false);
  Pump();
  EXPECT_FALSE(KeyState[11] || KeyPressedThisFrame[11]);
  // Only a release in between makes the next key-down count as a new press.
  Key(K::A, true);
  Pump();
  EXPECT_TRUE(KeyPressedThisFrame[11]);
}

TEST_F(PumpTest, EditingKeysReachTheConsoleAsKeyCodesAndReturnAsCharacter13) {
  // Kind 1 carries a key code and kind 0 a character. Kind -1 is this test's own marker for a key
  // that must queue nothing. The codes are not KeyState indices: Right is 39 here but 38 there.
  const std::vector<std::pair<K, ConsoleQueueEntry>> cases = {
      {K::Left, {1, 37}},   {K::Right, {1, 39}},  {K::Up, {1, 38}},  {K::Down, {1, 40}},
      {K::Tab, {1, 9}},     {K::Insert, {1, 45}}, {K::Delete, {1, 46}}, {K::End, {1, 35}},
      {K::Home, {1, 36}},   {K::Backspace, {1, 8}}, {K::Return, {0, 13}}, {K::B, {-1, 0}},
  };
  for (const auto& [key, want] : cases) {
    ConsoleQueue_Clear();
    Key(key, true);
    Pump();
    // This release is handled by the pump of the next round, after the queue was cleared. If
    // releases queued anything, the count of 1 expected there would be exceeded.
    Key(key, false);
    // A letter's key-down adds nothing to the console queue, because typed characters arrive as
    // separate text events; queueing both would enter the letter twice.
    if (want.Kind < 0) {
      EXPECT_EQ(ConsoleQueueCount, 0) << Sdl_KeyName(key);
      continue;
    }
    ASSERT_EQ(ConsoleQueueCount, 1) << Sdl_KeyName(key);
    EXPECT_EQ(ConsoleQueue[0].Kind, want.Kind) << Sdl_KeyName(key);
    EXPECT_EQ(ConsoleQueue[0].Value, want.Value) << Sdl_KeyName(key);
  }
}

TEST_F(PumpTest, TypedAsciiReachesConsoleAndMenusAndOtherBytesNeither) {
  Text("a");
  Text("\xc3\xa9");  // a two-byte character
  Text("\xff");
  Text("\x01");  // a control character: the console takes it, the menus do not
  Pump();
  // Of the four texts only "a" and the control character get through. The bytes of the two-byte
  // character and 0xFF are all above 127 and are dropped.
  ASSERT_EQ(ConsoleQueueCount, 2);
  EXPECT_EQ(ConsoleQueue[0].Kind, 0);
  EXPECT_EQ(ConsoleQueue[0].Value, 'a');
  EXPECT_EQ(ConsoleQueue[1].Value, 1);
  ASSERT_EQ(TypedCharCount, 1);
  EXPECT_EQ(TypedChars[0], 'a');
  // The test never switches text input on itself, so it must already be active by the time typing
  // is expected.
  EXPECT_TRUE(Sdl_TextInputActive());
}

TEST_F(PumpTest, WheelCountsForOneFrameAndOnlyInRelativeMode) {
  ASSERT_TRUE(Sdl_RelativeMouseMode()) << "the pump turns relative mode on";
  Wheel(-1);
  Pump();
  EXPECT_TRUE(KeyState[KEY_WHEEL_DOWN] && KeyPressedThisFrame[KEY_WHEEL_DOWN]);
  EXPECT_FALSE(KeyState[KEY_WHEEL_UP]);
  // The wheel has no release event, so the pump itself has to drop the key one frame later.
  // Without that it would stay held for good.
  Pump();
  EXPECT_FALSE(KeyState[KEY_WHEEL_DOWN] || KeyPressedThisFrame[KEY_WHEEL_DOWN]);
  // A step of 2 still shows as a single press; a positive value means up.
  Wheel(2);
  Pump();
  EXPECT_TRUE(KeyState[KEY_WHEEL_UP] && KeyPressedThisFrame[KEY_WHEEL_UP]);

  // The mode is switched off before the event is pumped, so the wheel sets neither key and does
  // not count as any key either.
  Sdl_SetRelativeMouseMode(false);
  Wheel(-1);
  Pump();
  EXPECT_FALSE(KeyState[KEY_WHEEL_DOWN] || KeyState[KEY_WHEEL_UP] || AnyKeyPressedThisFrame);
}

TEST_F(PumpTest, MouseButtonsAndVelocityInRelativeModeOnly) {
  // Velocity is motion divided by frame time. At a quarter of a second, 10 becomes 40 and -3
  // becomes -12.
  FrameTime = ONE_FIXED / 4;
  Sdl_InjectMouse(10, -3, PlatformMouseLeft | PlatformMouseRight);
  Pump();
  EXPECT_EQ(MouseVelocityX, 40);
  EXPECT_EQ(MouseVelocityY, -12);
  EXPECT_TRUE(KeyPressedThisFrame[KEY_MOUSE_LEFT] && KeyState[KEY_MOUSE_RIGHT]);
  EXPECT_FALSE(KeyState[KEY_MOUSE_MIDDLE]);
  // Injected motion is used up by one pump while the buttons stay down, so velocity falls to 0 but
  // the left button remains held.
  Pump();  // still held, no motion
  EXPECT_TRUE(KeyState[KEY_MOUSE_LEFT]);
  EXPECT_FALSE(KeyPressedThisFrame[KEY_MOUSE_LEFT]);
  EXPECT_EQ(MouseVelocityX, 0);

  Sdl_SetRelativeMouseMode(false);
  // Left is still injected as down, yet outside relative mode it must read as released, and the
  // motion of 5 must give no velocity.
  Sdl_InjectMouse(5, 5, PlatformMouseLeft);
  Pump();
  EXPECT_FALSE(KeyState[KEY_MOUSE_LEFT] || KeyState[KEY_MOUSE_RIGHT]);
  EXPECT_EQ(MouseVelocityX, 0);
  EXPECT_EQ(MouseVelocityY, 0);
  Sdl_InjectMouse(0, 0, 0);
}

TEST_F(PumpTest, PrintScreenWritesOneScreenshotPerPressHeldOverFrames) {
  // Screenshots go to the game data directory, so it is pointed at a temporary one. There the file
  // numbering starts at 00, whatever was written elsewhere.
  kez_test::TempDir dir;
  kez_test::UseAsGameData(dir);
  // In the menus the screenshot is of the menu surface.
  MenuSurface = Sdl_CreateSurfaceRGB565(640, 480);
  ASSERT_NE(MenuSurface, nullptr);
  auto written = [&](const char* name) { return std::filesystem::exists(dir / name); };

  // Both events are handled in one pump, so the key is already up again when the pump ends and no
  // file is written.
  Key(K::PrintScreen, true);
  Key(K::PrintScreen, false);
  Pump();
  EXPECT_FALSE(written("kez00.bmp")) << "pressed and released within one pump";

  Key(K::PrintScreen, true);
  Pump();
  // A repeat and two more pumps with the key held must not write a second file; the check for
  // kez01.bmp below relies on this.
  Key(K::PrintScreen, true, true);
  Pump();
  Pump();
  EXPECT_TRUE(written("kez00.bmp"));
  // A 54-byte header plus 640 * 480 pixels of 3 bytes: 921654 bytes.
  EXPECT_EQ(kez_test::ReadFile(dir / "kez00.bmp").size(), 54u + 480u * 640u * 3u);
  Key(K::PrintScreen, false);
  Pump();
  EXPECT_FALSE(written("kez01.bmp"));
  // Print Screen has no key index, and it must not pass for "any key" either.
  EXPECT_FALSE(AnyKeyPressedThisFrame);
  // The surface is freed and its pointer cleared while video is still running, as the fixture
  // shuts video down next.
  Sdl_DestroySurface(MenuSurface);
  MenuSurface = nullptr;
}

TEST_F(PumpTest, ResizeKeeps640x480InTheMenusAndFollowsTheWindowInALevel) {
  // With InGameDisplay at 0 the window and game mode sizes follow the event, while the screen
  // geometry stays at 640x480.
  Resize(800, 600);
  Pump();
  EXPECT_EQ(GameModeWidth, 800);
  EXPECT_EQ(GameModeHeight, 600);
  EXPECT_EQ(WindowWidth, 800);
  EXPECT_EQ(ScreenGeometry.Width, 640);
  EXPECT_EQ(ScreenGeometry.Height, 480);

  InGameDisplay = 1;
  Resize(1024, 768);
  Pump();
  EXPECT_EQ(ScreenGeometry.Width, 1024);
  EXPECT_EQ(ScreenGeometry.Height, 768);

  // A size with either side zero is ignored as a whole: the 500 of the other side must not get
  // through, so 1024x768 stays.
  Resize(0, 500);
  Resize(500, 0);
  Pump();
  EXPECT_EQ(GameModeWidth, 1024);
  EXPECT_EQ(ScreenGeometry.Height, 768);
}

TEST_F(PumpTest, AltReturnTogglesFullscreenAndWantFullscreen) {
  // Fullscreen is read back from a real window, so this test creates one; the fixture destroys it.
  MainWindow = Sdl_CreateWindow("pump", 320, 240, false);
  ASSERT_NE(MainWindow, nullptr) << Sdl_GetError();
  WantFullscreen = 0;
  Key(K::LeftAlt, true);
  Key(K::Return, true);
  Pump();
  EXPECT_EQ(WantFullscreen, 1);
  EXPECT_TRUE(Sdl_WindowIsFullscreen(MainWindow));

  // Letting go of Return while Alt stays down changes nothing; the next press of Return toggles
  // back.
  Key(K::Return, false);
  Pump();
  EXPECT_EQ(WantFullscreen, 1) << "Return held does not toggle again";
  Key(K::Return, true);
  Pump();
  EXPECT_EQ(WantFullscreen, 0);
  EXPECT_FALSE(Sdl_WindowIsFullscreen(MainWindow));

  Key(K::LeftAlt, false);
  Key(K::Return, false);
  Pump();
  // With Alt released beforehand, Return on its own must leave the window mode alone.
  Key(K::Return, true);
  Pump();
  EXPECT_EQ(WantFullscreen, 0) << "Return alone";
}

TEST_F(PumpTest, TouchCountsAsAnyKey) {
  // A finger press has no key index, so it shows only in the two any-key flags.
  PlatformEvent e;
  e.Type = PlatformEventType::FingerDown;
  Push(e);
  Pump();
  EXPECT_TRUE(AnyKeyPressedThisFrame && GotAnyKey);
}

TEST_F(PumpTest, QuitLogsItsLineAndEndsTheProcessWithStatusZero) {
  // The threadsafe style runs the test program afresh for the child process instead of just
  // forking. That matters because the windowing library may have threads running, and a plain fork
  // would not carry them over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pump must end the child itself. If it returned, exit status 3 would fail the check for 0.
  // The message is matched against what the child writes to stderr.
  EXPECT_EXIT(
      {
        PlatformEvent e;
        e.Type = PlatformEventType::Quit;
        Sdl_PushEvent(e);
        Pump();
        std::exit(3);  // not reached
      },
      ::testing::ExitedWithCode(0), "EXIT: SDL_EVENT_QUIT received - terminating");
}

}  // namespace
