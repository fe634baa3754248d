// Human NPCs: their kinds from the weapon row, the three creators, the
// missions set at start and by requests, near and far, and the save block.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dblocks.h"
#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/PVisible.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/win95/placements.h"
#include "npc/bh_ais_route.h"
#include "npc/bh_gener.h"
#include "npc/bh_marin.h"
#include "npc/marine_weapons.h"
#include "npc/npc_common.h"
#include "support/marine_fixture.h"
#include "support/npc_objects.h"
#include "support/npc_world.h"
#include "win95/mem.h"

namespace marine_record_test {

using npc_test::NpcTestWorld;

// Collects the messages sent to the HUD. It sits outside the fixture because the hook that fills
// it is a lambda without captures, and SetUp empties it for each test.
std::vector<std::string> Shown;

// Five rooms along +z, 1 at 0, 2 at 10000, 3 at 20000, 4 at 30000, 5 a
// low room at 40000.
class MarineTest : public npc_test::MarineFixture {
 protected:
  void BuildRooms(NpcTestWorld& world) override {
    for (int32_t z : {0, 10000, 20000, 30000}) world.AddRoom({0, 0, z});
    // The low room is the one in which NearAndFar expects the NPC to come up crouched.
    world.AddRoom({0, 0, 40000}, {}, Module_Low);
    for (int n = 1; n < 5; ++n) world.Connect(n, n + 1);
    for (int n = 1; n <= 5; ++n) world.Sees(n, n);
    world.Build();
  }
  void SetUp() override {
    MarineFixture::SetUp();
    Shown.clear();
    // Building a std::string from a null pointer is undefined, so a null message is recorded as an
    // empty one.
    Flow.Hud_ShowMessage = [](const char* text) { Shown.push_back(text ? text : ""); };
  }
  static bool Active(const StrategyBlock* sb) {
    // Compares addresses without reading through sb, so it can also be asked about a block that
    // has already been removed.
    for (int i = 0; i < NumActiveStrategyBlocks; ++i)
      if (ActiveStrategyBlocks[i] == sb) return true;
    return false;
  }
  // Relies on new blocks being added at the end of the active list, so it has to be called before
  // something else is created. It returns null when the list is empty.
  static StrategyBlock* Newest() { return NumActiveStrategyBlocks ? ActiveStrategyBlocks[NumActiveStrategyBlocks - 1] : nullptr; }
  // A path and step of -1 mean that the generator has no path. The spawn timer starts at a nonzero
  // value so that a test can see it being reset.
  StrategyBlock* MakeGenerator(Vector at, int32_t path, int32_t step) {
    auto* g = static_cast<GeneratorStatus*>(AllocMem(sizeof(GeneratorStatus)));
    g->Position = at;
    g->PathNumber = path;
    g->PathStart = step;
    g->SpawnTimer = 5 * ONE_FIXED;
    return npc_test::MakeTestObject(21, at, false, g);
  }
};

// ------------------------------------------------------------ kinds, set-up

TEST_F(MarineTest, TheRowMakesTheKind) {
  // The last columns follow the weapon carried, not the row asked for. Row 0 with mission 1 keeps
  // weapon 0 and gets toughness 5 and movement row 2. With mission 4 it carries weapon 9 instead,
  // and gets toughness 0 and movement row 6.
  struct Case {
    int32_t row, mission;
    int32_t carried;
    int toughness, moveRow, android, lastRoundHit;
  } cases[] = {
      {0, 1, 0, 5, 2, 0, 0},   {6, 1, 6, 0, 6, 0, 0},  {12, 1, 12, 26, 6, 1, 0},
      {7, 1, 7, 0, 6, 0, 8},   {0, 4, 9, 0, 6, 0, 0},  {5, 1, 5, 5, 2, 0, 0},
  };
  int named = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " mission " << c.mission);
    char name[9];
    // The NPCs of this loop stay alive together, so each needs its own name. Two letters and six
    // digits make eight characters, and the ninth byte holds the terminator.
    std::snprintf(name, sizeof name, "MA%06d", ++named);
    StrategyBlock* sb = Level(c.row, {0, 0, 0}, c.mission, name);
    ASSERT_NE(sb, nullptr);
    MarineStatus* m = M(sb);
    ASSERT_NE(m->Weapon, nullptr);
    EXPECT_EQ(m->Weapon->Id, c.carried);
    const ToughnessRecord* t = Toughness_FindById(c.toughness);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(sb->Damage.Health, t->Health * ONE_FIXED);
    EXPECT_EQ(m->Android, c.android);
    EXPECT_EQ(m->LastRoundHit, c.lastRoundHit);
    EXPECT_EQ(m->Clip, m->Weapon->ClipSize);
    EXPECT_GE(m->SpeedFactor, 0xE000);
    // The factor is 0xE000 plus a 14-bit draw, which in 16.16 fixed point runs from 0.875 to just
    // under 1.125.
    EXPECT_LE(m->SpeedFactor, 0xE000 + 0x3FFF);
    EXPECT_EQ(m->Speed, Fixed_Mul(m->SpeedFactor, NpcMove_GetRow(c.moveRow)->Speed));
    EXPECT_EQ(m->CreationMark, 30);
    EXPECT_EQ(sb->Integrity, 30);
    EXPECT_EQ(m->Skill, 20000);
    EXPECT_EQ(m->Courage, ONE_FIXED);
    EXPECT_EQ(m->SpareTimer, -1);
    EXPECT_EQ(m->WeaponSound, -1);
    EXPECT_EQ(m->FaceTimer, -1);
    // The first state's entry draws its own delay and stands the NPC idle.
    EXPECT_GE(m->StateTimer, 0x10000);
    // In 16.16 fixed point the delay lies between 1.0 and 1.875.
    EXPECT_LE(m->StateTimer, 0x1E000);
    EXPECT_EQ(m->Model.SequenceType, 7);
    // Compared as two truth values: the section is found exactly when the weapon names one. The
    // elevation check below ties the delta sequence to the weapon's flag in the same way.
    EXPECT_EQ(m->MuzzleSection != nullptr, m->Weapon->MuzzleSection != nullptr);
    EXPECT_EQ(HModel_FindDeltaSequence(&m->Model, "Elevation") != nullptr,
              (m->Weapon->Flags & MarineWeaponFlag_Elevation) != 0);
  }
  // The military movement row at the ends of the factor's range.
  EXPECT_EQ(Fixed_Mul(0xE000, NpcMove_GetRow(2)->Speed), 3500);
  // The row's speed is 4000, since 0.875 of it gives 3500. At the top 73727 / 65536 * 4000 is
  // 4499.9, which is cut to 4499 and not rounded up.
  EXPECT_EQ(Fixed_Mul(0xE000 + 0x3FFF, NpcMove_GetRow(2)->Speed), 4499);
}

