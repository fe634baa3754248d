// Hit locations, bullet and spear hits, area damage.
#include "kez/hits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "engine/decals.h"
#include "engine/explosions.h"
#include "engine/particles.h"
#include "engine/view.h"
#include "kez/bh_corpse.h"
#include "kez/bh_debris.h"
#include "kez/bh_dispatch.h"
#include "npc/bh_marin.h"
#include "npc/bh_ozrak.h"
#include "kez/bh_projectile.h"
#include "kez/damage.h"
#include "kez/gameflow.h"
#include "kez/los.h"
#include "kez/stats.h"
#include "npc/marine_weapons.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/weapons_marine.h"
#include "net/ghosts.h"
#include "net/netmsg.h"
#include "support/dyn_world.h"
#include "support/model_fixture.h"
#include "win95/mem.h"
#include "fixed_values.h"

namespace {

using kez_test::DamageCalls;

using kez_test::Identity;
// Turned half round about the vertical: its front faces -z.
constexpr Matrix FacingBack = {-65536, 0, 0, 0, 65536, 0, 0, 0, -65536};

int Count(const HitLocation* list) {
  int n = 0;
  while (list[n].SectionName) ++n;
  return n;
}

std::set<std::string> Names(const HitLocation* list) {
  std::set<std::string> names;
  for (; list->SectionName; ++list) names.insert(list->SectionName);
  return names;
}

// A world of movers seen from the origin along +z.
class HitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_.ViewMatrix = Identity;
    view_.ProjectionX = 320;
    view_.ProjectionY = 240;
    Global_VDB_Ptr = &view_;
  }
  void TearDown() override {
    // Blasts throw debris objects of their own.
    StrategyBlock_DestroyAll();
    Global_VDB_Ptr = nullptr;
  }

  kez_test::DynWorld world_;
  ViewDescriptorBlock view_{};
};

// ------------------------------------------------------------ tables, picks

TEST(HitTables, ListsAreCutWithEqualWeightsAndEndInATerminator) {
  const HitTable* marine = HitTable_FindByName("marine with assault rifle");
  ASSERT_NE(marine, nullptr);
  // Each weight is an equal cut of 65536 rounded down: 65536 / 28 is 2340.57 and is stored as
  // 2340. The lost fractions can leave the sum of a list short of 65536, as with 28 x 2340 =
  // 65520.
  const int sizes[NumHitRegions] = {28, 11, 9, 16, 16, 7, 7, 5, 5};
  for (int r = 0; r < NumHitRegions; ++r) {
    SCOPED_TRACE(r);
    ASSERT_EQ(Count(marine->Lists[r]), sizes[r]);
    for (const HitLocation* e = marine->Lists[r]; e->SectionName; ++e) EXPECT_EQ(e->Weight, 65536 / sizes[r]);
  }
  EXPECT_EQ(marine->Lists[0][0].Weight, 2340);
  EXPECT_EQ(marine->Lists[1][0].Weight, 5957);
  EXPECT_EQ(marine->Lists[2][0].Weight, 7281);
  EXPECT_EQ(marine->Lists[3][0].Weight, 4096);
  EXPECT_EQ(Names(marine->Lists[5]),
            (std::set<std::string>{"chest", "Lbicep", "Lforearm", "Lpalm", "Lpad", "neck", "head"}));
  EXPECT_EQ(Names(marine->Lists[8]), (std::set<std::string>{"pelvis", "Rthigh", "Rshin", "Rfoot", "Rpouch"}));
  // Fingers and thumbs are struck from the centre and their own side only.
  EXPECT_EQ(Names(marine->Lists[1]).count("R1fingers"), 0u);
  EXPECT_EQ(Names(marine->Lists[4]).count("R1fingers"), 1u);

  // Addresses are compared here, not contents: the three marine rows have to point at one shared
  // centre list.
  for (const char* name : {"marine with auto gun", "marine with flame thrower"})
    EXPECT_EQ(HitTable_FindByName(name)->Lists[0], marine->Lists[0]) << name;

  const HitTable* sentry = HitTable_FindByName("sentrygun");
  ASSERT_NE(sentry, nullptr);
  for (const HitLocation* list : sentry->Lists) {
    EXPECT_EQ(Names(list), (std::set<std::string>{"legs", "pivot", "gun"}));
    EXPECT_EQ(list[0].Weight, 21845);
  }
  EXPECT_EQ(HitTable_FindByName("no such creature"), nullptr);
  EXPECT_EQ(HitTable_FindByName(nullptr), nullptr);
}

