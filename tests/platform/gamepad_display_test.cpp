// Gamepads and joysticks on the windowing library's virtual devices.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/menus.h"
#include "kez/gameflow.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "platform/gamepad.h"
#include "platform/mainloop.h"
#include "platform/sdl_layer.h"
#include "test_support.h"
#include "win95/gamefiles.h"

namespace {

using B = PlatformGamepadButton;
using A = PlatformGamepadAxis;

// Tests plug virtual pads and sticks into the windowing library, move them, run whole frames and
// then read the input globals and the binding functions. A device change is seen only when the
// next frame runs. The fixture starts the video and gamepad layers, restores default bindings and
// dead zones, and sets a fixed frame time by hand, as no timer ticks here. Tear-down resets the
// controller code first, then unplugs the remaining devices, and shuts video down last.
class PadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The devices must report while no window of ours has the focus.
    Sdl_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    ASSERT_TRUE(Sdl_InitVideo()) << Sdl_GetError();
    ASSERT_TRUE(Sdl_InitGamepads()) << Sdl_GetError();
    Controller_Reset();
    std::memset(KeyState, 0, sizeof KeyState);
    JoystickEnabled = 1;
    MenuState = 3;  // playing: the menus take no input
    Kez.PlayerSpecies = 0;
    SwapSticks = 0;
    // A setting of 2 is a tenth of the stick's travel, the 0.1 dead zone the stick tests calculate
    // with.
    DeadZoneLeftX = DeadZoneLeftY = DeadZoneRightX = DeadZoneRightY = 2;
    GamepadBinding_SetDefaults();
    UnscaledFrameTime = ONE_FIXED / 8;  // four frames make half a second
    Sdl_InjectMouse(0, 0, 0);
  }
  void TearDown() override {
    Controller_Reset();
    for (PlatformVirtualDevice* d : devices_) Sdl_DetachVirtual(d);
    Sdl_QuitVideo();
  }

  // The device is remembered so that the fixture can unplug it even when a test ends early on a
  // failed assertion.
  PlatformVirtualDevice* AttachGamepad() {
    PlatformVirtualDevice* d = Sdl_AttachVirtualGamepad();
    EXPECT_NE(d, nullptr) << Sdl_GetError();
    devices_.push_back(d);
    return d;
  }
  PlatformVirtualDevice* AttachJoystick(int axes, int buttons, int hats) {
    PlatformVirtualDevice* d = Sdl_AttachVirtualJoystick(axes, buttons, hats);
    EXPECT_NE(d, nullptr) << Sdl_GetError();
    devices_.push_back(d);
    return d;
  }
  // Also forgets the device, so tear-down does not detach it a second time.
  void Detach(PlatformVirtualDevice* d) {
    Sdl_DetachVirtual(d);
    std::erase(devices_, d);
  }

  // One frame as the level loop runs it: the pump, then the analogue read.
  static void Frame() {
    // Advanced by hand in place of the frame timer. The binding poll does its work once per frame,
    // so input would stand still without a new frame number.
    FrameCounter++;
    Platform_PumpEvents();
    Input_PollAnalogFrame();
  }

  // A gamepad plugged in and opened by the pump.
  PlatformVirtualDevice* Pad() {
    PlatformVirtualDevice* pad = AttachGamepad();
    // The first frame lets the pump notice the device and open it; before that, button and axis
    // changes would have no open pad to be read from.
    Frame();
    EXPECT_TRUE(Gamepad_IsConnected());
    return pad;
  }

  static void Button(PlatformVirtualDevice* d, B b, bool down) { Sdl_VirtualButton(d, (int)b, down); }
  // Takes a deflection from -1 to 1 and scales it to the raw axis range, so 0.55 becomes 18021.
  // For the Y axes -1 is up.
  static void Stick(PlatformVirtualDevice* d, A a, float v) { Sdl_VirtualAxis(d, (int)a, (int)(v * 32767)); }

 private:
  std::vector<PlatformVirtualDevice*> devices_;
};

