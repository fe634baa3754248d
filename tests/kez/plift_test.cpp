// The platform lift: setting off, travelling to an exact stop, crushing and
// carrying on the way down, requests, the network split and its save block.
#include "kez/bh_plift.h"

#include <gtest/gtest.h>

#include <vector>

#include "kez/bh_track.h"
#include "kez/damage.h"
#include "kez/dynamics.h"
#include "kez/win95/objsetup.h"
#include "net/ghosts.h"
#include "support/placed_world.h"

using namespace kez_test;

namespace {

// Each sound gets a slot of its own, although all three load the same file, so CountPlaying tells
// which of them the lift played.
enum : int { StartSlot = 30, MovingSlot = 31, StopSlot = 32 };

struct CrushCall {
  StrategyBlock* object;
  const DamageProfile* profile;
  Fixed multiplier;
  bool directed;
};
// The hooks set below capture nothing, so what they record lives outside the fixture and is
// cleared before each test.
std::vector<CrushCall> Crushes;
std::vector<StrategyBlock*> LiftRequests, States;

// Fixture whose hooks note damage and network messages instead of acting on them. A test makes a
// lift, gives it contacts with Touch and calls Frame. Heights grow downward: the top is at -1800,
// and a contact normal with positive y belongs to something riding on the lift.
class PlatformLifts : public PlacedWorld {
 protected:
  void SetUp() override {
    PlacedWorld::SetUp();
    Crushes.clear();
    LiftRequests.clear();
    States.clear();
    Flow.Damage_ToObject = [](StrategyBlock* o, const DamageProfile* p, Fixed m, const Vector* dir) {
      Crushes.push_back({o, p, m, dir != nullptr});
    };
    PlatformLiftNet.AddLiftRequest = [](StrategyBlock* l) { LiftRequests.push_back(l); };
    PlatformLiftNet.AddLiftState = [](StrategyBlock* l) { States.push_back(l); };
    int i = 0;
    for (int slot : {StartSlot, MovingSlot, StopSlot}) {
      LoadSound(slot, "lift.wav");
      loaded[i] = {slot, nullptr, 0};
      sounds[i] = TrackSound{0, 40000, 127, 0, &loaded[i], -1, 0, slot == MovingSlot ? TrackSoundFlag_Looping : 0};
      ++i;
    }
    Player->DynPtr = DynBlock_Take(DynTemplate_Player);
    // Straight above the lift's start and in its lower half, so a lift at the bottom is not called
    // by the player's position.
    Player->DynPtr->Position = {0, -100, -2400};
  }
  void TearDown() override {
    PlatformLiftNet_Reset();
    reports.clear();
    PlacedWorld::TearDown();
  }
  // A lift whose start is the floor (y 0) travelling up to -1800.
  StrategyBlock* MakeLift(int enabled = 1, int oneShot = 0, int32_t travel = -1800) {
    PlatformLiftTemplate t{};
    t.Position = {0, 0, -2400};
    t.Travel = travel;
    t.Enabled = enabled;
    t.OneShot = oneShot;
    t.ShapeIndex = 3;
    std::memcpy(t.OwnName.bytes, "plift001", 8);
    // All lifts of a test share these three sounds, handles included, so a test that listens to
    // several in turn has to reset them.
    t.StartSound = &sounds[0];
    t.MovingSound = &sounds[1];
    t.StopSound = &sounds[2];
    StrategyBlock* sb = MakeObject(18);
    Behaviour_Init(sb, 18, &t);
    EXPECT_NE(sb->DynPtr, nullptr);
    // A lift without a display block does not count as near, and the player's position then does
    // not call it.
    sb->DisplayPtr = DisplayBlock_Alloc();
    return sb;
  }
  static PlatformLiftStatus* Status(StrategyBlock* sb) { return static_cast<PlatformLiftStatus*>(sb->DataPtr); }
  // This frame's contacts of the lift: one with each (obstacle, normal y).
  void Touch(StrategyBlock* lift, std::vector<std::pair<StrategyBlock*, int32_t>> contacts) {
    // Sized in full before an address is taken, because growing the vector later would leave the
    // Next links dangling. Another Touch reuses the same storage, so only one lift can hold
    // contacts at a time.
    reports.assign(contacts.size(), CollisionReport{});
    for (size_t i = 0; i < contacts.size(); ++i) {
      reports[i].Obstacle = contacts[i].first;
      reports[i].Normal = {0, contacts[i].second, 0};
      reports[i].Next = i + 1 < contacts.size() ? &reports[i + 1] : nullptr;
    }
    lift->DynPtr->Reports = reports.empty() ? nullptr : &reports[0];
  }
  // One frame of the lift and of the dynamics' move of it.
  void Frame(StrategyBlock* lift) {
    Behaviour_RunFrame(lift);
    DynBlock* d = lift->DynPtr;
    d->Position.y += d->Displacement.y;
    // Contacts last one frame, so a test calls Touch again before each frame that needs them.
    d->Reports = nullptr;
  }
  loaded_sound loaded[3];
  TrackSound sounds[3];
  std::vector<CollisionReport> reports;
};

TEST_F(PlatformLifts, BoardedAtTheBottomItRisesAfterTheDelayAndStopsExactlyAtTheTop) {
  for (int oneShot : {0, 1}) {
    StrategyBlock* lift = MakeLift(1, oneShot);
    Touch(lift, {{Player, 65536}});
    Frame(lift);
    ASSERT_EQ(Status(lift)->State, PlatformLift_AboutToMove);
    // The frame that first moves the lift is counted too, so 24 means 23 idle frames and one
    // moving. The limit of 100 ends the loop if the lift never leaves.
    int waited = 0;
    while (lift->DynPtr->Displacement.y == 0 && waited < 100) Frame(lift), ++waited;
    EXPECT_EQ(waited, 24);
    EXPECT_EQ(CountPlaying(StartSlot), 1);
    // This first step was taken by the last frame of the loop above. Five steps of 312 make 1560,
    // and the sixth is cut to 240 so that the sum is exactly 1800.
    std::vector<int32_t> steps = {-312};
    while (Status(lift)->State == PlatformLift_MovingUp && steps.size() < 100) {
      Frame(lift);
      if (lift->DynPtr->Displacement.y) steps.push_back(lift->DynPtr->Displacement.y);
    }
    EXPECT_EQ(steps, (std::vector<int32_t>{-312, -312, -312, -312, -312, -240}));
    EXPECT_EQ(lift->DynPtr->Position.y, -1800);
    EXPECT_EQ(Status(lift)->State, PlatformLift_AtRest);
    EXPECT_EQ(CountPlaying(StopSlot), 1);
    EXPECT_EQ(sounds[1].Handle, -1);  // the moving loop ended
    // Still standing on it at the top: only a lift that is not one-shot goes back.
    Touch(lift, {{Player, 65536}});
    Frame(lift);
    EXPECT_EQ(Status(lift)->State, oneShot ? PlatformLift_AtRest : PlatformLift_AboutToMove) << oneShot;
    EXPECT_EQ(Status(lift)->Enabled, !oneShot);
    StrategyBlock_Destroy(lift);
    GameSound_HaltAll();
    // The next pass's lift uses the same sounds, so handles go back to -1 and flags keep only the
    // looping bit.
    for (TrackSound& s : sounds) s.Handle = -1, s.Flags &= TrackSoundFlag_Looping;
  }
}

TEST_F(PlatformLifts, GoingDownItCrushesWhatIsUnderAndPushesDownWhatRides) {
  StrategyBlock* under = MakeObject(39);
  StrategyBlock* rider = MakeObject(39);
  rider->DynPtr = DynBlock_Take(DynTemplate_Pickup);
  struct Case {
    int32_t normalY;
    int32_t impulseBefore;
    bool crushed;
    int32_t impulseAfter;
  };
  // 46341 is 65536 times the cosine of 45 degrees, rounded up: a normal at -46341 crushes and one
  // at -46340 does nothing. On the upper side a rider's impulse is raised to 5000, but a larger
  // one is kept, as 7000 shows.
  for (const Case& c : {Case{-46341, 0, true, 0}, Case{-46340, 0, false, 0}, Case{46340, 0, false, 0},
                        Case{46341, 0, false, 5000}, Case{46341, 7000, false, 7000}}) {
    StrategyBlock* lift = MakeLift();
    lift->DynPtr->Position.y = -1800;
    Status(lift)->State = PlatformLift_MovingDown;
    Crushes.clear();
    rider->DynPtr->Impulse.y = c.impulseBefore;
    // The null obstacle is a contact without an object. It must be passed over, which is why a
    // crushing frame records two calls and not three.
    Touch(lift, {{under, c.normalY}, {rider, c.normalY}, {nullptr, c.normalY}});
    Frame(lift);
    EXPECT_EQ(lift->DynPtr->Displacement.y, 312);
    ASSERT_EQ(Crushes.size(), c.crushed ? 2u : 0u) << c.normalY;
    if (c.crushed) {
      EXPECT_EQ(Crushes[0].object, under);
      EXPECT_EQ(Crushes[0].profile, &CrushDamageProfile);
      EXPECT_EQ(Crushes[0].multiplier, 409600);
      EXPECT_FALSE(Crushes[0].directed);
    }
    EXPECT_EQ(rider->DynPtr->Impulse.y, c.impulseAfter) << c.normalY;
    StrategyBlock_Destroy(lift);
  }
  // A client leaves the crushing to the host.
  Kez.NetworkMode = 2;
  StrategyBlock* lift = MakeLift();
  lift->DynPtr->Position.y = -1800;
  Status(lift)->State = PlatformLift_MovingDown;
  Touch(lift, {{under, -65536}});
  Frame(lift);
  EXPECT_EQ(lift->DynPtr->Displacement.y, 312);
  EXPECT_TRUE(Crushes.empty());
}

TEST_F(PlatformLifts, ADisabledLiftWaitsForARequestWithBitZero) {
  StrategyBlock* lift = MakeLift(0);
  // Request 1 comes last because it enables the lift. 0 and 2 leave bit 0 clear, so boarding has
  // no effect after them.
  for (BehaviourRequest r : {0, 2, 1}) {
    Behaviour_SendRequest(lift, r, nullptr);
    Touch(lift, {{Player, 65536}});
    Frame(lift);
    EXPECT_EQ(Status(lift)->State, r == 1 ? PlatformLift_AboutToMove : PlatformLift_AtRest) << r;
  }
}

TEST_F(PlatformLifts, InSinglePlayerThePlayerInTheOtherHalfCallsANearLift) {
  struct Case {
    int32_t liftY, playerY;
    bool near, starts;
  };
  // The travel from 0 to -1800 is split at -900: with the lift at the top, a player at -800 is in
  // the lower half and calls it, one at -1000 is not. No contact is made, so position alone
  // decides.
  for (const Case& c : {Case{-1800, -100, true, true}, Case{-1800, -1000, true, false},
                        Case{-1800, -800, true, true}, Case{0, -1700, true, true}, Case{0, -100, true, false},
                        Case{-1800, -100, false, false}}) {
    StrategyBlock* lift = MakeLift();
    lift->DynPtr->Position.y = c.liftY;
    if (!c.near) DisplayBlock_Free(lift->DisplayPtr), lift->DisplayPtr = nullptr;
    Player->DynPtr->Position.y = c.playerY;
    Frame(lift);
    EXPECT_EQ(Status(lift)->State == PlatformLift_AboutToMove, c.starts) << c.liftY << " " << c.playerY;
    StrategyBlock_Destroy(lift);
  }
}

TEST_F(PlatformLifts, AClientOnlyAsksAndMovesOnTheHostsStates) {
  Kez.NetworkMode = 2;
  StrategyBlock* lift = MakeLift();
  Touch(lift, {{Player, 65536}});
  Frame(lift);
  EXPECT_EQ(LiftRequests, std::vector<StrategyBlock*>{lift});
  EXPECT_EQ(Status(lift)->State, PlatformLift_AtRest);
  // The waiting state starts no countdown on a client: one frame later the lift is back at rest,
  // silent and unmoved. The moving state is what sets it off.
  PlatformLift_SetState(lift, PlatformLift_AboutToMove);
  Frame(lift);
  EXPECT_EQ(Status(lift)->State, PlatformLift_AtRest);
  EXPECT_EQ(lift->DynPtr->Displacement.y, 0);
  EXPECT_EQ(CountPlaying(StartSlot), 0);
  PlatformLift_SetState(lift, PlatformLift_MovingUp);
  // The start sound comes from the change of state itself, before a frame has run.
  EXPECT_EQ(CountPlaying(StartSlot), 1);
  Frame(lift);
  EXPECT_EQ(lift->DynPtr->Displacement.y, -312);
  PlatformLift_SetState(lift, PlatformLift_MovingUp);  // already moving: no second start sound
  EXPECT_EQ(CountPlaying(StartSlot), 1);
  EXPECT_TRUE(States.empty());
}

TEST_F(PlatformLifts, TheHostStartsOnlyAnEnabledLiftAtRestAndReportsItFiveTimes) {
  Kez.NetworkMode = 1;
  Player->DynPtr->Position = {0, -1800, 9000};  // far from both ends: nobody calls it
  StrategyBlock* disabled = MakeLift(0);
  PlatformLift_Activate(disabled);
  EXPECT_EQ(Status(disabled)->State, PlatformLift_AtRest);
  StrategyBlock_Destroy(disabled);
  StrategyBlock* lift = MakeLift();
  Status(lift)->State = PlatformLift_MovingUp;
  lift->DynPtr->Position.y = -900;
  PlatformLift_Activate(lift);
  EXPECT_EQ(Status(lift)->State, PlatformLift_MovingUp);
  Status(lift)->State = PlatformLift_AtRest;
  PlatformLift_Activate(lift);
  EXPECT_EQ(Status(lift)->State, PlatformLift_AboutToMove);
  EXPECT_EQ(Status(lift)->Timer, PlatformLiftDelay);
  // Eight frames end well inside the delay of 24, so no change to moving can add a report; the
  // lift stops repeating its one state after five.
  for (int i = 0; i < 8; ++i) Frame(lift);
  EXPECT_EQ(States.size(), 5u);
  // A remote player's ghost near the far end calls it too.
  StrategyBlock* other = MakeLift();
  std::memcpy(other->Name.bytes, "plift002", 8);
  StrategyBlock* ghost = MakeObject(40);
  auto* g = static_cast<NetGhostData*>(AllocMem(sizeof(NetGhostData)));
  g->Kind = GhostKind_Vorrak;
  ghost->DataPtr = g;
  ghost->DynPtr = DynBlock_Take(DynTemplate_Npc);
  // Level with the top end and 4999 away from it along z, while the lift rests at 0.
  ghost->DynPtr->Position = {0, -1800, -2400 + 4999};
  Frame(other);
  EXPECT_EQ(Status(other)->State, PlatformLift_AboutToMove);
}

TEST_F(PlatformLifts, TheSaveBlockRoundTripsAndABlockOfAnotherSizeIsIgnored) {
  StrategyBlock* lift = MakeLift(1, 1);
  lift->DynPtr->Position.y = -700;
  Status(lift)->State = PlatformLift_MovingDown;
  Status(lift)->Timer = 1234;
  std::vector<uint8_t> saved = SaveOf(lift);
  ASSERT_EQ(saved.size(), size_t(PlatformLiftSaveBytes));
  EXPECT_EQ(saved[8], 18);
  for (int at : {20, 24 + 168}) EXPECT_EQ(saved[size_t(at)], 0) << at;
  // The live lift is changed so that an ignored block and an accepted one can be told apart.
  Status(lift)->State = PlatformLift_AtRest;
  Status(lift)->Enabled = 0;
  lift->DynPtr->Position.y = 0;
  std::vector<uint8_t> wrong = saved;
  // The size is stored low byte first; with 1 in the next byte this gives 256 + 119.
  wrong[4] = 0x77;  // 375
  LoadFrom(wrong);
  EXPECT_EQ(Status(lift)->State, PlatformLift_AtRest);
  LoadFrom(saved);
  EXPECT_EQ(Status(lift)->State, PlatformLift_MovingDown);
  EXPECT_EQ(Status(lift)->Enabled, 1);
  EXPECT_EQ(lift->DynPtr->Position.y, -700);
  EXPECT_EQ(SaveOf(lift), saved);
}

}  // namespace
