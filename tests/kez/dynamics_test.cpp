#include <gtest/gtest.h>

#include <algorithm>

#include "support/dyn_world.h"
#include "frontend/cheatmodes.h"
#include "frontend/console_game.h"
#include "npc/bh_ais.h"
#include "kez/bh_hazard.h"
#include "kez/collision.h"
#include "kez/dynamics.h"
#include "kez/gameflow.h"
#include "net/netmsg.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "platform/window.h"
#include "sound_fixture.h"

using kez_test::DynWorld;

namespace {

// A room 10000 wide and deep, floor at y 0, ceiling at -height.
void AddRoom(DynWorld& world, int32_t height = 6000) { world.AddScenery(engine_test::BoxRoom(5000, height, 5000)); }

// Moves at this many units per frame at FrameTime 4096.
int32_t PerFrame(int32_t units) { return units * 16; }

int SoundsStarted(int index) {
  int n = 0;
  for (const ActiveSound& s : ActiveSounds) n += s.SoundIndex == index;
  return n;
}

}  // namespace

TEST(DynamicsFrame, GravityPerFrameAndCheatModeEleven) {
  struct Case {
    int cheat;
    int32_t gravity;
  };
  for (Case c : {Case{22, 1562}, Case{11, 781}}) {
    DynWorld world;
    ActiveCheatMode = c.cheat;
    StrategyBlock* debris = world.AddMover(DynTemplate_DebrisNoCollision, {0, -1000, 0});
    Dynamics_UpdateAll();
    EXPECT_EQ(GravityPerFrame, c.gravity);
    EXPECT_EQ(debris->DynPtr->Impulse.y, c.gravity);
    EXPECT_EQ(debris->DynPtr->Position.y, -1000 + c.gravity / 16);
  }
}

TEST(DynamicsFrame, ABlockWithoutDisplayBlockStaysPut) {
  DynWorld world;
  StrategyBlock* sb = world.AddMover(DynTemplate_Npc, {0, -3000, 0}, 10);
  sb->DisplayPtr->Strategy = nullptr;
  sb->DisplayPtr = nullptr;
  sb->DynPtr->Velocity = {PerFrame(500), 0, 0};
  Dynamics_UpdateAll();
  EXPECT_EQ(sb->DynPtr->Position.x, 0);
  EXPECT_EQ(sb->DynPtr->Position.y, -3000);
  EXPECT_EQ(sb->DynPtr->Impulse.y, 0);
}

TEST(DynamicsFrame, AFallingBoxLandsOnTheFloorAndReportsIt) {
  DynWorld world;
  AddRoom(world);
  StrategyBlock* npc = world.AddMover(DynTemplate_Npc, {0, -300, 0}, 10);
  for (int i = 0; i < 20; ++i) Dynamics_UpdateAll();
  const DynBlock* d = npc->DynPtr;
  EXPECT_LE(d->Position.y, 0);
  EXPECT_GE(d->Position.y, -16);
  EXPECT_TRUE(d->Flags & DynFlag_OnGround);
  EXPECT_TRUE(d->Flags & DynFlag_OnFlatGround);
  ASSERT_NE(d->Reports, nullptr);
  EXPECT_EQ(d->Reports->Obstacle, nullptr);
  EXPECT_EQ(d->Reports->Normal.y, -65536);
  EXPECT_EQ(npc->DisplayPtr->Position.y, d->Position.y);
}

