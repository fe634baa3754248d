// Far NPC movement: the choice of the next AI module, the kind of move
// into it, the relocation with its limits and its network report, and the
// Ozrak's hop through doors with the delay before the next; the far
// Ozrak's states on its step timer.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/module.h"
#include "kez/bh_door.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/strategy.h"
#include "net/netmsg.h"
#include "npc/bh_far.h"
#include "npc/bh_gener.h"
#include "npc/bh_ozrak.h"
#include "npc/pheromone.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "support/npc_world.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

namespace {

using npc_test::DxLogAfter;
using npc_test::NpcTestWorld;

// The placements reported, as (module index, second index, flag).
std::vector<std::tuple<int, int, int>> Placed;
void NotePlacement(StrategyBlock*, int module, int second, int flag) { Placed.emplace_back(module, second, flag); }

// A chain of rooms along +z, touching (6000 apart, 6000 deep), with their
// far positions and pheromone fields; each entry point lies 100 inside the
// room it leads into, as level data places them.
void BuildFarChain(NpcTestWorld& w, int rooms) {
  w.BuildChain(rooms, {2000, 3000, 3000});
  for (int i = 1; i < FarLocsCount; ++i)
    for (int k = 0; k < FarLocsTable[i].Count; ++k) {
      int32_t& z = FarLocsTable[i].EntryPoints[k].Position.z;
      z += z < 0 ? 100 : -100;
    }
  InitFarModuleLocs();
  InitPheromoneSystem();
}

class FarChain : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildFarChain(w, 4);
    Placed.clear();
    FarNpc_ReportPlacement = NotePlacement;
  }
  void TearDown() override {
    FarNpc_ReportPlacement = NetMsg_AddCreaturePlaced;
    TracePrintHook = nullptr;
  }
  // A far NPC of the type in room 1 (or the room given).
  StrategyBlock* Far(int type, int room = 1, Vector offset = {300, 0, 500}) {
    const Vector& at = w.Room(room)->WorldPosition;
    return w.AddObject(type, {at.x + offset.x, at.y + offset.y, at.z + offset.z}, false);
  }
  static void SetReadable(AIModule* ai, uint32_t v) { Pheromones.OzrakReadable[0][ai->Index] = v; }
  static void SetTrail(AIModule* ai, uint32_t v) { Pheromones.PlayerTrail[0][ai->Index] = v; }
  static void SetAlert(AIModule* ai, uint32_t v) { Pheromones.MarineAlert[0][ai->Index] = v; }
  static Vector Entry(AIModule* entered, AIModule* left) {
    const AIModuleEntry* e = FarModuleLocs_FindEntry(entered, left);
    return {entered->Position.x + e->Position.x, entered->Position.y + e->Position.y,
            entered->Position.z + e->Position.z};
  }

  NpcTestWorld w;
};

TEST(FarMove, TheLimitsRefuseACrowdedModuleAndACrowdedNearArea) {
  struct Case {
    int type;
    int inTarget;  // Ozraks and marines counted in the target
    bool nearTarget;
    int nearOnes;  // Ozraks and marines near
    bool moves;
  } cases[] = {
      {9, 5, false, 0, false}, {9, 4, false, 0, true}, {4, 6, false, 0, false},
      {9, 0, true, 8, false},  {9, 0, true, 7, true},  {4, 3, true, 8, false},
      {7, 5, false, 0, true},  {7, 0, true, 9, true},  // a Vorrak is not held back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " in target " << c.inTarget << " near " << c.nearOnes);
    NpcTestWorld world;
    BuildFarChain(world, 3);
    for (int i = 0; i < c.nearOnes; ++i) world.AddObject(i % 2 ? 4 : 9, {0, 0, 12000 + 10 * i}, true);
    world.AddObject(39, {0, 0, 12000}, true);  // other objects do not count
    ASSERT_EQ(Npc_CountNearOzrakAndMarines(), c.nearOnes);
    Pheromones.NpcCount[world.AI(2)->Index] = uint8_t(c.inTarget);
    if (c.nearTarget) world.SetVisibility(2, 1);
    StrategyBlock* npc = world.AddObject(c.type, {0, 0, 0}, false);
    const Vector before = npc->DynPtr->Position;
    EXPECT_EQ(FarNpc_MoveToModule(npc, world.AI(2)), c.moves ? 1 : 0);
    EXPECT_EQ(npc->containingModule, world.Room(c.moves ? 2 : 1));
    if (!c.moves) EXPECT_TRUE(Vector_Equal(npc->DynPtr->Position, before));
  }
}

