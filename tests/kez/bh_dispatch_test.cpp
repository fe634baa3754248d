// The behaviour dispatch hub: the toughness table, set-up, the per-frame
// pass with its enemy speeds, requests, destruction, fired objects and
// target names. Per-type functions are fakes put in the table's rows.
#include "kez/bh_dispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/bh_inanimate.h"
#include "kez/bh_track.h"
#include "kez/dynblocks.h"
#include "kez/player.h"
#include "kez/win95/objsetup.h"
#include "support/object_world.h"
#include "platform/frametimer.h"
#include "win95/gamefiles.h"
#include "win95/mem.h"

using namespace kez_test;

namespace {

using Hub = ObjectWorld;

TEST_F(Hub, ToughnessRowsAreExactAndTwentySevenIsNotAnId) {
  // A sample of rows against the table as printed, plus the shape of the whole.
  const ToughnessRecord expected[] = {
      {0, 20, 0, 0, 0x20},     {1, 5, 0, 0, 0x71},     {4, 750, 120, 0, 0x01}, {10, 4000, 1000, 0, 0x29},
      {11, 10, 2, 0, 0x2b},    {13, 100, 20, 0, 0x21}, {16, 100, 20, 0, 0x20}, {21, 30, 5, 0, 0x39},
      {23, 450, 200, 0, 0x20}, {24, 180, 30, 0, 0x21}, {25, 50, 50, 0, 0x20}, {26, 40, 8, 0, 0x20},
  };
  for (const ToughnessRecord& e : expected) {
    const ToughnessRecord* r = Toughness_FindById(e.Id);
    ASSERT_NE(r, nullptr) << e.Id;
    EXPECT_EQ(r->Health, e.Health) << e.Id;
    EXPECT_EQ(r->Armour, e.Armour) << e.Id;
    EXPECT_EQ(r->Spare, 0) << e.Id;
    EXPECT_EQ(r->ToughnessFlags, e.ToughnessFlags) << e.Id;
  }
  for (int i = 0; i < NumToughnessRecords; ++i) EXPECT_EQ(ToughnessTable[i].Id, i);
  EXPECT_EQ(Toughness_FindById(27), nullptr);
  EXPECT_EQ(Toughness_FindById(-1), nullptr);
}

TEST_F(Hub, PlayerToughnessRowFollowsDifficultyAndSpecies) {
  const struct {
    int difficulty, species, row;
  } cases[] = {{0, 2, 12}, {0, 0, 13}, {0, 1, 14}, {1, 0, 16}, {2, 1, 20}, {3, 2, 21}, {3, 0, 22}, {3, 1, 23}};
  for (const auto& k : cases) EXPECT_EQ(Toughness_PlayerRow(k.difficulty, k.species), k.row);
}

// The frame time a kind's frame function sees, by enemy speed and game kind.
TEST_F(Hub, SlowedEnemyKindsRunWithAScaledFrameTime) {
  static Fixed seen;
  for (int type : {4, 7, 8, 9, 10, 11, 39}) BehaviourTable[type].Frame = [](StrategyBlock*) { seen = FrameTime; };
  const struct {
    int type, marine, vorrak, ozrak, network;
    Fixed frameTime, expected;
  } cases[] = {
      {9, 5, 10, 10, 0, 4096, 2048},   // marine at speed 5: half the frame time
      {7, 5, 10, 10, 0, 4096, 4096},   // the marine setting leaves the Vorrak alone
      {9, 5, 10, 10, 1, 4096, 4096},   // no effect in a network game
      {9, 0, 10, 10, 0, 4096, 1},      // speed 0 runs at the smallest frame time
      {9, -3, 10, 10, 0, 4096, 1},
      {9, 12, 10, 10, 0, 4096, 4096},
      {7, 10, 3, 10, 0, 1000, 299},
      {4, 10, 10, 1, 0, 4096, 409},
      {11, 10, 10, 7, 0, 4096, 2867},  // type 11 follows the Ozrak speed
      {8, 1, 1, 1, 0, 4096, 4096},     // the Mekrax is never slowed
      {10, 1, 1, 1, 0, 4096, 4096},    // nor are civilians
      {9, 1, 10, 10, 0, 5, 1},         // never below 1
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "type " << k.type << " marine " << k.marine);
    EnemySpeedMarine = k.marine;
    EnemySpeedVorrak = k.vorrak;
    EnemySpeedOzrak = k.ozrak;
    Kez.NetworkMode = k.network;
    FrameTime = k.frameTime;
    StrategyBlock sb = {};
    sb.BehaviourType = k.type;
    Behaviour_RunFrame(&sb);
    EXPECT_EQ(seen, k.expected);
    EXPECT_EQ(FrameTime, k.frameTime);
  }
}

