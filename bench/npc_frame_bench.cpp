// The whole game frame with a hundred NPCs: the kit's hive through the
// real loader, its own NPCs and generators left out and a crowd of 100
// made instead by the game's own creation calls: the console's bots (the
// lair's crowd, the Vorraks and the Mekraxes), a generator's spawns, and
// the rest placed as a level places them (copies of the hive's own Ozrak,
// human, clutcher and sleeping Vorrak entries, the humans keeping their
// missions and weapon rows, made by the loader's object pass). 30 Ozraks
// of the three kinds, 30 humans of mixed weapon rows, 10 Vorraks, 10
// Mekraxes, 5 clutchers, 5 dormant creatures and 10 made by a
// generator. The marine player (immortal) stands at the lair's -x end
// facing into it; the lair holds the near limit of Ozraks and humans (8:
// Ozraks of the three kinds, or four of them and four humans) and 6 others
// (two Vorraks, two Mekraxes, two dormant clutchers), all in sight; the
// other 86 stand far, in the arena, the first four corridors, the gallery
// and the annex.
//
// One iteration is one frame of the level loop's play branch, as in the
// game frame benchmark; each repetition one frame of the fight. Reported
// beside the frame: the behaviour pass alone and the drawing of the view
// alone, and, measured against the same hive with no NPC at all (run
// first), the cost of one NPC: the frame's, the behaviours' and the
// drawing's difference over 100. The target: at most 1 ms median a frame.
// The mix is checked at the start and the near limit every frame; the
// benchmark aborts when either does not hold, so the figure always
// measures the stated crowd.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/dblocks.h"
#include "game_level.h"
#include "kez/bh_list.h"
#include "kez/win95/placements.h"
#include "kit_hive_layout.h"
#include "npc/bh_clutch.h"
#include "npc/bh_far.h"
#include "npc/bh_gener.h"
#include "npc/bh_marin.h"
#include "npc/bh_mekr.h"
#include "npc/bh_ozrak.h"
#include "npc/bh_vorr.h"
#include "win95/levelpool.h"
#include "win95/random.h"

