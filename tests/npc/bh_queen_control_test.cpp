// The queen's controller: her choice between the player and her crates,
// the time limits of her manoeuvres, the swipe, the throw, and the airlock
// level's wind, path check and ending.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/dblocks.h"
#include "kez/damage.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/hmodel_draw.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "npc/bh_queen.h"
#include "npc/npc_vectors.h"
#include "platform/frametimer.h"
#include "support/queen_world.h"
#include "win95/random.h"

using npc_test::QueenWorld;
using npc_test::ShapeParts;

namespace {

// The queen at (26000, 0, -20000) faces +z; behind her is -z.
constexpr Vector QueenAt = {26000, 0, -20000};

// Four seeds are tried because her choice is drawn at random; with no crate in the level the
// answer must not depend on the draws.
TEST(QueenControl, WithNoCrateLeftSheEngagesThePlayer) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    QueenWorld world("temple", QueenAt, {26000, 0, -10000}, 1, seed);
    world.Frame();
    EXPECT_EQ(world.q->Manoeuvre, QueenManoeuvre_Engage) << seed;
    EXPECT_EQ(world.q->Target, world.player);
  }
  // A crate that is gone is no crate.
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    QueenWorld gone("temple", QueenAt, {26000, 0, -10000}, 1, seed);
    // Only 1000 from her while the player is 10000 away, so if the destroyed crate still counted,
    // the draws would often favour it.
    StrategyBlock* crate = gone.Crate({26000, 0, -19000});
    StrategyBlock_MarkDestroyed(crate);
    gone.Frame();
    EXPECT_EQ(gone.q->Manoeuvre, QueenManoeuvre_Engage) << seed;
  }
}

// The test-run lines: on waking she names the manoeuvre she starts in,
// then each one she changes to, once.
TEST(QueenControl, WakingSheTracesHerManoeuvreThenEachChange) {
  QueenWorld world("temple", QueenAt, {26000, 0, -10000});
  // Cleared before the first frame so that this frame is the one that wakes her and traces the
  // starting manoeuvre.
  world.q->Activated = 0;
  PlayerTraceEnabled = 1;
  npc_test::LogCapture log;
  for (int i = 0; i < 3; ++i) world.Frame();
  // The first frame takes her from 5 to 2, the next two change nothing and so add no line, and
  // this timer sends her back to 5.
  world.q->ManoeuvreTimer = 10 * ONE_FIXED;  // engaged ten seconds, the player far
  world.Frame();
  PlayerTraceEnabled = 0;
  EXPECT_EQ(log.Starting("NPC: queen queen manoeuvre "),
            (std::vector<std::string>{"NPC: queen queen manoeuvre 5", "NPC: queen queen manoeuvre 2",
                                      "NPC: queen queen manoeuvre 5"}));
  EXPECT_TRUE(log.Starting("NPC: queen queen state ").empty());
}

// She must have engaged for the full ten seconds and the player must be far. From z -20000 the
// three cases are 4001 away and on time, 3000 away and on time, then 4001 away but a sixteenth of
// a second early; only the first makes her reconsider.
TEST(QueenControl, EngagingTenSecondsWithThePlayerFarSheReconsiders) {
  struct Case {
    int32_t playerZ;
    Fixed timer;
    int32_t manoeuvre;
  };
  for (const Case& c : {Case{-15999, 10 * ONE_FIXED, QueenManoeuvre_Reconsider},
                        Case{-17000, 10 * ONE_FIXED, QueenManoeuvre_Engage},
                        Case{-15999, 10 * ONE_FIXED - 4096, QueenManoeuvre_Engage}}) {
    QueenWorld world("temple", QueenAt, {26000, 0, c.playerZ});
    // This frame lets her make her opening choice; the fields set below then replace it, so the
    // next frame starts from a known state.
    world.Frame();
    world.q->Manoeuvre = QueenManoeuvre_Engage;
    world.q->ManoeuvreTimer = c.timer;
    world.q->Movement = QueenMove_Stunned;
    world.Frame();
    EXPECT_EQ(world.q->Manoeuvre, c.manoeuvre) << c.playerZ << " " << c.timer;
  }
}