TEST_F(MarineTest, ALevelNpcStartsItsMissionOrIsNotMade) {
  // Mission 9 is not a known one and is stored as mission 1, with that mission's first state. The
  // other rows keep the number they were given.
  struct Case {
    int32_t mission, state, storedMission;
  } cases[] = {{0, 0, 0}, {1, 4, 1}, {2, 3, 2}, {3, 0, 3}, {4, 0, 4}, {5, 10, 5}, {6, 1, 6}, {9, 4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mission);
    StrategyBlock* sb = Level(0, {0, 0, 0}, c.mission);
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(M(sb)->Mission, c.storedMission);
    EXPECT_EQ(M(sb)->State, c.state);
    EXPECT_EQ(M(sb)->PreviousState, 0);
    StrategyBlock_Destroy(sb);
  }
  // The bottle-less scientist rows name a model file no level loads: the
  // NPC would have nothing to draw.
  EXPECT_EQ(Level(15), nullptr);
  EXPECT_EQ(Level(99), nullptr);
  // A refused creation must leave nothing behind in the active list, neither for the unloaded
  // model nor for a row that does not exist.
  EXPECT_EQ(NumActiveStrategyBlocks, 0);
  Kez.NetworkMode = 1;
  EXPECT_EQ(Level(0), nullptr);
  EXPECT_EQ(NumActiveStrategyBlocks, 0);
  Kez.NetworkMode = 0;
  // Type 10 is set up the same way.
  StrategyBlock* civilian = Level(6, {0, 0, 0}, 1, "MA000009", 10);
  ASSERT_NE(civilian, nullptr);
  EXPECT_EQ(M(civilian)->State, MarineState_Approach);
}