namespace {

using namespace kez_bench;

constexpr int Frames = 200, Seed = 95, CrowdSize = 100;

enum Make {
  OzrakBot,         // arg: Ozrak kind
  MarineBot,        // arg: weapon row
  VorrakBot,        // arg: 1 the ion cannon, 0 the wrist-blade
  MekraxBot,
  PlacedOzrak,      // arg: Ozrak kind
  PlacedHuman,      // arg: which of the level's humans is copied
  ClutcherCopy,     // arg: 1 dormant
  SleepingOzrak,    // a copy of the level's Ozrak entry, dormant
  SleepingVorrak,   // a copy of the level's dormant Vorrak entry
  GeneratedOzrak,   // arg: Ozrak kind
  GeneratedMarine,  // arg: weapon row
};

struct Member {
  Make make;
  int arg;
  Vector at;
};

bool IsNpcType(int type) {
  switch (type) {
    case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 62:
      return true;
    default:
      return false;
  }
}

// The lair's crowd, in the lair's frame: the player at its -x end facing
// +x, the Ozraks and humans before it, the others further in, clear of
// the crates and the ledge.
constexpr int PlayerLairX = -6000;
struct LairMember {
  Make make;
  int arg, x, z;
};
constexpr LairMember LairCrowd[] = {
    {OzrakBot, OzrakKind_Ozrak, -1000, -3000},    {OzrakBot, OzrakKind_Ozrak, -1000, 3000},
    {OzrakBot, OzrakKind_Vorrozrak, 1000, -1500}, {OzrakBot, OzrakKind_Warden, 1000, 1500},
    // The places of the humans when the lair holds them (their rows).
    {OzrakBot, OzrakKind_Ozrak, -3500, -2000},    {OzrakBot, OzrakKind_Vorrozrak, -3500, 2000},
    {OzrakBot, OzrakKind_Warden, -2000, -5000},   {OzrakBot, OzrakKind_Ozrak, -2000, 5000},
    {VorrakBot, 1, 5000, 1500},                   {VorrakBot, 0, 5000, 4500},
    {MekraxBot, 0, 0, 0},                         {MekraxBot, 0, 6000, 7000},
    {ClutcherCopy, 1, -4500, -6000},              {ClutcherCopy, 1, 2000, -6500},
};
constexpr int LairOzraksAndMarines = 8, LairOthers = 6, LairHumanSlot = 4;
constexpr int LairHumanRows[] = {0, 2, 5, 6};

// The far crowd's kinds, 86 of them with the lair's making the stated mix.
std::vector<std::pair<Make, int>> FarKinds(int humansNear) {
  std::vector<std::pair<Make, int>> kinds;
  for (int i = 0; i < 22 + humansNear; ++i) kinds.push_back({PlacedOzrak, i % 3});
  for (int i = 0; i < 30 - humansNear; ++i) kinds.push_back({PlacedHuman, i});
  for (int i = 0; i < 8; ++i) kinds.push_back({VorrakBot, i % 2});
  for (int i = 0; i < 8; ++i) kinds.push_back({MekraxBot, 0});
  for (int i = 0; i < 5; ++i) kinds.push_back({ClutcherCopy, 0});
  kinds.push_back({SleepingOzrak, 0});
  kinds.push_back({SleepingVorrak, 0});
  kinds.push_back({SleepingVorrak, 0});
  for (int i = 0; i < 5; ++i) kinds.push_back({GeneratedOzrak, i % 3});
  const int rows[] = {0, 2, 5, 6, 12};
  for (int row : rows) kinds.push_back({GeneratedMarine, row});
  return kinds;
}

// Places out of the lair's sight (more than two rooms away): grids on the
// floors of the arena (off its pillar), the first four corridors, the
// gallery and the annex's two rooms, taken a room at a time in turn.
std::vector<Vector> FarPlaces() {
  using namespace kit_hive;
  std::vector<std::vector<Vector>> rooms;
  std::vector<Vector> arena;
  for (int i = -3; i <= 3; ++i)
    for (int j = -3; j <= 3; ++j) {
      const int x = ArenaX + i * 1000, z = j * 1000;
      const bool pillar = x > PillarX0 - 700 && x < PillarX1 + 700 && z > PillarZ0 - 700 && z < PillarZ1 + 700;
      if (!pillar) arena.push_back({x, 0, z});
    }
  rooms.push_back(arena);
  for (int k = 0; k < 4; ++k) {
    std::vector<Vector> corridor;
    for (int x : {-1500, -500, 500, 1500})
      for (int z : {-500, 500}) corridor.push_back({CorridorX(k) + x, 0, z});
    rooms.push_back(corridor);
  }
  for (Vector middle : {Vector{GalleryX, 0, 0}, Vector{ArenaX, 0, AnnexZ}, Vector{ArenaX, 0, AnnexSlaveZ}}) {
    std::vector<Vector> room;
    for (int x : {-1000, 0, 1000})
      for (int z : {-1000, 0, 1000}) room.push_back({middle.x + x, 0, middle.z + z});
    rooms.push_back(room);
  }
  std::vector<Vector> at;
  for (size_t n = 0; at.size() < 200; ++n) {
    bool any = false;
    for (const std::vector<Vector>& room : rooms)
      if (n < room.size()) at.push_back(room[n]), any = true;
    if (!any) break;
  }
  return at;
}

// The lair's eight near Ozraks and humans are Ozraks but for humansNear
// humans (0..4).
std::vector<Member> Crowd(int humansNear) {
  std::vector<Member> crowd;
  for (const LairMember& m : LairCrowd) {
    const int human = int(&m - LairCrowd) - LairHumanSlot;
    if (human >= 0 && human < humansNear)
      crowd.push_back({MarineBot, LairHumanRows[human], {kit_hive::LairX + m.x, 0, m.z}});
    else
      crowd.push_back({m.make, m.arg, {kit_hive::LairX + m.x, 0, m.z}});
  }
  const std::vector<Vector> places = FarPlaces();
  const std::vector<std::pair<Make, int>> kinds = FarKinds(humansNear);
  if (places.size() < kinds.size()) {
    std::fprintf(stderr, "npc_frame_bench: %zu far places for %zu NPCs\n", places.size(), kinds.size());
    std::abort();
  }
  for (size_t i = 0; i < kinds.size(); ++i) crowd.push_back({kinds[i].first, kinds[i].second, places[i]});
  return crowd;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "npc_frame_bench: %s\n", what);
  std::abort();
}