TEST(HitTables, EveryRowHasItsIndexAndEveryListItsCentreSections) {
  // The order matters: a name's place here is the Index its row must carry, so a row moved in the
  // table must move here too.
  const char* const names[NumHitTables] = {"marine with assault rifle", "marine with auto gun",
                                           "marine with flame thrower", "male civvie", "ozrak", "vorrozrak",
                                           "warden", "vorrak", "mekrax", "sentrygun"};
  for (int i = 0; i < NumHitTables; ++i) {
    const HitTable* row = HitTable_FindByName(names[i]);
    ASSERT_NE(row, nullptr) << names[i];
    EXPECT_EQ(row->Index, i);
    // The centre list holds the full set for a creature. A section added to the list of another
    // region alone would fail here.
    const std::set<std::string> centre = Names(row->Lists[0]);
    for (const HitLocation* list : row->Lists)
      for (const std::string& name : Names(list)) EXPECT_EQ(centre.count(name), 1u) << names[i] << " " << name;
  }
  // Tails are never struck from the front.
  for (const char* name : {"ozrak", "vorrozrak", "warden"}) {
    int tails = 0;
    for (const HitLocation* e = HitTable_FindByName(name)->Lists[0]; e->SectionName; ++e)
      if (e->Flags & HitFlag_NotFromFront) ++tails;
    EXPECT_EQ(tails, 1) << name;
  }
}

TEST(HitLocationPick, WalksTheWeightsAndSkipsWhatTheAspectExcludes) {
  // Four equal shares of 2340: a takes 0 to 2339, tail 2340 to 4679, gun 4680 to 7019 and d 7020
  // to 9359. An entry the aspect excludes still uses up its share and hands it on to the next
  // entry allowed. At aspect 1 the tail is out, so 2340 gives the gun, and so does 4680, the gun's
  // own share. At aspect 2 the gun is out and 4680 goes on to d.
  const HitLocation list[] = {{"a", 0, 2340}, {"tail", HitFlag_NotFromFront, 2340}, {"gun", HitFlag_NotFromBehind, 2340},
                              {"d", 0, 2340}, {nullptr, 0, 0}};
  struct Case {
    int32_t r;
    int aspect;
    const char* expected;  // null: the terminator
  } cases[] = {
      {0, 0, "a"},         {2339, 0, "a"},       {2340, 0, "tail"},  {2340, 2, "tail"},
      {2340, 1, "gun"},    {4680, 2, "d"},       {4680, 1, "gun"},   {9359, 0, "d"},
      {9360, 0, nullptr},  {65535, 0, nullptr},
  };
  for (const Case& c : cases) {
    // A miss comes back as the list's terminator, not as a null pointer, so callers test
    // SectionName.
    const HitLocation* e = HitLocation_Pick(list, c.r, c.aspect);
    ASSERT_NE(e, nullptr);
    if (c.expected)
      EXPECT_STREQ(e->SectionName, c.expected) << c.r << " aspect " << c.aspect;
    else
      EXPECT_EQ(e->SectionName, nullptr) << c.r;
  }
  // Beyond the sum of 28 weights of 2340 nothing is struck.
  const HitLocation* centre = HitTable_FindByName("marine with assault rifle")->Lists[0];
  // The 28 weights add up to 65520, so the 16 values from 65520 to 65535 run off the end of the
  // list, and 65519 is the last that still strikes its final entry.
  for (int32_t r = 65520; r <= 65535; ++r) EXPECT_EQ(HitLocation_Pick(centre, r, 0)->SectionName, nullptr) << r;
  EXPECT_STREQ(HitLocation_Pick(centre, 65519, 0)->SectionName, "head");
}

// ------------------------------------------------------------- aim points

TEST_F(HitsTest, TheNearestAimPointsGiveRegionAndAspect) {
  // The region depends on where the object stands and the aspect on which way it faces: the first
  // two cases differ in orientation alone, and the aspect goes from 2 to 1. y points down, so 5000
  // is below the camera.
  struct Case {
    Vector at;
    Matrix orientation;
    int region, aspect;
  } cases[] = {
      {{0, 5000, 10000}, Identity, 3, 2},    // below and ahead, facing away: its top, its back
      {{0, 5000, 10000}, FacingBack, 3, 1},  // the same facing the camera
      {{0, -5000, 10000}, Identity, 4, 2},   // above: its base
      {{8000, 0, 10000}, Identity, 5, 2},    // to the right: its left
      {{0, 0, 10000}, Identity, 0, 2},       // straight ahead: the centre
      {{0, 0, 2000000}, Identity, AimNone, AimNone},
  };
  for (const Case& c : cases) {
    StrategyBlock* sb = world_.AddMover(8, c.at);
    sb->DisplayPtr->Orientation = c.orientation;
    Aim_NearestPoint(sb->DisplayPtr);
    EXPECT_EQ(AimRegion, c.region) << c.at.x << "," << c.at.y << "," << c.at.z;
    EXPECT_EQ(AimAspect, c.aspect) << c.at.x << "," << c.at.y << "," << c.at.z;
  }
  Global_VDB_Ptr = nullptr;
  Aim_NearestPoint(world_.AddMover(8, {0, 0, 1000})->DisplayPtr);
  EXPECT_EQ(AimRegion, AimNone);
}

