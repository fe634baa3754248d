#include "frontend/console.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "frontend/console_symbols.h"
#include "frontend/daemons.h"
#include "frontend/expansions.h"
#include "frontend/lineeditor.h"
#include "frontend/menus.h"
#include "kez/bindings.h"
#include "kez/gamesound.h"
#include "kez/player.h"
#include "platform/fonts.h"
#include "platform/window.h"
#include "win95/scstring.h"

ConsoleQueueEntry ConsoleQueue[ConsoleQueueSize];
int ConsoleQueueCount;
int32_t ExpansionsVerbose;
ScreenRect ConsoleScreenRect;
int32_t CrouchMode = 0;
int32_t AutoWeaponChange = 1;

namespace {

int Focused;
// The first console frame of a level throws away what was typed before it.
int SkipQueue;

constexpr int HudFontIndex = 3;
constexpr int ConsoleKeyCharacter = '`';
constexpr int SoundConsoleOpened = 104, SoundConsoleClosed = 105;

void PlayConsoleSound(int index) { GameSound_Start(index, ""); }

const ConsoleServices RealConsoleServices = {
    &Daemon::Maintain,
    &KeyBinding::Maintain,
    &Menus_InGameMenuActive,
    &PlayConsoleSound,
    &RootGadget_ClearTextReport,
    &RootGadget_RefreshForLevel,
    &BatchFile_Execute,
    &TextExpansion_Define,
    &TextExpansion_RemoveAll,
    &KeyBinding::ParseBind,
    &KeyBinding::ParseUnbind,
};

void Enqueue(int kind, int value) {
  if (ConsoleQueueCount >= ConsoleQueueSize) return;
  ConsoleQueue[ConsoleQueueCount++] = {kind, value};
}

// One editing key to the line of the gadget.
void DeliverKey(HUDGadget* hud, int code) {
  switch (code) {
    case 8: hud->Key_Backspace(); break;
    case 9: hud->Key_Complete(); break;
    case 35: hud->Key_End(); break;
    case 36: hud->Key_Home(); break;
    case 37: hud->Key_Left(); break;
    case 38: hud->Key_HistoryPrev(); break;
    case 39: hud->Key_Right(); break;
    case 40: hud->Key_HistoryNext(); break;
    case 45: TextInputState_ToggleOverwrite(); break;
    case 46: hud->Key_Delete(); break;
    default: break;
  }
}

// Whether the line begins with the prefix, ignoring case.
bool Begins(const char* line, const char* prefix) { return strncasecmp(line, prefix, std::strlen(prefix)) == 0; }

void ToggleImmortality() {
  // No player record outside a level: nothing to change.
  if (!PlayerStatusPtr) return;
  PlayerStatusPtr->Status ^= PlayerStatus_Immortal;
  Console_PrintText(PlayerStatusPtr->Status & PlayerStatus_Immortal ? "IMMORTALITY ENABLED" : "IMMORTALITY DISABLED");
}

}  // namespace

ConsoleServices ConsoleCalls = RealConsoleServices;

void Console_ResetServices() { ConsoleCalls = RealConsoleServices; }

void Console_ResetState() {
  Focused = 0;
  SkipQueue = 0;
  ExpansionsVerbose = 0;
  ConsoleQueue_Clear();
}

// ------------------------------------------------------------------ queue

void ConsoleQueue_AddChar(int character) { Enqueue(0, character); }
void ConsoleQueue_AddKeyDown(int code) { Enqueue(1, code); }
void ConsoleQueue_Clear() { ConsoleQueueCount = 0; }

void ConsoleQueue_Flush() {
  // The gadget and the focus are asked afresh for every entry: a line run on
  // Enter may close the console or replace the gadget.
  for (int i = 0; i < ConsoleQueueCount; ++i) {
    HUDGadget* hud = HUDGadget::Current();
    if (!hud || !Focused) continue;
    const ConsoleQueueEntry entry = ConsoleQueue[i];
    if (entry.Kind == 0) {
      if (entry.Value != ConsoleKeyCharacter) hud->CharTyped(static_cast<char>(entry.Value));
    } else {
      DeliverKey(hud, entry.Value);
    }
  }
  ConsoleQueue_Clear();
}

// --------------------------------------------------------------- start-up

void Console_SnapshotScreenSize() {
  ConsoleScreenRect = {0, 0, ScreenGeometry.Width, ScreenGeometry.Height};
}

void Console_RegisterCore() {
  // The font registers itself in the font table, which keeps it for the program.
  if (!dynamic_cast<IndexedFont_HUD*>(IndexedFontTable[HudFontIndex])) new IndexedFont_HUD(HudFontIndex);
  RootGadget::Create();
  CreateConsoleVariable_Int(&ExpansionsVerbose, "EXPV", "(VERBOSE REPORTS OF TEXT EXPANSIONS)", 0, 1, 0);
  CreateConsoleCommand_VoidVoid("LISTCMD", "LIST ALL CONSOLE COMMANDS", Cmd_ListCommands, 0);
  CreateConsoleCommand_VoidVoid("LISTEXP", "LIST ALL TEXT EXPANSIONS", Cmd_ListExpansions, 0);
  CreateConsoleCommand_VoidVoid("LISTVAR", "LIST ALL CONSOLE VARIABLES", Cmd_ListVariables, 0);
  CreateConsoleCommand_VoidVoid("LISTBIND", "LIST ALL KEY BINDINGS", KeyBinding::ListAll, 0);
  CreateConsoleCommand_VoidVoid("UNBIND-ALL", "GET RID OF ALL KEY BINDINGS", KeyBinding::UnbindAll, 0);
}

// --------------------------------------------------------------- per frame

void Console_FrameUpdate() {
  ConsoleCalls.DaemonMaintain();
  ConsoleCalls.KeyBindingMaintain();
  if (SkipQueue) {
    ConsoleQueue_Clear();
    SkipQueue = 0;
  } else {
    ConsoleQueue_Flush();
  }
}

void Console_RunConfigFiles() {
  Console_SnapshotScreenSize();
  ConsoleCalls.RefreshForLevel();
  SkipQueue = 1;
  ConsoleCalls.RunBatchFile("config.cfg");
  ConsoleCalls.RunBatchFile("startup.cfg");
}

// ------------------------------------------------------------------ focus

int Console_HasFocus() { return Focused; }
int Console_NotFocused() { return !Focused; }

void Console_ToggleFocus() {
  if (ConsoleCalls.InGameMenuActive()) return;
  Focused = !Focused;
  if (Focused) {
    ConsoleCalls.PlaySound(SoundConsoleOpened);
  } else {
    ConsoleCalls.PlaySound(SoundConsoleClosed);
    // The lines shown while typing go with the console.
    ConsoleCalls.ClearTextReport();
  }
}

// ------------------------------------------------------------ interpreter

void SCString::ProcessCommandLine() {
  // A copy: the dispatch writes into its line, and a command may release this string.
  std::string copy = Text();
  char* line = copy.data();
  if (ConsoleVariable_ProcessLine(line)) return;
  if (ConsoleCommand_Dispatch(line)) return;
  if (Begins(line, "EXP+ ")) {
    ConsoleCalls.DefineExpansion(line + 5);
  } else if (Begins(line, "EXP- ")) {
    ConsoleCalls.RemoveExpansions(line + 5);
  } else if (Begins(line, "BIND ")) {
    ConsoleCalls.ParseBind(line + 5);
  } else if (Begins(line, "UNBIND ")) {
    ConsoleCalls.ParseUnbind(line + 7);
  } else if (strcasecmp(line, "GOD") == 0) {
    ToggleImmortality();
  }
}
