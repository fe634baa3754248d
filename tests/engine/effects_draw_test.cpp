// The effects drawing pass: the mirror's reflected smoke and special
// effects, the lights, lasers and glows drawn on objects by behaviour type
// (ghosts as what they stand for), and the trails drawn a second time.
#include <gtest/gtest.h>

#include <vector>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "engine/trails.h"
#include "engine/view.h"
#include "kez/bh_light.h"
#include "npc/bh_mekr.h"
#include "kez/bh_projectile.h"
#include "kez/dynblocks.h"
#include "kez/input_requests.h"
#include "kez/strategy.h"
#include "kez/win95/shapenames.h"
#include "net/ghosts.h"
#include "platform/frametimer.h"
#include "support/effects_world.h"

namespace {

using engine_test::Emitter;

// The tests set up one block and its strategy, have the glows drawn directly, and compare what the
// recorder caught. The block is a member and not taken from the pool, so it needs no freeing and
// is not in the on-screen list.
class EffectsDraw : public engine_test::EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    block.ShapeIndex = 1;  // no special effect of its own
    block.Position = {0, -1000, 500};
    block.Orientation = Matrix{65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    block.Strategy = &sb;
    VisionMode = 0;
  }
  void TearDown() override {
    // Done before the base class tears down, so the list no longer refers to blocks of this test,
    // even if the test returned early.
    NumOnScreenBlocks = 0;
    VisionMode = 0;
    EffectsTest::TearDown();
  }
  // The particles emitted since the last clear: kind and colour.
  std::vector<std::pair<int, uint32_t>> EmittedParticles() const {
    std::vector<std::pair<int, uint32_t>> out;
    for (const engine_test::Emitted& e : recorder->calls())
      if (e.emitter == Emitter::Particle) out.push_back({e.particle.Kind, e.particle.Colour});
    return out;
  }
  // Draws the block's effects and answers the particles emitted.
  std::vector<std::pair<int, uint32_t>> Draw() {
    // Clearing first limits the answer to this one draw. The recorder keeps the calls, so a test
    // can still look at positions afterwards.
    recorder->clear();
    Sfx_DrawObjectGlows(&block);
    return EmittedParticles();
  }

  StrategyBlock sb{};
  DisplayBlock block{};
};

TEST_F(EffectsDraw, TheMirrorReflectsSmokeAndTheSpecialEffectsOnTheFramesTheyShow) {
  const int32_t savedMirror = MirrorConstant;
  MirrorConstant = -11192;
  // Particles placed so that their reflections lie in view.
  const int kinds[] = {0, 7, 8, 9, 10, 11, 12, 31};
  // Kinds 7 and 12 stand on either side of the run 8 to 11 and, like 0, must not be reflected.
  NumActiveParticles = 0;
  for (int kind : kinds) {
    Particle& p = Particles[NumActiveParticles++];
    p = Particle{};
    p.Kind = kind;
    // A reflection maps x to MirrorConstant - x, so these particles come out at 50 and the flash,
    // placed at MirrorConstant, at 0.
    p.Position = {MirrorConstant - 50, -1000, 0};
    p.Offset = p.Position;
    p.Colour = 0xFFFFFFFF;
    p.Size = 100;
  }
  DisplayBlock* flash = Sfx_TakeWithDisplayBlock(2);
  ASSERT_NE(flash, nullptr);
  flash->Position = {MirrorConstant, -1000, 0};
  flash->Orientation = block.Orientation;
  OnScreenBlocks[0] = flash;
  NumOnScreenBlocks = 1;

  recorder->clear();
  Particles_DrawMirrored();
  std::vector<int> reflected;
  for (const engine_test::Emitted& e : recorder->calls()) {
    // The size of 100 picks out the particles placed above from whatever the flash emits.
    if (e.emitter != Emitter::Particle || e.particle.Size != 100) continue;
    reflected.push_back(e.particle.Kind);
    EXPECT_EQ(e.particle.Position.x, 50);
  }
  EXPECT_EQ(reflected, (std::vector<int>{8, 9, 10, 11, 31}));
  const size_t withFlash = recorder->calls().size();
  EXPECT_GT(withFlash, reflected.size());  // the flash, reflected
  EXPECT_EQ(flash->Position.x, MirrorConstant);
  // The reflection leaves the every-other-frame toggle to the block's own draw.
  EXPECT_EQ(flash->Sfx->Toggle & 1, 0);
  // The block's own draw flips the toggle from 0 to 1. The reflection only reads it, so both
  // appear in the same frames: flipping it in both places would put them out of step.
  Sfx_Draw(flash);
  EXPECT_EQ(flash->Sfx->Toggle & 1, 1);
  recorder->clear();
  Particles_DrawMirrored();
  EXPECT_EQ(recorder->calls().size(), reflected.size());  // this frame the flash is off
  EXPECT_EQ(flash->Sfx->Toggle & 1, 1);
  // The flash leaves the on-screen list before it is freed, so the list does not keep a pointer to
  // a freed block.
  NumOnScreenBlocks = 0;
  DisplayBlock_Free(flash);
  MirrorConstant = savedMirror;
}

