// Human NPC states: what their entries set up and what their near and far
// handlers answer.
#include <gtest/gtest.h>

#include <string>

#include "engine/dblocks.h"
#include "kez/dynblocks.h"
#include "kez/hmodel.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/placements.h"
#include "npc/bh_far.h"
#include "npc/bh_marin.h"
#include "npc/bh_marin_states.h"
#include "npc/marine_weapons.h"
#include "platform/frametimer.h"
#include "support/marine_fixture.h"
#include "win95/random.h"

namespace marine_states_test {

using npc_test::NpcTestWorld;

// A seed whose first 16-bit draw is r.
uint32_t SeedDrawing(int32_t r) {
  // The draw is masked to 16 bits before the comparison, so r must lie in 0..65535 for the search
  // to end.
  for (uint32_t seed = 0;; ++seed) {
    Random_InitFromTicks(seed);
    if ((Random_Next() & 0xffff) == r) {
      // The trial draw has already advanced the generator. Seeding again puts it back, so the
      // caller's next draw is the one that yields r.
      Random_InitFromTicks(seed);
      return seed;
    }
  }
}

// Rooms along +z: 1 about 0, 2 about 10000, 3 about 20000; 4 about 40000
// meets none of them.
class MarineStatesTest : public npc_test::MarineFixture {
 protected:
  // Pairs of sequence type and subtype, filled in the constructor because gtest runs that before
  // SetUp. The firing tests below expect two of them: {8, 3} for the crouch and {7, 40} for the
  // upright pose.
  MarineStatesTest() {
    ExtraSequences = {{7, 31}, {7, 34}, {7, 40}, {7, 46}, {7, 47}, {7, 3}, {8, 3}, {8, 0}, {5, 10}, {6, 0}};
  }
  void BuildRooms(NpcTestWorld& world) override {
    for (int32_t z : {0, 10000, 20000, 40000}) world.AddRoom({0, 0, z}, {4000, 3000, 4000});
    // Only 1-2 and 2-3 are joined. The alarm test and the broken path test need room 4 to stay
    // without a neighbour.
    world.Connect(1, 2);
    world.Connect(2, 3);
    for (int n = 1; n <= 4; ++n) world.Sees(n, n);
    world.Build();
  }
  void SetUp() override {
    MarineFixture::SetUp();
    // Set after the base SetUp so that this value stands. A fixed frame length lets the suspicion
    // test predict each step of the countdown exactly.
    FrameTime = 2184;
  }
  void TearDown() override {
    // A test points AIPaths at an array on its own stack, which is gone by now, so the pointer is
    // dropped before the base class tears the world down.
    AIPaths = nullptr;
    NumAIPaths = 0;
    MarineFixture::TearDown();
  }
  // Each NPC made here gets the same name, so a test that loops over cases destroys one before it
  // makes the next. The result can be null, and callers assert on it before use.
  StrategyBlock* Npc(int32_t mission, int32_t row = 0, Vector at = {0, 0, 0}, bool nearNpc = false) {
    StrategyBlock* sb = Level(row, at, mission, "MS000001");
    if (sb && nearNpc) Marine_MakeNear(sb);
    return sb;
  }
  // The target is held both as a pointer and by name. They are set together so that the two agree.
  void Aim(StrategyBlock* sb, StrategyBlock* target) {
    M(sb)->Target = target;
    M(sb)->TargetName = target->Name;
  }
};

// Serves the fallbacks an entry takes when the model lacks the sequence it would otherwise play.
class MarineBareStatesTest : public MarineStatesTest {
 protected:
  MarineBareStatesTest() {
    // The base constructor has already filled this list, so it has to be emptied here rather than
    // merely left unset.
    ExtraSequences.clear();
    MissingSequences = {{7, 34}};
  }
};

// ------------------------------------------------------------------- entries

TEST_F(MarineStatesTest, TheFiringCrouchOddsFollowDistanceAndHeight) {
  // Each limit is tried from both sides. At distance 5000 a draw below 30000 crouches, at 7000 one
  // below 20000, and a height difference above 3000 raises that to 40000. Out of 65536 draws these
  // are odds of about 46, 31 and 61 percent. The height limit is strict: with a draw of 39999,
  // 3001 crouches and 3000 does not. An android stays up even on a draw of 0.
  struct Case {
    int32_t r;
    Vector target;
    int android;
    int crouched;
  } cases[] = {
      {29999, {0, 0, 5000}, 0, 1}, {30000, {0, 0, 5000}, 0, 0}, {19999, {0, 0, 7000}, 0, 1},
      {20000, {0, 0, 7000}, 0, 0}, {39999, {0, 3001, 7000}, 0, 1}, {40000, {0, 3001, 7000}, 0, 0},
      {39999, {0, 3000, 7000}, 0, 0}, {0, {0, 0, 5000}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "r " << c.r << " target " << c.target.y << "," << c.target.z);
    StrategyBlock* target = w.AddObject(4, c.target, false);
    StrategyBlock* sb = Npc(MarineMission_Wander);
    ASSERT_NE(sb, nullptr);
    Aim(sb, target);
    M(sb)->Android = c.android;
    // Seeding comes right before the entry because making the NPC draws random numbers too. Done
    // earlier, the crouch decision would see a later draw than r.
    SeedDrawing(c.r);
    Marine_EnterFiring(sb);
    EXPECT_EQ(M(sb)->State, MarineState_Firing);
    EXPECT_EQ(M(sb)->Crouched, c.crouched);
    // Type and subtype are folded into one number for comparison: 803 is type 8, subtype 3.
    if (c.crouched) EXPECT_EQ(M(sb)->Model.SequenceType * 100 + M(sb)->Model.SequenceSubtype, 803);
    StrategyBlock_Destroy(sb);
    StrategyBlock_Destroy(target);
  }
}

TEST_F(MarineStatesTest, AnUprightFiringPoseWhenCourageIsLow) {
  StrategyBlock* sb = Npc(MarineMission_Wander);
  ASSERT_NE(sb, nullptr);
  // An android does not crouch, as the odds test shows, so the random draw cannot take the NPC out
  // of the upright branch.
  M(sb)->Android = 1;
  M(sb)->Courage = 0;
  Marine_EnterFiring(sb);
  EXPECT_EQ(M(sb)->FirePose, 1);
  EXPECT_EQ(M(sb)->Model.SequenceType * 100 + M(sb)->Model.SequenceSubtype, 740);
}

TEST_F(MarineBareStatesTest, WithoutThePoseTwoPistolsStandAndOthersAim) {
  // Both rows run on a model without the {7, 34} and {7, 40} sequences, so the weapon alone
  // decides between subtype 0 for row 17 and subtype 3 for row 0.
  struct Case {
    int32_t row;
    int subtype;
  } cases[] = {{17, 0}, {0, 3}};
  for (const Case& c : cases) {
    StrategyBlock* sb = Npc(MarineMission_Wander, c.row);
    ASSERT_NE(sb, nullptr);
    M(sb)->Android = 1;
    Marine_EnterFiring(sb);
    EXPECT_EQ(M(sb)->Model.SequenceType * 100 + M(sb)->Model.SequenceSubtype, 700 + c.subtype) << c.row;
    StrategyBlock_Destroy(sb);
  }
}

TEST_F(MarineStatesTest, PanicWithAnEmptyOrSlowWeaponDrawsThePistol) {
  for (int32_t row : {3, 18}) {
    SCOPED_TRACE(row);
    StrategyBlock* sb = Npc(MarineMission_Wander, row);
    ASSERT_NE(sb, nullptr);
    MarineStatus* m = M(sb);
    // The clip is emptied for both rows, and both must end with weapon 11 and a full clip of that
    // weapon's own size.
    m->Clip = 0;
    Marine_EnterPanicFiring(sb);
    EXPECT_EQ(m->State, MarineState_GetWeapon);
    ASSERT_NE(m->Weapon, nullptr);
    EXPECT_EQ(m->Weapon->Id, 11);
    EXPECT_EQ(m->Clip, m->Weapon->ClipSize);
    // Checked first so that the next comparison cannot pass as null against null. The cached
    // muzzle section has to belong to the new weapon, as the old weapon's section is no longer the
    // one that fires.
    EXPECT_NE(HModel_FindSectionByName(m->Model.SectionRoot, m->Weapon->MuzzleSection), nullptr);
    EXPECT_EQ(m->MuzzleSection, HModel_FindSectionByName(m->Model.SectionRoot, m->Weapon->MuzzleSection));
    StrategyBlock_Destroy(sb);
  }
}

TEST_F(MarineBareStatesTest, WithoutPanicOrTauntSequencesTheNpcRunsOrWaits) {
  StrategyBlock* sb = Npc(MarineMission_Wander);
  ASSERT_NE(sb, nullptr);
  Marine_EnterPanicFiring(sb);
  EXPECT_EQ(M(sb)->State, MarineState_Retreat);
  // Suspicion is a time that the approach handler counts down by FrameTime. The fallback must
  // leave it at this value along with the state change.
  EXPECT_EQ(M(sb)->Suspicion, 120 * ONE_FIXED);
  Marine_EnterTaunt(sb);
  EXPECT_EQ(M(sb)->State, MarineState_Wait);
}

TEST_F(MarineStatesTest, EveryEntryRecordsTheStateItLeftAndTracesTheNewOne) {
  StrategyBlock* sb = Npc(MarineMission_Wander);
  ASSERT_NE(sb, nullptr);
  sb->NameText = "Walker";
  PlayerTraceEnabled = 1;
  npc_test::LogCapture log;
  // The calls run on one NPC in this order, so each entry must record the state of the row above
  // it as the previous one. The last two rows are 16 and then 15, and 7 does not appear.
  struct Case {
    MarineEntry enter;
    int32_t state;
  } cases[] = {{Marine_EnterWait, 0},       {Marine_EnterWander, 1},      {Marine_EnterRetreat, 2},
               {Marine_EnterSentry, 3},     {Marine_EnterApproach, 4},    {Marine_EnterFiring, 5},
               {Marine_EnterAvoidance, 6},  {Marine_EnterResponding, 8},  {Marine_EnterReturning, 9},
               {Marine_EnterPathfinding, 10}, {Marine_EnterTaunt, 11},    {Marine_EnterPanicFiring, 12},
               {Marine_EnterReload, 13},    {Marine_EnterPumpAction, 14}, {Marine_EnterPanicReload, 16},
               {Marine_EnterGetWeapon, 15}};
  int32_t before = M(sb)->State;
  for (const Case& c : cases) {
    // A nonzero value is planted before each call to show that the entry clears it. For states 0
    // and 3 the expectation compares the field with itself, which leaves its value open there.
    M(sb)->FacingStep = 3;
    c.enter(sb);
    EXPECT_EQ(M(sb)->State, c.state);
    EXPECT_EQ(M(sb)->PreviousState, before) << c.state;
    EXPECT_EQ(M(sb)->FacingStep, c.state == 0 || c.state == 3 ? M(sb)->FacingStep : 0) << c.state;
    before = c.state;
  }
  PlayerTraceEnabled = 0;
  const auto lines = log.Starting("NPC: marine Walker state ");
  // One line per call also shows that no entry passed through a second traced state on its way.
  // The size is asserted because the next line indexes into the list.
  ASSERT_EQ(lines.size(), std::size(cases));
  EXPECT_EQ(lines[2], "NPC: marine Walker state 2");
  // The name is a string literal and not the block's own memory, so it is taken off before
  // teardown.
  sb->NameText = nullptr;
}

// What the stand-in frame below makes the NPC aim at.
StrategyBlock* NextTarget = nullptr;

TEST_F(MarineStatesTest, AChangedTargetIsTracedOnceAfterTheFrameThatChoseIt) {
  StrategyBlock* sb = Npc(MarineMission_Wander);
  ASSERT_NE(sb, nullptr);
  sb->NameText = "Walker";
  StrategyBlock* player = w.AddPlayer({0, 0, 5000});
  StrategyBlock* ozrak = w.AddObject(4, {0, 0, 7000}, false);
  ozrak->NameText = "Biter";
  // The lambda captures nothing, so the target it sets has to travel through NextTarget. It
  // replaces the frame function of behaviour 9, and BehaviourTable_Reset restores the table at the
  // end.
  BehaviourTable[9].Frame = [](StrategyBlock* npc) { M(npc)->Target = NextTarget; };
  PlayerTraceEnabled = 1;
  npc_test::LogCapture log;
  // A line is due only when the target differs from the one of the frame before. The first step is
  // silent because the NPC starts without a target, and the second player step because nothing
  // changed.
  struct Step {
    StrategyBlock* target;
    const char* line;  // null: nothing new
  } steps[] = {{nullptr, nullptr},
               {player, "NPC: marine Walker targets player"},
               {player, nullptr},
               {ozrak, "NPC: marine Walker targets ozrak Biter"},
               {nullptr, "NPC: marine Walker targets none"},
               {nullptr, nullptr}};
  for (const Step& step : steps) {
    NextTarget = step.target;
    // The capture keeps growing over the steps, so each step compares the number of lines before
    // and after its own frame.
    const size_t before = log.Starting("NPC: ").size();
    Behaviour_RunFrame(sb);
    const auto lines = log.Starting("NPC: ");
    if (!step.line) {
      EXPECT_EQ(lines.size(), before);
    } else {
      ASSERT_EQ(lines.size(), before + 1);
      EXPECT_EQ(lines.back(), step.line);
    }
  }
  // Without the switch nothing is written.
  PlayerTraceEnabled = 0;
  NextTarget = player;
  Behaviour_RunFrame(sb);
  // Three lines came from the steps: player, Biter and none. The last step left no target, so the
  // player is a real change here and would have been traced with the switch on.
  EXPECT_EQ(log.Starting("NPC: ").size(), 3u);
  BehaviourTable_Reset();
  sb->NameText = ozrak->NameText = nullptr;
}

// -------------------------------------------------------------- near handlers

TEST_F(MarineStatesTest, AWaitingNpcFacingANearWallLooksTheOtherWay) {
  // One unit of position decides. At z 2001 the suspect point moves from 3001 to 1001, the same
  // distance on the other side of the NPC, while at 2000 it stays at 3000.
  struct Case {
    int32_t z;
    bool mirrored;
  } cases[] = {{2001, true}, {2000, false}};
  w.ShowRoom(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    // Held at head height, where the model's sections (all at its origin) are.
    StrategyBlock* sb = Npc(MarineMission_Wander, 0, {0, -1500, c.z}, true);
    ASSERT_NE(sb, nullptr);
    MarineStatus* m = M(sb);
    // The state is written directly instead of through its entry, so the suspicion and suspect
    // point the handler sees are exactly the ones set here.
    m->State = MarineState_Wait;
    m->Suspicion = 5 * ONE_FIXED;
    m->SuspectPoint = {0, -1500, c.z + 1000};
    EXPECT_EQ(Marine_NearWait(sb), 0);
    EXPECT_EQ(m->SuspectPoint.z, c.mirrored ? c.z - 1000 : c.z + 1000);
    StrategyBlock_Destroy(sb);
  }
}

TEST_F(MarineStatesTest, ARetreatWhoseWayOutLeadsAtTheTargetTurnsToPanicFire) {
  // The way out runs along +z. A target at z 3000 stands in it and causes panic, while one behind
  // the NPC or off to its side does not.
  struct Case {
    Vector target;
    bool panics;
  } cases[] = {{{0, 0, 3000}, true}, {{0, 0, -3000}, false}, {{3000, 0, 0}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target.x << "," << c.target.z);
    StrategyBlock* target = w.AddObject(4, c.target, false);
    StrategyBlock* sb = Npc(MarineMission_Wander, 0, {0, 0, 0}, true);
    ASSERT_NE(sb, nullptr);
    Aim(sb, target);
    MarineStatus* m = M(sb);
    m->State = MarineState_Retreat;
    m->RetreatGoal = w.AI(1);
    // Room 3 is joined to room 1 only by way of room 2, which fixes the direction of the retreat
    // as +z.
    m->FarDestination = w.AI(3);
    const int32_t result = Marine_NearRetreat(sb);
    // Only panic or no panic is checked. Which other result the handler gives is left open.
    EXPECT_EQ(result == MarineResult_PanicFire, c.panics) << result;
    StrategyBlock_Destroy(sb);
    StrategyBlock_Destroy(target);
  }
}

TEST_F(MarineStatesTest, AnUnreachableAlarmKeepsTheNpcApproachingUntilItsSuspicionRunsOut) {
  StrategyBlock* sb = Npc(MarineMission_Wander, 0, {0, 0, 0}, true);
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  m->State = MarineState_Approach;
  m->FarDestination = nullptr;
  // Exactly three frames' worth. The calls leave 2, 1 and 0 frames, and the third still answers 0
  // although nothing is left. The fourth call is the one that gives up and asks for Wait.
  m->Suspicion = 3 * FrameTime;
  m->SuspectPoint = {0, 0, 40000};
  for (int frame = 1; frame <= 3; ++frame) {
    EXPECT_EQ(Marine_NearApproach(sb), 0);
    EXPECT_EQ(m->Suspicion, (3 - frame) * FrameTime);
  }
  EXPECT_EQ(Marine_NearApproach(sb), MarineResult_Wait);
}

TEST_F(MarineStatesTest, APathThroughModulesThatDoNotMeetIsReportedAndNotWalked) {
  // The path steps from room 1 straight to room 4, which have no connection.
  AIModule* steps[2] = {w.AI(1), w.AI(4)};
  AIPath paths[1] = {{2, steps}};
  AIPaths = paths;
  NumAIPaths = 1;
  StrategyBlock* sb = Npc(MarineMission_Pathfinder, 0, {0, 0, 0}, true);
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  m->PathId = 0;
  m->PathStep = 0;
  // An index of -1 means no route point is held. It must still be -1 afterwards, which shows that
  // the handler stored no point for the broken step.
  m->Route.AIModuleIndex = -1;
  int32_t result = -1;
  const std::string log = npc_test::DxLogAfter([&] { result = Marine_NearPathfinding(sb); });
  EXPECT_NE(log.find("This assert is a busted adjacency!"), std::string::npos) << log;
  EXPECT_EQ(result, 0);
  EXPECT_EQ(m->Route.AIModuleIndex, -1);
  EXPECT_EQ(sb->DynPtr->Velocity.z, 0);
  // A path or step outside the level's paths: nothing to follow.
  struct Case {
    // The level has path 0 alone, with steps 0 and 1, so each row breaks one bound: too high or
    // negative, for the path and then for the step.
    int32_t path, step;
  } cases[] = {{5, 0}, {0, 7}, {-1, 0}, {0, -1}};
  for (const Case& c : cases) {
    m->PathId = c.path;
    m->PathStep = c.step;
    m->Route.AIModuleIndex = -1;
    EXPECT_EQ(Marine_NearPathfinding(sb), MarineResult_Wander) << c.path << " " << c.step;
    m->StateTimer = 0;
    EXPECT_EQ(Marine_FarPathStep(sb), MarineResult_Wander) << c.path << " " << c.step;
  }
}

TEST_F(MarineStatesTest, ReloadMarkersHideDropAndShowTheClipAndTheEndRefillsIt) {
  StrategyBlock* sb = Npc(MarineMission_Wander, 0, {0, 0, 0}, true);
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  ASSERT_NE(m->Weapon->ClipSection, nullptr);
  HModelSection* clip = HModel_FindSectionByName(m->Model.SectionRoot, m->Weapon->ClipSection);
  ASSERT_NE(clip, nullptr);
  m->Clip = 0;
  HModel_SetSequence(&m->Model, 7, 0, ONE_FIXED);
  // Looping keeps the sequence from counting as finished while the two markers are tried.
  m->Model.Flags |= HModelFlag_Looped;
  m->Model.KeyframeFlags = 0x4;
  EXPECT_EQ(Marine_Reload(sb), 0);
  // The marker sets two flag bits together, so the masked value is compared with the whole mask. A
  // plain nonzero test would pass with just one of them set.
  EXPECT_EQ(clip->Flags & 0xCu, 0xCu);
  m->Model.KeyframeFlags = 0x2;
  EXPECT_EQ(Marine_Reload(sb), 0);
  EXPECT_EQ(clip->Flags & 0xCu, 0u);
  EXPECT_EQ(m->Clip, 0);
  // With looping off and the timer at its end the sequence counts as finished. The clip is
  // refilled here and not at the marker that shows it again, which left it at 0 above.
  m->Model.Flags &= ~HModelFlag_Looped;
  m->Model.Timer = 0xFFFF;
  m->Model.KeyframeFlags = 0;
  EXPECT_EQ(Marine_Reload(sb), MarineResult_Approach);
  EXPECT_EQ(m->Clip, m->Weapon->ClipSize);
}

TEST_F(MarineStatesTest, APumpActionEndsInANewBurstOnlyAtCloseQuarters) {
  // Distance 3000 is already too far for a human NPC, which goes back to approaching, yet an
  // android fires again. The burst count depends on distance alone: it is reset to 0 at 2999 and
  // stays 4 at 3000, even for the android that fires.
  struct Case {
    int32_t distance;
    int android;
    int32_t result;
  } cases[] = {{3000, 0, MarineResult_Approach}, {3000, 1, MarineResult_Fire}, {2999, 0, MarineResult_Fire}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << " android " << c.android);
    StrategyBlock* target = w.AddObject(4, {0, 0, c.distance}, false);
    StrategyBlock* sb = Npc(MarineMission_Wander, 0, {0, 0, 0}, true);
    ASSERT_NE(sb, nullptr);
    Aim(sb, target);
    MarineStatus* m = M(sb);
    m->Android = c.android;
    m->StateTimer = 0;
    m->BurstRounds = 4;
    HModel_SetSequence(&m->Model, 7, 0, ONE_FIXED);
    m->Model.Flags &= ~HModelFlag_Looped;
    m->Model.Timer = 0xFFFF;
    EXPECT_EQ(Marine_PumpAction(sb), c.result);
    EXPECT_EQ(m->BurstRounds, c.distance < 3000 ? 0 : 4);
    StrategyBlock_Destroy(sb);
    StrategyBlock_Destroy(target);
  }
}