// ------------------------------------------------------------------- bots

TEST_F(MarineTest, ConsoleBotsTakeTheChosenRowOrSayWhyNot) {
  w.AddPlayer({0, 0, -1500});
  // Choice n stands for row n - 1, because choice 0 is taken by the random pick.
  for (auto [choice, row] : std::vector<std::pair<int, int>>{{1, 0}, {12, 11}, {19, 18}}) {
    SCOPED_TRACE(choice);
    Shown.clear();
    const int before = NumActiveStrategyBlocks;
    Console_CreateMarineBot(choice);
    ASSERT_EQ(Shown, std::vector<std::string>{"MARINEBOT CREATED"});
    ASSERT_EQ(NumActiveStrategyBlocks, before + 1);
    StrategyBlock* bot = Newest();
    EXPECT_EQ(M(bot)->Weapon->Id, row);
    // The player stands at z -1500 and the bot is placed 2000 ahead of it, which gives 500 and is
    // still inside room 1.
    EXPECT_EQ(bot->DynPtr->Position.z, 500);
    EXPECT_NE(bot->DisplayPtr, nullptr);
    EXPECT_EQ(M(bot)->Mission, MarineMission_Wander);
    EXPECT_EQ(M(bot)->State, MarineState_Approach);
    EXPECT_EQ(M(bot)->PathId, -1);
    StrategyBlock_Destroy(bot);
  }
  Shown.clear();
  // Choice 16 is row 15, whose model is not loaded. The player's place is fine here, so the model
  // is the only reason to refuse.
  Console_CreateMarineBot(16);
  EXPECT_EQ(Shown, std::vector<std::string>{"FAILED TO CREATE BOT: NO HMODEL"});
  EXPECT_EQ(NumActiveStrategyBlocks, 1);  // the player alone

  // Outside every room.
  PlayerDisplayBlock->Strategy->DynPtr->Position = {0, 0, 5000};
  Shown.clear();
  Console_CreateMarineBot(1);
  // From z 5000 the same lead of 2000 gives 7000, which lies between the rooms about 0 and 10000.
  EXPECT_EQ(Shown, std::vector<std::string>{"FAILED TO CREATE BOT: MODULE CONTAINMENT FAILURE"});
  EXPECT_EQ(NumActiveStrategyBlocks, 1);

  // The player is still outside the rooms, yet the message is the multiplayer one, so the game
  // mode is checked before the place.
  Kez.NetworkMode = 1;
  Shown.clear();
  Console_CreateMarineBot(1);
  EXPECT_EQ(Shown, std::vector<std::string>{"NO MARINEBOTS IN MULTIPLAYER MODE"});
  EXPECT_EQ(NumActiveStrategyBlocks, 1);
}

TEST_F(MarineTest, ARandomBotChoiceFollowsItsBands) {
  struct Case {
    // Both ends of each band are listed. Row 2 takes 8192 of the 65536 draws, row 1 takes 13653,
    // and rows 0 and 6 take about a third each.
    int32_t r, row;
  } cases[] = {{0, 2}, {8191, 2}, {8192, 1}, {21844, 1}, {21845, 0}, {43689, 0}, {43690, 6}, {65535, 6}};
  // The draw is passed in as an argument, so the bands can be checked without seeding the
  // generator.
  for (const Case& c : cases) EXPECT_EQ(Marine_RandomBotRow(c.r), c.row) << c.r;
  w.AddPlayer({0, 0, -1500});
  Console_CreateMarineBot(0);
  ASSERT_EQ(Shown, std::vector<std::string>{"MARINEBOT CREATED"});
  const int32_t row = M(Newest())->Weapon->Id;
  // The draw inside the console call is not fixed here, so each row the bands can give is
  // accepted.
  EXPECT_TRUE(row == 0 || row == 1 || row == 2 || row == 6) << row;
}

