// The near Ozrak: how far from its prey it strikes, pounces or leaps, the
// strikes its keyframes deal, its hold on walls and ceilings, waking from
// dormancy, taunting a flamer and the weave of its close approach.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "kez/damage.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/hmodel.h"
#include "kez/player.h"
#include "kez/psndproj.h"
#include "kez/scream.h"
#include "kez/targeting.h"
#include "kez/weapons_hud.h"
#include "npc/bh_marin.h"
#include "npc/bh_near.h"
#include "npc/bh_ozrak.h"
#include "npc/marine_weapons.h"
#include "npc/npc_sequences.h"
#include "npc/npc_vectors.h"
#include "npc/pheromone.h"
#include "platform/frametimer.h"
#include "support/npc_objects.h"
#include "support/ozrak_fixture.h"
#include "win95/mem.h"
#include "win95/random.h"
#include "fixed_values.h"

namespace {

using npc_test::NpcTestWorld;

using kez_test::Identity;
// Facing -z, upright.
constexpr Matrix FacingBack = {-ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, -ONE_FIXED};
// Upside down on a ceiling, facing +z.
constexpr Matrix OnCeiling = {-ONE_FIXED, 0, 0, 0, -ONE_FIXED, 0, 0, 0, ONE_FIXED};

// The profiles dealt through the object damage service.
std::vector<const DamageProfile*> Dealt;

// The tests drive the creature by direct calls to NearOzrak_Update, one call to a frame. Creature
// makes a hunter, Place arranges objects by hand, and Frame puts the player and the creature back
// in known places before it runs one update, so movement from one frame does not add up into the
// next.
class NearOzrakTest : public npc_test::OzrakFixture {
 protected:
  // A hall, 24000 square and 4000 high, about the origin, and a room
  // beyond its +z end.
  void BuildRooms(NpcTestWorld& world) override {
    // Rooms are numbered from 1 in the order they are added: this hall is room 1 and the one
    // beyond it room 2. Connect and Sees use those numbers.
    world.AddRoom({0, 0, 0}, {12000, 4000, 12000});
    world.AddRoom({0, 0, 16000});
    world.Connect(1, 2);
    // Sight is given one way at a time, so a mutual view takes two calls.
    world.Sees(1, 2);
    world.Sees(2, 1);
    world.Build();
  }
  void SetUp() override {
    OzrakFixture::SetUp();
    // 65536 / 30 truncates to 2184 units, about a thirtieth of a second. With the fixed random
    // seed on the next line, the counts of jumps and voiced taunts come out alike on every run.
    FrameTime = ONE_FIXED / 30;
    Random_InitFromTicks(81);
    Dealt.clear();
    // The lambda captures nothing, so it records into the vector at namespace scope, which SetUp
    // has to empty between tests. It keeps the profile's address, not a copy, and the tests
    // compare addresses.
    Flow.Damage_ToObject = [](StrategyBlock*, const DamageProfile* p, Fixed, const Vector*) { Dealt.push_back(p); };
    player_ = w.AddPlayer({0, 0, 5000});
  }

