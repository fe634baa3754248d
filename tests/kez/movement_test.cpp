// The player's movement: speeds, turning, jumping, the jetpack, crouching,
// the view's pitch and the Ozrak's climbing, driven by the request word.
#include "kez/movement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "frontend/cheatmodes.h"
#include "frontend/console.h"
#include "kez/dynamics.h"
#include "kez/gameflow.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "platform/frametimer.h"
#include "sound_fixture.h"
#include "support/dyn_world.h"
#include "../../tools/kezdata/kit_walk_course.h"

namespace {

constexpr uint32_t RunBit = Request_Run;

class Movement : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    for (int s : {175, 176, 177}) Load(s);
    GameSoundsEnabled = 1;
    FrameTime = 4096;
    Use(0);
  }
  void TearDown() override {
    CrouchMode = 0;
    ZoomLevel = 0;
    ClimbingHold = 0;
    JumpHeld = 0;
    Global_VDB_Ptr = nullptr;
    SoundFixture::TearDown();
  }
  // A fresh player of the species standing on a floor.
  void Use(int species) {
    world_ = std::make_unique<kez_test::DynWorld>();
    Global_VDB_Ptr = &View;
    View.ViewMatrix = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    sb_ = world_->AddLivingPlayer({0, 0, 0}, species);
    p_ = PlayerStatusPtr;
    d_ = sb_->DynPtr;
    p_->MoveScale = {ONE_FIXED, ONE_FIXED, ONE_FIXED, 3};
    Player_ResetMovement(sb_);
    OnFloor(true);
  }
  void OnFloor(bool on) {
    if (on) {
      d_->Flags |= DynFlag_OnGround;
      floor_ = {nullptr, {0, -65536, 0}, {}, nullptr};
      d_->Reports = &floor_;
    } else {
      d_->Flags &= ~DynFlag_OnGround;
      d_->Reports = nullptr;
    }
  }
  void Frame(uint32_t requests, Fixed forward = 0, Fixed turn = 0, Fixed strafe = 0, Fixed look = 0) {
    p_->Requests = requests;
    p_->ForwardRequest = forward;
    p_->TurnRequest = turn;
    p_->StrafeRequest = strafe;
    p_->LookRequest = look;
    JumpHeld = requests & Request_Jump ? 1 : 0;
    Player_MoveByRequests(sb_);
  }
  std::vector<int32_t> Forward(int frames, uint32_t requests, Fixed forward) {
    std::vector<int32_t> out;
    for (int i = 0; i < frames; ++i) Frame(requests, forward), out.push_back(p_->ForwardSpeed);
    return out;
  }

  std::unique_ptr<kez_test::DynWorld> world_;
  StrategyBlock* sb_ = nullptr;
  PlayerStatus* p_ = nullptr;
  DynBlock* d_ = nullptr;
  CollisionReport floor_{};
};

using V = std::vector<int32_t>;

TEST_F(Movement, ForwardSpeedsAccelerateBrakeAndReverse) {
  EXPECT_EQ(Forward(5, RunBit | Request_Forward, ONE_FIXED), (V{3750, 7500, 11250, 15000, 15000}));
  EXPECT_EQ(d_->Velocity.z, 15000);
  EXPECT_EQ(Forward(5, RunBit, 0), (V{12000, 9000, 6000, 3000, 0}));
  Forward(4, RunBit | Request_Forward, ONE_FIXED);
  EXPECT_EQ(Forward(1, RunBit | Request_Backward, -ONE_FIXED), V{-3750});
}

TEST_F(Movement, TopSpeedsBySpeciesRunWalkAndCrouch) {
  struct Case {
    int species;
    uint32_t requests;
    Fixed forward;
    int crouched;
    int32_t speed;
  } cases[] = {
      {0, RunBit, ONE_FIXED, 0, 15000},  {0, 0, ONE_FIXED, 0, 7500},       {0, RunBit, ONE_FIXED, 1, 7500},
      {2, RunBit, ONE_FIXED, 1, 18000},  {1, RunBit, -ONE_FIXED, 0, -8000},   {1, 0, -ONE_FIXED, 0, -8000},
      {1, RunBit, ONE_FIXED, 0, 16000},
  };
  for (const Case& c : cases) {
    Use(c.species);
    p_->Crouched = c.crouched;
    const V speeds = Forward(8, c.requests, c.forward);
    EXPECT_EQ(speeds.back(), c.speed) << c.species << " " << c.requests << " " << c.crouched;
  }
}

