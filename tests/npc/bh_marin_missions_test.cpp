// Human NPC missions: which handler each mission runs in each state, what
// each result leads to, courage, the per-frame upkeep and the movement
// sequences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/cheatmodes.h"
#include "kez/damage.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel.h"
#include "kez/weapon_state.h"
#include "kez/strategy.h"
#include "npc/bh_marin.h"
#include "npc/bh_marin_states.h"
#include "npc/npc_common.h"
#include "npc/squad.h"
#include "platform/frametimer.h"
#include "support/marine_fixture.h"
#include "win95/random.h"

namespace marine_missions_test {

using npc_test::NpcTestWorld;

// Rooms along +z: 1 about 0, 2 about 10000, 3 a low room about 20000.
class MarineMissionTest : public npc_test::MarineFixture {
 protected:
  // Each pair is a sequence type and subtype, the order the gait test reads them in. (5, 9) is
  // left out on purpose of that test: a wandering NPC then falls back to (5, 0), so adding the
  // pair here would change its expected row.
  MarineMissionTest() {
    ExtraSequences = {{7, 31}, {7, 34}, {7, 40}, {7, 46}, {7, 47}, {7, 3}, {8, 3}, {8, 0}, {5, 10}, {6, 0}};
  }
  // Rooms take their numbers from the order of the AddRoom calls, starting at 1, and Connect, Sees
  // and w.AI use those numbers. The links form a chain, so rooms 1 and 3 meet only through room 2.
  void BuildRooms(NpcTestWorld& world) override {
    world.AddRoom({0, 0, 0}, {4000, 3000, 4000});
    world.AddRoom({0, 0, 10000}, {4000, 3000, 4000});
    world.AddRoom({0, 0, 20000}, {4000, 3000, 4000}, Module_Low);
    world.Connect(1, 2);
    world.Connect(2, 3);
    // Each room is given sight of itself alone, so a link between two rooms does not by itself
    // make one visible from the other in this world.
    for (int n = 1; n <= 3; ++n) world.Sees(n, n);
    world.Build();
  }
  void SetUp() override {
    MarineFixture::SetUp();
    // Times are 16.16 seconds, so 2184 is about a thirtieth of a second (65536 / 30 = 2184.5).
    // Expected values such as 1092 and the 76 frames of the minigun test depend on it. Tests that
    // need another frame time overwrite it after this point.
    FrameTime = 2184;
    ActiveCheatMode = 0;
    // Nothing to hear: courage and suspicion move only by what a test does.
    for (ActiveSound& s : ActiveSounds) s = ActiveSound{}, s.SoundIndex = SOUND_NONE;
    PlayerNoise = 0;
  }
  // The cheat mode is a global that outlives the fixture, so it goes back to 0 here even when a
  // test stops early at a failed ASSERT.
  void TearDown() override {
    ActiveCheatMode = 0;
    MarineFixture::TearDown();
  }
  // A far NPC of the row at the point on the mission, in the state given.
  StrategyBlock* Npc(int32_t mission, int32_t state = -1, int32_t row = 0, Vector at = {0, 0, 0}) {
    // A negative state keeps whatever state creation gave the NPC. Otherwise the field is written
    // directly, so no entry handler runs and timers stay as creation left them; tests that need a
    // running timer set it themselves. A null block is passed on for the caller's ASSERT.
    StrategyBlock* sb = Level(row, at, mission, "MM000001");
    if (sb && state >= 0) M(sb)->State = state;
    return sb;
  }
};

// The same world with models that lack the optional sequences.
class MarineBareModelTest : public MarineMissionTest {
 protected:
  // The base constructor has already filled the list, so it is emptied here, before SetUp runs.
  MarineBareModelTest() { ExtraSequences.clear(); }
};

// ------------------------------------------------------------------ dispatch

TEST_F(MarineMissionTest, EachMissionRunsItsTabledHandlerNearAndFar) {
  // Compares the whole dispatch table with an independent copy written as a switch. Handlers are
  // compared by address and none is called, so no NPC is needed.
  struct Expect {
    MarineCellKind kind;
    MarineHandler nearHandler, farHandler;
    MarineEntry enter;
  };
  const Expect unsupported{MarineCell_Unsupported, nullptr, nullptr, nullptr};
  // A Run cell names a near and a far handler and no entry. An Enter cell has no handlers and
  // names only the state entry to make, which is how a mission sends away a state it does not use.
  auto run = [](MarineHandler n, MarineHandler f) { return Expect{MarineCell_Run, n, f, nullptr}; };
  auto go = [](MarineEntry e) { return Expect{MarineCell_Enter, nullptr, nullptr, e}; };
  // Columns: wander, guard, local guard, noncombatant, pathfinder.
  auto expected = [&](int column, int state) -> Expect {
    // The guard is the odd column: in states 0, 3 and 8 it gets the same pair, Marine_NearSentry
    // and Marine_FarGuard, so waiting and responding are handled as standing sentry.
    switch (state) {
      case 0: return column == 1 ? run(Marine_NearSentry, Marine_FarGuard) : run(Marine_NearWait, Marine_FarWait);
      case 1:
        return run(Marine_NearWander, column == 1 || column == 2 ? Marine_FarWait : Marine_FarWander);
      case 2: return run(Marine_NearRetreat, Marine_FarRetreat);
      case 3: return run(Marine_NearSentry, column == 1 ? Marine_FarGuard : Marine_FarWait);
      case 4: {
        // Indexed by column. Near, all five missions share one approach handler; far, only the
        // wander and pathfinder columns really approach, while both guards wander and the
        // noncombatant waits.
        MarineHandler far[] = {Marine_FarApproach, Marine_FarWander, Marine_FarWander, Marine_FarWait,
                               Marine_FarApproach};
        return run(Marine_NearApproach, far[column]);
      }
      // The near handler is null in the table for this state and for state 12, though both are Run
      // cells, so a caller cannot assume that a Run cell has both handlers.
      case 5: return run(nullptr, Marine_FarFiring);
      case 6: return run(Marine_NearAvoidance, Marine_FarAvoidance);
      case 7: return run(Marine_StateDying, Marine_StateDying);
      case 8:
        if (column == 1) return run(Marine_NearSentry, Marine_FarGuard);
        if (column == 3) return run(Marine_NearWander, Marine_FarWander);
        return run(Marine_NearResponding, Marine_FarResponding);
      // Returning is a state of the local guard and the pathfinder. In the other columns the cell
      // enters wander instead.
      case 9:
        return column == 2 || column == 4 ? run(Marine_NearReturning, Marine_FarReturning) : go(Marine_EnterWander);
      case 10:
        // Only the pathfinder follows a path. A local guard found in this state is sent back home,
        // and the rest are sent to wander.
        if (column == 4) return run(Marine_NearPathfinding, Marine_FarPathStep);
        return go(column == 2 ? Marine_EnterReturning : Marine_EnterWander);
      case 11:
      case 15: return column == 3 ? unsupported : run(Marine_TauntOrGetWeapon, Marine_TauntOrGetWeapon);
      case 12: return run(nullptr, Marine_FarFiring);
      case 13: return run(Marine_Reload, Marine_Reload);
      case 14: return run(Marine_PumpAction, Marine_PumpAction);
      case 16: return run(Marine_PanicReload, Marine_PanicReload);
      // Reached only by state 17, the last one in the loop. It is a Run cell that has no far
      // handler but does carry an entry, so Kind alone does not say which fields are filled.
      default: return {MarineCell_Run, Marine_NearAcidAvoidance, nullptr, Marine_EnterWait};
    }
  };
  // Maps a mission number to its column above. Missions 0 and 6 share the wander column, and so
  // does index 7, which stands for an unknown mission.
  const int columnOf[] = {0, 0, 1, 2, 3, 4, 0, 0};
  for (int mission = 0; mission <= 7; ++mission) {
    for (int state = 0; state < 18; ++state) {
      SCOPED_TRACE(testing::Message() << "mission " << mission << " state " << state);
      // Index 7 is looked up as mission 42, far outside the known numbers, to show that an unknown
      // mission gets the wander cells and not a null pointer.
      const MarineStateCell* cell = Marine_MissionCell(mission == 7 ? 42 : mission, state);
      ASSERT_NE(cell, nullptr);
      const Expect e = expected(columnOf[mission], state);
      EXPECT_EQ(cell->Kind, e.kind);
      EXPECT_EQ(cell->Near, e.nearHandler);
      EXPECT_EQ(cell->Far, e.farHandler);
      EXPECT_EQ(cell->Enter, e.enter);
      // Just one cell replaces what its handler returns: the guard's wait cell, which turns it
      // into MarineResult_Wait. Everywhere else the field is 0, meaning the handler's own result
      // stands.
      EXPECT_EQ(cell->ReplacedResult, mission == 2 && state == 0 ? MarineResult_Wait : 0);
    }
    // States run from 0 to 17. One past either end must give null, for known and unknown missions
    // alike, and callers have to check for it.
    EXPECT_EQ(Marine_MissionCell(mission, 18), nullptr);
    EXPECT_EQ(Marine_MissionCell(mission, -1), nullptr);
  }
}

// Ties the replaced result to its effect. The guard's wait cell yields MarineResult_Wait whatever
// its handler says, and the guard's result table turns waiting into the sentry state, so a single
// run is enough to leave Wait.
TEST_F(MarineMissionTest, AGuardWaitingGoesToItsSentryWhateverItsWaitFound) {
  StrategyBlock* sb = Npc(MarineMission_Guard, MarineState_Wait);
  ASSERT_NE(sb, nullptr);
  Marine_RunMission(sb);
  EXPECT_EQ(M(sb)->State, MarineState_Sentry);
}

// Two different paths end in the report: states 11 and 15 have a cell marked unsupported, while
// state 18 has no cell at all. Guards and local guards have their own wording, and the other
// missions share one text.
TEST_F(MarineMissionTest, AnUnsupportedStateIsReportedOnceByTheMissionsTextAndChangesNothing) {
  struct Case {
    int32_t mission, state;
    const char* text;
  } cases[] = {
      {MarineMission_Noncombatant, 11, "Marine in unsupported state 11!"},
      {MarineMission_Noncombatant, 15, "Marine in unsupported state 15!"},
      {MarineMission_Guard, 18, "Guard marine in unsupported state 18!"},
      {MarineMission_LocalGuard, 18, "Local Guard marine in unsupported state 18!"},
      {MarineMission_Wander, 18, "Marine in unsupported state 18!"},
      {MarineMission_Pathfinder, 18, "Marine in unsupported state 18!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case gets a new NPC. The wander and pathfinder cases share one text and each still
    // expects a report, so what has been reported cannot be remembered by the text alone.
    StrategyBlock* sb = Npc(c.mission, c.state);
    ASSERT_NE(sb, nullptr);
    const std::string log = npc_test::DxLogAfter([&] {
      // Three runs in a row, as in three frames: the state is still unsupported each time, so
      // without a memory the text would appear three times.
      for (int i = 0; i < 3; ++i) Marine_RunMission(sb);
    });
    size_t count = 0;
    // Counts occurrences by searching again from one character past the last hit, until find
    // answers npos.
    for (size_t at = log.find(c.text); at != std::string::npos; at = log.find(c.text, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << log;
    EXPECT_EQ(M(sb)->State, c.state);
    StrategyBlock_Destroy(sb);
  }
}

// The second NPC repeats the first one's mistake and must be reported again, so the once-only
// memory belongs to the NPC and not to the program.
TEST_F(MarineMissionTest, AnUnarmedNpcOnAnArmedMissionIsReportedOncePerNpc) {
  auto count = [](const std::string& log, const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  for (int npc = 0; npc < 2; ++npc) {
    SCOPED_TRACE(npc);
    StrategyBlock* sb = Npc(MarineMission_Wander, -1, 9);
    ASSERT_NE(sb, nullptr);
    // The NPC is made as an unarmed wanderer and moved to the guard mission afterwards by writing
    // the fields, so the mismatch is first met by Marine_Update and not at creation.
    M(sb)->Mission = MarineMission_Guard;
    M(sb)->State = MarineState_Sentry;
    const std::string log = npc_test::DxLogAfter([&] {
      for (int i = 0; i < 3; ++i) Marine_Update(sb);
    });
    EXPECT_EQ(count(log, "Marine Weapon ID = 9\n"), 1u) << log;
    EXPECT_EQ(count(log, "Mission 2\n"), 1u) << log;
    StrategyBlock_Destroy(sb);
  }
}

// ------------------------------------------------------------------- results

TEST_F(MarineMissionTest, EachResultEntersTheMissionsStateAndCourageFailsOnlyApproachAndFire) {
  // Same marks a result that the mission ignores, leaving the state as it was. The other entries
  // are state numbers.
  constexpr int Same = -1;
  // Rows: results 1..14; columns: wander, guard, local guard (at home),
  // noncombatant (with a target), pathfinder.
  const int table[14][5] = {
      {4, 3, 4, 2, 4},       {5, 5, 5, 2, 5},          {1, 3, 1, 1, 1},          {6, 3, 6, 6, 6},
      {0, 3, 0, 0, 10},      {2, 2, 2, 2, 2},          {8, Same, Same, Same, 8}, {Same, Same, 9, Same, 9},
      {11, 11, 11, 11, 11},  {12, 12, 12, 12, 12},     {13, 13, 13, 2, 13},      {14, 14, 14, 2, 14},
      {15, 15, 15, Same, 15}, {16, 16, 16, 2, 16},
  };
  const int32_t missions[] = {1, 2, 3, 4, 5};
  // The starting state has to be one that the table never leads to, or an ignored result could not
  // be told from one that enters the same state.
  constexpr int32_t Start = MarineState_AcidAvoidance;
  StrategyBlock* player = w.AddPlayer({0, 0, 3000});
  for (int column = 0; column < 5; ++column) {
    for (int result = 1; result <= 14; ++result) {
      for (bool flees : {false, true}) {
        SCOPED_TRACE(testing::Message() << "mission " << missions[column] << " result " << result << " roll "
                                        << (flees ? "yes" : "no"));
        StrategyBlock* sb = Npc(missions[column], Start);
        ASSERT_NE(sb, nullptr);
        MarineStatus* m = M(sb);
        // The target matters to the noncombatant, which retreats from result 1 only when it has
        // one. The home module is that of room 1, where the NPC stands, so the local guard counts
        // as at home for result 5.
        m->Target = player;
        m->TargetName = player->Name;
        m->HomeAIModule = w.AI(1);
        // These two values take the chance out of the courage roll. A 16-bit draw is at least 0
        // and at most 65535, so it is always above -1 and never above 65536.
        m->Courage = flees ? -1 : ONE_FIXED;
        Marine_ApplyResult(sb, result);
        int want = table[result - 1][column];
        // Failed courage changes only results 1 and 2. A guard does not leave its post but goes to
        // state 12, whose far handler is the firing one; the others go to state 2, the retreat.
        // The noncombatant's entries are 2 already.
        if (flees && (result == 1 || result == 2)) want = missions[column] == MarineMission_Guard ? 12 : 2;
        EXPECT_EQ(m->State, want == Same ? Start : want);
        StrategyBlock_Destroy(sb);
      }
    }
  }
}

TEST_F(MarineMissionTest, TheOddCellsOfTheResultTables) {
  // A noncombatant without a target goes to look, even when its courage fails.
  for (Fixed courage : {Fixed(-1), Fixed(ONE_FIXED)}) {
    // A new NPC holds no target, which is the condition this case needs. Courage is tried at both
    // extremes to show that the roll has no say here.
    StrategyBlock* sb = Npc(MarineMission_Noncombatant, MarineState_AcidAvoidance);
    ASSERT_NE(sb, nullptr);
    M(sb)->Courage = courage;
    Marine_ApplyResult(sb, 1);
    EXPECT_EQ(M(sb)->State, MarineState_Approach) << courage;
    StrategyBlock_Destroy(sb);
  }
  // The local guard waits only in its home module.
  StrategyBlock* sb = Npc(MarineMission_LocalGuard, MarineState_AcidAvoidance);
  ASSERT_NE(sb, nullptr);
  // The NPC stands in room 1 while its home is room 2, so result 5, which would otherwise mean
  // waiting, sends it home. Moving the home to room 1 then lets the same result settle it.
  M(sb)->HomeAIModule = w.AI(2);
  Marine_ApplyResult(sb, 5);
  EXPECT_EQ(M(sb)->State, MarineState_Returning);
  M(sb)->HomeAIModule = w.AI(1);
  Marine_ApplyResult(sb, 5);
  EXPECT_EQ(M(sb)->State, MarineState_Wait);
}

// ------------------------------------------------------------------- courage

TEST_F(MarineMissionTest, CourageGrowsAtRestFallsAtATouchAndStaysInItsRange) {
  // A guard on sentry is used because it stays put from one update to the next, so the changes in
  // courage come from the upkeep alone.
  StrategyBlock* sb = Npc(MarineMission_Guard, MarineState_Sentry);
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  m->Courage = ONE_FIXED;
  Marine_Update(sb);
  EXPECT_EQ(m->Courage, ONE_FIXED + 9);

  // Touched by an Ozrak: 10 s of suspicion at it and half a frame of courage.
  StrategyBlock* ozrak = w.AddObject(4, {500, 0, 500}, false);
  // The report lives on the stack and is hooked into the NPC's dynamics block by hand. It must be
  // unhooked before further updates that should see no contact, and before it goes out of scope.
  CollisionReport touch{ozrak, {0, 0, 1}, {0, 0, 0}, nullptr};
  sb->DynPtr->Reports = &touch;
  m->Courage = ONE_FIXED;
  Marine_Update(sb);
  // Half a frame is 2184 / 2 = 1092. The usual gain of 9 is not added on top, so a frame with such
  // a touch replaces the growth at rest.
  EXPECT_EQ(m->Courage, ONE_FIXED - 1092);
  EXPECT_EQ(m->Suspicion, 10 * ONE_FIXED);
  EXPECT_EQ(m->SuspectPoint.x, 500);
  // A marine player's touch is nothing.
  StrategyBlock* player = w.AddPlayer({300, 0, 0});
  touch.Obstacle = player;
  // Suspicion left from the Ozrak's touch would hide the answer, so both values start afresh
  // before the same report is pointed at the player.
  m->Suspicion = 0;
  m->Courage = ONE_FIXED;
  Kez.PlayerSpecies = 0;
  Marine_Update(sb);
  EXPECT_EQ(m->Suspicion, 0);
  EXPECT_EQ(m->Courage, ONE_FIXED + 9);
  sb->DynPtr->Reports = nullptr;

  // The limits are 0 and 2.0. From 0x20000 - 2 a gain of 9 would overshoot and is cut to 0x20000;
  // 100 + 9 - 1000 would be negative and becomes 0. An android is put at exactly 1.0, whatever its
  // courage or the squad's morale.
  struct Case {
    Fixed before, morale;
    int android;
    Fixed after;
  } cases[] = {
      {0x20000 - 2, 0, 0, 0x20000},
      {100, -1000, 0, 0},
      {ONE_FIXED / 2, -1000, 1, ONE_FIXED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    m->Courage = c.before;
    m->Android = c.android;
    Squad.MoraleChange[0] = c.morale;
    Marine_Update(sb);
    EXPECT_EQ(m->Courage, c.after);
  }
  // Squad is a global, so the morale change is taken back before another test can read it.
  Squad.MoraleChange[0] = 0;
}

TEST_F(MarineMissionTest, TheCourageRollAnswersYesOnlyAboveTheCourage) {
  StrategyBlock* sb = Npc(MarineMission_Wander);
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  m->Courage = ONE_FIXED;
  // At 1.0 no 16-bit draw can be greater, so the answer is no for certain; the many repeats would
  // expose a wider draw or a comparison that allows equality with 65536.
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(Marine_ShouldRetreat(sb), 0);
  // A seed whose next 16-bit draw is 30001.
  uint32_t seed = 0;
  // Tries seeds in turn until the first draw after seeding is 30001, which lets the cases sit
  // exactly on the boundary. The limit makes a changed generator fail the test instead of looping
  // without end.
  for (;; ++seed) {
    Random_InitFromTicks(seed);
    if ((Random_Next() & 0xffff) == 30001) break;
    ASSERT_LT(seed, 10000000u);
  }
  struct Case {
    Fixed courage;
    int android, mission, yes;
  } cases[] = {{30000, 0, 1, 1}, {30001, 0, 1, 0}, {30000, 1, 1, 0}, {30000, 0, 6, 0}, {30000, 0, 5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.courage << " android " << c.android << " mission " << c.mission);
    // The search has used up the draw, so the generator is seeded again before each case to give
    // 30001 once more. Against 30000 it is greater and answers yes; against 30001 it is equal and
    // answers no. Androids and mission 6 answer no even at 30000.
    Random_InitFromTicks(seed);
    m->Courage = c.courage;
    m->Android = c.android;
    m->Mission = c.mission;
    EXPECT_EQ(Marine_ShouldRetreat(sb), c.yes);
  }
}

// -------------------------------------------------------------------- update

TEST_F(MarineMissionTest, SuspicionRunsDownOutsideApproachAndResponding) {
  struct Case {
    int32_t state;
    bool runsDown;
  } cases[] = {{MarineState_Approach, false}, {MarineState_Responding, false}, {MarineState_Sentry, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    StrategyBlock* sb = Npc(MarineMission_Guard, c.state);
    ASSERT_NE(sb, nullptr);
    M(sb)->Suspicion = 5 * ONE_FIXED;
    M(sb)->SuspectPoint = {0, 0, 1000};
    Marine_Update(sb);
    EXPECT_EQ(M(sb)->Suspicion, 5 * ONE_FIXED - (c.runsDown ? FrameTime : 0));
    StrategyBlock_Destroy(sb);
  }
}

TEST_F(MarineMissionTest, ANearNpcTakesTheSquadsSuspicionOutsideApproachFiringAndDying) {
  struct Case {
    int32_t state;
    bool takes;
  } cases[] = {{MarineState_Sentry, true},
               {MarineState_Approach, false},
               {MarineState_Firing, false},
               {MarineState_Dying, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    StrategyBlock* sb = Npc(MarineMission_Guard, c.state);
    ASSERT_NE(sb, nullptr);
    Marine_MakeNear(sb);
    // Ten seconds keep the firing and dying states from running out during the single update,
    // which would move the NPC out of the state being tested.
    M(sb)->StateTimer = 10 * ONE_FIXED;
    // The NPC does not copy the squad's 3 seconds: it takes the point, starts a full 10 seconds of
    // its own and marks the suspicion as coming from the squad. That mark later lets a seen corpse
    // override it.
    Squad.Suspicion = 3 * ONE_FIXED;
    Squad.SuspectPoint = {1000, 0, 2000};
    Marine_Update(sb);
    EXPECT_EQ(M(sb)->SuspicionFromSquad, c.takes ? 1 : 0);
    if (c.takes) {
      EXPECT_EQ(M(sb)->Suspicion, 10 * ONE_FIXED);
      EXPECT_EQ(M(sb)->SuspectPoint.z, 2000);
    }
    StrategyBlock_Destroy(sb);
  }
  // The squad's suspicion would otherwise carry over to the NPCs of later tests.
  Squad = MarineSquad{};
}

TEST_F(MarineMissionTest, TheDecisionTimerTicksAndRestartsWithinHalfToOneAndAHalfSeconds) {
  StrategyBlock* sb = Npc(MarineMission_Guard, MarineState_Sentry);
  ASSERT_NE(sb, nullptr);
  for (int i = 0; i < 50; ++i) {
    // One less than a frame leaves -1 after the subtraction and gives a tick. A timer of exactly
    // one frame, tried at the end, reaches 0 and does not: the timer has to fall below zero.
    M(sb)->DecisionTimer = FrameTime - 1;
    Marine_Update(sb);
    EXPECT_EQ(M(sb)->DecisionTick, 1);
    // The restart is 32767 plus a 16-bit random part, so it lies between 32767 and 32767 + 65535 =
    // 98302. Fifty rounds sample that range.
    EXPECT_GE(M(sb)->DecisionTimer, 32767);
    EXPECT_LE(M(sb)->DecisionTimer, 98302);
  }
  M(sb)->DecisionTimer = FrameTime;
  Marine_Update(sb);
  EXPECT_EQ(M(sb)->DecisionTick, 0);
}

TEST_F(MarineMissionTest, CheatModeThreeSendsACalmNpcToRetreat) {
  ActiveCheatMode = 3;
  StrategyBlock* guard = Npc(MarineMission_Guard, MarineState_Sentry);
  ASSERT_NE(guard, nullptr);
  Marine_Update(guard);
  EXPECT_EQ(M(guard)->State, MarineState_Retreat);
  // Already retreating: not entered again.
  M(guard)->StateTimer = 10 * ONE_FIXED;
  M(guard)->PreviousState = MarineState_Wander;
  Marine_Update(guard);
  EXPECT_EQ(M(guard)->State, MarineState_Retreat);
  EXPECT_EQ(M(guard)->PreviousState, MarineState_Wander);
}

TEST_F(MarineMissionTest, TheMinigunSpinsDownOverTwoAndAHalfSeconds) {
  StrategyBlock* sb = Npc(MarineMission_Guard, MarineState_Sentry, 5);
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  // 0x140000 is 20.0, and losing that in 2.5 seconds means 8.0 a second, or 8 x 2184 = 17472 a
  // frame. After 75 frames 1310720 - 1310400 = 320 is left, so the 76th update is the one that
  // reaches 0, without going below it.
  m->Spin = m->LastSpin = 0x140000;
  for (int frame = 1; frame <= 75; ++frame) {
    Marine_Update(sb);
    ASSERT_GT(m->Spin, 0) << frame;
  }
  Marine_Update(sb);
  EXPECT_EQ(m->Spin, 0);
  EXPECT_EQ(m->LastSpin, 0);
}

TEST_F(MarineMissionTest, ADyingNpcWhoseTimeIsOutGoes) {
  StrategyBlock* sb = Npc(MarineMission_Wander, MarineState_Dying);
  ASSERT_NE(sb, nullptr);
  // Two frames of time: the first update leaves 2184 and the second reaches 0, which already
  // counts as out, unlike the decision timer. The NPC is then only flagged for removal at the end
  // of the frame, so the block can still be read here.
  M(sb)->StateTimer = 2 * FrameTime;
  Marine_Update(sb);
  EXPECT_FALSE(sb->ObjectFlags & ObFlag_DestroyAtFrameEnd);
  Marine_Update(sb);
  EXPECT_TRUE(sb->ObjectFlags & ObFlag_DestroyAtFrameEnd);
}

// The hook below captures nothing, so it records its calls in this variable at namespace scope.
// Each case empties it first.
std::vector<Fixed> FallMultipliers;

TEST_F(MarineMissionTest, ALandingFasterThanTwentyThousandHurts) {
  // Replaces the damage service, so nothing is really hurt. Only calls with the falling profile
  // are recorded, and other damage is ignored.
  Flow.Damage_ToObject = [](StrategyBlock*, const DamageProfile* p, Fixed multiplier, const Vector*) {
    if (p == &FallingDamageProfile) FallMultipliers.push_back(multiplier);
  };
  struct Case {
    int32_t fallSpeed;
    size_t hurts;
  } cases[] = {{20001, 1}, {20000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fallSpeed);
    FallMultipliers.clear();
    StrategyBlock* sb = Npc(MarineMission_Guard, MarineState_Sentry);
    ASSERT_NE(sb, nullptr);
    // A landing is a frame on the ground with a fall speed left from the air. Setting both by hand
    // stands for the fall. The limit is strict, and the speed is cleared whether or not it hurt,
    // so one fall cannot hurt twice.
    sb->DynPtr->Flags |= DynFlag_OnGround;
    M(sb)->FallSpeed = c.fallSpeed;
    Marine_Update(sb);
    ASSERT_EQ(FallMultipliers.size(), c.hurts);
    if (c.hurts) EXPECT_EQ(FallMultipliers[0], 50 * ONE_FIXED);
    EXPECT_EQ(M(sb)->FallSpeed, 0);
    StrategyBlock_Destroy(sb);
  }
  // Airborne: the fall speed measured; rising, or just made near, is 0.
  StrategyBlock* sb = Npc(MarineMission_Guard, MarineState_Sentry);
  ASSERT_NE(sb, nullptr);
  sb->DynPtr->Flags &= ~DynFlag_OnGround;
  // A quarter of a second makes the speed easy to follow: 1000 units down in one frame is 4000 a
  // second. Down is +y, so -1000 is a rise and gives 0.
  FrameTime = ONE_FIXED / 4;
  struct Air {
    int32_t before, dy, after;
  } air[] = {{0, 1000, 4000}, {0, -1000, 0}, {-1, 1000, 0}};
  for (const Air& a : air) {
    M(sb)->FallSpeed = a.before;
    // The speed comes from the difference between the previous and the present position, so both
    // are set to the same point before the step is added to one of them.
    sb->DynPtr->PrevPosition = sb->DynPtr->Position = {0, -2000, 0};
    sb->DynPtr->Position.y += a.dy;
    Marine_Update(sb);
    EXPECT_EQ(M(sb)->FallSpeed, a.after) << a.before << " " << a.dy;
  }
}

// ------------------------------------------------------------------ movement

TEST_F(MarineMissionTest, TheGaitFollowsStateSpeedKindAndCeiling) {
  // With a frame of one whole second, the distance moved is also the speed in units a second.
  FrameTime = ONE_FIXED;
  struct Case {
    int32_t row, state;
    Vector at;
    int32_t moved;
    int type, subtype;
    Fixed afterLength;
    int moveRow;  // -1: the speed is left alone
  } cases[] = {
      {0, MarineState_Wait, {0, 0, 0}, 625, 5, 10, 150732, 1},
      {6, MarineState_Wait, {0, 0, 0}, 625, 5, 10, 150732, 5},
      {0, MarineState_Wander, {0, 0, 0}, 625, 5, 0, ONE_FIXED, 2},  // no stroll (5, 9): gait 3
      {0, MarineState_Wait, {0, 0, 20000}, 625, 6, 0, ONE_FIXED, 2},
      {6, MarineState_Wait, {0, 0, 20000}, 625, 6, 0, ONE_FIXED, 6},
      {0, MarineState_Wait, {0, 0, 0}, 49, 7, 0, ONE_FIXED, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " state " << c.state << " z " << c.at.z << " moved "
                                    << c.moved);
    StrategyBlock* sb = Npc(MarineMission_Wander, c.state, c.row, c.at);
    ASSERT_NE(sb, nullptr);
    MarineStatus* m = M(sb);
    // The NPC starts in a sequence other than the expected one, so the expected one can only come
    // from the call. The next line picks a different start for the case that expects (5, 0)
    // itself.
    HModel_SetSequence(&m->Model, 5, 0, ONE_FIXED);
    if (c.type == 5 && c.subtype == 0) HModel_SetSequence(&m->Model, 7, 0, ONE_FIXED);
    // Kept for the last case: at 49 units a second the NPC counts as standing, and its speed must
    // be left exactly as it was.
    const int32_t speed = m->Speed;
    sb->DynPtr->Flags |= DynFlag_OnGround;
    sb->DynPtr->PrevPosition = c.at;
    sb->DynPtr->Position = {c.at.x, c.at.y, c.at.z + c.moved};
    Marine_UpdateMoveAnimation(sb);
    EXPECT_EQ(m->Model.SequenceType, c.type);
    EXPECT_EQ(m->Model.SequenceSubtype, c.subtype);
    EXPECT_EQ(m->Model.AfterTweenLength, c.afterLength);
    if (c.moveRow >= 0)
      EXPECT_EQ(m->Speed, Fixed_Mul(m->SpeedFactor, NpcMove_GetRow(c.moveRow)->Speed));
    else
      EXPECT_EQ(m->Speed, speed);
    StrategyBlock_Destroy(sb);
  }
}

// The animation is stretched to match the ground covered: its length is 1.0 x 625 / speed, so 1250
// units a second halves it to 32768.
TEST_F(MarineMissionTest, ThePlayingSequenceRunsAtSixHundredAndTwentyFiveOverTheSpeed) {
  FrameTime = ONE_FIXED;
  StrategyBlock* sb = Npc(MarineMission_Wander, MarineState_Wait);
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  sb->DynPtr->Flags |= DynFlag_OnGround;
  for (auto [moved, length] : {std::pair{625, ONE_FIXED}, std::pair{1250, ONE_FIXED / 2}}) {
    // Set again in each round, so the length checked was written by this round's call and not left
    // over from the last one.
    HModel_SetSequence(&m->Model, 5, 10, 150732);
    sb->DynPtr->PrevPosition = {0, 0, 0};
    sb->DynPtr->Position = {0, 0, moved};
    Marine_UpdateMoveAnimation(sb);
    EXPECT_EQ(m->Model.SequenceLength, length) << moved;
  }
}

}  // namespace marine_missions_test
