#pragma once
// Joysticks, gamepads and gamepad bindings. At most one controller feeds
// input: a gamepad when one is connected, else a plain joystick.
#include <cstdint>

#include "win95/fixed.h"

struct PlatformGamepad;
struct PlatformJoystick;
struct PlatformEvent;

extern int ControllerPresent;
extern PlatformGamepad* GamepadHandle;
extern PlatformJoystick* JoystickHandle;
// Joystick axes as 0..65535 (0x8000 at rest); the rudder and the third and
// fourth axes stay at rest.
extern int JoystickX, JoystickY;
extern int JoystickRudder, JoystickAxis3, JoystickAxis4;
// Joystick input besides the axes and hat; cleared when a controller opens.
extern int JoystickInputWord;
// The first hat in hundredths of a degree clockwise from up; -1 when centred or absent.
extern int JoystickHat;
// The sticks after dead zones (and, for movement, radial scaling), -1..1:
// forward and right positive.
extern float GamepadMoveForward, GamepadMoveSide;
extern float GamepadLookX, GamepadLookY;
// The Start button has just been held for half a second (one pump).
extern int StartLongPress;

// Profile settings: sticks swapped; dead zones in twentieths; code 6 kept
// for the marine's action 7.
extern int SwapSticks;
extern int DeadZoneLeftX, DeadZoneLeftY, DeadZoneRightX, DeadZoneRightY;
extern int ReserveShoulderButton;

// Input codes of a binding.
enum : int32_t {
  PAD_SOUTH = 1, PAD_EAST, PAD_WEST, PAD_NORTH, PAD_LEFT_SHOULDER, PAD_RIGHT_SHOULDER,
  PAD_LEFT_TRIGGER, PAD_RIGHT_TRIGGER, PAD_LEFT_STICK, PAD_RIGHT_STICK,
  PAD_DPAD_UP, PAD_DPAD_DOWN, PAD_DPAD_LEFT, PAD_DPAD_RIGHT, PAD_START, PAD_BACK,
  PAD_MOVE_UP, PAD_MOVE_DOWN, PAD_MOVE_LEFT, PAD_MOVE_RIGHT,
  PAD_LOOK_UP, PAD_LOOK_DOWN, PAD_LOOK_LEFT, PAD_LOOK_RIGHT,
  PAD_LAST_INPUT = PAD_LOOK_RIGHT,
  PAD_LONG_PRESS = 0x40,  // added to a code: the binding is a long press
};

constexpr int GamepadSpecies = 3;
constexpr int GamepadActions = 13;
// The gamepad-button bindings the game uses, and the controller-action
// bindings the options keep beside them; each with its built-in defaults.
extern int32_t GamepadBindings[GamepadSpecies][GamepadActions];
extern int32_t ControllerActionBindings[GamepadSpecies][GamepadActions];
extern const int32_t DefaultGamepadBindings[GamepadSpecies][GamepadActions];
extern const int32_t DefaultControllerActionBindings[GamepadSpecies][GamepadActions];

// Once per frame: the analogue controls.
void Input_PollAnalogFrame();
void Platform_ReadAnalogInput();
// Sets the four direction inputs from code k (up, down, left, right) with
// hysteresis: on above 0.6, staying on above 0.3. Answers input k + 3.
int Gamepad_StickDirections(int k, float x, float y);
// Whether direction input 17..24 is on.
int Gamepad_DirectionInput(int code);
// The dead zone of the movement (stick 0) or look (stick 1) stick's
// horizontal (axis 0) or vertical (axis 1) axis, as Fixed.
Fixed Gamepad_StickDeadZone(int stick, int axis);
// An axis value -1..1 with dead zone d taken out and the rest stretched to -1..1.
float Gamepad_ApplyDeadZone(float value, float d);
int Gamepad_IsConnected();

void GamepadBinding_SetDefaults();
// Once per frame (repeated calls in one frame do nothing).
void GamepadBinding_Poll();
int GamepadBinding_ActionState(int action);
int GamepadBinding_ActionLongPress(int action);
int GamepadBinding_ActionShortRelease(int action);
int GamepadBinding_IsInputBound(int code);
int GamepadBinding_CanAssign(int species, int action);
void GamepadBinding_Sanitise();
void GamepadBinding_ClearLongPressBit();

// Takes over the gamepad (or joystick) opened at start-up, marks the
// controller present and puts its input state at rest.
void Controller_OpenedAtStartup(PlatformGamepad* gamepad, PlatformJoystick* joystick);
// Closes the open gamepad or joystick.
void Controller_Close();
// Adds the gamepad mappings of gamecontrollerdb.txt in the game-data
// directory, when there is one.
void Controller_LoadMappings();
// The event pump's steps: devices added and removed; the buttons, Start
// and the menu mapping of the gamepad; the joystick's buttons.
void Controller_HandleDeviceEvent(const PlatformEvent& event);
void Controller_PumpGamepad();
void Controller_PumpJoystickButtons();
// Everything back to the state before start-up (tests).
void Controller_Reset();
