// Damage profiles and their application: the arithmetic, the whole-object
// and section entry points with their ignore rules and handler arguments,
// blood kinds and the heal on a strike.
#include "kez/damage.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/dblocks.h"
#include "engine/particles.h"
#include "kez/bh_corpse.h"
#include "kez/bh_debris.h"
#include "kez/bh_inanimate.h"
#include "kez/bh_projectile.h"
#include "npc/bh_marin.h"
#include "kez/hmodel_surgery.h"
#include "kez/player.h"
#include "kez/weapons.h"
#include "net/ghosts.h"
#include "net/netmsg.h"
#include "support/model_fixture.h"
#include "support/object_world.h"
#include "win95/mem.h"
#include "fixed_values.h"

using namespace kez_test;

namespace {

using kez_test::F;

// Builds a profile from its leading amounts. The value initialisation leaves the amounts not
// listed at 0, so a case names only what it needs: Amounts({0, 0, 500}) sets amount 2 alone. There
// is no bounds check, so the list must not be longer than the Amount array.
DamageProfile Amounts(std::initializer_list<int16_t> amounts, uint32_t bits = 0, int32_t id = 0) {
  DamageProfile p{};
  int i = 0;
  for (int16_t a : amounts) p.Amount[i++] = a;
  p.EffectBits = bits;
  p.Id = id;
  return p;
}

// ------------------------------------------------------------- arithmetic

struct ArithmeticCase {
  const char* name;
  DamageProfile profile;
  Fixed health, armour;
  // Bits that change how single amounts count. 0x01, 0x02 and 0x04 drop amounts 5, 3 and 4, 0x08
  // keeps the armour from wearing, 0x10 multiplies amount 4 by four and 0x80 drops everything.
  // 0x20 and 0x40 work as a pair for amount 3: 0x20 alone leaves it, 0x40 alone doubles it and
  // both together quarter it.
  uint32_t toughness;
  int difficulty;
  Fixed multiplier;
  // What is left after the hit, not what was lost, in raw fixed-point numbers where 65536 is one
  // unit.
  Fixed expectHealth, expectArmour;
};

// Each case is one hit on a fresh state. Two figures worked out: 500 of amount 0 against 200
// armour costs a tenth, 50, plus the 300 above the armour, so 350 units or 22937600. For amount 2
// only a 64th of the armour counts, so the loss is 50 + (500 - 3.125) = 546.875 units or 35840000.
// Both wear the armour by a 16th of the amount, 31.25 units or 2048000.
TEST(DamageApplyProfile, AmountsAgainstArmourToughnessAndDifficulty) {
  const Fixed H = 1000 * ONE_FIXED;
  // The 1.5 case runs as a half pass and a whole one. The half pass scales 10 to 5, which 10.5
  // armour stops but for a tenth: 0.5 health and 5/16 armour (20480). The whole pass then meets
  // 10.1875 armour, which stops the 10 but for 1 health, and wears 10/16 (40960). Health drops by
  // 1.5 units, or 98304.
  const ArithmeticCase cases[] = {
      // Armour barely counts against amount 2, fully against amount 0.
      {"amount 2 of 500", Amounts({0, 0, 500}), H, F(200), 0, 1, ONE_FIXED, H - 35840000, F(200) - 2048000},
      {"amount 0 of 500", Amounts({500}), H, F(200), 0, 1, ONE_FIXED, H - 22937600, F(200) - 2048000},
      {"ammunition 0 on the marine player", AmmoTemplates[0].Profiles[1], F(100), F(20), 0x20, 1, ONE_FIXED, 5984257,
       1269760},
      // The fraction pass wears armour first, so the whole pass meets less.
      {"fraction pass first", Amounts({10}), H, 688128, 0, 1, F(1.5), H - 98304, 688128 - 20480 - 40960},
      {"amount 5, difficulty 0: armour only", Amounts({0, 0, 0, 0, 0, 20}), H, F(10), 0, 0, ONE_FIXED, H, 0},
      {"amount 5, difficulty 2: health too", Amounts({0, 0, 0, 0, 0, 20}), H, F(10), 0, 2, ONE_FIXED, H - 655360, 0},
      {"amount 5 against no armour", Amounts({0, 0, 0, 0, 0, 20}), H, 0, 0, 1, ONE_FIXED, H - F(20), 0},
      {"0x08 keeps armour and ignores amount 5", Amounts({8, 0, 0, 0, 0, 20}), H, F(1), 0x08, 3, ONE_FIXED,
       H - (F(8) / 10 + F(7)), F(1)},
      {"0x80 takes nothing", Amounts({500, 500, 500, 500, 500, 500}), H, F(5), 0x80, 1, ONE_FIXED, H, F(5)},
      {"0x01 ignores amount 5", Amounts({0, 0, 0, 0, 0, 20}), H, 0, 0x01, 1, ONE_FIXED, H, 0},
      {"0x02 ignores amount 3", Amounts({0, 0, 0, 8}), H, F(5), 0x02, 1, ONE_FIXED, H, F(5)},
      {"0x04 ignores amount 4", Amounts({0, 0, 0, 0, 8}), H, F(5), 0x04, 1, ONE_FIXED, H, F(5)},
      {"0x10 quadruples amount 4", Amounts({0, 0, 0, 0, 8}), H, F(5), 0x10, 1, ONE_FIXED, H - F(32), F(5)},
      {"0x20 leaves amount 3", Amounts({0, 0, 0, 8}), H, F(5), 0x20, 1, ONE_FIXED, H - F(8), F(4)},
      {"0x40 doubles amount 3", Amounts({0, 0, 0, 8}), H, F(5), 0x40, 1, ONE_FIXED, H - F(16), F(3)},
      {"0x60 quarters amount 3", Amounts({0, 0, 0, 8}), H, F(5), 0x60, 1, ONE_FIXED, H - F(2), F(5) - F(2) / 8},
      {"amount 1", Amounts({0, 4}), H, F(1), 0, 1, ONE_FIXED, H - (F(1) + F(3)), F(1) - F(4) / 8},
      {"never below 0", Amounts({0, 0, 0, 0, 100}), F(10), F(1), 0, 1, ONE_FIXED, 0, F(1)},
      {"a negative amount never heals", Amounts({-50, -50, -50, -50, -50, -50}), F(10), F(1), 0, 2, ONE_FIXED, F(10),
       F(1)},
      {"below 1.0 only the fraction pass", Amounts({0, 0, 0, 0, 10}), H, 0, 0, 1, F(0.5), H - F(5), 0},
      {"a negative multiplier damages nothing", Amounts({0, 0, 0, 0, 10}), H, 0, 0, 1, -ONE_FIXED, H, 0},
  };
  for (const ArithmeticCase& c : cases) {
    // All cases share one test body, so the name in the trace is what tells which row failed.
    SCOPED_TRACE(c.name);
    Kez.Difficulty = c.difficulty;
    // Filled by position: health, armour, a field these cases leave at 0, then toughness.
    // Reordering the members of DamageState would silently change every case.
    DamageState s = {c.health, c.armour, 0, c.toughness};
    Damage_ApplyProfile(&s, &c.profile, c.multiplier);
    EXPECT_EQ(s.Health, c.expectHealth);
    EXPECT_EQ(s.Armour, c.expectArmour);
  }
  // Difficulty is global and the loop leaves it at the last row's value, so it goes back to 1 for
  // the tests that run after this one.
  Kez.Difficulty = 1;
}

// A multiplier of 3 has no fraction, so it must act as three passes of 1.0, each meeting the
// armour the pass before has worn. Scaling the amounts by 3 and taking the armour off once would
// give another health loss.
TEST(DamageApplyProfile, WholePassesEqualSeparateHitsThroughWornArmour) {
  const DamageProfile p = Amounts({10, 3});
  DamageState once = {F(500), F(12), 0, 0};
  DamageState thrice = once;
  Damage_ApplyProfile(&once, &p, F(3));
  for (int i = 0; i < 3; ++i) Damage_ApplyProfile(&thrice, &p, ONE_FIXED);
  EXPECT_EQ(once.Health, thrice.Health);
  EXPECT_EQ(once.Armour, thrice.Armour);
  // Guards the two comparisons above: if the armour did not wear at all, they could agree without
  // testing the wear between passes.
  EXPECT_LT(once.Armour, F(12));
}

// 3 + 4 + 5 = 12; the three amounts of 100 are there to show up if they were counted. The section
// tests lean on this: a hit of amount 4 alone has a total of 0 and so cannot cause a cut by its
// total.
TEST(DamageProfileTotal, SumsTheFirstThreeAmounts) {
  const DamageProfile p = Amounts({3, 4, 5, 100, 100, 100});
  EXPECT_EQ(DamageProfile_Total(&p), 12);
  EXPECT_EQ(DamageProfile_Total(&AmmoTemplates[17].Profiles[0]), 350);
}

// Integer arithmetic: 21 * 5000 / 160 is 656, with the fraction dropped. A mass of zero or below
// yields 0, which also keeps the division from running with a zero divisor.
TEST(DamagePush, NoPushWithoutMass) {
  EXPECT_EQ(Damage_PushFromMass(21, 160), 21 * 5000 / 160);
  EXPECT_EQ(Damage_PushFromMass(21, 0), 0);
  EXPECT_EQ(Damage_PushFromMass(21, -5), 0);
}

// --------------------------------------------------------- handler records

struct HandlerCall {
  StrategyBlock* target;
  // The pointers are kept as the handler received them, without copying what they point at. They
  // can be compared with the test's own objects, but must not be followed once those are gone.
  const DamageProfile* profile;
  Fixed multiplier;
  uint32_t report;
  HModelSection* section;
  const Vector* direction;
  const Vector* hitPoint;
  DisplayBlock* piece;
};
// Filled by RecordHandler and shared by all the tests here. SetUp empties it, and a test that
// loops over cases must empty it again before each one, because the checks read Calls[0] and the
// size.
std::vector<HandlerCall> Calls;

void RecordHandler(StrategyBlock* sb, const DamageProfile* p, Fixed m, uint32_t report, HModelSection* section,
                   const Vector* direction, const Vector* hitPoint, DisplayBlock* piece) {
  Calls.push_back({sb, p, m, report, section, direction, hitPoint, piece});
}

// Puts RecordHandler in place of the behaviours' own damage handlers, so a test sees whether a
// handler ran and with which arguments, while the health arithmetic stays the real one.
class DamageWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    Calls.clear();
    NetGame = NetGameState{};
    PlayerStatusPtr = nullptr;
    // Every row gets the recorder, including types that are expected not to have a handler run,
    // such as 12. When no call is recorded for such a type, the choice was made by the damage code
    // and not by an empty row.
    for (int type = 1; type <= MaxBehaviourType; ++type) BehaviourTable[type].Damage = RecordHandler;
  }
  void TearDown() override {
    // Tests point this at a PlayerStatus on their own stack, which is gone by now.
    PlayerStatusPtr = nullptr;
    NetGame = NetGameState{};
    // SectionDamage swaps this hook for its own recorder. Putting the real function back here
    // keeps the recorder from leaking into later tests.
    HModel_FragmentHierarchy = Debris_FragmentHierarchy;
    ObjectWorld::TearDown();
  }
  // The defaults make losses easy to read. Most tests pair them with amount 4, which ignores
  // armour and takes exactly its number from health: a hit of 10 leaves 90.
  StrategyBlock* Target(int type, Fixed health = F(100), Fixed armour = 0) {
    StrategyBlock* sb = MakeObject(type);
    sb->Damage = {health, armour, 0, 0};
    return sb;
  }
};

