// The built-in tables of the engine's records, and the emitter seam the
// engine draws through.
#include <gtest/gtest.h>

#include "engine/decals.h"
#include "engine/particles.h"
#include "kez/dynblocks.h"
#include "platform/render_world.h"
#include "support/recording_emitter.h"

namespace {

TEST(EffectTables, ParticleRowsKeepTheirRectanglesColoursAndFlags) {
  const ParticleDesc& first = ParticleDescTable[0];
  // Rectangles are held in 16.16 texels with inclusive ends, so 0 to 63 by 64 to 127 is a 64 x 64
  // picture.
  EXPECT_EQ(first.U0, 0);
  EXPECT_EQ(first.V0, 64 << 16);
  EXPECT_EQ(first.U1, 63 << 16);
  EXPECT_EQ(first.V1, 127 << 16);
  EXPECT_EQ(first.Size, 200);
  EXPECT_EQ(first.Mode, 4);
  EXPECT_EQ(first.Alpha, 0x80);
  // 00FF00 / 00FF00 / FFFFFF / FFFFFF / FF0000 / 000000
  const uint8_t red[] = {0, 0, 255, 255, 255, 0}, green[] = {255, 255, 255, 255, 0, 0};
  // Colours are stored as one array per channel, indexed by vision mode, so each column of the two
  // lists above is one mode.
  for (int m = 0; m < NumVisionModes; ++m) {
    EXPECT_EQ(first.Red[m], red[m]) << m;
    EXPECT_EQ(first.Green[m], green[m]) << m;
  }
  const ParticleDesc& streak = ParticleDescTable[1];  // 1000FF in vision mode 3
  EXPECT_EQ(streak.Red[3], 0x10);
  EXPECT_EQ(streak.Green[3], 0x00);
  EXPECT_EQ(streak.Blue[3], 0xFF);
  // Compared for equality, not as a mask, so a stray extra flag fails too.
  EXPECT_EQ(streak.Flags, ParticleDescFlag_Lit);
  // Rows 28 and 29 are the kinds used by the flare and the star field; one is flagged near and the
  // other far.
  EXPECT_EQ(ParticleDescTable[28].Flags, ParticleDescFlag_Near);
  EXPECT_EQ(ParticleDescTable[29].Flags, ParticleDescFlag_Far);
  // A row lost or added earlier in the table would shift this one, so a late index guards the
  // order as well as the values.
  const ParticleDesc& last = ParticleDescTable[38];
  EXPECT_EQ(last.U1, 191 << 16);
  EXPECT_EQ(last.Blue[4], 0x00);
  EXPECT_EQ(last.Green[5], 0x80);
}

TEST(EffectTables, DecalRowsKeepTheirSizesVariantsAndFlags) {
  const DecalDesc& scorch = DecalDescTable[1];
  EXPECT_EQ(scorch.MinSize, 20);
  EXPECT_EQ(scorch.MaxSize, 200);
  EXPECT_EQ(scorch.GrowthPerSecond, 200);
  const DecalDesc& red = DecalDescTable[5];
  EXPECT_EQ(red.U0, 0);
  EXPECT_EQ(red.V0, 224 << 16);
  EXPECT_EQ(red.NumVariants, 4);
  // Four variants of 32 texels, counted from U0 = 0, cover U from 0 up to 128.
  EXPECT_EQ(red.VariantWidth, 32 << 16);
  EXPECT_EQ(red.Mode, 2);
  EXPECT_EQ(red.Red[2], 0xFF);
  EXPECT_EQ(red.Green[2], 0xC0);
  EXPECT_EQ(red.Flags, DecalDescFlag_Enlarges);
  EXPECT_EQ(DecalDescTable[4].Flags, DecalDescFlag_Lit | DecalDescFlag_Enlarges);
  EXPECT_EQ(DecalDescTable[9].Alpha, 0x20);
  EXPECT_EQ(DecalDescTable[9].Blue[0], 0xC0);
}

TEST(EffectTables, ExtentsRowsPerKind) {
  // Up is -y, so a top above the origin is negative. The crouching Clutcher's 27 is positive and
  // lies below it.
  EXPECT_EQ(CharacterExtents[Extents_Marine].CrouchingTop, -1200);
  EXPECT_EQ(CharacterExtents[Extents_Vorrak].StandingTop, -2098);
  EXPECT_EQ(CharacterExtents[Extents_Clutcher].CrouchingTop, 27);
  EXPECT_EQ(CharacterExtents[Extents_Queen].HalfWidth, 1300);
  EXPECT_EQ(CharacterExtents[Extents_Corpse].Bottom, 0);
}

TEST(EmitterSeam, TheRecorderSeesEveryEmitterInOrderAndLeavesTheRendererBehind) {
  // A copy of the whole table of function pointers, taken before the recorder puts its own in, to
  // compare with once it is gone.
  const WorldEmitters renderer = RenderWorld;
  {
    engine_test::RecordingEmitter recorder;
    // Positional values: the third is Z and the ninth A, which are the two read back below.
    ClipVertex v[3] = {{1, 2, 3, 4, 5, 10, 20, 30, 40, 1, 2, 3}, {}, {}};
    // The vertex indices end at the first -1. The colour word holds two 16-bit halves and has to
    // arrive whole.
    PolygonItem item = {25, 6, PolyFlag_Translucent, 0x00020007, {0, 1, 2, -1, -1}};
    Particle particle{};
    particle.Kind = 12;
    Decal decal{};
    decal.Kind = 2;
    // Switching the offset on and off is recorded as calls of their own, so three polygons make
    // five entries.
    RenderWorld.Render_DecalOffsetOn();
    RenderWorld.Render_GouraudTexturedPolygon(&item, v, 3, 1);
    RenderWorld.Render_ParticlePolygon(&particle, v, 3, 4);
    RenderWorld.Render_DecalPolygon(&decal, v, 3, 2);
    RenderWorld.Render_DecalOffsetOff();
    const auto& calls = recorder.calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].emitter, engine_test::Emitter::DecalOffsetOn);
    EXPECT_EQ(calls[1].emitter, engine_test::Emitter::GouraudTextured);
    EXPECT_EQ(calls[1].mode, 1);
    EXPECT_EQ(calls[1].item.Colour, 0x00020007);
    ASSERT_EQ(calls[1].vertices.size(), 3u);
    EXPECT_EQ(calls[1].vertices[0].Z, 3);
    EXPECT_EQ(calls[1].vertices[0].A, 40);
    EXPECT_EQ(calls[2].particle.Kind, 12);
    EXPECT_EQ(calls[3].decal.Kind, 2);
    EXPECT_STREQ(engine_test::EmitterName(calls[4].emitter), "DecalOffsetOff");
  }
  // The recorder's destructor has run at the closing brace above, so the renderer's own pointers
  // must be back.
  EXPECT_EQ(RenderWorld.Render_GouraudTexturedPolygon, renderer.Render_GouraudTexturedPolygon);
  EXPECT_EQ(RenderWorld.Render_DecalOffsetOff, renderer.Render_DecalOffsetOff);
}

}  // namespace