TEST_F(FarChain, ANearArrivalComesInAtItsEntryPointAFarOneAtAFarPosition) {
  Kez.NetworkMode = 1;
  // Near: at the entry point from room 1, facing +z, nothing reported.
  w.SetVisibility(2, 1);
  StrategyBlock* a = Far(4);
  ASSERT_EQ(FarNpc_MoveToModule(a, w.AI(2)), 1);
  EXPECT_TRUE(Vector_Equal(a->DynPtr->Position, Entry(w.AI(2), w.AI(1))));
  EXPECT_TRUE(Vector_Equal(a->DynPtr->PrevPosition, a->DynPtr->Position));
  EXPECT_EQ(a->containingModule, w.Room(2));
  EXPECT_EQ(a->DynPtr->Angles.y, 0);
  EXPECT_TRUE(Placed.empty());

  // Far: far position k = Random_Next modulo their count, and its report.
  const FarModuleLocList& locs = FarModuleLocs[w.AI(3)->Index];
  ASSERT_EQ(locs.Count, 5);
  Random_InitFromTicks(42);
  const int k = Random_Next() % locs.Count;
  Random_InitFromTicks(42);
  ASSERT_EQ(FarNpc_MoveToModule(a, w.AI(3)), 1);
  const Vector& o = w.AI(3)->Position;
  EXPECT_TRUE(Vector_Equal(a->DynPtr->Position,
                           Vector({o.x + locs.Positions[k].x, o.y + locs.Positions[k].y, o.z + locs.Positions[k].z})));
  EXPECT_EQ(a->containingModule, w.Room(3));
  ASSERT_EQ(Placed.size(), 1u);
  EXPECT_EQ(Placed[0], std::make_tuple(w.AI(3)->Index, k, 0));

  // Back toward room 2, now far: it faces -z.
  w.SetVisibility(2, 0);
  ASSERT_EQ(FarNpc_MoveToModule(a, w.AI(2)), 1);
  EXPECT_EQ(a->DynPtr->Angles.y, 2048);
  EXPECT_EQ(Placed.size(), 2u);

  // A far module without far positions: its entry point, reported with the
  // module left and flag 1.
  FarModuleLocs[w.AI(3)->Index].Count = 0;
  ASSERT_EQ(FarNpc_MoveToModule(a, w.AI(3)), 1);
  EXPECT_TRUE(Vector_Equal(a->DynPtr->Position, Entry(w.AI(3), w.AI(2))));
  ASSERT_EQ(Placed.size(), 3u);
  EXPECT_EQ(Placed[2], std::make_tuple(w.AI(3)->Index, w.AI(2)->Index, 1));

  // In single player nothing is reported.
  Kez.NetworkMode = 0;
  ASSERT_EQ(FarNpc_MoveToModule(a, w.AI(4)), 1);
  EXPECT_EQ(Placed.size(), 3u);
}

TEST_F(FarChain, WithoutTheEntryPointItWouldUseTheNpcStays) {
  Kez.NetworkMode = 1;
  StrategyBlock* a = Far(9);
  const Vector before = a->DynPtr->Position;
  // Room 3 is not a neighbour of room 1: no entry from it. Near, or far
  // without far positions, there is nowhere to put it.
  w.SetVisibility(3, 1);
  EXPECT_EQ(FarNpc_MoveToModule(a, w.AI(3)), 0);
  w.SetVisibility(3, 0);
  FarModuleLocs[w.AI(3)->Index].Count = 0;
  EXPECT_EQ(FarNpc_MoveToModule(a, w.AI(3)), 0);
  EXPECT_TRUE(Vector_Equal(a->DynPtr->Position, before));
  EXPECT_EQ(a->containingModule, w.Room(1));
  // A place in no module moves nothing, and reports nothing.
  FarModuleLocs[w.AI(3)->Index].Count = 1;
  FarModuleLocs[w.AI(3)->Index].Positions[0] = {0, 0, 100000};
  EXPECT_EQ(FarNpc_MoveToModule(a, w.AI(3)), 0);
  EXPECT_TRUE(Vector_Equal(a->DynPtr->Position, before));
  EXPECT_TRUE(Placed.empty());
  Kez.NetworkMode = 0;
}