const BehaviourBlockData* FirstEntryOfType(int type) {
  for (int i = 0; i < BehaviourList_Count(); ++i)
    if (BehaviourList_At(i)->BehaviourType == type) return BehaviourList_At(i);
  return nullptr;
}

// A copy of the entry's template at the point, added to the behaviour list
// under a name of its own; the loader's object pass makes it.
template <typename Template>
Template* AddCopy(const BehaviourBlockData* entry, const Vector& at, int number) {
  if (!entry) Fail("the hive lacks a human, a clutcher, an Ozrak or a sleeping Vorrak to copy");
  auto* copy = static_cast<Template*>(LevelPool_Alloc(sizeof(Template)));
  if (!copy) Fail("the level pool is full");
  *copy = *static_cast<const Template*>(entry->Template);
  copy->Position = at;
  copy->DeathTargetName = {};
  char text[9];
  std::snprintf(text, sizeof text, "crowd%03d", number);
  std::memcpy(copy->Name.bytes, text, sizeof copy->Name.bytes);
  AddToBehaviourList(text, copy->Name, entry->BehaviourType, copy, entry->ShapeIndex, nullptr, 0);
  return copy;
}

// Before the level's objects are made: the player start in the lair, the
// level's NPCs and generators left out, and the crowd's copies of level
// entries added.
void PrepareHive(const std::vector<Member>& crowd) {
  PlayerStartPosition.x = kit_hive::LairX + PlayerLairX;
  PlayerStartPosition.z = 0;
  // Facing +x, into the lair.
  const Euler facing = {0, 1024, 0};
  Matrix_FromEuler(&facing, &PlayerStartMatrix);
  Matrix_Transpose(&PlayerStartMatrix);
  const BehaviourBlockData* clutcher = FirstEntryOfType(6);
  const BehaviourBlockData* ozrak = FirstEntryOfType(4);
  const BehaviourBlockData* vorrak = FirstEntryOfType(62);
  std::vector<const BehaviourBlockData*> humans;
  for (int i = 0; i < BehaviourList_Count(); ++i)
    if (BehaviourList_At(i)->BehaviourType == 9) humans.push_back(BehaviourList_At(i));
  if (humans.empty()) Fail("the hive lacks a human to copy");
  const int entries = BehaviourList_Count();
  for (int i = 0; i < entries; ++i) {
    BehaviourBlockData* e = BehaviourList_At(i);
    if (IsNpcType(e->BehaviourType) || e->BehaviourType == 21) e->DifficultyBits = 0;
  }
  for (size_t i = 0; i < crowd.size(); ++i) {
    const Member& m = crowd[i];
    if (m.make == PlacedOzrak) {
      auto* o = AddCopy<OzrakTemplate>(ozrak, m.at, int(i));
      o->Kind = m.arg;
      o->Dormant = 0;
    } else if (m.make == PlacedHuman) {
      const BehaviourBlockData* source = humans[size_t(m.arg) % humans.size()];
      const Vector from = static_cast<const MarineTemplate*>(source->Template)->Position;
      auto* h = AddCopy<MarineTemplate>(source, m.at, int(i));
      h->GuardPoint = {h->GuardPoint.x + m.at.x - from.x, h->GuardPoint.y + m.at.y - from.y,
                       h->GuardPoint.z + m.at.z - from.z};
      h->DeathRequest = 0;
    } else if (m.make == ClutcherCopy) {
      auto* c = AddCopy<ClutcherTemplate>(clutcher, m.at, int(i));
      c->Dormant = m.arg;
      c->DeathRequest = 0;
    } else if (m.make == SleepingOzrak) {
      auto* o = AddCopy<OzrakTemplate>(ozrak, m.at, int(i));
      o->Kind = OzrakKind_Ozrak;
      o->Dormant = 1;
    } else if (m.make == SleepingVorrak) {
      auto* v = AddCopy<VorrakLevelTemplate>(vorrak, m.at, int(i));
      v->PathNumber = v->PathStart = -1;
      v->DeathRequest = 0;
    }
  }
}

