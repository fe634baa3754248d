#include "frontend/console.h"

#include <strings.h>

#include <cstring>

#include "frontend/menus.h"
#include "kez/bindings.h"
#include "kez/gamesound.h"
#include "kez/player.h"
#include "kez/player_status.h"
#include "kez/weapons.h"
#include "win95/logfile.h"
#include "win95/scstring.h"

ConsoleQueueEntry ConsoleQueue[ConsoleQueueSize];
int ConsoleQueueCount;
int32_t CrouchMode = 0;
int32_t AutoWeaponChange = 1;

namespace {
int Focused;
// The first console frame of a level throws away what was typed before it.
int SkipQueue;
}  // namespace

static void Enqueue(int kind, int value) {
  if (ConsoleQueueCount >= ConsoleQueueSize) return;
  ConsoleQueue[ConsoleQueueCount++] = {kind, value};
}

void ConsoleQueue_AddChar(int character) { Enqueue(0, character); }
void ConsoleQueue_AddKeyDown(int code) { Enqueue(1, code); }
void ConsoleQueue_Clear() { ConsoleQueueCount = 0; }

void Console_RegisterCore() {
  // stand-in
}

void Console_FrameUpdate() {
  // stand-in: the key bindings, then the queue is emptied (no line editor yet).
  KeyBinding::Maintain();
  SkipQueue = 0;
  ConsoleQueue_Clear();
}

void Console_RunConfigFiles() {
  // stand-in: the batch files only; the gadgets come with the console.
  SkipQueue = 1;
  BatchFile_Execute("config.cfg");
  BatchFile_Execute("startup.cfg");
}

int Console_HasFocus() { return Focused; }
int Console_NotFocused() { return !Focused; }

void Console_ToggleFocus() {
  // stand-in: the focus flag and its sounds; no console gadget yet.
  if (Menus_InGameMenuActive()) return;
  Focused = !Focused;
  GameSound_Start(Focused ? 104 : 105, "");
}

void Console_PrintLine(SCString* line) {
  // stand-in: console lines go to the log until the gadgets exist.
  if (line) Log_Printf("CONSOLE: %s", line->Text());
}

void Console_PrintText(const char* text) {
  // stand-in: console lines go to the log until the gadgets exist.
  if (text) Log_Printf("CONSOLE: %s", text);
}

// Whether the line begins with prefix, ignoring case.
static bool Begins(const char* line, const char* prefix) { return strncasecmp(line, prefix, std::strlen(prefix)) == 0; }

// Whether the first blank-separated word of the line is the name, ignoring case.
static bool FirstWordIs(const char* line, const char* name) {
  const size_t n = std::strlen(name);
  return strncasecmp(line, name, n) == 0 && (line[n] == 0 || line[n] == ' ' || line[n] == '\t');
}

void SCString::ProcessCommandLine() {
  // stand-in: the key-binding commands and lines, GOD, GIVEALLWEAPONS and GIMME_CHARGE; the variables,
  // other commands and text expansions come with the console.
  const char* line = Text();
  if (FirstWordIs(line, "LISTBIND")) {
    KeyBinding::ListAll();
  } else if (FirstWordIs(line, "UNBIND-ALL")) {
    KeyBinding::UnbindAll();
  } else if (Begins(line, "BIND ")) {
    KeyBinding::ParseBind(line + 5);
  } else if (Begins(line, "UNBIND ")) {
    KeyBinding::ParseUnbind(line + 7);
  } else if (strcasecmp(line, "GOD") == 0 && PlayerStatusPtr) {
    PlayerStatusPtr->Status ^= PlayerStatus_Immortal;
    Console_PrintText(PlayerStatusPtr->Status & PlayerStatus_Immortal ? "IMMORTALITY ENABLED" : "IMMORTALITY DISABLED");
  } else if (strcasecmp(line, "GIVEALLWEAPONS") == 0) {
    Cmd_GiveAllWeapons();
  } else if (strcasecmp(line, "GIMME_CHARGE") == 0) {
    Player_GimmeCharge();
  }
}

void Console_OpenSay() {
  // stand-in: the console opens; the line comes with the line editor.
  if (!Focused) Console_ToggleFocus();
}

void Console_OpenSaySpecies() {
  // stand-in: the console opens; the line comes with the line editor.
  if (!Focused) Console_ToggleFocus();
}

void RootGadget_RenderHUD() {
  // stand-in
}
