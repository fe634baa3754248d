// A hurt human NPC: the hit reaction by struck section, the death kind of a
// blow, acid, suspicion of the shooter, an android's lost arms, burning,
// death with its witnesses, and the kills counted.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/dblocks.h"
#include "kez/damage.h"
#include "kez/gameflow.h"
#include "kez/hmodel.h"
#include "kez/player.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "npc/bh_marin.h"
#include "npc/bh_marin_damage.h"
#include "npc/marine_weapons.h"
#include "npc/npc_common.h"
#include "npc/squad.h"
#include "platform/frametimer.h"
#include "support/marine_fixture.h"
#include "support/npc_world.h"

namespace marine_damage_test {

using npc_test::NpcTestWorld;

// Hurts human NPCs by calling the damage code directly and reads the results from their status,
// the global Squad and LevelStats. Level() makes a far NPC and Near() gives it a full model as
// well, which matters because a far one is simply removed when hit. Most tests run a table of
// cases in one world, so each pass resets health, state or squad before the next blow.
class MarineDamageTest : public npc_test::MarineFixture {
 protected:
  void BuildRooms(NpcTestWorld& world) override {
    world.AddRoom({0, 0, 0}, {40000, 3000, 40000});
    // The room has to see itself, or a witness standing in it would not notice a death there.
    world.Sees(1, 1);
    world.Build();
  }
  void SetUp() override {
    MarineFixture::SetUp();
    MarineSquad_InitForLevel();
    // FrameTime is a global outside the fixture's world, so the old value is kept and put back.
    // 2184 is about a thirtieth of a second.
    savedFrameTime_ = FrameTime;
    FrameTime = 2184;
  }
  void TearDown() override {
    FrameTime = savedFrameTime_;
    // The kill test adds a player to the world. Clearing the pointers before the world goes keeps
    // the next test from finding a player that no longer exists.
    PlayerStatusPtr = nullptr;
    PlayerDisplayBlock = nullptr;
    MarineSquad_InitForLevel();
    MarineFixture::TearDown();
  }
  // A near NPC of the row at the point facing +z.
  StrategyBlock* Near(int32_t row, Vector at = {0, 0, 0}, const char* name = "MA000001") {
    StrategyBlock* sb = Level(row, at, 1, name);
    // A failed Level() is passed on as null, which is why callers assert on the result before they
    // use it.
    if (sb) Marine_MakeNear(sb);
    return sb;
  }