TEST_F(PadTest, GamepadPluggedInLaterOpensEvenWithoutJoysticksAndAJoystickDoesNot) {
  // Turning joysticks off applies to plain joysticks only: the stick stays closed, but a gamepad
  // plugged in afterwards is still opened.
  JoystickEnabled = 0;
  PlatformVirtualDevice* stick = AttachJoystick(2, 4, 1);
  Frame();
  EXPECT_FALSE(ControllerPresent || JoystickHandle);

  PlatformVirtualDevice* pad = AttachGamepad();
  Frame();
  EXPECT_TRUE(Gamepad_IsConnected());
  EXPECT_TRUE(ControllerPresent);
  EXPECT_EQ(JoystickHandle, nullptr) << "a gamepad is not taken as a joystick";

  Detach(pad);
  Frame();
  EXPECT_FALSE(Gamepad_IsConnected() || ControllerPresent);
  Detach(stick);
  Frame();
}

TEST_F(PadTest, JoystickPluggedInOpensAndUnpluggedCloses) {
  // Twenty buttons are more than the game reads, so the test can press one past the limit.
  PlatformVirtualDevice* stick = AttachJoystick(2, 20, 1);
  Frame();
  ASSERT_NE(JoystickHandle, nullptr);
  EXPECT_TRUE(ControllerPresent);
  EXPECT_FALSE(Gamepad_IsConnected());

  // Raw axes run from -32768 to 32767 and are shifted to 0..65535, which puts the centre at
  // 0x8000. Full right therefore reads 65535 and full up reads 0.
  Sdl_VirtualAxis(stick, 0, 32767);
  Sdl_VirtualAxis(stick, 1, -32768);
  Sdl_VirtualHat(stick, 0, PlatformHatUp | PlatformHatRight);
  Sdl_VirtualButton(stick, 0, true);
  Sdl_VirtualButton(stick, 15, true);
  Sdl_VirtualButton(stick, 16, true);  // past the sixteen buttons the game knows
  Frame();
  EXPECT_EQ(JoystickX, 65535);
  EXPECT_EQ(JoystickY, 0);
  EXPECT_EQ(JoystickHat, 4500);
  // Button n lands on key index 103 + n: button 0 on 103, and button 15 on 118, the last one used.
  EXPECT_TRUE(KeyState[103] && KeyPressedThisFrame[103] && KeyState[118] && GotAnyKey);
  EXPECT_FALSE(KeyState[119]) << "button 16 would land on the left mouse button";
  EXPECT_FALSE(AnyKeyPressedThisFrame) << "joystick buttons do not count as any key";
  Frame();
  EXPECT_TRUE(KeyState[103]);
  EXPECT_FALSE(KeyPressedThisFrame[103]) << "held: pressed in its first frame only";
  Sdl_VirtualButton(stick, 0, false);
  Sdl_VirtualHat(stick, 0, 0);
  Frame();
  EXPECT_FALSE(KeyState[103]);
  EXPECT_EQ(JoystickHat, -1);

  Detach(stick);
  Frame();
  EXPECT_EQ(JoystickHandle, nullptr);
  EXPECT_FALSE(ControllerPresent);
  // The axis was last at full right; unplugging has to put it back to the centre, or the game
  // would go on seeing a deflected stick.
  EXPECT_EQ(JoystickX, 0x8000);
}

TEST_F(PadTest, HatDirectionsInHundredthsOfADegree) {
  PlatformVirtualDevice* stick = AttachJoystick(2, 2, 1);
  Frame();
  // Angles run clockwise from up, so right is 9000 and left 27000. A centred hat reads -1, because
  // 0 already means up.
  const struct {
    uint8_t bits;
    int angle;
  } cases[] = {
      {PlatformHatUp, 0},       {PlatformHatUp | PlatformHatRight, 4500},   {PlatformHatRight, 9000},
      {PlatformHatDown | PlatformHatRight, 13500}, {PlatformHatDown, 18000}, {PlatformHatDown | PlatformHatLeft, 22500},
      {PlatformHatLeft, 27000}, {PlatformHatUp | PlatformHatLeft, 31500},  {0, -1},
  };
  for (const auto& c : cases) {
    Sdl_VirtualHat(stick, 0, c.bits);
    Frame();
    EXPECT_EQ(JoystickHat, c.angle) << (int)c.bits;
  }
}

