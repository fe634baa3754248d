// What a human NPC notices: the sound classes, the distance scale, the view
// cone, players and Vorraks that hide, the targets it takes, and the
// sounds that make it suspicious.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/dblocks.h"
#include "frontend/cheatmodes.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "kez/player.h"
#include "kez/player_status.h"
#include "kez/strategy.h"
#include "kez/weapon_state.h"
#include "npc/bh_marin.h"
#include "npc/bh_marin_senses.h"
#include "npc/bh_ozrak.h"
#include "npc/squad.h"
#include "platform/frametimer.h"
#include "support/marine_fixture.h"
#include "support/npc_world.h"
#include "win95/mem.h"

namespace bh_marin_senses_test {

using npc_test::NpcTestWorld;

// One large room about the origin, a second beside it along +z.
class MarineSensesTest : public npc_test::MarineFixture {
 protected:
  // The rooms are joined but each sees only itself, so something in the second room is out of
  // sight of an NPC in the first. The last test needs this for its lost target.
  void BuildRooms(NpcTestWorld& world) override {
    world.AddRoom({0, 0, 0}, {60000, 3000, 60000});
    world.AddRoom({0, 0, 130000}, {60000, 3000, 60000});
    world.Connect(1, 2);
    for (int n = 1; n <= 2; ++n) world.Sees(n, n);
    world.Build();
  }
  // The base fixture builds the world first; the squad and the sounds are cleared after it, so
  // that alert levels and suspicion come only from what a test does.
  void SetUp() override {
    MarineFixture::SetUp();
    MarineSquad_InitForLevel();
    savedFrameTime_ = FrameTime;
    FrameTime = 2184;
    // Both assignments belong to the loop body, joined by the comma. The index has to be set to
    // SOUND_NONE because 0 is a real sound with an alarm factor of its own.
    for (ActiveSound& s : ActiveSounds) s = ActiveSound{}, s.SoundIndex = SOUND_NONE;
    PlayerNoise = 0;
  }
  void TearDown() override {
    for (ActiveSound& s : ActiveSounds) s = ActiveSound{}, s.SoundIndex = SOUND_NONE;
    PlayerNoise = 0;
    FrameTime = savedFrameTime_;
    // The player pointers are globals that refer to the fixture's world, so they are cleared
    // before the base class takes that world down.
    PlayerStatusPtr = nullptr;
    PlayerDisplayBlock = nullptr;
    MarineSquad_InitForLevel();
    MarineFixture::TearDown();
  }
  // A near military NPC at the origin facing +z.
  StrategyBlock* Viewer() {
    StrategyBlock* sb = Level(0, {0, 0, 0}, 1);
    // Near NPCs use the view cone and lines of sight, while far ones judge by rooms, so most tests
    // here need the NPC made near first. Null is passed on when no NPC could be created.
    if (sb) Marine_MakeNear(sb);
    return sb;
  }

