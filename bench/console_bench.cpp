// One console frame (Console_FrameUpdate) in a level: 40 key bindings, 8 of
// them on keys that went down this frame and run their lines through the
// interpreter, and a full queue of 256 typed characters. The target is at
// most 20 microseconds a frame (0.1% of a 16.7-ms frame). A second case
// has the console open, so the bindings rest and the 256 characters go to
// the heads-up display gadget's line.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "frontend/console.h"
#include "frontend/console_symbols.h"
#include "kez/bindings.h"
#include "platform/events.h"
#include "win95/logfile.h"
#include "win95/scstring.h"

namespace {

void Quiet(const char*) {}
const LogBackend QuietLog = {nullptr, nullptr, Quiet};

long Ran;
void Count(int n) { Ran += n; }

// A gadget that takes the typed characters and does nothing with them.
class BenchHUD : public HUDGadget {
 public:
  void Render(const ScreenPos&, const ScreenRect&, int) override {}
  void AddTextReport(SCString*) override {}
  void ClearTextReports() override {}
  void CharTyped(char c) override { typed += c; }
  void Key_Backspace() override {}
  void Key_End() override {}
  void Key_Home() override {}
  void Key_Left() override {}
  void Key_HistoryPrev() override {}
  void Key_Right() override {}
  void Key_HistoryNext() override {}
  void Key_Delete() override {}
  void Key_Complete() override {}
  long typed = 0;
};

// Keys 11..36 are the letters A..Z and 1..10 the digits 0..9.
constexpr int FirstLetterKey = 11;
constexpr int FiringKeys = 8;

struct ConsoleScene {
  BenchHUD hud;
  ConsoleScene() {
    Log_SetBackend(&QuietLog);
    ConsoleSymbols_DestroyAll();
    Console_ResetServices();
    Console_ResetState();
    Console_RegisterCore();
    CreateConsoleCommand_VoidInt("BENCH", "COUNTS ITS NUMBER", Count, 0);
    KeyBinding::UnbindAll();
    // A binding on every letter and digit, and a second one on W, X, Y and Z.
    std::string keys;
    for (char c = 'A'; c <= 'Z'; ++c) keys += c;
    for (char c = '0'; c <= '9'; ++c) keys += c;
    keys += "WXYZ";
    for (size_t i = 0; i < keys.size(); ++i)
      KeyBinding::ParseBind((std::string(1, keys[i]) + " BENCH " + std::to_string(i)).c_str());
    std::memset(KeyPressedThisFrame, 0, sizeof KeyPressedThisFrame);
  }
  ~ConsoleScene() {
    KeyBinding::UnbindAll();
    ConsoleSymbols_DestroyAll();
    Console_ResetState();
  }
  void FillQueue() {
    for (int i = 0; i < ConsoleQueueSize; ++i) ConsoleQueue_AddChar('a' + i % 26);
  }
};

void BM_ConsoleFrameWithBindings(benchmark::State& state) {
  ConsoleScene scene;
  if (KeyBinding_Count() != 40) state.SkipWithError("40 bindings expected");
  Ran = 0;
  for (auto _ : state) {
    for (int k = 0; k < FiringKeys; ++k) KeyPressedThisFrame[FirstLetterKey + k] = 1;
    scene.FillQueue();
    Console_FrameUpdate();
    for (int k = 0; k < FiringKeys; ++k) KeyPressedThisFrame[FirstLetterKey + k] = 0;
  }
  // The lines of A..H run every frame: BENCH 0 .. BENCH 7.
  if (Ran != 28 * long(state.iterations())) state.SkipWithError("the eight bindings did not all run");
}
BENCHMARK(BM_ConsoleFrameWithBindings);

void BM_ConsoleFrameOpen(benchmark::State& state) {
  ConsoleScene scene;
  Console_ToggleFocus();
  for (auto _ : state) {
    for (int k = 0; k < FiringKeys; ++k) KeyPressedThisFrame[FirstLetterKey + k] = 1;
    scene.FillQueue();
    Console_FrameUpdate();
    for (int k = 0; k < FiringKeys; ++k) KeyPressedThisFrame[FirstLetterKey + k] = 0;
  }
  if (scene.hud.typed == 0) state.SkipWithError("nothing reached the line");
}
BENCHMARK(BM_ConsoleFrameOpen);

}  // namespace
