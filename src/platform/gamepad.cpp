/*
 * Turns a gamepad and a plain joystick into key presses, stick movement and per-action results.
 * The pump steps write into the shared key tables, so they must run after the event pump has
 * cleared its per-frame flags. Platform_ReadAnalogInput fills the movement and look values and
 * updates Directions, through which bindings treat a stick direction as a button.
 * GamepadBinding_Poll times every binding once per frame into Tracks, and the action queries
 * answer from there. For a bound stick direction to be current, the sticks must be read before the
 * frame's first query.
 */
#include "platform/gamepad.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "frontend/menus.h"
#include "kez/gameflow.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "platform/mainloop.h"
#include "platform/sdl_layer.h"
#include "win95/gamefiles.h"
#include "win95/logfile.h"

int ControllerPresent;
PlatformGamepad* GamepadHandle;
PlatformJoystick* JoystickHandle;
int JoystickX = 0x8000, JoystickY = 0x8000;
int JoystickRudder = 0x8000, JoystickAxis3 = 0x8000, JoystickAxis4 = 0x8000;
int JoystickInputWord;
int JoystickHat = -1;
float GamepadMoveForward, GamepadMoveSide;
float GamepadLookX, GamepadLookY;
int StartLongPress;

int SwapSticks;
// Dead zones count in twentieths of the stick's travel, so 2 is a tenth.
int DeadZoneLeftX = 2, DeadZoneLeftY = 2, DeadZoneRightX = 2, DeadZoneRightY = 2;
int ReserveShoulderButton = 1;

// The built-in bindings, one row per species.
#define KEZ_DEFAULT_GAMEPAD_BINDINGS                                   \
  {                                                                    \
    {8, 6, 2, 9, 1, 4, 3, 5, 10, 11, 12, 0, 14},                        \
    {8, 6, 2, 9, 1, 4, 3, PAD_EAST | PAD_LONG_PRESS, 10, 11, 12, 7, 14}, \
    {8, 6, 2, 9, 1, 4, 3, 0, 0, 0, 0, 0, 0},                            \
  }
// Each column is an action and each value the code of an input, 0 for none, with PAD_LONG_PRESS
// added where the input must be held.
const int32_t DefaultGamepadBindings[GamepadSpecies][GamepadActions] = KEZ_DEFAULT_GAMEPAD_BINDINGS;
int32_t GamepadBindings[GamepadSpecies][GamepadActions] = KEZ_DEFAULT_GAMEPAD_BINDINGS;
#undef KEZ_DEFAULT_GAMEPAD_BINDINGS
// The controller actions' own codes (0..18, 0x40 a long press).
#define KEZ_DEFAULT_CONTROLLER_ACTIONS                                  \
  {                                                                     \
    {1, 2, 4, 9, 3, 8, 7, 6, 12, 10, 11, 3 | PAD_LONG_PRESS, 0},         \
    {1, 2, 4, 9, 3, 8, 7, 4 | PAD_LONG_PRESS, 12, 10, 11, 3 | PAD_LONG_PRESS, 0}, \
    {1, 2, 4, 9, 3, 8, 7, 0, 0, 0, 0, 0, 6},                             \
  }
const int32_t DefaultControllerActionBindings[GamepadSpecies][GamepadActions] = KEZ_DEFAULT_CONTROLLER_ACTIONS;
// GamepadBinding_Poll does not read this table; it works from GamepadBindings.
int32_t ControllerActionBindings[GamepadSpecies][GamepadActions] = KEZ_DEFAULT_CONTROLLER_ACTIONS;
#undef KEZ_DEFAULT_CONTROLLER_ACTIONS

// The eight stick direction inputs, codes 17..24; each is also its own
// previous state for the hysteresis.
static uint8_t Directions[8];

// Pump bookkeeping.
static int AnyButtonHeldLastPump;
static int StartHeldLastPump;
static float StartSecondsHeld;
// Set once the current hold has counted as long, so it fires only once and its release is not
// taken for Escape.
static int StartLongPressFired;
static int MenuMappingActive;
static uint8_t MenuMappedLastPump[6];