TEST_F(MarineTest, ABotOverTheNearLimitIsAnnouncedButGoesAtTheFramesEnd) {
  w.AddPlayer({0, 0, -1500});
  StrategyBlock* generator = MakeGenerator({0, 0, 10000}, -1, -1);
  auto* g = static_cast<GeneratorStatus*>(generator->DataPtr);
  // Eight NPCs fill the near limit without one of them being marked. They stand 400 apart in x,
  // from -1500 to 1300, and each has its own name.
  for (int i = 0; i < 8; ++i) {
    char name[9];
    std::snprintf(name, sizeof name, "MA%06d", i + 10);
    StrategyBlock* sb = Level(0, {-1500 + 400 * i, 0, 1000}, 1, name);
    ASSERT_NE(sb, nullptr);
    // The room is filled in by hand before the NPC is made near.
    sb->containingModule = w.Room(1);
    Marine_MakeNear(sb);
    EXPECT_FALSE(sb->ObjectFlags & ObFlag_DestroyAtFrameEnd);
  }
  // Filling the limit exactly does not touch the generator. Only the NPC beyond it does, as the
  // check for 0 below shows.
  EXPECT_EQ(g->SpawnTimer, 5 * ONE_FIXED);
  Console_CreateMarineBot(1);
  EXPECT_EQ(Shown, std::vector<std::string>{"MARINEBOT CREATED"});
  StrategyBlock* bot = Newest();
  EXPECT_NE(bot->DisplayPtr, nullptr);
  // The ninth NPC is made completely, display block included, and then marked. That is why the
  // console still reports success. Removal waits for StrategyBlock_RemoveMarked, so the pointer
  // stays usable until then.
  EXPECT_TRUE(bot->ObjectFlags & ObFlag_DestroyAtFrameEnd);
  EXPECT_EQ(g->SpawnTimer, 0);
  StrategyBlock_RemoveMarked();
  EXPECT_FALSE(Active(bot));
}

// ---------------------------------------------------------------- generator

TEST_F(MarineTest, AGeneratedMarineWandersOrFollowsTheGeneratorsPath) {
  StrategyBlock* plain = MakeGenerator({0, 0, 10000}, -1, -1);
  Generator_CreateMarine(plain, 0);
  StrategyBlock* sb = Newest();
  ASSERT_EQ(sb->BehaviourType, 9);
  EXPECT_EQ(M(sb)->Mission, MarineMission_Wander);
  EXPECT_EQ(M(sb)->State, MarineState_Approach);
  EXPECT_EQ(M(sb)->Generator, plain);
  // The room comes from the generator's position: z 10000 is the centre of room 2. The new NPC is
  // far at first and has no display block.
  EXPECT_EQ(sb->containingModule, w.Room(2));
  EXPECT_EQ(sb->DisplayPtr, nullptr);

  // The path number and starting step are handed on as they are, to become the NPC's path id and
  // path step.
  StrategyBlock* pathed = MakeGenerator({0, 0, 20000}, 1, 2);
  Generator_CreateMarine(pathed, 2);
  sb = Newest();
  EXPECT_EQ(M(sb)->Mission, MarineMission_Pathfinder);
  EXPECT_EQ(M(sb)->State, MarineState_Pathfinding);
  EXPECT_EQ(M(sb)->PathId, 1);
  EXPECT_EQ(M(sb)->PathStep, 2);

  // Unarmed: it waits, path or not.
  Generator_CreateMarine(pathed, 9);
  EXPECT_EQ(M(Newest())->Mission, MarineMission_Noncombatant);
  EXPECT_EQ(M(Newest())->State, MarineState_Wait);

  StrategyBlock* outside = MakeGenerator({0, 0, 5000}, -1, -1);
  const int before = NumActiveStrategyBlocks;
  Generator_CreateMarine(outside, 0);
  // Unlike the console, the generator does make an NPC outside the rooms, but marks it for removal
  // at the end of the frame. The count therefore rises by one.
  ASSERT_EQ(NumActiveStrategyBlocks, before + 1);
  EXPECT_TRUE(Newest()->ObjectFlags & ObFlag_DestroyAtFrameEnd);

  Kez.NetworkMode = 1;
  Generator_CreateMarine(plain, 0);
  // The count is the same as after the previous step, so in network mode no block is made at all,
  // not even a marked one.
  EXPECT_EQ(NumActiveStrategyBlocks, before + 1);
  Kez.NetworkMode = 0;
}

