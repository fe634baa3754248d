// The NPC primitives: the speed setting, the movement rows, turning,
// walking, sight of a target and the hit-scan shots.
#include <gtest/gtest.h>

#include <vector>

#include "engine/dblocks.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/los.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "npc/bh_marin.h"
#include "npc/bh_mekr.h"
#include "npc/bh_ozrak.h"
#include "npc/bh_queen.h"
#include "npc/bh_vorr.h"
#include "npc/npc_common.h"
#include "platform/frametimer.h"
#include "support/npc_world.h"
#include "win95/trig_tables.h"

using npc_test::NpcTestWorld;

namespace {

// Keeps the three global speed settings and puts them back when it goes out of scope, also when a
// failed ASSERT leaves the test early. Declare one before changing any of them.
struct SpeedSettings {
  SpeedSettings() : ozrak(EnemySpeedOzrak), marine(EnemySpeedMarine), vorrak(EnemySpeedVorrak) {}
  ~SpeedSettings() { EnemySpeedOzrak = ozrak, EnemySpeedMarine = marine, EnemySpeedVorrak = vorrak; }
  int ozrak, marine, vorrak;
};

TEST(NpcSpeed, EachSpeciesSettingScalesItsKindsAndOthersRunFull) {
  SpeedSettings saved;
  // The factor is the setting in tenths, rounded down: 9 gives 9 * 65536 / 10 = 58982 and 1 gives
  // 6553. Above 10 it stays at full speed, and below 0 it stops at 0, so that no kind walks
  // backwards.
  const int settings[] = {10, 11, 9, 5, 1, 0, -1};
  const Fixed factors[] = {65536, 65536, 58982, 32768, 6553, 0, 0};
  for (int i = 0; i < 7; ++i) {
    EnemySpeedOzrak = EnemySpeedMarine = EnemySpeedVorrak = settings[i];
    for (int type : {4, 5, 6, 11, 7, 9}) EXPECT_EQ(Npc_SpeedFactor(type), factors[i]) << settings[i] << " " << type;
    // These kinds follow none of the three settings and run at full speed even when all of them
    // are 0.
    for (int type : {8, 10, 19}) EXPECT_EQ(Npc_SpeedFactor(type), 65536) << type;
  }
  // Two different settings show that each kind reads its own: type 4 keeps full speed while type 9
  // stands still.
  EnemySpeedOzrak = 10, EnemySpeedMarine = 0;
  EXPECT_EQ(Npc_SpeedFactor(4), 65536);
  EXPECT_EQ(Npc_SpeedFactor(9), 0);
}

// The row of id 11 closes the table and is never handed out, so 10 is the last usable id. Callers
// get null for 11, for anything beyond it and for a negative id.
TEST(NpcSpeed, MovementRowsEndAtTheRowOfIdEleven) {
  EXPECT_EQ(NpcMove_GetRow(0)->Speed, 1500);
  EXPECT_EQ(NpcMove_GetRow(8)->Acceleration, 10000);
  EXPECT_EQ(NpcMove_GetRow(10)->Speed, 1000);
  for (int id : {11, 12, -1}) EXPECT_EQ(NpcMove_GetRow(id), nullptr) << id;
}

// A direction that the turn reads as lying at an angle near e (the arc
// table does not reach every angle), and that angle.
Vector DirectionNear(Angle e, Angle* read) {
  // A full circle is 4096 steps, so the mask wraps the angle into the tables.
  Vector v = {SineTable[size_t(e & 4095)], 0, CosineTable[size_t(e & 4095)]};
  Vector_NormaliseFixed(&v);
  *read = Angle_ArcTan(v.x, v.z);
  return v;
}

// The angle the NPC faces, from straight ahead along +z.
Angle Facing(const StrategyBlock* sb) {
  // The third row of the orientation is the direction the NPC looks in; its x and z parts give the
  // angle about the vertical.
  const Matrix& m = sb->DynPtr->Orientation;
  return Angle_ArcTan(m.m31, m.m33);
}

TEST(NpcTurning, ATurnTakesAtMostTheRateForTheFrameTheShorterWay) {
  NpcTestWorld w;
  w.BuildChain(1);
  Angle left, right;
  // One target lies a little to the positive side; the other, 3961, is 135 steps the other way
  // round. A turn that ignored the shorter way would go almost full circle to reach it.
  const Vector toLeft = DirectionNear(136, &left), toRight = DirectionNear(3961, &right);
  const Vector behind = {0, 0, -65536};
  struct Case {
    const Vector* direction;
    int32_t allowed;  // the turn the frame allows at 4096 a second
    Angle facing;
    int faces;
  };
  // With exactly the needed turn the first case arrives, and with one step less it stops one step
  // short and returns 0. The negative way reaches the direction with an exact allowance as well,
  // but reports it as faced only with one step to spare.
  const Case cases[] = {
      {&toLeft, left, left, 1},
      {&toLeft, left - 1, Angle(left - 1), 0},
      {&behind, 136, 136, 0},  // straight behind turns the positive way
      {&toRight, 4096 - right + 1, right, 1},
      {&toRight, 4096 - right, right, 0},
  };
  for (const Case& c : cases) {
    // A rate of 4096 a second times FrameTime / 65536 is FrameTime / 16, so this frame length
    // allows exactly the wanted number of steps: 136 needs 2176.
    FrameTime = c.allowed * 16;
    // Each case takes a new object, because the expected angles are counted from straight ahead.
    StrategyBlock* sb = w.AddObject(4, {0, -100, 0}, false);
    EXPECT_EQ(Npc_TurnToFace(sb, c.direction, 4096, nullptr), c.faces) << c.allowed;
    // From straight ahead the facing row is the turn's sine and cosine.
    const Matrix& m = sb->DynPtr->Orientation;
    EXPECT_EQ(m.m31, SineTable[size_t(c.facing & 4095)]) << c.allowed;
    EXPECT_EQ(m.m33, CosineTable[size_t(c.facing & 4095)]) << c.allowed;
    EXPECT_NEAR(sb->DynPtr->Angles.y & 4095, c.facing & 4095, 4) << "the angles follow the matrix";
  }
  StrategyBlock* sb = w.AddObject(4, {0, -100, 0}, false);
  const Vector none = {0, 0, 0}, ahead = {0, 0, 1000};
  // A direction without length gives nothing to turn to. It counts as already faced, so a caller
  // waiting for the turn to finish does not wait for ever.
  EXPECT_EQ(Npc_TurnToFace(sb, &none, 4096, nullptr), 1);
  EXPECT_EQ(Npc_TurnToFace(sb, &ahead, 4096, nullptr), 1);
  EXPECT_EQ(Facing(sb), 0);
}

TEST(NpcTurning, APivotStaysWhereItIsWhileTheNpcTurnsAboutIt) {
  NpcTestWorld w;
  w.BuildChain(1);
  StrategyBlock* sb = w.AddObject(4, {0, -100, 0}, false);
  const Vector right = {65536, 0, 0}, pivot = {0, -100, 1000};
  // The rate is sixteen full circles a second, so that the quarter turn is done in one call.
  EXPECT_EQ(Npc_TurnToFace(sb, &right, 4096 * 16, &pivot), 1);
  // A quarter turn takes the point 1000 ahead to 1000 to the side: the NPC
  // is moved back by the difference.
  EXPECT_NEAR(sb->DynPtr->Displacement.x, -1000, 2);
  EXPECT_NEAR(sb->DynPtr->Displacement.z, 1000, 2);
  // The flag has to be set together with the displacement that the turn has worked out.
  EXPECT_TRUE(sb->DynPtr->Flags & DynFlag_KeepDisplacement);
}

TEST(NpcWalking, TheSpeedSettingSlowsAKindOnlyInSinglePlayer) {
  SpeedSettings saved;
  NpcTestWorld w;
  w.BuildChain(1);
  const Vector ahead = {0, 0, 1000};
  struct Case {
    int setting, network;
    int32_t speed;
  };
  // Setting 5 halves 4000 to 2000 and 0 stops the NPC, but only with NetworkMode 0. In either of
  // the network modes tried the setting is passed over and the full 4000 stands.
  for (const Case& c : {Case{10, 0, 4000}, {5, 0, 2000}, {0, 0, 0}, {5, 1, 4000}, {0, 2, 4000}}) {
    EnemySpeedOzrak = c.setting;
    Kez.NetworkMode = c.network;
    StrategyBlock* sb = w.AddObject(4, {0, -100, 0}, false);
    NpcMovement_SetVelocity(sb, &ahead, 4000);
    EXPECT_EQ(sb->DynPtr->Velocity.z, c.speed) << c.setting << " " << c.network;
    EXPECT_EQ(sb->DynPtr->Velocity.x, 0);
  }
  // The mode is a global that SpeedSettings does not restore, so it is put back by hand for the
  // tests that follow.
  Kez.NetworkMode = 0;
}

TEST(NpcWalking, AccelerationLimitsBringAVorrakAndAMekraxUpToSpeedAtTheirRates) {
  NpcTestWorld w;
  w.BuildChain(1);
  // A sixteenth of a second, so a gain per second is divided by 16 for each frame.
  FrameTime = 4096;
  const Vector ahead = {0, 0, 1000};
  // The objects work on these two locals directly, which is why changing vorrak.State further down
  // changes how the object walks.
  VorrakStatus vorrak{};
  vorrak.State = VorrakState_Hunting;
  MekraxStatus mekrax{};
  StrategyBlock* v = w.AddObject(7, {0, -100, 0}, false, &vorrak);
  StrategyBlock* k = w.AddObject(8, {0, -100, 0}, false, &mekrax);
  struct Step {
    StrategyBlock* sb;
    int frames;
    int32_t speed;
  };
  int done[2] = {0, 0};
  // The Mekrax gains 62 a frame: 80 frames give 4960, and the 81st would give 5022 but is held at
  // 5000. The Vorrak must be at full speed within 8 frames, which takes at least 625 a frame.
  for (const Step& s : {Step{v, 8, 5000}, {k, 80, 4960}, {k, 81, 5000}}) {
    // The frames already run are kept for each object, so the third step adds a single frame to
    // the 80 before it and does not start again.
    int& n = done[s.sb == k];
    for (; n < s.frames; ++n) NpcMovement_SetVelocity(s.sb, &ahead, 5000);
    EXPECT_EQ(s.sb->DynPtr->Velocity.z, s.speed) << s.frames;
  }
  // A wandering Vorrak walks at its slow row's speed whatever it is asked.
  vorrak.State = VorrakState_Wandering;
  // The speed was 5000, so this also shows that the limit brings a fast walker down. Twenty frames
  // are ample for the change.
  for (int f = 0; f < 20; ++f) NpcMovement_SetVelocity(v, &ahead, 5000);
  EXPECT_EQ(v->DynPtr->Velocity.z, 3000);
}

TEST(NpcSight, AFarViewerSeesOnlyWhatItsModuleListsAndNothingWithoutAModule) {
  NpcTestWorld w;
  w.BuildChain(3);  // each room sees its neighbours only
  StrategyBlock* viewer = w.AddObject(4, {0, -100, 0}, false);
  StrategyBlock* same = w.AddObject(4, {500, -100, 0}, true);
  StrategyBlock* next = w.AddObject(4, {0, -100, 6000}, true);
  StrategyBlock* beyond = w.AddObject(4, {0, -100, 12000}, true);
  EXPECT_EQ(Npc_TargetVisible(viewer, same), 1);
  EXPECT_EQ(Npc_TargetVisible(viewer, next), 1);
  // The third room is two along from the viewer's, and the chain lists only direct neighbours.
  EXPECT_EQ(Npc_TargetVisible(viewer, beyond), 0);
  // The viewer is now in the middle room, which does see the third. The refusal can therefore come
  // only from the missing module, which must be tested before it is used.
  beyond->containingModule = nullptr;
  EXPECT_EQ(Npc_TargetVisible(next, beyond), 0);
}

TEST(NpcSight, AConeIsTakenAtTheViewersOwnPlaceWhenItHasNoEyeAndAFarAimIsOutOfRange) {
  NpcTestWorld w;
  // One long room holds everything, so the rooms' visibility cannot be the reason that a target is
  // not seen.
  w.AddRoom({0, 0, 0}, {3000, 3000, 60000});
  w.Build();
  // A sentry gun's cone looks along its facing (+z); the target is behind it.
  StrategyBlock* gun = w.AddObject(19, {0, -100, 0}, true);
  StrategyBlock* behind = w.AddObject(4, {0, -100, -2000}, true);
  // This target lies ahead along the facing, so the cone does not exclude it; the distance of
  // 52000 does.
  StrategyBlock* farAhead = w.AddObject(4, {0, -1600, 52000}, true);
  EXPECT_EQ(Npc_TargetVisible(gun, behind), 0);
  EXPECT_EQ(Npc_TargetVisible(gun, farAhead), 0);
}

TEST(NpcShots, ACrateInTheLineOfFireTakesTheRoundButSceneryAndTheTargetLeaveItClear) {
  NpcTestWorld w;
  w.AddRoom({0, 0, 0}, {3000, 3000, 6000});
  w.Build();
  // Builds a single flat quad across the z axis, the direction of the shots below, with sides of
  // twice half. Each block gets a shape of its own.
  auto square = [](int32_t half) {
    return std::make_unique<engine_test::TestShape>(
        std::vector<Vector>{{-half, half, 0}, {half, half, 0}, {half, -half, 0}, {-half, -half, 0}},
        std::vector<engine_test::PolygonSpec>{{PolygonType_Untextured, {0, 1, 2, 3}, 0, 0, {}}});
  };
  const Vector origin = {0, -1000, 0}, ahead = {0, 0, 65536};
  StrategyBlock* target = w.AddObject(22, {0, -1000, 4000}, true);
  w.AddShapeBlock(target, square(500), {0, -1000, 4000});
  // The target is itself in the way at 4000, but reaching it does not count as being blocked.
  EXPECT_EQ(NpcWeapon_LineOfFireClear(nullptr, target, &origin, &ahead, 51, 1, 10000), 1);
  // Scenery (a block without an object) in the way.
  DisplayBlock* wall = w.AddShapeBlock(nullptr, square(500), {0, -1000, 2000});
  EXPECT_EQ(NpcWeapon_LineOfFireClear(nullptr, target, &origin, &ahead, 51, 1, 10000), 1);
  // The wall has to go before the crate takes the same place, or it would not be clear which of
  // them the shot met.
  DisplayBlock_Free(wall);
  // An object in the way: hit, and not clear; beyond the distance it is.
  StrategyBlock* crate = w.AddObject(22, {0, -1000, 2000}, true);
  w.AddShapeBlock(crate, square(500), {0, -1000, 2000});
  // The crate stands at 2000. A check over 1500 ends before it and finds the line clear; one over
  // 10000 reaches it.
  EXPECT_EQ(NpcWeapon_LineOfFireClear(nullptr, target, &origin, &ahead, 51, 1, 1500), 1);
  EXPECT_EQ(NpcWeapon_LineOfFireClear(nullptr, target, &origin, &ahead, 51, 1, 10000), 0);
  // The check leaves what it struck in the global LosHit, so the result can be read there until
  // another check replaces it.
  EXPECT_EQ(LosHit.Object, crate->DisplayPtr);
}

// The target is 3 units from the muzzle, so an offset scaled to the distance comes to next to
// nothing. No result is compared: the test passes if the call returns.
TEST(NpcShots, ASpreadShotAtATargetTooCloseForAnOffsetStillFlies) {
  NpcTestWorld w;
  w.BuildChain(1);
  StrategyBlock* target = w.AddObject(22, {0, -1000, 3}, true);
  const Vector origin = {0, -1000, 0};
  const Matrix gun = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  NpcWeapon_SpreadAim(nullptr, target, &origin, &gun, 51, 1);
  SUCCEED();
}

}  // namespace