TEST_F(PadTest, StickDirectionHysteresisAndDeadZoneValues) {
  // A direction goes on beyond 0.6 and stays on while beyond 0.3.
  const struct {
    float value;
    int on;
  } steps[] = {{0.5f, 0}, {0.65f, 1}, {0.4f, 1}, {0.25f, 0}, {0.5f, 0}, {0.61f, 1}, {0.31f, 1}, {0.3f, 0}};
  // The order of the steps matters, since each result depends on the one before. 0.4 is on after
  // 0.65, but 0.5 is off after 0.25. Exactly 0.3 turns the direction off.
  for (const auto& s : steps) {
    EXPECT_EQ(Gamepad_StickDirections(PAD_MOVE_UP, s.value, 0), s.on) << "right at " << s.value;
    EXPECT_EQ(Gamepad_DirectionInput(PAD_MOVE_LEFT), 0);
    Gamepad_StickDirections(PAD_LOOK_UP, 0, -s.value);
    EXPECT_EQ(Gamepad_DirectionInput(PAD_LOOK_DOWN), s.on) << "down at " << s.value;
  }

  // What lies beyond the dead zone is stretched back to the full range: (0.55 - 0.1) / (1 - 0.1) =
  // 0.5, with the sign kept. A dead zone of 1 or more leaves nothing to stretch and gives 0.
  const struct {
    float v, d, want;
  } zones[] = {{0.1f, 0.1f, 0},     {0.55f, 0.1f, 0.5f}, {-0.55f, 0.1f, -0.5f}, {1, 0.1f, 1},
               {0.05f, 0, 0.05f},   {-1, 0.1f, -1},      {0.9f, 1, 0},          {0.9f, 2, 0}};
  for (const auto& z : zones) EXPECT_NEAR(Gamepad_ApplyDeadZone(z.v, z.d), z.want, 1e-5) << z.v << " " << z.d;

  DeadZoneLeftX = 2;
  DeadZoneLeftY = 3;
  DeadZoneRightX = 4;
  // The setting counts twentieths of 65535, rounded down: 2 gives 6553, 3 gives 9830 and 4 gives
  // 13107.
  EXPECT_EQ(Gamepad_StickDeadZone(0, 0), 6553);
  EXPECT_EQ(Gamepad_StickDeadZone(0, 1), 9830);
  EXPECT_EQ(Gamepad_StickDeadZone(1, 0), 13107);
  // Swapping the sticks swaps their dead zones too, so stick 0 now takes the setting of the right
  // one.
  SwapSticks = 1;
  EXPECT_EQ(Gamepad_StickDeadZone(0, 0), 13107);
  EXPECT_EQ(Gamepad_StickDeadZone(1, 0), 6553);
}

TEST_F(PadTest, SticksReadWithDeadZoneRadialScalingAndSwap) {
  PlatformVirtualDevice* pad = Pad();
  Stick(pad, A::LeftX, 0.55f);
  Frame();
  // 0.55 past a 0.1 dead zone is 0.5, and radial scaling halves it again.
  EXPECT_NEAR(GamepadMoveSide, 0.25f, 1e-3);
  EXPECT_NEAR(GamepadMoveForward, 0, 1e-6);

  Stick(pad, A::LeftX, 0);
  Stick(pad, A::LeftY, -1);
  // Right on the edge of the dead zone, so it must read as no movement at all.
  Stick(pad, A::RightX, 0.1f);
  Stick(pad, A::RightY, 0.55f);
  Frame();
  EXPECT_NEAR(GamepadMoveForward, 1, 1e-4) << "full deflection is unchanged; up is forward";
  EXPECT_NEAR(GamepadLookX, 0, 1e-6);
  EXPECT_NEAR(GamepadLookY, 0.5f, 1e-3) << "the look stick is not scaled radially";
  EXPECT_TRUE(Gamepad_DirectionInput(PAD_MOVE_UP));

  // The sticks themselves have not moved. Movement now comes from the right stick, 0.55 down,
  // which gives 0.5 and after radial scaling 0.25 backwards; looking takes the left stick's full
  // -1.
  SwapSticks = 1;
  Frame();
  EXPECT_NEAR(GamepadMoveForward, -0.25f, 1e-3);
  EXPECT_NEAR(GamepadLookY, -1, 1e-4);

  Detach(pad);
  Frame();
  EXPECT_EQ(GamepadMoveForward, 0) << "nothing keeps moving once the gamepad is gone";
}