// ----------------------------------------------------------------- requests

TEST_F(MarineTest, ARequestSetsAMissionUnlessTheNpcIsBusy) {
  // Both paths run through the same two rooms, so the path id is the only thing that tells them
  // apart.
  AIModule* steps[2] = {w.AI(1), w.AI(3)};
  AIPath paths[2] = {{2, steps}, {2, steps}};
  AIPaths = paths;
  NumAIPaths = 2;
  // Bit 0 switches the request on, the mission code starts at bit 7 and the path number at bit 15.
  // For example, request(4, 1) is 1 + 512 + 32768 = 33281. The codes are not the level's mission
  // numbers: code 4 starts path following, which a level NPC gets from mission 5.
  auto request = [](int code, int path) { return 1 | (code << 7) | (path << 15); };
  StrategyBlock* sb = Level(0, {0, 0, 10000}, 1);
  ASSERT_NE(sb, nullptr);
  // The NPC was made in room 2. Its room and start position are both moved to room 3, so the home
  // module expected below is that of room 3.
  sb->containingModule = w.Room(3);
  M(sb)->StartPosition = {0, 0, 20000};

  Marine_OnRequest(sb, 1, request(2, 0));
  EXPECT_EQ(M(sb)->Mission, MarineMission_Guard);
  EXPECT_EQ(M(sb)->State, MarineState_Sentry);
  EXPECT_EQ(M(sb)->HomeAIModule, w.AI(3));

  Marine_OnRequest(sb, 1, request(4, 1));
  EXPECT_EQ(M(sb)->Mission, MarineMission_Pathfinder);
  EXPECT_EQ(M(sb)->State, MarineState_Pathfinding);
  EXPECT_EQ(M(sb)->PathId, 1);
  // Step 1 of the path is room 3, where the NPC stands, so it joins the path there instead of
  // walking back to step 0.
  EXPECT_EQ(M(sb)->PathStep, 1);
  // A path beyond the level's has no step.
  Marine_OnRequest(sb, 1, request(4, 200));
  EXPECT_EQ(M(sb)->PathId, 200);
  EXPECT_EQ(M(sb)->PathStep, -1);

  Marine_OnRequest(sb, 1, request(3, 0));
  EXPECT_EQ(M(sb)->Mission, MarineMission_LocalGuard);
  // Leaving the path mission also drops the path id, here 200 from the request before.
  EXPECT_EQ(M(sb)->PathId, -1);
  Marine_OnRequest(sb, 1, request(7, 0));
  EXPECT_EQ(M(sb)->Mission, MarineMission_WanderWhenNear);
  Marine_OnRequest(sb, 1, request(1, 0));
  EXPECT_EQ(M(sb)->Mission, MarineMission_Wander);

  // Off, bit 0 clear, a noncombatant or a burning NPC: nothing changes.
  Marine_OnRequest(sb, 0, request(2, 0));
  // The first call has the state argument off with a valid request, the second has it on but bit 0
  // cleared. Each alone is enough for the request to be ignored.
  Marine_OnRequest(sb, 1, request(2, 0) & ~1);
  EXPECT_EQ(M(sb)->Mission, MarineMission_Wander);
  for (int32_t busy : {MarineMission_Noncombatant, MarineMission_OnFire}) {
    M(sb)->Mission = busy;
    // An arbitrary mark: a request that went through would run an entry and overwrite it.
    M(sb)->State = 7;
    Marine_OnRequest(sb, 1, request(2, 0));
    EXPECT_EQ(M(sb)->Mission, busy);
    EXPECT_EQ(M(sb)->State, 7);
  }
  // The paths live on this function's stack, so the global pointer is cleared before they go out
  // of scope.
  AIPaths = nullptr;
  NumAIPaths = 0;
}