namespace {

TEST(NpcDeath, EachKindIsDeadOrDyingByItsOwnState) {
  PlayerStatus player{};
  OzrakStatus ozrak{};
  QueenStatus queen{};
  VorrakStatus vorrak{};
  MarineStatus marine{};
  // The state pointer leads into the record that data points to, so one loop can change a
  // differently placed field for each kind. Types 5 and 11 share the queen's record, where
  // Manoeuvre is read, and 9 and 10 share the marine's.
  struct Case {
    int type;
    void* data;
    int32_t* state;
    int32_t dying, living;
  };
  const Case cases[] = {
      {4, &ozrak, &ozrak.State, OzrakState_Dying, OzrakState_Attacking},
      {5, &queen, &queen.Manoeuvre, QueenManoeuvre_Dead, QueenManoeuvre_Engage},
      {11, &queen, &queen.Manoeuvre, QueenManoeuvre_Dead, QueenManoeuvre_Reconsider},
      {7, &vorrak, &vorrak.State, VorrakState_Dying, VorrakState_Hunting},
      {9, &marine, &marine.State, MarineState_Dying, MarineState_Firing},
      {10, &marine, &marine.State, MarineState_Dying, MarineState_Wait},
      {1, &player, reinterpret_cast<int32_t*>(&player.Status), 0, int32_t(PlayerStatus_Alive)},
  };
  for (const Case& c : cases) {
    // A new block for each case, so that the destruction flag set at the end does not carry over
    // to the next.
    StrategyBlock sb{};
    sb.BehaviourType = c.type;
    sb.DataPtr = c.data;
    *c.state = c.dying;
    EXPECT_EQ(Object_IsDeadOrDying(&sb), 1) << c.type;
    *c.state = c.living;
    EXPECT_EQ(Object_IsDeadOrDying(&sb), 0) << c.type;
    // The mark alone is enough: the state still says living at this point.
    sb.ObjectFlags |= ObFlag_DestroyAtFrameEnd;
    EXPECT_EQ(Object_IsDeadOrDying(&sb), 1) << c.type << " marked for destruction";
  }
  // These two have no data at all, so the answer must come from the type: 57 is dead by its kind
  // and 39 has no life to lose. A null object counts as not dead.
  StrategyBlock corpse{}, crate{};
  corpse.BehaviourType = 57;
  crate.BehaviourType = 39;
  EXPECT_EQ(Object_IsDeadOrDying(&corpse), 1);
  EXPECT_EQ(Object_IsDeadOrDying(&crate), 0);
  EXPECT_EQ(Object_IsDeadOrDying(nullptr), 0);
}

}  // namespace
