// A full game's ghosts for one frame at 30 fps: seven marine player ghosts
// with their sixteen-section models and 50 rockets, fed position updates
// at 20 Hz (player codes that switch sequences), then extrapolated, kept,
// run through their behaviour and their models positioned. The target is
// at most 0.3 ms a frame (the seven animated models dominate), beside the
// ~50 us of a temple frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/support/one_room_level.h"
#include "kez/dynblocks.h"
#include "kez/hmodel_draw.h"
#include "kez/strategy.h"
#include "kez/support/model_fixture.h"
#include "kez/win95/hierstores.h"
#include "net/ghosts.h"
#include "net/netmsg.h"
#include "platform/frametimer.h"
#include "win95/logfile.h"

namespace {

void Quiet(const char*) {}
const LogBackend QuietLog = {nullptr, nullptr, Quiet};

std::unique_ptr<kez_test::ModelTemplates> Marine;
HModelSectionTemplate* AnyMarine(const char*, const char*) { return Marine ? Marine->root() : nullptr; }
ShapeSetCollection* NoSkin(const char*, int) { return nullptr; }

void Frames(benchmark::State& state, bool firing) {
  Log_SetBackend(&QuietLog);
  // The muzzle in the right hand, as the kit's rifle carries it.
  std::vector<kez_test::SectionSpec> sections = kez_test::MarineSections();
  sections.push_back({"dum flash", 15, sections[15].sequences});
  Marine = std::make_unique<kez_test::ModelTemplates>(sections);
  NetGhost_FindHierarchy = AnyMarine;
  NetGhost_FindShapeSet = NoSkin;
  StrategyBlock_InitPool();
  DynBlock_InitPool();
  engine_test::OneRoomLevel room;
  room.Build("HALL", -1, {-100000, -100000, -100000}, {100000, 100000, 100000});
  Multiplayer_ResetLayer();
  NetGame.State = 2;
  FrameTime = ONE_FIXED / 30;
  ExtrapolateMovement = 1;
  const Euler e{};
  std::vector<StrategyBlock*> players, rockets;
  for (DPID owner = 2; owner <= 8; ++owner) {
    const Vector at{int32_t(owner) * 1000, 0, 0};
    StrategyBlock* g = NetGhost_Create(owner, -1, GhostKind_Marine, 0, 0, &at, &e);
    static_cast<NetGhostData*>(g->DataPtr)->ReceivedVelocity = {2000, 0, 0};
    players.push_back(g);
    for (int k = 0; k < 7; ++k) {
      const Vector r{int32_t(owner) * 1000, -200, k * 300};
      rockets.push_back(NetGhost_Create(owner, k + 1, 29, 255, 0, &r, &e));
    }
  }
  rockets.push_back(NetGhost_Create(2, 99, 29, 255, 0, &room.room.WorldPosition, &e));
  int frame = 0;
  for (auto _ : state) {
    // Updates at 20 Hz: two frames of every three.
    if (frame % 3 != 2) {
      const int code = (frame / 30) % 2 ? 0 : 12;
      for (StrategyBlock* g : players) {
        Vector at = g->DynPtr->Position;
        at.x += 100;
        NetGhost_Update(g, &at, &e, code, 0);
        if (firing) NetGhost_UpdateMuzzleFlash(g, 1);
      }
      for (StrategyBlock* g : rockets) {
        Vector at = g->DynPtr->Position;
        at.z += 50;
        NetGhost_Update(g, &at, &e, -1, 0);
      }
    }
    NetGhost_ExtrapolateMotion();
    NetGhost_UpdateAll();
    for (int i = 0; i < NumActiveStrategyBlocks; ++i) NetGhost_Behaviour(ActiveStrategyBlocks[i]);
    ++FrameCounter;
    for (StrategyBlock* g : players) {
      HModelController* c = &static_cast<NetGhostData*>(g->DataPtr)->Controller;
      PROVEHMODEL_FAR(c, g);
    }
    ++frame;
  }
  StrategyBlock_DestroyAll();
  Marine.reset();
  NetGhost_FindHierarchy = GetHierarchyByName;
  NetGhost_FindShapeSet = GetHierarchyAlternateShapeSet;
}
void GhostsFrame(benchmark::State& state) { Frames(state, false); }
BENCHMARK(GhostsFrame)->Unit(benchmark::kMicrosecond);

// The same with every marine firing: each update places its muzzle flash.
void FiringGhostsFrame(benchmark::State& state) { Frames(state, true); }
BENCHMARK(FiringGhostsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