TEST_F(HitsTest, TheCreatureChoosesItsRowAndAFarObjectNoSection) {
  OzrakStatus hybrid{};
  hybrid.Kind = 1;
  StrategyBlock* ozrak = world_.AddMover(8, {0, 0, 10000}, 4);
  ozrak->DataPtr = &hybrid;
  const std::set<std::string> vorrozrak = Names(HitTable_FindByName("vorrozrak")->Lists[0]);
  // The section is drawn at random, so the pick is repeated. Region and aspect are globals that
  // the pick reads. A null SectionName is a valid outcome, since a random number beyond the sum of
  // the weights strikes nothing.
  for (int i = 0; i < 20; ++i) {
    AimRegion = AimAspect = 0;
    const HitLocation* e = HitTable_ForCreature(ozrak);
    ASSERT_NE(e, nullptr);
    if (e->SectionName) {
      EXPECT_EQ(vorrozrak.count(e->SectionName), 1u) << e->SectionName;
    }
  }
  // The status lives on the test's stack while the block stays until TearDown, so the pointer is
  // cleared first.
  ozrak->DataPtr = nullptr;

  // Human NPCs: the table their weapon row's hierarchy names; a civilian
  // row whose hierarchy names none uses the civilian body.
  MarineWeapon flamer{}, shotgun{};
  flamer.ModelFile = "hnpcmarine";
  flamer.Hierarchy = "marine with flame thrower";
  shotgun.ModelFile = "hnpc_civvie";
  shotgun.Hierarchy = "male_shotgun";
  struct HumanCase {
    // Null stands for a human with no weapon row, who gets the table of the marine with assault
    // rifle.
    const MarineWeapon* row;
    const char* table;
  } humans[] = {{&flamer, "marine with flame thrower"}, {&shotgun, "male civvie"}, {nullptr, "marine with assault rifle"}};
  for (const HumanCase& h : humans) {
    SCOPED_TRACE(h.table);
    auto* human = new MarineStatus{};
    human->Weapon = h.row;
    StrategyBlock* sb = world_.AddMover(8, {0, 0, 10000}, 10);
    sb->DataPtr = human;
    const std::set<std::string> names = Names(HitTable_FindByName(h.table)->Lists[0]);
    AimRegion = AimAspect = 0;
    const HitLocation* e = HitTable_ForCreature(sb);
    ASSERT_NE(e, nullptr);
    if (e->SectionName) EXPECT_EQ(names.count(e->SectionName), 1u) << e->SectionName;
    sb->DataPtr = nullptr;
    delete human;
  }

  StrategyBlock* sentry = world_.AddMover(8, {0, 0, 10000}, 19);
  AimRegion = 7;
  AimAspect = 1;
  const HitLocation* e = HitTable_ForCreature(sentry);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Names(HitTable_FindByName("sentrygun")->Lists[0]).count(e->SectionName), 1u);

  // Two kinds of nothing are told apart. With no region the call still returns an entry, but one
  // with a null SectionName: no section was struck. A null return, as for the corpse without data
  // and for type 30 below, means that the object has no table.
  AimRegion = AimNone;
  e = HitTable_ForCreature(sentry);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->SectionName, nullptr);

  // A corpse always uses its centre list.
  StrategyBlock* corpse = world_.AddMover(8, {0, 0, 10000}, 57);
  EXPECT_EQ(HitTable_ForCreature(corpse), nullptr);  // no data: no table
  AimRegion = 5;
  AimAspect = 2;
  NetGhostData ghost{};
  ghost.Kind = GhostKind_Corpse;
  // A remote corpse carries its table in its own data. The call also writes the globals: the
  // region 5 and aspect 2 set above are back at 0 afterwards, which selects the centre list.
  ghost.Hits = HitTable_FindByName("sentrygun");
  StrategyBlock* remote = world_.AddMover(8, {0, 0, 10000}, 40);
  remote->DataPtr = &ghost;
  EXPECT_NE(HitTable_ForCreature(remote), nullptr);
  EXPECT_EQ(AimRegion, 0);
  EXPECT_EQ(AimAspect, 0);
  remote->DataPtr = nullptr;

  EXPECT_EQ(HitTable_ForCreature(world_.AddMover(8, {0, 0, 10000}, 30)), nullptr);
}