// A behaviour pass while objects destroy themselves or others and make new
// ones: each object present when the pass reaches it runs exactly once.
TEST_F(Hub, ObjectsDestroyedOrMadeDuringThePassAreNeitherSkippedNorRunTwice) {
  static std::map<StrategyBlock*, int> runs;
  static std::vector<StrategyBlock*> made;
  static int script;  // what the second object does when it runs, once
  static bool acted;
  runs.clear();
  made.clear();
  BehaviourTable[40].Frame = [](StrategyBlock* sb) {
    ++runs[sb];
    if (sb != ActiveStrategyBlocks[1] || acted) return;
    acted = true;
    switch (script) {
      case 0:  // destroys itself: the last object moves into its place
        StrategyBlock_Destroy(sb);
        break;
      case 1:  // destroys the object that already ran
        StrategyBlock_Destroy(ActiveStrategyBlocks[0]);
        break;
      case 2:  // destroys one not yet run
        StrategyBlock_Destroy(ActiveStrategyBlocks[3]);
        break;
      case 3:  // makes a new object, which joins the same pass
        made.push_back(MakeObject(40));
        break;
    }
  };
  for (script = 0; script < 4; ++script) {
    SCOPED_TRACE(script);
    StrategyBlock_DestroyAll();
    runs.clear();
    made.clear();
    acted = false;
    std::vector<StrategyBlock*> objects;
    for (int i = 0; i < 6; ++i) objects.push_back(MakeObject(40));
    StrategyBlock* doomed = script == 2 ? objects[3] : nullptr;
    Behaviours_RunAll();
    for (StrategyBlock* sb : objects) EXPECT_EQ(runs[sb], sb == doomed ? 0 : 1);
    for (StrategyBlock* sb : made) EXPECT_EQ(runs[sb], 1);
    // A second pass runs exactly those still active.
    runs.clear();
    Behaviours_RunAll();
    EXPECT_EQ(static_cast<int>(runs.size()), NumActiveStrategyBlocks);
    for (auto& r : runs) EXPECT_EQ(r.second, 1);
  }
}

TEST_F(Hub, RunAllClearsTheLiftHandOver) {
  LiftHandOverPending = 1;
  Behaviours_RunAll();
  EXPECT_EQ(LiftHandOverPending, 0);
}

TEST_F(Hub, RequestsSkipNoneAndDestroyedNamesAndReachTheKindsHandler) {
  static std::vector<BehaviourRequest> got;
  got.clear();
  BehaviourTable[60].Request = [](StrategyBlock*, BehaviourRequest r, StrategyBlock*) { got.push_back(r); };
  StrategyBlock* light = MakeObject(60);
  Behaviour_SendRequest(nullptr, 1, nullptr);
  Behaviour_SendRequest(light, 7, nullptr);
  light->ObjectFlags |= ObFlag_DestroyedName;
  Behaviour_SendRequest(light, 1, nullptr);
  light->ObjectFlags &= ~ObFlag_DestroyedName;
  StrategyBlock* noHandler = MakeObject(28);
  Behaviour_SendRequest(noHandler, 1, nullptr);
  EXPECT_EQ(got, (std::vector<BehaviourRequest>{7}));
}

TEST_F(Hub, ARequestSetsAnInanimateObjectsStrength) {
  static int destroyed;
  const struct {
    BehaviourRequest request;
    bool changes;
    Fixed health;
    int32_t integrity;
    int32_t indestructible;
  } cases[] = {
      {0x0303, true, 30 * ONE_FIXED, 300, 0},
      {0x1503, true, 210 * ONE_FIXED, 2100, 1},
      {0x1403, true, 200 * ONE_FIXED, 2000, 0},
      {0x0301, false, 0, 0, 0},  // on without extra bit 0
      {0x0302, false, 0, 0, 0},  // off
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.request);
    StrategyBlock* prop = MakeObject(39);
    auto* data = static_cast<InanimateData*>(AllocMem(sizeof(InanimateData)));
    prop->DataPtr = data;
    prop->Integrity = 0;
    Behaviour_SendRequest(prop, k.request, nullptr);
    EXPECT_EQ(prop->Damage.Health, k.changes ? k.health : 0);
    EXPECT_EQ(prop->Integrity, k.changes ? k.integrity : 0);
    EXPECT_EQ(data->Indestructible, k.indestructible);
  }
  (void)destroyed;
}