 private:
  Fixed savedFrameTime_ = 0;
};

// The first group holds the damage by type, then come the effect kind and the ammunition number.
// This one does 10 in the third slot; Acid does 10 in the last.
constexpr DamageProfile Bullet = {{0, 0, 10, 0, 0, 0}, 0, 1};
constexpr DamageProfile Acid = {{0, 0, 0, 0, 0, 10}, 0, 2};

TEST_F(MarineDamageTest, TheHitReactionFollowsTheStruckSectionAndSide) {
  // The limb rows are the pelvis flags 0x40A plus one higher bit for the part, and without such a
  // bit the body reaction is taken. A subtype has meaning only together with the stance: 12 is the
  // left thigh from the front when standing, but the head from behind when crouched.
  struct Case {
    const char* section;  // the human model's flags for it
    uint32_t flags;
    int front, crouched, subtype;
  } cases[] = {
      {"head", 0x1000012, 1, 0, 18}, {"head", 0x1000012, 0, 0, 19}, {"head", 0x1000012, 1, 1, 11},
      {"head", 0x1000012, 0, 1, 12}, {"Lthigh", 0x4040A, 0, 1, 6},  {"Lthigh", 0x4040A, 1, 0, 12},
      {"Rthigh", 0x8040A, 1, 0, 13}, {"Rthigh", 0x8040A, 0, 1, 5},  {"Rpalm", 0x80040A, 1, 0, 15},
      {"Rpalm", 0x80040A, 0, 1, 7},  {"Lpalm", 0x40040A, 1, 0, 14}, {"Lpalm", 0x40040A, 0, 0, 15},
      {"Lbicep", 0x1040A, 1, 0, 14}, {"pelvis", 0x40A, 1, 0, 16},   {"pelvis", 0x40A, 0, 0, 17},
      {"pelvis", 0x40A, 1, 1, 9},    {"pelvis", 0x40A, 0, 1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.section << " front " << c.front << " crouched " << c.crouched);
    // Only the flags are filled in, as the reaction is chosen from them and not from the section's
    // name.
    HModelSectionTemplate t{};
    t.Flags = c.flags;
    HModelSection s{};
    s.Template = &t;
    EXPECT_EQ(Marine_HitReactionSubtype(&s, c.front, c.crouched), c.subtype);
  }
  // With no section known the NPC reacts as if struck in the pelvis, with the same four numbers as
  // in the table.
  for (int crouched : {0, 1}) {
    EXPECT_EQ(Marine_HitReactionSubtype(nullptr, 1, crouched), crouched ? 9 : 16);
    EXPECT_EQ(Marine_HitReactionSubtype(nullptr, 0, crouched), crouched ? 10 : 17);
  }
}

TEST_F(MarineDamageTest, TheDeathKindComesFromTheBlowsWeightAndEffect) {
  // An effect of 1 needs a total above 20 and yields a blow of half the multiplier. An effect of 0
  // needs more than 60 and a multiplier of at least 2.0, and yields -0.25. The two thresholds are
  // tested from both sides: 20 against 21, 60 against 61.
  struct Case {
    const char* what;
    uint32_t effect;
    int16_t total;
    Fixed multiplier;
    int kind;
    Fixed blow;
  } cases[] = {
      {"a blast above 20", 1, 21, ONE_FIXED, 2, ONE_FIXED / 2},
      {"a blast of 20", 1, 20, ONE_FIXED, 0, 0},
      {"a blast's multiplier of 3.0 counts as 1.0", 1, 21, 3 * ONE_FIXED, 2, ONE_FIXED / 2},
      {"a blast's multiplier of 2.0 counts as nothing", 1, 21, 2 * ONE_FIXED, 0, 0},
      {"a heavy fast hit", 0, 61, 2 * ONE_FIXED, 2, -ONE_FIXED / 4},
      {"a hit of 60", 0, 60, 2 * ONE_FIXED, 0, 0},
      {"a heavy hit below 2.0", 0, 61, 2 * ONE_FIXED - 1, 0, 0},
      {"effect kind 2", 2, 1, ONE_FIXED, 3, ONE_FIXED},
      {"effect kind 6", 6, 1, ONE_FIXED, 3, ONE_FIXED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DamageProfile p{{c.total, 0, 0, 0, 0, 0}, c.effect, 1};
    // A value that no case expects shows that the blow is written even when it is zero.
    Fixed blow = 12345;
    EXPECT_EQ(Marine_DeathKind(&p, c.multiplier, &blow), c.kind);
    EXPECT_EQ(blow, c.blow);
  }
}

TEST_F(MarineDamageTest, AFarNpcIsRemovedAtOnce) {
  StrategyBlock* sb = Level(0);
  ASSERT_NE(sb, nullptr);
  // Health is still above zero: a far NPC goes on any hit, not just a deadly one. The block stays
  // a marine until the frame ends, and the squad is not alerted.
  sb->Damage.Health = 5 * ONE_FIXED;
  Marine_OnDamage(sb, &Bullet, ONE_FIXED, 0, nullptr, nullptr);
  EXPECT_TRUE(sb->ObjectFlags & ObFlag_DestroyAtFrameEnd);
  EXPECT_EQ(sb->BehaviourType, 9);
  EXPECT_EQ(Squad.AlertStatus, 0);
}

TEST_F(MarineDamageTest, AHitLeavesSuspicionBackAlongTheLineOfFire) {
  StrategyBlock* sb = Near(0, {1000, 0, 1000});
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  // The direction is the way the shot travels, so the suspect point lies 2048 back against it: a
  // shot along +z puts it at z 1000 - 2048 = -1048. Without a direction the point is taken 2000
  // behind the NPC, which faces +z.
  struct Case {
    const char* what;
    bool hasDirection;
    Vector direction;
    Vector suspect;
  } cases[] = {
      {"from behind", true, {0, 0, ONE_FIXED}, {1000, 0, 1000 - 2048}},
      {"from the side", true, {-ONE_FIXED, 0, 0}, {1000 + 2048, 0, 1000}},
      {"no direction", false, {}, {1000, 0, 1000 - 2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sb->Damage.Health = 5 * ONE_FIXED;
    // Any pointer that is not null will do here; it is set so that its clearing can be seen.
    m->Target = sb;
    // Resets the alert raised by the case before, so each hit has to raise it to 3 by itself.
    MarineSquad_InitForLevel();
    Marine_OnDamage(sb, &Bullet, ONE_FIXED, 0, nullptr, c.hasDirection ? &c.direction : nullptr);
    EXPECT_EQ(m->Target, nullptr);
    EXPECT_EQ(m->Suspicion, 10 * ONE_FIXED);
    EXPECT_EQ(m->SuspectPoint.x, c.suspect.x);
    EXPECT_EQ(m->SuspectPoint.z, c.suspect.z);
    EXPECT_EQ(Squad.AlertStatus, 3);
    EXPECT_EQ(Squad.AlertZone, w.Room(1)->AIModulePtr);
    EXPECT_EQ(m->State, MarineState_Approach);
  }
}

TEST_F(MarineDamageTest, AcidAloneSendsAStandingNpcAwayFromTheSplash) {
  StrategyBlock* sb = Near(0, {1000, 0, 1000});
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  // The NPC flees 1024 in the direction the hit travels, with its height removed: from z 1000 a
  // hit of (0, -0.5, 1) leads to z 2024 at the same y. Lacking a direction it steps 1024 to its
  // side, which is +x when it faces +z. Firing and reloading are not broken off for acid.
  struct Case {
    const char* what;
    const DamageProfile* profile;
    int32_t state;
    bool hasDirection;
    Vector direction;
    bool flees;
    Vector point;
  } cases[] = {
      {"along the hit", &Acid, MarineState_Wait, true, {ONE_FIXED, 0, 0}, true, {1000 + 1024, 0, 1000}},
      {"a climbing hit made level", &Acid, MarineState_Approach, true, {0, -ONE_FIXED / 2, ONE_FIXED}, true,
       {1000, 0, 1000 + 1024}},
      {"no direction: its side", &Acid, MarineState_Wait, false, {}, true, {1000 + 1024, 0, 1000}},
      {"while firing", &Acid, MarineState_Firing, true, {ONE_FIXED, 0, 0}, false, {}},
      {"while reloading", &Acid, MarineState_Reloading, true, {ONE_FIXED, 0, 0}, false, {}},
      {"a bullet", &Bullet, MarineState_Wait, true, {ONE_FIXED, 0, 0}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sb->Damage.Health = 5 * ONE_FIXED;
    m->State = c.state;
    // A burst in progress must be dropped on fleeing, so the count starts above zero.
    m->BurstRounds = 3;
    Marine_OnDamage(sb, c.profile, ONE_FIXED, 0, nullptr, c.hasDirection ? &c.direction : nullptr);
    if (!c.flees) {
      EXPECT_EQ(m->State, c.state);
      continue;
    }
    EXPECT_EQ(m->State, MarineState_AcidAvoidance);
    EXPECT_EQ(m->PreviousState, c.state);
    EXPECT_EQ(m->StateTimer, ONE_FIXED);
    EXPECT_EQ(m->BurstRounds, 0);
    // Two units of slack allow for rounding in the fixed-point direction.
    EXPECT_NEAR(m->Route.Point.x, c.point.x, 2);
    EXPECT_NEAR(m->Route.Point.y, c.point.y, 2);
    EXPECT_NEAR(m->Route.Point.z, c.point.z, 2);
  }
}

TEST_F(MarineDamageTest, AnAndroidCarriesOnWithOneArmAndDiesWithoutBoth) {
  // Bits 22 and 23 of the wounds stand for the left and right arm. Losing one swaps weapon row 12
  // for 13 or 14 and sets the next state; losing both is death even with health left, so the row
  // and state of that case are not looked at.
  struct Case {
    const char* what;
    uint32_t wounds;
    int32_t row, state;
    bool dies;
  } cases[] = {
      {"left arm", 1u << 22, 13, MarineState_Wait, false},
      {"right arm", 1u << 23, 14, MarineState_GetWeapon, false},
      {"both arms", 3u << 22, 0, 0, true},
      {"no arm lost", 0, 12, MarineState_Approach, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char name[9];
    // Two letters and six digits fill the eight-byte name, and the ninth byte takes the
    // terminator. The counter keeps names unique among NPCs still in the world.
    std::snprintf(name, sizeof name, "AN%06d", ++n);
    StrategyBlock* sb = Near(12, {0, 0, 0}, name);
    ASSERT_NE(sb, nullptr);
    MarineStatus* m = M(sb);
    ASSERT_EQ(m->Android, 1);
    sb->Damage.Health = 5 * ONE_FIXED;
    Marine_OnDamage(sb, &Bullet, ONE_FIXED, c.wounds, nullptr, nullptr);
    // Leaves before the status is read again, since a block that is no longer a marine need not
    // hold a MarineStatus.
    if (c.dies) {
      EXPECT_NE(sb->BehaviourType, 9);
      continue;
    }
    EXPECT_EQ(m->Weapon->Id, c.row);
    EXPECT_EQ(m->State, c.state);
    StrategyBlock_Destroy(sb);
  }
}

TEST_F(MarineDamageTest, ADeathFrightensWitnessesAndAMilitaryOneLowersMorale) {
  struct Case {
    const char* what;
    int32_t row;
    DamageProfile profile;
    bool blow;
    Fixed fright;
    bool military;
  } cases[] = {
      {"a soldier shot", 0, Bullet, false, 10000, true},
      {"a soldier blown apart", 0, {{0, 0, 10, 0, 0, 0}, 2, 1}, true, 20000, true},
      {"a civilian shot", 6, Bullet, false, 10000, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char name[9];
    std::snprintf(name, sizeof name, "DY%06d", ++n);
    StrategyBlock* dead = Near(c.row, {0, 0, 6000}, name);
    std::snprintf(name, sizeof name, "WI%06d", n);
    // The witness is left far on purpose, so fright must reach NPCs without a full model too.
    StrategyBlock* witness = Level(0, {0, 0, 0}, 1, name);  // far: it sees the room
    ASSERT_NE(dead, nullptr);
    ASSERT_NE(witness, nullptr);
    M(witness)->Courage = ONE_FIXED;
    M(witness)->Suspicion = 0;
    MarineSquad_InitForLevel();
    // Starting from 500 shows that the loss is added to the morale change and does not replace it:
    // a soldier's death leaves 500 - 10000 = -9500.
    Squad.MoraleChange[1] = 500;
    // The damage code expects the health already reduced. The same bullet leaves an NPC with
    // health 5 alive in the tests above, although its profile says 10.
    dead->Damage.Health = 0;
    Marine_OnDamage(dead, &c.profile, ONE_FIXED, 0, nullptr, nullptr);
    EXPECT_NE(dead->BehaviourType, 9);
    // Courage starts at 65536, so a plain death leaves 55536 and one by effect kind 2 leaves
    // 45536.
    EXPECT_EQ(M(witness)->Courage, ONE_FIXED - c.fright);
    EXPECT_EQ(M(witness)->Suspicion, 10 * ONE_FIXED);
    EXPECT_EQ(M(witness)->SuspectPoint.z, 6000);
    EXPECT_EQ(Squad.MoraleChange[1], c.military ? 500 - 10000 : 500);
    EXPECT_EQ(Squad.AlertStatus, c.military ? 3 : 0);
    // Both go before the next case, so an earlier witness or body cannot take part in it.
    StrategyBlock_Destroy(witness);
    StrategyBlock_Destroy(dead);
  }
}

TEST_F(MarineDamageTest, KillsCountByHumanKindUnlessThePlayerIsAMarine) {
  struct Case {
    int32_t row;
    int species;
    int kind;  // -1: nothing counted
  } cases[] = {{0, 1, StatKind_Marine}, {6, 2, StatKind_Civilian}, {12, 1, StatKind_Android}, {0, 0, -1}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " species " << c.species);
    Kez.PlayerSpecies = c.species;
    w.AddPlayer({0, 0, -20000});
    // Kills add up over a level, so without the reset the second case would also see the first
    // one's kill.
    LevelStats_Reset();
    char name[9];
    std::snprintf(name, sizeof name, "KI%06d", ++n);
    StrategyBlock* sb = Near(c.row, {0, 0, 0}, name);
    ASSERT_NE(sb, nullptr);
    sb->Damage.Health = 0;
    Marine_OnDamage(sb, &Bullet, ONE_FIXED, 0, nullptr, nullptr);
    // Checking all ten counters catches a kill entered under a second kind as well as a missing
    // one.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(LevelStats.Kills[k], k == c.kind ? 1 : 0) << k;
    StrategyBlock_Destroy(sb);
  }
}

TEST_F(MarineDamageTest, ABurningSoldierDropsItsWeaponAndRunsButAnAndroidJustBurns) {
  StrategyBlock* sb = Near(0, {0, 0, 0});
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  // Enough health to burn through the whole test, as Marine_Burn() takes some each time.
  sb->Damage.Health = 1000 * ONE_FIXED;
  sb->Damage.Status |= 1;
  EXPECT_EQ(Marine_Burn(sb), 0);
  EXPECT_EQ(m->Mission, MarineMission_OnFire);
  EXPECT_EQ(m->State, MarineState_Wander);
  EXPECT_EQ(m->Speed, 3000);
  EXPECT_EQ(m->Face, MarineFace_BlinkPain);
  EXPECT_EQ(m->MuzzleSection, nullptr);
  EXPECT_EQ(HModel_FindDeltaSequence(&m->Model, "Elevation"), nullptr);
  EXPECT_NEAR(Vector_ApproxLength(&sb->DynPtr->Velocity), 3000, 200);
  // On fire, LastRoundHit is reused for headings: the goal in the upper 16 bits and the current
  // one in the lower. They start out equal.
  EXPECT_EQ(uint32_t(m->LastRoundHit) >> 16, uint32_t(m->LastRoundHit) & 0xffff);

  // The heading turns toward the goal by FrameTime / 2 the shorter way round.
  struct Case {
    // A frame turns by at most 2184 / 2 = 1092 on a circle of 65536. From 65000 to 2000 the short
    // way crosses zero: 65000 + 1092 - 65536 = 556. From 100 to 65000 only 636 remain backwards,
    // less than a step, so it lands on the goal.
    uint32_t current, goal, after;
  } cases[] = {{0, 5000, 1092}, {0, 500, 500}, {100, 65000, 65000}, {65000, 2000, 556}, {3000, 1000, 1908}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " to " << c.goal);
    m->LastRoundHit = int32_t(c.goal << 16 | c.current);
    // A full second on the timer keeps this frame from drawing a new goal, which would upset the
    // check on the upper half.
    m->StateTimer = ONE_FIXED;
    // Clearing the status shows that running on fire sets the burning bit again by itself.
    sb->Damage.Status = 0;
    Marine_NearRunOnFire(sb);
    EXPECT_EQ(uint32_t(m->LastRoundHit) & 0xffff, c.after);
    EXPECT_EQ(uint32_t(m->LastRoundHit) >> 16, c.goal);
    EXPECT_EQ(sb->Damage.Status & 1, 1u);
  }
  // Each second a new goal.
  m->StateTimer = 1000;
  // The frame of 2184 is longer than the 1000 left, so the timer runs out and starts over at one
  // second.
  Marine_NearRunOnFire(sb);
  EXPECT_EQ(m->StateTimer, ONE_FIXED);
  // Burning on keeps the mission.
  EXPECT_EQ(Marine_Burn(sb), 0);
  EXPECT_EQ(m->Mission, MarineMission_OnFire);

  StrategyBlock* android = Near(12, {0, 0, 3000}, "AN000009");
  ASSERT_NE(android, nullptr);
  MarineStatus* a = M(android);
  android->Damage.Health = 1000 * ONE_FIXED;
  android->Damage.Status |= 1;
  // Kept for comparison: an android loses health to the fire but does not change its state or
  // mission.
  const int32_t state = a->State, mission = a->Mission;
  EXPECT_EQ(Marine_Burn(android), 0);
  EXPECT_EQ(a->State, state);
  EXPECT_EQ(a->Mission, mission);
  EXPECT_LT(android->Damage.Health, 1000 * ONE_FIXED);
}

}  // namespace marine_damage_test

namespace marine_damage_test {

// A voice of -1 means no cry. A death blow, a lost head or the android face silences the NPC;
// otherwise burning, shock damage or ammunition 16 picks a special cry, and what is left is the
// plain one.
TEST_F(MarineDamageTest, TheDeathCryFollowsTheBlowAndWhereItStruck) {
  HModelSectionTemplate chestTemplate{};
  // Ammunition 16 is judged by the section's name, so the name is all these templates need. The
  // cast only suits the field's type; the literal must not be written to.
  chestTemplate.SectionName = const_cast<char*>("chest");
  HModelSectionTemplate thighTemplate{};
  thighTemplate.SectionName = const_cast<char*>("Lthigh");
  HModelSection chest{}, thigh{};
  chest.Template = &chestTemplate;
  thigh.Template = &thighTemplate;
  // The damage sits in the fifth slot, which is what marks a death as electrocution.
  const DamageProfile shock = {{0, 0, 0, 0, 8, 0}, 0, 3};
  const DamageProfile round16 = {{0, 0, 10, 0, 0, 0}, 0, 16};
  struct Case {
    const char* what;
    Fixed blow;
    int headIntact;
    int32_t face, mission;
    const DamageProfile* profile;
    HModelSection* section;
    int voice;
  } cases[] = {
      {"a plain death", 0, 1, 0, 1, &Bullet, nullptr, MarineVoice_Dying},
      {"a death blow", ONE_FIXED / 2, 1, 0, 1, &Bullet, nullptr, -1},
      {"no head", 0, 0, 0, 1, &Bullet, nullptr, -1},
      {"an android's face", 0, 1, MarineFace_BlinkCalm, 1, &Bullet, nullptr, -1},
      {"burning to death", 0, 1, 0, MarineMission_OnFire, &Bullet, nullptr, MarineVoice_BurningToDeath},
      {"electrocuted", 0, 1, 0, 1, &shock, nullptr, MarineVoice_Electrocuted},
      {"ammunition 16 in the chest", 0, 1, 0, 1, &round16, &chest, MarineVoice_HitLow},
      {"ammunition 16 in the thigh", 0, 1, 0, 1, &round16, &thigh, MarineVoice_Dying},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A bare status will do, because the choice rests on the blow, face and mission set here and
    // on the arguments.
    MarineStatus m{};
    m.DeathBlow = c.blow;
    m.Face = c.face;
    m.Mission = c.mission;
    EXPECT_EQ(Marine_DeathVoice(&m, c.profile, c.section, c.headIntact), c.voice);
  }
}

}  // namespace marine_damage_test