TEST_F(EffectsDraw, AMekraxShowsItsSightLightsAndFiringArms) {
  MekraxStatus mekrax{};
  sb.BehaviourType = 8;
  sb.DataPtr = &mekrax;
  // The last two values say whether the beam is on the player and whether it is shown.
  mekrax.SightLasers[0] = {{0, -1000, 500}, {1000, -1000, 500}, 1, 1};  // on the player
  mekrax.SightLasers[1] = {{50, -1000, 500}, {1000, -1000, 500}, 0, 0};  // not shown
  mekrax.SightLasers[2] = {{100, -1000, 500}, {1000, -1000, 500}, 0, 1};
  mekrax.GunLasers[1] = {{0, -900, 500}, {1000, -900, 500}, 0, 1};
  struct Case {
    int vision;
    uint32_t onPlayer, elsewhere;
  };
  for (const Case& c : {Case{0, 0xFFFF0000u, 0x40FFFFFFu}, Case{2, 0xFFFFFFFFu, 0x40FFFFFFu},
                        Case{4, 0xFFFF8000u, 0x40FF8000u}}) {
    SCOPED_TRACE(c.vision);
    VisionMode = c.vision;
    const std::vector<std::pair<int, uint32_t>> drawn = Draw();
    // The two shown sight lasers give a 28 and a 25 each, and the one shown gun laser gives a 26,
    // five in all. Only the colour of the 28 depends on the vision mode and on whether the beam
    // strikes the player.
    const std::vector<std::pair<int, uint32_t>> expected = {
        {28, c.onPlayer}, {25, 0xFFFFFFFFu}, {28, c.elsewhere}, {25, 0xFFFFFFFFu}, {26, 0xFFFFFFFFu}};
    EXPECT_EQ(drawn, expected);
  }
}

TEST_F(EffectsDraw, AStuckSpearIsDrawnAtItsTip) {
  SpearData spear{};
  spear.Orientation = block.Orientation;
  spear.TipOffset = {300, 0, 0};
  sb.BehaviourType = 32;
  sb.DataPtr = &spear;
  // Collects the x of every vertex from all emitters, so an empty answer means that no geometry
  // was drawn.
  const auto drawnPoints = [&] {
    recorder->clear();
    Sfx_DrawObjectGlows(&block);
    std::vector<int32_t> xs;
    for (const engine_test::Emitted& e : recorder->calls())
      for (const ClipVertex& v : e.vertices) xs.push_back(v.X);
    return xs;
  };
  EXPECT_TRUE(drawnPoints().empty());  // no "spear" shape loaded
  std::unique_ptr<engine_test::TestShape> shape = kez_test::SolidBlock(-20, 20, -40, -20, 20);
  // Constructing it makes the shape findable by the name that the drawing looks up, which is why
  // the first draw above finds nothing and the next one does.
  ShapeInMSL* named = new ShapeInMSL(shape->header(), "spear", shape->PlaceInShapeList());
  const std::vector<int32_t> xs = drawnPoints();
  // Taken out of the tables and deleted before the assertion, which may leave the test; otherwise
  // the tables would keep an entry for a shape that is gone.
  named->RemoveFromHashTables();
  delete named;
  ASSERT_FALSE(xs.empty());
  for (int32_t x : xs) {
    // The shape reaches 20 either way from a tip 300 to the side of the block at x 0, so its
    // vertices lie between 280 and 320.
    EXPECT_GE(x, 280);
    EXPECT_LE(x, 320);
  }
}