TEST_F(Movement, SidewaysBrakesAndTheStrafeModifierStrafesByTheTurnKeys) {
  for (int i = 0; i < 4; ++i) Frame(RunBit | Request_StrafeRight, 0, 0, ONE_FIXED);
  EXPECT_EQ(p_->StrafeSpeed, 15000);
  EXPECT_EQ(d_->Velocity.x, 15000);
  Frame(RunBit);
  EXPECT_EQ(p_->StrafeSpeed, 12500);
  Frame(RunBit);
  EXPECT_EQ(p_->StrafeSpeed, 10000);

  Use(0);
  const Matrix before = d_->Orientation;
  Frame(RunBit | Request_StrafeModifier | Request_TurnRight, 0, ONE_FIXED);
  EXPECT_EQ(p_->StrafeSpeed, 3750);
  EXPECT_EQ(d_->Velocity.x, 3750);
  EXPECT_EQ(d_->Spin.y, 0);
  EXPECT_EQ(std::memcmp(&before, &d_->Orientation, sizeof before), 0);
}

TEST_F(Movement, TurningAndZoom) {
  Frame(RunBit | Request_TurnRight, 0, ONE_FIXED);
  const int32_t full = p_->TurnRate;
  EXPECT_NEAR(full, 2000, 2);
  EXPECT_NEAR(d_->Angles.y, full * 4096 >> 16, 1);
  ZoomLevel = 3;
  Frame(RunBit | Request_TurnRight, 0, ONE_FIXED);
  EXPECT_NEAR(p_->TurnRate, full / 8, 2);
  ZoomLevel = 0;
  ActiveCheatMode = 6;
  Frame(RunBit | Request_TurnRight, 0, ONE_FIXED);
  EXPECT_NEAR(p_->TurnRate, -2000, 2);
  ActiveCheatMode = 22;
}

TEST_F(Movement, AMarineRejumpsWhileJumpIsHeldAnOzrakOncePerPress) {
  Frame(RunBit | Request_Jump);
  EXPECT_EQ(d_->Impulse.y, -9000);
  EXPECT_EQ(d_->SurfaceTimer, 0);
  d_->Impulse = {};
  Frame(RunBit | Request_Jump);  // landed again, still held
  EXPECT_EQ(d_->Impulse.y, -9000);

  Use(2);
  Frame(RunBit | Request_Jump);
  EXPECT_EQ(d_->Impulse.y, -9000);
  EXPECT_EQ(d_->Velocity.z, 9000);  // the leap carries forward
  d_->Impulse = {};
  Frame(RunBit | Request_Jump);
  EXPECT_EQ(d_->Impulse.y, 0);
  Frame(RunBit);
  Frame(RunBit | Request_Jump);
  EXPECT_EQ(d_->Impulse.y, -9000);
}

TEST_F(Movement, ACrouchedOzrakLookingUpSteeplyPouncesAlongTheView) {
  // With forward held and no wall in reach the press does the same.
  struct Case {
    int crouched;
    int32_t viewUp;  // the view's forward y: -56756 is 60 degrees up, -26000 about 23
    bool forward;
    bool pounces;
  } cases[] = {{1, -56756, false, true}, {1, -26000, false, false}, {0, -56756, false, false},
               {1, -56756, true, true},  {1, -26000, true, false},  {0, -56756, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.crouched << " " << c.viewUp << " " << c.forward);
    Use(2);
    p_->Crouched = c.crouched;
    View.ViewMatrix = {65536, 0, 0, 0, 65536, c.viewUp, 0, 0, 32768};
    if (c.forward)
      Frame(RunBit | Request_Jump | Request_Forward, ONE_FIXED);
    else
      Frame(RunBit | Request_Jump);
    EXPECT_EQ(ClimbState.Climbing, 0);
    if (c.pounces) {
      EXPECT_EQ(d_->Impulse.y, Fixed_Mul(c.viewUp, 27000));
      EXPECT_EQ(d_->Impulse.z, Fixed_Mul(32768, 27000));
    } else {
      EXPECT_EQ(d_->Impulse.y, -9000);
    }
    EXPECT_EQ(d_->SurfaceTimer, -1);
  }
}