void NoMessage(const char*) {}

// The crowd's bots and generated NPCs, once the level has started, the
// console's answers unshown. A bot is made near, and an Ozrak or human
// made near while the limit's worth stand near is removed: so the only
// Ozrak and human bots are the lair's eight.
void MakeBots(const std::vector<Member>& crowd) {
  static GeneratorStatus status;
  static StrategyBlock generator;
  status = GeneratorStatus{};
  status.PathNumber = status.PathStart = -1;
  generator = StrategyBlock{};
  generator.DataPtr = &status;
  const auto shown = Flow.Hud_ShowMessage;
  Flow.Hud_ShowMessage = NoMessage;
  for (const Member& m : crowd) {
    status.Position = m.at;
    switch (m.make) {
      case OzrakBot: Ozrak_CreateBot(&m.at, m.arg); break;
      case MarineBot: Marine_CreateBot(&m.at, m.arg + 1); break;
      case VorrakBot: Vorrak_CreateBot(&m.at, m.arg); break;
      case MekraxBot: Mekrax_CreateBot(&m.at); break;
      case GeneratedOzrak: Generator_CreateOzrak(&generator, m.arg); break;
      case GeneratedMarine: Generator_CreateMarine(&generator, m.arg); break;
      default: break;  // made by the loader
    }
  }
  Flow.Hud_ShowMessage = shown;
}

struct Census {
  int npcs = 0, nearOzraksAndMarines = 0, nearOthers = 0, far = 0;
  std::map<int, int> byType;
};
Census TakeCensus() {
  Census c;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (!sb || !IsNpcType(sb->BehaviourType)) continue;
    ++c.npcs;
    ++c.byType[sb->BehaviourType];
    if (!sb->DisplayPtr) ++c.far;
  }
  c.nearOzraksAndMarines = Npc_CountNearOzrakAndMarines();
  c.nearOthers = c.npcs - c.far - c.nearOzraksAndMarines;
  return c;
}

// The behaviour types the crowd should hold.
std::map<int, int> ExpectedTypes(const std::vector<Member>& crowd) {
  std::map<int, int> types;
  for (const Member& m : crowd) {
    switch (m.make) {
      case OzrakBot: case PlacedOzrak: case SleepingOzrak: case GeneratedOzrak: ++types[4]; break;
      case MarineBot: case PlacedHuman: case GeneratedMarine: ++types[9]; break;
      case VorrakBot: ++types[7]; break;
      case MekraxBot: ++types[8]; break;
      case ClutcherCopy: ++types[6]; break;
      case SleepingVorrak: ++types[62]; break;
    }
  }
  return types;
}

void CheckMix(const std::vector<Member>& crowd) {
  const Census c = TakeCensus();
  char what[200];
  const std::map<int, int> expected = ExpectedTypes(crowd);
  if (c.npcs != CrowdSize || c.byType != expected) {
    for (const auto& [type, n] : expected)
      std::fprintf(stderr, "behaviour type %d: %d made, %d asked for\n", type, c.byType.count(type) ? c.byType.at(type) : 0, n);
    std::snprintf(what, sizeof what, "the hive holds %d NPCs, not the crowd of %d asked for", c.npcs, CrowdSize);
    Fail(what);
  }
  if (c.nearOzraksAndMarines != LairOzraksAndMarines || c.nearOthers != LairOthers ||
      c.far != CrowdSize - LairOzraksAndMarines - LairOthers) {
    for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
      const StrategyBlock* sb = ActiveStrategyBlocks[i];
      if (sb && IsNpcType(sb->BehaviourType) && sb->DisplayPtr && sb->DynPtr)
        std::fprintf(stderr, "near: behaviour type %d at %d, %d\n", sb->BehaviourType, sb->DynPtr->Position.x,
                     sb->DynPtr->Position.z);
    }
    std::snprintf(what, sizeof what, "near Ozraks and humans %d, near others %d, far %d; wanted %d, %d and %d",
                  c.nearOzraksAndMarines, c.nearOthers, c.far, LairOzraksAndMarines, LairOthers,
                  CrowdSize - LairOzraksAndMarines - LairOthers);
    Fail(what);
  }
}