TEST_F(FarChain, ThePheromoneChoosersFollowTheStrongestNeighbour) {
  StrategyBlock* npc = Far(4, 2);
  AIModule *own = w.AI(2), *back = w.AI(1), *ahead = w.AI(3);
  // All zero: none.
  EXPECT_EQ(FarNpc_FollowOzrakReadableScent(npc), nullptr);
  EXPECT_EQ(FarNpc_FollowMarineAlert(npc), nullptr);
  // The stronger neighbour; the first of equals; its own module when that
  // smells stronger still.
  SetReadable(back, 5), SetReadable(ahead, 7);
  EXPECT_EQ(FarNpc_FollowOzrakReadableScent(npc), ahead);
  SetReadable(back, 7);
  EXPECT_EQ(FarNpc_FollowOzrakReadableScent(npc), back);
  SetReadable(own, 8);
  EXPECT_EQ(FarNpc_FollowOzrakReadableScent(npc), own);
  SetReadable(own, 7);
  EXPECT_EQ(FarNpc_FollowOzrakReadableScent(npc), back);

  SetTrail(back, 10), SetTrail(ahead, 12), SetTrail(own, 11);
  EXPECT_EQ(FarNpc_FollowPlayerTrail(npc, 0), ahead);
  SetTrail(own, 13);
  EXPECT_EQ(FarNpc_FollowPlayerTrail(npc, 0), own);

  // The alert never answers the NPC's own module.
  SetAlert(own, 9), SetAlert(back, 3);
  EXPECT_EQ(FarNpc_FollowMarineAlert(npc), back);
  SetAlert(back, 0);
  EXPECT_EQ(FarNpc_FollowMarineAlert(npc), nullptr);
  // No module: none.
  npc->containingModule = nullptr;
  EXPECT_EQ(FarNpc_FollowPlayerTrail(npc, 1), nullptr);
}

TEST(FarChoosers, PassagesOnlyOzraksUseAreLeftOutUnlessAllowed) {
  NpcTestWorld w;
  for (int i = 0; i < 3; ++i) w.AddRoom({0, 0, i * 6000});
  w.Connect(1, 2);
  w.Connect(2, 3, true);
  w.Build();
  InitPheromoneSystem();
  StrategyBlock* npc = w.AddObject(9, {0, 0, 6000}, false);
  Pheromones.PlayerTrail[0][1] = 2, Pheromones.PlayerTrail[0][3] = 5;
  Pheromones.MarineAlert[0][1] = 2, Pheromones.MarineAlert[0][3] = 5;
  EXPECT_EQ(FarNpc_FollowPlayerTrail(npc, 0), w.AI(1));
  EXPECT_EQ(FarNpc_FollowPlayerTrail(npc, 1), w.AI(3));
  EXPECT_EQ(FarNpc_FollowMarineAlert(npc), w.AI(1));
  // The scent follows any passage.
  Pheromones.OzrakReadable[0][3] = 5;
  EXPECT_EQ(FarNpc_FollowOzrakReadableScent(npc), w.AI(3));
  EXPECT_EQ(FarNpc_ClassifyModuleMove(npc, w.AI(3), 0), FarMove_NoEntry);
  EXPECT_EQ(FarNpc_ClassifyModuleMove(npc, w.AI(3), 1), FarMove_Open);
}