TEST(DynamicsFrame, AThinBoxMovesInPassesNoLongerThanItIsThin) {
  DynWorld world;
  const ScreenGeometryBlock screen = ScreenGeometry;
  ScreenGeometry.Width = 1 << 20;
  ScreenGeometry.Height = 1 << 20;
  DebugTextX = DebugTextY = 0;
  NumDebugGlyphs = 0;
  DebugFlags = 0x40;
  StrategyBlock* box = world.AddMover(DynTemplate_Static, {0, -3000, 0}, 30, 100);  // 200 thin
  box->DynPtr->Flags = 0;
  box->DynPtr->Velocity = {PerFrame(1000), 0, 0};
  Dynamics_UpdateAll();
  int passes = 0;
  for (int i = 0; i < NumDebugGlyphs; ++i) passes += DebugGlyphs[i].Character == 'D';
  ScreenGeometry = screen;
  NumDebugGlyphs = 0;
  EXPECT_GE(passes, 5);
  EXPECT_NEAR(box->DynPtr->Position.x, 1000, 16);
}

// A walker falling under gravity runs at a wall whose top is 449 or 450
// above its feet as they stand when it meets the wall (a box on the floor
// floats a little above it, by how much depends on the frame rate): it
// steps onto the first and slides along the second, at either frame rate.
TEST(DynamicsFrame, StepsUpOnto449ButSlidesAlong450) {
  struct Outcome {
    int32_t feetAtWall;  // y of the feet when the wall stopped it; 0 when it did not
    int32_t highest;
    int32_t x;
  };
  // The walk, from rest on the floor, at a wall with its top at y top.
  auto walk = [](int32_t frameTime, int32_t top) {
    DynWorld world;
    AddRoom(world);
    FrameTime = frameTime;
    world.AddScenery(kez_test::SolidBlock(1000, 3000, top, -3000, 3000));
    StrategyBlock* npc = world.AddMover(DynTemplate_Npc, {0, -200, 0}, 10);
    const DynBlock* d = npc->DynPtr;
    for (int i = 0; i < 60; ++i) Dynamics_UpdateAll();
    EXPECT_TRUE(d->Flags & DynFlag_OnGround);
    npc->DynPtr->Velocity = {16000, 0, 0};
    Outcome out{0, d->Position.y, 0};
    for (int i = 0; i < 60 && d->Position.x < 1500; ++i) {
      Dynamics_UpdateAll();
      out.highest = std::min(out.highest, d->Position.y);
      for (const CollisionReport* r = d->Reports; r && !out.feetAtWall; r = r->Next)
        if (r->Normal.x < -60000) out.feetAtWall = r->Position.y + (d->Corners[0].y - d->Position.y);
    }
    out.x = d->Position.x;
    return out;
  };
  for (int32_t frameTime : {4096, 2185}) {
    // Where the feet stand when the walk meets a wall too high for anything.
    const int32_t feet = walk(frameTime, -3000).feetAtWall;
    ASSERT_LT(feet, 0) << frameTime;
    for (int32_t rise : {449, 450}) {
      SCOPED_TRACE(testing::Message() << "frame time " << frameTime << ", rise " << rise);
      const Outcome o = walk(frameTime, feet - rise);
      if (rise == 449) {
        EXPECT_LE(o.highest, feet - 449);
        EXPECT_GE(o.x, 1500);
      } else {
        EXPECT_EQ(o.feetAtWall, feet);
        EXPECT_GT(o.highest, feet - 100);
        EXPECT_LE(o.x, 550);
        EXPECT_GE(o.x, 530);
      }
    }
  }
  FrameTime = 4096;
}

