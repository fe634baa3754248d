#pragma once
// A frame-stamped input script for test runs of the game: with
// KEZ_INPUT_SCRIPT naming a file, the event pump plays its steps as if a
// player pressed the keys and moved the mouse, on numbered frames of the
// level loop. With a fixed frame time (KEZ_FIXED_FRAME_MS) a run is then
// the same however fast the machine is.
//
// One step a line; '#' starts a comment:
//   FRAME down KEY        KEY goes down (stays down until an up)
//   FRAME up KEY
//   FRAME press KEY       down on this frame, up on the next
//   FRAME mouse DX DY     the pointer moves DX, DY pixels on this frame
//   FRAME shot            a PrintScreen
//   FRAME log TEXT        "SCRIPT: TEXT" in the log, a marker for the test
//   FRAME type TEXT       TEXT typed, as the system's text input delivers it
//                         (to the console's queue and the menus' typed keys)
// FRAME is the level loop's frame (1 = its first pump), "mN" the N-th pump
// since the menus were last entered (the menus' frames, then the loading
// screen's), or "load" for every pump outside the level loop. "@E" after a
// level or menu frame limits it to the E-th run of the level loop or the
// E-th entry to the menus ("40@3", "m12@2"); without it every run counts. KEY is a
// key name: A..Z, 0..9, Escape, Return, Space, Tab, Up, Down, Left, Right,
// LeftShift, LeftCtrl, LeftAlt, F1..F12, Keypad0..9, MouseLeft, MouseRight,
// MouseMiddle, WheelUp, WheelDown ... (input_script.cpp lists them all).
// Keys go down as real ones do: Return and the console's editing keys
// (Backspace, Tab, arrows, Home, End, Insert, Delete) reach its queue too.
#include <string>
#include <vector>

struct InputScriptStep {
  int Frame;  // -1 for "load"
  bool Menu;  // a menu frame
  int Entry;  // 0 any run, else the run it belongs to (from 1)
  enum Kind { Down, Up, Press, Mouse, Shot, Log, Type } Action;
  int Key;     // game key index (Down, Up, Press)
  int Dx, Dy;  // Mouse
  std::string Text;  // Log, Type
};

// Reads a script; on a bad line answers false with "line N: why" in error.
bool InputScript_Parse(const std::string& text, std::vector<InputScriptStep>* steps, std::string* error);
// The game key index of a script key name, or -1.
int InputScript_KeyIndex(const std::string& name);

// Loads KEZ_INPUT_SCRIPT if set; a missing or bad script stops the program
// with a message, as a bad command line would.
void InputScript_LoadFromEnvironment();
// Plays these steps from now on (the loader's last step; tests call it).
void InputScript_Use(std::vector<InputScriptStep> steps);
// The level loop starts (frame counting from 1) or ends.
void InputScript_EnterLevelLoop();
void InputScript_LeaveLevelLoop();
// The menus are entered (their frames count from 1 again).
void InputScript_EnterMenus();
// Called by the pump once input is read: applies this pump's steps. Sets
// *screenshot when a shot is due.
void InputScript_Pump(int* screenshot);