TEST(FarChoosers, AlongTheFacingTakesTheLargestDotButNotTheModuleToAvoid) {
  NpcTestWorld w;
  w.BuildGrid(3);  // room 5 in the middle: 2 at -x, 8 at +x, 4 at -z, 6 at +z
  StrategyBlock* npc = w.AddObject(4, {6000, 0, 6000}, false);
  struct Case {
    Angle yaw;
    int avoid, expected;
  } cases[] = {
      {0, 0, 6},   {1024, 0, 8}, {2048, 0, 4}, {3072, 0, 2},  // yaw 0 faces +z
      {200, 0, 6}, {200, 6, 8},  {900, 0, 8},  {3072, 2, 4},  // 4 and 6 tie: the first
  };
  for (const Case& c : cases) {
    npc->DynPtr->Angles.y = c.yaw;
    EXPECT_EQ(FarNpc_ModuleAlongFacing(npc, c.avoid ? w.AI(c.avoid) : nullptr, 0), w.AI(c.expected))
        << "yaw " << c.yaw << " avoiding " << c.avoid;
  }
  // In a corner, facing away from both neighbours: the nearer to the facing.
  StrategyBlock* corner = w.AddObject(4, {0, 0, 0}, false);
  corner->DynPtr->Angles.y = 2048;
  EXPECT_EQ(FarNpc_ModuleAlongFacing(corner, w.AI(2), 0), w.AI(4));
  w.AI(1)->Adjacency = nullptr;
  EXPECT_EQ(FarNpc_ModuleAlongFacing(corner, nullptr, 0), nullptr);
}

TEST_F(FarChain, ARandomTurnIsAQuarterToHalfATurn) {
  StrategyBlock* npc = Far(4);
  std::set<int> turns;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    Random_InitFromTicks(seed);
    npc->DynPtr->Angles.y = 3500;
    FarNpc_RandomTurn(npc);
    const int turn = (npc->DynPtr->Angles.y - 3500 + 4096) % 4096;
    EXPECT_GE(turn, 1024);
    EXPECT_LE(turn, 2047);
    EXPECT_LT(npc->DynPtr->Angles.y, 4096);
    turns.insert(turn);
  }
  EXPECT_GT(turns.size(), 100u);
  // The orientation follows the yaw.
  const Angle y = npc->DynPtr->Angles.y;
  EXPECT_EQ(npc->DynPtr->Orientation.m33, CosineTable[size_t(y)]);
}

TEST_F(FarChain, TheMoveKindFollowsTheDoorOfTheTargetsMasterModule) {
  StrategyBlock* npc = Far(4);
  struct Case {
    int type;  // of the door, 0 none
    int32_t state;
    uint32_t flags;  // of the target module
    int kind;
  } cases[] = {
      {0, 0, 0, FarMove_Open},
      {0, 0, Module_Low, FarMove_Low},
      {12, DoorState_Open, 0, FarMove_ProximityOpen},
      {12, DoorState_Closed, 0, FarMove_ProximityClosed},
      {12, DoorState_Opening, 0, FarMove_ProximityClosed},
      {13, DoorState_Open, 0, FarMove_LiftOpen},
      {13, DoorState_Closing, 0, FarMove_LiftOpen},  // a lift door not yet shut
      {13, DoorState_Closed, 0, FarMove_LiftClosed},
      {14, DoorState_Open, 0, FarMove_RequestOpen},
      {14, DoorState_Closed, 0, FarMove_RequestClosed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "door " << c.type << " state " << c.state);
    w.Room(2)->SBptr = c.type ? w.AddDoor(2, c.type, c.state) : nullptr;
    w.Room(2)->Flags = c.flags;
    EXPECT_EQ(FarNpc_ClassifyModuleMove(npc, w.AI(2), 0), c.kind);
  }
  EXPECT_EQ(FarNpc_ClassifyModuleMove(npc, w.AI(3), 1), FarMove_NoEntry);  // not a neighbour
}

TEST_F(FarChain, AHopAnswersTheTimeItTookOrAPauseWhenItDidNotMove) {
  // 6000 along z, a far target: the entry point lies 5900 + 100 on.
  StrategyBlock* npc = Far(4, 1, {0, 0, 0});
  FarModuleLocs[w.AI(2)->Index].Count = 0;
  const AIModuleEntry* e = FarModuleLocs_FindEntry(w.AI(2), w.AI(1));
  npc->DynPtr->Position.z = w.AI(2)->Position.z + e->Position.z - 6000;
  EXPECT_EQ(FarOzrak_StepTowardsModule(npc, w.AI(2)), ONE_FIXED);
  EXPECT_EQ(npc->containingModule, w.Room(2));
  // No entry from here into room 4: a turn and a pause of 1.5 .. 1.97 s.
  std::set<Fixed> pauses;
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    Random_InitFromTicks(seed);
    const Angle before = npc->DynPtr->Angles.y;
    const Fixed pause = FarOzrak_StepTowardsModule(npc, w.AI(4));
    EXPECT_GE(pause, 98304);
    EXPECT_LE(pause, 129024);
    EXPECT_EQ(pause % 2048, 0);
    EXPECT_NE(npc->DynPtr->Angles.y, before);
    pauses.insert(pause);
  }
  EXPECT_GT(pauses.size(), 10u);
  EXPECT_EQ(npc->containingModule, w.Room(2));
}

