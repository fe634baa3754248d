// One front-end frame's logic on the multiplayer set-up page (menu 24, its
// 52 rows): the page's per-frame work and the input step with Down held
// past the repeat delay, so the selection moves every frame; nothing is
// drawn. The target is at most 10 microseconds (0.06% of a 16.7-ms frame).
#include <benchmark/benchmark.h>

#include <cstring>

#include "frontend/menus.h"
#include "platform/events.h"
#include "platform/frametimer.h"
#include "win95/logfile.h"

namespace {

void Quiet(const char*) {}
const LogBackend QuietLog = {nullptr, nullptr, Quiet};

void BM_MenuFrameSetupPageKeyHeld(benchmark::State& state) {
  Log_SetBackend(&QuietLog);
  MenuState = 0;
  Menus_OpenMenu(24);
  std::memset(KeyState, 0, sizeof KeyState);
  std::memset(KeyPressedThisFrame, 0, sizeof KeyPressedThisFrame);
  KeyState[40] = 1;  // Down
  UnscaledFrameTime = 2048;
  MenuRepeatTimer = 0x20000;
  for (auto _ : state) {
    Menus_UpdateFrame();
    benchmark::DoNotOptimize(CurrentMenuSelection);
  }
  KeyState[40] = 0;
  Log_SetBackend(nullptr);
}
BENCHMARK(BM_MenuFrameSetupPageKeyHeld);

}  // namespace