TEST_F(Movement, TheOzrakGrabsAWallWithinAThirdOfASecondOfThePress) {
  for (int reachAt : {5, 6}) {
    Use(2);
    CollisionReport wall = {nullptr, {-65536, 0, 0}, {}, nullptr};
    Frame(RunBit | Request_Jump | Request_Forward, ONE_FIXED);  // the press leaps off the floor
    OnFloor(false);
    for (int i = 1; i <= reachAt; ++i) {
      if (i == reachAt) d_->Reports = &wall;
      Frame(RunBit | Request_Jump | Request_Forward, ONE_FIXED);
    }
    EXPECT_EQ(ClimbState.Climbing, reachAt == 5 ? 1 : 0) << reachAt;
    if (reachAt == 5) {
      EXPECT_EQ(d_->Impulse.x, 9000);  // pressed against the wall
      EXPECT_FALSE(d_->Flags & DynFlag_WorldGravity);
      Frame(RunBit | Request_Jump | Request_Forward, ONE_FIXED);
      EXPECT_EQ(p_->Crouched, 1);  // a climbing Ozrak keeps low
    }
  }
  // A wall already touched is grabbed by the press itself, which does not
  // also let go of it.
  Use(2);
  OnFloor(false);
  CollisionReport wall = {nullptr, {-65536, 0, 0}, {}, nullptr};
  d_->Reports = &wall;
  Frame(RunBit | Request_Jump | Request_Forward, ONE_FIXED);
  EXPECT_EQ(ClimbState.Climbing, 1);
}

// A press in the air has one try at a wall: finding none, it closes the
// window it opened, with or without the climbing-hold setting.
TEST_F(Movement, AnAirbornePressThatFindsNoWallClosesTheWindow) {
  for (int hold : {0, 1}) {
    SCOPED_TRACE(hold);
    Use(2);
    ClimbingHold = hold;
    OnFloor(false);
    Frame(RunBit | Request_Jump | Request_Forward, ONE_FIXED);
    EXPECT_EQ(ClimbState.AttachWindow, 0);
    CollisionReport wall = {nullptr, {-65536, 0, 0}, {}, nullptr};
    d_->Reports = &wall;
    Frame(RunBit | Request_Jump | Request_Forward, ONE_FIXED);
    EXPECT_EQ(ClimbState.Climbing, 0);
    d_->Reports = nullptr;
  }
}

TEST_F(Movement, ClimbingEndsAfterItsTimesOrOnAFloor) {
  struct Case {
    int onWall;
    Vector gravity;
    bool ground;
    int framesUntilEnd;
  } cases[] = {
      {1, {65536, 0, 0}, false, 13},  // 0.75 s in the air after reaching the wall
      {0, {0, 65536, 0}, false, 16},  // 1 s without reaching one
      {1, {0, 65536, 0}, true, 1},    // back on a floor
  };
  for (const Case& c : cases) {
    Use(2);
    OnFloor(c.ground);
    ClimbState.Climbing = 1;
    ClimbState.OnWall = c.onWall;
    ClimbState.DetachTimer = ONE_FIXED;
    d_->GravityDirection = c.gravity;
    int frames = 0;
    while (ClimbState.Climbing && frames < 40) Frame(RunBit), ++frames;
    EXPECT_EQ(frames, c.framesUntilEnd) << c.onWall << " " << c.ground;
    EXPECT_TRUE(d_->Flags & DynFlag_WorldGravity);
  }
}

TEST_F(Movement, TheViewPitchStopsAtTheSpeciesLimitsAndCentres) {
  auto signedPitch = [this] { return ((p_->ViewPitch + 2048) & 4095) - 2048; };
  for (int species : {0, 2}) {
    Use(species);
    const int32_t limit = species == 2 ? 1024 : 896;
    Frame(RunBit | Request_LookDown, 0, 0, 0, ONE_FIXED);
    EXPECT_EQ(signedPitch(), 64);
    for (int i = 0; i < 30; ++i) Frame(RunBit | Request_LookDown, 0, 0, 0, ONE_FIXED);
    EXPECT_EQ(signedPitch(), limit);
    Frame(RunBit | Request_CentreView);
    EXPECT_EQ(signedPitch(), limit - 128);
    for (int i = 0; i < 60; ++i) Frame(RunBit | Request_LookUp, 0, 0, 0, -ONE_FIXED);
    EXPECT_EQ(signedPitch(), -limit);
  }
}