// A platform lift at rest is a moving object's slab, not scenery: a walker
// coming from the floor steps onto one as low as the kit's (100) just as
// onto a scenery step, and still not onto one past the step limit.
TEST(DynamicsFrame, AWalkerStepsOntoALowPlatformSlabButNotATallOne) {
  for (int32_t height : {100, 450}) {
    DynWorld world;
    AddRoom(world);
    StrategyBlock* slab = world.AddMover(DynTemplate_Pusher, {2000, 0, 0}, 30);
    auto shape = kez_test::SolidBlock(-1000, 1000, -height, -1000, 1000);
    DisplayBlock* block = slab->DisplayPtr;
    block->ShapeIndex = shape->PlaceInShapeList();
    block->ShapeHeader = shape->header();
    block->MaxX = block->MaxZ = 1000, block->MinX = block->MinZ = -1000;
    block->MaxY = 0, block->MinY = -height;
    block->Radius = 1500;
    StrategyBlock* npc = world.AddMover(DynTemplate_Npc, {0, 0, 0}, 10);
    npc->DynPtr->Flags &= ~DynFlag_Gravity;
    npc->DynPtr->Velocity = {PerFrame(1000), 0, 0};
    Dynamics_UpdateAll();
    const DynBlock* d = npc->DynPtr;
    if (height == 100) {
      EXPECT_EQ(d->Position.y, -110);
      EXPECT_GT(d->Position.x, 550);
    } else {
      EXPECT_GE(d->Position.y, -16);
      EXPECT_LE(d->Position.x, 550);
    }
    EXPECT_EQ(slab->DynPtr->Position.x, 2000) << "the walker pushed the lift";
  }
}

TEST(DynamicsFrame, ARisingLiftStopsWhenItsRiderWouldMeetTheCeiling) {
  struct Case {
    int32_t ceiling;
    bool moves;
  };
  for (Case c : {Case{2500, false}, Case{6000, true}}) {
    DynWorld world;
    AddRoom(world, c.ceiling);
    StrategyBlock* lift = world.AddMover(DynTemplate_Pusher, {0, -200, 0}, 30);
    // The lift's shape: its top face at its position.
    auto top = engine_test::BoxRoom(800, 200, 800);
    DisplayBlock* liftBlock = lift->DisplayPtr;
    liftBlock->ShapeIndex = top->PlaceInShapeList();
    liftBlock->ShapeHeader = top->header();
    liftBlock->MaxX = liftBlock->MaxZ = 800, liftBlock->MinX = liftBlock->MinZ = -800;
    liftBlock->MaxY = 200, liftBlock->MinY = 0;
    liftBlock->Radius = 1200;
    lift->DynPtr->Velocity = {0, PerFrame(-500), 0};
    StrategyBlock* player = world.AddPlayer({0, -200, 0});
    Dynamics_UpdateAll();
    if (c.moves) {
      EXPECT_EQ(lift->DynPtr->Position.y, -700);
      EXPECT_LE(player->DynPtr->Position.y, -690);
      ASSERT_NE(player->DynPtr->Reports, nullptr);
    } else {
      EXPECT_EQ(lift->DynPtr->Position.y, -200) << "the lift moved";
      EXPECT_GE(player->DynPtr->Position.y, -216) << "the player went up";
    }
  }
}

// The fast box moves first and far, across many cells of the frame's
// grid; the slow one, moving later in the same frame, must meet it where it
// now stands.
TEST(DynamicsFrame, ALaterMoverMeetsAnEarlierOneWhereItWentThisFrame) {
  DynWorld world;
  StrategyBlock* fast = world.AddMover(DynTemplate_Npc, {3000, 0, -4000}, 10, 500);
  StrategyBlock* slow = world.AddMover(DynTemplate_Npc, {4000, 0, 3000}, 10, 100);
  for (StrategyBlock* sb : {fast, slow}) sb->DynPtr->Flags &= ~DynFlag_Gravity;
  // Type 10 takes the marine row: 450 each way in x and z.
  fast->DynPtr->Velocity = {0, 0, PerFrame(7000)};
  slow->DynPtr->Velocity = {PerFrame(-1800), 0, 0};
  Dynamics_UpdateAll();
  EXPECT_NEAR(fast->DynPtr->Position.z, 3000, 20);
  EXPECT_GE(slow->DynPtr->Position.x, 3000 + 900 - 20) << "passed through the box that moved there";
  ASSERT_NE(slow->DynPtr->Reports, nullptr);
  EXPECT_EQ(slow->DynPtr->Reports->Obstacle, fast);
}