TEST_F(PadTest, DirectionBoundToAnActionNoLongerMoves) {
  PlatformVirtualDevice* pad = Pad();
  // Binds stick-up to action 11 of species 0. Only that one direction is taken away from movement.
  GamepadBindings[0][11] = PAD_MOVE_UP;
  Stick(pad, A::LeftY, -1);
  Frame();
  EXPECT_EQ(GamepadMoveForward, 0);
  EXPECT_TRUE(GamepadBinding_ActionState(11)) << "the direction drives the action instead";
  Stick(pad, A::LeftY, 1);
  Frame();
  EXPECT_NEAR(GamepadMoveForward, -1, 1e-4) << "the opposite direction is not bound";
}

// Per frame of a press: ActionState, ActionShortRelease and ActionLongPress of one action.
struct Seen {
  // One digit per frame, in order, so "001" means nothing for two frames and then a hit in the
  // third.
  std::string state, shortRelease, longPress;
};

TEST_F(PadTest, SpeciesBindingsTellTapsFromLongPresses) {
  PlatformVirtualDevice* pad = Pad();
  Kez.PlayerSpecies = 1;
  // Holds East (plain on action 2, long press on action 7) or North (plain
  // on action 5) for `frames` frames, then one frame released.
  auto press = [&](B button, int frames, std::vector<int> actions) {
    std::vector<Seen> seen(actions.size());
    // The loop runs one frame more than asked, with the button up in that last frame. A hold of 2
    // frames therefore gives 3 digits.
    for (int f = 0; f <= frames; f++) {
      Button(pad, button, f < frames);
      Frame();
      for (size_t i = 0; i < actions.size(); i++) {
        seen[i].state += (char)('0' + GamepadBinding_ActionState(actions[i]));
        seen[i].shortRelease += (char)('0' + GamepadBinding_ActionShortRelease(actions[i]));
        seen[i].longPress += (char)('0' + GamepadBinding_ActionLongPress(actions[i]));
      }
    }
    return seen;
  };

  // East also carries a long press, so at first a tap cannot be told from the start of a hold. The
  // plain action has to wait for the release.
  std::vector<Seen> tap = press(B::East, 2, {2, 7});
  EXPECT_EQ(tap[0].state, "001") << "action 2 fires on the release";
  EXPECT_EQ(tap[1].state, "000");
  EXPECT_EQ(tap[1].shortRelease, "000");

  // At an eighth of a second per frame, the fourth held frame reaches half a second. The long
  // press takes over there, and the release no longer fires the plain action.
  std::vector<Seen> hold = press(B::East, 6, {2, 7});
  EXPECT_EQ(hold[0].state, "0000000");
  EXPECT_EQ(hold[1].state, "0001110") << "action 7 held from half a second to the release";
  EXPECT_EQ(hold[1].shortRelease, "0001000") << "and fired once";

  // North has no long press bound, so its action fires in the first frame. Short release and long
  // press can still be asked for separately, and a single hold never reports both.
  std::vector<Seen> north = press(B::North, 2, {5});
  EXPECT_EQ(north[0].state, "100");
  EXPECT_EQ(north[0].shortRelease, "001");
  EXPECT_EQ(north[0].longPress, "000");
  north = press(B::North, 6, {5});
  EXPECT_EQ(north[0].longPress, "0001000");
  EXPECT_EQ(north[0].shortRelease, "0000000");

  // Action numbers 13 and -1 simply read as not pressed.
  EXPECT_EQ(GamepadBinding_ActionState(13), 0);
  EXPECT_EQ(GamepadBinding_ActionState(-1), 0);
}

TEST_F(PadTest, BindingPollRunsOncePerFrame) {
  PlatformVirtualDevice* pad = Pad();
  Button(pad, B::North, true);
  for (int f = 0; f < 3; f++) {
    Frame();
    // Extra polls within a frame must change nothing. If each one added an eighth of a second, the
    // hold would pass half a second in the very first frame, and the first-frame press would
    // already be gone.
    for (int i = 0; i < 5; i++) GamepadBinding_Poll();
    EXPECT_EQ(GamepadBinding_ActionLongPress(5), 0) << "frame " << f;
    EXPECT_EQ(GamepadBinding_ActionState(5), f == 0) << "frame " << f;
  }
  Frame();
  EXPECT_EQ(GamepadBinding_ActionLongPress(5), 1);
}

