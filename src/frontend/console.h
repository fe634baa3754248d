#pragma once
// The console: its input queue.
#include <cstdint>

// One queued input: a typed character (kind 0) or a key-down code (kind 1).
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

// The console's start-up registrations.
void Console_RegisterCore();
// Daemons, key bindings and queued console lines; once per game frame.
void Console_FrameUpdate();
// Runs "config.cfg" then "startup.cfg" as console batch files.
void Console_RunConfigFiles();

// 1 while the console is open; the player's keys and the key bindings act
// only while it is not.
int Console_HasFocus();
int Console_NotFocused();
// Opens or closes the console (nothing while the in-game menu is up).
void Console_ToggleFocus();
// Console output lines.
class SCString;
void Console_PrintLine(SCString* line);
void Console_PrintText(const char* text);
// Draws the console and the message lines over the game.
void RootGadget_RenderHUD();

// The player's crouch key: 0 held, 1 toggles.
extern int32_t CrouchMode;
// 1: the player changes to a newly gained weapon.
extern int32_t AutoWeaponChange;
// The say keys: open the console with "SAY " or "SAY_SPECIES ".
void Console_OpenSay();
void Console_OpenSaySpecies();