// Seconds a press must last to count as long.
constexpr float LongPressSeconds = 0.5f;
// Triggers count as pressed beyond a quarter of their travel.
constexpr int TriggerThreshold = 0x4000;

// Uses the unscaled time, so a changed TimeScale does not stretch or shorten the half second of a
// long press.
static float FrameSeconds() { return (float)UnscaledFrameTime / 65536.0f; }

// ------------------------------------------------------------ devices

static void MarkPresent() {
  JoystickHat = -1;
  JoystickX = JoystickY = 0x8000;
  JoystickInputWord = 0;
  ControllerPresent = 1;
}

void Controller_OpenedAtStartup(PlatformGamepad* gamepad, PlatformJoystick* joystick) {
  GamepadHandle = gamepad;
  JoystickHandle = joystick;
  if (!gamepad && !joystick) return;
  if (joystick) JoystickRudder = JoystickAxis3 = JoystickAxis4 = 0;
  MarkPresent();
}

void Controller_Close() {
  Sdl_CloseGamepad(GamepadHandle);
  Sdl_CloseJoystick(JoystickHandle);
  GamepadHandle = nullptr;
  JoystickHandle = nullptr;
  ControllerPresent = 0;
}

void Controller_LoadMappings() {
  FILE* f = GameFile_Open("gamecontrollerdb.txt", FILEMODE_READONLY, FILELOC_DATA);
  if (!f) return;
  // Collected whole before parsing, since a mapping line may straddle two reads.
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  GameFile_Close(f);
  int added = Sdl_AddGamepadMappings(text.data(), (int)text.size());
  if (added < 0)
    Log_Printf("gamecontrollerdb.txt: not read (%s)", Sdl_GetError());
  else
    Log_Printf("gamecontrollerdb.txt: %d gamepad mappings added", added);
}

void Controller_HandleDeviceEvent(const PlatformEvent& e) {
  switch (e.Type) {
    // A joystick is taken only while no controller is present; a gamepad, below, needs only the
    // gamepad place to be free.
    case PlatformEventType::JoystickAdded:
      // A gamepad also arrives as a joystick; it is taken as a gamepad below.
      if (JoystickEnabled && !JoystickHandle && !ControllerPresent && !Sdl_IsGamepad(e.DeviceId)) {
        if ((JoystickHandle = Sdl_OpenJoystick(e.DeviceId))) {
          JoystickRudder = JoystickAxis3 = JoystickAxis4 = 0;
          MarkPresent();
        }
      }
      break;
    case PlatformEventType::JoystickRemoved:
      // The event may concern some other device, so its id must match the open one.
      if (JoystickHandle && e.DeviceId == Sdl_JoystickInstanceId(JoystickHandle)) {
        Sdl_CloseJoystick(JoystickHandle);
        JoystickHandle = nullptr;
        ControllerPresent = 0;
      }
      break;
    case PlatformEventType::GamepadAdded:
      if (!GamepadHandle && (GamepadHandle = Sdl_OpenGamepad(e.DeviceId))) MarkPresent();
      break;
    case PlatformEventType::GamepadRemoved:
      if (GamepadHandle && e.DeviceId == Sdl_GamepadInstanceId(GamepadHandle)) {
        Sdl_CloseGamepad(GamepadHandle);
        GamepadHandle = nullptr;
        ControllerPresent = 0;
      }
      break;
    default:
      break;
  }
}

// Puts the devices, the stick values and the pump's memory back to their idle state. The settings,
// the bindings and their Tracks stay as they are.
void Controller_Reset() {
  Controller_Close();
  JoystickX = JoystickY = JoystickRudder = JoystickAxis3 = JoystickAxis4 = 0x8000;
  JoystickInputWord = 0;
  JoystickHat = -1;
  GamepadMoveForward = GamepadMoveSide = GamepadLookX = GamepadLookY = 0;
  StartLongPress = 0;
  for (uint8_t& d : Directions) d = 0;
  AnyButtonHeldLastPump = StartHeldLastPump = StartLongPressFired = MenuMappingActive = 0;
  StartSecondsHeld = 0;
  for (uint8_t& m : MenuMappedLastPump) m = 0;
}