TEST_F(EffectsDraw, APlacedLightGlowsOnlyWhileItShinesInARoomInView) {
  LightBlock light{};
  light.Brightness = 0x8000;
  light.Red = 0xFF00, light.Green = 0x8000, light.Blue = 0;
  light.ObjectPosition = {0, -100, 0};
  PlacedLightStatus status{};
  status.BehaviourType = 60;
  status.Light = &light;
  sb.BehaviourType = 60;
  sb.DataPtr = &status;
  Module module{};
  module.Index = 0;
  sb.containingModule = &module;
  uint8_t visibility[1];
  uint8_t* savedVisibility = ModuleVisibility;
  const int savedCount = ModuleVisibilityCount;
  // The room's index 0 selects the only byte of this local array. The global must get its old
  // pointer back before the array goes out of scope.
  ModuleVisibility = visibility;
  ModuleVisibilityCount = 1;
  const int32_t savedDetail = DetailFeatureBits;
  struct Case {
    int32_t detail;
    int32_t state;
    uint8_t visible;
    bool black;
    bool glows;
  };
  // Every later case changes one condition of the first: the detail bit, the light's state, the
  // room's visibility or the colour. Each is enough on its own to stop the glow.
  const Case cases[] = {
      {0x2, PlacedLightState_On, ModuleVis_Visible, false, true},
      {0x0, PlacedLightState_On, ModuleVis_Visible, false, false},
      {0x2, PlacedLightState_Off, ModuleVis_Visible, false, false},
      {0x2, PlacedLightState_On, 0, false, false},
      {0x2, PlacedLightState_On, ModuleVis_Visible, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.detail << " " << c.state << " " << int(c.visible) << " " << c.black);
    DetailFeatureBits = c.detail;
    status.State = c.state;
    visibility[0] = c.visible;
    light.Red = c.black ? 0 : 0xFF00;
    light.Green = c.black ? 0 : 0x8000;
    const std::vector<std::pair<int, uint32_t>> drawn = Draw();
    if (c.glows) {
      ASSERT_EQ(drawn.size(), 1u);
      // The expected colour is made of the upper bytes of the light's values: brightness 0x8000
      // gives 0x80, red 0xFF00 gives FF, green 0x8000 gives 80 and blue gives 0.
      EXPECT_EQ(drawn[0], (std::pair<int, uint32_t>{28, 0x80FF8000u}));
      // The block's y of -1000 plus the light's -100.
      EXPECT_EQ(recorder->calls()[0].particle.Position.y, -1100);  // at the light's offset
    } else {
      EXPECT_TRUE(drawn.empty());
    }
  }
  DetailFeatureBits = savedDetail;
  ModuleVisibility = savedVisibility;
  ModuleVisibilityCount = savedCount;
}

TEST_F(EffectsDraw, GhostsOfFlaresAndDiscsGlowAsTheObjectsTheyStandFor) {
  // The player: a solid block around the view, so that a ray to the view strikes it first.
  const Vector eye = vdb->ViewPosition;
  PlayerDisplayBlock = world->AddScenery(kez_test::SolidBlock(-200, 200, -400, -200, 200), {eye.x, eye.y + 200, eye.z});
  const int32_t savedDetail = DetailFeatureBits;
  DetailFeatureBits = 0x2;
  NetGhostData ghost{};
  for (int kind : {42, 69}) {
    SCOPED_TRACE(kind);
    sb.BehaviourType = kind;
    sb.DataPtr = nullptr;
    const std::vector<std::pair<int, uint32_t>> real = Draw();
    // Without this check the comparison below would also pass if neither the object nor its ghost
    // drew anything.
    EXPECT_FALSE(real.empty());
    sb.BehaviourType = 40;
    sb.DataPtr = &ghost;
    ghost.Kind = kind;
    // Kinds and colours must agree, in the same order; positions are not part of the comparison.
    EXPECT_EQ(Draw(), real);
  }
  ghost.Kind = GhostKind_Marine;  // another ghost draws nothing here
  EXPECT_TRUE(Draw().empty());
  DetailFeatureBits = savedDetail;
  PlayerDisplayBlock = nullptr;
}

TEST_F(EffectsDraw, TrailsAreDrawnByTheDrawingPassAndAgainAsTheyFade) {
  DynBlock dyn{};
  // The disc has moved 100 along z since its previous position, which gives the trail segment a
  // length.
  dyn.Position = {0, -1000, 600};
  dyn.PrevPosition = {0, -1000, 500};
  dyn.Orientation = dyn.PrevOrientation = block.Orientation;
  PreviousFrameTime = FrameTime;
  TrailSegment_AddDiscTrail(&dyn);
  recorder->clear();
  TrailSegment_Draw(&TrailSegments[0]);
  const size_t once = recorder->calls().size();
  // A count of zero would make the final comparison hold without any trail being drawn.
  ASSERT_GT(once, 0u);
  recorder->clear();
  Particles_UpdateFrame();
  size_t textured = 0;
  // Counted by emitter, so other things emitted during the frame stay out of the sum.
  for (const engine_test::Emitted& e : recorder->calls()) textured += e.emitter == Emitter::GouraudTextured;
  // The frame update draws the segment twice, so its textured calls come to double those of the
  // single draw above.
  EXPECT_EQ(textured, 2 * once);
}

}  // namespace