TEST(DynamicsFrame, AFanPushesWhatIsInFrontOfItAndNothingElse) {
  DynWorld world;
  FanStatus status{};
  status.BlowDirection = {65536, 0, 0};
  status.Force = 65536;  // times the closeness this overflows 32 bits
  StrategyBlock* fan = world.AddMover(DynTemplate_Static, {0, 0, 0}, 55);
  fan->DataPtr = &status;
  StrategyBlock* inFront = world.AddMover(DynTemplate_Npc, {4000, 0, 0}, 0);
  StrategyBlock* aside = world.AddMover(DynTemplate_Npc, {4000, 0, 3000}, 0);
  StrategyBlock* far = world.AddMover(DynTemplate_Npc, {17000, 0, 0}, 0);
  for (StrategyBlock* sb : {inFront, aside, far}) sb->DynPtr->Flags &= ~DynFlag_Gravity;
  FrameTime = 4096;
  Dynamics_PrepareFrame();
  // (65536 x (16384 - 4000) << 12 >> 16) x 4096 >> 16, over the mass 160.
  EXPECT_EQ(inFront->DynPtr->Impulse.x, 19814);
  EXPECT_EQ(inFront->DynPtr->Impulse.z, 0);
  EXPECT_EQ(aside->DynPtr->Impulse.x, 0);
  EXPECT_EQ(far->DynPtr->Impulse.x, 0);
  fan->DataPtr = nullptr;
}

TEST(DynamicsReports, TheBudgetRunsOutAfter400) {
  DynWorld world;
  DynBlock* a = DynBlock_Take(0);
  DynBlock* b = DynBlock_Take(0);
  DynBlock_ResetReports();
  for (int i = 0; i < MaxCollisionReports; ++i) ASSERT_NE(Dynamics_AddCollisionReport(i % 2 ? a : b), nullptr);
  EXPECT_EQ(Dynamics_AddCollisionReport(a), nullptr);
  int count = 0;
  for (const CollisionReport* r = a->Reports; r; r = r->Next) ++count;
  EXPECT_EQ(count, 200);
  // Appended at the end: the first taken is the list's head.
  DynBlock_ResetReports();
  DynBlock* c = DynBlock_Take(0);
  CollisionReport* first = Dynamics_AddCollisionReport(c);
  CollisionReport* second = Dynamics_AddCollisionReport(c);
  EXPECT_EQ(c->Reports, first);
  EXPECT_EQ(first->Next, second);
  EXPECT_EQ(second->Next, nullptr);
}

TEST(DynamicsFaults, AZeroThickProjectileMovesItsWholeDisplacement) {
  DynWorld world;
  StrategyBlock* shot = world.AddMover(DynTemplate_Projectile, {0, -3000, 0}, 30);
  DynBlock* d = shot->DynPtr;
  d->Shape = DynShape_OwnerBox;
  d->Flags &= ~DynFlag_Gravity;
  DynBlock_SetCorners(d, 0, 0, -3000, -3000, 0, 0);
  d->Velocity = {0, 0, PerFrame(1000)};
  Dynamics_UpdateAll();
  EXPECT_EQ(d->Position.z, 1000);
}