TEST_F(HitsTest, APickedSectionBelongsToTheModelAndAnNpcAttackerStrikesTheTop) {
  kez_test::ModelTemplates templates(kez_test::MarineSections());
  kez_test::AttachedModel model(templates.root());
  StrategyBlock* marine = world_.AddMover(8, {0, 0, 10000}, 9);
  marine->DisplayPtr->HModel = &model.controller;
  StrategyBlock* npc = world_.AddMover(8, {0, 0, 0}, 4);
  // Region numbers are not list indexes: region 3, the top, uses Lists[1]. The marine stands
  // straight ahead, where the aim points alone would give region 0, so the 3 expected in the loop
  // comes from the NPC as attacker.
  const std::set<std::string> top = Names(HitTable_FindByName("marine with assault rifle")->Lists[1]);
  int struck = 0;
  for (int i = 0; i < 40; ++i) {
    HModelSection* s = Object_PickHitSection(marine, npc);
    EXPECT_EQ(AimRegion, 3);
    if (!s) continue;  // sections the fixture's model lacks (pouches, pads)
    ++struck;
    EXPECT_EQ(s->Controller, &model.controller);
    EXPECT_EQ(top.count(s->Template->SectionName), 1u) << s->Template->SectionName;
  }
  // Null picks are skipped above, so without this check the loop could pass without having tested
  // a section.
  EXPECT_GT(struck, 0);
  // Out of reach of every aim point: the whole object.
  marine->DisplayPtr->Position = {0, 0, 3000000};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Object_PickHitSection(marine, nullptr), nullptr);
  // With no section picked the damage goes to the object as a whole. The single recorded call also
  // shows that the picks before it dealt none.
  EXPECT_EQ(Damage_ToHitLocation(marine, &SmallBlastDamageProfile, ONE_FIXED, nullptr, nullptr), nullptr);
  ASSERT_EQ(DamageCalls.size(), 1u);
  EXPECT_EQ(DamageCalls[0].Object, marine);
  // Without a model nothing is picked.
  marine->DisplayPtr->HModel = nullptr;
  EXPECT_EQ(Object_PickHitSection(marine, npc), nullptr);
}

// ------------------------------------------------------------ area damage

TEST_F(HitsTest, AreaDamageFallsOffLinearlyAndStopsAtTheRangeAndTheCentre) {
  const DamageProfile profile = {{100, 0, 0, 0, 0, 0}, 0, 0};
  // The multiplier is (range - distance) / range in 16.16 fixed point. At 5000 of 10000 that is
  // 0.5, or 32768. For {3000, 4000, 0} the length is approximated as 4000 + 3000 / 4 = 4750, which
  // gives 0.525 x 65536 = 34406. With full set, distance decides only whether the object is
  // struck. Distance 0 and distance 10000 both take nothing.
  struct Case {
    Vector at;
    int full;
    Fixed multiplier;  // -1: no damage
  } cases[] = {
      {{0, 0, 0}, 0, -1},              // at the centre
      {{10000, 0, 0}, 0, -1},          // at the range
      {{5000, 0, 0}, 0, 32768},        // half way: half
      {{3000, 4000, 0}, 0, 34406},     // approximate length 4750
      {{3000, 4000, 0}, 1, 65536},     // full strength
      {{0, 0, -9999}, 1, 65536},
  };
  for (const Case& c : cases) {
    DamageCalls.clear();
    StrategyBlock* sb = world_.AddMover(8, c.at);
    const Vector centre{0, 0, 0};
    Damage_InArea(nullptr, &centre, 10000, &profile, c.full);
    if (c.multiplier < 0) {
      EXPECT_TRUE(DamageCalls.empty()) << c.at.x;
    } else {
      ASSERT_EQ(DamageCalls.size(), 1u) << c.at.x;
      EXPECT_EQ(DamageCalls[0].Object, sb);
      EXPECT_EQ(DamageCalls[0].Multiplier, c.multiplier);
    }
    // A mover left standing could be struck again by the next blast and add a second recorded
    // call.
    StrategyBlock_Destroy(sb);
  }
}