// ---------------------------------------------------------- pump steps

static bool Button(PlatformGamepadButton b) { return Sdl_GamepadButton(GamepadHandle, b); }
static int Axis(PlatformGamepadAxis a) { return Sdl_GamepadAxis(GamepadHandle, a); }

static void AnyButton() {
  if (!GamepadHandle) {
    AnyButtonHeldLastPump = 0;
    return;
  }
  // The triggers are axes, so the button loop alone would miss them.
  bool held = Axis(PlatformGamepadAxis::LeftTrigger) > TriggerThreshold ||
              Axis(PlatformGamepadAxis::RightTrigger) > TriggerThreshold;
  for (int b = 0; b < (int)PlatformGamepadButton::Count && !held; b++) held = Button((PlatformGamepadButton)b);
  if (held) {
    GotAnyKey = 1;
    // New means that nothing was held last pump: a second button pressed while the first is still
    // down does not count.
    if (!AnyButtonHeldLastPump) AnyKeyPressedThisFrame = 1;
  }
  AnyButtonHeldLastPump = held;
}

// During play a short Start press is Escape; a long one sets StartLongPress.
static void StartButton(bool menusTakeInput) {
  // Lasts for one pump: cleared here and set again only on the pump in which the hold reaches the
  // limit.
  StartLongPress = 0;
  if (!GamepadHandle || menusTakeInput) {
    // Forgetting the hold means that a Start press begun in play and released in a menu gives no
    // Escape. A Start still held when the menus let go counts as a new press.
    StartHeldLastPump = 0;
    StartSecondsHeld = 0;
    StartLongPressFired = 0;
    return;
  }
  bool down = Button(PlatformGamepadButton::Start);
  if (down) {
    if (!StartHeldLastPump) {
      StartSecondsHeld = 0;
      StartLongPressFired = 0;
    }
    // The pump that first sees the button adds its time too: with frames of 4096, a sixteenth of a
    // second, the eighth pump reaches 0.5 and fires.
    StartSecondsHeld += FrameSeconds();
    if (!StartLongPressFired && StartSecondsHeld >= LongPressSeconds) {
      StartLongPress = 1;
      StartLongPressFired = 1;
    }
  } else if (StartHeldLastPump && !StartLongPressFired) {
    // Only the pressed flag is set, not KeyState, so no release has to follow.
    KeyPressedThisFrame[KEY_ESCAPE] = 1;
  }
  StartHeldLastPump = down;
}

// The d-pad, the left stick and two face buttons as menu keys.
static void MenuMapping(bool menusTakeInput) {
  static const int keys[6] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_RETURN, KEY_ESCAPE};
  if (!GamepadHandle || !menusTakeInput) {
    // Runs once on leaving the menus and lets go only of keys this mapping held. Clearing them on
    // every pump would cut off the same keys held on the keyboard during play.
    if (MenuMappingActive) {
      for (int i = 0; i < 6; i++) {
        if (MenuMappedLastPump[i]) KeyState[keys[i]] = 0;
        MenuMappedLastPump[i] = 0;
      }
      MenuMappingActive = 0;
    }
    return;
  }
  MenuMappingActive = 1;
  // The device's y grows downwards, so up is the negative half below.
  float x = Axis(PlatformGamepadAxis::LeftX) / 32767.0f;
  float y = Axis(PlatformGamepadAxis::LeftY) / 32767.0f;
  const bool active[6] = {
      y < -0.5f || Button(PlatformGamepadButton::DpadUp),
      y > 0.5f || Button(PlatformGamepadButton::DpadDown),
      x < -0.5f || Button(PlatformGamepadButton::DpadLeft),
      x > 0.5f || Button(PlatformGamepadButton::DpadRight),
      Button(PlatformGamepadButton::South),
      Button(PlatformGamepadButton::East),
  };
  // A held direction passes here on every pump, but Platform_PressKey marks it as pressed only on
  // the first. A key is let go only if this mapping held it last time, which leaves the keyboard's
  // own keys alone.
  for (int i = 0; i < 6; i++) {
    if (active[i])
      Platform_PressKey(keys[i]);
    else if (MenuMappedLastPump[i])
      KeyState[keys[i]] = 0;
    MenuMappedLastPump[i] = active[i];
  }
}