TEST_F(FarChain, AShutProximityDoorIsAskedToOpenAndPassedLaterAShutLiftOrRequestDoorTurnsTheOzrak) {
  StrategyBlock* npc = Far(4);
  const Vector start = npc->DynPtr->Position;
  StrategyBlock* door = w.AddDoor(2, 12, DoorState_Closed);
  auto* data = static_cast<ProximityDoorData*>(door->DataPtr);
  const Angle yaw = npc->DynPtr->Angles.y;
  const Fixed pause = FarOzrak_StepTowardsModule(npc, w.AI(2));
  EXPECT_TRUE(data->Flags & DoorFlag_FarCreatureThrough);
  EXPECT_TRUE(Vector_Equal(npc->DynPtr->Position, start));
  EXPECT_EQ(npc->DynPtr->Angles.y, yaw);  // it waits facing the door
  EXPECT_GE(pause, 98304);
  // On its next frame the door opened; the next hop goes through.
  data->State = DoorState_Open;
  EXPECT_GT(FarOzrak_StepTowardsModule(npc, w.AI(2)), 0);
  EXPECT_EQ(npc->containingModule, w.Room(2));

  for (int type : {13, 14}) {
    SCOPED_TRACE(type);
    StrategyBlock* shut = w.AddDoor(3, type, DoorState_Closed);
    const Vector at = npc->DynPtr->Position;
    const Angle before = npc->DynPtr->Angles.y;
    FarOzrak_StepTowardsModule(npc, w.AI(3));
    EXPECT_TRUE(Vector_Equal(npc->DynPtr->Position, at));
    EXPECT_NE(npc->DynPtr->Angles.y, before);
    w.Room(3)->SBptr = nullptr;
    (void)shut;
  }
}

TEST_F(FarChain, APlacementOutsideItsModulesWidenedBoxIsReported) {
  std::string traced;
  static std::string* sink;
  sink = &traced;
  TracePrintHook = [](const char* text) { *sink += text; };
  StrategyBlock* npc = Far(4);
  Module* room = w.Room(1);
  room->NameText = "den";
  // 50 past the box still counts as in.
  npc->DynPtr->Position = {room->WorldPosition.x + room->MaxX + 50, -500, room->WorldPosition.z};
  EXPECT_EQ(DxLogAfter([&] { EXPECT_EQ(FarNpc_CheckContainment(npc), 1); }), "");
  EXPECT_EQ(traced, "");
  npc->DynPtr->Position = {room->WorldPosition.x + room->MaxX + 51, -500, room->WorldPosition.z + 7};
  const std::string log = DxLogAfter([&] { EXPECT_EQ(FarNpc_CheckContainment(npc), 0); });
  EXPECT_EQ(traced, "FAR OZRAK MODULE CONTAINMENT FAILURE \n");
  EXPECT_NE(log.find("dx_line_log: bh_far/"), std::string::npos) << log;
  EXPECT_NE(log.find("Ozrak containment failure: ozrak is in den, position is 2051,-500,7:\n"
                     "Module extents are: 2000:-2000, 0:-3000, 3000:-3000"),
            std::string::npos)
      << log;
  // A module without a name is named by the empty text.
  room->NameText = nullptr;
  const std::string unnamed = DxLogAfter([&] { FarNpc_CheckContainment(npc); });
  EXPECT_NE(unnamed.find("ozrak is in , position"), std::string::npos) << unnamed;
  EXPECT_EQ(unnamed.find("(null)"), std::string::npos) << unnamed;
}

// ------------------------------------------------------------ far Ozrak

