// Generators and the hive: intervals, the per-frame gates, the weight walk
// and the save blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../kez/support/level_fixture.h"
#include "chunkfile/chunkfile.h"
#include "engine/module.h"
#include "engine/shapelist.h"
#include "kez/bh_dispatch.h"
#include "kez/gameflow.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/shapeload.h"
#include "kez/win95/shapenames.h"
#include "npc/bh_gener.h"
#include "npc/bh_marin.h"
#include "npc/pheromone.h"
#include "platform/frametimer.h"
#include "support/npc_objects.h"
#include "support/npc_world.h"
#include "test_support.h"
#include "win95/fail.h"
#include "win95/levelpool.h"
#include "win95/mem.h"

namespace {

using npc_test::NpcTestWorld;

// The hive's and generators' timers count down in Fixed seconds. At the fixture's FrameTime of
// 4096, sixteen frames take off exactly one Second.
constexpr Fixed Second = ONE_FIXED;

// Runs generators against the global Hive without the rest of the game loop. A test places
// generators with Generator(), lets Hive_InitForLevel() tie them to their modules, then steps
// frames with Run() and counts the Ozraks that appear. Hive, Kez and the strategy block list are
// globals shared by every test, so SetUp fills them anew and TearDown empties them.
class GeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainShapeListFirstFree = MainShapeListUsed = -1;
    w.BuildChain(3);
    ShapeList_Init();
    const std::string bytes = kez_test::ReadFile(kez_test::KitData() + "/kez_huds/hnpcozrak.lof");
    File_Chunk chunk(bytes.data(), bytes.size());
    // A fatal assertion here leaves SetUp at once. GoogleTest then skips the test body but still
    // runs TearDown, so the clean-up has to cope with a half-built fixture.
    ASSERT_EQ(LoadHierarchyFileChunk(&chunk), 1);
    InitPheromoneSystem();
    // The arguments are the level's NPC kind, the limit on generated NPCs, the spawn rate, the
    // rate's rise per minute and the hive's period.
    Hive_SetLevelParameters(4, 25, 4, 2, 60 * Second);
    FrameTime = 4096;
  }
  void TearDown() override {
    StrategyBlock_DestroyAll();
    CleanUpPheromoneSystem();
    // Some tests switch these on. A network mode left set without NetworkGameHasNpcs would stop
    // the hive and the generators in the next test.
    Kez.NetworkMode = 0;
    Kez.StateFlags = 0;
    FreeAllHierarchyStores();
    ClearShapeNameTables();
    LevelPool_FreeAll();
    MainShapeListFirstFree = MainShapeListUsed = -1;
  }

  // A generator of Ozrak kind 0 in the room, set up as the level does.
  StrategyBlock* Generator(int room, const char* name = "GEN00001", GeneratorTemplate t = Ozraks()) {
    StrategyBlock* sb = StrategyBlock_Take();
    if (!sb) return nullptr;
    StrategyBlock_Clear(sb);
    // Names are eight bytes with no terminator, so the name passed in must have at least eight
    // bytes to read.
    std::memcpy(sb->Name.bytes, name, 8);
    // The rooms of the chain lie 6000 apart along z with room 1 at zero, so room 2 puts the
    // generator at z 6000.
    t.Position = {0, -100, 6000 * (room - 1)};
    Behaviour_Init(sb, 21, &t);
    return sb;
  }
  static GeneratorTemplate Ozraks() {
    // One Ozrak weight of 1 leaves the walk a single outcome, so a test that counts spawns does
    // not depend on the random choice.
    GeneratorTemplate t{};
    t.Weights[GeneratorWeight_Ozrak0] = 1;
    t.TotalWeight = 1;
    t.PathNumber = t.PathStart = -1;
    t.On = 1;
    return t;
  }
  // The cast is unchecked: the block must be a generator, behaviour type 21.
  static GeneratorStatus* G(StrategyBlock* sb) { return static_cast<GeneratorStatus*>(sb->DataPtr); }

  // A stand-in marine in the room: run-time (generated) or placed by the
  // level, made by the generator or by none.
  StrategyBlock* Marine(int room, bool generated, StrategyBlock* generator = nullptr) {
    // The generator pointer is what Generator_CountOwnNpcs() goes by, while the name given below
    // decides whether Npc_CountGenerated() sees the marine at all.
    auto* m = static_cast<MarineStatus*>(AllocMem(sizeof(MarineStatus)));
    m->Generator = generator;
    StrategyBlock* sb = npc_test::MakeTestObject(9, {0, -100, 6000 * (room - 1) + 500}, false, m);
    if (generated)
      StrategyBlock_NewName(sb);
    else
      std::memcpy(sb->Name.bytes, "MARINE1", 8);  // the owner byte 0: placed by the level
    return sb;
  }

  static void ClearOzraks() {
    // Walking down from the last slot means that an entry moved into a freed slot has already been
    // looked at, so none is skipped.
    for (int i = NumActiveStrategyBlocks - 1; i >= 0; --i)
      if (ActiveStrategyBlocks[i]->BehaviourType == 4) StrategyBlock_Destroy(ActiveStrategyBlocks[i]);
  }
  static int CountType(int type) {
    int n = 0;
    for (int i = 0; i < NumActiveStrategyBlocks; ++i) n += ActiveStrategyBlocks[i]->BehaviourType == type;
    return n;
  }
  // Runs the generators a frame at a time for the seconds; the Ozraks made.
  int Run(int seconds) {
    // The result is the change in the number of Ozraks, not a count of spawns. The two agree
    // because nothing in the loop runs the Ozraks or removes them.
    const int before = CountType(4);
    for (int f = 0; f < seconds * 16; ++f) {
      // The counts per AI module come first in the frame because the crowding gate depends on
      // them. With stale counts a generator would go by NPCs that have since been destroyed.
      CountNpcsPerAIModule();
      Hive_UpdateAndReport();
      // The bound is read again on each pass, so blocks added by a spawn are visited too. The type
      // test passes over them.
      for (int i = 0; i < NumActiveStrategyBlocks; ++i)
        if (ActiveStrategyBlocks[i]->BehaviourType == 21) Generator_Update(ActiveStrategyBlocks[i]);
    }
    return CountType(4) - before;
  }

  NpcTestWorld w;
};