// A tap of Start shows up as Escape in the frame it is released. Holding it for half a second sets
// StartLongPress for one frame instead, and the release then sends no Escape.
TEST_F(PadTest, StartTapIsEscapeAndStartHeldIsALongPress) {
  PlatformVirtualDevice* pad = Pad();
  std::string escape, longPress;
  auto frames = [&](bool down, int n) {
    Button(pad, B::Start, down);
    for (int i = 0; i < n; i++) {
      Frame();
      escape += (char)('0' + KeyPressedThisFrame[KEY_ESCAPE]);
      longPress += (char)('0' + StartLongPress);
    }
  };
  // The four calls record 2 + 2 + 6 + 1 = 11 frames. Escape comes in the third, the release of the
  // tap. The long press comes in the eighth, which is the fourth frame of the second hold.
  frames(true, 2);
  frames(false, 2);
  frames(true, 6);
  frames(false, 1);
  EXPECT_EQ(escape, "00100000000");
  EXPECT_EQ(longPress, "00000001000");
  EXPECT_FALSE(KeyState[KEY_ESCAPE]);

  MenuState = 0;  // in the menus Start is nothing
  escape.clear();
  frames(true, 1);
  frames(false, 1);
  EXPECT_EQ(escape, "00");
}

TEST_F(PadTest, MenusTakeStickDpadAndFaceButtonsAsKeys) {
  PlatformVirtualDevice* pad = Pad();
  MenuState = 0;
  // B::Count and A::Count stand for "no button" and "no axis", so each row drives just one
  // control.
  const struct {
    B button;
    A axis;
    float value;
    int key;
  } cases[] = {
      {B::Count, A::LeftY, -0.6f, KEY_UP},   {B::Count, A::LeftY, 0.6f, KEY_DOWN},
      {B::Count, A::LeftX, -0.6f, KEY_LEFT}, {B::Count, A::LeftX, 0.6f, KEY_RIGHT},
      {B::DpadUp, A::Count, 0, KEY_UP},      {B::DpadDown, A::Count, 0, KEY_DOWN},
      {B::DpadLeft, A::Count, 0, KEY_LEFT},  {B::DpadRight, A::Count, 0, KEY_RIGHT},
      {B::South, A::Count, 0, KEY_RETURN},   {B::East, A::Count, 0, KEY_ESCAPE},
  };
  for (const auto& c : cases) {
    auto set = [&](bool on) {
      if (c.button != B::Count) Button(pad, c.button, on);
      // An axis is let back only to 0.4, not to the centre. The menus must already treat that as
      // released, unlike the in-game directions, which hold on down to 0.3.
      if (c.axis != A::Count) Stick(pad, c.axis, on ? c.value : 0.4f * (c.value > 0 ? 1 : -1));
    };
    set(true);
    Frame();
    EXPECT_TRUE(KeyState[c.key] && KeyPressedThisFrame[c.key] && GotAnyKey) << c.key;
    Frame();
    EXPECT_TRUE(KeyState[c.key]) << c.key;
    EXPECT_FALSE(KeyPressedThisFrame[c.key]) << c.key;
    set(false);
    Frame();
    EXPECT_FALSE(KeyState[c.key]) << c.key;
    // Centres the axis before the next row, so that a leftover deflection does not mix with it.
    if (c.axis != A::Count) Stick(pad, c.axis, 0);
  }

  Button(pad, B::South, true);
  Frame();
  ASSERT_TRUE(KeyState[KEY_RETURN]);
  // South is still down, but its menu key has to be let go here; otherwise Return would remain
  // held in the game.
  MenuState = 3;  // the game resumes with South still down
  Frame();
  EXPECT_FALSE(KeyState[KEY_RETURN]) << "released when the menus stop taking input";
}

TEST_F(PadTest, AnyButtonOrTriggerCountsAsAnyKeyOnItsFirstFrame) {
  PlatformVirtualDevice* pad = Pad();
  Button(pad, B::West, true);
  Frame();
  EXPECT_TRUE(AnyKeyPressedThisFrame && GotAnyKey);
  Frame();
  EXPECT_FALSE(AnyKeyPressedThisFrame);
  EXPECT_TRUE(GotAnyKey);
  Button(pad, B::West, false);
  Frame();
  EXPECT_FALSE(GotAnyKey);
  // 0x4001 is 16385, just over half of the trigger's travel.
  Sdl_VirtualAxis(pad, (int)A::RightTrigger, 0x4001);
  Frame();
  EXPECT_TRUE(AnyKeyPressedThisFrame);
}

