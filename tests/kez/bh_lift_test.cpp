// Lifts: choosing the next station, travelling a step at a time, moving
// what rides in the car, and trips to a station in another level.
#include "kez/bh_lift.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kez/bh_inanimate.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/win95/objsetup.h"
#include "platform/frametimer.h"
#include "support/object_world.h"
#include "test_support.h"
#include "win95/fail.h"
#include "win95/levelpool.h"

using namespace kez_test;

namespace {

// Runs a lift's state machine one Lift_Update at a time and checks the control block its stations
// share. MakeLift creates the stations, resolves their names and keeps station 0's control block;
// tests then send call requests or set the control's fields directly, choose FrameTime and call
// Update. The states passed through are idle, closing doors, travelling, opening doors, waiting
// and idle again. Other tests cover the hand-over to another level, a bad station index and the
// moving of riders between two modules.
class Lifts : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    LevelPool_FreeAll();
    Kez.Environment = 0;
  }
  void TearDown() override {
    LiftHandOverData.Ready = 0;
    // The riders test gives blocks pointers to its own local DynBlocks and InanimateData, which
    // are gone by now. They are detached before the base class tears the blocks down.
    for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
      ActiveStrategyBlocks[i]->DynPtr = nullptr;
      if (ActiveStrategyBlocks[i]->BehaviourType == 39) ActiveStrategyBlocks[i]->DataPtr = nullptr;
    }
    ObjectWorld::TearDown();
  }
  // Stations 0..n-1; station k lies in environment environments[k].
  void MakeLift(int n, std::vector<int> environments = {}) {
    // Stations the caller gave no environment get 0.
    environments.resize(size_t(n), 0);
    for (int k = 0; k < n; ++k) {
      LiftTemplate t{};
      std::memcpy(t.OwnName.bytes, "liftst_", 7);
      // A single digit ends the name, so n can be at most 10.
      t.OwnName.bytes[7] = char('0' + k);
      // All stations name station 0 as their group, the one that has OwnsControlBlock set.
      std::memcpy(t.GroupName.bytes, "liftst_0", 8);
      t.OwnsControlBlock = k == 0;
      t.StationCount = n;
      t.Environment = environments[size_t(k)];
      // The station's index in the control's table, which must be below StationCount.
      t.Words[0] = k;
      t.LastWord = k == 0;
      StrategyBlock* sb = MakeObject(17);
      sb->DataPtr = Lift_Init(sb, &t);
      ASSERT_NE(sb->DataPtr, nullptr);
      stations.push_back(sb);
    }
    Behaviours_ResolveTargetNames();
    control = static_cast<LiftStationData*>(stations[0]->DataPtr)->Control;
    // A failed ASSERT leaves only this helper; the calling test would carry on.
    ASSERT_NE(control, nullptr);
  }
  int32_t Called(int k) { return static_cast<LiftStationData*>(stations[size_t(k)]->DataPtr)->Station.Called; }
  void Update() { Lift_Update(stations[0]); }

  std::vector<StrategyBlock*> stations;
  LiftControl* control = nullptr;
};

TEST_F(Lifts, CallsBelowAreServedFirstAndACallHereOnlyClears) {
  MakeLift(3);
  EXPECT_EQ(control->Current, 0);  // the station marked current
  // Putting the car at the middle station leaves one call below it and one above, so the choice
  // between them shows.
  control->Current = 1;
  Behaviour_SendRequest(stations[0], 1, nullptr);
  Behaviour_SendRequest(stations[2], 1, nullptr);
  EXPECT_EQ(Behaviour_IsSwitchedOn(stations[2]), 1);
  Update();
  EXPECT_EQ(control->Destination, 0);
  EXPECT_EQ(control->Direction, 0);
  EXPECT_EQ(control->State, LiftState_ClosingDoors);
  EXPECT_EQ(control->Departure, 1);

  // Back to idle with the calls at 0 and 2 withdrawn, so the only call left is at station 1, where
  // the car already stands.
  control->State = LiftState_Idle;
  control->Destination = -1;
  Behaviour_SendRequest(stations[0], 0, nullptr);
  Behaviour_SendRequest(stations[2], 0, nullptr);
  Behaviour_SendRequest(stations[1], 1, nullptr);
  Update();
  EXPECT_EQ(control->Destination, -1);
  EXPECT_EQ(control->State, LiftState_Idle);
  EXPECT_EQ(Called(1), 0);
}

