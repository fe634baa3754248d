#pragma once
// The console: its start-up, the per-frame step that feeds typed keys to
// the console's line, the focus (open or closed), the level start that runs
// the batch files, and the interpreter every console line goes through
// (SCString::ProcessCommandLine).
#include <cstdint>

#include "frontend/gadgets.h"

// One queued input: a typed character (kind 0) or a key-down code (kind 1:
// 8 Backspace, 9 Tab, 35 End, 36 Home, 37 Left, 38 Up, 39 Right, 40 Down,
// 45 Insert, 46 Delete). Enter arrives as the character 13.
struct ConsoleQueueEntry {
  int32_t Kind;
  int32_t Value;
};

constexpr int ConsoleQueueSize = 256;
extern ConsoleQueueEntry ConsoleQueue[ConsoleQueueSize];
extern int ConsoleQueueCount;

// Append to the queue; entries beyond its size are dropped.
void ConsoleQueue_AddChar(int character);
void ConsoleQueue_AddKeyDown(int code);
void ConsoleQueue_Clear();
// Hands the queue to the heads-up display gadget's line (while the console
// is open and a gadget exists), then empties it in every case.
void ConsoleQueue_Flush();

// EXPV: 1 makes text expansion report each expansion.
extern int32_t ExpansionsVerbose;
// The rectangle the console's gadgets draw in: the screen's size at the
// last level start.
extern ScreenRect ConsoleScreenRect;
void Console_SnapshotScreenSize();

// The console's start-up: the heads-up display font (index 3), the root
// gadget, EXPV and the five listing and unbinding commands.
void Console_RegisterCore();
// Daemons, key bindings and the queue; once per game frame.
void Console_FrameUpdate();
// At every level start: the screen size, a new heads-up display gadget, the
// queue's first frame discarded, then "config.cfg" and "startup.cfg".
void Console_RunConfigFiles();

// 1 while the console is open; the player's keys and the key bindings act
// only while it is not.
int Console_HasFocus();
int Console_NotFocused();
// Opens or closes the console (nothing while the in-game menu is up).
void Console_ToggleFocus();

// What the console calls in other parts of the game, reached through one
// table so that tests can watch the calls and put fakes in their place. It
// starts out holding the real functions.
struct ConsoleServices {
  void (*DaemonMaintain)();
  void (*KeyBindingMaintain)();
  int (*InGameMenuActive)();
  void (*PlaySound)(int index);
  void (*ClearTextReport)();
  void (*RefreshForLevel)();
  int (*RunBatchFile)(const char* fileName);
  void (*DefineExpansion)(const char* argument);
  void (*RemoveExpansions)(const char* argument);
  void (*ParseBind)(const char* text);
  void (*ParseUnbind)(const char* text);
};
extern ConsoleServices ConsoleCalls;
void Console_ResetServices();
// Closed, the queue empty, no skip pending, EXPV 0 (tests).
void Console_ResetState();

// The player's crouch key: 0 held, 1 toggles.
extern int32_t CrouchMode;
// 1: the player changes to a newly gained weapon.
extern int32_t AutoWeaponChange;