TEST(QueenControl, ACrateCarriedFifteenSecondsIsDropped) {
  for (Fixed timer : {15 * ONE_FIXED - 4096, 15 * ONE_FIXED}) {
    // The player behind her: no throw.
    QueenWorld world("temple", QueenAt, {26000, 0, -30000});
    StrategyBlock* crate = world.Carrying({26000, 0, -19500});
    ASSERT_EQ(world.q->Manoeuvre, QueenManoeuvre_CarryObject);
    // While she holds the crate its gravity is off; the same flag tells below whether she has let
    // go.
    EXPECT_FALSE(crate->DynPtr->Flags & DynFlag_Gravity);
    world.q->ManoeuvreTimer = timer;
    world.q->Movement = QueenMove_Stunned;
    world.Frame();
    // The right side works out to 15 seconds less 4096, which is the first timer exactly, so
    // dropped is false for it and true only for the full fifteen seconds.
    const bool dropped = timer > 14 * ONE_FIXED + ONE_FIXED - 4096;
    EXPECT_EQ(world.q->Manoeuvre == QueenManoeuvre_CarryObject, !dropped) << timer;
    EXPECT_EQ((crate->DynPtr->Flags & DynFlag_Gravity) != 0, dropped);
  }
}

// What the choice answers when drawn with these two numbers.
bool ExpectObject(int64_t r1, int64_t r2, int32_t objectDistance, int32_t playerDistance, int32_t objectBias,
                  int32_t playerBias) {
  // A bias of zero or less counts as one, which also keeps the divisions below from dividing by
  // zero.
  objectBias = objectBias < 1 ? 1 : objectBias;
  playerBias = playerBias < 1 ? 1 : playerBias;
  // Each distance is divided by its bias and scaled by a draw from 0 to just under 1, and the
  // smaller result wins, so a larger bias favours its target. With distances 4000 and 12000,
  // biases 1 and 5 and both draws 32768, it is 2000 against 1200 and the player is chosen. A tie
  // also goes to the player. The draws are 64-bit so that the products can't overflow.
  return r1 * (objectDistance / objectBias) / 65536 < r2 * (playerDistance / playerBias) / 65536;
}

// Choosing a target makes it less likely next time and the other one more likely. The pair 0 and
// -2 checks that stored biases below one are still weighed as one.
TEST(QueenChoice, ObjectOrPlayerByTheDrawsWeighedByTheBiasesNeverBelowOne) {
  struct Case {
    int32_t objectBias, playerBias;
  };
  int objects = 0, players = 0;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    for (const Case& c : {Case{1, 5}, Case{3, 1}, Case{0, -2}}) {
      QueenWorld world("temple", QueenAt, {26000, 0, -8000}, 1, seed);
      StrategyBlock* crate = world.Crate({26000, 0, -16000});
      world.Frame();  // she chooses once; choose again from here
      world.q->Manoeuvre = QueenManoeuvre_Reconsider;
      world.q->ObjectIndex = -1;
      world.q->ObjectBias = c.objectBias;
      world.q->PlayerBias = c.playerBias;
      world.q->Movement = QueenMove_Stunned;
      // The generator is seeded twice alike: the test draws the two numbers first, then rewinds so
      // that her frame draws the same ones. This holds only while the choice takes the frame's
      // first two draws, the object's before the player's.
      Random_InitFromTicks(seed * 7);
      const int64_t r1 = Random_Next() & 0xFFFF, r2 = Random_Next() & 0xFFFF;
      Random_InitFromTicks(seed * 7);
      // Both distances are measured before the frame runs, since the frame may move her or the
      // crate.
      const Vector toCrate = npc_vec::Minus(crate->DynPtr->Position, world.queen->DynPtr->Position);
      const Vector toPlayer = npc_vec::Minus(world.player->DisplayPtr->Position, world.queen->DynPtr->Position);
      const bool object = ExpectObject(r1, r2, Vector_ApproxLength(&toCrate), Vector_ApproxLength(&toPlayer),
                                       c.objectBias, c.playerBias);
      world.Frame();
      if (object) {
        ++objects;
        EXPECT_EQ(world.q->Manoeuvre, QueenManoeuvre_FetchObject) << seed;
        EXPECT_EQ(world.q->Target, crate);
        // The changes apply to the stored biases, not to the clamped ones. From 0 and -2, fetching
        // gives max(1, -1) = 1 and -2 + 3 = 1; had the player's bias been raised to one first, it
        // would end at 4.
        EXPECT_EQ(world.q->ObjectBias, std::max(1, c.objectBias - 1));
        EXPECT_EQ(world.q->PlayerBias, c.playerBias + 3);
      } else {
        ++players;
        EXPECT_EQ(world.q->Manoeuvre, QueenManoeuvre_Engage) << seed;
        EXPECT_EQ(world.q->ObjectBias, c.objectBias + 1);
        EXPECT_EQ(world.q->PlayerBias, std::max(1, c.playerBias - 1));
      }
    }
  }
  // Without these a lopsided run of seeds could leave one branch above untested and still pass.
  EXPECT_GT(objects, 0);
  EXPECT_GT(players, 0);
}