TEST_F(Hub, ARequestSetsATrackObjectsRequestedState) {
  const struct {
    BehaviourRequest request;
    int32_t state;
  } cases[] = {
      {0, TrackRequest_Stop}, {6, TrackRequest_Stop},           {1, TrackRequest_Start},
      {3, TrackRequest_StartForwards}, {5, TrackRequest_StartBackwards},
      {7, 99},  // on with extra 3: the state is kept
      {9, 99},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.request);
    StrategyBlock* track = MakeObject(54);
    auto* data = static_cast<TrackObjectData*>(AllocMem(sizeof(TrackObjectData)));
    data->RequestedState = 99;
    track->DataPtr = data;
    Behaviour_SendRequest(track, k.request, nullptr);
    EXPECT_EQ(data->RequestedState, k.state);
  }
}

TEST_F(Hub, DestroyCleansUpFreesTheBlocksAndReturnsTheRecord) {
  static int cleanUps;
  cleanUps = 0;
  BehaviourTable[57].Destroy = [](StrategyBlock*) { ++cleanUps; };
  DynBlock dyn = {};
  StrategyBlock* corpse = MakeObject(57);
  corpse->DataPtr = AllocMem(64);
  corpse->DynPtr = &dyn;
  corpse->DisplayPtr = DisplayBlock_Alloc();
  static DynBlock* returned;
  Flow.DynBlock_Return = [](DynBlock* d) { returned = d; };
  EXPECT_EQ(StrategyBlock_Destroy(corpse), 0);
  EXPECT_EQ(cleanUps, 1);
  EXPECT_EQ(NumActiveDisplayBlocks, 0);
  EXPECT_EQ(returned, &dyn);
  EXPECT_EQ(corpse->BehaviourType, 0);  // cleared: not a level object
  EXPECT_EQ(NumActiveStrategyBlocks, 0);
  EXPECT_EQ(StrategyBlock_Destroy(nullptr), -1);

  // The player's data is the single status record: never freed.
  static char status[8];
  StrategyBlock* player = MakeObject(1);
  player->DataPtr = status;
  EXPECT_EQ(StrategyBlock_Destroy(player), 0);
}

TEST_F(Hub, InitTakesAStaticDynBlockForTheKindsThatNeedOne) {
  static std::vector<int> taken;
  Flow.DynBlock_Take = [](int t) -> DynBlock* {
    taken.push_back(t);
    return nullptr;
  };
  const struct {
    int type, shape;
    bool takes;
  } cases[] = {{16, 3, true}, {16, -1, false}, {46, 0, true}, {46, -1, false}, {22, -1, true},
               {54, -1, true}, {55, 7, true},   {59, -1, true}, {39, 4, false},  {12, 4, false}};
  for (const auto& k : cases) {
    taken.clear();
    StrategyBlock* sb = StrategyBlock_Take();
    sb->ShapeIndex = k.shape;
    Behaviour_Init(sb, k.type, nullptr);
    EXPECT_EQ(sb->BehaviourType, k.type);
    EXPECT_EQ(taken, k.takes ? std::vector<int>{5} : std::vector<int>{}) << k.type;
  }
}

TEST_F(Hub, InitStoresTheSetUpsDataAndOpensNoProximityDoor) {
  BehaviourTable[12].Init = [](StrategyBlock* sb, void*) -> void* {
    static Module door;
    door.Flags = Module_SightPasses | Module_Sky;
    sb->AssociatedModule = &door;
    return AllocMem(8);
  };
  StrategyBlock* sb = StrategyBlock_Take();
  Behaviour_Init(sb, 12, nullptr);
  ASSERT_NE(sb->DataPtr, nullptr);
  EXPECT_EQ(sb->AssociatedModule->Flags, Module_Sky);
  sb->AssociatedModule->SBptr = nullptr;
  FreeMem(sb->DataPtr);  // the fake data is no door's to clean up
  sb->DataPtr = nullptr;
}