void Controller_PumpGamepad() {
  AnyButton();
  // As used here, a nonzero answer gives the gamepad to the menus: Start stops acting as Escape
  // and the six menu keys come alive.
  bool menusTakeInput = Menus_GameKeepsRunning() != 0;
  StartButton(menusTakeInput);
  MenuMapping(menusTakeInput);
}

void Controller_PumpJoystickButtons() {
  if (!ControllerPresent) return;
  Sdl_UpdateJoysticks();
  if (!JoystickHandle) return;
  int count = Sdl_JoystickNumButtons(JoystickHandle);
  // Sixteen buttons fill the key indices 103..118; the mouse buttons begin at 119.
  for (int i = 0; i < 16 && i < count; i++) {
    int index = KEY_JOYSTICK_BUTTON0 + i;
    if (Sdl_JoystickButton(JoystickHandle, i)) {
      // Pressed on the pump it goes down only, as keys are.
      if (!KeyState[index]) KeyPressedThisFrame[index] = 1;
      KeyState[index] = 1;
      GotAnyKey = 1;
    } else {
      KeyState[index] = 0;
    }
  }
}

// ------------------------------------------------------ analogue input

int Gamepad_StickDirections(int k, float x, float y) {
  // In the order of the codes k to k + 3, which is up, down, left, right, with y positive upwards.
  const float values[4] = {y, -y, -x, x};
  for (int i = 0; i < 4; i++) {
    int code = k + i;
    // Any other code would index outside Directions.
    if (code < PAD_MOVE_UP || code > PAD_LOOK_RIGHT) continue;
    uint8_t& on = Directions[code - PAD_MOVE_UP];
    // A direction turns on above 0.6 and stays on until it falls to 0.3 or less. A stick resting
    // at 0.5 keeps the state it had, so a trembling hand does not make it flicker.
    on = on ? values[i] > 0.3f : values[i] > 0.6f;
  }
  return Gamepad_DirectionInput(k + 3);
}

int Gamepad_DirectionInput(int code) {
  return code >= PAD_MOVE_UP && code <= PAD_LOOK_RIGHT ? Directions[code - PAD_MOVE_UP] : 0;
}

// The setting of a physical stick (0 left, 1 right) and axis (0 x, 1 y).
static int DeadZoneSetting(int physical, int axis) {
  // The settings belong to the physical stick, so swapping the sticks' roles leaves them where
  // they were.
  if (physical == 0) return axis == 0 ? DeadZoneLeftX : DeadZoneLeftY;
  return axis == 0 ? DeadZoneRightX : DeadZoneRightY;
}

// Stick 0 moves and stick 1 looks; SwapSticks turns the answer round, so stick 0 becomes physical
// stick 1 and stick 1 becomes 0.
static int PhysicalStick(int stick) { return (stick != 0) != (SwapSticks != 0) ? 1 : 0; }

Fixed Gamepad_StickDeadZone(int stick, int axis) {
  // The default setting of 2 gives 2 * 65536 / 20 = 6553, a tenth of the travel in 16.16.
  return DeadZoneSetting(PhysicalStick(stick), axis) * ONE_FIXED / 20;
}

float Gamepad_ApplyDeadZone(float v, float d) {
  if (d <= 0) return v;
  float magnitude = std::fabs(v);
  // A dead zone of the whole travel (or more) leaves nothing to stretch.
  if (magnitude <= d || d >= 1) return 0;
  // Stretches what is left of the travel so that movement starts from 0 at the edge of the dead
  // zone, without a jump: with d = 0.1, a v of 0.55 gives 0.45 / 0.9 = 0.5.
  float scaled = std::fmin(1.0f, (magnitude - d) / (1 - d));
  return v < 0 ? -scaled : scaled;
}