// Heights grow downward, so a positive y puts the player below her.
TEST(QueenChoice, OnTheHangarSheFetchesNothingWithThePlayerBelowHer) {
  // 1501 below: always the player; 1500: the crate some of the time.
  for (int32_t below : {1501, 1500}) {
    int fetched = 0;
    for (uint32_t seed = 1; seed <= 16; ++seed) {
      QueenWorld world("hangar", QueenAt, {26000, below, -8000}, 1, seed);
      world.Crate({26000, 0, -19000});
      world.Frame();
      fetched += world.q->Manoeuvre == QueenManoeuvre_FetchObject;
    }
    // Past the limit no seed may fetch; at the limit the draws decide, so only at least one fetch
    // in sixteen can be asked for.
    if (below == 1501)
      EXPECT_EQ(fetched, 0);
    else
      EXPECT_GT(fetched, 0);
  }
}

// ------------------------------------------------------------------ swipe

struct SwipeWorld : QueenWorld {
  // The player ahead of her right hand by reach.
  explicit SwipeWorld(int32_t reach) : QueenWorld("temple", QueenAt, {26000, 0, -15000}) {
    // The frame and the model update must come before the hand is looked up, because the player is
    // placed relative to the hand's world position, not to the queen's.
    Frame();
    PROVEHMODEL(&q->Model, queen->DisplayPtr);
    hand = HModel_FindSectionByName(q->Model.SectionRoot, "right hand")->WorldPosition;
    // The dynamics and display positions are set together so that code reading either one finds
    // the player in the same place.
    player->DynPtr->Position = player->DisplayPtr->Position = {hand.x, 0, hand.z + reach};
    q->Manoeuvre = QueenManoeuvre_Engage;
    // Whatever swipe her frame began is over.
    q->AttackDelta->Flags &= ~DeltaFlag_Playing;
    q->AttackDelta->Timer = 0;
    // A strike sets this cooldown, so it is cleared to let the test's own swipe begin at once.
    q->StrikeCooldown = 0;
    player->Damage.Health = w.Status.Health = 100 * ONE_FIXED;
    // The model is updated again because the attack delta was changed after the hand was read.
    PROVEHMODEL(&q->Model, queen->DisplayPtr);
  }
  // The swipe called with the attack delta at the timer.
  void At(int32_t timer) {
    // Setting the timer by hand reaches an exact point of the swipe without running frames. A
    // first Queen_Swipe call must already have started the sequence.
    q->AttackDelta->Timer = timer;
    Queen_Swipe(queen, 1);
  }
  Vector hand{};
};