// Blood bursts from what the blast leaves dead or dying, whatever its
// health says: the profile's 70 particles at full strength.
TEST_F(HitsTest, AreaDamageBleedsTheDeadAndDyingOnly) {
  const DamageProfile profile = {{70, 0, 0, 0, 0, 0}, 0, 0};
  CorpseStatus corpse{};
  corpse.Kind = 9;
  struct Case {
    const char* name;
    int type;
    void* data;
    Fixed health;
    int particles;
  } cases[] = {
      {"Mekrax at no health", 8, nullptr, 0, 0},
      {"corpse with health left", 57, &corpse, 100 * ONE_FIXED, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Particles_Reset();
    StrategyBlock* sb = world_.AddMover(8, {5000, 0, 0}, c.type);
    sb->DataPtr = c.data;
    sb->Damage.Health = c.health;
    const Vector centre{0, 0, 0};
    // Both movers stand halfway out, where the fall-off would halve the blast, so full strength is
    // asked for to compare the count with 70.
    Damage_InArea(nullptr, &centre, 10000, &profile, 1);
    EXPECT_EQ(Particles_Count(), c.particles);
    sb->DataPtr = nullptr;
    StrategyBlock_Destroy(sb);
  }
  Particles_Reset();
}

// Blasts with no level loaded (no module holds the centre) make their
// flashes and come back; an unseeded generator must not stall the cloud.
TEST_F(HitsTest, EveryBlastKindReturnsWithNoLevelLoaded) {
  const Vector centre{0, 0, 0};
  for (uint32_t kind = 0; kind <= Effect_BlastKind; ++kind) {
    SCOPED_TRACE(kind);
    DamageCalls.clear();
    const DamageProfile profile = {{100, 0, 0, 0, 0, 0}, kind, 0};
    StrategyBlock* sb = world_.AddMover(8, {5000, 0, 0});
    Damage_InArea(nullptr, &centre, 10000, &profile, 0);
    EXPECT_EQ(DamageCalls.size(), 1u);
    StrategyBlock_Destroy(sb);
  }
  Particles_MakeExplosionCloud(&centre, 0);
  Particles_MakeSeededBurst(&centre, 0);
}

TEST_F(HitsTest, AreaDamagePushesAwayFromTheCentreAndSkipsTheSourceAndHiddenObjects) {
  const DamageProfile profile = {{100, 0, 0, 0, 0, 0}, 0, 0};
  StrategyBlock* near = world_.AddMover(8, {5000, 0, 0});
  near->DynPtr->Mass = 100;
  StrategyBlock* massless = world_.AddMover(8, {0, 5000, 0});
  massless->DynPtr->Mass = 0;
  StrategyBlock* source = world_.AddMover(8, {-5000, 0, 0});
  StrategyBlock* hidden = world_.AddMover(8, {0, 0, 8000});
  // The block stands between the centre and the hidden mover at z 8000. That mover is within the
  // range of 10000, so what spares it is the blocked line and not the distance.
  world_.AddScenery(kez_test::SolidBlock(-2000, 2000, -2000, 3000, 3500), {0, 1000, 0});
  const Vector centre{0, 0, 0};
  Damage_InArea(source, &centre, 10000, &profile, 0);

  std::set<StrategyBlock*> struck;
  for (const auto& call : DamageCalls) struck.insert(call.Object);
  EXPECT_EQ(struck, (std::set<StrategyBlock*>{near, massless}));
  // t = 0.5 x 100 = 50; k = 50 x 5000 / 100.
  EXPECT_EQ(near->DynPtr->Impulse.x, 2500);
  EXPECT_EQ(near->DynPtr->Impulse.y, 0);
  // A mass of 0 takes no push (and no division by it).
  EXPECT_EQ(massless->DynPtr->Impulse.y, 0);
  EXPECT_EQ(source->DynPtr->Impulse.x, 0);
  EXPECT_EQ(hidden->DynPtr->Impulse.z, 0);
}

// --------------------------------------------------------- bullets, spears

TEST_F(HitsTest, ABulletPushesByTheProfileOverTheMassAndTurnsTheDirectionIntoTheTarget) {
  StrategyBlock* sb = world_.AddMover(8, {0, 0, 10000});
  sb->DynPtr->Mass = 250;
  sb->DynPtr->Orientation = FacingBack;
  // No ray is traced here, so the global LosHit is filled by hand: a normal facing the shooter,
  // the display block struck, the distance and the point.
  LosHit = {nullptr, {0, 0, -65536}, sb->DisplayPtr, 9900, {0, 0, 9900}};
  const Vector point{0, 0, 9900}, along{0, 0, 65536};
  // The difficulty chooses which of the ammunition's profiles applies, so 1 here goes with
  // Profiles[1] below.
  Kez.Difficulty = 1;
  BulletHit_Object(&point, sb, 3, &along, 2 * ONE_FIXED, nullptr);
  const DamageProfile& p = AmmoTemplates[3].Profiles[1];
  ASSERT_EQ(DamageCalls.size(), 1u);
  EXPECT_EQ(DamageCalls[0].Multiplier, 2 * ONE_FIXED);
  EXPECT_EQ(DamageCalls[0].Profile.Amount[3], p.Amount[3]);
  // The multiplier does not enter the push.
  EXPECT_EQ(sb->DynPtr->Impulse.z, (p.Amount[0] + p.Amount[1] + p.Amount[2]) * 5000 / 250);

  sb->DynPtr->Mass = 0;
  sb->DynPtr->Impulse = {0, 0, 0};
  BulletHit_Object(&point, sb, 3, &along, ONE_FIXED, nullptr);
  EXPECT_EQ(sb->DynPtr->Impulse.z, 0);
}

TEST_F(HitsTest, ABulletMarksAModuleButNotAMorphingDoor) {
  DisplayBlock* wall = world_.AddScenery(kez_test::SolidBlock(-2000, 2000, -4000, 5000, 6000));
  world_.RoomModule.Index = 0;
  ModuleVisibilityCount = 1;
  const Vector origin{0, -1000, 0}, along{0, 0, 65536};
  struct Case {
    bool morph;
    int decals;
  } cases[] = {{false, 1}, {true, 0}};
  for (const Case& c : cases) {
    Decals_Clear();
    MorphControl morph{};
    wall->Morph = c.morph ? &morph : nullptr;
    Los_FirstHit(&along, &origin, 0, nullptr);
    ASSERT_EQ(LosHit.Object, wall);
    const Vector point = LosHit.Point;
    // No strategy block is passed, so the wall and its morph data are found through LosHit.Object,
    // which the ray above has filled.
    BulletHit_Object(&point, nullptr, 0, &along, ONE_FIXED, nullptr);
    EXPECT_EQ(DecalRingCount, c.decals) << c.morph;
    wall->Morph = nullptr;
  }
  ModuleVisibilityCount = 0;
}

// The player's aim ray striking a wall: the round marks it though no
// strategy block stands behind the wall's display block.
TEST_F(HitsTest, ThePlayersRoundMarksTheWallItsAimStruck) {
  DisplayBlock* wall = world_.AddScenery(kez_test::SolidBlock(-2000, 2000, -4000, 5000, 6000));
  world_.RoomModule.Index = 0;
  ModuleVisibilityCount = 1;
  Decals_Clear();
  const Vector origin{0, -1000, 0}, along{0, 0, 65536};
  Los_FirstHit(&along, &origin, 0, nullptr);
  ASSERT_EQ(LosHit.Object, wall);
  ASSERT_EQ(wall->Strategy, nullptr);
  // The aim result is entered by hand from the ray just traced. It is emptied at the end because
  // it points at a wall that goes with the fixture's world.
  PlayerTarget = {LosHit.Point, LosHit.Distance, wall, nullptr};
  AimDirection = along;
  PlayerWeapon_ApplyHit(0, 1);
  EXPECT_EQ(DecalRingCount, 1);
  PlayerTarget = {};
  ModuleVisibilityCount = 0;
  Decals_Clear();
}

TEST_F(HitsTest, SpinComesFromTheLargestOffsetOverTheRadius) {
  StrategyBlock* sb = world_.AddMover(8, {0, 0, 0}, 0, 1000);
  // The axis with the largest offset gets no spin, and the other two take the crossed offsets over
  // the radius of 1000. For {500, 100, 200} x leads: y gets -200 x 65536 / 1000 = -13107 and z
  // gets 100 x 65536 / 1000 = 6553. A leading offset below zero flips both signs, as in the second
  // case. When x and z tie, as in the last case, the z rule applies and x turns into spin: 500 /
  // 1000 is 32768.
  struct Case {
    Vector point, spin;
  } cases[] = {
      {{500, 100, 200}, {0, -13107, 6553}},
      {{-500, 100, 200}, {0, 13107, -6553}},
      {{100, 500, 200}, {13107, 0, -6553}},
      {{100, -500, 200}, {-13107, 0, 6553}},
      {{100, 200, 500}, {-13107, 6553, 0}},
      {{500, 200, 500}, {-13107, 32768, 0}},  // x not strictly largest
  };
  for (const Case& c : cases) {
    Vector spin{7, 7, 7};
    BulletHit_SpinImpulse(&spin, &c.point, sb);
    EXPECT_EQ(spin.x, c.spin.x) << c.point.x << "," << c.point.y << "," << c.point.z;
    EXPECT_EQ(spin.y, c.spin.y);
    EXPECT_EQ(spin.z, c.spin.z);
  }
  // Without a display block the function leaves the output as it was, so a caller must set it
  // beforehand.
  Vector untouched{7, 7, 7};
  StrategyBlock* noDisplay = world_.AddMover(8, {0, 0, 0});
  noDisplay->DisplayPtr = nullptr;
  BulletHit_SpinImpulse(&untouched, &cases[0].point, noDisplay);
  EXPECT_EQ(untouched.x, 7);
}

TEST_F(HitsTest, ASpearInTheSceneryStaysTwentySecondsAndTheQueenIsNeverPushed) {
  // A null object here and the null strategy block below stand for a hit on scenery, which leaves
  // a new spear object at the point.
  LosHit = {nullptr, {0, 0, -65536}, nullptr, 5000, {0, 0, 5000}};
  const Vector point{0, 0, 5000}, along{0, 0, 65536};
  const int before = NumActiveStrategyBlocks;
  SpearHit_Object(&point, nullptr, 16, &along, 1, nullptr);
  ASSERT_EQ(NumActiveStrategyBlocks, before + 1);
  StrategyBlock* spear = ActiveStrategyBlocks[NumActiveStrategyBlocks - 1];
  EXPECT_EQ(spear->BehaviourType, 32);
  const auto* data = static_cast<const SpearData*>(spear->DataPtr);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Timer, 20 * ONE_FIXED);
  EXPECT_EQ(data->Flags & SpearFlag_Stuck, SpearFlag_Stuck);
  EXPECT_EQ(data->Impaled, 0);
  ASSERT_NE(spear->DynPtr, nullptr);
  EXPECT_EQ(spear->DynPtr->Position.z, 5000);
  EXPECT_EQ(spear->DynPtr->Orientation.m33, 65536);
  StrategyBlock_Destroy(spear);

  // Type 5 is the one that takes no push; type 4, hit in the same way, does. The count of 2 passed
  // in becomes a multiplier of 2 x ONE_FIXED for both.
  for (int type : {5, 4}) {
    StrategyBlock* sb = world_.AddMover(8, {0, 0, 5000}, type);
    SpearHit_Object(&point, sb, 16, &along, 2, nullptr);
    EXPECT_EQ(sb->DynPtr->Impulse.z, type == 5 ? 0 : 20000) << type;
    EXPECT_EQ(DamageCalls.back().Multiplier, 2 * ONE_FIXED);
  }
}