static float StickAxis(int physical, int axis) {
  static const PlatformGamepadAxis axes[2][2] = {{PlatformGamepadAxis::LeftX, PlatformGamepadAxis::LeftY},
                                                 {PlatformGamepadAxis::RightX, PlatformGamepadAxis::RightY}};
  // -32768 would reach just past -1.
  float v = std::fmax(-1.0f, Axis(axes[physical][axis]) / 32767.0f);
  return Gamepad_ApplyDeadZone(v, DeadZoneSetting(physical, axis) / 20.0f);
}

static void ReadGamepad() {
  const int movePad = PhysicalStick(0), lookPad = PhysicalStick(1);
  float moveX = StickAxis(movePad, 0), moveY = StickAxis(movePad, 1);
  float lookX = StickAxis(lookPad, 0), lookY = StickAxis(lookPad, 1);

  // Must come before the bound directions are zeroed below, or a bound direction would never
  // register as an input. The sign turns the device's downward y into the upward one expected
  // there.
  Gamepad_StickDirections(PAD_MOVE_UP, moveX, -moveY);
  Gamepad_StickDirections(PAD_LOOK_UP, lookX, -lookY);

  // A direction bound to an action no longer moves.
  if ((moveY < 0 && GamepadBinding_IsInputBound(PAD_MOVE_UP)) ||
      (moveY > 0 && GamepadBinding_IsInputBound(PAD_MOVE_DOWN)))
    moveY = 0;
  if ((moveX < 0 && GamepadBinding_IsInputBound(PAD_MOVE_LEFT)) ||
      (moveX > 0 && GamepadBinding_IsInputBound(PAD_MOVE_RIGHT)))
    moveX = 0;
  if ((lookY < 0 && GamepadBinding_IsInputBound(PAD_LOOK_UP)) ||
      (lookY > 0 && GamepadBinding_IsInputBound(PAD_LOOK_DOWN)))
    lookY = 0;
  if ((lookX < 0 && GamepadBinding_IsInputBound(PAD_LOOK_LEFT)) ||
      (lookX > 0 && GamepadBinding_IsInputBound(PAD_LOOK_RIGHT)))
    lookX = 0;

  // Radial scaling: small deflections move slowly.
  float r = std::sqrt(moveX * moveX + moveY * moveY);
  // Multiplying both axes by r squares the length and keeps the heading: a push of 0.5 along one
  // axis becomes 0.25. From a length of 1 up, as in the corners, the values pass unchanged.
  if (r > 0 && r < 1) {
    moveX *= r;
    moveY *= r;
  }
  GamepadMoveForward = -moveY;
  GamepadMoveSide = moveX;
  // Look values skip the radial scaling and keep the device's sign, so a positive y is down.
  GamepadLookX = lookX;
  GamepadLookY = lookY;
}

// Answers in hundredths of a degree, clockwise from up; a centred hat and any combination not
// listed give -1.
static int HatAngle(uint8_t bits) {
  switch (bits) {
    case PlatformHatUp: return 0;
    case PlatformHatUp | PlatformHatRight: return 4500;
    case PlatformHatRight: return 9000;
    case PlatformHatDown | PlatformHatRight: return 13500;
    case PlatformHatDown: return 18000;
    case PlatformHatDown | PlatformHatLeft: return 22500;
    case PlatformHatLeft: return 27000;
    case PlatformHatUp | PlatformHatLeft: return 31500;
    default: return -1;
  }
}