// The strike falls on the first call with the timer above 37000, and the reach limit is exclusive:
// 3499 is hit, 3500 is missed.
TEST(QueenSwipe, ResolvesAtTimer37001AndStrikesOnlyWithin3500) {
  for (int32_t reach : {3499, 3500}) {
    SwipeWorld world(reach);
    Queen_Swipe(world.queen, 1);
    ASSERT_NE(world.q->AttackDelta, nullptr);
    EXPECT_EQ(world.q->AttackDelta->Subtype, 6);
    EXPECT_TRUE(world.q->AttackDelta->Flags & DeltaFlag_Playing);
    const Fixed health = world.player->Damage.Health;
    world.At(37000);
    EXPECT_EQ(world.q->SwipeResolved, 0);
    EXPECT_EQ(world.player->Damage.Health, health);
    world.At(37001);
    EXPECT_EQ(world.q->SwipeResolved, 1);
    const bool inReach = reach < 3500;
    EXPECT_EQ(world.player->Damage.Health < health, inReach) << reach;
    // Only a swipe that lands starts the half-second cooldown; a miss leaves it at zero.
    EXPECT_EQ(world.q->StrikeCooldown, inReach ? ONE_FIXED / 2 : 0);
    if (inReach) {
      // Ammunition 33 at 0.75..1.25.
      const DamageProfile* p = &AmmoTemplates[33].Profiles[Kez.Difficulty];
      // The same profile is applied to copies of the starting health at the lowest and highest
      // multiplier, 49152 being 0.75 and 81919 just under 1.25. The least damage leaves the most
      // health, so least is the upper bound and most the lower.
      DamageState least = {health, 0, 0, 0}, most = {health, 0, 0, 0};
      Damage_ApplyProfile(&least, p, 49152);
      Damage_ApplyProfile(&most, p, 81919);
      EXPECT_LE(world.player->Damage.Health, least.Health);
      EXPECT_GE(world.player->Damage.Health, most.Health);
    }
    // Resolved once only.
    const Fixed after = world.player->Damage.Health;
    // The timer is still past the strike point here, so only the resolved mark keeps the player
    // from being hit a second time.
    world.At(50000);
    EXPECT_EQ(world.player->Damage.Health, after);
  }
}

TEST(QueenSwipe, ACrateInTheWayIsSmashedInstead) {
  // At 3000 the player is within reach and would be struck if the crate, halfway between him and
  // the hand, did not take the blow.
  SwipeWorld world(3000);
  static InanimateData data{};
  const Vector at = {world.hand.x, 0, world.hand.z + 1500};
  StrategyBlock* crate = world.w.AddObject(39, at, false, &data);
  crate->Damage = {100 * ONE_FIXED, 0, 0, 0};
  world.w.AddShapeBlock(crate, ShapeParts().Block(-400, 400, -12000, -200, 200).Make(), at);
  Queen_Swipe(world.queen, 1);
  const Fixed health = world.player->Damage.Health;
  world.At(37001);
  EXPECT_LT(crate->Damage.Health, 100 * ONE_FIXED);
  EXPECT_EQ(world.player->Damage.Health, health);
}

// ------------------------------------------------------------------ throw

TEST(QueenThrow, AFlightOfAtMostThreeSecondsAtSixtyThousand) {
  struct Case {
    Vector d, v;
    int thrown;
    Vector impulse;
  };
  // Flight time is the distance over 60000: 18000 takes 0.3 s, and 180000 exactly the 3 s allowed,
  // so 180001 is refused. Up is negative, and the lift is -1000 / t - 12500 * t, which for 0.3 s
  // is -3333 - 3750 = -7083. A player moving sideways at 60000 would use up the whole speed,
  // leaving none to close the gap. With no horizontal distance there is nothing to aim along.
  const Case cases[] = {
      {{0, 0, 18000}, {0, 0, 0}, 1, {0, -7083, 60000}},
      {{0, 0, 18000}, {60000, 0, 0}, 0, {}},
      {{0, 0, 18000}, {-60000, 0, 0}, 0, {}},
      {{0, 0, 180001}, {0, 0, 0}, 0, {}},
      {{0, 0, 180000}, {0, 0, 0}, 1, {0, int32_t(-1000 / 3.0 - 12500 * 3), 60000}},
      {{0, -5000, 0}, {0, 0, 0}, 0, {}},
      {{0, 0, 0}, {0, 0, 0}, 0, {}},
      // The player running away faster than the throw.
      {{0, 0, 18000}, {0, 0, 60000}, 0, {}},
  };
  for (const Case& c : cases) {
    Vector impulse{123, 456, 789};
    EXPECT_EQ(Queen_ThrowImpulse(c.d, c.v, &impulse), c.thrown) << c.d.z << " " << c.v.x;
    // A refused throw promises nothing about the impulse, so it is not looked at.
    if (!c.thrown) continue;
    EXPECT_NEAR(impulse.x, c.impulse.x, 2);
    EXPECT_NEAR(impulse.y, c.impulse.y, 2);
    EXPECT_NEAR(impulse.z, c.impulse.z, 2);
  }
}

