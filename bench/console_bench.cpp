// One console frame (Console_FrameUpdate) in a level: 40 key bindings, 8 of
// them on keys that went down this frame and run their lines through the
// interpreter, and a full queue of 256 typed characters. The target is at
// most 20 microseconds a frame (0.1% of a 16.7-ms frame). A second case
// has the console open, so the bindings rest and the 256 characters go to
// the heads-up display gadget's line.
//
// The line editor's worst frame: 256 characters and keys typed into one
// line with 100 text expansions defined (every blank looks through them
// all, and one word expands at the line's start), then Tab through the 46
// console symbols. The target is at most 50 microseconds (0.3% of a
// 16.7-ms frame).
//
// The console drawn over a level: 20 message lines shown (the newest one
// typing), 100 waiting and the console open on a full line of 250
// characters, Console_FrameUpdate then RootGadget_RenderHUD into the 2D
// batch with every GL call doing nothing. The target is at most 30
// microseconds (0.2% of a 16.7-ms frame, under the temple's 50-microsecond
// game frame). And Daemon::Maintain over 1000 active daemons: at most 10
// microseconds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/console.h"
#include "frontend/console_game.h"
#include "frontend/console_symbols.h"
#include "frontend/daemons.h"
#include "frontend/expansions.h"
#include "frontend/gadgets.h"
#include "frontend/lineeditor.h"
#include "frontend/teletype.h"
#include "kez/bindings.h"
#include "kez/gameflow.h"
#include "platform/events.h"
#include "platform/fonts.h"
#include "platform/frametimer.h"
#include "platform/gl_setup.h"
#include "platform/render_batch.h"
#include "platform/window.h"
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

// The keys of one frame: a word that expands, words as long as the short
// texts that differ only in their last letter, then editing in the middle
// of the full line, 256 entries in all (key codes as the console queue's).
std::vector<int> EditorFrameInput() {
  std::vector<int> in;
  auto type = [&](const std::string& t) {
    for (char c : t) in.push_back(c);
  };
  type("W99 ");
  while (in.size() < 200) type("W9X ");
  in.push_back(36);  // Home
  for (int i = 0; i < 20; ++i) in.push_back(39);  // Right
  while (in.size() < 246) in.push_back('m');
  for (int k : {8, 8, 46, 37, 37, 45, int('o'), int('o'), 45, 35}) in.push_back(k);
  return in;
}

void BM_EditorWorstFrame(benchmark::State& state) {
  Log_SetBackend(&QuietLog);
  ConsoleSymbols_DestroyAll();
  TextExpansion_DestroyAll();
  Console_ResetState();
  Console_RegisterCore();
  GameVariables_Register();
  GameCommands_Register();
  for (int i = 0; i < 100; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "W%02d LONG_TEXT_OF_EXPANSION_%02d_FOR_THE_LINE", i, i);
    TextExpansion_Define(line);
  }
  if (ConsoleSymbols().Count() != 46 || ConsoleExpansions().Count() != 100)
    state.SkipWithError("46 symbols and 100 expansions expected");
  const std::vector<int> input = EditorFrameInput();
  KEZTextInputState editor;
  long full = 0;
  for (auto _ : state) {
    editor.Clear();
    for (int k : input) {
      switch (k) {
        case 8: editor.Key_Backspace(); break;
        case 35: editor.Key_End(); break;
        case 36: editor.Key_Home(); break;
        case 37: editor.Key_Left(); break;
        case 39: editor.Key_Right(); break;
        case 45: TextInputState_ToggleOverwrite(); break;
        case 46: editor.Key_Delete(); break;
        default: editor.CharTyped(static_cast<char>(k)); break;
      }
    }
    full += editor.Count() >= 240;
    editor.Clear();
    for (int i = 0; i < 46; ++i) editor.Completion_SelectNxt();
    benchmark::DoNotOptimize(editor.Text());
  }
  if (full != long(state.iterations())) state.SkipWithError("the line did not fill");
  TextExpansion_DestroyAll();
  ConsoleSymbols_DestroyAll();
}
BENCHMARK(BM_EditorWorstFrame);