void Platform_ReadAnalogInput() {
  // Back to neutral on each read, so an axis the device lacks, or a device that has gone, reads as
  // centred.
  JoystickX = JoystickY = JoystickRudder = JoystickAxis3 = JoystickAxis4 = 0x8000;
  JoystickHat = -1;
  if (!GamepadHandle) {
    // Nothing may keep moving the player once the gamepad is gone.
    GamepadMoveForward = GamepadMoveSide = GamepadLookX = GamepadLookY = 0;
    // Otherwise an action bound to a stick direction would stay held as well.
    for (uint8_t& d : Directions) d = 0;
  }
  if (!ControllerPresent) return;
  if (GamepadHandle) ReadGamepad();
  if (JoystickHandle) {
    Sdl_UpdateJoysticks();
    int axes = Sdl_JoystickNumAxes(JoystickHandle);
    if (axes > 0) JoystickX = Sdl_JoystickAxis(JoystickHandle, 0) + 0x8000;
    if (axes > 1) JoystickY = Sdl_JoystickAxis(JoystickHandle, 1) + 0x8000;
    if (Sdl_JoystickNumHats(JoystickHandle) > 0) JoystickHat = HatAngle(Sdl_JoystickHat(JoystickHandle, 0));
  }
}

void Input_PollAnalogFrame() { Platform_ReadAnalogInput(); }

int Gamepad_IsConnected() { return GamepadHandle != nullptr; }

// ------------------------------------------------------------ bindings

// Per species and action: the input's tracking and this frame's results.
struct BindingTrack {
  uint8_t HeldLastFrame;
  // Stays set until the next new press, so one hold fires once and the release that ends it is not
  // taken for a short one.
  uint8_t LongPressFired;
  float SecondsHeld;
  // The results the queries hand out, all rewritten by each poll.
  uint8_t Event, Held, ShortRelease, LongPress;
};
static BindingTrack Tracks[GamepadSpecies][GamepadActions];
static int LastPollFrame = INT_MIN;

static int BaseCode(int32_t binding) { return binding & ~PAD_LONG_PRESS; }
static bool IsLongPress(int32_t binding) { return (binding & PAD_LONG_PRESS) != 0; }

// Whether the input of a code (1..24) is down now.
static bool InputDown(int code) {
  if (!GamepadHandle || code < 1 || code > PAD_LAST_INPUT) return false;
  using B = PlatformGamepadButton;
  // Indexed by code - 1. The two Count entries only hold the places of the triggers, which are
  // answered as axes before the table is read.
  static const B buttons[] = {B::South,     B::East,         B::West,         B::North,
                              B::LeftShoulder, B::RightShoulder, B::Count,    B::Count,
                              B::LeftStick, B::RightStick,   B::DpadUp,       B::DpadDown,
                              B::DpadLeft,  B::DpadRight,    B::Start,        B::Back};
  if (code == PAD_LEFT_TRIGGER) return Axis(PlatformGamepadAxis::LeftTrigger) > TriggerThreshold;
  if (code == PAD_RIGHT_TRIGGER) return Axis(PlatformGamepadAxis::RightTrigger) > TriggerThreshold;
  if (code >= PAD_MOVE_UP) return Gamepad_DirectionInput(code) != 0;
  return Button(buttons[code - 1]);
}

void GamepadBinding_SetDefaults() {
  for (int s = 0; s < GamepadSpecies; s++)
    for (int a = 0; a < GamepadActions; a++) GamepadBindings[s][a] = DefaultGamepadBindings[s][a];
}