TEST_F(Lifts, TravelStepsKeepTheRemainderAndArrivalOpensTheWay) {
  MakeLift(3);
  Behaviour_SendRequest(stations[2], 1, nullptr);
  Update();  // idle: off to 2
  ASSERT_EQ(control->State, LiftState_ClosingDoors);
  Update();  // no door to wait for
  ASSERT_EQ(control->State, LiftState_Travelling);
  EXPECT_EQ(control->TravelTimer, 5 * ONE_FIXED);
  // A frame of 5.5 seconds uses up the 5 of the first leg and takes the other 0.5 from the next,
  // leaving 4.5 on the timer.
  FrameTime = 11 * ONE_FIXED / 2;
  Update();
  EXPECT_EQ(control->Current, 1);
  EXPECT_EQ(control->TravelTimer, 9 * ONE_FIXED / 2);
  // Exactly the time left, so the timer reaching zero counts as arrival.
  FrameTime = 9 * ONE_FIXED / 2;
  Update();
  EXPECT_EQ(control->Current, 2);
  EXPECT_EQ(control->State, LiftState_OpeningDoors);
  EXPECT_EQ(control->Destination, -1);
  EXPECT_EQ(Called(2), 0);
  Update();
  EXPECT_EQ(control->State, LiftState_Waiting);
  // With one-second frames the wait outlasts two updates and ends on the third.
  FrameTime = ONE_FIXED;
  Update();
  Update();
  EXPECT_EQ(control->State, LiftState_Waiting);
  Update();
  EXPECT_EQ(control->State, LiftState_Idle);
}

TEST_F(Lifts, ATripToAnotherLevelTakesOneFramePerStation) {
  MakeLift(4, {0, 0, 0, 1});
  Behaviour_SendRequest(stations[0], 0, nullptr);
  control->Current = 0;
  control->Destination = 3;
  control->Departure = 0;
  control->Direction = 1;
  control->State = LiftState_Travelling;
  // A hundredth of a second is far less than the five seconds of a normal leg, so a station passed
  // in each update cannot come from the timer.
  FrameTime = ONE_FIXED / 100;
  for (int frame = 1; frame <= 3; ++frame) {
    // Checked before each update, so the hand-over is seen to start only with the third, when the
    // car reaches station 3 in environment 1.
    EXPECT_EQ(LiftHandOverPending, 0) << frame;
    Update();
    EXPECT_EQ(control->Current, frame);
  }
  EXPECT_EQ(LiftHandOverPending, 1);
  EXPECT_EQ(LiftHandOverData.Control.Current, 3);
  // The arrival's needs are taken now: the old level's records go with it.
  EXPECT_EQ(LiftHandOverData.Ready, 1);
  EXPECT_EQ(LiftHandOverData.Environment, 1);
  // The name fills all eight bytes and has no terminator, so the length is given.
  EXPECT_EQ(std::string(LiftHandOverData.CarName.bytes, 8), "liftst_3");
}