TEST_F(HitsTest, AnImpaledPieceTakesTheModelAndFliesFiveSeconds) {
  kez_test::ModelTemplates templates(kez_test::WalkingLegs());
  StrategyBlock* sb = world_.AddMover(11, {100, 0, 5000}, 23);
  // Allocated with AllocMem and not on the stack, because the block keeps it as its data until the
  // impaling puts a SpearData in its place. Nothing is read from it after that, which is why the
  // root section is remembered beforehand.
  auto* fragment = static_cast<ModelFragmentStatus*>(AllocMem(sizeof(ModelFragmentStatus)));
  *fragment = {};
  fragment->Synthetic = 1;
  fragment->OwnerKind = 9;
  fragment->OwnerSubKind = 2;
  fragment->OwnerWord = StatKind_Marine;  // a soldier's piece
  ASSERT_NE(HModel_Attach(&fragment->Model, templates.root()), nullptr);
  sb->DataPtr = fragment;
  sb->DisplayPtr->HModel = &fragment->Model;
  HModelSection* root = fragment->Model.SectionRoot;

  const Vector point{0, 0, 5000}, along{0, 0, 65536};
  // The piece is converted in place: the same display block comes back and its strategy block
  // turns into type 32, the type of a stuck spear. The owner's details move over from the
  // fragment, the marine OwnerWord becoming the military flag. The Stuck flag is absent, since
  // this spear still flies.
  EXPECT_EQ(SpearImpale_Make(sb->DisplayPtr, &point, &along), sb->DisplayPtr);
  EXPECT_EQ(sb->BehaviourType, 32);
  auto* spear = static_cast<SpearData*>(sb->DataPtr);
  EXPECT_EQ(spear->Timer, 5 * ONE_FIXED);
  EXPECT_EQ(spear->Impaled, 1);
  EXPECT_EQ(spear->Flags, SpearFlag_Military);
  EXPECT_EQ(spear->Android, 1);
  EXPECT_EQ(spear->SourceType, 9);
  EXPECT_EQ(spear->SourceKind, 2);
  // The controller now sits inside the spear's data, so the display block's pointer and the
  // sections' back pointers have to follow it. Any left behind would point into the old fragment.
  EXPECT_EQ(sb->DisplayPtr->HModel, &spear->Model);
  EXPECT_EQ(spear->Model.SectionRoot, root);
  EXPECT_EQ(root->Controller, &spear->Model);
  // The offset is the struck point less the object's position: 0 - 100 = -100.
  EXPECT_EQ(spear->TipOffset.x, -100);
  EXPECT_EQ(sb->DynPtr->Velocity.z, 16384);
  EXPECT_EQ(sb->DynPtr->Impulse.z, 0);
  HModel_Release(&spear->Model);
  sb->DisplayPtr->HModel = nullptr;
  StrategyBlock_Destroy(sb);
}