// ------------------------------------------------------------ whole objects

TEST_F(DamageWorld, IgnoredTargetsLoseNothingAndRunNoHandler) {
  PlayerStatus status{};
  PlayerStatusPtr = &status;
  const DamageProfile hit = Amounts({0, 0, 0, 0, 10});
  struct Case {
    const char* name;
    int type;
    int id;
    bool explosive;
    // Anything above zero protects: one case uses a raw 1, the smallest fixed-point step.
    Fixed spawnProtection;
    bool ignored;
  } cases[] = {
      {"pheromone source", 66, 0, false, 0, true},
      {"Vorrak hit by id 17", 7, 17, false, 0, true},
      {"Vorrak hit by id 16", 7, 16, false, 0, false},
      {"explosive prop hit by id 25", 39, 25, true, 0, true},
      {"plain prop hit by id 25", 39, 25, false, 0, false},
      {"spawn-protected player", 1, 0, false, ONE_FIXED, true},
      {"spawn-protected player variant", 3, 0, false, 1, true},
      {"unprotected player", 1, 0, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calls.clear();
    status.SpawnProtection = c.spawnProtection;
    StrategyBlock* sb = Target(c.type);
    InanimateData prop{};
    prop.ExplosionKind = c.explosive ? 1 : 0;
    // Only type 39 gets data. Its ExplosionKind separates the two props hit by id 25: the
    // explosive one is spared, the plain one is not.
    if (c.type == 39) sb->DataPtr = &prop;
    DamageProfile p = hit;
    p.Id = c.id;
    Damage_ToObject(sb, &p, ONE_FIXED, nullptr);
    // Compares in both directions, so a case fails if an ignored target loses health and also if a
    // target that should be hurt does not.
    EXPECT_EQ(sb->Damage.Health == F(100), c.ignored);
    EXPECT_EQ(Calls.empty(), c.ignored);
    // prop ends with this iteration, so the object must not go on pointing at it.
    sb->DataPtr = nullptr;
  }
}

TEST_F(DamageWorld, TeamMatesAreSparedByGameTypeAndSpecies) {
  struct Case {
    // The attacker's side is read from the profile id, since nothing else about the attacker is
    // passed in. In these cases ids 0 and 64 go with species 0, id 14 with species 1, and ids 19
    // and 58 with species 2. Ids 1 and 65 spare nobody.
    int gameType, species, id;
    bool hurts;
  } cases[] = {
      {1, 0, 0, false},  {1, 1, 0, true},   {4, 1, 0, false},  {1, 1, 14, false}, {1, 0, 14, true},
      {4, 0, 14, false}, {1, 2, 19, false}, {4, 0, 19, true},  {1, 0, 64, false}, {1, 0, 65, true},
      {1, 0, 1, true},   {2, 0, 0, true},   {4, 2, 0, true},   {1, 2, 58, false},
  };
  Kez.NetworkMode = 1;
  NetGame.NoTeamDamage = 1;
  // Game type 1 spares a player hit by an id of the same species. Game type 4 treats species 0 and
  // 1 as one side against species 2, so id 14 spares species 0 there but hurts it in type 1. Game
  // type 2 spares nobody even with the switch on.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "game type " << c.gameType << " species " << c.species << " id " << c.id);
    NetGame.GameType = c.gameType;
    Kez.PlayerSpecies = c.species;
    StrategyBlock* player = Target(1);
    const DamageProfile p = Amounts({0, 0, 0, 0, 10}, 0, c.id);
    Damage_ToObject(player, &p, ONE_FIXED, nullptr);
    EXPECT_EQ(player->Damage.Health < F(100), c.hurts);
  }
  // The switch off, everyone hurts everyone.
  NetGame.NoTeamDamage = 0;
  NetGame.GameType = 1;
  // The same game type, species and id as the first row above, which was spared, so only the
  // switch can account for the damage.
  Kez.PlayerSpecies = 0;
  StrategyBlock* player = Target(1);
  const DamageProfile rifle = Amounts({0, 0, 0, 0, 10}, 0, 0);
  Damage_ToObject(player, &rifle, ONE_FIXED, nullptr);
  EXPECT_LT(player->Damage.Health, F(100));
}