TEST_F(PadTest, OptionsTableRules) {
  // With the shoulder button reserved, species 0 may not assign action 0, while its action 7 and
  // the other species are unaffected.
  ReserveShoulderButton = 1;
  EXPECT_FALSE(GamepadBinding_CanAssign(0, 0));
  EXPECT_TRUE(GamepadBinding_CanAssign(0, 7));
  EXPECT_TRUE(GamepadBinding_CanAssign(1, 0));
  for (int s = 0; s < GamepadSpecies; s++) ControllerActionBindings[s][0] = PAD_RIGHT_SHOULDER | PAD_LONG_PRESS;
  ControllerActionBindings[0][7] = PAD_RIGHT_SHOULDER;
  ControllerActionBindings[0][3] = PAD_RIGHT_SHOULDER;
  // Clears the right shoulder from actions 0 and 3 of species 0, with or without the long-press
  // flag. Action 7 keeps it, and so does species 1.
  GamepadBinding_Sanitise();
  EXPECT_EQ(ControllerActionBindings[0][0], 0);
  EXPECT_EQ(ControllerActionBindings[0][3], 0);
  EXPECT_EQ(ControllerActionBindings[0][7], PAD_RIGHT_SHOULDER);
  EXPECT_EQ(ControllerActionBindings[1][0], PAD_RIGHT_SHOULDER | PAD_LONG_PRESS);

  ReserveShoulderButton = 0;
  EXPECT_TRUE(GamepadBinding_CanAssign(0, 0));
  // Without the reservation the same binding survives the clean-up.
  ControllerActionBindings[0][0] = PAD_RIGHT_SHOULDER;
  GamepadBinding_Sanitise();
  EXPECT_EQ(ControllerActionBindings[0][0], PAD_RIGHT_SHOULDER);

  ControllerActionBindings[2][12] = PAD_RIGHT_TRIGGER | PAD_LONG_PRESS;
  ControllerActionBindings[1][12] = PAD_RIGHT_TRIGGER | PAD_LONG_PRESS;
  // Strips the long-press flag from action 12 of species 2 but keeps the button; the same binding
  // for species 1 keeps its flag.
  GamepadBinding_ClearLongPressBit();
  EXPECT_EQ(ControllerActionBindings[2][12], PAD_RIGHT_TRIGGER);
  EXPECT_EQ(ControllerActionBindings[1][12], PAD_RIGHT_TRIGGER | PAD_LONG_PRESS);

  Kez.PlayerSpecies = 1;
  EXPECT_TRUE(GamepadBinding_IsInputBound(PAD_EAST)) << "bound as a long press";
  EXPECT_FALSE(GamepadBinding_IsInputBound(PAD_LEFT_SHOULDER));
  // 0 is the value of an empty binding, so it must never count as a bound input, although cleared
  // entries hold it.
  EXPECT_FALSE(GamepadBinding_IsInputBound(0));
  Kez.PlayerSpecies = 9;  // out of range reads as the marine
  EXPECT_TRUE(GamepadBinding_IsInputBound(PAD_LEFT_SHOULDER));
}

TEST_F(PadTest, MappingsFileInTheGameDataDirectoryIsLoaded) {
  kez_test::TempDir dir;
  for (const char* m : {"kez_huds/ozrak.lof", "kez_lofs/temple.lof", "fastfile/ffinfo.txt"}) {
    std::string path = dir / m;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    kez_test::WriteFile(path, "");
  }
  InitGameDirectories("nightspire", dir.path().c_str());
  // Of the three mappings only the two for Linux count. The comment line and the Windows entry are
  // passed over, hence the 2 expected in the log.
  kez_test::WriteFile(dir / "gamecontrollerdb.txt",
                      "# mappings\n"
                      "03000000de2800000011000001000000,Test Pad One,a:b0,b:b1,platform:Linux,\n"
                      "03000000de2800000012000001000000,Test Pad Two,a:b0,b:b1,platform:Linux,\n"
                      "03000000de2800000013000001000000,Other System,a:b0,platform:Windows,\n");
  ::testing::internal::CaptureStderr();
  Controller_LoadMappings();
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("gamecontrollerdb.txt: 2 gamepad mappings added"), std::string::npos) << log;
}

}  // namespace