// ------------------------------------------------------------- near and far

TEST_F(MarineTest, NearAndFar) {
  StrategyBlock* sb = Level(0, {0, 0, 40000}, 0);
  ASSERT_NE(sb, nullptr);
  sb->containingModule = w.Room(5);
  // Nonzero on purpose, so that the check at the end can see the point being cleared when the NPC
  // becomes near.
  M(sb)->FirePoint = {1, 2, 3};
  Marine_MakeNear(sb);
  ASSERT_NE(sb->DisplayPtr, nullptr);
  // The display block points at the model inside the NPC's own status and holds no copy, so the
  // status must outlive it.
  EXPECT_EQ(sb->DisplayPtr->HModel, &M(sb)->Model);
  EXPECT_EQ(sb->DisplayPtr->MinY, -1200);
  EXPECT_EQ(sb->DisplayPtr->MaxX, 450);
  EXPECT_EQ(sb->DisplayPtr->MinZ, -450);
  EXPECT_EQ(sb->DisplayPtr->Radius, 1000);
  // The crouch comes from the low room. The NPC was created with mission 0, which becomes Wander
  // on the change to near.
  EXPECT_EQ(M(sb)->Crouched, 1);
  EXPECT_EQ(M(sb)->Mission, MarineMission_Wander);
  EXPECT_EQ(M(sb)->FallSpeed, -1);
  EXPECT_EQ(M(sb)->FirePoint.x, 0);

  // A dying NPC that goes far is not kept on as a far one: it loses its display block and is
  // marked for removal.
  M(sb)->State = MarineState_Dying;
  Marine_MakeFar(sb);
  EXPECT_EQ(sb->DisplayPtr, nullptr);
  EXPECT_TRUE(sb->ObjectFlags & ObFlag_DestroyAtFrameEnd);
}

// --------------------------------------------------------------------- save