void GamepadBinding_Poll() {
  // Any number of queries may come in one frame. A second poll would add the frame's time twice
  // and turn a new press into a held one before other callers saw it.
  if (FrameCounter == LastPollFrame) return;
  LastPollFrame = FrameCounter;
  const float dt = FrameSeconds();
  for (int s = 0; s < GamepadSpecies; s++) {
    // Inputs that some binding of this species takes as a long press.
    bool longBound[PAD_LAST_INPUT + 1] = {};
    // Gathered in a pass of its own, because a short binding must know of a long one in a later
    // column. In the second row of defaults, action 2 takes East and action 7 its long press, so
    // action 2 has to wait for the release.
    for (int a = 0; a < GamepadActions; a++) {
      int code = BaseCode(GamepadBindings[s][a]);
      if (IsLongPress(GamepadBindings[s][a]) && code >= 1 && code <= PAD_LAST_INPUT) longBound[code] = true;
    }
    for (int a = 0; a < GamepadActions; a++) {
      BindingTrack& t = Tracks[s][a];
      const int32_t binding = GamepadBindings[s][a];
      const int code = BaseCode(binding);
      const bool down = InputDown(code);
      const bool newlyPressed = down && !t.HeldLastFrame;
      const bool released = !down && t.HeldLastFrame;
      bool longMoment = false;
      if (newlyPressed) {
        t.SecondsHeld = 0;
        t.LongPressFired = 0;
      }
      if (down) {
        t.SecondsHeld += dt;
        if (!t.LongPressFired && t.SecondsHeld >= LongPressSeconds) {
          t.LongPressFired = 1;
          longMoment = true;
        }
      }
      const bool shortRelease = released && !t.LongPressFired;
      t.HeldLastFrame = down;

      // A long-press binding fires on the one frame in which the half second is reached and is
      // held from then until the release. Its short release reports the same moment as its event.
      if (IsLongPress(binding)) {
        t.Event = longMoment;
        t.Held = down && t.SecondsHeld >= LongPressSeconds;
        t.ShortRelease = longMoment;
        t.LongPress = 0;
      } else if (code >= 1 && code <= PAD_LAST_INPUT && longBound[code]) {
        // Shared with a long press: fires on a release that came before it.
        t.Event = t.Held = t.ShortRelease = shortRelease;
        t.LongPress = 0;
      } else {
        // With no long press competing for the input, the action starts on the press itself, and
        // the same hold can still report LongPress later.
        t.Event = newlyPressed;
        t.Held = down;
        t.ShortRelease = shortRelease;
        t.LongPress = longMoment;
      }
    }
  }
}

static int CurrentSpecies() {
  int s = Kez.PlayerSpecies;
  // An unknown species falls back to row 0, which keeps the table index in range.
  return s >= 0 && s < GamepadSpecies ? s : 0;
}

static const BindingTrack* ActionTrack(int action) {
  // Polling here frees callers from any order among themselves: the first query of a frame does
  // the work for the rest.
  GamepadBinding_Poll();
  if (action < 0 || action >= GamepadActions) return nullptr;
  return &Tracks[CurrentSpecies()][action];
}

int GamepadBinding_ActionState(int action) {
  const BindingTrack* t = ActionTrack(action);
  if (!t) return 0;
  // Actions 0 to 3 and 7 report the held state; the others report the single frame of their event.
  bool heldKind = action <= 3 || action == 7;
  return heldKind ? t->Held : t->Event;
}

int GamepadBinding_ActionLongPress(int action) {
  const BindingTrack* t = ActionTrack(action);
  return t ? t->LongPress : 0;
}

int GamepadBinding_ActionShortRelease(int action) {
  const BindingTrack* t = ActionTrack(action);
  return t ? t->ShortRelease : 0;
}

int GamepadBinding_IsInputBound(int code) {
  // Code 0 marks an action without an input and would match every such entry.
  if (code < 1) return 0;
  for (int32_t binding : GamepadBindings[CurrentSpecies()]) {
    // The long-press bit is ignored, so ReadGamepad stops a stick direction from moving the player
    // whichever way it is bound.
    if (BaseCode(binding) == code) return 1;
  }
  return 0;
}

int GamepadBinding_CanAssign(int species, int action) {
  // While the reservation is on, species 0 may reassign action 7 alone; the other species are not
  // limited.
  return !(ReserveShoulderButton && species == 0 && action != 7);
}

void GamepadBinding_Sanitise() {
  if (!ReserveShoulderButton) return;
  for (int a = 0; a < GamepadActions; a++) {
    // Takes the right shoulder away from every action of species 0 but 7, whether bound as a short
    // or a long press.
    if (a != 7 && BaseCode(ControllerActionBindings[0][a]) == PAD_RIGHT_SHOULDER) ControllerActionBindings[0][a] = 0;
  }
}

// Touches one entry, action 12 of species 2, and keeps its code.
void GamepadBinding_ClearLongPressBit() { ControllerActionBindings[2][12] &= ~PAD_LONG_PRESS; }