TEST_F(Lifts, AnArrivalWithoutAHandOverChangesNothing) {
  MakeLift(2);
  LiftHandOverData.Ready = 0;
  kez_test::TempDir dir;
  // Sends dx_error.log to a temporary directory, where the message can be read back.
  Dx_SetUserDirectory(dir.path().c_str());
  Lift_ArriveAfterEnvironmentChange();
  Dx_SetUserDirectory(nullptr);
  EXPECT_EQ(Kez.Environment, 0);
  EXPECT_EQ(control->State, LiftState_Idle);
  std::ifstream log(dir.path() + "/dx_error.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("lift arrival without a hand-over"), std::string::npos);
}

TEST_F(Lifts, AStationIndexOutsideTheTableIsLeftOutAndReported) {
  LiftTemplate t{};
  std::memcpy(t.OwnName.bytes, "liftst_0", 8);
  t.GroupName = t.OwnName;
  t.OwnsControlBlock = 1;
  t.StationCount = 2;
  // With two stations the valid indexes are 0 and 1, so 2 is the first one outside. The station
  // still gets its data and control block, but both table slots stay null.
  t.Words[0] = 2;
  StrategyBlock* sb = MakeObject(17);
  kez_test::TempDir dir;
  Dx_SetUserDirectory(dir.path().c_str());
  sb->DataPtr = Lift_Init(sb, &t);
  Dx_SetUserDirectory(nullptr);
  auto* d = static_cast<LiftStationData*>(sb->DataPtr);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->Control, nullptr);
  EXPECT_EQ(d->Control->Stations[0], nullptr);
  EXPECT_EQ(d->Control->Stations[1], nullptr);
  std::ifstream log(dir.path() + "/dx_error.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("lift station index 2 outside 0..1"), std::string::npos) << text.str();
}

TEST_F(Lifts, RidersEndInsideTheArrivalCarUnlessExemptAndTheCarryFlagLeavesFittings) {
  Module from{}, to{};
  from.MinX = -1000, from.MaxX = 1000, from.MinY = -3000, from.MaxY = 0, from.MinZ = -1000, from.MaxZ = 1000;
  to = from;
  to.WorldPosition = {10000, -5000, 0};
  to.MinX = -500, to.MaxX = 500;
  // Sized once at the start, because the blocks keep pointers to its elements and growth would
  // move them.
  std::vector<DynBlock> dyns(5);
  InanimateData plainProp{}, crate{};
  crate.Kind = 1;
  const struct {
    int type;
    InanimateData* data;
    uint32_t flags;
  } riders[] = {{1, nullptr, 0}, {1, nullptr, 0x10}, {16, nullptr, 0}, {39, &plainProp, 0}, {39, &crate, 0}};
  for (size_t i = 0; i < 5; ++i) {
    StrategyBlock* sb = MakeObject(riders[i].type);
    sb->DataPtr = riders[i].data;
    dyns[i].Position = dyns[i].PrevPosition = {900, -100, 0};
    dyns[i].Flags = riders[i].flags;
    sb->DynPtr = &dyns[i];
  }
  // The destination comes first. A rider at x 900 shifts by 10000 to 10900, past the car's side at
  // 10500, and is brought to 10300, 200 inside it. Its y goes from -100 to -5100 and then to
  // -5200, 200 above the floor at -5000.
  Lift_MoveObjectsBetweenModules(&to, &from, 1);
  EXPECT_EQ(dyns[0].Position.x, 10300);
  EXPECT_EQ(dyns[0].Position.y, -5200);
  EXPECT_EQ(dyns[0].PrevPosition.x, 10300);
  EXPECT_EQ(dyns[1].Position.x, 10900);  // exempt: moved, not clamped
  EXPECT_EQ(dyns[1].Position.y, -5100);
  EXPECT_EQ(dyns[2].Position.x, 900);  // a switch stays
  EXPECT_EQ(dyns[3].Position.x, 900);  // a plain prop stays
  EXPECT_EQ(dyns[4].Position.x, 10300);
  // Without the carry flag everything inside goes.
  Lift_MoveObjectsBetweenModules(&from, &to, 0);
  // 10300 less 10000 is 300, well inside the wider module, so nothing is clamped on the way back.
  EXPECT_EQ(dyns[4].Position.x, 300);
}

}  // namespace