TEST(QueenThrow, SheThrowsTheCrateSheCarriesAtThePlayerAhead) {
  QueenWorld world("temple", QueenAt, {26000, 0, -4000});
  StrategyBlock* crate = world.Carrying({26000, 0, -19500});
  // One frame is enough to throw. Letting go also forgets the crate's index and gives it back its
  // gravity and normal collisions flag, as checked below.
  world.Frame();
  EXPECT_EQ(world.q->Manoeuvre, QueenManoeuvre_Reconsider);
  EXPECT_EQ(world.q->ObjectIndex, -1);
  EXPECT_TRUE(crate->DynPtr->Flags & DynFlag_Gravity);
  EXPECT_FALSE(crate->DynPtr->Flags & DynFlag_SceneryOnly);
  // The player stands straight ahead, so nearly all of the 60000 should go into z; the limit
  // leaves some room.
  EXPECT_GT(crate->DynPtr->Impulse.z, 50000);
}

// ------------------------------------------------------------------ airlock

struct Hangar : QueenWorld {
  StrategyBlock *a1, *a3, *locker;
  // Locker state 3 is the shut door and 2 one that does not shield, as the tests below use them.
  explicit Hangar(Vector queenAt = QueenAt, Vector playerAt = {26000, 0, -10000}, int32_t lockerState = 3)
      : QueenWorld("hangar", queenAt, playerAt) {
    a1 = Named(54, "a1door", {39712, 0, -10101});
    a3 = Named(54, "a3door", {39712, 6771, -10101});
    locker = Named(14, "locker door", {18400, 0, -29600}, lockerState);
    Frame();
  }
  // Travel is counted from the shut position at z -10101 and written afresh, so repeated calls
  // don't add up.
  void Open(int32_t dz1, int32_t dz3) {
    a1->DynPtr->Position.z = -10101 + dz1;
    a3->DynPtr->Position.z = -10101 + dz3;
  }
};

TEST(QueenAirlock, OpennessIsTheHatchesTravelAndFullWindRunsTheTimer) {
  struct Case {
    int32_t dz1, dz3;
    bool first, second, timerRuns;
  };
  // Any travel tried here, in either direction, marks a hatch open, but the timer needs both at
  // full travel. At 2500 and 1250 both count as open, yet the timer goes back to zero; at 2500 and
  // -2500 it gains one frame.
  for (const Case& c : {Case{0, 0, false, false, false}, Case{2500, 0, true, false, false},
                        Case{2500, 1250, true, true, false}, Case{2500, -2500, true, true, true},
                        Case{8000, 8000, true, true, true}}) {
    Hangar h;
    h.Open(c.dz1, c.dz3);
    QueenLevel.WindTimer = ONE_FIXED;
    Queen_HangarAirlockWind();
    EXPECT_EQ(QueenLevel.FirstDoorOpen != 0, c.first) << c.dz1 << " " << c.dz3;
    EXPECT_EQ(QueenLevel.SecondDoorOpen != 0, c.second);
    EXPECT_EQ(QueenLevel.WindTimer, c.timerRuns ? ONE_FIXED + FrameTime : 0);
  }
}

TEST(QueenAirlock, TheWindHurtsNothingUpHereForTenSecondsThenJumpsToThirty) {
  Hangar h;
  StrategyBlock* crate = h.Crate({30000, 0, -20000}, "box");
  h.Open(8000, 8000);
  // One frame short of the limit, so the first call lands on exactly ten seconds without harm, and
  // the second makes the jump and does the first damage.
  QueenLevel.WindTimer = 10 * ONE_FIXED - FrameTime;
  Queen_HangarAirlockWind();
  EXPECT_EQ(QueenLevel.WindTimer, 10 * ONE_FIXED);
  EXPECT_EQ(crate->Damage.Health, 100 * ONE_FIXED);
  // Blown toward the pit.
  EXPECT_GT(crate->DynPtr->Impulse.x, 0);
  Queen_HangarAirlockWind();
  EXPECT_EQ(QueenLevel.WindTimer, 30 * ONE_FIXED);
  EXPECT_LT(crate->Damage.Health, 100 * ONE_FIXED);
}