// A far Ozrak (its record held here) on the chain at 30 frames a second.
class FarOzrakChain : public FarChain {
 protected:
  void SetUp() override {
    FarChain::SetUp();
    FrameTime = ONE_FIXED / 30;
    Hive.Mode = HiveMode_Attack;
    // No trail anywhere yet.
    for (int n = 1; n <= w.Rooms(); ++n) SetTrail(w.AI(n), 0);
  }
  void TearDown() override {
    Hive.Mode = HiveMode_Attack;
    Kez.PlayerSpecies = 0;
    FarChain::TearDown();
  }
  StrategyBlock* Ozrak(int room, int32_t state) {
    o = OzrakStatus{};
    o.State = state;
    return Far(4, room, {0, 0, 0}, &o);
  }
  StrategyBlock* Far(int type, int room, Vector offset, void* data) {
    const Vector& at = w.Room(room)->WorldPosition;
    return w.AddObject(type, {at.x + offset.x, at.y + offset.y, at.z + offset.z}, false, data);
  }
  // Frames until the step timer next runs out (its state acts); answers
  // how many.
  int UntilStep(StrategyBlock* sb) {
    int frames = 1;
    for (; o.FarStepTimer - FrameTime > 0; ++frames) FarOzrak_Update(sb);
    FarOzrak_Update(sb);
    return frames;
  }
  OzrakStatus o{};
};

TEST_F(FarOzrakChain, HuntingFollowsTheTrailStaysInTheFreshestModuleAndWandersWithoutOne) {
  StrategyBlock* sb = Ozrak(2, OzrakState_Hunting);
  // No trail anywhere: it wanders after a pause of 1.5 .. 2 s.
  o.WeaveTimer = 5;
  FarOzrak_Update(sb);
  EXPECT_EQ(o.State, OzrakState_Wandering);
  EXPECT_EQ(o.WeaveTimer, 0);
  EXPECT_GE(o.FarStepTimer, 98304);
  EXPECT_LE(o.FarStepTimer, 131072);
  EXPECT_EQ(sb->containingModule, w.Room(2));

  // Its own module fresher than every neighbour: a step within it, a turn
  // where it stands.
  o.State = OzrakState_Hunting, o.FarStepTimer = 0;
  SetTrail(w.AI(1), 3), SetTrail(w.AI(2), 9), SetTrail(w.AI(3), 8);
  const Angle yaw = sb->DynPtr->Angles.y;
  FarOzrak_Update(sb);
  EXPECT_EQ(o.State, OzrakState_Hunting);
  EXPECT_EQ(sb->containingModule, w.Room(2));
  EXPECT_NE(sb->DynPtr->Angles.y, yaw);

  // The freshest neighbour is stepped into; the timer holds the hop's time.
  SetTrail(w.AI(2), 7);
  EXPECT_GT(UntilStep(sb), 40);
  EXPECT_EQ(sb->containingModule, w.Room(3));
  EXPECT_EQ(o.State, OzrakState_Hunting);
  EXPECT_GT(o.FarStepTimer, 0);
  EXPECT_LT(o.FarStepTimer, 2 * ONE_FIXED);
}

TEST_F(FarOzrakChain, ATargetInItsModuleIsHeldButNeverHurt) {
  StrategyBlock* player = w.AddPlayer({0, 0, 12000});  // room 3
  StrategyBlock* sb = Ozrak(3, OzrakState_Approaching);
  o.Target = player, o.TargetName = player->Name;
  player->Damage.Health = 100 * ONE_FIXED;
  FarOzrak_Update(sb);
  EXPECT_EQ(o.State, OzrakState_Attacking);
  std::set<Fixed> resets;
  for (int frame = 0; frame < 300; ++frame) {
    const Fixed before = o.FarStepTimer;
    FarOzrak_Update(sb);
    if (o.FarStepTimer > before) resets.insert(o.FarStepTimer);
  }
  EXPECT_EQ(resets, std::set<Fixed>{ONE_FIXED / 2});
  EXPECT_EQ(o.State, OzrakState_Attacking);
  EXPECT_EQ(o.Target, player);
  EXPECT_EQ(player->Damage.Health, 100 * ONE_FIXED);

  // Pouncing is held the same way; once the target is in another module,
  // or gone, it hunts.
  o.State = OzrakState_Pouncing;
  FarOzrak_Update(sb);
  EXPECT_EQ(o.State, OzrakState_Pouncing);
  player->containingModule = w.Room(4);
  FarOzrak_Update(sb);
  EXPECT_EQ(o.State, OzrakState_Hunting);
  EXPECT_EQ(o.FarStepTimer, 0);
  for (int32_t state : {OzrakState_Jumping, OzrakState_Approaching, OzrakState_Avoiding}) {
    o.State = state, o.FarStepTimer = 5;
    FarOzrak_Update(sb);
    EXPECT_EQ(o.State, OzrakState_Hunting) << state;
    EXPECT_EQ(o.FarStepTimer, 0) << state;
  }
}