// --------------------------------------------------------------- far handlers

TEST_F(MarineStatesTest, AFarGuardThatDriftedFromItsPostIsPutBack) {
  // The NPC is made at the origin, which is its post. A drift of 1500 is tolerated, and one unit
  // more sends it back to x 0.
  struct Case {
    int32_t x;
    bool putBack;
  } cases[] = {{1501, true}, {1500, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    StrategyBlock* sb = Npc(MarineMission_Guard);
    ASSERT_NE(sb, nullptr);
    sb->DynPtr->Position = {c.x, 0, 0};
    EXPECT_EQ(Marine_FarGuard(sb), 0);
    EXPECT_EQ(sb->DynPtr->Position.x, c.putBack ? 0 : c.x);
    StrategyBlock_Destroy(sb);
  }
}

TEST_F(MarineStatesTest, ARandomPointInAModuleTooNarrowToDrawInEndsAtItsCentre) {
  StrategyBlock* sb = Npc(MarineMission_Wander);
  ASSERT_NE(sb, nullptr);
  Module* room = w.Room(1);
  // With a width of 1 there is no room for a draw on x, and the centre of 100 and 101 is 100 in
  // whole numbers. The z axis keeps its normal extent and must still give a point strictly inside,
  // so the axes are handled separately.
  room->MinX = 100;
  room->MaxX = 101;
  Vector p{};
  FarNpc_RandomPointInModule(sb, &p);
  EXPECT_EQ(p.x, room->WorldPosition.x + 100);
  EXPECT_GT(p.z, room->WorldPosition.z + room->MinZ);
  EXPECT_LT(p.z, room->WorldPosition.z + room->MaxZ);
}

}  // namespace marine_states_test
