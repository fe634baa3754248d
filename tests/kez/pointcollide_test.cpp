/*
 * Checks how a particle is carried through one frame: stopped by polygons, harming objects in the
 * mover list, and how a fan's wind changes a point's velocity. Dynamics_MoveParticle runs in a box
 * room whose floor lies at y 0. Dynamics_MoveParticleGathered works on what a test has put into
 * CollisionBuffer and DynamicsMovers, so their counts have to be right before the call. Harm is
 * read from the recorded damage calls or, for ghosts, from the hits pending in their own data. A
 * velocity of 3200 makes a step of 200 units in one frame.
 */
#include "kez/pointcollide.h"

#include <gtest/gtest.h>

#include "engine/decals.h"
#include "engine/particles.h"
#include "engine/shapeanim.h"
#include "kez/bh_hazard.h"
#include "npc/bh_ozrak.h"
#include "kez/collision.h"
#include "kez/gameflow.h"
#include "kez/weapons.h"
#include "net/ghosts.h"
#include "net/netmsg.h"
#include "platform/frametimer.h"
#include "support/dyn_world.h"

namespace {

using kez_test::DamageCalls;
using kez_test::DynWorld;

// Heights grow downward, so up is negative y; 65536 is one.
constexpr Vector Up = {0, -65536, 0};

Particle Moving(int kind, Vector position, Vector velocity) {
  Particle p{};
  p.Kind = kind;
  p.Position = position;
  p.Velocity = velocity;
  return p;
}

// A level quad at height y facing up, coming from the block.
CollisionPolygon Floor(int32_t y, DisplayBlock* source) {
  CollisionPolygon p{};
  p.NumVertices = 4;
  p.Vertices[0] = {-1000, y, -1000};
  p.Vertices[1] = {1000, y, -1000};
  p.Vertices[2] = {1000, y, 1000};
  p.Vertices[3] = {-1000, y, 1000};
  p.Normal = Up;
  p.Source = source;
  return p;
}

class PointCollideTest : public ::testing::Test {
 protected:
  PointCollideTest() {
    world.RoomModule.Index = 7;
    room = world.AddScenery(engine_test::BoxRoom(2000, 2000, 2000));
  }
  DynWorld world;
  DisplayBlock* room = nullptr;
  // This and the module start at values no result should equal, so an untouched output can be told
  // from a written one.
  Vector normal = {1, 2, 3};
  int32_t module = 99;
};

TEST_F(PointCollideTest, AShortStepNeitherMovesNorHits) {
  // Ten units are held back from a step, more than these 6, so there is nothing left to move.
  Particle p = Moving(3, {0, -5, 0}, {0, 100, 0});  // 6 units a frame, the floor 5 below
  for (int frame = 0; frame < 5; ++frame) {
    EXPECT_EQ(Dynamics_MoveParticle(&p, &normal, &module), 0);
    EXPECT_EQ(p.Position.y, -5);
    EXPECT_EQ(p.Velocity.y, 100);
  }
  EXPECT_EQ(module, 99);
  EXPECT_EQ(normal.x, 1);
}

TEST_F(PointCollideTest, WithNoWallInReachThePointMovesItsStepLessTen) {
  Particle p = Moving(3, {0, -500, 0}, {0, 0, 3200});  // 200 units a frame
  EXPECT_EQ(Dynamics_MoveParticle(&p, &normal, &module), 0);
  EXPECT_EQ(p.Position.z, 190);
  EXPECT_EQ(p.Velocity.z, 3200);
  EXPECT_EQ(module, 99);
}

TEST_F(PointCollideTest, LowEffectsDetailLetsBloodFallThroughFloors) {
  struct Case {
    uint32_t detail;
    int kind;
    int hit;
    int32_t y;
  } cases[] = {
      {0x1F, 0, 1, -10}, {0x1F, 3, 1, -10}, {0x1E, 0, 0, 90}, {0x1E, 1, 0, 90}, {0x1E, 2, 0, 90}, {0x1E, 3, 1, -10},
  };
  // The floor is at 0 and the step is 200. A hit stops ten short, at -10; a miss goes 190 on from
  // -100, to 90. Bit 0 of the detail decides for kinds 0 to 2, while kind 3 hits either way.
  for (const Case& c : cases) {
    DetailFeatureBits = c.detail;
    Particle p = Moving(c.kind, {0, -100, 0}, {0, 3200, 0});
    module = 99;
    EXPECT_EQ(Dynamics_MoveParticle(&p, &normal, &module), c.hit) << c.detail << " kind " << c.kind;
    EXPECT_EQ(p.Position.y, c.y) << c.detail << " kind " << c.kind;
    if (c.hit) {
      EXPECT_EQ(normal.y, -65536);
      EXPECT_EQ(module, 7);
    }
  }
}

TEST_F(PointCollideTest, TheNearerOfTwoCrossedPolygonsWinsInEitherOrder) {
  Module nearModule{}, farModule{};
  nearModule.Index = 1;
  farModule.Index = 2;
  DisplayBlock nearRoom{}, farRoom{};
  nearRoom.OwnerModule = &nearModule;
  farRoom.OwnerModule = &farModule;
  for (bool nearFirst : {true, false}) {
    // Both floors lie within the step of 200, so taking the first crossing found would give 90 and
    // module 2 in one of the two orders. The nearer one gives 50 - 10 = 40.
    CollisionBuffer[nearFirst ? 0 : 1] = Floor(50, &nearRoom);
    CollisionBuffer[nearFirst ? 1 : 0] = Floor(100, &farRoom);
    NumCollisionPolygons = 2;
    Particle p = Moving(3, {0, 0, 0}, {0, 3200, 0});
    EXPECT_EQ(Dynamics_MoveParticleGathered(&p, &normal, &module), 1);
    EXPECT_EQ(p.Position.y, 40) << nearFirst;
    EXPECT_EQ(module, 1) << nearFirst;
  }
}

TEST_F(PointCollideTest, AHitSlidesAlongTheSurfaceAtHalfTheSpeed) {
  Particle p = Moving(3, {0, -100, 0}, {3200, 3200, 0});
  EXPECT_EQ(Dynamics_MoveParticle(&p, &normal, &module), 1);
  // The speed is 3200 times the square root of 2, about 4525, and half of that goes along the
  // floor. Halving just the x part would give 1600.
  EXPECT_NEAR(p.Velocity.x, 2262, 1);
  EXPECT_EQ(p.Velocity.y, 0);
  EXPECT_EQ(p.Velocity.z, 0);
}

TEST_F(PointCollideTest, TheModuleIndexNamesOnlyStillRooms) {
  StrategyBlock* crate = world.AddMover(5, {0, 500, 0}, 0);
  // The door has a strategy block and a morph. Its module is withheld although it belongs to the
  // room, and a hit on it does not hurt the crate it is tied to.
  DisplayBlock door{};
  MorphControl morph{};
  door.OwnerModule = &world.RoomModule;
  door.Strategy = crate;
  door.Morph = &morph;
  struct Case {
    const char* what;
    DisplayBlock* source;
    int32_t module;
  } cases[] = {{"room", room, 7}, {"object", crate->DisplayPtr, -1}, {"moving door", &door, -1}};
  for (const Case& c : cases) {
    DamageCalls.clear();
    CollisionBuffer[0] = Floor(50, c.source);
    NumCollisionPolygons = 1;
    // The lifetime stays zero here, yet the multiplier is still ONE_FIXED: kind 30 does not scale
    // its harm by lifetime as kind 34 does.
    Particle p = Moving(30, {0, 0, 0}, {0, 3200, 0});
    module = 99;
    EXPECT_EQ(Dynamics_MoveParticleGathered(&p, &normal, &module), 1) << c.what;
    EXPECT_EQ(module, c.module) << c.what;
    // Kind 30 hurts the object whose polygon it meets, and nothing else.
    const bool object = c.source == crate->DisplayPtr;
    ASSERT_EQ(DamageCalls.size(), object ? 1u : 0u) << c.what;
    if (object) {
      EXPECT_EQ(DamageCalls[0].Object, crate);
      EXPECT_EQ(DamageCalls[0].Profile.Id, 64);
      EXPECT_EQ(DamageCalls[0].Multiplier, ONE_FIXED);
    }
  }
}

// Objects in the mover list that a particle's step passes through.
class ParticleObjectTest : public PointCollideTest {
 protected:
  // A box 200 wide round (0, -500, 0) in the mover list.
  StrategyBlock* Listed(StrategyBlock* sb) {
    // The particle's step is tested against these corners, so a target needs them as well as its
    // place in the list. The count grows with each call; a test that wants a single target sets it
    // to zero first.
    DynBlock_SetCorners(sb->DynPtr, -100, 100, -600, -400, -100, 100);
    DynamicsMovers[NumDynamicsMovers++] = sb;
    return sb;
  }
  StrategyBlock* AddTarget(int behaviourType, bool model = false) {
    StrategyBlock* sb = Listed(world.AddMover(5, {0, -500, 0}, behaviourType));
    if (model) sb->DisplayPtr->HModel = &controller;
    return sb;
  }
  StrategyBlock* AddPlayerTarget() { return Listed(world.AddPlayer({0, -500, 0}, Kez.PlayerSpecies)); }
  // Passes a particle of the kind through the target's box (no polygons).
  void Shoot(int kind, Fixed lifetime = ONE_FIXED) {
    NumCollisionPolygons = 0;
    // One step of 400, less ten, carries the point from x -300 to 90, into the box that spans -100
    // to 100. With no polygons gathered, nothing stops it earlier.
    Particle p = Moving(kind, {-300, -500, 0}, {6400, 0, 0});
    p.Lifetime = lifetime;
    Dynamics_MoveParticleGathered(&p, &normal, &module);
  }
  HModelController controller{};
};

TEST_F(ParticleObjectTest, KindOneHurtsOnlyThePlayerAndMarines) {
  struct Case {
    int type;
    bool hurt;
  } cases[] = {{1, true}, {9, true}, {4, false}, {0, false}};
  for (const Case& c : cases) {
    NumDynamicsMovers = 0;
    DamageCalls.clear();
    StrategyBlock* target = c.type == 1 ? AddPlayerTarget() : AddTarget(c.type);
    Shoot(1);
    ASSERT_EQ(DamageCalls.size(), c.hurt ? 1u : 0u) << c.type;
    if (c.hurt) {
      EXPECT_EQ(DamageCalls[0].Object, target);
      EXPECT_EQ(DamageCalls[0].Profile.Amount[5], 10);
      EXPECT_EQ(DamageCalls[0].Profile.Id, 26);
      // Scaled by the length of the frame, unlike kind 30, which deals its full amount per hit.
      EXPECT_EQ(DamageCalls[0].Multiplier, FrameTime);
    }
  }
}

TEST_F(ParticleObjectTest, KindsThirtyAndThirtyFourHurtWithTheirProfiles) {
  NetGhostData ghostData{};
  StrategyBlock* ghost = AddTarget(40);
  ghost->DataPtr = &ghostData;
  Shoot(30);
  // A ghost is not damaged here: the hit is only counted in its data.
  EXPECT_EQ(ghostData.PendingHitDamage, 1);
  EXPECT_TRUE(DamageCalls.empty());

  // Without this the ghost's box, in the same place, would be hit as well.
  NumDynamicsMovers = 0;
  StrategyBlock* npc = AddTarget(4);
  Shoot(30);
  // The lifetime is 3.5 in fixed point, and kind 34 passes it on as the multiplier.
  Shoot(34, 3 * ONE_FIXED + 0x8000);
  ASSERT_EQ(DamageCalls.size(), 2u);
  EXPECT_EQ(DamageCalls[0].Object, npc);
  EXPECT_EQ(DamageCalls[0].Profile.Amount[1], 10);
  EXPECT_EQ(DamageCalls[0].Profile.EffectBits, 0x400u);
  EXPECT_EQ(DamageCalls[0].Profile.Id, 64);
  EXPECT_EQ(DamageCalls[0].Multiplier, ONE_FIXED);
  EXPECT_EQ(DamageCalls[1].Profile.Amount[4], 1);
  EXPECT_EQ(DamageCalls[1].Profile.EffectBits, 0x400u);
  EXPECT_EQ(DamageCalls[1].Profile.Id, -1);
  EXPECT_EQ(DamageCalls[1].Multiplier, 3 * ONE_FIXED + 0x8000);
}

enum class Target { Player, MarineGhost, VorrakGhost, ModelNpc, PlainNpc };

// Tells three outcomes apart: harm with the burning bit, a flame hit counted on a ghost, and
// nothing. Sparing needs NoTeamDamage and the matching game type: type 1 spares marines and type 4
// Vorraks, from kind 13 but, for the marine player, not from kind 18. An object without a model
// does not burn, though the player does.
TEST_F(ParticleObjectTest, FireRules) {
  struct Case {
    const char* what;
    int network, gameType, noTeamDamage, species;
    Target target;
    int kind;
    bool hurt;        // ammunition 3 x 163 and the burning bit
    int ghostBurns;   // flame hits counted on a ghost
  } cases[] = {
      {"single player, the player", 0, 0, 0, 0, Target::Player, 13, true, 0},
      {"single player, a model", 0, 0, 0, 0, Target::ModelNpc, 38, true, 0},
      {"single player, no model", 0, 0, 0, 0, Target::PlainNpc, 13, false, 0},
      {"team marine player spared", 1, 1, 1, 0, Target::Player, 13, false, 0},
      {"spared only from the flamethrower", 1, 1, 1, 0, Target::Player, 18, true, 0},
      {"team damage on", 1, 1, 0, 0, Target::Player, 13, true, 0},
      {"game type 2", 1, 2, 1, 0, Target::Player, 13, true, 0},
      {"Vorrak player in type 1", 1, 1, 1, 1, Target::Player, 13, true, 0},
      {"Vorrak player in type 4", 1, 4, 1, 1, Target::Player, 13, false, 0},
      {"marine ghost spared", 1, 1, 1, 1, Target::MarineGhost, 13, false, 0},
      {"Vorrak ghost in type 1", 1, 1, 1, 0, Target::VorrakGhost, 13, false, 1},
      {"Vorrak ghost in type 4 spared", 1, 4, 1, 0, Target::VorrakGhost, 13, false, 0},
      {"ghost and kind 18", 1, 1, 0, 0, Target::MarineGhost, 18, false, 0},
  };
  for (const Case& c : cases) {
    NumDynamicsMovers = 0;
    DamageCalls.clear();
    // A player set alight in an earlier row leaves 20 here, which would spoil the check for a
    // spared one.
    world.Status.BurnTimer = 0;
    Kez.NetworkMode = c.network;
    // The species has to be set before the target is made, since AddPlayerTarget reads it.
    Kez.PlayerSpecies = c.species;
    NetGame.GameType = c.gameType;
    NetGame.NoTeamDamage = c.noTeamDamage;
    // Lives for one row only. Emptying the mover list at the top of the next row keeps a particle
    // from reaching an older ghost's data.
    NetGhostData ghostData{};
    StrategyBlock* target = nullptr;
    switch (c.target) {
      case Target::Player: target = AddPlayerTarget(); break;
      case Target::MarineGhost:
      case Target::VorrakGhost:
        target = AddTarget(40, true);
        ghostData.Kind = c.target == Target::MarineGhost ? GhostKind_Marine : GhostKind_Vorrak;
        target->DataPtr = &ghostData;
        break;
      case Target::ModelNpc: target = AddTarget(4, true); break;
      case Target::PlainNpc: target = AddTarget(4); break;
    }
    Shoot(c.kind);
    ASSERT_EQ(DamageCalls.size(), c.hurt ? 1u : 0u) << c.what;
    if (c.hurt) {
      EXPECT_EQ(DamageCalls[0].Object, target) << c.what;
      EXPECT_EQ(DamageCalls[0].Profile.Amount[3], 25) << c.what;
      EXPECT_EQ(DamageCalls[0].Profile.Id, 3) << c.what;
      EXPECT_EQ(DamageCalls[0].Multiplier, 163) << c.what;
    }
    EXPECT_EQ((target->Damage.Status & 1) != 0, c.hurt) << c.what;
    EXPECT_EQ(ghostData.PendingBurnDamage, c.ghostBurns) << c.what;
    EXPECT_EQ((ghostData.Flags & GhostFlag_Burning) != 0, c.ghostBurns > 0) << c.what;
    if (c.target == Target::Player) {
      EXPECT_EQ(world.Status.BurnTimer, c.hurt ? 20 * ONE_FIXED : 0) << c.what;
    }
    target->Damage.Status = 0;
  }
}

TEST_F(ParticleObjectTest, InANetworkGameFireSetsTheIgniters) {
  Kez.NetworkMode = 1;
  LocalDPID = 42;
  OzrakStatus ozrak{};
  StrategyBlock* npc = AddTarget(4, true);
  npc->DataPtr = &ozrak;
  for (int kind : {13, 18}) {
    // Both start from ids that neither kind should leave behind. Kind 13 credits the burning to
    // the local player, 42, and kind 18 to nobody; the igniter is cleared by both.
    IgniterDPID = 5;
    ozrak.BurnOriginator = 7;
    Shoot(kind);
    EXPECT_EQ(IgniterDPID, 0) << kind;
    EXPECT_EQ(ozrak.BurnOriginator, kind == 13 ? 42 : 0) << kind;
  }
  LocalDPID = 0;
  IgniterDPID = 0;
}

TEST_F(PointCollideTest, FanWindAlongTheAxisOnly) {
  FanStatus fan{};
  fan.BehaviourType = 55;
  fan.Force = 1000;
  fan.BlowDirection = {65536, 0, 0};
  StrategyBlock* sb = world.AddMover(5, {0, -1000, 0}, 55);
  sb->DataPtr = &fan;
  // The reach sideways is three times this radius: at 300 there is still wind, at 301 none. Along
  // the axis the wind has ended by 0x4000, and 8192 is halfway there.
  sb->DisplayPtr->Radius = 100;
  struct Case {
    Vector point;
    int32_t added;  // -1: some wind, weakened by the approximate distance
  } cases[] = {
      {{8192, -1000, 0}, 62},   // along the axis
      {{-8192, -1000, 0}, 62},  // behind the fan it blows the same way
      {{8192, -1000, 300}, -1}, // at the edge of its reach
      {{8192, -1000, 301}, 0},  // beyond it
      {{0x4000, -1000, 0}, 0},  // too far out
      {{0x4001, -1000, 0}, 0},
  };
  for (const Case& c : cases) {
    // The 5 must survive, since wind along x has to leave the rest of the velocity alone.
    Vector velocity = {0, 5, 0};
    Dynamics_ApplyFanWindToPoint(&c.point, &velocity, 512);
    if (c.added < 0) {
      // The offset of 300 lengthens the distance a little, so a lower bound is asked for instead
      // of the exact 62.
      EXPECT_GT(velocity.x, 50) << c.point.z;
    } else {
      EXPECT_EQ(velocity.x, c.added) << c.point.x << "," << c.point.z;
    }
    EXPECT_EQ(velocity.y, 5);
  }
  // The same point that got 62 gets nothing from a fan without force.
  fan.Force = 0;
  Vector velocity = {};
  const Vector point = {8192, -1000, 0};
  Dynamics_ApplyFanWindToPoint(&point, &velocity, 512);
  EXPECT_EQ(velocity.x, 0);
}

}  // namespace