 private:
  Fixed savedFrameTime_ = 0;
};

// Most of the numbers sit on either side of a range's edge, such as 5 and 6, 216 and 217, or 799
// to 802, so a range shifted by one fails. The courage rates are amounts for one frame at the
// FrameTime of 2184.
TEST_F(MarineSensesTest, SoundClassesComeFromOneTableOfRanges) {
  struct Case {
    int32_t sound;
    Fixed alarm, courage;
  } cases[] = {
      {0, 16384, -99},  {5, 16384, -99},    {6, 65536, 9},      {12, 65536, 65536}, {29, 65536, 65536},
      {39, 0, 0},       {93, 131072, -49},  {95, 0, 9},         {153, 65536, 9},    {191, 131072, -9},
      {216, 131072, -9}, {217, 131072, -49}, {799, 131072, -49}, {800, 131072, -9},  {801, 131072, -49},
      {802, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sound " << c.sound);
    EXPECT_EQ(Marine_SoundAlarmFactor(c.sound), c.alarm);
    EXPECT_EQ(Marine_SoundCourageRate(c.sound), c.courage);
  }
  // Sound 12 gives a whole 1.0 whatever the frame time.
  for (Fixed t : {1, 2184, 0x4000}) {
    // Other courage rates grow with the frame time. Sound 12 is a single push of 1.0, so even a
    // frame time of 1 gives the full amount.
    FrameTime = t;
    EXPECT_EQ(Marine_SoundCourageRate(12), ONE_FIXED) << t;
  }
}

// Full strength holds up to 10000, then falls in a straight line by one part in 100000 for each
// unit. At 60000 half is left, 8000; at 97500 an eighth, 2000. From there on it stays level, where
// the line would have reached 0 at 110000.
TEST_F(MarineSensesTest, TheDistanceScaleFallsToAnEighth) {
  struct Case {
    int32_t distance, scaled;
  } cases[] = {{0, 16000}, {10000, 16000}, {60000, 8000}, {97500, 2000}, {110000, 2000}, {200000, 2000}};
  for (const Case& c : cases) EXPECT_EQ(Marine_ScaleByDistance(16000, c.distance), c.scaled) << c.distance;
}

// The vector is in the viewer's own space, where negative z lies ahead. Without a held target,
// something level with the eye must be more than 100 ahead. While one is held that near limit is
// gone, and the held target itself is also noticed well to the side, as at 600 across and 500
// back.
TEST_F(MarineSensesTest, TheViewConeDependsOnTheHeldTarget) {
  StrategyBlock* sb = Viewer();
  ASSERT_NE(sb, nullptr);
  StrategyBlock* held = w.AddObject(6, {0, 0, 3000}, true);
  StrategyBlock* other = w.AddObject(6, {0, 0, 4000}, true);
  struct Case {
    const char* what;
    bool holding;
    StrategyBlock* candidate;
    Vector v;
    int seen;
  } cases[] = {
      {"no target, low and close", false, other, {0, 0, -100}, 0},
      {"no target, just beyond", false, other, {0, 0, -101}, 1},
      {"no target, above the eye", false, other, {0, 100, -10}, 1},
      {"no target, behind", false, other, {0, 500, 10}, 0},
      {"held target behind", true, held, {100, 0, 500}, 0},
      {"held target straight behind", true, held, {0, 0, 500}, 1},
      {"held target wide behind", true, held, {600, 0, 500}, 1},
      {"held target ahead", true, held, {0, 0, -50}, 1},
      {"another one behind", true, other, {0, 0, 500}, 0},
      {"another one ahead, low", true, other, {0, 0, -50}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the Target field changes between the cases. The same candidate can get another answer
    // depending on whether it is the one being held.
    M(sb)->Target = c.holding ? held : nullptr;
    EXPECT_EQ(Marine_ViewCone(sb, &c.v, c.candidate), c.seen);
  }
}

// Each row sets the whole of the player's and the NPC's state again, so the cases do not depend on
// their order.
TEST_F(MarineSensesTest, PlayersHideByCloakDarknessAndStillnessButNotWhileBurning) {
  StrategyBlock* sb = Viewer();
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  StrategyBlock* player = w.AddPlayer({0, 0, 2500});
  ASSERT_NE(player, nullptr);
  PlayerStatus& p = w.Status;
  // PlayerLight is a global that the base fixture is not seen to restore, so the test keeps it and
  // puts it back at the end.
  const Fixed savedLight = PlayerLight;
  struct Case {
    const char* what;
    int species;
    uint32_t cloak;
    int32_t taunt, z, sighting, tick, burning, moved;
    Fixed suspicion;
    int seen;
  } cases[] = {
      // A suspicious NPC's failed roll (skill 0) leaves a cloaked Vorrak hidden, but not within 2500.
      {"cloaked at 2500", 1, 1, 0, 2500, 0, 1, 0, 0, ONE_FIXED, 0},
      {"cloaked at 2499", 1, 1, 0, 2499, 0, 1, 0, 0, ONE_FIXED, 1},
      {"cloaked and not suspected", 1, 1, 0, 2499, 0, 1, 0, 0, 0, 0},
      {"cloak given away", 1, 3, 0, 8000, 0, 1, 0, 0, 0, 1},
      {"cloaked but burning", 1, 1, 0, 8000, 0, 1, 1, 0, 0, 1},
      {"cloaked but taunting", 1, 1, 5, 8000, 0, 1, 0, 0, 0, 1},
      // An Ozrak in the dark is seen only while taunting.
      {"ozrak in the dark", 2, 0, 0, 8000, 0, 0, 0, 0, 0, 0},
      {"ozrak taunting in the dark", 2, 0, 5, 8000, 0, 0, 0, 0, 0, 1},
      {"a marine is never hidden", 0, 1, 0, 8000, 0, 1, 0, 0, 0, 1},
      // A tracked cloaked Vorrak moving at 50 units a second or less cannot hide.
      {"tracked, creeping", 1, 1, 0, 8000, 1, 1, 0, 1, 0, 1},
      {"tracked, running", 1, 1, 0, 8000, 1, 1, 0, 1200, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kez.PlayerSpecies = c.species;
    // Full darkness and crouching favour hiding in every case, so a player who is seen is seen
    // because of the one thing the row names.
    PlayerLight = 0;
    p.CloakBits = c.cloak;
    p.CloakEffectiveness = ONE_FIXED;
    p.TauntTimer = c.taunt;
    p.Crouched = 1;
    player->DynPtr->Position = player->DisplayPtr->Position = {0, 0, c.z};
    // The step from the previous position gives the speed. One unit in a frame of 2184 is about 30
    // a second, under the limit of 50; 1200 units is about 36000 a second.
    player->DynPtr->PrevPosition = {0, 0, c.z - c.moved};
    player->Damage.Status = c.burning ? 1 : 0;
    // With no skill the roll against a cloak fails, which leaves distance, suspicion and the
    // giveaways to decide.
    m->Skill = 0;
    m->Suspicion = c.suspicion;
    m->Sighting = c.sighting;
    m->DecisionTick = c.tick;
    // Without a held target a taunt cannot cost courage, so the taunting rows test sight alone.
    m->Target = nullptr;
    m->Voice = 0;  // a voice plays: no spotted voice to cost courage
    EXPECT_EQ(Marine_LookForTarget(sb, player), c.seen);
  }
  PlayerLight = savedLight;
  // The 0 was only written into the field and no voice was started, so it goes back to -1 before
  // the NPC is torn down.
  m->Voice = -1;
}

// The loss grows as the player comes closer than 16384 and is charged for each frame. At 4000 it
// is 12384 x 8 x 2184 / 65536, cut to 3301. It takes a held target, and androids lose nothing.
TEST_F(MarineSensesTest, ATauntingPlayerFrightensANpcThatHoldsATarget) {
  StrategyBlock* sb = Viewer();
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  StrategyBlock* player = w.AddPlayer({0, 0, 4000});
  Kez.PlayerSpecies = 1;
  w.Status.TauntTimer = 3;
  struct Case {
    int32_t z;
    bool holding;
    int32_t android;
    Fixed loss;
  } cases[] = {
      {4000, true, 0, int32_t(int64_t(16384 - 4000) * 8 * 2184 / 65536)},
      {16383, true, 0, 0},  // 1 x 8 x 2184 / 65536 rounds to nothing
      {16384, true, 0, 0},
      {4000, false, 0, 0},
      {4000, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "z " << c.z << " holding " << c.holding << " android " << c.android);
    // Previous and present positions are set alike, so moving the player between cases does not
    // count as speed.
    player->DynPtr->Position = player->DynPtr->PrevPosition = player->DisplayPtr->Position = {0, 0, c.z};
    m->Target = c.holding ? player : nullptr;
    m->Android = c.android;
    m->Courage = ONE_FIXED;
    m->Voice = 0;
    // The player must be seen in every case, including those without a loss; otherwise an
    // unchanged courage could just mean that nothing was noticed.
    ASSERT_EQ(Marine_LookForTarget(sb, player), 1);
    EXPECT_EQ(m->Courage, ONE_FIXED - c.loss);
  }
  m->Voice = -1;
  m->Android = 0;
}

TEST_F(MarineSensesTest, TargetsAreChosenByKind) {
  StrategyBlock* sb = Viewer();
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  m->Voice = 0;
  // The data blocks are static because the candidates only point at them, and one of each serves
  // all the rows in turn.
  static OzrakStatus ozrak{};
  static int32_t sourceWord = 0;
  struct Case {
    const char* what;
    int type;
    int species;
    int32_t state;  // the Ozrak's state or the source's word
    bool dead;
    bool chosen;
  } cases[] = {
      {"the player as a marine", 1, 0, 0, false, false},
      {"the player as a Vorrak", 1, 1, 0, false, true},
      {"the player as an Ozrak", 1, 2, 0, false, true},
      {"a waiting Ozrak", 4, 0, OzrakState_Waiting, false, true},
      {"a dormant Ozrak", 4, 0, OzrakState_Dormant, false, false},
      {"a waking Ozrak", 4, 0, OzrakState_Awakening, false, false},
      {"a dying Ozrak", 4, 0, OzrakState_Dying, false, false},
      {"a queen", 5, 0, 0, false, true},
      {"a clutcher", 6, 0, 0, false, true},
      {"a Vorrak", 7, 0, 0, false, true},
      {"a Mekrax", 8, 0, 0, false, true},
      {"another marine", 9, 0, 0, false, false},
      {"a civilian", 10, 0, 0, false, true},
      {"type 11", 11, 0, 0, false, true},
      {"a network ghost", 40, 0, 0, false, false},
      {"a source of word 1", 66, 0, 1, false, true},
      {"a source of word 2", 66, 0, 2, false, true},
      {"a source of word 3", 66, 0, 3, false, false},
  };
  const Fixed savedLight = PlayerLight;
  // Bright enough that the Ozrak player is not hidden by darkness, so its row tests the choice by
  // kind and not the hiding rules.
  PlayerLight = 20000;  // an Ozrak player in the light
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kez.PlayerSpecies = c.species;
    StrategyBlock* candidate = nullptr;
    if (c.type == 1) {
      candidate = w.AddPlayer({0, 0, 3000});
      if (c.dead) w.Status.Status = 0;
    } else {
      void* data = nullptr;
      // An Ozrak is judged by its state and type 66 by the first word of its data, so these two
      // need a data block. The other kinds are judged by type alone and get none.
      if (c.type == 4) ozrak.State = c.state, data = &ozrak;
      if (c.type == 66) sourceWord = c.state, data = &sourceWord;
      candidate = w.AddObject(c.type, {0, 0, 3000}, true, data);
    }
    ASSERT_NE(candidate, nullptr);
    m->Suspicion = 0;
    EXPECT_EQ(Marine_ChooseTarget(sb), c.chosen ? candidate : nullptr);
    // The data is static and not the block's own, so it is detached before the block is destroyed.
    candidate->DataPtr = nullptr;
    StrategyBlock_Destroy(candidate);
    // The player pointers are cleared after every case, so that later candidates are not judged
    // with a player who has been destroyed.
    PlayerStatusPtr = nullptr;
    PlayerDisplayBlock = nullptr;
  }
  PlayerLight = savedLight;
  m->Voice = -1;

  // A dead Vorrak player can still be chosen (seen here by a far NPC, through its room).
  StrategyBlock* far = Level(0, {0, 0, 0}, 1, "MA000002");
  // This NPC is never made near, so it sees by rooms. The player stands in the same room, which
  // sees itself, and a player status of 0 does not rule him out.
  ASSERT_NE(far, nullptr);
  Kez.PlayerSpecies = 1;
  StrategyBlock* body = w.AddPlayer({0, 0, 3000});
  w.Status.Status = 0;
  M(far)->Voice = 0;
  EXPECT_EQ(Marine_ChooseTarget(far), body);
  M(far)->Voice = -1;
}

// First only unsuitable candidates exist, one behind and one at 70000, and the answer must be
// null. The two good ones come afterwards, the farther before the nearer, so taking the first one
// created would give the wrong answer.
TEST_F(MarineSensesTest, TheNearestTargetInFrontWithinRangeIsChosenAndAlertsTheSquad) {
  StrategyBlock* sb = Viewer();
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  m->Voice = 0;
  StrategyBlock* behind = w.AddObject(6, {0, 0, -1000}, true);
  StrategyBlock* far = w.AddObject(6, {0, 0, 70000}, true);
  EXPECT_EQ(Marine_ChooseTarget(sb), nullptr);
  StrategyBlock* farther = w.AddObject(6, {0, 0, 9000}, true);
  StrategyBlock* nearer = w.AddObject(6, {0, 0, 5000}, true);
  EXPECT_EQ(Marine_ChooseTarget(sb), nearer);
  // Choosing a target has effects beyond the return value: the NPC marks a sighting, and the squad
  // gets 1 second of suspicion at the target's position and alert level 2 in the module of room 1.
  EXPECT_EQ(m->Sighting, 1);
  EXPECT_EQ(Squad.Suspicion, ONE_FIXED);
  EXPECT_EQ(Squad.SuspectPoint.z, 5000);
  EXPECT_EQ(Squad.AlertStatus, 2);
  EXPECT_EQ(Squad.AlertZone, w.Room(1)->AIModulePtr);
  (void)behind, (void)far, (void)farther;
  m->Voice = -1;
}

// The alert level follows the alarm factor: 2.0 gives level 1, 1.0 gives level 2 and a quarter
// gives level 3. A factor of 0 never makes the NPC suspicious.
TEST_F(MarineSensesTest, SoundsWithinRangeMakeTheNpcSuspiciousAndAlertTheSquad) {
  StrategyBlock* sb = Viewer();
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  struct Case {
    const char* what;
    int32_t sound, range, z;
    bool heard;
    int level;
  } cases[] = {
      {"unlimited range, within 100000", 6, -1, 99000, true, 2},
      {"unlimited range, beyond 100000", 6, -1, 101000, false, 0},
      {"outside its range", 6, 5000, 6000, false, 0},
      {"a quiet alarm", 0, 50000, 3000, true, 3},
      {"a loud alarm", 93, 50000, 3000, true, 1},
      {"no alarm at all", 95, 50000, 3000, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The squad is reset for every case, so the level read at the end was raised by this sound,
    // and 0 means that nothing was.
    MarineSquad_InitForLevel();
    m->Suspicion = 0;
    m->Courage = ONE_FIXED;
    ActiveSound& s = ActiveSounds[7];
    s.SoundIndex = c.sound;
    s.Flags = SOUND_FLAG_POSITIONED;
    s.Position.Position = {0, 0, c.z};
    s.Position.OuterRange = c.range;
    Marine_ReactToSounds(sb);
    // Courage changes by the sound's rate even in the rows where it raises no suspicion. Sound 6
    // beyond its range still adds 9, so range and alarm limit only the suspicion.
    EXPECT_EQ(m->Courage, ONE_FIXED + Marine_SoundCourageRate(c.sound));
    EXPECT_EQ(m->Suspicion, c.heard ? 10 * ONE_FIXED : 0);
    if (c.heard) EXPECT_EQ(m->SuspectPoint.z, c.z);
    EXPECT_EQ(Squad.AlertStatus, c.level);
  }
  // Looping and marked sounds are not heard at all.
  for (uint32_t flags : {SOUND_FLAG_POSITIONED | SOUND_FLAG_LOOP, SOUND_FLAG_POSITIONED | SOUND_FLAG_MARK, 0u}) {
    m->Suspicion = 0;
    m->Courage = ONE_FIXED;
    ActiveSounds[7] = ActiveSound{};
    // Sound 12 would add a whole 1.0 to courage, so hearing it at all would be plain to see. The
    // flags of 0 cover a sound without a position, which is ignored as well.
    ActiveSounds[7].SoundIndex = 12;
    ActiveSounds[7].Flags = flags;
    ActiveSounds[7].Position.OuterRange = -1;
    Marine_ReactToSounds(sb);
    EXPECT_EQ(m->Courage, ONE_FIXED) << flags;
    EXPECT_EQ(m->Suspicion, 0) << flags;
  }
  // The player's noise, nearer than any sound, wins at level 2.
  MarineSquad_InitForLevel();
  w.AddPlayer({0, 0, 2000});
  PlayerNoise = 1;
  ActiveSounds[7] = ActiveSound{};
  ActiveSounds[7].SoundIndex = 0;
  // The sound lies 40000 away and its factor of a quarter brings that to the 10000 noted below.
  // The player's noise at 2000 comes out lower, and the lower score is the one followed.
  ActiveSounds[7].Flags = SOUND_FLAG_POSITIONED;
  ActiveSounds[7].Position.Position = {0, 0, 40000};  // score 10000
  ActiveSounds[7].Position.OuterRange = -1;
  Marine_ReactToSounds(sb);
  EXPECT_EQ(m->SuspectPoint.z, 2000);
  EXPECT_EQ(Squad.AlertStatus, 2);
}

TEST_F(MarineSensesTest, ANoticedOzrakBecomesTheTargetAndACorpseIsSuspectedFromAnyDistance) {
  StrategyBlock* sb = Viewer();
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  m->Voice = 0;
  static OzrakStatus ozrak{};
  StrategyBlock* o = w.AddObject(4, {-6000, 0, 6000}, true, &ozrak);
  m->Suspicion = 5 * ONE_FIXED;
  // Taking a target puts the running suspicion aside in SavedSuspicion and leaves 1, the smallest
  // amount that is not zero, so the NPC still counts as suspicious without losing the 5 seconds it
  // had.
  MarineSquad_NoticeTarget(sb, o);
  EXPECT_EQ(m->Target, o);
  EXPECT_EQ(m->SavedSuspicion, 5 * ONE_FIXED);
  EXPECT_EQ(m->Suspicion, 1);
  EXPECT_EQ(Squad.AlertStatus, 2);
  EXPECT_EQ(Squad.SuspectPoint.z, 6000);

  // No distance limit: a body 25000 away is seen and suspected on a decision tick.
  StrategyBlock* body = w.AddObject(57, {0, 0, 25000}, true);
  struct Case {
    const char* what;
    bool target, tick, fromSquad;
    Fixed suspicion;
    bool suspects;
  } cases[] = {
      {"idle, on a tick", false, true, false, 0, true},
      {"off a tick", false, false, false, 0, false},
      {"holding a target", true, true, false, 0, false},
      {"suspicious of its own", false, true, false, 3 * ONE_FIXED, false},
      {"suspicious from the squad", false, true, true, 3 * ONE_FIXED, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All the conditions are set again for each row, since a corpse that was noticed changes the
    // suspicion, its point and its source.
    m->Target = c.target ? o : nullptr;
    m->DecisionTick = c.tick;
    m->SuspicionFromSquad = c.fromSquad;
    m->Suspicion = c.suspicion;
    m->SuspectPoint = {};
    // The call is given only the body and finds the NPCs that can see it by itself. It needs a
    // decision tick and no held target, and it may replace suspicion handed on by the squad but
    // not the NPC's own.
    MarineSquad_NoticeCorpse(body);
    EXPECT_EQ(m->SuspectPoint.z, c.suspects ? 25000 : 0);
    if (c.suspects) {
      EXPECT_EQ(m->Suspicion, 10 * ONE_FIXED);
      // The corpse is something the NPC saw for itself, so the mark of the squad is taken off
      // along with the new 10 seconds.
      EXPECT_EQ(m->SuspicionFromSquad, 0);
    }
  }
  // The Ozrak's data is a static of this test, so the block lets go of it before the world is
  // taken down.
  o->DataPtr = nullptr;
  m->Voice = -1;
}

}  // namespace bh_marin_senses_test

namespace bh_marin_senses_test {

// The answer is 1 only while the target is seen. An answer of 0 does not mean that the target was
// dropped: both lost targets near the NPC are kept, one because its suspect point is behind the
// viewer and one because there is no suspicion.
TEST_F(MarineSensesTest, TheTargetCheckHoldsASeenTargetAndDropsOneWhoseSuspectPointIsInSight) {
  StrategyBlock* sb = Viewer();
  ASSERT_NE(sb, nullptr);
  MarineStatus* m = M(sb);
  StrategyBlock* ahead = w.AddObject(6, {0, 0, 3000}, true);
  StrategyBlock* behind = w.AddObject(6, {100, 0, -3000}, true);
  struct Case {
    const char* what;
    StrategyBlock* target;
    Fixed suspicion;
    Vector suspect;
    int answer;
    bool keepsTarget;
  } cases[] = {
      {"a target in sight", ahead, 5 * ONE_FIXED, {0, 0, 4000}, 1, true},
      {"nothing at all", nullptr, 0, {0, 0, 4000}, 0, false},
      {"a lost target, its point behind", behind, 5 * ONE_FIXED, {0, 0, -4000}, 0, true},
      {"a lost target and no suspicion", behind, 0, {0, 0, 4000}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m->Target = c.target;
    m->Suspicion = c.suspicion;
    m->SavedSuspicion = 0;
    m->SuspectPoint = c.suspect;
    m->Sighting = 0;
    // Sighting starts at 0 and the tick is on in every row, so the sighting checked below was made
    // by this call.
    m->DecisionTick = 1;
    EXPECT_EQ(Marine_CheckTargetAndSuspicion(sb), c.answer);
    EXPECT_EQ(m->Target, c.keepsTarget ? c.target : nullptr);
    // A seen target moves the suspicion into SavedSuspicion and leaves 1, the same exchange that
    // noticing a target makes.
    if (c.answer) {
      EXPECT_EQ(m->Suspicion, 1);
      EXPECT_EQ(m->SavedSuspicion, c.suspicion);
      EXPECT_EQ(m->Sighting, 1);
    }
  }
  // Far, the target goes once the suspect point's room is in sight of its own.
  StrategyBlock* far = Level(0, {0, 0, 0}, 1, "MA000003");
  // Left far, so sight goes by rooms. The target is in room 2, which room 1 does not see, while
  // the suspect point is in room 1, which sees itself. The NPC can tell that nobody is at the
  // point, and so it gives the target up.
  ASSERT_NE(far, nullptr);
  M(far)->Target = w.AddObject(6, {0, 0, 130000}, false);
  M(far)->Suspicion = 5 * ONE_FIXED;
  M(far)->SuspectPoint = {0, 0, 4000};
  EXPECT_EQ(Marine_CheckTargetAndSuspicion(far), 0);
  EXPECT_EQ(M(far)->Target, nullptr);
}

}  // namespace bh_marin_senses_test