// ------------------------------------------------------------- intervals

TEST_F(GeneratorTest, IntervalsFallInSevenToNineEighthsWithinThreeToHundredTwentySeconds) {
  // The middle of the range is 60 s times the generators divided by the rate: 60 * 2 / 4 = 30 s,
  // and an eighth either way gives 26.25 to 33.75 s. An own rate is in hundredths and leaves out
  // the generator count, so 100 gives 60 s. Rate 255 works out at under half a second and is
  // raised to 3 s; own rate 1 gives 6000 s and is cut to 120 s.
  struct Case {
    const char* what;
    int32_t rate, count, flags, ownRate;
    Fixed lo, hi;  // lo <= t < hi, or t == lo when they are equal
  } cases[] = {
      {"rate 4, two generators", 4, 2, 0, 1, 26 * Second + Second / 4, 33 * Second + 3 * Second / 4},
      {"rate 255: the 3 s floor", 255, 2, 0, 1, 3 * Second, 3 * Second},
      {"no generators count as one", 4, 0, 0, 1, 13 * Second + Second / 8, 16 * Second + 7 * Second / 8},
      {"own rate 100", 4, 2, GeneratorFlag_OwnRate, 100, 52 * Second + Second / 2, 67 * Second + Second / 2},
      {"own rate 1: the 120 s ceiling", 4, 2, GeneratorFlag_OwnRate, 1, 120 * Second, 120 * Second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hive.SpawnRate = c.rate;
    Hive.GeneratorCount = c.count;
    // A bare status is enough, as the draw needs only the flags, the own rate and the Hive figures
    // set above.
    GeneratorStatus g{};
    g.Flags = c.flags;
    g.OwnRate = c.ownRate;
    Fixed least = INT32_MAX, most = 0;
    for (int i = 0; i < 1000; ++i) {
      const Fixed t = Generator_NextInterval(&g);
      least = std::min(least, t);
      most = std::max(most, t);
    }
    EXPECT_GE(least, c.lo);
    if (c.lo == c.hi)
      EXPECT_EQ(most, c.hi);
    else
      EXPECT_LT(most, c.hi);
    // The floor and ceiling cases give one fixed value, so there is no spread to look at.
    if (c.lo == c.hi) continue;
    // For the first case the range is 7.5 s wide, so among 1000 draws at least one has to fall in
    // the lowest 0.94 s and one in the highest.
    EXPECT_LT(least, c.lo + (c.hi - c.lo) / 8);  // the draws spread over the range
    EXPECT_GE(most, c.hi - (c.hi - c.lo) / 8);
  }
}

TEST_F(GeneratorTest, TheHiveTimerIsDrawnAroundThePeriodAndAPeriodWithNoQuarterTakesAMinute) {
  // The 3 is in raw Fixed units, not seconds: its integer quarter is 0, which would leave the
  // random draw nothing to divide by. Zero and negative periods are replaced by 60 s in the same
  // way.
  for (Fixed period : {60 * Second, 0, 3, -5 * Second}) {
    SCOPED_TRACE(period);
    Hive_SetLevelParameters(4, 12, 4, 1, period);
    Fixed least = INT32_MAX, most = 0;
    for (int i = 0; i < 1000; ++i) {
      Hive_InitForLevel();
      least = std::min(least, Hive.HiveTimer);
      most = std::max(most, Hive.HiveTimer);
    }
    // An eighth of 60 s is 7.5 s, hence the bounds of 52.5 and 67.5 s for every period in the
    // list.
    EXPECT_GE(least, 52 * Second + Second / 2);
    EXPECT_LT(most, 67 * Second + Second / 2);
    EXPECT_EQ(Hive.Period, 60 * Second);
    // Flipping draws again without dividing by zero.
    Hive.HiveTimer = 1;
    // A frame takes 4096 off a timer of 1, so this single call runs it out, flips the mode from
    // attack to retreat and draws the next time.
    Hive_UpdateAndReport();
    EXPECT_EQ(Hive.Mode, HiveMode_Retreat);
    EXPECT_GE(Hive.HiveTimer, 52 * Second + Second / 2);
  }
}

TEST_F(GeneratorTest, LevelStartFindsTheGeneratorsAndClampsTheLevelsFigures) {
  GeneratorTemplate kinds = Ozraks();
  // The template still says TotalWeight 1, yet the status below must hold 4, which shows that the
  // total is summed from the weights (1 + 3) when the generator is set up.
  kinds.Weights[GeneratorWeight_Ozrak0 + 2] = 3;
  StrategyBlock* a = Generator(2, "GEN00001", kinds);
  StrategyBlock* b = Generator(3, "GEN00002");
  ASSERT_NE(a, nullptr);
  // Setting up a generator does not look for its module or start its spawn timer. Both wait for
  // Hive_InitForLevel(), which therefore has to run after the generators are placed.
  EXPECT_EQ(a->containingModule, nullptr);
  EXPECT_EQ(G(a)->SpawnTimer, 0);
  EXPECT_EQ(G(a)->RateTimer, 60 * Second);
  EXPECT_EQ(G(a)->OwnRate, 1);
  EXPECT_EQ(G(a)->TotalWeight, 4);
  // The limit, rate and rise are each held to 0..255, so 300, -2 and 256 become 255, 0 and 255.
  Hive_SetLevelParameters(4, 300, -2, 256, 60 * Second);
  Hive_InitForLevel();
  EXPECT_EQ(a->containingModule, w.Room(2));
  EXPECT_EQ(b->containingModule, w.Room(3));
  EXPECT_EQ(Hive.GeneratorCount, 2);
  EXPECT_EQ(G(a)->SpawnTimer, Second);
  // The flags gather the kinds of all the generators: 0 from both, 2 from the first alone, and
  // none has a weight for 1.
  EXPECT_EQ(Hive.MakesOzrakKind[0], 1);
  EXPECT_EQ(Hive.MakesOzrakKind[1], 0);
  EXPECT_EQ(Hive.MakesOzrakKind[2], 1);
  EXPECT_EQ(Hive.NpcLimit, 255);
  EXPECT_EQ(Hive.SpawnRate, 0);
  EXPECT_EQ(Hive.RateIncrease, 255);
  EXPECT_EQ(Hive.Mode, HiveMode_Attack);
  EXPECT_EQ(Hive.RateTimer, 60 * Second);
}

// ------------------------------------------------------------- per frame

TEST_F(GeneratorTest, TheRateRisesEveryMinuteToTheTopAndNothingMovesInANetworkGameWithoutNpcs) {
  Hive_SetLevelParameters(4, 12, 250, 2, 60 * Second);
  Hive_InitForLevel();
  // 960 frames of 4096 are exactly 60 s, so the timer reaches zero on the last one, adds 2 to the
  // rate and starts again at a full minute.
  for (int f = 0; f < 60 * 16; ++f) Hive_UpdateAndReport();
  EXPECT_EQ(Hive.SpawnRate, 252);
  EXPECT_EQ(Hive.RateTimer, 60 * Second);
  // The next three minutes would give 254, 256 and 258; the rate stops at 255 instead of passing
  // it.
  for (int f = 0; f < 3 * 60 * 16; ++f) Hive_UpdateAndReport();
  EXPECT_EQ(Hive.SpawnRate, 255);

  const HiveState before = Hive;
  Kez.NetworkMode = 1;
  Hive_UpdateAndReport();
  EXPECT_EQ(Hive.HiveTimer, before.HiveTimer);
  EXPECT_EQ(Hive.RateTimer, before.RateTimer);
  Kez.StateFlags |= NetworkGameHasNpcs;
  Hive_UpdateAndReport();
  EXPECT_EQ(Hive.RateTimer, before.RateTimer - FrameTime);
}

TEST_F(GeneratorTest, AGeneratorSpawnsOnlyUnseenUncrowdedAndBelowItsLimit) {
  StrategyBlock* gen = Generator(2);
  // A rise of 0 keeps the spawn rate at 4 however long the runs below last.
  Hive_SetLevelParameters(4, 25, 4, 0, 60 * Second);
  Hive_InitForLevel();
  // The first spawn comes a second in.
  EXPECT_EQ(Run(1), 1);
  ClearOzraks();
  // One generator at rate 4 averages 15 s, and seven eighths of that is 13.125 s, so no second
  // spawn can slip into the one-second runs.
  EXPECT_GE(G(gen)->SpawnTimer, 13 * Second);

  // Each gate is tried twice: blocked for 200 s it must make nothing, and once unblocked exactly
  // one Ozrak must come. The second half proves that this gate alone held the generator back.
  struct Case {
    const char* what;
    std::function<void()> block, unblock;
  } cases[] = {
      {"its room in view", [&] { w.SetVisibility(2, ModuleVis_Visible); }, [&] { w.SetVisibility(2, 0); }},
      {"its room merely active", [&] { w.SetVisibility(2, ModuleVis_Active); }, [&] { w.SetVisibility(2, 0); }},
      {"the spawn rate 0, even with its own rate",
       [&] {
         // The own rate is set as high as it goes to show that a hive rate of 0 stops generators
         // that ignore the hive rate otherwise.
         Hive.SpawnRate = 0;
         G(gen)->Flags |= GeneratorFlag_OwnRate;
         G(gen)->OwnRate = 25500;
       },
       [&] {
         Hive.SpawnRate = 4;
         G(gen)->Flags = 0;
       }},
      {"switched off", [&] { G(gen)->On = 0; }, [&] { G(gen)->On = 1; }},
      {"a network game without NPCs", [&] { Kez.NetworkMode = 1; }, [&] { Kez.NetworkMode = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.block();
    // A timer at zero makes the spawn due from the first frame, so only the gate can be holding
    // it.
    G(gen)->SpawnTimer = 0;
    EXPECT_EQ(Run(200), 0);
    c.unblock();
    G(gen)->SpawnTimer = 0;
    EXPECT_EQ(Run(1), 1);
    // The new Ozrak would count toward the crowd in the room and so disturb the later cases.
    ClearOzraks();
  }

  // Five Ozraks and marines in its AI module crowd it out; four do not.
  for (int i = 0; i < 4; ++i) Marine(2, false);
  StrategyBlock* fifth = Marine(2, false);
  G(gen)->SpawnTimer = 0;
  EXPECT_EQ(Run(200), 0);
  StrategyBlock_Destroy(fifth);
  G(gen)->SpawnTimer = 0;
  EXPECT_EQ(Run(1), 1);
}

TEST_F(GeneratorTest, OnlyGeneratedNpcsCountTowardTheHiveLimitAndTheOwnLimitOnlyItsOwn) {
  StrategyBlock* gen = Generator(2);
  StrategyBlock* other = Generator(3, "GEN00002");
  // With the other generator off, all the new Ozraks come from the first one.
  G(other)->On = 0;
  Hive_SetLevelParameters(4, 2, 4, 0, 60 * Second);
  Hive_InitForLevel();
  for (int i = 0; i < 3; ++i) Marine(1, false);  // placed by the level: not counted
  // A run-time NPC counts toward the hive limit even when no generator made it, so one place of
  // the two is already taken.
  Marine(1, true);
  EXPECT_EQ(Npc_CountGenerated(), 1);
  G(gen)->SpawnTimer = 0;
  EXPECT_EQ(Run(1), 1);
  EXPECT_EQ(Npc_CountGenerated(), 2);
  G(gen)->SpawnTimer = 0;
  EXPECT_EQ(Run(200), 0);

  // With its own limit, another generator's NPCs do not count.
  G(gen)->Flags |= GeneratorFlag_OwnLimit;
  G(gen)->OwnNpcLimit = 2;
  // These bring the generated NPCs to four, above the hive limit of 2. The spawn that still
  // follows shows that an own limit replaces the hive's.
  Marine(1, true, other);
  Marine(1, true, other);
  EXPECT_EQ(Generator_CountOwnNpcs(gen), 1);
  EXPECT_EQ(Generator_CountOwnNpcs(other), 2);
  G(gen)->SpawnTimer = 0;
  EXPECT_EQ(Run(1), 1);
  EXPECT_EQ(Generator_CountOwnNpcs(gen), 2);
  G(gen)->SpawnTimer = 0;
  EXPECT_EQ(Run(200), 0);
}

TEST_F(GeneratorTest, AGeneratorInNoModuleNeverSpawnsAndIsReportedOnce) {
  StrategyBlock* gen = Generator(2);
  G(gen)->Position = {0, -100, 3000};  // between the rooms
  kez_test::TempDir dir;
  // The log has to be redirected before Hive_InitForLevel() and stay so through the run, so that a
  // report repeated in any of the 3200 frames would land in the same file.
  Dx_SetUserDirectory(dir.path().c_str());
  Hive_InitForLevel();
  EXPECT_EQ(Run(200), 0);
  Dx_SetUserDirectory(nullptr);
  const std::string log = kez_test::ReadFile(dir.path() + "/dx_error.log");
  const size_t at = log.find("Generator GEN00001 is in no module: it never spawns");
  EXPECT_NE(at, std::string::npos) << log;
  // The name begins 10 characters into the message and ends before 20, so this search starts
  // behind the first mention and finds only a second one.
  EXPECT_EQ(log.find("GEN00001", at + 20), std::string::npos) << log;
}

// -------------------------------------------------------------- the walk

TEST_F(GeneratorTest, TheWeightWalkTakesMarineZeroThenElevenThenTheRestThenTheOzraks) {
  // The walk takes weights off r in a fixed order, so r 0-1 falls to marine 0, 2-4 to marine 11
  // and 5-9 to Ozrak 1. Valid r run from 0 to TotalWeight - 1.
  GeneratorStatus g{};
  g.Weights[GeneratorWeight_Marine0] = 2;
  g.Weights[GeneratorWeight_Marine11] = 3;
  g.Weights[GeneratorWeight_Ozrak0 + 1] = 5;
  g.TotalWeight = 10;
  struct Case {
    int32_t r, species, kind;
  } cases[] = {{0, GeneratorMakes_Marine, 0},  {1, GeneratorMakes_Marine, 0},  {2, GeneratorMakes_Marine, 11},
               {4, GeneratorMakes_Marine, 11}, {5, GeneratorMakes_Ozrak, 1},   {9, GeneratorMakes_Ozrak, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    const GeneratorChoice choice = Generator_ChooseKind(&g, c.r);
    EXPECT_EQ(choice.Species, c.species);
    EXPECT_EQ(choice.Kind, c.kind);
  }
  g = {};
  g.Weights[3] = 1;
  EXPECT_EQ(Generator_ChooseKind(&g, 0).Kind, 3);

  // No weights at all: an Ozrak level makes Ozraks of kind 0, any other marines of kind 0.
  for (int32_t kind : {4, 9}) {
    Hive_SetLevelParameters(kind, 25, 4, 2, 60 * Second);
    GeneratorTemplate none{};
    none.On = 1;
    StrategyBlock* gen = Generator(2, "GEN00009", none);
    EXPECT_EQ(G(gen)->TotalWeight, 1);
    const GeneratorChoice choice = Generator_ChooseKind(G(gen), 0);
    EXPECT_EQ(choice.Species, kind == 4 ? GeneratorMakes_Ozrak : GeneratorMakes_Marine);
    EXPECT_EQ(choice.Kind, 0);
    StrategyBlock_Destroy(gen);
  }
}

// ---------------------------------------------------------------- saves

std::vector<uint8_t> Saved(void (*save)()) {
  // Emptying the buffer first leaves just one block in it. The bytes are copied out because the
  // next save reuses the buffer.
  SaveBuffer_Empty();
  save();
  return {SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used()};
}
// Copying the bytes avoids reading an int32_t through a pointer that may not be aligned.
int32_t At(const std::vector<uint8_t>& b, size_t offset) {
  int32_t v;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}
void Put(std::vector<uint8_t>& b, size_t offset, int32_t v) { std::memcpy(b.data() + offset, &v, 4); }

TEST_F(GeneratorTest, TheHiveBlockRoundTripsAndRefusesOtherSizesAndModes) {
  Hive.Mode = HiveMode_Retreat;
  Hive.HiveTimer = 0x123456;
  Hive.RateTimer = 0x234567;
  Hive.SpawnRate = 77;
  std::vector<uint8_t> block = Saved(Hive_Save);
  // Six 32-bit words: type, size, mode, the two timers and the spawn rate.
  ASSERT_EQ(block.size(), 24u);
  EXPECT_EQ(At(block, 0), 4);
  EXPECT_EQ(At(block, 4), 24);
  EXPECT_EQ(At(block, HiveSave::Mode), 1);
  EXPECT_EQ(At(block, HiveSave::HiveTimer), 0x123456);
  EXPECT_EQ(At(block, HiveSave::RateTimer), 0x234567);
  EXPECT_EQ(At(block, HiveSave::SpawnRate), 77);
  // Wiping the state makes the comparison below depend on what the load restored.
  Hive = HiveState{};
  Hive_Load(block.data());
  EXPECT_EQ(Saved(Hive_Save), block);

  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
  } refused[] = {{"size 23", 4, 23}, {"size 37", 4, 37}, {"mode 2", HiveSave::Mode, 2}, {"mode -1", 8, -1}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = block;
    Put(bad, c.offset, c.value);
    // Every bad block also carries a changed rate, so one taken even in part would show as 5 in
    // place of 77.
    Put(bad, HiveSave::SpawnRate, 5);
    Hive_Load(bad.data());
    EXPECT_EQ(Hive.SpawnRate, 77);
  }
  // An out-of-range rate, unlike a wrong size or mode, does not get the block refused: 900 is
  // loaded as 255.
  Put(block, HiveSave::SpawnRate, 900);
  Hive_Load(block.data());
  EXPECT_EQ(Hive.SpawnRate, 255);
}

TEST_F(GeneratorTest, TheGeneratorBlockRoundTripsOnlyForAnActiveGeneratorAtItsSize) {
  StrategyBlock* gen = Generator(2);
  G(gen)->SpawnTimer = 0x111111;
  G(gen)->On = 1;
  G(gen)->OwnRate = 4321;
  G(gen)->RateTimer = 0x222222;
  SaveBuffer_Empty();
  Generator_Save(gen);
  std::vector<uint8_t> block(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
  // Three header words (type, size, behaviour type), the eight-byte name and four 32-bit fields
  // make 12 + 8 + 16 = 36.
  ASSERT_EQ(block.size(), 36u);
  EXPECT_EQ(At(block, 0), 2);
  EXPECT_EQ(At(block, 4), 36);
  EXPECT_EQ(At(block, 8), 21);
  EXPECT_EQ(std::memcmp(block.data() + GeneratorSave::Name, "GEN00001", 8), 0);
  EXPECT_EQ(At(block, GeneratorSave::SpawnTimer), 0x111111);
  EXPECT_EQ(At(block, GeneratorSave::On), 1);
  EXPECT_EQ(At(block, GeneratorSave::OwnRate), 4321);
  EXPECT_EQ(At(block, GeneratorSave::RateTimer), 0x222222);
  *G(gen) = GeneratorStatus{};
  // The load finds its generator by the name in the block, which wiping the status did not touch.
  Generator_Load(block.data());
  SaveBuffer_Empty();
  Generator_Save(gen);
  EXPECT_EQ(std::vector<uint8_t>(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used()), block);

  for (int32_t size : {35, 37}) {
    std::vector<uint8_t> bad = block;
    Put(bad, 4, size);
    Put(bad, GeneratorSave::OwnRate, 7);
    Generator_Load(bad.data());
    EXPECT_EQ(G(gen)->OwnRate, 4321) << size;
  }
  // An own rate is held to 1..25500 on loading, so a saved 0 or negative value becomes 1.
  for (auto [given, loaded] : {std::pair{0, 1}, {-4, 1}, {99999, 25500}}) {
    Put(block, GeneratorSave::OwnRate, given);
    Generator_Load(block.data());
    EXPECT_EQ(G(gen)->OwnRate, loaded) << given;
  }
  // A marine of that name is no generator.
  std::memcpy(block.data() + GeneratorSave::Name, "MARINE1", 8);
  // The generator still holds 25500 from the last case above, so a 77 in it would mean that the
  // block had been applied to the wrong object.
  Put(block, GeneratorSave::OwnRate, 77);
  StrategyBlock* marine = Marine(1, false);
  Generator_Load(block.data());
  EXPECT_EQ(G(gen)->OwnRate, 25500);
  EXPECT_EQ(marine->BehaviourType, 9);
}

}  // namespace