// The level's console with its report filled and the console open; the
// frames' clock then stands still, so every frame draws the same scene.
struct ReportScene {
  ReportScene() {
    Log_SetBackend(&QuietLog);
    GL_LoadEntryPoints(0);
    Render_InitDefaultState();
    ScreenGeometry.Width = 640;
    ScreenGeometry.Height = 480;
    for (int c = 33; c < 127; ++c) FontWidthTable[c] = static_cast<signed char>(8 + c % 5);
    FontWidthTable[' '] = 3;
    ConsoleSymbols_DestroyAll();
    Console_ResetServices();
    Console_ResetState();
    Console_RegisterCore();
    Kez.GameMode = 0;
    Console_SnapshotScreenSize();
    RootGadget_RefreshForLevel();
    Console_ToggleFocus();
    for (int i = 0; i < 20; ++i) Console_PrintText(("AN EARLIER LINE OF THE REPORT, NUMBER " + std::to_string(i)).c_str());
    UnscaledFrameTime = ONE_FIXED / 30;
    for (int i = 0; i < 90; ++i) Frame();
    UnscaledFrameTime = 0;
    Console_PrintText("THE LINE BEING TYPED OUT");
    for (int i = 0; i < 100; ++i) Console_PrintText(("A WAITING LINE " + std::to_string(i)).c_str());
    for (int i = 0; i < TextInputMaxChars; ++i) ConsoleQueue_AddChar('a' + i % 26);
    Frame();
  }
  ~ReportScene() {
    if (Console_HasFocus()) Console_ToggleFocus();
    RootGadget_Destroy();
    ConsoleSymbols_DestroyAll();
    Console_ResetState();
    Render_EmptyBatch();
    UnscaledFrameTime = 0;
  }
  static void Frame() {
    Console_FrameUpdate();
    RootGadget_RenderHUD();
    Render_FlushBatch();
  }
  static const TextReportGadget* Report() {
    auto* hud = dynamic_cast<OzrakHUDGadget*>(HUDGadget::Current());
    return hud ? &hud->Report() : nullptr;
  }
};

void BM_ConsoleFrameWithReport(benchmark::State& state) {
  ReportScene scene;
  const TextReportGadget* report = ReportScene::Report();
  if (!report || report->ShownCount() != 20 || report->PendingCount() != 100 ||
      report->Shown(19)->Finished())
    state.SkipWithError("20 shown lines, the newest typing, and 100 waiting expected");
  for (auto _ : state) ReportScene::Frame();
}
BENCHMARK(BM_ConsoleFrameWithReport)->Unit(benchmark::kMicrosecond);

void BM_DaemonMaintain1000(benchmark::State& state) {
  // Pulsing values that never stop, and triggers that fire now and then.
  struct Quiet : PulsingTriggerDaemon {
    using PulsingTriggerDaemon::PulsingTriggerDaemon;
    void Triggered() override { ++fired; }
    long fired = 0;
  };
  std::vector<std::unique_ptr<Daemon>> daemons;
  const int before = Daemon::ActiveCount();
  for (int i = 0; i < 1000; ++i) {
    if (i % 4 == 3)
      daemons.push_back(std::make_unique<Quiet>(true, ONE_FIXED + i * 64));
    else
      daemons.push_back(std::make_unique<CyclicPulsingCoordinate>(0, 1 + i % 7, ONE_FIXED * (1 + i % 3), true));
  }
  if (Daemon::ActiveCount() - before != 1000) state.SkipWithError("1000 active daemons expected");
  UnscaledFrameTime = ONE_FIXED / 60;
  for (auto _ : state) Daemon::Maintain();
  UnscaledFrameTime = 0;
}
BENCHMARK(BM_DaemonMaintain1000)->Unit(benchmark::kMicrosecond);

}  // namespace