// ---------------------------------------------------------- small services

TEST(HitServices, MeleeTargetsByTypeAndByTheGhostsRemoteType) {
  StrategyBlock sb{};
  NetGhostData ghost{};
  for (int type = 0; type <= 70; ++type) {
    sb.BehaviourType = type;
    const bool expected = std::set<int>{7, 8, 9, 10, 19, 34, 39, 54, 58, 60, 62}.count(type);
    EXPECT_EQ(Object_IsMeleeTarget(&sb), expected) << type;
  }
  sb.BehaviourType = 40;
  sb.DataPtr = &ghost;
  // For a ghost the remote kind decides. Kind 3 is a target in game types 0, 3 and 5 but not in 1
  // or 4, and 54 is a target as a block's own type yet not as a ghost's kind.
  struct Case {
    int kind, gameType, expected;
  } cases[] = {{1, 1, 1}, {2, 1, 1}, {54, 1, 0}, {3, 0, 1}, {3, 3, 1}, {3, 5, 1}, {3, 1, 0}, {3, 4, 0}, {4, 0, 0}};
  for (const Case& c : cases) {
    ghost.Kind = c.kind;
    NetGame.GameType = c.gameType;
    EXPECT_EQ(Object_IsMeleeTarget(&sb), c.expected) << c.kind << " in " << c.gameType;
  }
  NetGame = {};
  EXPECT_EQ(Object_IsMeleeTarget(nullptr), 0);
}