TEST_F(Hub, AnAnimatedTextureShapeIsSetUpByTheHub) {
  AnimatedShapeTemplate t = {};
  t.TxAnimSlot = 17;
  t.OwnName.bytes[0] = 'Q';
  StrategyBlock* sb = StrategyBlock_Take();
  Behaviour_Init(sb, 15, &t);
  auto* data = static_cast<AnimatedShapeData*>(sb->DataPtr);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->BehaviourType, 15);
  EXPECT_EQ(sb->Name.bytes[0], 'Q');
  EXPECT_EQ(sb->AssociatedModule, nullptr);  // no module label
  EXPECT_FALSE(sb->ObjectFlags & ObFlag_NoOwnDisplayBlock);

  // Its frame hangs the list built at set-up on a display block without one;
  // its destruction gives the list back.
  TxAnimBlock* list = TxAnimBlock_Alloc();
  data->TxAnimList = list;
  DisplayBlock* block = DisplayBlock_Alloc();
  block->Strategy = sb;
  sb->DisplayPtr = block;
  Behaviour_RunFrame(sb);
  EXPECT_EQ(block->TxAnims, list);
  int freeBefore = TxAnimBlock_NumFree();
  StrategyBlock_Destroy(sb);
  EXPECT_EQ(TxAnimBlock_NumFree(), freeBefore + 1);
  EXPECT_EQ(NumActiveDisplayBlocks, 0);

  // The module lookup leaves the template's label for the next restart.
  std::memcpy(t.ModuleSlot, "\x01\x00\x01\x00", 4);
  StrategyBlock* again = StrategyBlock_Take();
  Behaviour_Init(again, 15, &t);
  EXPECT_EQ(std::memcmp(t.ModuleSlot, "\x01\x00\x01\x00\x00\x00\x00\x00", 8), 0);
}

TEST_F(Hub, IsSwitchedOnAsksTheKindAndIsOffOtherwise) {
  BehaviourTable[16].IsSwitchedOn = [](StrategyBlock*) { return 1; };
  EXPECT_EQ(Behaviour_IsSwitchedOn(MakeObject(16)), 1);
  EXPECT_EQ(Behaviour_IsSwitchedOn(MakeObject(13)), 0);
  EXPECT_EQ(Behaviour_IsSwitchedOn(nullptr), 0);
}

TEST_F(Hub, EveryFiredTypeHasItsShapeName) {
  const std::map<int, const char*> names = {
      {20, "Sntrymuz"}, {29, "missile"}, {27, "Shell"}, {31, "Shell"}, {33, "Shell"}, {34, "Shell"},
      {35, "Shell"},    {36, "Shell"},   {41, "Shell"}, {69, "Shell"}, {70, "Shell"}, {32, "spear"},
      {42, "Flare"},    {43, "Frag"},    {44, "Proxmine"}, {47, "Cluster"}, {48, "Spit"}};
  for (int type = 0; type <= 71; ++type) {
    auto it = names.find(type);
    if (it == names.end())
      EXPECT_EQ(FiredObject_ShapeName(type), nullptr) << type;
    else
      EXPECT_STREQ(FiredObject_ShapeName(type), it->second) << type;
  }
}

// The module-object maker hands out real display blocks.
class FiredObjects : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    Flow.MakeModuleObject = [](Module* d) -> DisplayBlock* {
      d->DisplayPtr = DisplayBlock_Alloc();
      if (d->DisplayPtr) d->DisplayPtr->OwnerModule = d;
      return d->DisplayPtr;
    };
  }
};

TEST_F(FiredObjects, SpawnLinksANamedObjectToItsDisplayBlock) {
  Vector at = {100, -200, 300};
  DisplayBlock* block = FiredObject_Spawn(29, &at);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(NumActiveStrategyBlocks, 1);
  StrategyBlock* sb = ActiveStrategyBlocks[0];
  EXPECT_EQ(sb->BehaviourType, 29);
  EXPECT_EQ(sb->DisplayPtr, block);
  EXPECT_EQ(block->Strategy, sb);
  EXPECT_EQ(block->OwnerModule, nullptr);
  EXPECT_EQ(sb->DisplayTemplate, &ProjectileTemplate);
  EXPECT_EQ(ProjectileTemplate.Position.z, 300);
  EXPECT_FALSE(StrategyBlockName_IsZero(sb->Name));
  EXPECT_TRUE(SpineCalled("ObjectTemplate_SetShapeByName"));
}