TEST_F(DamageWorld, HandlersGetTheDirectionWhereTheirRowSaysSo) {
  const Vector dir = {0, 0, ONE_FIXED};
  const DamageProfile p = Amounts({0, 0, 0, 0, 1});
  struct Case {
    int type;
    bool called, direction;
  } cases[] = {{2, true, true},   {4, true, true},  {5, true, true},  {6, true, false}, {9, true, true},
               {19, true, true},  {39, true, false}, {54, true, false}, {57, true, true}, {60, true, false},
               {68, true, false}, {12, false, false}, {70, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Calls.clear();
    StrategyBlock* sb = Target(c.type);
    Damage_ToObject(sb, &p, ONE_FIXED, &dir);
    EXPECT_EQ(sb->Damage.Health, F(99));  // the arithmetic runs with or without a handler
    // An ASSERT, because the lines below index Calls[0] and must not run on an empty list.
    ASSERT_EQ(Calls.size(), c.called ? 1u : 0u);
    if (!c.called) continue;
    EXPECT_EQ(Calls[0].target, sb);
    EXPECT_EQ(Calls[0].multiplier, ONE_FIXED);
    // Checks identity, not value: the handler gets the caller's own vector, or null when its
    // type's row takes no direction.
    EXPECT_EQ(Calls[0].direction, c.direction ? &dir : nullptr);
    EXPECT_EQ(Calls[0].section, nullptr);
    EXPECT_EQ(Calls[0].report, 0u);
  }
}

// Three targets that leave the usual path. A ghost runs its handler but keeps its health here. A
// type 27 projectile has its fuse set to 0 and runs no handler. A negative multiplier stops the
// hit before either health or handler is touched.
TEST_F(DamageWorld, GhostsForwardShotProjectilesGoOffNegativeMultipliersDoNothing) {
  const DamageProfile p = Amounts({0, 0, 0, 0, 10});
  StrategyBlock* ghost = Target(40);
  Damage_ToObject(ghost, &p, ONE_FIXED, nullptr);
  EXPECT_EQ(ghost->Damage.Health, F(100));
  EXPECT_EQ(Calls.size(), 1u);

  Calls.clear();
  StrategyBlock* grenade = Target(27);
  Fixed fuse = F(2);
  // The fuse is written at the very start of the projectile's data, which is why a bare Fixed is
  // enough here. It would no longer be if the damage code used another field of that block.
  grenade->DataPtr = &fuse;
  Damage_ToObject(grenade, &p, ONE_FIXED, nullptr);
  EXPECT_EQ(fuse, 0);
  EXPECT_TRUE(Calls.empty());
  grenade->DataPtr = nullptr;

  StrategyBlock* marine = Target(9);
  Damage_ToObject(marine, &p, -ONE_FIXED, nullptr);
  // INT32_MIN has no positive counterpart in 32 bits, so code that negated the multiplier before
  // testing its sign would overflow on it.
  Damage_ToObject(marine, &p, INT32_MIN, nullptr);
  EXPECT_EQ(marine->Damage.Health, F(100));
  EXPECT_TRUE(Calls.empty());
}

// ------------------------------------------------------------------ sections

class SectionDamage : public DamageWorld {
 protected:
  // "pelvis" (root) with "chest" -> "arm" -> "hand".
  SectionDamage()
      : model_({{"pelvis", -1, {}}, {"chest", 0, {}}, {"arm", 1, {}}, {"hand", 2, {}}}) {}
  void SetUp() override {
    DamageWorld::SetUp();
    Particles_Reset();
    attached_ = std::make_unique<AttachedModel>(model_.root());
    // Must follow the base SetUp and is undone by the base TearDown. From here a cut is only
    // counted and no real fragment is made.
    HModel_FragmentHierarchy = RecordCut;
    Cuts = 0;
  }
  void TearDown() override {
    // The attached model goes before the base class takes down the object world, the reverse of
    // the order in SetUp.
    attached_.reset();
    DamageWorld::TearDown();
  }
  HModelSection* Section(const char* name, uint32_t flags, Fixed health = F(10), Fixed armour = 0) {
    HModelSection* s = attached_->Section(name);
    // The flags live in the template, not in the section, so they stay until the next call for the
    // same name. Health and armour are set again each time, which lets a loop destroy the same
    // section over and over.
    s->Template->Flags = flags;
    s->Health = health;
    s->Armour = armour;
    return s;
  }
  static DisplayBlock* RecordCut(StrategyBlock*, HModelSection* s, const Vector*, const Matrix*, uint32_t* report,
                                 int shift) {
    ++Cuts;
    EXPECT_EQ(shift, 3);
    // Passes on flag 0x02 and bits 16 to 25 of the section, as a cut's report. A section with
    // flags 0x12 therefore reports 0x02, which is how the tests get a report that isn't zero.
    if (report) *report |= s->Template->Flags & 0x3ff0002;
    return &Piece;
  }
  // Static because the hook is a plain function pointer and RecordCut has no fixture object to
  // reach. Being static it also outlives a test, so SetUp and the looping tests zero it.
  static int Cuts;
  static DisplayBlock Piece;
  ModelTemplates model_;
  std::unique_ptr<AttachedModel> attached_;
};
int SectionDamage::Cuts = 0;
DisplayBlock SectionDamage::Piece = {};

// The hit of 3 takes the chest from 10 to 7 and the object from 50 to 47, leaving the object's
// armour alone. Flag 0x100 on the arm breaks that link: the arm drops to 7 and the object stays at
// 47.
TEST_F(SectionDamage, TheObjectLosesWhatTheSectionLostUnlessSpared) {
  const DamageProfile p = Amounts({0, 0, 0, 0, 3});
  StrategyBlock* sb = Target(9, F(50), F(7));
  HModelSection* chest = Section("chest", 0x04);
  EXPECT_EQ(Damage_ToSection(&attached_->controller, sb, &p, ONE_FIXED, chest, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(chest->Health, F(7));
  EXPECT_EQ(sb->Damage.Health, F(47));
  EXPECT_EQ(sb->Damage.Armour, F(7));

  HModelSection* arm = Section("arm", 0x104);
  Damage_ToSection(&attached_->controller, sb, &p, ONE_FIXED, arm, nullptr, nullptr, 0);
  EXPECT_EQ(arm->Health, F(7));
  EXPECT_EQ(sb->Damage.Health, F(47));

  // 0x4000 hands the whole hit to the parent.
  HModelSection* hand = Section("hand", 0x4004);
  Damage_ToSection(&attached_->controller, sb, &p, ONE_FIXED, hand, nullptr, nullptr, 0);
  EXPECT_EQ(hand->Health, F(10));
  EXPECT_EQ(arm->Health, F(4));
  // One handler call for each of the three hits. The last names the arm although the hand was
  // struck, so the handler sees the section that really took the damage.
  ASSERT_EQ(Calls.size(), 3u);
  EXPECT_EQ(Calls[2].section, arm);
}

// Each hit of 50 destroys a section with 10 health. It is then cut if it has flag 0x10, if the
// profile total is over the threshold, or if the sever level is at least 1. Flag 0x1000 resists
// all of these except level 3, and 0x04 or 0x800 forbids the cut whatever else is set. Flag 0x02
// makes the section vital: the object dies whether or not the cut happens.
TEST_F(SectionDamage, DestroyedSectionsAreCutByTheRulesOrKillWhenVital) {
  // Amount 4 only: a total of 0, which never exceeds the threshold of 0.
  const DamageProfile kill = Amounts({0, 0, 0, 0, 50});
  const DamageProfile totalled = Amounts({0, 0, 50});
  struct Case {
    const char* name;
    uint32_t flags;
    uint32_t sever;
    bool total;
    bool cut;
    bool dies;
  } cases[] = {
      {"0x10 is cut", 0x10, 0, false, true, false},
      {"0x10 resisting", 0x1010, 0, false, false, false},
      {"total over the threshold", 0, 0, true, true, false},
      {"total over the threshold, resisting", 0x1000, 0, true, false, false},
      {"sever level 3 beats resisting", 0x1000, 3, false, true, false},
      {"sever level 1", 0, 1, false, true, false},
      {"sever level 2 resisted", 0x1000, 2, false, false, false},
      {"never cut (0x04)", 0x14, 3, true, false, false},
      {"never cut (0x800)", 0x810, 3, true, false, false},
      {"sever level 0, nothing else", 0, 0, false, false, false},
      {"vital and uncut", 0x06, 3, false, false, true},
      {"vital and cut", 0x12, 0, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calls.clear();
    Cuts = 0;
    StrategyBlock* sb = Target(4, F(100));  // an Ozrak's handler is given the piece
    HModelSection* arm = Section("arm", c.flags);
    DamageProfile p = c.total ? totalled : kill;
    // The sever level is a two-bit number in bits 3 and 4 of EffectBits, so level 3 becomes 0x18.
    p.EffectBits = c.sever << 3;
    DisplayBlock* piece = Damage_ToSection(&attached_->controller, sb, &p, ONE_FIXED, arm, nullptr, nullptr, 0);
    EXPECT_EQ(Cuts, c.cut ? 1 : 0);
    EXPECT_EQ(piece, c.cut ? &Piece : nullptr);
    // The object starts at 100 and the hit is 50, or 55 for the totalled profile, so damage alone
    // cannot bring it to 0. Only the rule for vital sections can.
    EXPECT_EQ(sb->Damage.Health == 0, c.dies);
    ASSERT_EQ(Calls.size(), 1u);
    // The must-die bit comes with the report of a cut. When a vital section is destroyed uncut the
    // object still dies, but the handler does not find the bit set.
    EXPECT_EQ(Calls[0].report & SeverReport_MustDie, c.cut && c.dies ? SeverReport_MustDie : 0u);
    EXPECT_EQ(Calls[0].piece, piece);
    EXPECT_EQ(Calls[0].section, arm);
  }
}

// Flags 0x12 would normally give a cut. With Effect_BlowApart nothing is cut and no piece is
// returned, yet the vital chest still kills the object and the handler learns of it through the
// report.
TEST_F(SectionDamage, BlowApartReportsWhetherTheObjectDies) {
  StrategyBlock* sb = Target(4, F(100));
  HModelSection* chest = Section("chest", 0x12);
  const DamageProfile p = Amounts({0, 0, 0, 0, 50}, Effect_BlowApart);
  EXPECT_EQ(Damage_ToSection(&attached_->controller, sb, &p, ONE_FIXED, chest, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(Cuts, 0);
  EXPECT_EQ(sb->Damage.Health, 0);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].report & SeverReport_MustDie, SeverReport_MustDie);
}

// The count is the whole part of the multiplier: 2.5 gives 2 and 0.9 gives none. It also needs
// both the bleeding effect and a direction, so the last two cases give none at a multiplier of 3.
TEST_F(SectionDamage, BloodSpraysOneParticlePerWholeUnit) {
  const Vector dir = {0, 0, 1000};
  StrategyBlock* sb = Target(9, F(1000));
  // 500 health outlasts all four hits, about 9.4 in total, so no case destroys the section.
  HModelSection* chest = Section("chest", 0x24, F(500));
  struct Case {
    Fixed multiplier;
    uint32_t bits;
    const Vector* direction;
    int particles;
  } cases[] = {{F(2.5), Effect_Bleeds, &dir, 2}, {F(0.9), Effect_Bleeds, &dir, 0}, {F(3), 0, &dir, 0},
               {F(3), Effect_Bleeds, nullptr, 0}};
  for (const Case& c : cases) {
    Particles_Reset();
    const DamageProfile p = Amounts({0, 0, 0, 0, 1}, c.bits);
    Damage_ToSection(&attached_->controller, sb, &p, c.multiplier, chest, c.direction, nullptr, 0);
    EXPECT_EQ(NumActiveParticles, c.particles);
  }
}

TEST_F(SectionDamage, HandlerArgumentsFollowTheTypeRow) {
  const Vector dir = {0, 0, ONE_FIXED}, at = {1, 2, 3};
  const DamageProfile p = Amounts({0, 0, 0, 0, 50});
  struct Case {
    int type;
    bool report, section, direction, hitPoint, piece;
  } cases[] = {
      {1, false, false, true, false, false}, {4, true, true, true, false, true},  {5, false, true, true, true, false},
      {6, false, false, false, false, false}, {7, false, true, true, false, false}, {8, true, false, true, false, false},
      {10, true, true, true, false, false},  {19, true, false, true, false, false}, {57, true, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Calls.clear();
    StrategyBlock* sb = Target(c.type);
    // Destroyed, cut and vital, so a report and a piece exist for every type in the table. A null
    // or zero argument then means that the type's row leaves it out, not that there was nothing to
    // pass.
    HModelSection* hand = Section("hand", 0x12);
    Damage_ToSection(&attached_->controller, sb, &p, ONE_FIXED, hand, &dir, &at, 0);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].report != 0, c.report);
    EXPECT_EQ(Calls[0].section, c.section ? hand : nullptr);
    EXPECT_EQ(Calls[0].direction, c.direction ? &dir : nullptr);
    EXPECT_EQ(Calls[0].hitPoint, c.hitPoint ? &at : nullptr);
    EXPECT_EQ(Calls[0].piece, c.piece ? &Piece : nullptr);
  }
  // Types 54, 60 and 68 do run a handler when the whole object is hit, but not for a hit on a
  // section.
  for (int type : {54, 60, 68, 27}) {
    Calls.clear();
    Damage_ToSection(&attached_->controller, Target(type), &p, ONE_FIXED, Section("hand", 0x04), &dir, &at, 0);
    EXPECT_TRUE(Calls.empty()) << type;
  }
}

// The last argument tells a local hit from one received over the network. Locally a ghost's
// section keeps its 10 health and the handler gets the section. With 1 passed the same hit of 5 is
// applied, leaving 5.
TEST_F(SectionDamage, GhostsAndProtectedTargetsTakeNothingHere) {
  const DamageProfile p = Amounts({0, 0, 0, 0, 5});
  HModelSection* chest = Section("chest", 0x04);
  StrategyBlock* ghost = Target(40);
  Damage_ToSection(&attached_->controller, ghost, &p, ONE_FIXED, chest, nullptr, nullptr, 0);
  EXPECT_EQ(chest->Health, F(10));
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].section, chest);
  // A received message applies to the ghost's model.
  Damage_ToSection(&attached_->controller, ghost, &p, ONE_FIXED, chest, nullptr, nullptr, 1);
  EXPECT_EQ(chest->Health, F(5));

  Damage_ToSection(&attached_->controller, Target(66), &p, ONE_FIXED, chest, nullptr, nullptr, 0);
  Damage_ToSection(&attached_->controller, Target(9), &p, -F(3), chest, nullptr, nullptr, 0);
  // Still the 5 left by the received hit: neither the ignored type 66 nor the negative multiplier
  // took anything.
  EXPECT_EQ(chest->Health, F(5));
}

// --------------------------------------------------------------- blood, heal

TEST_F(DamageWorld, BloodKindsByTypeFormerTypeAndAndroid) {
  // No object gives the same kind, 40, as types with no special blood of their own, such as 39.
  EXPECT_EQ(Object_BloodKind(nullptr), 40);
  struct Plain {
    int type, kind;
  } plain[] = {{4, 1}, {5, 1}, {9, 2}, {10, 2}, {8, 20}, {19, 20}, {7, 0}, {1, 40}, {39, 40}, {23, 2}};
  for (const Plain& c : plain) EXPECT_EQ(Object_BloodKind(Target(c.type)), c.kind) << c.type;

  MarineStatus marine{};
  marine.Android = 1;
  StrategyBlock* android = Target(10);
  android->DataPtr = &marine;
  EXPECT_EQ(Object_BloodKind(android), 3);
  android->DataPtr = nullptr;

  ModelFragmentStatus fragment{};
  fragment.Synthetic = 1;
  StrategyBlock* piece = Target(23);
  piece->DataPtr = &fragment;
  EXPECT_EQ(Object_BloodKind(piece), 3);
  piece->DataPtr = nullptr;

  // An impaled piece bleeds as the creature it came from.
  SpearData spear{};
  StrategyBlock* impaled = Target(32);
  impaled->DataPtr = &spear;
  EXPECT_EQ(Object_BloodKind(impaled), 2);
  spear.Android = 1;
  EXPECT_EQ(Object_BloodKind(impaled), 3);
  impaled->DataPtr = nullptr;

  struct Former {
    // The type the corpse had when alive. The answer can differ from that of the live object: type
    // 1 gives 40 itself, but its corpse gives 2.
    int kind;
    bool synthetic;
    int blood;
  } corpses[] = {{1, false, 2}, {9, true, 3}, {10, false, 2}, {2, false, 0}, {7, false, 0}, {3, false, 1},
                 {4, false, 1}, {5, false, 1}, {8, false, 20}, {19, false, 20}, {6, false, 40}};
  for (const Former& c : corpses) {
    CorpseStatus corpse{};
    corpse.Kind = c.kind;
    corpse.Synthetic = c.synthetic;
    StrategyBlock* sb = Target(57);
    sb->DataPtr = &corpse;
    EXPECT_EQ(Object_BloodKind(sb), c.blood) << "corpse of " << c.kind;
    sb->DataPtr = nullptr;
  }

  struct Remote {
    // kind is the type of the object the ghost mirrors. When that is 57, a corpse, subKind2 says
    // what it was in life and decides the blood; for the other kinds it is left at 0.
    int kind, subKind2, blood;
  } ghosts[] = {{1, 0, 2}, {9, 0, 2}, {2, 0, 0}, {3, 0, 1}, {4, 0, 1}, {19, 0, 20}, {39, 0, 40},
                {57, 1, 2}, {57, 2, 0}, {57, 4, 1}, {57, 8, 20}, {57, 6, 40}};
  for (const Remote& c : ghosts) {
    NetGhostData ghost{};
    ghost.Kind = c.kind;
    ghost.SubKind2 = c.subKind2;
    StrategyBlock* sb = Target(40);
    sb->DataPtr = &ghost;
    EXPECT_EQ(Object_BloodKind(sb), c.blood) << "ghost " << c.kind << "/" << c.subKind2;
    sb->DataPtr = nullptr;
  }
}

// The gain is 5, 2, 1 and 0 for difficulties 0 to 3, and an unknown difficulty such as 7 heals 2,
// like difficulty 1. The cap limits the gain without lowering health already above it: 178 + 5
// stops at 180, while 200 stays 200.
TEST_F(DamageWorld, HealOnStrikeByDifficultyCappedAt180) {
  PlayerStatus status{};
  PlayerStatusPtr = &status;
  StrategyBlock* player = Target(1);
  DisplayBlock block{};
  block.Strategy = player;
  // The heal takes no argument and finds the player through this global and its Strategy pointer,
  // so both must be set before the call.
  PlayerDisplayBlock = &block;
  struct Case {
    int difficulty;
    Fixed before, after;
  } cases[] = {{0, F(50), F(55)},   {1, F(50), F(52)},   {2, F(50), F(51)},  {3, F(50), F(50)},
               {7, F(50), F(52)},   {0, F(178), F(180)}, {1, F(200), F(200)}};
  for (const Case& c : cases) {
    Kez.Difficulty = c.difficulty;
    player->Damage.Health = c.before;
    Player_HealOnStrike();
    EXPECT_EQ(player->Damage.Health, c.after) << c.difficulty;
    // Health is held twice, in the object and in the player status, and the heal must leave the
    // two equal.
    EXPECT_EQ(status.Health, c.after);
  }
  // block is on this test's stack, so the global must not keep pointing at it.
  PlayerDisplayBlock = nullptr;
}

}  // namespace
