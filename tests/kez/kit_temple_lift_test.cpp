// The kit temple's lift, loaded through the real level loader: its two
// cars, lift_low on the hall's floor and lift_high on the gallery, with
// their doors. Requests call the car down, then carry a rider up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/module.h"
#include "engine/shapelist.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_lift.h"
#include "kez/bh_list.h"
#include "kez/dynblocks.h"
#include "kez/win95/level_services.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/modulesetup.h"
#include "kez/win95/shapenames.h"
#include "platform/frametimer.h"
#include "support/kit_temple_fixture.h"
#include "support/level_fixture.h"
#include "support/object_world.h"

using namespace kez_test;

namespace {

class KitTempleLift : public KitTempleTest<> {
 protected:
  void SetUp() override {
    KitTempleTest::SetUp();
    if (HasFatalFailure()) return;
    // The lift's stations and doors become objects, as at level start.
    for (int i = 0; i < BehaviourList_Count(); ++i) {
      BehaviourBlockData* e = BehaviourList_At(i);
      if (e->BehaviourType != 13 && e->BehaviourType != 17) continue;
      StrategyBlock* sb = MakeObject(e->BehaviourType);
      Behaviour_Init(sb, e->BehaviourType, e->Template);
      ASSERT_NE(sb->DataPtr, nullptr);
      if (e->BehaviourType == 17) stations_[static_cast<LiftStationData*>(sb->DataPtr)->Station.Index] = sb;
    }
    Behaviours_ResolveTargetNames();
    FrameTime = UnscaledFrameTime = ONE_FIXED / 4;
  }
  void TearDown() override {
    if (rider_) rider_->DynPtr = nullptr;
    KitTempleTest::TearDown();
  }

  LiftStation& Station(int k) { return static_cast<LiftStationData*>(stations_[k]->DataPtr)->Station; }
  LiftControl* Control() { return static_cast<LiftStationData*>(stations_[0]->DataPtr)->Control; }
  // Calls station k and runs frames until the lift is idle there again.
  void RideTo(int k) {
    Behaviour_SendRequest(stations_[k], 1, nullptr);
    for (int frame = 0; frame < 200; ++frame) {
      Behaviours_RunAll();
      if (Control()->State == LiftState_Idle && Control()->Current == k && !Station(k).Called) return;
    }
    ADD_FAILURE() << "the lift did not reach station " << k;
  }

  StrategyBlock* stations_[2] = {};
  StrategyBlock* rider_ = nullptr;
  DynBlock riderDyn_{};
};

TEST_F(KitTempleLift, RequestsCallTheCarDownThenCarryARiderUp) {
  ASSERT_TRUE(stations_[0] && stations_[1]);
  Module* low = Named("lift_low");
  Module* high = Named("lift_high");
  ASSERT_TRUE(low && high);
  EXPECT_EQ(Station(0).CarModule, low);
  EXPECT_EQ(Station(1).CarModule, high);
  ASSERT_NE(Control(), nullptr);
  // The car waits at the gallery, its door there open and the other shut.
  EXPECT_EQ(Control()->Current, 1);
  ASSERT_TRUE(Station(0).Door && Station(1).Door);
  EXPECT_FALSE(Behaviour_IsSwitchedOn(Station(0).Door));
  EXPECT_TRUE(Behaviour_IsSwitchedOn(Station(1).Door));

  RideTo(0);
  EXPECT_TRUE(Behaviour_IsSwitchedOn(Station(0).Door));
  EXPECT_FALSE(Behaviour_IsSwitchedOn(Station(1).Door));

  // A rider standing in the lower car, a metre above its floor.
  rider_ = MakeObject(25);
  rider_->DynPtr = &riderDyn_;
  const Vector in = {low->WorldPosition.x + 100, low->WorldPosition.y - 1000, low->WorldPosition.z};
  riderDyn_.Position = riderDyn_.PrevPosition = in;
  RideTo(1);
  EXPECT_EQ(riderDyn_.Position.x, high->WorldPosition.x + 100);
  EXPECT_EQ(riderDyn_.Position.y, high->WorldPosition.y - 1000);
  EXPECT_EQ(riderDyn_.Position.z, high->WorldPosition.z);
  // The gallery's car stands that much higher than the hall's.
  EXPECT_LT(high->WorldPosition.y, low->WorldPosition.y);
  EXPECT_TRUE(Behaviour_IsSwitchedOn(Station(1).Door));
}

}  // namespace