TEST_F(Movement, CrouchHoldAndToggleModes) {
  // CROUCHMODE 0: standing up is asked for as soon as the control is released.
  Frame(RunBit | Request_Crouch);
  EXPECT_EQ(p_->Crouched, 1);
  Frame(RunBit | Request_Crouch);
  EXPECT_FALSE(d_->Flags & DynFlag_StandUp);
  Frame(RunBit);
  EXPECT_TRUE(d_->Flags & DynFlag_StandUp);

  // CROUCHMODE 1: a second press asks to stand.
  Use(0);
  CrouchMode = 1;
  Frame(RunBit | Request_Crouch);
  EXPECT_EQ(p_->Crouched, 1);
  Frame(RunBit);
  Frame(RunBit);
  EXPECT_FALSE(d_->Flags & DynFlag_StandUp);
  Frame(RunBit | Request_Crouch);
  EXPECT_TRUE(d_->Flags & DynFlag_StandUp);
  // Pressed again before there was room to stand: it stays down.
  Frame(RunBit);
  Frame(RunBit | Request_Crouch);
  EXPECT_FALSE(d_->Flags & DynFlag_StandUp);
  EXPECT_EQ(p_->Crouched, 1);
}

TEST_F(Movement, TheJetpackLiftsUpTo10000AndEndsItsLoopWithASound) {
  p_->Status |= PlayerStatus_HasJetpack;
  OnFloor(false);
  V lift;
  for (int i = 0; i < 5; ++i) Frame(RunBit | Request_Jetpack), lift.push_back(d_->Impulse.y);
  EXPECT_EQ(lift, (V{-2500, -5000, -7500, -10000, -10000}));
  EXPECT_EQ(Started(175), 1);
  EXPECT_EQ(Started(176), 1);
  EXPECT_NE(p_->JetpackSound, -1);
  Frame(RunBit);
  EXPECT_EQ(Started(176), 0);
  EXPECT_EQ(Started(177), 1);
  EXPECT_EQ(p_->JetpackSound, -1);
}

TEST_F(Movement, AWallIsFoundByContactOrByTheRayWithinReach) {
  Vector normal;
  const Vector ahead = {0, 0, 65536};
  CollisionReport wall = {nullptr, {0, 0, -65536}, {}, nullptr};
  floor_.Next = &wall;
  ASSERT_EQ(Player_FindWallContact(d_, &ahead, &normal), 1);
  EXPECT_EQ(normal.z, -65536);

  for (int32_t at : {3000, 3600}) {
    Use(0);
    d_->Reports = nullptr;
    world_->AddScenery(kez_test::SolidBlock(-2000, 2000, -4000, at, at + 500));
    View.ViewPosition = {0, -1000, 0};
    EXPECT_EQ(Player_FindWallContact(d_, &ahead, &normal), at == 3000 ? 1 : 0) << at;
  }
}

}  // namespace

namespace {

// The kit's walk course ahead of the temple's player start: the player,
// come to rest on the floor between the step and the ledge (a box at rest
// floats a few units above its floor), runs at the ledge for many frames
// and never gets on top of it; a block of the step's height in its place
// is climbed.
TEST_F(Movement, FromRestTheKitLedgeIsNeverClimbedButAStepIs) {
  using namespace kit_walk;
  for (int32_t height : {LedgeHeight, kit_walk::StepHeight}) {
    for (int32_t frameTime : {1024, 4096, 6554, 16384}) {
      Use(0);
      world_->AddScenery(engine_test::BoxRoom(5000, 6000, 5000));
      world_->AddScenery(kez_test::SolidBlock(-HalfWidth, HalfWidth, -kit_walk::StepHeight, StepNearZ, StepFarZ));
      world_->AddScenery(kez_test::SolidBlock(-HalfWidth, HalfWidth, -height, LedgeNearZ, BackWallZ));
      // Dropped a little: it comes to rest as after any fall.
      d_->Position = d_->PrevPosition = {0, -200, (StepFarZ + LedgeNearZ) / 2};
      Dynamics_SetObjectExtents(sb_);
      OnFloor(false);
      FrameTime = frameTime;
      for (int i = 0; i < 60; ++i) Frame(RunBit), Dynamics_UpdateAll();
      ASSERT_TRUE(d_->Flags & DynFlag_OnGround) << frameTime;
      int32_t highest = d_->Position.y;
      for (int i = 0; i < 300; ++i) {
        Frame(RunBit | Request_Forward, ONE_FIXED);
        Dynamics_UpdateAll();
        highest = std::min(highest, d_->Position.y);
      }
      if (height == LedgeHeight) {
        EXPECT_GT(highest, -height / 2) << frameTime;
        EXPECT_LE(d_->Corners[0].z, LedgeNearZ) << frameTime;
        EXPECT_GT(d_->Corners[0].z, LedgeNearZ - 50) << frameTime << ": it never reached the ledge";
      } else {
        EXPECT_LE(highest, -height) << frameTime;
        EXPECT_GT(d_->Corners[7].z, LedgeNearZ) << frameTime;
      }
    }
  }
}

}  // namespace