TEST(QueenAirlock, DownTheShaftEverythingIsHurtEachFrameTheQueenThirtyFold) {
  // The queen and both crates are down the shaft, so the damage comes on the very first call, with
  // no ten seconds' grace.
  Hangar h({26000, 20500, -20000});
  StrategyBlock* shallow = h.Crate({30000, 20500, -20000}, "box");
  StrategyBlock* deep = h.Crate({30000, 21500, -20000}, "box");
  h.Open(8000, 8000);
  const DamageState queenBefore = h.queen->Damage;
  Queen_HangarAirlockWind();
  DamageState queenExpected = queenBefore, crateExpected = {100 * ONE_FIXED, 0, 0, 0};
  // Frame time serves as the damage multiplier, so the harm keeps to real time; the expected
  // values go through the same damage code to round alike.
  Damage_ApplyProfile(&queenExpected, &AirlockWindDamageProfile, 30 * FrameTime);
  Damage_ApplyProfile(&crateExpected, &AirlockWindDamageProfile, FrameTime);
  EXPECT_EQ(h.queen->Damage.Health, queenExpected.Health);
  EXPECT_LT(h.queen->Damage.Health, queenBefore.Health);
  EXPECT_EQ(shallow->Damage.Health, crateExpected.Health);
  EXPECT_TRUE(shallow->DynPtr->Flags & DynFlag_Gravity);
  // Depth decides who loses gravity: the crate at 21500 floats, while the one at 20500 keeps its
  // weight.
  EXPECT_FALSE(deep->DynPtr->Flags & DynFlag_Gravity);
}

TEST(QueenAirlock, TheWindHurtsEachObjectOnceEvenAsItsDamageDestroysOthers) {
  Hangar h;
  std::vector<StrategyBlock*> doomed;
  for (int i = 0; i < 4; ++i) {
    doomed.push_back(h.Crate({30000 + 1000 * i, 20500, -20000}, "box"));
    // One point of health means the wind's damage finishes these crates in the middle of its pass
    // over the objects.
    doomed.back()->Damage.Health = 1;
  }
  StrategyBlock* last = h.Crate({35000, 20500, -20000}, "box");
  h.Open(8000, 8000);
  Queen_HangarAirlockWind();
  DamageState once = {100 * ONE_FIXED, 0, 0, 0};
  Damage_ApplyProfile(&once, &AirlockWindDamageProfile, FrameTime);
  // Exact equality catches both errors a changing list could cause: the last crate skipped, or
  // hurt twice.
  EXPECT_EQ(last->Damage.Health, once.Health);
  for (StrategyBlock* sb : doomed) EXPECT_LE(sb->Damage.Health, 0);
}

TEST(QueenControl, ATargetRightAtHerFeetGivesNoDirectionAndNoDistance) {
  QueenWorld world("temple", QueenAt, {26000, 0, -10000});
  // Same x and z as hers and only the height differs, so the horizontal offset is zero and has no
  // direction to normalise.
  world.q->TargetPoint = {QueenAt.x, -3000, QueenAt.z};
  world.q->TargetGeometryValid = 0;
  Queen_UpdateTargetGeometry(world.queen);
  EXPECT_EQ(world.q->TargetDistance, 0);
  EXPECT_TRUE(npc_vec::IsZero(world.q->TargetDirection));
  EXPECT_TRUE(npc_vec::IsZero(world.q->TargetDirectionLocal));
  // Her frame goes on with it: no turn, no step.
  world.q->Manoeuvre = QueenManoeuvre_Engage;
  world.Frames(3);
  // She began facing +z, where m33 is exactly one; a turn to either side would make it smaller.
  EXPECT_EQ(world.queen->DynPtr->Orientation.m33, ONE_FIXED);
}

