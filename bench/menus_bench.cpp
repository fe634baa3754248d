// One front-end frame's logic on the multiplayer set-up page (menu 24, its
// 52 rows): the page's per-frame work and the input step with Down held
// past the repeat delay, so the selection moves every frame; nothing is
// drawn. The target is at most 10 microseconds (0.06% of a 16.7-ms frame).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_files.h"
#include "frontend/intro.h"
#include "frontend/menu_draw.h"
#include "frontend/menu_lists.h"
#include "frontend/menu_table.h"
#include "frontend/menus.h"
#include "frontend/texts.h"
#include "platform/menu_surface.h"
#include "platform/window.h"
#include "image/texlib.h"
#include "win95/ffstdio.h"
#include "win95/gamefiles.h"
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

// One front-end frame drawn on the 640x480 surface over the still
// background, with the kit's menu graphics, fonts and texts: the main menu,
// the set-up window of menu 24, the marine's episode list, the marine's key
// page and a credits page. The target is a median of at most 1 ms each (6%
// of a 16.7-ms frame); the plain copy of the background is the baseline.
namespace {

namespace fs = std::filesystem;

struct KitMenus {
  bool ok = false;
  std::vector<uint16_t> background, canvas;
  std::string credits;
  KitMenus() : background(640 * 480), canvas(640 * 480) {
    Log_SetBackend(&QuietLog);
    const fs::path dir = fs::temp_directory_path() / ("kez_menus_bench_" + std::to_string(getpid()));
    kez_bench::RemoveAtExit(dir);
    const std::string make = std::string(KEZ_KEZDATA_EXE) + " make " + dir.string() + " >/dev/null";
    if (std::system(make.c_str()) != 0) return;
    unsetenv("KEZ_DATA");
    InitGameDirectories("nightspire", dir.c_str());
    ffUnloadAll();
    if (ffInit("fastfile/ffinfo.txt", "fastfile/") != 1) return;
    QelRegisterAll();
    if (!Texts_LoadLanguageFile()) return;
    const MenuCanvas c = {canvas.data(), 640, 480, 640 * 2};
    MenuGfx_SetCanvas(&c);
    InitialiseMenuGfx();
    LoadAllKezMenuGfx();
    MenuGfx_DrawGraphic(MenuGfx_Starfield, 0, 0, 0x10001, MenuAlign_Left);
    background = canvas;
    std::ifstream in(dir / "credits.txt", std::ios::binary);
    credits.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ScreenGeometry.Width = 640;
    ScreenGeometry.Height = 480;
    ok = MenuGraphics[MenuGfx_Starfield].Image != nullptr && !credits.empty();
  }
  void Backdrop() { std::memcpy(canvas.data(), background.data(), canvas.size() * 2); }
};

KitMenus& Kit() {
  static KitMenus kit;
  return kit;
}

// A page made current as the driver leaves it.
void Show(int menu, int selection) {
  MenuState = 0;
  CurrentMenuId = menu;
  CurrentMenuElements = MenuTable[menu].Elements;
  CurrentMenuBigFont = MenuTable[menu].BigFont;
  CurrentMenuSelection = selection;
  Menus_CountCurrentRows();
}

void PageFrames(benchmark::State& state, int menu, int selection) {
  KitMenus& kit = Kit();
  if (!kit.ok) {
    state.SkipWithError("the kit's menus could not be loaded");
    return;
  }
  if (menu == 40) Menus_BuildKeyBindingRows(0);
  if (menu == 10) MenuTable[10].Elements[0].Parameter = 10;
  Show(menu, selection);
  UnscaledFrameTime = 2048;
  for (auto _ : state) {
    kit.Backdrop();
    Menus_DrawCurrentPage();
    Menus_DrawHelpText();
    benchmark::DoNotOptimize(kit.canvas.data());
  }
}

void BM_FrontEndFrameBackgroundOnly(benchmark::State& state) {
  KitMenus& kit = Kit();
  for (auto _ : state) {
    kit.Backdrop();
    benchmark::DoNotOptimize(kit.canvas.data());
  }
}
BENCHMARK(BM_FrontEndFrameBackgroundOnly)->Unit(benchmark::kMicrosecond);

void BM_FrontEndFrameMainMenu(benchmark::State& state) { PageFrames(state, 0, 0); }
BENCHMARK(BM_FrontEndFrameMainMenu)->Unit(benchmark::kMicrosecond);

void BM_FrontEndFrameSetupWindow(benchmark::State& state) { PageFrames(state, 24, 20); }
BENCHMARK(BM_FrontEndFrameSetupWindow)->Unit(benchmark::kMicrosecond);

void BM_FrontEndFrameEpisodes(benchmark::State& state) { PageFrames(state, 10, 0); }
BENCHMARK(BM_FrontEndFrameEpisodes)->Unit(benchmark::kMicrosecond);

void BM_FrontEndFrameKeyPage(benchmark::State& state) { PageFrames(state, 40, 10); }
BENCHMARK(BM_FrontEndFrameKeyPage)->Unit(benchmark::kMicrosecond);

void BM_FrontEndFrameCredits(benchmark::State& state) {
  KitMenus& kit = Kit();
  if (!kit.ok) {
    state.SkipWithError("the kit's menus could not be loaded");
    return;
  }
  for (auto _ : state) {
    kit.Backdrop();
    benchmark::DoNotOptimize(Credits_DrawPage(200 * 2048, kit.credits.data(), kit.credits.size()));
  }
}
BENCHMARK(BM_FrontEndFrameCredits)->Unit(benchmark::kMicrosecond);

}  // namespace