  // A near creature of the kind at the origin, upright on the floor facing
  // +z, hunting the player.
  StrategyBlock* Creature(int32_t kind = OzrakKind_Ozrak, int32_t state = OzrakState_Approaching) {
    // A failure to create comes back as null, for the caller to assert on.
    StrategyBlock* sb = Near(kind);
    if (!sb) return nullptr;
    OzrakStatus* o = O(sb);
    o->Target = player_;
    o->TargetName = player_->Name;
    o->State = state;
    // With no wish to pounce, a creature 5000 from its prey keeps approaching. A test about
    // pouncing has to set this to 1 itself.
    o->PouncePreference = 0;
    o->CrawlPreference = 0;
    o->Crouched = 0;
    return sb;
  }
  // The object's dynamics and display block at the point, facing so.
  static void Place(StrategyBlock* sb, Vector at, const Matrix* facing = nullptr) {
    // The previous position moves along with the current one, so the placement does not look like
    // distance travelled in the last frame.
    sb->DynPtr->Position = sb->DynPtr->PrevPosition = at;
    if (sb->DisplayPtr) sb->DisplayPtr->Position = at;
    if (!facing) return;
    sb->DynPtr->Orientation = *facing;
    if (sb->DisplayPtr) sb->DisplayPtr->Orientation = *facing;
  }
  // The player at z, the creature set back at the origin for one frame.
  void Frame(StrategyBlock* sb, int32_t z, int32_t state) {
    // The z applies to the player alone. A test whose creature hunts some other object has to
    // place that object itself.
    Place(player_, {0, 0, z});
    DynBlock* d = sb->DynPtr;
    d->Position = d->PrevPosition = {0, 0, 0};
    d->Orientation = Identity;
    d->Flags |= DynFlag_OnGround;
    // Without this, impulses from earlier rounds would pile up, and the leap test could not
    // compare an impulse component by component.
    d->Impulse = d->Velocity = {};
    O(sb)->State = state;
    NearOzrak_Update(sb);
  }
  // Gives the address of the profile the weapon tables hold, so a match in Dealt means that very
  // entry was passed on.
  static const DamageProfile* Profile(int ammo) { return &hudweapon::AmmoProfile(ammo); }