TEST(DynamicsFaults, ALostPlayerReturnsToTheNearestFarLocationOrStays) {
  Module viewer{};
  AIModule ai{};
  ai.Index = 1;
  ai.Position = {10000, 0, 0};
  Vector offsets[] = {{0, 0, 5000}, {-2000, 0, 0}, {-2000, 0, 0}};
  FarModuleLocList locs[2] = {{0, nullptr}, {3, offsets}};
  struct Case {
    bool hasAI;
    Vector expected;
  };
  for (Case c : {Case{false, {0, -3000, 0}}, Case{true, {8000, 0, 0}}}) {
    DynWorld world;
    kez_test::ContainingModule = nullptr;
    viewer.AIModulePtr = c.hasAI ? &ai : nullptr;
    ViewerModule = &viewer;
    AIModules = &ai;
    NumAIModules = 2;
    FarModuleLocs = locs;
    StrategyBlock* player = world.AddPlayer({0, -3000, 0});
    // Left where it is by the movers' pass, so only the relocation moves it.
    player->DynPtr->Flags |= DynFlag_NotProcessed;
    player->DynPtr->Impulse = {100, 200, 300};
    Dynamics_UpdateAll();
    const DynBlock* d = player->DynPtr;
    EXPECT_EQ(d->Position.x, c.expected.x);
    EXPECT_EQ(d->Position.y, c.expected.y);
    EXPECT_EQ(d->Position.z, c.expected.z);
    EXPECT_EQ(d->Impulse.y, 0);
    EXPECT_EQ(Kez.FallStartHeight, c.expected.y);
    EXPECT_EQ(player->DisplayPtr->Position.x, c.expected.x);
    // The table is the test's, on the stack: nothing may free it.
    FarModuleLocs = nullptr;
  }
  AIModules = nullptr;
  NumAIModules = 0;
  ViewerModule = nullptr;
}

class DynamicsLanding : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    Load(166);
    Load(167);
    GameSoundsEnabled = 1;
  }
  // The player falls from the given height onto the floor at the speed.
  StrategyBlock* Land(int species, int32_t fall, int32_t speed) {
    AddRoom(world_, 20000);
    StrategyBlock* player = world_.AddPlayer({0, -200, 0}, species);
    player->DynPtr->Impulse.y = speed - 1562;
    Kez.FallStartHeight = -fall;
    Dynamics_UpdateAll();
    return player;
  }
  DynWorld world_;
};

TEST_F(DynamicsLanding, MarineLandingSoundOrFallingDamage) {
  StrategyBlock* player = Land(0, 6000, 15256);
  EXPECT_EQ(SoundsStarted(166), 1);
  EXPECT_TRUE(kez_test::DamageCalls.empty());
  EXPECT_GE(Kez.FallStartHeight, -16);

  GameSound_HaltAll();
  player->DynPtr->Position.y = -200;
  player->DynPtr->Impulse.y = 20000 - 1562;
  Kez.FallStartHeight = -6000;
  Dynamics_UpdateAll();
  EXPECT_EQ(SoundsStarted(166), 0);
  ASSERT_EQ(kez_test::DamageCalls.size(), 1u);
  const kez_test::DamageCall& call = kez_test::DamageCalls[0];
  EXPECT_EQ(call.Object, player);
  EXPECT_EQ(call.Multiplier, 1280000);
  const DamageProfile expected = {{0, 0, 1, 0, 0, 0}, 0, 65};
  EXPECT_EQ(DamageProfile_Equal(&call.Profile, &expected), 1);
}

TEST_F(DynamicsLanding, NetworkGameWithoutFallingDamageOnlyMakesTheSound) {
  Kez.NetworkMode = 1;
  NetGame.FallingDamage = 0;
  Land(0, 6000, 20000);
  EXPECT_TRUE(kez_test::DamageCalls.empty());
  EXPECT_EQ(SoundsStarted(166), 1);
  EXPECT_EQ(NetLandingSoundPending, 1);
}

TEST_F(DynamicsLanding, VorrakLandingFrom900IsSilent) {
  Land(1, 900, 5000);
  EXPECT_EQ(SoundsStarted(167), 0);
}

TEST_F(DynamicsLanding, VorrakLandingFrom1100HearsIt) {
  Land(1, 1100, 5000);
  EXPECT_EQ(SoundsStarted(167), 1);
  EXPECT_TRUE(kez_test::DamageCalls.empty());
}

