// The multiplayer overlay of one frame after a game has ended: eight
// players in the score table, drawn into a text renderer that only counts
// what it is given (the table runs every frame once a game ends). The
// target is at most 30 microseconds a frame.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "kez/gameflow.h"
#include "kez/player.h"
#include "net/gametypes.h"
#include "net/mp_display.h"
#include "net/netmsg.h"
#include "net/session.h"
#include "platform/window.h"
#include "win95/logfile.h"

namespace {

void Quiet(const char*) {}
const LogBackend QuietLog = {nullptr, nullptr, Quiet};

size_t Characters = 0;
void Count(const char* text, int, int, uint32_t) {
  for (const char* p = text; *p; ++p) ++Characters;
}
void CountOverlay(Fixed, uint32_t) { ++Characters; }

void BM_OverlayEightPlayerTable(benchmark::State& state) {
  Log_SetBackend(&QuietLog);
  Multiplayer_ResetLayer();
  MultiplayerDraw = {Count, Count, Count, CountOverlay};
  ScreenGeometry.Width = 640;
  ScreenGeometry.Height = 480;
  Kez.NetworkMode = 2;  // a client: no relay to ask, no key starts a round
  LocalDPID = 1;
  NetGame.State = 8;
  NetGame.GameType = 1;
  NetGame.LivesLimit = 5;
  for (int i = 0; i < NetMaxPlayers; ++i) {
    NetPlayerSlot& slot = NetGame.Slots[i];
    slot.DPID = i + 1;
    std::snprintf(slot.Name, sizeof slot.Name, "Player %d", i + 1);
    slot.Species = i % 3;
    slot.Score = 100 * i;
    slot.ScoreAgainst = -20 * i;
    for (int k = 0; k < NetMaxPlayers; ++k) slot.KillsOfSlot[k] = (i * 7 + k) % 13;
  }
  for (auto _ : state) {
    Multiplayer_DrawOverlay();
    benchmark::DoNotOptimize(Characters);
  }
  Multiplayer_ResetDrawing();
  Multiplayer_ResetLayer();
  Kez.NetworkMode = 0;
  LocalDPID = 0;
  Log_SetBackend(nullptr);
}
BENCHMARK(BM_OverlayEightPlayerTable);

}  // namespace
