// A batch file's bytes run as console lines, over the console's own symbols
// and the game's: whatever the lines say, every binding made names a key
// 0..255 and keeps at most 300 characters, the bindings can all be removed
// again, every variable stays within its range, a save or load request
// names a slot 0..7 and the music volume stays 0..127. The same bytes are
// then typed into a console line (a few control bytes standing for the
// editing keys), which keeps at most 250 characters with its cursor inside.
#include <cstdint>
#include <cstring>

#include "frontend/console.h"
#include "frontend/console_game.h"
#include "frontend/console_symbols.h"
#include "frontend/expansions.h"
#include "frontend/lineeditor.h"
#include "kez/bindings.h"
#include "kez/gameflow.h"
#include "platform/music.h"
#include "win95/logfile.h"
#include "win95/scstring.h"

namespace {
void Quiet(const char*) {}
const LogBackend QuietLog = {nullptr, nullptr, Quiet};

bool RegisterSymbols() {
  Console_RegisterCore();
  GameVariables_Register();
  GameCommands_Register();
  // No screenshots written by the fuzzer.
  GameCommandCalls.WriteScreenshot = [] {};
  return true;
}

bool SlotOk(int32_t slot) { return slot >= -1 && slot <= 7; }

void TypeInto(KEZTextInputState& line, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    switch (data[i]) {
      case 1: line.Key_Backspace(); break;
      case 2: line.Key_Delete(); break;
      case 3: line.Key_Home(); break;
      case 4: line.Key_End(); break;
      case 5: line.Key_Left(); break;
      case 6: line.Key_Right(); break;
      case 7: line.History_SelectPrv(); break;
      case 8: line.History_SelectNxt(); break;
      case 9: line.Completion_SelectNxt(); break;
      case 11: TextInputState_ToggleOverwrite(); break;
      default: line.CharTyped(static_cast<char>(data[i])); break;
    }
    const int count = line.Count();
    if (count < 0 || count > 250 || line.Cursor() < 0 || line.Cursor() > count ||
        std::strlen(line.Text()) != static_cast<size_t>(count))
      __builtin_trap();
  }
}

void CheckState() {
  auto& variables = ConsoleVariables();
  for (int i = 0; i < variables.Count(); ++i) {
    ConsoleVariable* v = variables.At(i);
    if (v->GetValue() < v->Minimum || v->GetValue() > v->Maximum) __builtin_trap();
  }
  if (!SlotOk(PendingSaveSlot) || !SlotOk(PendingLoadSlot)) __builtin_trap();
  if (MusicVolume < 0 || MusicVolume > 127) __builtin_trap();
  for (int i = 0; i < KeyBinding_Count(); ++i) {
    const KeyBinding* b = KeyBinding_At(i);
    if (b->Key < 0 || b->Key > 255 || std::strlen(b->Command->Text()) > 300) __builtin_trap();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Log_SetBackend(&QuietLog);
  static const bool registered = RegisterSymbols();
  (void)registered;
  PendingSaveSlot = PendingLoadSlot = -1;
  BatchFile_Run("fuzz.cfg", reinterpret_cast<const char*>(data), size);
  CheckState();
  {
    KEZTextInputState line;
    TypeInto(line, data, size);
  }
  CheckState();
  KeyBinding::UnbindAll();
  if (KeyBinding_Count() != 0) __builtin_trap();
  TextExpansion_DestroyAll();
  return 0;
}