std::vector<uint8_t> SaveOf(StrategyBlock* sb) {
  // Emptied first, so that the bytes returned belong to this object alone.
  SaveBuffer_Empty();
  // A behaviour without a save function writes nothing and gives an empty vector, which the
  // civilian check at the end relies on.
  Behaviour_Functions(sb->BehaviourType).Save ? Behaviour_Functions(sb->BehaviourType).Save(sb) : void();
  // Returned as a copy, because the next call reuses the buffer.
  return std::vector<uint8_t>(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
}
int32_t I32At(const std::vector<uint8_t>& b, int at) {
  int32_t v;
  // Copying the bytes avoids a read through a misaligned or wrongly typed pointer.
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void PutI32(std::vector<uint8_t>& b, int at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
void LoadAll(const std::vector<uint8_t>& bytes) {
  // The buffer stays set while Marine_Load runs, since a model block follows the NPC's own block
  // in the same bytes.
  SaveLoad_SetBuffer(bytes.data(), bytes.size());
  int32_t size = 0;
  const uint8_t* block = SaveBlock_TakeNext(2, &size);
  ASSERT_NE(block, nullptr);
  Marine_Load(block);
  // The bytes belong to the caller, so the loader must not keep pointing at them after this
  // returns.
  SaveLoad_SetBuffer(nullptr, 0);
}

TEST_F(MarineTest, TheSaveBlockHoldsEachFieldAtItsOffset) {
  StrategyBlock* player = w.AddPlayer({0, 0, -1500});
  StrategyBlock* generator = MakeGenerator({0, 0, 10000}, -1, -1);
  // Names are eight bytes without a terminator, so they are copied and compared by length.
  std::memcpy(generator->Name.bytes, "GEN00001", 8);
  StrategyBlock* sb = Level(5, {0, 0, 1000}, 2, "MA000001");
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  m->Target = player;
  m->TargetName = player->Name;
  m->Generator = generator;
  m->HomeAIModule = w.AI(3);
  m->Courage = 0x12345;
  m->SpottedCounted = 1;
  // The index and the three coordinates all differ, so a field written one slot off would show.
  // The index lands at 156 and the last coordinate at 168.
  m->Route = {4, {7, 8, 9}};
  m->FirePoint = {10, 11, 12};

  const std::vector<uint8_t> b = SaveOf(sb);
  ASSERT_GE(b.size(), size_t(MarineSave::Size));
  EXPECT_EQ(I32At(b, 0), 2);
  EXPECT_EQ(I32At(b, 4), 648);
  EXPECT_EQ(I32At(b, 8), 9);
  EXPECT_EQ(std::memcmp(b.data() + 12, "MA000001", 8), 0);
  EXPECT_EQ(I32At(b, 20), 30);
  EXPECT_EQ(I32At(b, 28), 5);
  EXPECT_EQ(I32At(b, 32), MarineState_Sentry);
  EXPECT_EQ(I32At(b, 40), MarineMission_Guard);
  EXPECT_EQ(I32At(b, 48), 0);
  EXPECT_EQ(I32At(b, 52), 1000);
  EXPECT_EQ(I32At(b, 64), 2000);
  EXPECT_EQ(I32At(b, 68), m->Speed);
  EXPECT_EQ(I32At(b, 76), m->SpeedFactor);
  EXPECT_EQ(I32At(b, 84), -1);
  EXPECT_EQ(I32At(b, 124), -1);  // path id
  EXPECT_EQ(I32At(b, 132), m->StateTimer);
  EXPECT_EQ(I32At(b, 140), 10);
  EXPECT_EQ(I32At(b, 156), 4);
  EXPECT_EQ(I32At(b, 168), 9);
  // From offset 180 on the fields are consecutive four-byte words. Word 6 is at 204, word 10 at
  // 220 and word 11 at 224.
  EXPECT_EQ(I32At(b, 180 + 6 * 4), m->Clip);
  EXPECT_EQ(I32At(b, 180 + 10 * 4), 20000);
  EXPECT_EQ(I32At(b, 180 + 11 * 4), 0x12345);
  EXPECT_EQ(I32At(b, 180 + 17 * 4), -1);
  EXPECT_EQ(I32At(b, 180 + 18 * 4), 1);
  EXPECT_EQ(I32At(b, 256), -1);
  // References are saved in a form that outlives the pointers: the home module as its index, the
  // target and the generator by their names.
  EXPECT_EQ(I32At(b, 264), 3);
  EXPECT_EQ(std::memcmp(b.data() + 272, player->Name.bytes, 8), 0);
  EXPECT_EQ(std::memcmp(b.data() + 280, "GEN00001", 8), 0);
  EXPECT_EQ(I32At(b, 288), 5);
  EXPECT_EQ(I32At(b, 292), 30);
  EXPECT_EQ(I32At(b, 296), sb->Damage.Health);
  // The dynamics block is stored whole from offset 312. Adding 8 to the offset of its position
  // skips x and y and reaches z.
  EXPECT_EQ(I32At(b, 312 + int(offsetof(DynBlock, Position)) + 8), 1000);
  for (int i = 480; i < 488; ++i) EXPECT_EQ(b[size_t(i)], 0) << i;
  // A model block follows.
  EXPECT_GT(b.size(), size_t(648));
  // The second block starts right where the first ends, at 648, and opens with its own type
  // number.
  EXPECT_EQ(I32At(b, 648), 5);
}

TEST_F(MarineTest, EveryRowRoundTripsByteForByte) {
  int named = 0;
  for (int32_t id : npc_test::MarineRowIds()) {
    // The model of these rows is not loaded, so Level would return null for them.
    if (id == 15 || id == 16) continue;
    SCOPED_TRACE(id);
    char name[9];
    std::snprintf(name, sizeof name, "MA%06d", ++named);
    StrategyBlock* sb = Level(id, {0, 0, 0}, 1, name);
    ASSERT_NE(sb, nullptr);
    const std::vector<uint8_t> before = SaveOf(sb);
    MarineStatus* m = M(sb);
    // Fields are spoiled after the save, so one that the load does not restore shows up as a
    // difference in the second save.
    m->State = 13;
    m->Clip = 1234;
    m->Courage = 3;
    m->StateTimer = 1;
    m->Face = 7;
    m->Weapon = MarineWeapon_Find(9);
    sb->DynPtr->Position.x += 77;
    sb->Damage.Health = 1;
    LoadAll(before);
    EXPECT_EQ(SaveOf(sb), before);
    // The weapon is held as a pointer and saved as an id, so the load has to look it up again. The
    // status is updated in place, which keeps m valid.
    EXPECT_EQ(m->Weapon->Id, id);
  }
}

TEST_F(MarineTest, ALoadRecreatesAMissingNpcAndRefusesBadBlocks) {
  StrategyBlock* target = npc_test::MakeTestObject(21, {0, 0, 0}, false);
  std::memcpy(target->Name.bytes, "TARGET01", 8);
  StrategyBlock* sb = Level(2, {0, 0, 10000}, 1, "MA000005");
  ASSERT_NE(sb, nullptr);
  std::memcpy(M(sb)->DeathTargetName.bytes, "TARGET01", 8);
  // The death target is given by name alone, and this call turns the name into the pointer.
  Marine_ResolveTargets(sb);
  EXPECT_EQ(M(sb)->DeathTarget, target);
  const std::vector<uint8_t> saved = SaveOf(sb);
  // With the NPC gone, the load cannot update it in place and has to create it from the saved
  // weapon, name and position.
  StrategyBlock_Destroy(sb);
  const StrategyBlockName name{{'M', 'A', '0', '0', '0', '0', '0', '5'}};
  LoadAll(saved);
  StrategyBlock* again = StrategyBlock_FindByName(name);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->BehaviourType, 9);
  EXPECT_EQ(M(again)->Weapon->Id, 2);
  EXPECT_TRUE(StrategyBlockName_IsZero(M(again)->DeathTargetName));
  Marine_ResolveTargets(again);
  EXPECT_EQ(M(again)->DeathTarget, nullptr);
  // The saves match although the death target's name was set in one and is zero in the other, so
  // the block does not carry that name.
  EXPECT_EQ(SaveOf(again), saved);

  const std::vector<uint8_t> now = SaveOf(again);
  struct Bad {
    // Each row spoils one field of an otherwise good block: the size, the weapon id in three ways,
    // and the mass.
    const char* what;
    int at;
    int32_t value;
  } bad[] = {{"size 647", 4, 647},
             {"no weapon", MarineSave::WeaponId, -1},
             {"the end row", MarineSave::WeaponId, 19},
             {"weapon 99", MarineSave::WeaponId, 99},
             {"mass 0", MarineSave::Dynamics + int(offsetof(DynBlock, Mass)), 0}};
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = saved;
    // A different mission is planted as well. If a load stopped halfway instead of refusing the
    // block outright, this change would show in the save.
    PutI32(b, MarineSave::Mission, 3);
    PutI32(b, c.at, c.value);
    SaveLoad_SetBuffer(b.data(), b.size());
    // The block goes straight to Marine_Load, so it is the loader's own checks that have to refuse
    // it.
    Marine_Load(b.data());
    SaveLoad_SetBuffer(nullptr, 0);
    EXPECT_EQ(SaveOf(again), now);
  }
  // A missing NPC of a bad block is not made either.
  StrategyBlock_Destroy(again);
  const int before = NumActiveStrategyBlocks;
  std::vector<uint8_t> b = saved;
  PutI32(b, MarineSave::WeaponId, 19);
  LoadAll(b);
  EXPECT_EQ(NumActiveStrategyBlocks, before);

  // Another kind of object under the name is left alone.
  StrategyBlock* civilian = Level(6, {0, 0, 0}, 1, "MA000005", 10);
  ASSERT_NE(civilian, nullptr);
  EXPECT_TRUE(SaveOf(civilian).empty());
  const int32_t mission = M(civilian)->Mission;
  LoadAll(saved);
  EXPECT_EQ(civilian->BehaviourType, 10);
  EXPECT_EQ(M(civilian)->Weapon->Id, 6);
  EXPECT_EQ(M(civilian)->Mission, mission);
  // The one extra block is the civilian itself: the load neither changed it nor made a second NPC
  // under the same name.
  EXPECT_EQ(NumActiveStrategyBlocks, before + 1);
}

}  // namespace marine_record_test