TEST_F(FarOzrakChain, TheHivesRetreatWaitsForTheStepTimeAndLeadsAwayFromTheTrail) {
  StrategyBlock* sb = Ozrak(2, OzrakState_Hunting);
  SetTrail(w.AI(3), 5);
  o.FarStepTimer = ONE_FIXED;
  Hive.Mode = HiveMode_Retreat;
  for (FarOzrak_Update(sb); o.FarStepTimer - FrameTime > 0; FarOzrak_Update(sb))
    ASSERT_EQ(o.State, OzrakState_Hunting);
  FarOzrak_Update(sb);
  EXPECT_EQ(o.State, OzrakState_Retreating);
  // The faintest trail: room 1 (0) over room 3 (5).
  FarOzrak_Update(sb);
  EXPECT_EQ(sb->containingModule, w.Room(1));

  // Equal trails go to the neighbour with more neighbours: room 3 (two)
  // before room 1 (one).
  StrategyBlock* other = Ozrak(2, OzrakState_Retreating);
  SetTrail(w.AI(3), 0);
  FarOzrak_Update(other);
  EXPECT_EQ(other->containingModule, w.Room(3));

  // The hive attacks again: hunting at the next step time.
  Hive.Mode = HiveMode_Attack;
  UntilStep(other);
  EXPECT_EQ(o.State, OzrakState_Hunting);
}

TEST_F(FarOzrakChain, WanderingGoesAlongItsFacingAndHuntsATargetInSight) {
  StrategyBlock* sb = Ozrak(2, OzrakState_Wandering);
  sb->DynPtr->Angles.y = 2048;  // facing -z: room 1
  FarOzrak_Update(sb);
  EXPECT_EQ(sb->containingModule, w.Room(1));
  // The player is always in its sight.
  o.Target = w.AddPlayer({0, 0, 18000});
  UntilStep(sb);
  EXPECT_EQ(o.State, OzrakState_Hunting);
  // A dead player out of sight is not hunted.
  w.Status.Status = 0;
  Kez.PlayerSpecies = 2;  // an Ozrak player: not in its sight
  UntilStep(sb);
  EXPECT_EQ(o.State, OzrakState_Wandering);
}

TEST_F(FarOzrakChain, AShutProximityDoorIsAskedToOpenAndPassedOnALaterStep) {
  StrategyBlock* door = w.AddDoor(3, 12, DoorState_Closed);
  auto* data = static_cast<ProximityDoorData*>(door->DataPtr);
  StrategyBlock* sb = Ozrak(2, OzrakState_Hunting);
  SetTrail(w.AI(3), 5);
  FarOzrak_Update(sb);
  EXPECT_TRUE(data->Flags & DoorFlag_FarCreatureThrough);
  EXPECT_EQ(sb->containingModule, w.Room(2));
  data->Flags = 0;
  data->State = DoorState_Open;
  UntilStep(sb);
  EXPECT_EQ(sb->containingModule, w.Room(3));
  // Standing in the doorway it keeps the door open.
  EXPECT_TRUE(data->Flags & DoorFlag_FarCreatureThrough);
  data->Flags = 0;
  FarOzrak_Update(sb);
  EXPECT_TRUE(data->Flags & DoorFlag_FarCreatureThrough);
}

