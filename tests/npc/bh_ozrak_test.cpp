// The Ozrak creature: its three kinds and creators, near and far, the time
// factor of its sequences, its save block, its target search, its
// reaction to damage and its death into a corpse.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "../kez/support/game_sounds.h"
#include "../kez/support/level_fixture.h"
#include "chunkfile/chunkfile.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/shapelist.h"
#include "frontend/cheatmodes.h"
#include "kez/bh_corpse.h"
#include "kez/bh_dispatch.h"
#include "kez/damage.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/hmodel.h"
#include "kez/hmodel_save.h"
#include "kez/PVisible.h"
#include "kez/savegame.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/shapeload.h"
#include "kez/win95/shapenames.h"
#include "npc/bh_gener.h"
#include "npc/bh_near.h"
#include "npc/bh_ozrak.h"
#include "npc/npc_sequences.h"
#include "platform/frametimer.h"
#include "support/npc_objects.h"
#include "support/npc_world.h"
#include "support/ozrak_fixture.h"
#include "test_support.h"
#include "win95/levelpool.h"
#include "win95/mem.h"

namespace ozrak_record_test {

using npc_test::NpcTestWorld;

// Messages the game would have shown on the screen, in order. SetUp empties it and installs the
// recorder.
std::vector<std::string> Shown;

// Rooms along +z, each seen from room 1 but room 5: 1 at 0, 2 at 10000,
// 3 at 30000, 4 at 65536, 5 at 20000.
void BuildRooms(NpcTestWorld& w) {
  // Numbers follow the order of adding, not the place, so room 5 lies between rooms 2 and 3. The
  // connections below follow the places instead: 1, 2, 5, 3, 4.
  for (int32_t z : {0, 10000, 30000, 65536, 20000}) w.AddRoom({0, 0, z});
  w.Connect(1, 2);
  w.Connect(2, 5);
  w.Connect(5, 3);
  w.Connect(3, 4);
  // Sight from room 1 includes room 1 itself and leaves out room 5, which gives the search test
  // prey that is near but out of sight.
  for (int n : {1, 2, 3, 4}) w.Sees(1, n);
  for (int n = 2; n <= 5; ++n) w.Sees(n, n);
  w.Build();
}

// The tests use the fixture's Level to make a creature as a level load does, far and without a
// display block, and Near or Ozrak_MakeNear for one that is close and drawn. O gives the
// creature's own status record.
class OzrakTest : public npc_test::OzrakFixture {
 protected:
  void BuildRooms(NpcTestWorld& world) override { ozrak_record_test::BuildRooms(world); }
  void SetUp() override {
    OzrakFixture::SetUp();
    Shown.clear();
    // A null text is stored as an empty string, since a std::string cannot be built from a null
    // pointer.
    Flow.Hud_ShowMessage = [](const char* text) { Shown.push_back(text ? text : ""); };
  }
  static int Active(const StrategyBlock* sb) {
    for (int i = 0; i < NumActiveStrategyBlocks; ++i)
      if (ActiveStrategyBlocks[i] == sb) return 1;
    return 0;
  }
};

// ------------------------------------------------------------ kinds, set-up

TEST_F(OzrakTest, EachKindStartsWithItsToughnessMassAndSpeed) {
  // The speeds carry truncation with them. 12000 * 52428 / 65536 is 9599.85 and becomes 9599, and
  // the same factor applied to 9599 gives 7679. Likewise 11519 gives 9215. Rounding at any step
  // would break these exact values.
  struct Case {
    int32_t kind;
    Fixed health;
    int32_t mass, setUpSpeed, nearSpeed;
  } cases[] = {{0, 30 * ONE_FIXED, 160, 12000, 12000},
               {1, 200 * ONE_FIXED, 200, 9599, 7679},
               {2, 150 * ONE_FIXED, 250, 11519, 9215}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    StrategyBlock* sb = Level(c.kind);
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(sb->Damage.Health, c.health);
    EXPECT_EQ(sb->DynPtr->Mass, c.mass);
    EXPECT_EQ(O(sb)->MaxSpeed, c.setUpSpeed);
    EXPECT_EQ(O(sb)->State, OzrakState_Waiting);
    EXPECT_EQ(O(sb)->MayClimb, c.kind != 2);
    EXPECT_EQ(O(sb)->CreationMark, 30);
    EXPECT_EQ(sb->Integrity, 30);
    EXPECT_NE(HModel_FindDeltaSequence(&O(sb)->Model, "HitDelta"), nullptr);
    // Coming near makes the display block and works out the speed again, so the speed is checked
    // before and after.
    Ozrak_MakeNear(sb);
    ASSERT_NE(sb->DisplayPtr, nullptr);
    EXPECT_EQ(O(sb)->MaxSpeed, c.nearSpeed);
    EXPECT_EQ(sb->DisplayPtr->MinY, -900);
    EXPECT_EQ(sb->DisplayPtr->MaxX, 450);
    EXPECT_EQ(sb->DisplayPtr->Radius, 1000);
  }
  StrategyBlock* warden = Level(2, {500, 0, 0}, 0, "OZ000002");
  O(warden)->Crouched = 1;
  // The stance counts when the speed is worked out, not when it is set, so the call must follow
  // the change to Crouched.
  Ozrak_RunSpeed(warden);
  EXPECT_EQ(O(warden)->MaxSpeed, 15358);
}

TEST_F(OzrakTest, ADormantLevelCreatureLiesInItsPoseAndWakesOnARequest) {
  StrategyBlock* sb = Level(0, {0, 0, 0}, 1);
  ASSERT_NE(sb, nullptr);
  EXPECT_EQ(O(sb)->State, OzrakState_Dormant);
  EXPECT_EQ(O(sb)->Model.SequenceType, 2);
  EXPECT_EQ(O(sb)->Model.SequenceSubtype, 22);
  // The dormant pose is in place from the start and is read as the current sequence. The wake-up
  // is blended in, so it is found among the fields for what follows the blend.
  Behaviour_SendRequest(sb, 0, nullptr);
  EXPECT_EQ(O(sb)->State, OzrakState_Awakening);
  EXPECT_EQ(O(sb)->Model.AfterTweenSubtype, 23);
  EXPECT_FALSE(O(sb)->Model.Flags & HModelFlag_LoopAfterTween);
}

TEST_F(OzrakTest, CheatModeOneTakesTheLeftThigh) {
  // The cheat is applied while the creature is made, so the mode has to be set before Level is
  // called.
  ActiveCheatMode = 1;
  StrategyBlock* sb = Level(0);
  ASSERT_NE(sb, nullptr);
  // Two wound bits are set at once, 0x100000 and 0x40000. Health falls from 30 to 10 and the speed
  // from 12000 to just under a third of it.
  EXPECT_EQ(O(sb)->WoundFlags, 0x140000u);
  EXPECT_EQ(sb->Damage.Health, 10 * ONE_FIXED);
  EXPECT_EQ(O(sb)->MaxSpeed, 3999);
  HModelSection* thigh = HModel_FindSectionByName(O(sb)->Model.SectionRoot, "left thigh");
  // Either outcome will do: the section is gone from the tree, or it is still there and marked as
  // cut off.
  EXPECT_TRUE(!thigh || (thigh->Flags & HSectionFlag_CutOff));
}

TEST_F(OzrakTest, ANetworkGameHasLevelCreaturesOnlyWithTheNpcFlag) {
  // In a network game the refusal must come before a strategy block is taken, which the count of 0
  // confirms.
  Kez.NetworkMode = 1;
  EXPECT_EQ(Level(0), nullptr);
  EXPECT_EQ(NumActiveStrategyBlocks, 0);
  Kez.StateFlags |= NetworkGameHasNpcs;
  StrategyBlock* sb = Level(0);
  ASSERT_NE(sb, nullptr);
  // In a network game the creature does not keep the name the level gave it.
  EXPECT_NE(std::memcmp(sb->Name.bytes, "OZ000001", 8), 0);
  Kez.NetworkMode = 0;
  Kez.StateFlags = 0;
}

TEST_F(OzrakTest, ANinthNearCreatureIsMarkedButDrawnThatFrame) {
  // The generator is there for its timer alone: the ninth creature must set it from 5.0 to 0,
  // while the first eight leave it as it was.
  auto* g = static_cast<GeneratorStatus*>(AllocMem(sizeof(GeneratorStatus)));
  g->SpawnTimer = 5 * ONE_FIXED;
  StrategyBlock* generator = npc_test::MakeTestObject(21, {0, 0, 10000}, false, g);
  for (int i = 0; i < 8; ++i) {
    char name[9];
    // Two letters and six digits fill the eight bytes of a name; the ninth byte of the buffer
    // holds the terminator.
    std::snprintf(name, sizeof name, "OZ%06d", i + 10);
    StrategyBlock* sb = Level(0, {-1500 + 400 * i, 0, 0}, 0, name);
    ASSERT_NE(sb, nullptr);
    Ozrak_MakeNear(sb);
    EXPECT_FALSE(sb->ObjectFlags & ObFlag_DestroyAtFrameEnd);
  }
  EXPECT_EQ(g->SpawnTimer, 5 * ONE_FIXED);
  StrategyBlock* ninth = Level(1, {0, 0, 1500}, 0, "OZ000099");
  Ozrak_MakeNear(ninth);
  // Being over the limit of eight does not undo the change to near: the creature has its display
  // block and goes at the end of the frame.
  EXPECT_TRUE(ninth->ObjectFlags & ObFlag_DestroyAtFrameEnd);
  EXPECT_NE(ninth->DisplayPtr, nullptr);
  EXPECT_EQ(g->SpawnTimer, 0);
  (void)generator;
}

TEST_F(OzrakTest, AGeneratedCreatureHuntsFromTheGeneratorsPlace) {
  auto* g = static_cast<GeneratorStatus*>(AllocMem(sizeof(GeneratorStatus)));
  g->Position = {0, 0, 10000};
  StrategyBlock* generator = npc_test::MakeTestObject(21, g->Position, false, g);
  const int before = NumActiveStrategyBlocks;
  Generator_CreateOzrak(generator, 1);
  ASSERT_EQ(NumActiveStrategyBlocks, before + 1);
  // New blocks go on the end of the active list, so the old count is the index of the new
  // creature.
  StrategyBlock* sb = ActiveStrategyBlocks[before];
  EXPECT_EQ(sb->BehaviourType, 4);
  EXPECT_EQ(O(sb)->State, OzrakState_Hunting);
  EXPECT_EQ(O(sb)->Generator, generator);
  EXPECT_EQ(sb->DisplayPtr, nullptr);
  // The creature's module is looked up from the position, 10000, which lies in room 2. Being far,
  // it has no display block yet.
  EXPECT_EQ(sb->containingModule, w.Room(2));
  // A generator outside every module makes nothing.
  g->Position = {0, 0, 5000};
  Generator_CreateOzrak(generator, 0);
  // The position is read from the generator's status and not from its strategy block: changing the
  // status alone is enough to stop the creation.
  EXPECT_EQ(NumActiveStrategyBlocks, before + 1);
}

// ------------------------------------------------------------------- bots

TEST_F(OzrakTest, ConsoleBotsAppearAheadOrSayWhyNot) {
  w.AddPlayer({0, 0, -1500});
  const int before = NumActiveStrategyBlocks;
  Console_CreateOzrakBot();
  ASSERT_EQ(Shown, std::vector<std::string>{"OZRAKBOT CREATED"});
  ASSERT_EQ(NumActiveStrategyBlocks, before + 1);
  StrategyBlock* bot = ActiveStrategyBlocks[before];
  // The bot stands 2000 ahead of the player: -1500 + 2000 = 500. A player at 1000, as in the first
  // failure below, would put it at 3000, outside the room.
  EXPECT_EQ(bot->DynPtr->Position.z, 500);
  EXPECT_NE(bot->DisplayPtr, nullptr);
  EXPECT_EQ(O(bot)->State, OzrakState_Hunting);
  EXPECT_EQ(O(bot)->Kind, 0);

  // Each case makes a later step of the creation fail. The last one frees the models and nothing
  // in the loop brings them back, so it has to stay last.
  struct Case {
    const char* what;
    void (*prepare)(NpcTestWorld& w, std::vector<void*>& held);
    void (*command)();
    const char* message;
  } cases[] = {
      {"a wall closer than 2000",
       [](NpcTestWorld&, std::vector<void*>&) {
         PlayerDisplayBlock->Strategy->DynPtr->Position = {0, 0, 1000};
       },
       Console_CreateVorrozrakBot, "FAILED TO CREATE BOT: MODULE CONTAINMENT FAILURE"},
      {"a full pool",
       [](NpcTestWorld&, std::vector<void*>& held) {
         while (StrategyBlock* sb = StrategyBlock_Take()) held.push_back(sb);
       },
       Console_CreateOzrakBot, "FAILED TO CREATE BOT: SB CREATION FAILURE"},
      {"no dynamics",
       [](NpcTestWorld&, std::vector<void*>& held) {
         while (DynBlock* d = DynBlock_Take(0)) held.push_back(d);
       },
       Console_CreateOzrakBot, "FAILED TO CREATE BOT: DYNBLOCK CREATION FAILURE"},
      {"no model",
       [](NpcTestWorld&, std::vector<void*>&) { FreeAllHierarchyStores(); },
       Console_CreateWardenBot, "FAILED TO CREATE BOT: NO HMODEL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerDisplayBlock->Strategy->DynPtr->Position = {0, 0, -1500};
    // Untyped because one case drains the strategy blocks and another the dynamics blocks. Both
    // must go back to their own pool afterwards.
    std::vector<void*> held;
    c.prepare(w, held);
    const int count = NumActiveStrategyBlocks;
    // Counted after the pools have been drained, so an equal count after the command shows that
    // the failed creation returned any dynamics block it took.
    const int dyn = DynBlock_FreeCount();
    Shown.clear();
    c.command();
    EXPECT_EQ(Shown, std::vector<std::string>{c.message});
    EXPECT_EQ(DynBlock_FreeCount(), dyn);
    // This case holds strategy blocks and the others, if anything, dynamics blocks, so the name
    // decides which pool they return to.
    if (std::string(c.what) == "a full pool") {
      for (void* p : held) StrategyBlock_Return(static_cast<StrategyBlock*>(p));
    } else {
      EXPECT_EQ(NumActiveStrategyBlocks, count);
      for (void* p : held) DynBlock_Return(static_cast<DynBlock*>(p));
    }
  }
}

// ------------------------------------------------------------ time factors

TEST_F(OzrakTest, TheTimeFactorFollowsTheTableHealthAndWounds) {
  StrategyBlock* ozrak = Level(0, {0, 0, 0}, 0, "OZ000001");
  StrategyBlock* vorr = Level(1, {500, 0, 0}, 0, "OZ000002");
  // The pairs sit on the edges of the table: 0,3 has a factor and 0,4 has none; 2,35 has one and
  // 2,36 has none. Outside it, as with type 4 or subtype -1, the answer is 0. Sequences scaled by
  // kind give the Vorrozrak 52428, which is 0.8 truncated.
  struct Case {
    int type, subtype;
    Fixed ozrak, vorrozrak;
  } cases[] = {{0, 0, 65536, 52428},  {0, 1, 65536, 65536}, {0, 3, 65536, 52428}, {0, 4, 0, 0},
               {1, 12, 0, 0},         {1, 13, 65536, 52428}, {2, 16, 65536, 65536}, {2, 17, 0, 0},
               {2, 35, 65536, 52428}, {2, 36, 0, 0},        {3, 5, 65536, 65536},  {3, 8, 0, 0},
               {4, 0, 0, 0},          {2, -1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "," << c.subtype);
    EXPECT_EQ(Ozrak_SequenceTimeScale(ozrak, c.type, c.subtype), c.ozrak);
    EXPECT_EQ(Ozrak_SequenceTimeScale(vorr, c.type, c.subtype), c.vorrozrak);
  }
  // Losing half the health costs a quarter of the speed: 0.5 + 0.5 * 15 / 30 = 0.75, or 49152. One
  // foot costs 8192 and both 16384. Even at health below zero with a leg gone, the factor stays
  // above 0.
  struct Health {
    const char* what;
    Fixed health;
    uint32_t wounds;
    Fixed expected;
  } healths[] = {{"half health", 15 * ONE_FIXED, 0, 49152},
                 {"a leg lost", 30 * ONE_FIXED, OzrakWound_RightLeg, 43691},
                 {"both feet", 30 * ONE_FIXED, OzrakWound_LeftFoot | OzrakWound_RightFoot, 49152},
                 {"one foot", 30 * ONE_FIXED, OzrakWound_LeftFoot, 57344},
                 {"-15.0 and a leg", -15 * ONE_FIXED, OzrakWound_LeftLeg, 8192}};
  for (const Health& h : healths) {
    SCOPED_TRACE(h.what);
    ozrak->Damage.Health = h.health;
    O(ozrak)->WoundFlags = h.wounds;
    EXPECT_EQ(Ozrak_SequenceTimeScale(ozrak, 0, 0), h.expected);
  }
  // A kind-scaled sequence of 1.0 s asks 1.25 s of a Vorrozrak.
  Ozrak_PlaySequence(vorr, 2, 15, ONE_FIXED, 0);
  // 65536 * 65536 / 52428 is 81921.25, cut to 81921. An exact 0.8 would have given 81920. The
  // requested length is kept unscaled beside it.
  EXPECT_EQ(O(vorr)->Model.SequenceLength, 81921);
  EXPECT_EQ(O(vorr)->RequestedLength, ONE_FIXED);
  // A factor of 0 never divides.
  Ozrak_PlaySequence(vorr, 2, 36, ONE_FIXED, 0);
  // A sequence with no factor takes the requested length as it stands.
  EXPECT_EQ(O(vorr)->Model.SequenceLength, ONE_FIXED);
}

// ------------------------------------------------------------------- save

std::vector<uint8_t> SaveOf(StrategyBlock* sb) {
  // The buffer is emptied first, so the copy holds this creature's stream and nothing saved before
  // it. Equal creatures then give equal bytes, which the tests below rely on.
  SaveBuffer_Empty();
  Ozrak_Save(sb);
  return std::vector<uint8_t>(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
}
int32_t I32At(const std::vector<uint8_t>& b, int at) {
  // Copied byte by byte, so the offset need not be aligned. The caller has to keep the four bytes
  // inside the stream.
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void PutI32(std::vector<uint8_t>& b, int at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
// Loads a whole saved stream: the object block, then its sub-blocks.
void LoadAll(const std::vector<uint8_t>& bytes) {
  // The loader reads from a shared buffer that points into the caller's vector, so it is cleared
  // at the end, before that vector can go away.
  SaveLoad_SetBuffer(bytes.data(), bytes.size());
  int32_t size = 0;
  // 2 is the type of the Ozrak's block, the same number the save test finds in the first four
  // bytes.
  const uint8_t* block = SaveBlock_TakeNext(2, &size);
  ASSERT_NE(block, nullptr);
  Ozrak_Load(block);
  SaveLoad_SetBuffer(nullptr, 0);
}

TEST_F(OzrakTest, TheSaveBlockHoldsEachFieldAtItsOffsetAndRoundTrips) {
  w.AddPlayer({0, 0, -1500});
  // Four creatures in different situations, so that pointers, wounds, poses and a strike in
  // progress all pass through the save.
  StrategyBlock* waiting = Level(0, {0, 0, 0}, 0, "OZ000001");
  StrategyBlock* dormant = Level(1, {400, 0, 0}, 1, "OZ000002");
  StrategyBlock* far = Level(2, {0, 0, 10000}, 0, "OZ000003");
  StrategyBlock* striking = Near(0, {-400, 0, 0});
  // Near gives a name of its own, and a load finds its creature by name, so this one gets a name
  // distinct from the other three.
  std::memcpy(striking->Name.bytes, "OZ000004", 8);
  O(far)->State = OzrakState_Wandering;
  O(far)->HuntModule = w.AI(3);
  O(far)->WoundFlags = OzrakWound_Tail;
  // The creature serves as its own generator here. The save writes a generator by name, so any
  // live block will do.
  O(far)->Generator = far;
  O(striking)->Target = PlayerDisplayBlock->Strategy;
  O(striking)->TargetName = PlayerDisplayBlock->Strategy->Name;
  O(striking)->State = OzrakState_Attacking;
  Ozrak_StartStrike(striking);
  ASSERT_NE(O(striking)->AttackRow, nullptr);
  // A value with its high bit set shows that the mark is written as a single byte, with three zero
  // bytes after it.
  O(striking)->CreationMark = 0xAB;

  const std::vector<uint8_t> b = SaveOf(striking);
  ASSERT_GE(b.size(), size_t(OzrakSave::Size));
  EXPECT_EQ(I32At(b, 0), 2);
  EXPECT_EQ(I32At(b, 4), 488);
  EXPECT_EQ(I32At(b, 8), 4);
  EXPECT_EQ(std::memcmp(b.data() + 12, "OZ000004", 8), 0);
  EXPECT_EQ(b[24], 0xAB);
  EXPECT_EQ(b[25] | b[26] | b[27], 0);
  EXPECT_EQ(I32At(b, OzrakSave::State), OzrakState_Attacking);
  // The attack row is a pointer and is saved as its code, as the hunt module is saved as its
  // index: 3 for room 3 and -1 for none.
  EXPECT_EQ(I32At(b, OzrakSave::AttackRow), O(striking)->AttackRow->Code);
  EXPECT_EQ(I32At(b, OzrakSave::HuntModule), -1);
  EXPECT_EQ(std::memcmp(b.data() + OzrakSave::TargetName, PlayerDisplayBlock->Strategy->Name.bytes, 8), 0);
  EXPECT_EQ(I32At(b, OzrakSave::Integrity), 30);
  EXPECT_EQ(I32At(b, OzrakSave::Toughness), 30 * ONE_FIXED);
  for (int i = 320; i < 328; ++i) EXPECT_EQ(b[size_t(i)], 0) << i;
  const std::vector<uint8_t> f = SaveOf(far);
  EXPECT_EQ(I32At(f, OzrakSave::HuntModule), 3);
  EXPECT_EQ(I32At(f, OzrakSave::WoundFlags), int32_t(OzrakWound_Tail));
  EXPECT_EQ(std::memcmp(f.data() + OzrakSave::GeneratorName, "OZ000003", 8), 0);

  for (StrategyBlock* sb : {waiting, dormant, far, striking}) {
    SCOPED_TRACE(std::string(sb->Name.bytes, 8));
    // The stream runs past the creature's own block into its sub-blocks. The comparison at the end
    // of the loop covers those too.
    const std::vector<uint8_t> before = SaveOf(sb);
    // Everything the block holds is overwritten by the load.
    OzrakStatus* o = O(sb);
    o->State = OzrakState_Taunting;
    o->WoundFlags = 0xffffffff;
    o->ThinkTimer = 12345;
    o->AttackRow = nullptr;
    o->HuntModule = nullptr;
    // The fields outside the creature's status are spoilt as well, as the dynamics and the damage
    // record are part of the same block.
    sb->DynPtr->Position.x += 77;
    sb->Damage.Health = 1;
    LoadAll(before);
    EXPECT_EQ(SaveOf(sb), before);
  }
}

TEST_F(OzrakTest, ALoadRecreatesAMissingCreatureAndRefusesBadBlocks) {
  StrategyBlock* sb = Level(1, {0, 0, 10000}, 0, "OZ000005");
  O(sb)->State = OzrakState_Hunting;
  const std::vector<uint8_t> saved = SaveOf(sb);
  // With the creature gone and its name no longer found, the load has to build a new one before it
  // can fill it.
  StrategyBlock_Destroy(sb);
  ASSERT_EQ(StrategyBlock_FindByName(StrategyBlockName{{'O', 'Z', '0', '0', '0', '0', '0', '5'}}), nullptr);
  LoadAll(saved);
  StrategyBlock* again = StrategyBlock_FindByName(StrategyBlockName{{'O', 'Z', '0', '0', '0', '0', '0', '5'}});
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->BehaviourType, 4);
  EXPECT_EQ(O(again)->Kind, 1);
  EXPECT_EQ(O(again)->State, OzrakState_Hunting);
  EXPECT_EQ(SaveOf(again), saved);

  // A hunt index out of range restores no hunt module; attack code 0 is the close strike.
  std::vector<uint8_t> odd = saved;
  // An unknown index must not reach the module table; it is taken as no module, as -1 is.
  PutI32(odd, OzrakSave::HuntModule, 9999);
  PutI32(odd, OzrakSave::AttackRow, 0);
  LoadAll(odd);
  EXPECT_EQ(O(again)->HuntModule, nullptr);
  EXPECT_EQ(O(again)->AttackRow, &OzrakSpecialStrike);

  // The values lie just outside what is allowed: kinds run from 0 to 2, and 13 and -1 lie on
  // either side of the states. A size of 487 is one short of the block's 488.
  struct Bad {
    const char* what;
    int at;
    int32_t value;
  } bad[] = {{"size 487", 4, 487},
             {"kind 3", OzrakSave::Kind, 3},
             {"state 13", OzrakSave::State, 13},
             {"state -1", OzrakSave::State, -1},
             {"mass 0", OzrakSave::Dynamics + int(offsetof(DynBlock, Mass)), 0}};
  const std::vector<uint8_t> now = SaveOf(again);
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = saved;
    // A second, harmless change goes in with the bad value. If the loader copied fields before it
    // found the fault, this wound would show up in the comparison.
    PutI32(b, OzrakSave::WoundFlags, 0x10000);
    PutI32(b, c.at, c.value);
    SaveLoad_SetBuffer(b.data(), b.size());
    // The block is passed straight to the loader, so the faulty size reaches the loader's own
    // check.
    Ozrak_Load(b.data());
    SaveLoad_SetBuffer(nullptr, 0);
    EXPECT_EQ(SaveOf(again), now);
  }
}

// ---------------------------------------------------------- target search

TEST_F(OzrakTest, TheSearchTakesTheNearestSeenLivingPrey) {
  // The player is the nearest candidate of all, 1800 away, and is refused as long as the species
  // is 2. That leaves the prey further off to be judged.
  StrategyBlock* player = w.AddPlayer({0, 0, -1800});
  // The player behind, but a Vorrak player is no Ozrak's quarry when it is an Ozrak.
  Kez.PlayerSpecies = 2;
  StrategyBlock* sb = Near(0);
  O(sb)->State = OzrakState_Wandering;
  StrategyBlock* vorrak = npc_test::MakeTestObject(7, {0, 0, 10000}, false);
  StrategyBlock* marine = npc_test::MakeTestObject(9, {0, 0, 30000}, false);
  npc_test::MakeTestObject(9, {0, 0, 65536}, false);
  // At 20000 this marine is nearer than the one chosen at 30000, but it stands in room 5, which
  // room 1 does not see.
  StrategyBlock* unseen = npc_test::MakeTestObject(9, {0, 0, 20000}, false);
  Ozrak_Update(sb);
  EXPECT_EQ(O(sb)->Target, marine);
  // Hunting it, but with no module seeing the way to it and no scent to
  // follow, the creature gives the hunt up in the same frame.
  EXPECT_EQ(O(sb)->State, OzrakState_Wandering);
  (void)vorrak;
  (void)unseen;
  (void)player;

  // A marine player close by wins; dead, it is skipped.
  Kez.PlayerSpecies = 0;
  // The target is cleared by hand before each update, so that the creature has to search again and
  // does not keep the prey it has.
  O(sb)->Target = nullptr;
  Ozrak_Update(sb);
  EXPECT_EQ(O(sb)->Target, player);
  O(sb)->Target = nullptr;
  // Status 0 marks the player as dead, and the search falls back to the marine at 30000.
  w.Status.Status = 0;
  Ozrak_Update(sb);
  EXPECT_EQ(O(sb)->Target, marine);
  EXPECT_EQ(O(sb)->TargetName.bytes[0], marine->Name.bytes[0]);
}

TEST_F(OzrakTest, WithoutPreyAWaiterWaitsAndOthersWander) {
  StrategyBlock* sb = Near(0);
  // Room 4 is in sight, so this marine is passed over for its distance and not for being hidden.
  npc_test::MakeTestObject(9, {0, 0, 65536}, false);
  // Room 2 in sight gives a wanderer somewhere to go.
  w.SetVisibility(2, 2);
  O(sb)->State = OzrakState_Waiting;
  // Ten seconds on the timer keep the wait from running out within the frame, so staying put is a
  // choice made for lack of prey.
  O(sb)->StateTimer = 10 * ONE_FIXED;
  Ozrak_Update(sb);
  EXPECT_EQ(O(sb)->State, OzrakState_Waiting);
  EXPECT_EQ(O(sb)->Target, nullptr);
  O(sb)->State = OzrakState_Hunting;
  Ozrak_Update(sb);
  EXPECT_EQ(O(sb)->State, OzrakState_Wandering);
  // A found target leaves a Waiting creature to its own step, which sets
  // off after the target in reach.
  StrategyBlock* marine = npc_test::MakeTestObject(9, {0, 0, 1000}, false);
  O(sb)->State = OzrakState_Waiting;
  Ozrak_Update(sb);
  EXPECT_EQ(O(sb)->Target, marine);
  EXPECT_EQ(O(sb)->State, OzrakState_Approaching);
}

TEST_F(OzrakTest, AFarCreatureSearchesOnThinkTicksOnly) {
  StrategyBlock* sb = Level(0);
  O(sb)->State = OzrakState_Wandering;
  StrategyBlock* marine = npc_test::MakeTestObject(9, {0, 0, 1000}, false);
  // The prey is in plain reach, but with ten seconds to the next think tick the far creature does
  // not look for it.
  O(sb)->ThinkTimer = 10 * ONE_FIXED;
  Ozrak_Update(sb);
  EXPECT_EQ(O(sb)->Target, nullptr);
  // One unit is used up by any frame, so this update is a think tick and the search runs.
  O(sb)->ThinkTimer = 1;
  Ozrak_Update(sb);
  EXPECT_EQ(O(sb)->ThinkFlag, 1);
  EXPECT_EQ(O(sb)->Target, marine);
  // The new interval is half a second plus a random part of up to one second: 32767 at the least,
  // 32767 + 65535 at the most.
  EXPECT_GE(O(sb)->ThinkTimer, 32767);
  EXPECT_LE(O(sb)->ThinkTimer, 32767 + 0xffff);
}

TEST_F(OzrakTest, ACreatureOutsideEveryModuleIsRemoved) {
  StrategyBlock* sb = Level(0);
  sb->containingModule = nullptr;
  Ozrak_Update(sb);
  // The creature is marked and not freed on the spot, so its record can still be read here after
  // the update.
  EXPECT_TRUE(sb->ObjectFlags & ObFlag_DestroyAtFrameEnd);
}

// ------------------------------------------------------------------ damage

DamageProfile Profile(int impact, uint32_t effect = 0, int32_t id = 1) {
  // The impact goes into the first of the profile's amounts and the rest stay 0. The amounts are
  // 16 bits wide, hence the cast.
  DamageProfile p = {};
  p.Amount[0] = int16_t(impact);
  p.EffectBits = effect;
  p.Id = id;
  return p;
}

TEST_F(OzrakTest, HitsOfTenOrMoreMakeTheCreatureFlinchToTheStruckSide) {
  StrategyBlock* sb = Near(0);
  OzrakStatus* o = O(sb);
  HModelDelta* hit = HModel_FindDeltaSequence(&o->Model, "HitDelta");
  ASSERT_NE(hit, nullptr);
  // With a multiplier of 1.0 the amounts count as they are, so 9 and 10 stand on either side of
  // the limit for a flinch.
  const DamageProfile nine = Profile(9), ten = Profile(10);
  Ozrak_OnDamage(sb, &nine, ONE_FIXED, 0, nullptr, nullptr, 0);
  EXPECT_FALSE(hit->Flags & DeltaFlag_Playing);

  HModelSection* leftArm = HModel_FindSectionByName(o->Model.SectionRoot, "left bicep");
  HModelSection* rightArm = HModel_FindSectionByName(o->Model.SectionRoot, "right bicep");
  ASSERT_TRUE(leftArm && rightArm);
  // The vector is the way the blow travels. The creature faces +z, so a blow going towards -z
  // meets it from the front.
  const Vector fromAhead = {0, 0, -100};
  const Vector fromBehind = {0, 0, 100};
  Ozrak_OnDamage(sb, &ten, ONE_FIXED, 0, leftArm, &fromAhead, 0);
  EXPECT_TRUE(hit->Flags & DeltaFlag_Playing);
  EXPECT_EQ(hit->Type, 2);
  EXPECT_EQ(hit->Subtype, 36);
  // Cleared so that the flag afterwards speaks for the next hit alone. That hit, on the right arm
  // from behind, must start nothing.
  hit->Flags &= ~DeltaFlag_Playing;
  Ozrak_OnDamage(sb, &ten, ONE_FIXED, 0, rightArm, &fromBehind, 0);
  EXPECT_FALSE(hit->Flags & DeltaFlag_Playing);
  o->Crouched = 1;
  // Crouched, the flinch comes from the crawling set, and a hit without a direction still plays
  // one.
  Ozrak_OnDamage(sb, &ten, ONE_FIXED, 0, rightArm, nullptr, 0);
  EXPECT_EQ(hit->Type, 3);
  EXPECT_EQ(hit->Subtype, 9);
  // Wounds only ever gain bits.
  Ozrak_OnDamage(sb, &nine, ONE_FIXED, OzrakWound_Tail, nullptr, nullptr, 0);
  Ozrak_OnDamage(sb, &nine, ONE_FIXED, OzrakWound_Head, nullptr, nullptr, 0);
  EXPECT_EQ(o->WoundFlags, uint32_t(OzrakWound_Tail | OzrakWound_Head));
}

TEST_F(OzrakTest, DamageWakesTheDormantAndRestrikesTheAttacker) {
  StrategyBlock* sb = Level(0, {0, 0, 0}, 1);
  const DamageProfile ten = Profile(10);
  Ozrak_OnDamage(sb, &ten, ONE_FIXED, 0, nullptr, nullptr, 0);
  EXPECT_EQ(O(sb)->State, OzrakState_Awakening);
  EXPECT_EQ(O(sb)->Model.AfterTweenSubtype, 23);
  O(sb)->State = OzrakState_Attacking;
  // The timer and the row are emptied, so the half second and the new row below can come from the
  // hit alone.
  O(sb)->StateTimer = 0;
  O(sb)->AttackRow = nullptr;
  Ozrak_OnDamage(sb, &ten, ONE_FIXED, 0, nullptr, nullptr, 0);
  EXPECT_EQ(O(sb)->StateTimer, ONE_FIXED / 2);
  EXPECT_NE(O(sb)->AttackRow, nullptr);
}

TEST_F(OzrakTest, AKillCountsTellsTheDeathTargetAndLeavesACorpse) {
  w.AddPlayer({0, 0, -1800});
  StrategyBlock* sb = Near(0);
  // Static so that the lambda below can count without capturing it. A static keeps its value, so
  // it is set to 0 here each time the test runs.
  static int requests;
  requests = 0;
  StrategyBlock* door = npc_test::MakeTestObject(70, {0, 0, 1000}, false);
  BehaviourTable[70].Request = [](StrategyBlock*, BehaviourRequest r, StrategyBlock*) { requests += Request_On(r); };
  O(sb)->DeathTarget = door;
  // Ozrak_OnDamage does not take the health itself. It acts on what is left, so a health of 0 set
  // beforehand makes this hit a kill.
  sb->Damage.Health = 0;
  const DamageProfile hit = Profile(20);
  const Vector from = {100, 0, 100};
  Ozrak_OnDamage(sb, &hit, ONE_FIXED, 0, nullptr, &from, 0);
  // The same strategy block turns into the corpse, of type 57. Its data is now a CorpseStatus, and
  // O must no longer be used on it.
  EXPECT_EQ(sb->BehaviourType, 57);
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(LevelStats.Kills[StatKind_Ozrak], 1);
  const auto* c = static_cast<const CorpseStatus*>(sb->DataPtr);
  ASSERT_NE(c->Death, nullptr);
  EXPECT_EQ(c->Model.SequenceType, c->Death->SequenceType);
  // The table is shared, so the handler put in for type 70 is removed before the second kill.
  BehaviourTable_Reset();

  // An Ozrak player does not count its own kind.
  Kez.PlayerSpecies = 2;
  StrategyBlock* other = Near(0, {500, 0, 0});
  other->Damage.Health = 0;
  Ozrak_OnDamage(other, &hit, ONE_FIXED, 0, nullptr, nullptr, 0);
  EXPECT_EQ(other->BehaviourType, 57);
  // The second creature dies in the same way but leaves the count at 1.
  EXPECT_EQ(LevelStats.Kills[StatKind_Ozrak], 1);
}

TEST(OzrakGibs, TheGibFactorFollowsTheBlastRateAndAmmunition) {
  // No fixture sets the frame time here, so the test sets it and puts a usual value back at the
  // end. 2184 is about a thirtieth of a second.
  FrameTime = 2184;
  // The rate is damage per second: 30 at a multiplier of 2 is 60 a frame, about 1800 a second, and
  // 5 gives about 300. A blast must exceed 20. The multiplier must reach 2, as one unit less gives
  // nothing. The category and the factor are separate: the Vorrozrak's blast has category 2 with a
  // factor of 0.
  struct Case {
    const char* what;
    int32_t kind;
    DamageProfile profile;
    Fixed multiplier;
    Fixed gib;
    int32_t category;
  } cases[] = {
      {"blast 21", 0, Profile(21, 1), ONE_FIXED, ONE_FIXED / 2, 2},
      {"blast 21, Vorrozrak", 1, Profile(21, 1), ONE_FIXED, 0, 2},
      {"blast 20", 0, Profile(20, 1), ONE_FIXED, 0, 0},
      {"rate 1800", 0, Profile(30), 2 * ONE_FIXED, ONE_FIXED / 4, 2},
      {"rate 300", 0, Profile(5), 2 * ONE_FIXED, ONE_FIXED / 8, 1},
      {"multiplier below 2", 0, Profile(30), 2 * ONE_FIXED - 1, 0, 0},
      {"total 40", 0, Profile(40), 2 * ONE_FIXED, 0, 0},
      {"effect 2", 0, Profile(5, 2), ONE_FIXED, ONE_FIXED, 3},
      {"effect 6, warden", 2, Profile(5, 6), ONE_FIXED, ONE_FIXED / 4, 3},
      {"ammunition 48", 0, Profile(5, 0, 48), ONE_FIXED, ONE_FIXED / 8, 0},
      {"ammunition 64", 1, Profile(5, 0, 64), ONE_FIXED, ONE_FIXED / 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t category = -1;
    EXPECT_EQ(Ozrak_GibFactor(c.kind, &c.profile, c.multiplier, &category), c.gib);
    EXPECT_EQ(category, c.category);
  }
  DamageProfile fourth = {};
  fourth.Amount[3] = 5;
  // The category is an optional result: null is accepted. Damage in the fourth amount gives a
  // quarter by itself.
  EXPECT_EQ(Ozrak_GibFactor(1, &fourth, ONE_FIXED, nullptr), ONE_FIXED / 4);
  // A frame of 1 makes a rate far beyond 32 bits.
  FrameTime = 1;
  // 30 at a multiplier of 40 is 1200 in 1/65536 of a second, or 78643200 a second. In fixed point
  // that is about 5.15 million million, so the sum needs 64 bits; cut to 32 it could fall into the
  // wrong class.
  const DamageProfile small = Profile(30);
  int32_t category = 0;
  EXPECT_EQ(Ozrak_GibFactor(0, &small, 40 * ONE_FIXED, &category), ONE_FIXED / 4);
  EXPECT_EQ(category, 2);
  FrameTime = 4096;
}

// ---------------------------------------------------------------- burning

TEST_F(OzrakTest, ABurningCreatureCarriesItsFireSoundAndBurnsIntoACorpse) {
  kez_test::GameSoundsOn sounds({29});
  StrategyBlock* sb = Near(0);
  sb->Damage.Status |= 1;
  // Enough health to outlast the next frames of burning, so the sound is tested on a living
  // creature.
  sb->Damage.Health = 100 * ONE_FIXED;
  O(sb)->Target = nullptr;
  Ozrak_Update(sb);
  const int32_t handle = O(sb)->BurnSound;
  ASSERT_GE(handle, 0);
  EXPECT_EQ(ActiveSounds[handle].SoundIndex, 29);
  EXPECT_TRUE(ActiveSounds[handle].Flags & SOUND_FLAG_LOOP);
  sb->DynPtr->Position.x += 300;
  Ozrak_Update(sb);
  EXPECT_EQ(O(sb)->BurnSound, handle);
  // The sound is listed once after two burning frames: the running loop is kept and not started
  // again.
  EXPECT_EQ(kez_test::GameSoundsOn::Playing(), std::vector<int>{29});
  Ozrak_Update(sb);
  // The loop follows the creature, so its position has to match after the move of 300.
  EXPECT_EQ(ActiveSounds[handle].Position.Position.x, sb->DynPtr->Position.x);
  // Put out, the fire stops.
  sb->Damage.Status &= ~1u;
  Ozrak_Update(sb);
  EXPECT_EQ(O(sb)->BurnSound, -1);
  EXPECT_TRUE(kez_test::GameSoundsOn::Playing().empty());

  // Burnt to death in one frame, nothing of the freed record is touched again.
  sb->Damage.Status |= 1;
  // One unit is 1/65536 of a point. With no armour and a frame of eight seconds, the fire is
  // certain to kill within this update.
  sb->Damage.Health = 1;
  sb->Damage.Armour = 0;
  FrameTime = 8 * ONE_FIXED;
  Ozrak_Update(sb);
  FrameTime = 4096;
  // The change to a corpse happens in the middle of Ozrak_Update and frees the creature's status,
  // so the update must stop there. The fire's loop has to end with the creature too, since its
  // handle goes with the status.
  EXPECT_EQ(sb->BehaviourType, 57);
  EXPECT_TRUE(kez_test::GameSoundsOn::Playing().empty());
  GameSound_HaltAll();
}

}  // namespace ozrak_record_test