  StrategyBlock* player_ = nullptr;
};

// ------------------------------------------------------------ distances

TEST_F(NearOzrakTest, TheDistanceChoosesStrikePounceOrApproach) {
  StrategyBlock* sb = Creature();
  ASSERT_NE(sb, nullptr);
  OzrakStatus* o = O(sb);
  ASSERT_TRUE(o->CanPounce);
  // At 2000 it strikes and from 3000 to 8000 it may pounce; 2500 lies between, too far for the one
  // and too near for the other. Health counts through the time factor: 15 of 30 gives 0.5 + 0.5 *
  // 0.5 = 0.75, which is 49152, and one unit less health truncates to 49151.
  struct Case {
    int32_t z;
    int preference;
    Fixed health;  // of the Ozrak's 30
    int32_t state;
  } cases[] = {
      {2000, 1, 30 * ONE_FIXED, OzrakState_Attacking},
      {2500, 1, 30 * ONE_FIXED, OzrakState_Approaching},
      {3000, 1, 30 * ONE_FIXED, OzrakState_Pouncing},
      {8000, 1, 30 * ONE_FIXED, OzrakState_Pouncing},
      {5000, 0, 30 * ONE_FIXED, OzrakState_Approaching},
      // Half health: a time factor of 49152 still pounces, 49151 never.
      {5000, 1, 15 * ONE_FIXED, OzrakState_Pouncing},
      {5000, 1, 15 * ONE_FIXED - 1, OzrakState_Approaching},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    SCOPED_TRACE(c.health);
    sb->Damage.Health = c.health;
    o->PouncePreference = c.preference;
    // Cleared so that a row found after the frame must have been chosen in that frame.
    o->AttackRow = nullptr;
    Frame(sb, c.z, OzrakState_Approaching);
    EXPECT_EQ(o->State, c.state);
    if (c.state == OzrakState_Attacking) {
      EXPECT_EQ(o->StateTimer, ONE_FIXED / 2);
      EXPECT_TRUE(npc_vec::IsZero(sb->DynPtr->Velocity));
      EXPECT_NE(o->AttackRow, nullptr);
    }
    if (c.state == OzrakState_Pouncing) {
      ASSERT_NE(o->AttackRow, nullptr);
      EXPECT_EQ(o->AttackRow->SequenceType, 3);
      EXPECT_EQ(o->AttackRow->SequenceSubtype, 7);
      // The pounce plays through once: it loops neither now nor after the blend into it.
      EXPECT_FALSE(o->Model.Flags & (HModelFlag_Looped | HModelFlag_LoopAfterTween));
    }
    // Choosing a strike or a pounce deals nothing yet. Damage comes later, from the keyframe flags
    // the animation raises.
    EXPECT_TRUE(Dealt.empty());
  }
}

TEST_F(NearOzrakTest, BeyondEightThousandItLeapsOnOneThinkTickInFive) {
  StrategyBlock* sb = Creature();
  ASSERT_NE(sb, nullptr);
  OzrakStatus* o = O(sb);
  ASSERT_TRUE(o->CanJump);
  // Fifty frames without a think tick must give no leap at all, which shows that the dice are
  // thrown on think ticks and not on every frame.
  o->ThinkFlag = 0;
  for (int i = 0; i < 50; ++i) {
    Frame(sb, 10000, OzrakState_Approaching);
    ASSERT_NE(o->State, OzrakState_Jumping);
  }
  int jumps = 0;
  for (int i = 0; i < 2000; ++i) {
    // Every round is made a think tick by hand, so 2000 rounds are 2000 throws.
    o->ThinkFlag = 1;
    o->Crouched = 0;
    Frame(sb, 10000, OzrakState_Approaching);
    if (o->State != OzrakState_Jumping) continue;
    if (jumps++ == 0) {
      EXPECT_TRUE(npc_vec::IsZero(sb->DynPtr->Velocity));
      // Negative y is up, so the leap rises one unit for every two it goes ahead. At a strength of
      // 25000 that is about 11180 up and 22360 forward.
      const Vector leap = npc_vec::Scaled(npc_vec::Unit({0, -10000, 20000}), 25000);
      EXPECT_EQ(sb->DynPtr->Impulse.x, leap.x);
      EXPECT_EQ(sb->DynPtr->Impulse.y, leap.y);
      EXPECT_EQ(sb->DynPtr->Impulse.z, leap.z);
      EXPECT_EQ(o->Model.AfterTweenType, 0);
      EXPECT_EQ(o->Model.AfterTweenSubtype, 3);
    }
  }
  // One in five of 2000 is 400, and the band allows a tenth either way. One in four would give 500
  // and one in six 333, both well outside it.
  EXPECT_GE(jumps, 360);
  EXPECT_LE(jumps, 440);
}

// ------------------------------------------------------------ strikes

TEST_F(NearOzrakTest, StrikeKeyframesDealTheKindsProfilesOnceEachWithinReach) {
  // The row names profiles 32, 35 and 36, those of kind 0. The other kinds strike with the same
  // row and must still deal their own, so the profile has to be picked by kind: for kind 1 these
  // three become 37, 39 and 38.
  static const AttackSequence row = {2, 3, 16384, -1, 3, 65539, 0, {32, 35, 36}, 0};
  struct Case {
    int32_t kind;
    int claw, tail, bite;
  } cases[] = {{0, 32, 35, 36}, {1, 37, 39, 38}, {2, 40, 42, 41}};
  const char* names[] = {"OZ000001", "OZ000002", "OZ000003"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    StrategyBlock* sb = Near(c.kind, {0, 0, 0}, names[c.kind]);
    ASSERT_NE(sb, nullptr);
    OzrakStatus* o = O(sb);
    o->Target = player_;
    o->TargetName = player_->Name;
    o->AttackRow = &row;
    // Reach ends just short of 3000: 2999 is hit and 3000 is not.
    for (int32_t z : {2999, 3000}) {
      Dealt.clear();
      Place(player_, {0, 0, z});
      // Three strike keyframes pass in the same frame, and each must deal one profile, in the
      // order claw, tail, bite. Bit 1 is left out because it marks the end of the cycle.
      o->Model.KeyframeFlags = 2 | 4 | 8;
      NearOzrak_Attack(sb);
      if (z < 3000)
        EXPECT_EQ(Dealt, (std::vector<const DamageProfile*>{Profile(c.claw), Profile(c.tail), Profile(c.bite)}));
      else
        EXPECT_TRUE(Dealt.empty());
    }
    StrategyBlock_Destroy(sb);
  }
}

TEST_F(NearOzrakTest, AttackingRestrikesAtTheCycleEndAndLeavesATargetBeyondReach) {
  StrategyBlock* sb = Creature(OzrakKind_Ozrak, OzrakState_Attacking);
  ASSERT_NE(sb, nullptr);
  OzrakStatus* o = O(sb);
  // The cycle ends within 2000: the next strike starts.
  o->AttackRow = nullptr;
  // Flag 1 is the end of the strike's cycle, the moment at which the creature decides whether to
  // strike again.
  o->Model.KeyframeFlags = 1;
  Frame(sb, 1500, OzrakState_Attacking);
  EXPECT_EQ(o->State, OzrakState_Attacking);
  EXPECT_NE(o->AttackRow, nullptr);
  EXPECT_EQ(o->StateTimer, ONE_FIXED / 2);
  // It ends with the target at 2500: back to approaching.
  o->Model.KeyframeFlags = 1;
  Frame(sb, 2500, OzrakState_Attacking);
  EXPECT_EQ(o->State, OzrakState_Approaching);
  // Beyond 4000 it leaves at once, striking nothing though a keyframe passed.
  static const AttackSequence row = {2, 3, 16384, -1, 3, 65539, 0, {32, 35, 36}, 0};
  o->AttackRow = &row;
  // These flags would deal three profiles within reach. At 4001 the distance is judged first, so
  // the creature leaves the state and the keyframes count for nothing.
  o->Model.KeyframeFlags = 2 | 4 | 8;
  Frame(sb, 4001, OzrakState_Attacking);
  EXPECT_EQ(o->State, OzrakState_Approaching);
  EXPECT_TRUE(Dealt.empty());
}

TEST_F(NearOzrakTest, WithoutItsLeftHandItNeverUsesTheStrikesThatNeedIt) {
  StrategyBlock* sb = Creature(OzrakKind_Ozrak, OzrakState_Attacking);
  ASSERT_NE(sb, nullptr);
  OzrakStatus* o = O(sb);
  o->WoundFlags = OzrakWound_LeftHand;
  std::set<int> used;
  for (int i = 0; i < 400; ++i) {
    // Alternating the stance draws from the standing and the crouched strikes alike, 200 times
    // each.
    o->Crouched = i & 1;
    Ozrak_StartStrike(sb);
    ASSERT_NE(o->AttackRow, nullptr);
    // The low 16 bits of the code tell the rows apart, and the higher bits are masked off.
    used.insert(o->AttackRow->Code & 0xffff);
  }
  for (int row : {2, 4, 8, 9, 10}) EXPECT_FALSE(used.count(row)) << row;
  // Guards against an empty success: a creature stuck on one permitted strike would also avoid the
  // five forbidden ones.
  EXPECT_GT(used.size(), 3u);
}

TEST_F(NearOzrakTest, TheCloseStrikeTakesATouchingTargetWithin75DegreesOfItsGravity) {
  StrategyBlock* sb = Creature(OzrakKind_Ozrak, OzrakState_Attacking);
  ASSERT_NE(sb, nullptr);
  OzrakStatus* o = O(sb);
  sb->DynPtr->Flags |= DynFlag_WorldGravity;
  sb->DynPtr->GravityDirection = {0, -ONE_FIXED, 0};  // reset to world gravity on the floor
  Vector from;
  // An aim point is not the object's position. With the player at the origin, its aim point is the
  // bare offset, so subtracting it below sets the two aim points exactly (0, 2419, z) apart.
  Target_PointOfStrategyBlock(sb, &from);
  // From aim point to aim point (0, 2419, z): normalised, its y is 16963 at
  // z 9027 and 16962 at 9028.
  struct Case {
    // The cosine of 75 degrees is 0.2588, or 16962 in fixed point, and the y must be greater than
    // that: 16963 passes and 16962 fails. The third case has the right angle but no contact, so
    // both conditions are needed.
    int32_t z;
    bool touching, close;
  } cases[] = {{9027, true, true}, {9028, true, false}, {9027, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    SCOPED_TRACE(c.touching);
    Place(player_, {0, 0, 0});
    Vector to;
    Target_PointOfStrategyBlock(player_, &to);
    Place(player_, {from.x - to.x, from.y - to.y + 2419, from.z - to.z + c.z});
    // Resetting the reports does not clear the pointer the dynamics block holds into them, so it
    // is cleared by hand, here and after the loop.
    DynBlock_ResetReports();
    sb->DynPtr->Reports = nullptr;
    if (c.touching) Dynamics_AddCollisionReport(sb->DynPtr)->Obstacle = player_;
    // Strikes are drawn at random. Twenty draws show that the close strike is taken every time
    // when it applies and does not turn up by chance when it does not.
    for (int i = 0; i < 20; ++i) {
      o->AttackRow = nullptr;
      Ozrak_StartStrike(sb);
      ASSERT_NE(o->AttackRow, nullptr);
      EXPECT_EQ(o->AttackRow == &OzrakSpecialStrike, c.close);
    }
  }
  DynBlock_ResetReports();
  sb->DynPtr->Reports = nullptr;
}

// ------------------------------------------------------------ climbing

TEST_F(NearOzrakTest, OnlyAClimberWithBothHandsLeavesTheFloor) {
  // World gravity still set after a frame means the creature stayed on the floor. A Warden does
  // not climb, and a single lost hand is enough to keep an Ozrak down.
  struct Case {
    int32_t kind;
    uint32_t wounds;
    bool floor;
  } cases[] = {{OzrakKind_Ozrak, 0, false},
               {OzrakKind_Vorrozrak, 0, false},
               {OzrakKind_Warden, 0, true},
               {OzrakKind_Ozrak, OzrakWound_RightHand, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    StrategyBlock* sb = Creature(c.kind);
    ASSERT_NE(sb, nullptr);
    O(sb)->WoundFlags = c.wounds;
    // The distances cover a plain approach, the gap between strike and pounce, and prey further
    // off. The grip on the surface must not depend on which it is.
    for (int32_t z : {5000, 2500, 6000}) {
      Frame(sb, z, OzrakState_Approaching);
      EXPECT_EQ((sb->DynPtr->Flags & DynFlag_WorldGravity) != 0, c.floor) << z;
    }
    StrategyBlock_Destroy(sb);
  }
}

TEST_F(NearOzrakTest, OnTheCeilingStraightAboveItsPreyItLetsGo) {
  StrategyBlock* sb = Creature();
  ASSERT_NE(sb, nullptr);
  DynBlock* d = sb->DynPtr;
  // From 6000 away it keeps its hold. At 500 it is nearly overhead and drops: world gravity
  // returns, a push of 8000 goes down along +y, and the surface timer is cleared.
  for (int32_t z : {6000, 500}) {
    SCOPED_TRACE(z);
    Place(player_, {0, 0, z});
    Place(sb, {0, -3900, 0}, &OnCeiling);
    d->GravityDirection = {0, -ONE_FIXED, 0};
    d->Flags &= ~(DynFlag_WorldGravity | DynFlag_OnGround);
    d->Impulse = {};
    d->SurfaceTimer = ONE_FIXED;
    O(sb)->State = OzrakState_Approaching;
    NearOzrak_Update(sb);
    if (z == 500) {
      EXPECT_TRUE(d->Flags & DynFlag_WorldGravity);
      EXPECT_EQ(d->Impulse.y, 8000);
      EXPECT_EQ(d->SurfaceTimer, 0);
    } else {
      EXPECT_FALSE(d->Flags & DynFlag_WorldGravity);
      EXPECT_EQ(d->Impulse.y, 0);
    }
  }
}

TEST_F(NearOzrakTest, ItCrawlsOnLandingAndInTheDuctWithTheUnhurtCrawl) {
  StrategyBlock* sb = Creature(OzrakKind_Ozrak, OzrakState_Jumping);
  ASSERT_NE(sb, nullptr);
  OzrakStatus* o = O(sb);
  // In the air the state must hold, so the leap ends on the ground flag and not on a timer.
  sb->DynPtr->Flags &= ~DynFlag_OnGround;
  NearOzrak_Update(sb);
  EXPECT_EQ(o->State, OzrakState_Jumping);
  sb->DynPtr->Flags |= DynFlag_OnGround;
  NearOzrak_Update(sb);
  EXPECT_EQ(o->State, OzrakState_Approaching);
  EXPECT_EQ(o->Crouched, 1);
  EXPECT_EQ(o->Model.AfterTweenType, 1);
  EXPECT_EQ(o->Model.AfterTweenSubtype, 14);
  EXPECT_FALSE(sb->DynPtr->Flags & DynFlag_WorldGravity);
  // Lying on its side it crawls plainly.
  sb->DynPtr->Orientation = {0, ONE_FIXED, 0, -ONE_FIXED, 0, 0, 0, 0, ONE_FIXED};
  EXPECT_EQ(NearOzrak_CrawlSequenceIndex(sb), 0);
}

// ------------------------------------------------------------ dormant

TEST_F(NearOzrakTest, OnlyPreyAndHeavyObjectsWakeTheDormant) {
  // Types 4 and 7 are the Ozrak and Vorrak characters and leave it asleep. So does a player of
  // species 2, an Ozrak, while the same touch from species 0 wakes it.
  struct Case {
    int type;
    int species;
    bool wakes;
  } cases[] = {{9, 0, true},  {1, 0, true},  {1, 2, false}, {2, 0, true},  {3, 0, true},  {5, 0, true},
               {6, 0, true},  {8, 0, true},  {11, 0, true}, {40, 0, true}, {4, 0, false}, {7, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    SCOPED_TRACE(c.species);
    StrategyBlock* sb = Level(OzrakKind_Ozrak, {0, 0, 0}, 1);
    ASSERT_NE(sb, nullptr);
    Ozrak_MakeNear(sb);
    StrategyBlock* other = c.type == 1 ? player_ : npc_test::MakeTestObject(c.type, {0, 0, 1000}, true);
    ASSERT_NE(other, nullptr);
    Kez.PlayerSpecies = c.species;
    // The report lives on this stack frame, so the pointer to it is cleared right after the
    // update, before the creature is destroyed.
    CollisionReport report = {other, {0, 0, -ONE_FIXED}, {0, 0, 0}, nullptr};
    sb->DynPtr->Reports = &report;
    NearOzrak_Update(sb);
    sb->DynPtr->Reports = nullptr;
    Kez.PlayerSpecies = 0;
    OzrakStatus* o = O(sb);
    EXPECT_EQ(o->State, c.wakes ? OzrakState_Awakening : OzrakState_Dormant);
    if (c.wakes) {
      EXPECT_EQ(o->Model.AfterTweenType, 2);
      EXPECT_EQ(o->Model.AfterTweenSubtype, 23);
      // Once the wake-up has played it comes for its prey.
      o->Model.Flags &= ~(HModelFlag_Tweening | HModelFlag_TweenFinished);
      // One unit under 1.0 with no blend pending: the next update carries the wake-up past its
      // end, so the test need not run through the whole animation.
      o->Model.Timer = 0xffff;
      NearOzrak_Update(sb);
      EXPECT_EQ(o->State, OzrakState_Approaching);
    }
    StrategyBlock_Destroy(sb);
    // The player is shared by all cases and must outlive them.
    if (other != player_) StrategyBlock_Destroy(other);
  }
}

// ------------------------------------------------------------ taunt

TEST_F(NearOzrakTest, FacingAFiringFlamerItTaunts) {
  w.Status.CurrentSlot = 0;
  w.Status.Slots[0].WeaponId = 3;
  static const MarineWeapon flamer = [] {
    MarineWeapon m{};
    m.Id = 1;
    return m;
  }();
  auto* marine = static_cast<MarineStatus*>(AllocMem(sizeof(MarineStatus)));
  *marine = MarineStatus{};
  marine->Weapon = &flamer;
  marine->State = MarineState_Firing;
  // Zeroed memory would read as sound handle 0, which is a real slot; -1 stands for no sound.
  marine->WeaponSound = marine->Voice = -1;
  StrategyBlock* npc = npc_test::MakeTestObject(9, {0, 0, 5000}, true, marine);
  ASSERT_NE(npc, nullptr);
  Place(npc, {0, 0, 5000}, &FacingBack);
  // A taunt needs the target's weapon firing and the target turned towards the creature. At 5000
  // with no wish to pounce, nothing but the plain approach competes with it. The last case must
  // look at the marine's own weapon and state, not the player's.
  struct Case {
    const char* what;
    StrategyBlock* target;
    int32_t weaponState;
    Matrix targetFacing;
    uint32_t wounds;
    bool taunts;
  } cases[] = {
      {"player firing, face to face", player_, 1, FacingBack, 0, true},
      {"player not firing", player_, 0, FacingBack, 0, false},
      {"player facing away", player_, 1, Identity, 0, false},
      {"a leg lost", player_, 1, FacingBack, OzrakWound_LeftLeg, true},
      {"marine with the flame thrower", npc, 1, FacingBack, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrategyBlock* sb = Creature();
    ASSERT_NE(sb, nullptr);
    OzrakStatus* o = O(sb);
    o->Target = c.target;
    o->TargetName = c.target->Name;
    o->WoundFlags = c.wounds;
    w.Status.Slots[0].State = c.weaponState;
    Place(player_, {0, 0, 5000}, &c.targetFacing);
    Frame(sb, 5000, OzrakState_Approaching);
    EXPECT_EQ(o->State == OzrakState_Taunting, c.taunts);
    if (c.taunts) {
      // With a leg gone it taunts in its crawl, which has one animation. Upright it picks among
      // four, so the test accepts any of them.
      const bool crawling = c.wounds != 0;
      EXPECT_EQ(o->Model.AfterTweenType, crawling ? 3 : 2);
      if (crawling)
        EXPECT_EQ(o->Model.AfterTweenSubtype, 10);
      else
        EXPECT_TRUE(std::set<int>({15, 33, 34, 35}).count(o->Model.AfterTweenSubtype));
      EXPECT_FALSE(o->Model.Flags & (HModelFlag_Looped | HModelFlag_LoopAfterTween));
    }
    StrategyBlock_Destroy(sb);
  }
}

TEST_F(NearOzrakTest, ATauntIsVoicedTenTimesIn128) {
  // A bank whose Ozrak taunt slot holds one sample: a voiced taunt leaves
  // it the bank's last played.
  loaded_sound sample{7, nullptr, 0};
  VoiceEntry entry{&sample, 0, 127};
  VoiceSlot categories[6] = {};
  categories[5] = {1, &entry, -1};
  VoiceSlot* voices[1] = {categories};
  const VoiceBank saved = OzrakVoiceBank;
  OzrakVoiceBank = {1, 6, voices, -1};
  StrategyBlock* sb = Creature();
  int taunts = 0, voiced = 0;
  // If the creature could not be made the loop does not run, and the count of 0 fails the
  // assertion below.
  for (; sb && taunts < 25600; ++taunts) {
    // The voice and the last sample are cleared each round, so a 7 afterwards comes from this
    // taunt and not from an earlier one.
    O(sb)->Voice = -1;
    OzrakVoiceBank.LastPlayed = -1;
    if (!NearOzrak_StartTaunt(sb)) break;
    voiced += OzrakVoiceBank.LastPlayed == 7;
  }
  // The bank points at arrays on this stack frame. It is put back before any assertion can leave
  // the test early.
  OzrakVoiceBank = saved;
  ASSERT_EQ(taunts, 25600);
  // 2000 expected; 9 or 11 in 128 would give 1800 or 2200.
  EXPECT_GT(voiced, 1880);
  EXPECT_LT(voiced, 2120);
}

// ------------------------------------------------------------ weave

TEST_F(NearOzrakTest, AWeaveBegunAtItsPreyWeavesNothingAndDividesByNothing) {
  StrategyBlock* sb = Creature();
  ASSERT_NE(sb, nullptr);
  OzrakStatus* o = O(sb);
  StrategyBlock* prey = npc_test::MakeTestObject(9, {0, 0, 0}, true);
  ASSERT_NE(prey, nullptr);
  o->Target = prey;
  o->TargetName = prey->Name;
  // A spent timer makes the next frame begin a new weave and record the distance to the prey.
  o->WeaveTimer = 0;
  o->CanPounce = 0;
  testing::internal::CaptureStdout();
  // Its prey at its own place: the weave begins at distance 0, no step.
  Frame(sb, 5000, OzrakState_Approaching);
  EXPECT_EQ(o->WeaveDistance, 0);
  EXPECT_TRUE(npc_vec::IsZero(sb->DynPtr->Velocity));
  // Further on, within the same weave, it walks straight at it.
  Place(prey, {0, 0, 5000});
  // The 9000 moves the player, who is not the target; the prey stays at 5000. The weave still
  // holds the 0 it began with, so a sideways step taken as a share of that distance would divide
  // by zero.
  Frame(sb, 9000, OzrakState_Approaching);
  EXPECT_EQ(o->State, OzrakState_Approaching);
  EXPECT_EQ(sb->DynPtr->Velocity.x, 0);
  EXPECT_EQ(sb->DynPtr->Velocity.z, o->MaxSpeed);
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("DEBUG THIS"), std::string::npos);
}

// ------------------------------------------------------------ hunting

TEST_F(NearOzrakTest, AHuntIntoAModuleWithoutAnEntryIsReportedOnceAndGivenUp) {
  InitPheromoneSystem();
  ASSERT_NE(Pheromones.OzrakReadable[0], nullptr);
  // Scent in room 2 alone gives the hunt one neighbour to choose.
  Pheromones.OzrakReadable[0][2] = 10;
  StrategyBlock* sb = Creature(OzrakKind_Ozrak, OzrakState_Hunting);
  ASSERT_NE(sb, nullptr);
  OzrakStatus* o = O(sb);
  o->Target = nullptr;
  o->LastModule = sb->containingModule;
  // The scent leads into room 2; with its entry the creature steers for it.
  NearOzrak_Update(sb);
  EXPECT_EQ(o->State, OzrakState_Hunting);
  EXPECT_EQ(o->HuntModule, w.AI(2));
  EXPECT_FALSE(npc_vec::IsZero(sb->DynPtr->Velocity));
  // Without it: one diagnostic, no step, and the hunt (or the retreat) is
  // given up.
  struct Case {
    int32_t state, after;
    const char* text;
  } cases[] = {
      {OzrakState_Hunting, OzrakState_Wandering, "This assert is a busted adjacency!\nNo EP between"},
      {OzrakState_Retreating, OzrakState_Hunting, "This assert is a busted adjacency!\n"},
  };
  EntryPointArray saved = FarLocsTable[2];
  // Room 2 keeps its place in the table but has no entry points left, so the scent still leads
  // there and the lookup of a way in fails.
  FarLocsTable[2].Count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // These two remember the last pair of modules reported. Cleared, they let each case make its
    // own first report.
    o->ReportedEntryFrom = o->ReportedEntryInto = nullptr;
    const std::string log = npc_test::DxLogAfter([&] {
      // Giving up changes the state, so it is set again for every round. Three failures in a row
      // must leave one message in the log.
      for (int i = 0; i < 3; ++i) {
        o->State = c.state;
        o->HuntModule = nullptr;
        NearOzrak_Update(sb);
        EXPECT_EQ(o->State, c.after);
        EXPECT_EQ(o->HuntModule, nullptr);
        EXPECT_TRUE(npc_vec::IsZero(sb->DynPtr->Velocity));
      }
    });
    const size_t at = log.find("This assert is a busted adjacency!");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(c.text), at) << log;
    EXPECT_EQ(log.find("This assert", at + 1), std::string::npos) << log;
  }
  // The table is shared by the whole program, so the entry is put back for the tests that follow.
  FarLocsTable[2] = saved;
  CleanUpPheromoneSystem();
}

}  // namespace
