// Placed lights (type 60) and module light effects (type 51).
#include <gtest/gtest.h>

#include "engine/module.h"
#include "engine/shapelist.h"
#include "kez/bh_light.h"
#include "kez/win95/objsetup.h"
#include "platform/frametimer.h"
#include "support/placed_world.h"
#include "../engine/support/shape_builder.h"

using namespace kez_test;

namespace {

// Checks how placed lights and module light effects answer requests, run over time and survive a
// save and load. Each fixture fills a template, has Behaviour_Init build the status from it, then
// sends requests and steps the update with a chosen FrameTime. Results are read from the status
// and from the light blocks that the updates write to. Times and progress are 16.16 fixed point,
// so 0x4000 is a quarter of a second. The save tests also feed in damaged blocks and compare a
// fresh save with the good one to show that nothing changed.
constexpr Fixed Full = 0x8000;

class PlacedLights : public PlacedWorld {
 protected:
  void SetUp() override {
    PlacedWorld::SetUp();
    light = LightBlock{};
    light.FullBrightness = light.Brightness = Full;
    t = PlacedLightTemplate{};
    t.Light = &light;
    t.ShapeIndex = -1;
    t.Integrity = 5;
    t.StaticFlags = 1;
    t.On = 1;
    t.InitialState = 1;
    t.OnRed = 60000, t.OnGreen = 30000, t.OnBlue = 0;
    // The off colour is stored as a difference from the on colour: red 60000 - 60000 = 0, green
    // stays at 30000, and blue 0 + 40000 = 40000.
    t.OffMinusOnRed = -60000, t.OffMinusOnGreen = 0, t.OffMinusOnBlue = 40000;
    t.RiseTime = 2 * ONE_FIXED;
    t.FallTime = ONE_FIXED;
    t.OnHold = t.OffHold = ONE_FIXED;
    t.Switching = 1;
    std::memcpy(t.OwnName.bytes, "LIGHT01", 8);
  }
  void TearDown() override {
    // The shapes belong to this fixture and die with it, so their slots in the global list are
    // emptied first.
    for (int slot : slots) MainShapeList[slot] = nullptr;
    PlacedWorld::TearDown();
  }
  StrategyBlock* Make() {
    StrategyBlock* sb = MakeObject(60);
    Behaviour_Init(sb, 60, &t);
    return sb;
  }
  static PlacedLightStatus* S(StrategyBlock* sb) { return static_cast<PlacedLightStatus*>(sb->DataPtr); }
  static void Frames(StrategyBlock* sb, int n) {
    for (int i = 0; i < n; ++i) PlacedLight_Update(sb);
  }
  // A fitting whose one animated polygon has that many sequences.
  int Fitting(int sequences) {
    shapes.push_back(engine_test::WallQuad(100, 100));
    engine_test::TxSequenceSpec s;
    s.frames.resize(1);
    // Each sequence has a single frame, so only the number of sequences tells one fitting from
    // another.
    shapes.back()->AnimateTexture(0, std::vector<engine_test::TxSequenceSpec>(size_t(sequences), s));
    slots.push_back(shapes.back()->PlaceInShapeList());
    return slots.back();
  }
  LightBlock light;
  PlacedLightTemplate t;
  std::vector<std::unique_ptr<engine_test::TestShape>> shapes;
  std::vector<int> slots;
};

TEST_F(PlacedLights, AFadeTurnsRoundWhereItStands) {
  StrategyBlock* sb = Make();
  PlacedLightStatus* s = S(sb);
  ASSERT_EQ(s->State, PlacedLightState_On);
  EXPECT_EQ(sb->Damage.Health, 50 * ONE_FIXED);  // row 11's 10.0 x integrity 5
  // Integrity is kept here as the template's value times 100, so 5 becomes 500.
  EXPECT_EQ(sb->Integrity, 500);

  FrameTime = 0x6666;  // 0.4 s
  Behaviour_SendRequest(sb, 0, nullptr);
  PlacedLight_Update(sb);
  EXPECT_EQ(s->State, PlacedLightState_FadingOff);
  PlacedLight_ApplyToLight(s);
  // The fall lasts 1.0 s and 0.4 s have gone, so 0.6 of full brightness is left, about 19661 of
  // 32768.
  EXPECT_EQ(light.Brightness, Fixed_Mul(Full, Fixed_Div(ONE_FIXED - 0x6666, ONE_FIXED)));

  Behaviour_SendRequest(sb, 1, nullptr);
  EXPECT_EQ(s->State, PlacedLightState_FadingOn);
  // The timer is rescaled, not carried over. With 0.6 of the brightness left, the rise of 2.0 s
  // has to stand at 1.2 s, or the light would jump when it turns round.
  EXPECT_EQ(s->SwitchTimer, Fixed_Mul(t.RiseTime, ONE_FIXED - Fixed_Div(0x6666, ONE_FIXED)));  // 0.6 x rise
  // Brightness carries on from where the fall stopped (to within a unit).
  PlacedLight_ApplyToLight(s);
  // The fraction has been rounded twice on its way through the timer, so an exact match cannot be
  // asked for.
  EXPECT_NEAR(light.Brightness, Fixed_Mul(Full, 0x10000 - 0x6666), 2);

  FrameTime = 0x4000;
  Frames(sb, 4);  // 1.2 + 1.0 s passes the 2.0 s rise
  EXPECT_EQ(s->State, PlacedLightState_On);
  EXPECT_EQ(s->SwitchTimer, 0);
  EXPECT_EQ(light.Brightness, Full);
}

TEST_F(PlacedLights, FlickeringIntoLifePlaysItsSoundOnceAndIsOnPastTwoSeconds) {
  LoadSound(169, "flicker.wav");
  t.On = 0;
  t.Switching = 2;
  StrategyBlock* sb = Make();
  PlacedLightStatus* s = S(sb);
  Behaviour_SendRequest(sb, 1, nullptr);
  // The repeated request comes while the light is already flickering on, and must neither start a
  // second sound nor change the state.
  Behaviour_SendRequest(sb, 1, nullptr);
  EXPECT_EQ(CountPlaying(169), 1);
  EXPECT_EQ(s->State, PlacedLightState_FlickeringOn);
  FrameTime = 0x4000;
  Frames(sb, 8);  // exactly 2.0 s: not past it yet
  EXPECT_EQ(s->State, PlacedLightState_FlickeringOn);
  // One more unit of time is enough: the change needs the timer to be greater than 2.0 s, not
  // equal to it.
  FrameTime = 1;
  Frames(sb, 1);
  EXPECT_EQ(s->State, PlacedLightState_On);
  EXPECT_EQ(light.Brightness, Full);
}

TEST_F(PlacedLights, APulseRunsItsPhasesAndMovesTheColourOfAPlainLight) {
  t.Phase = PlacedLightPhase_Rising;
  t.LightType = 1;
  t.RiseTime = t.FallTime = t.OnHold = t.OffHold = ONE_FIXED;
  StrategyBlock* sb = Make();
  PlacedLightStatus* s = S(sb);
  // A frame is as long as each phase, so every update ends exactly one phase and four updates go
  // once round the cycle.
  FrameTime = ONE_FIXED;
  std::vector<int32_t> phases;
  for (int i = 0; i < 4; ++i) {
    PlacedLight_Update(sb);
    phases.push_back(s->Phase);
  }
  EXPECT_EQ(phases, (std::vector<int32_t>{4, 3, 5, 2}));

  // Half way through the fall: full brightness, colour half way to the off colour.
  s->Phase = PlacedLightPhase_Falling;
  s->CycleTimer = 0x8000;
  PlacedLight_ApplyToLight(s);
  EXPECT_EQ(light.Brightness, Full);
  // Half of the red change of -60000 is taken from 60000, and half of the blue change of 40000 is
  // added to 0.
  EXPECT_EQ(light.Red, 60000 - 30000);
  EXPECT_EQ(light.Blue, 20000);

  // A colour light pulses its brightness instead, and switching moves its colour.
  s->Flags |= PlacedLight_ColourLight;
  s->State = PlacedLightState_Off;
  PlacedLight_ApplyToLight(s);
  EXPECT_EQ(light.Red, 0);  // the off colour
  EXPECT_EQ(light.Blue, 40000);
  EXPECT_EQ(light.Brightness, Full / 2);
}

TEST_F(PlacedLights, FlickerValuesAreDimOrBright) {
  // 8 mod 24 = 8: dim; 24 mod 24 = 0: bright; 0xffff mod 24 = 15: dim.
  EXPECT_EQ(Light_FlickerOf(8), 8);
  // A bright value is built on 0xa000: 24 is 0x18, which gives 0xa018.
  EXPECT_EQ(Light_FlickerOf(24), 0xa018);
  // A dim value keeps only the low twelve bits, so 0xffff comes down to 0x0fff.
  EXPECT_EQ(Light_FlickerOf(0xffff), 0x0fff);
}

TEST_F(PlacedLights, ExtraBitsAreCommandsOnlyWithTheOnBit) {
  StrategyBlock* sb = Make();
  PlacedLightStatus* s = S(sb);
  // Bit 0 is the on bit and the extra bits start at bit 1. Within those, the integrity starts at
  // bit 7, so 25 << 7 asks for integrity 25.
  Behaviour_SendRequest(sb, (1 | (25 << 7)) << 1, nullptr);  // extra bits without the on bit
  EXPECT_EQ(sb->Integrity, 500);
  Behaviour_SendRequest(sb, ((1 | (25 << 7)) << 1) | 1, nullptr);
  // Integrity 25 goes through the same sums as the template's 5 did: health 10.0 x 25 = 250.0, and
  // 25 x 100 = 2500.
  EXPECT_EQ(sb->Damage.Health, 250 * ONE_FIXED);
  EXPECT_EQ(sb->Integrity, 2500);
  EXPECT_EQ(s->Indestructible, 1);

  Behaviour_SendRequest(sb, (8 << 1) | 1, nullptr);
  EXPECT_EQ(s->Phase, PlacedLightPhase_Flickering);
  EXPECT_EQ(s->LightType, 2);
  Behaviour_SendRequest(sb, (4 << 1) | 1, nullptr);
  EXPECT_EQ(s->Phase, PlacedLightPhase_Falling);
  Behaviour_SendRequest(sb, (0x10 << 1) | 1, nullptr);
  // This command swaps the on and off colours. Red on goes from 60000 to 0, and the change flips
  // sign from -60000 to 60000, so the old on colour is now the off colour.
  EXPECT_EQ(s->OnColour[0], 0);
  EXPECT_EQ(s->ColourChange[0], 60000);
}

TEST_F(PlacedLights, ADestroyedFittingTellsItsTargetOnceAndStaysOnlyWithThreeSequences) {
  // Static because the handler below is a lambda without captures, as a plain function pointer
  // requires. It adds up the request values, so one request of 1 makes it 1.
  static int heard;
  heard = 0;
  BehaviourTable[63].Request = [](StrategyBlock*, BehaviourRequest r, StrategyBlock*) { heard += r; };
  StrategyBlock* target = MakeObject(63);
  t.TargetName = target->Name;
  t.Request = 1;
  for (int sequences : {3, 2}) {
    t.ShapeIndex = Fitting(sequences);
    StrategyBlock* sb = Make();
    PlacedLightStatus* s = S(sb);
    // The target is known only by name until this runs, so it must come after Make and before the
    // damage that sends the request.
    Behaviours_ResolveTargetNames();
    EXPECT_EQ((s->Flags & PlacedLight_ThreeSequences) != 0, sequences == 3);
    heard = 0;
    sb->Damage.Health = 0;
    PlacedLight_OnDamage(sb, &DestroyDamageProfile, ONE_FIXED);
    // The second blow lands on a light that is already destroyed, and must not send the request
    // again.
    PlacedLight_OnDamage(sb, &DestroyDamageProfile, ONE_FIXED);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(s->Phase, PlacedLightPhase_Destroyed);
    EXPECT_EQ(light.Brightness, 0);
    // The status records sequence 2 in both cases, but a fitting with two sequences has only 0 and
    // 1, so its animation must not be moved there.
    EXPECT_EQ(s->TextureSequence, 2);
    // A fitting that stays shows its broken texture; the other flies apart.
    EXPECT_EQ(s->TxAnims->SequenceIndex == 2, sequences == 3);
    EXPECT_EQ((sb->ObjectFlags & ObFlag_DestroyAtFrameEnd) != 0, sequences == 2);
    // Requests no longer reach it.
    Behaviour_SendRequest(sb, 1, nullptr);
    EXPECT_EQ(s->State, PlacedLightState_Off);
  }
}

TEST_F(PlacedLights, SaveBlocksRoundTripAndBadValuesAreRefused) {
  t.ShapeIndex = Fitting(2);
  StrategyBlock* sb = Make();
  PlacedLightStatus* s = S(sb);
  // A frame of 0x3000 stops the 1.0 s fall part way, so the block holds a fade in progress and a
  // timer that is not zero.
  FrameTime = 0x3000;
  Behaviour_SendRequest(sb, 0, nullptr);
  PlacedLight_Update(sb);
  std::vector<uint8_t> saved = SaveOf(sb);
  ASSERT_EQ(saved.size(), size_t(PlacedLightSaveBytes));

  const PlacedLightStatus before = *s;
  // Turned back on before loading, so that the state and timer compared below can only come from
  // the block.
  Behaviour_SendRequest(sb, 1, nullptr);
  PlacedLight_Update(sb);
  LoadFrom(saved);
  EXPECT_EQ(s->State, before.State);
  EXPECT_EQ(s->SwitchTimer, before.SwitchTimer);
  EXPECT_EQ(SaveOf(sb), saved);

  // Phase 7, state 5, light type 3, and sequence 2 of a two-sequence fitting.
  for (int at : {28, 32, 24, 36}) {
    std::vector<uint8_t> bad = saved;
    bad[at] = at == 36 ? 2 : at == 24 ? 3 : at == 28 ? 7 : 5;
    // This word comes before the faulty ones in the block. If it were stored before the later
    // values had been checked, the fresh save would differ even though the bad value was refused.
    bad[20] = 1;  // the indestructible word changes too, were the block taken
    LoadFrom(bad);
    EXPECT_EQ(SaveOf(sb), saved) << at;
  }
  std::vector<uint8_t> wrongSize = saved;
  // Byte 4 holds the block's size, so a block that claims another length has to be refused as a
  // whole.
  wrongSize[4] = 92;
  LoadFrom(wrongSize);
  EXPECT_EQ(SaveOf(sb), saved);
}

// ------------------------------------------------------- module light effects

class LightEffects : public PlacedWorld {
 protected:
  StrategyBlock* Make(int kind, int state, Fixed rise = ONE_FIXED, Fixed fall = ONE_FIXED) {
    LightEffectTemplate t{};
    t.EffectKind = kind;
    t.InitialState = state;
    t.RiseTime = rise;
    t.FallTime = fall;
    std::memcpy(t.OwnName.bytes, "EFFECT1", 8);
    StrategyBlock* sb = MakeObject(51);
    sb->ShapeIndex = -1;
    Behaviour_Init(sb, 51, &t);
    return sb;
  }
  static LightEffectStatus* E(StrategyBlock* sb) { return static_cast<LightEffectStatus*>(sb->DataPtr); }
};

TEST_F(LightEffects, AZeroTimeBecomesTenAndTheFadeFollowsItsFactor) {
  StrategyBlock* sb = Make(2, 1, 0, 2 * ONE_FIXED);
  LightEffectStatus* e = E(sb);
  // The rate is 1.0 divided by the rise time, so a time of zero has to be replaced before the
  // division.
  EXPECT_EQ(e->RiseTime, 10);
  EXPECT_EQ(e->RiseRate, Fixed_Div(ONE_FIXED, 10));
  EXPECT_EQ(e->Factor, 0);

  LightBlock lights[2] = {};
  lights[0].FullBrightness = lights[1].FullBrightness = 0x10000;
  // An effect skips a light with this flag, so the 77 below must survive updates that change the
  // other light.
  lights[1].Flags = 0x40;  // kept from effects
  lights[1].Brightness = 77;
  DisplayBlock* block = DisplayBlock_Alloc();
  block->NumLights = 2;
  block->Lights[0] = &lights[0];
  block->Lights[1] = &lights[1];
  sb->DisplayPtr = block;

  Behaviour_SendRequest(sb, 1, nullptr);
  LightFx_Update(sb);  // one frame of a 10-unit rise ends it
  EXPECT_EQ(e->State, 0);
  EXPECT_EQ(lights[0].Brightness, 0x10000);
  EXPECT_EQ(lights[1].Brightness, 77);

  Behaviour_SendRequest(sb, 0, nullptr);
  FrameTime = ONE_FIXED / 2;
  LightFx_Update(sb);
  EXPECT_EQ(e->State, 3);
  // Half a second of the 2.0 s fall is a quarter of the way, which leaves three quarters of
  // 0x10000.
  EXPECT_EQ(lights[0].Brightness, 0xc000);
  // The block is unhooked before it is freed, and its lights live on this function's stack, so the
  // object must not keep it.
  sb->DisplayPtr = nullptr;
  DisplayBlock_Free(block);
}

TEST_F(LightEffects, RequestsFollowTheTableRowByRow) {
  // Each row gives the effect kind, state and progress before the request, then the request, then
  // the state, progress and factor after it. A factor of -1 means that it must stay as it was.
  // Where a fade turns round, progress is mirrored: 0x10000 - 0x3000 = 0xd000.
  const struct {
    int kind, state;
    Fixed progress;
    int on;
    int state2;
    Fixed progress2, factor2;
  } rows[] = {
      {0, 1, 0, 1, 4, 0, -1},           {0, 4, 0, 0, 1, 0, -1},          {0, 5, 0, 0, 1, 0, -1},
      {0, 1, 0, 0, 1, 0, -1},           {2, 0, 0x3000, 0, 3, 0, -1},     {2, 1, 0x3000, 1, 2, 0, -1},
      {2, 2, 0x3000, 0, 3, 0xd000, -1}, {2, 3, 0x3000, 1, 2, 0xd000, -1}, {2, 0, 0x3000, 1, 0, 0x3000, -1},
      {3, 0, 0x3000, 0, 3, 0, -1},      {3, 3, 0x3000, 1, 2, 0xd000, -1}, {3, 2, 0x3000, 0, 3, 0xd000, 0x3000},
      {3, 2, 0x3000, 1, 2, 0x3000, -1}, {1, 0, 0x3000, 0, 0, 0x3000, -1}, {1, 1, 0x3000, 1, 1, 0x3000, -1},
  };
  for (const auto& r : rows) {
    StrategyBlock* sb = Make(r.kind, 0);
    LightEffectStatus* e = E(sb);
    // State and progress are written straight into the status, so a row can start in the middle of
    // a fade without running updates to get there.
    e->State = r.state;
    e->Progress = r.progress;
    // A marker that no row expects as a result, so an unwanted write to the factor shows up.
    e->Factor = 0x1234;
    Behaviour_SendRequest(sb, r.on, nullptr);
    EXPECT_EQ(e->State, r.state2) << r.kind << " " << r.state << " " << r.on;
    EXPECT_EQ(e->Progress, r.progress2) << r.kind << " " << r.state << " " << r.on;
    EXPECT_EQ(e->Factor, r.factor2 == -1 ? 0x1234 : r.factor2);
    StrategyBlock_Destroy(sb);
  }
}

TEST_F(LightEffects, SaveBlocksRoundTripAndAnUnknownStateIsRefused) {
  StrategyBlock* sb = Make(3, 2);
  LightEffectStatus* e = E(sb);
  e->Progress = 0x2000;
  e->FlickerInterval = 99;
  std::vector<uint8_t> saved = SaveOf(sb);
  ASSERT_EQ(saved.size(), size_t(LightEffectSaveBytes));
  e->State = 0;
  e->Progress = 0;
  LoadFrom(saved);
  EXPECT_EQ(SaveOf(sb), saved);
  std::vector<uint8_t> bad = saved;
  // Byte 20 is the first word after the name and holds the state. The value 6 is above the highest
  // state used in the request table, which is 5.
  bad[20] = 6;
  LoadFrom(bad);
  EXPECT_EQ(SaveOf(sb), saved);
}

}  // namespace