TEST_F(FiredObjects, AMuzzleFlashGetsItsLifetimeAndLightButNoName) {
  Vector at = {};
  DisplayBlock* block = FiredObject_Spawn(20, &at);
  ASSERT_NE(block, nullptr);
  StrategyBlock* sb = ActiveStrategyBlocks[0];
  ASSERT_NE(sb->DataPtr, nullptr);
  EXPECT_EQ(*static_cast<Fixed*>(sb->DataPtr), 6553);
  EXPECT_TRUE(SpineCalled("Light_AddObjectEffect"));
  EXPECT_TRUE(StrategyBlockName_IsZero(sb->Name));
  EXPECT_EQ(block->Angles.x, 0);
  EXPECT_EQ(block->Angles.y, 0);
  EXPECT_EQ(block->Angles.z & ~4095, 0);
}

TEST_F(FiredObjects, SpawnRefusesAtThePoolLimitsAndGivesBackAnOrphanedDisplayBlock) {
  Vector at = {};
  while (DisplayBlock_Alloc()) {
  }
  ASSERT_EQ(NumActiveDisplayBlocks, 750);
  EXPECT_EQ(FiredObject_Spawn(27, &at), nullptr);
  EXPECT_FALSE(SpineCalled("MakeModuleObject"));
  InitialiseDisplayBlocks();
  EXPECT_EQ(FiredObject_Spawn(28, &at), nullptr);  // not a fired type

  // Every record taken or held as a destroyed name: fewer than 1000 active.
  StrategyBlock* level = MakeObject(39);
  level->ObjectFlags |= ObFlag_Persistent;
  StrategyBlock_Destroy(level);
  while (StrategyBlock_Take()) {
  }
  ASSERT_EQ(NumActiveStrategyBlocks, 999);
  EXPECT_EQ(FiredObject_Spawn(27, &at), nullptr);
  EXPECT_TRUE(SpineCalled("MakeModuleObject"));
  EXPECT_EQ(NumActiveDisplayBlocks, 0);  // the block made is given back
  StrategyBlock_Return(ActiveStrategyBlocks[0]);
  EXPECT_NE(FiredObject_Spawn(27, &at), nullptr);
  EXPECT_EQ(NumActiveDisplayBlocks, 1);
  EXPECT_EQ(FiredObject_Spawn(27, &at), nullptr);  // none free again
  EXPECT_EQ(NumActiveDisplayBlocks, 1);
}

TEST_F(Hub, TargetNamesResolveToObjectsOrToNone) {
  StrategyBlock* target = MakeObject(60);
  StrategyBlock* prop = MakeObject(39);
  auto* data = static_cast<InanimateData*>(AllocMem(sizeof(InanimateData)));
  data->Notify = static_cast<InanimateNotify*>(AllocMem(sizeof(InanimateNotify)));
  data->Notify->TargetName = target->Name;
  prop->DataPtr = data;
  StrategyBlock* track = MakeObject(54);
  auto* t = static_cast<TrackObjectData*>(AllocMem(sizeof(TrackObjectData)));
  TrackPointRequest entries[2] = {};
  entries[0].TargetName = target->Name;
  entries[1].TargetName.bytes[3] = 9;  // names nothing
  entries[1].Target = target;
  TrackPointRequestList list = {4, 2, entries};
  t->NumPointRequestLists = 1;
  t->PointRequestLists = &list;
  t->DeathTargetName = prop->Name;
  track->DataPtr = t;

  Behaviours_ResolveTargetNames();
  EXPECT_EQ(data->Notify->Target, target);
  EXPECT_EQ(entries[0].Target, target);
  EXPECT_EQ(entries[1].Target, nullptr);
  EXPECT_EQ(t->DeathTarget, prop);
  // The lists live on this stack, not in the track object's own memory.
  t->PointRequestLists = nullptr;
  t->NumPointRequestLists = 0;
}

}  // namespace