TEST_F(HitsTest, WorldDirectionsTurnIntoTheObjectsAxes) {
  StrategyBlock* sb = world_.AddMover(8, {0, 0, 0});
  sb->DynPtr->Orientation = FacingBack;
  const Vector world{0, 0, 3000};
  Vector local;
  Object_WorldToLocal(sb, &world, &local);
  // The result is a unit direction: the length of 3000 is dropped and the vector scaled to 65536.
  // The object faces back, so the world's +z is its own -z.
  EXPECT_EQ(local.z, -65536);
  sb->DynPtr = nullptr;
  Object_WorldToLocal(sb, &world, &local);
  EXPECT_EQ(local.x, 0);
  EXPECT_EQ(local.z, 0);
}

TEST(MakeOrientationFromDirection, ThirdRowIsTheDirectionAndTheRowsAreOrthogonal) {
  struct Case {
    Vector d;
    Vector first;  // the first row the rule picks
  };
  // The first component that is zero, looked for in the order x, y, z, gives its axis as the first
  // row: {65536, 0, 0} has y zero and takes the y axis. With no zero component the row is {z, 0,
  // -x} scaled to unit length, so three equal components give 65536 / sqrt(2) = 46341 in x and
  // -46341 in z.
  const Case cases[] = {
      {{0, 0, 65536}, {65536, 0, 0}},
      {{0, -65536, 0}, {65536, 0, 0}},
      {{65536, 0, 0}, {0, 65536, 0}},
      {{46341, 0, 46341}, {0, 65536, 0}},
      {{46341, 46341, 0}, {0, 0, 65536}},
      {{37837, 37837, 37837}, {46341, 0, -46341}},
  };
  for (const Case& c : cases) {
    Matrix m;
    MakeOrientationFromDirection(&c.d, &m);
    SCOPED_TRACE(testing::Message() << c.d.x << "," << c.d.y << "," << c.d.z);
    EXPECT_EQ(m.m31, c.d.x);
    EXPECT_EQ(m.m32, c.d.y);
    EXPECT_EQ(m.m33, c.d.z);
    EXPECT_NEAR(m.m11, c.first.x, 1);
    EXPECT_NEAR(m.m12, c.first.y, 1);
    EXPECT_NEAR(m.m13, c.first.z, 1);
    const Vector r0{m.m11, m.m12, m.m13}, r1{m.m21, m.m22, m.m23};
    // Fixed-point rows are rounded, so right angles hold to within 2. The second row is compared
    // exactly because it is the product of direction and first row in that order; swapping them
    // would mirror the matrix.
    EXPECT_NEAR(Vector_Dot(&r0, &r1), 0, 2);
    EXPECT_NEAR(Vector_Dot(&r1, &c.d), 0, 2);
    Vector cross;
    Vector_Cross(&c.d, &r0, &cross);
    EXPECT_EQ(cross.x, m.m21);
    EXPECT_EQ(cross.y, m.m22);
    EXPECT_EQ(cross.z, m.m23);
  }
}

}  // namespace