TEST(QueenAirlock, TheClosedLockerShieldsWhatIsInIt) {
  for (int32_t state : {3, 2}) {
    // The player stands just behind the locker door, so the door's state is all that differs
    // between the two runs.
    Hangar h(QueenAt, {18400, 0, -31000}, state);
    h.Open(8000, 8000);
    Queen_HangarAirlockWind();
    const bool shielded = state == 3;
    EXPECT_EQ(npc_vec::IsZero(h.player->DynPtr->Impulse), shielded) << state;
  }
}

TEST(QueenAirlock, APathIntoTheOpenPitIsMovedToItsNearerCorner) {
  struct Case {
    Vector from, to, moved;
  };
  // The pit is centred on x 39712, z -10101, and the corners she is sent to lie outside its edges.
  // In the second case the path meets x 34882 at about z -11028, past the centre toward -13936, so
  // that corner is taken. A path entering over a z edge picks by x instead: 40000 goes to 45542,
  // 38000 to 33882.
  const Case cases[] = {
      // Crossing x 34882 from below at z -10101, a tie: the -6266 side.
      {{30000, 0, -10101}, {40000, 0, -10101}, {33882, 0, -6266}},
      {{30000, 0, -10101}, {40000, 0, -12000}, {33882, 0, -13936}},
      {{46000, 0, -10101}, {40000, 0, -9000}, {45542, 0, -6266}},
      {{40000, 0, -15000}, {40000, 0, -10000}, {45542, 0, -13936}},
      {{38000, 0, -4000}, {38000, 0, -10000}, {33882, 0, -6266}},
      // Nothing in the way.
      {{30000, 0, -20000}, {30000, 0, -1000}, {30000, 0, -1000}},
  };
  for (const Case& c : cases) {
    Hangar h(c.from);
    h.Open(2500, 0);
    // The path check relies on the door state this call records, so it has to run after the hatch
    // is moved and before the check.
    Queen_HangarAirlockWind();
    h.q->Manoeuvre = QueenManoeuvre_Engage;
    h.q->Movement = QueenMove_Charging;
    h.q->Detour = 0;
    h.q->TargetPoint = c.to;
    QueenLevel.PlayerBelow = 0;
    Queen_AirlockCheck(h.queen);
    EXPECT_EQ(h.q->TargetPoint.x, c.moved.x) << c.from.x << "," << c.from.z;
    EXPECT_EQ(h.q->TargetPoint.z, c.moved.z) << c.from.x << "," << c.from.z;
    // The detour mark must be set exactly when the target point was moved.
    EXPECT_EQ(h.q->Detour, c.moved.x != c.to.x || c.moved.z != c.to.z);
  }
}

TEST(QueenAirlock, AfterHerDeathTheLevelEndsWithThePlayerShutInOrAHatchShut) {
  struct Case {
    Vector player;
    int32_t lockerState, dz3;
    bool completes;
  };
  // With both hatches open the player must be in the locker and its door shut; either one alone is
  // not enough. The last case has the lower hatch shut, so he may stand outside.
  const Case cases[] = {
      {{18400, 0, -31000}, 3, 8000, true},
      {{18400, 0, -31000}, 2, 8000, false},
      {{26000, 0, -10000}, 3, 8000, false},
      {{26000, 0, -10000}, 2, 0, true},
  };
  for (const Case& c : cases) {
    Hangar h(QueenAt, c.player, c.lockerState);
    h.Open(8000, c.dz3);
    // With health already at zero, the small blow below is enough to take her through her death
    // handling.
    h.queen->Damage.Health = 0;
    const DamageProfile blow = {{1, 0, 0, 0, 0, 0}, 0, 1};
    Queen_OnDamage(h.queen, &blow, ONE_FIXED, nullptr, nullptr);
    ASSERT_EQ(h.q->Manoeuvre, QueenManoeuvre_Dead);
    // Cleared after her death so that the completed flag can only come from the frame that
    // follows.
    Kez.StateFlags = 0;
    h.Frame();
    EXPECT_EQ((Kez.StateFlags & LevelCompleted) != 0, c.completes) << c.player.x << " " << c.lockerState;
  }
}

}  // namespace