TEST_F(DynamicsLanding, TheFallIsMeasuredFromTheHighestPoint) {
  AddRoom(world_, 20000);
  StrategyBlock* player = world_.AddPlayer({0, -5000, 0}, 0);
  player->DynPtr->Impulse.y = -20000;  // rising
  Dynamics_UpdateAll();
  EXPECT_EQ(Kez.FallStartHeight, 1000000);
  player->DynPtr->Impulse.y = 0;  // now falling
  Dynamics_UpdateAll();
  const int32_t top = player->DynPtr->Position.y;
  EXPECT_EQ(Kez.FallStartHeight, top);
  Dynamics_UpdateAll();
  EXPECT_EQ(Kez.FallStartHeight, top);
}

// A crowded room run for 400 frames: every mover's position, impulse,
// flags and reports folded into one number. The frame's caches (grid,
// kept polygons, pass candidates, reused gathers) only save time, so this
// number must not move when they change.
TEST(DynamicsFrame, FourHundredCrowdedFramesKeepTheirOutcome) {
  DynWorld world;
  world.AddScenery(engine_test::BoxRoom(4000, 5000, 4000));
  world.AddScenery(kez_test::SolidBlock(-1500, -500, -300, -1500, 1500));
  world.AddScenery(kez_test::SolidBlock(1000, 2500, -120, -600, 600));
  uint32_t seed = 7;
  auto pick = [&seed](int32_t lo, int32_t hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + (int32_t)((seed >> 8) % (uint32_t)(hi - lo + 1));
  };
  StrategyBlock* player = world.AddPlayer({0, 0, -3000});
  std::vector<StrategyBlock*> movers;
  for (int i = 0; i < 160; ++i) {
    const int templ = i % 9 == 0 ? DynTemplate_Pickup : i % 7 == 0 ? DynTemplate_Bouncing : DynTemplate_Npc;
    // One draw a statement: the order a call's arguments are worked out in
    // is the compiler's choice.
    const int32_t size = i % 23 == 0 ? 600 : pick(60, 160);
    const Vector at = {pick(-3500, 3500), pick(-2000, 0), pick(-3500, 3500)};
    StrategyBlock* sb = world.AddMover(templ, at, i % 3 == 0 ? 30 : 0, size);
    if (i % 5 == 0) sb->DynPtr->Flags |= DynFlag_IgnoreOwnType;
    if (i % 11 == 0) sb->DynPtr->Flags |= DynFlag_IgnorePlayer;
    movers.push_back(sb);
  }
  movers.push_back(player);
  uint64_t hash = 1469598103934665603ull;
  int objectContacts = 0;
  auto mix = [&hash](int64_t v) { hash = (hash ^ (uint64_t)v) * 1099511628211ull; };
  for (int frame = 0; frame < 400; ++frame) {
    FrameTime = 4096;
    const int32_t push = (frame / 8) % 2 ? 4000 : -4000;
    for (size_t i = 0; i < movers.size(); ++i) {
      DynBlock* d = movers[i]->DynPtr;
      d->Velocity = {i % 2 ? push : -push, 0, i % 4 < 2 ? push / 2 : -push / 2};
      if (frame % 32 == 0 && i % 3 == 0) d->Impulse.y = -12000;
    }
    Dynamics_UpdateAll();
    for (StrategyBlock* sb : movers) {
      const DynBlock* d = sb->DynPtr;
      for (const Vector& v : {d->Position, d->Impulse}) mix(v.x), mix(v.y), mix(v.z);
      mix(d->Flags);
      for (const CollisionReport* r = d->Reports; r; r = r->Next) {
        objectContacts += r->Obstacle != nullptr;
        mix(r->Obstacle ? std::find(movers.begin(), movers.end(), r->Obstacle) - movers.begin() : -1);
        for (const Vector& v : {r->Normal, r->Position}) mix(v.x), mix(v.y), mix(v.z);
      }
    }
  }
  EXPECT_GT(objectContacts, 4000);  // crowded enough that movers keep running into each other
  EXPECT_EQ(hash, 2358050542083502288ull);
}