// The hive with the player in the lair, and the crowd when asked for.
// humansNear: no crowd below 0.
void StartHive(int humansNear) {
  const bool crowded = humansNear >= 0;
  const std::vector<Member> crowd = crowded ? Crowd(humansNear) : std::vector<Member>{};
  StartLevel("hive", 0, "", [&crowd] { PrepareHive(crowd); });
  if (!PlayerDisplayBlock) return;
  Random_InitFromTicks(Seed);
  MakeBots(crowd);
  // One frame puts the bots made out of sight far (the view's drawing
  // brings the visibility up to date).
  UseCountingEmitters();
  PlayFrame(false);
  RenderWorld_ResetEmitters();
  if (crowded) CheckMix(crowd);
  // The crowd would kill the marine in a second; the frames measured are
  // those of the fight.
  if (PlayerStatusPtr) PlayerStatusPtr->Status |= PlayerStatus_Immortal;
  FrameTimer_Reset();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The empty hive's frames (frame, behaviours, drawing, in microseconds).
std::vector<double> EmptyFrame, EmptyBehaviours, EmptyDrawing;

void HiveFrame(benchmark::State& state, int humansNear) {
  static int levelHumansNear = -2;
  const bool crowded = humansNear >= 0;
  static int frame = Frames;
  if (!Kit()) {
    state.SkipWithError("kezdata make failed");
    return;
  }
  if (LoadedLevel != "hive" || levelHumansNear != humansNear || frame == Frames) {
    EndLevel();
    StartHive(humansNear);
    levelHumansNear = humansNear, frame = 0;
  }
  if (!PlayerDisplayBlock) {
    state.SkipWithError("the hive has no player");
    return;
  }
  const FrameTimes t = PlayTimedFrames(state);
  ++frame;
  const double frameUs = t.frame, behaviourUs = t.behaviours, drawUs = t.drawing;
  state.counters["frame_us"] = frameUs;
  state.counters["behaviour_us"] = behaviourUs;
  state.counters["draw_us"] = drawUs;
  state.counters["polygons"] = EmittedPolygons;
  const Census c = TakeCensus();
  if (c.nearOzraksAndMarines > FarMoveNearLimit) {
    char what[100];
    std::snprintf(what, sizeof what, "%d Ozraks and humans near, over the limit of %d", c.nearOzraksAndMarines,
                  FarMoveNearLimit);
    Fail(what);
  }
  state.counters["npcs"] = c.npcs;
  state.counters["near_ozraks_marines"] = c.nearOzraksAndMarines;
  state.counters["near_others"] = c.nearOthers;
  state.counters["far"] = c.far;
  if (!crowded) {
    EmptyFrame.push_back(frameUs);
    EmptyBehaviours.push_back(behaviourUs);
    EmptyDrawing.push_back(drawUs);
  } else if (!EmptyFrame.empty()) {
    // The median of these is the median difference over the crowd.
    state.counters["per_npc_us"] = (frameUs - Median(EmptyFrame)) / CrowdSize;
    state.counters["per_npc_behaviour_us"] = (behaviourUs - Median(EmptyBehaviours)) / CrowdSize;
    state.counters["per_npc_draw_us"] = (drawUs - Median(EmptyDrawing)) / CrowdSize;
  }
  RenderWorld_ResetEmitters();
}

void FramesOfTheFight(benchmark::internal::Benchmark* b) { OneFrameARepetition(b, Frames); }

// Registered first: the crowded run's per-NPC figures need its medians.
void BM_NpcFrameEmptyHive(benchmark::State& state) { HiveFrame(state, -1); }
BENCHMARK(BM_NpcFrameEmptyHive)->Apply(FramesOfTheFight);

// The argument: how many of the lair's eight are humans. With none the
// eight Ozraks beset the player all through; with four, Ozraks and humans
// fight, and the near ones thin in the first half second.
void BM_NpcFrameHundredNpcs(benchmark::State& state) { HiveFrame(state, int(state.range(0))); }
BENCHMARK(BM_NpcFrameHundredNpcs)->ArgName("humans_near")->Arg(0)->Arg(4)->Apply(FramesOfTheFight);

}  // namespace