TEST_F(FarOzrakChain, AMissingEntryIsReportedOnceAndNoStepIsTakenFromIt) {
  // Room 1 forgets its entry from room 2.
  EntryPointArray& entries = FarLocsTable[w.AI(1)->Index];
  for (int k = 0; k < entries.Count; ++k)
    if (entries.EntryPoints[k].FromIndex == w.AI(2)->Index) entries.EntryPoints[k].FromIndex = 99;
  w.Room(1)->NameText = "den";
  w.Room(2)->NameText = "hall";
  StrategyBlock* sb = Ozrak(2, OzrakState_Retreating);
  Hive.Mode = HiveMode_Retreat;
  SetTrail(w.AI(3), 5);
  const Vector start = sb->DynPtr->Position;
  const std::string log = DxLogAfter([&] {
    FarOzrak_Update(sb);
    EXPECT_EQ(o.State, OzrakState_Hunting);
    EXPECT_GE(o.FarStepTimer, 98304);
    for (int step = 0; step < 6; ++step) UntilStep(sb);  // hunting and retreating in turn
  });
  EXPECT_TRUE(Vector_Equal(sb->DynPtr->Position, start));
  EXPECT_EQ(sb->containingModule, w.Room(2));
  size_t reports = 0;
  for (size_t at = log.find("This assert is a busted adjacency!"); at != std::string::npos;
       at = log.find("This assert is a busted adjacency!", at + 1))
    ++reports;
  EXPECT_EQ(reports, 1u) << log;
  EXPECT_NE(log.find("dx_line_log: "), std::string::npos) << log;
  EXPECT_EQ(log.find("No EP"), std::string::npos) << log;

  // Hunting toward it: both names, the hunt module dropped, wandering.
  StrategyBlock* hunter = Ozrak(2, OzrakState_Hunting);
  o.HuntModule = w.AI(1);
  Vector point{};
  const std::string hunted = DxLogAfter([&] {
    EXPECT_EQ(Ozrak_EntryPointToward(hunter, w.AI(1), &point), 0);
    o.State = OzrakState_Hunting;
    EXPECT_EQ(Ozrak_EntryPointToward(hunter, w.AI(1), &point), 0);
  });
  EXPECT_EQ(o.State, OzrakState_Wandering);
  EXPECT_EQ(o.HuntModule, nullptr);
  EXPECT_TRUE(Vector_Equal(point, Vector{}));
  EXPECT_EQ(hunted.find("This assert"), hunted.rfind("This assert")) << hunted;
  EXPECT_NE(hunted.find("This assert is a busted adjacency!\nNo EP between hall and den."), std::string::npos)
      << hunted;
  // Where the entry is there, the point is the neighbour's entry point.
  EXPECT_EQ(Ozrak_EntryPointToward(hunter, w.AI(3), &point), 1);
  EXPECT_TRUE(Vector_Equal(point, Entry(w.AI(3), w.AI(2))));
}

TEST_F(FarOzrakChain, TheContainmentLogNamesTheState) {
  Module* room = w.Room(2);
  room->NameText = "hall";
  struct Case {
    int32_t state;
    const char* name;
  } cases[] = {{OzrakState_Waiting, "Waiting"},     {OzrakState_Jumping, "Approaching"},
               {OzrakState_Pouncing, "Attacking"},  {OzrakState_Retreating, "Retreating"},
               {OzrakState_Taunting, "Taunting"},   {13, ""},
               {-1, ""}};
  for (const Case& c : cases) {
    StrategyBlock* sb = Ozrak(2, c.state);
    sb->DynPtr->Position = {room->WorldPosition.x + room->MinX - 51, -10, room->WorldPosition.z + 20};
    const std::string log = DxLogAfter([&] { EXPECT_EQ(FarOzrak_CheckContainment(sb), 0); });
    const std::string expected = std::string("Ozrak containment failure: ") + c.name +
                                 " ozrak is in hall, position is -2051,-10,20:\n"
                                 "Module extents are: -2000:2000, -3000:0, -3000:3000";
    EXPECT_NE(log.find(expected), std::string::npos) << c.state << "\n" << log;
    EXPECT_EQ(log.find("(null)"), std::string::npos) << log;
  }
  // A frame of a far creature in its box logs nothing.
  StrategyBlock* inside = Ozrak(2, OzrakState_Waiting);
  EXPECT_EQ(DxLogAfter([&] { FarOzrak_Update(inside); }), "");
}

}  // namespace
