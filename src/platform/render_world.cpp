/*
 * Turns clipped view-space polygons from the engine into vertices of the shared triangle batch,
 * and builds the meshes for ropes and pools. An emitter settles texture, blend mode and colours,
 * calls DrawTriangles_T2F_C4UB_V4F, which may flush, and then writes its vertices at the batch's
 * write position and advances VertexCount. Ropes and water fill the shared GridMesh first and pass
 * through Render_GridMesh in the same way. RememberedWorldTexture carries state from one polygon
 * to the next, so drawing order affects the result. The level scenes pick pools, rain and
 * particles by level name and by the names of the rooms on screen.
 */
#include "platform/render_world.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <strings.h>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/decals.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "engine/primitives.h"
#include "engine/shapelist.h"
#include "engine/trails.h"
#include "engine/vertexlight.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "kez/hud_draw.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "kez/win95/levelnames.h"
#include "kez/win95/lofcopy.h"
#include "platform/frametimer.h"
#include "platform/gl_setup.h"
#include "platform/render_2d.h"
#include "platform/render_batch.h"
#include "platform/window.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

#define KEZ_WORLD_EMITTER_DEFAULT(name, params) &::name,
// The table is filled by position from the same macro list that declares the struct's fields, so a
// new emitter added to that list lands in the right slot here without further edits.
static const WorldEmitters RendererEmitters = {KEZ_WORLD_EMITTERS(KEZ_WORLD_EMITTER_DEFAULT)};
#undef KEZ_WORLD_EMITTER_DEFAULT

WorldEmitters RenderWorld = RendererEmitters;
int32_t ViewDepthOffset = 1517128;
// Null until a textured polygon sets it; while it is null, shape polygons with image 0 are
// dropped.
RenderTexture* RememberedWorldTexture = nullptr;

void RenderWorld_ResetEmitters() { RenderWorld = RendererEmitters; }

namespace {

enum class Depth { Mapped, Far, Nearest, Farthest, NoOffset };

struct Projection {
  float sx, sy, near2;
};

// Without a current view it falls back to the screen's own scale and a near distance of 64. A
// centre of zero or less becomes 1, which keeps the divisions below defined.
Projection CurrentProjection() {
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  const float px = vdb ? (float)vdb->ProjectionX : (float)ScreenGeometry.ProjectionScaleX;
  const float py = vdb ? (float)vdb->ProjectionY : (float)ScreenGeometry.ProjectionScaleY;
  const float near = vdb ? (float)vdb->NearDistance : 64.0f;
  const float cx = ScreenGeometry.CentreX > 0 ? (float)ScreenGeometry.CentreX : 1.0f;
  const float cy = ScreenGeometry.CentreY > 0 ? (float)ScreenGeometry.CentreY : 1.0f;
  // Dividing by the half-size of the screen turns pixels into GL's -1..1 range: a scale of 255 and
  // a centre of 320 give sx = 0.8. The y scale is negated because view y grows down the screen
  // while GL's grows up.
  return {(px + 1.0f) / cx, -(py + 1.0f) / cy, 2.0f * near};
}

// View space to clip space; texel coordinates are 16.16.
void MapVertex(const Projection& p, const ClipVertex& in, BatchVertex& out, Depth depth, float us, float vs) {
  const float z = (float)in.Z;
  // With w as the view depth, GL does the perspective divide itself and interpolates texture
  // coordinates correctly.
  out.w = z;
  out.x = p.sx * (float)in.X;
  out.y = p.sy * (float)in.Y;
  switch (depth) {
    // After the divide this is 1 - 2 * near / (z + offset). With near 64 and offset 0, z = 64
    // gives -1 and z = 128 gives 0; with the starting offset of 1517128 even z = 64 gives about
    // 0.9999.
    case Depth::Mapped: out.z = z * (1.0f - p.near2 / (z + (float)ViewDepthOffset)); break;
    case Depth::Far: out.z = z; break;
    case Depth::Nearest: out.z = -0.99999f * z; break;
    case Depth::Farthest: out.z = 0.99999f * z; break;
    // Same curve as Mapped with an offset of 0, so these depths match Mapped ones only while
    // ViewDepthOffset is 0.
    case Depth::NoOffset: out.z = z * (1.0f - p.near2 / z); break;
  }
  // Dividing by 65536 removes the 16.16 fraction and us turns texels into 0..1: texel 128 at a
  // scale of 1/256 gives 0.5.
  out.u = (float)in.U * (us / 65536.0f);
  out.v = (float)in.V * (vs / 65536.0f);
}

void SetColour(uint8_t* c, int r, int g, int b, int a) {
  c[0] = (uint8_t)r, c[1] = (uint8_t)g, c[2] = (uint8_t)b, c[3] = (uint8_t)a;
}

// Must be tested before DrawTriangles_T2F_C4UB_V4F, which already queues the fan's triangles;
// returning after that call would leave them pointing at unwritten vertices.
bool DrawableCount(int count) { return count >= 3 && count <= ClipBufferSize; }

// The texture of a shape polygon: image 0 reuses the remembered one (false
// when there is none); an image outside the table or without texture
// draws untextured.
bool ShapeTexture(const PolygonItem* item, RenderTexture** texture, bool* fmv) {
  // The image index is the low 16 bits of the item's colour word; a null item counts as image 0.
  const int image = item ? item->Colour & 0xFFFF : 0;
  *fmv = false;
  if (image == 0) {
    *texture = RememberedWorldTexture;
    return *texture != nullptr;
  }
  *texture = LevelImageTexture(image);
  if (*texture) {
    // Remembered only when a texture was found, so an untextured polygon in between does not
    // disturb what image 0 will reuse.
    RememberedWorldTexture = *texture;
    const LevelImageRecord* record = LevelImages[image];
    *fmv = std::strstr(record->FileName, "FMVs") != nullptr;
  }
  return true;
}

// A polygon with raw vertex colours and no second pass.
void EmitPlain(const ClipVertex* vertices, int count, RenderTexture* texture, int mode, Depth depth, bool rawAlpha) {
  if (!DrawableCount(count)) return;
  // Has to come before the write position is read: it may flush, which empties the batch and moves
  // that position back to the start.
  DrawTriangles_T2F_C4UB_V4F(count, 0, 0, 1, texture, mode, KEEP_FILTER);
  const Projection p = CurrentProjection();
  // Untextured polygons get a scale of 0, which puts all their texture coordinates at 0.
  const float us = texture ? texture->UScale : 0.0f, vs = texture ? texture->VScale : 0.0f;
  BatchVertex* out = Render_VertexWritePosition();
  for (int i = 0; i < count; ++i) {
    const ClipVertex& v = vertices[i];
    MapVertex(p, v, out[i], depth, us, vs);
    SetColour(out[i].Colour, v.R, v.G, v.B, rawAlpha ? v.A : 255);
    SetColour(out[i].Specular, 0, 0, 0, 0);
  }
  // Claims the vertices just written; until this addition the next polygon would overwrite them.
  RenderBatch.VertexCount += count;
}

// A particle or decal: one colour for every vertex.
void EmitFlat(const ClipVertex* vertices, int count, RenderTexture* texture, int mode, Depth depth, const uint8_t* rgba,
              float us, float vs) {
  if (!DrawableCount(count)) return;
  // The scales come from the caller rather than from the texture, because some decals need a scale
  // without having a texture.
  DrawTriangles_T2F_C4UB_V4F(count, 0, 0, 1, texture, mode, KEEP_FILTER);
  const Projection p = CurrentProjection();
  BatchVertex* out = Render_VertexWritePosition();
  for (int i = 0; i < count; ++i) {
    MapVertex(p, vertices[i], out[i], depth, us, vs);
    SetColour(out[i].Colour, rgba[0], rgba[1], rgba[2], rgba[3]);
    SetColour(out[i].Specular, 0, 0, 0, 0);
  }
  RenderBatch.VertexCount += count;
}

uint8_t RandomByte() { return (uint8_t)(Random_Next() & 255); }

// A level of 65536 is full brightness, so 200 at 32768 gives 100. The product has to stay below
// 256, since the cast keeps just the low byte.
uint8_t Scaled(uint8_t c, Fixed level) { return (uint8_t)(((int64_t)c * level) >> 16); }

// Falls back to row 0 for a vision mode out of range, so the result can index the per-mode colour
// tables directly.
int VisionRow() { return VisionMode >= 0 && VisionMode < NumVisionModes ? VisionMode : 0; }

}  // namespace

void Render_GouraudTexturedPolygon(const PolygonItem* item, const ClipVertex* vertices, int count, int mode) {
  // Checked ahead of ShapeTexture so that a rejected polygon leaves the remembered texture alone.
  // The cloaked and sky emitters resolve the texture first, so there even a rejected polygon
  // updates it.
  if (!DrawableCount(count)) return;
  RenderTexture* texture;
  bool fmv;
  if (!ShapeTexture(item, &texture, &fmv)) return;
  // Passing count twice also queues a second-pass fan over the same vertices, which uses their
  // specular colours.
  DrawTriangles_T2F_C4UB_V4F(count, count, 0, 0, texture, mode, KEEP_FILTER);
  const Projection p = CurrentProjection();
  const float us = texture ? texture->UScale : 0.0f, vs = texture ? texture->VScale : 0.0f;
  BatchVertex* out = Render_VertexWritePosition();
  for (int i = 0; i < count; ++i) {
    const ClipVertex& v = vertices[i];
    MapVertex(p, v, out[i], Depth::Mapped, us, vs);
    // Textures whose file name contains "FMVs" are shown at full white and opaque, ignoring vertex
    // light and vertex alpha; other colours pass through the brightness table, which leaves alpha
    // as it is.
    if (fmv)
      SetColour(out[i].Colour, 255, 255, 255, 255);
    else
      SetColour(out[i].Colour, BrightnessTable[v.R], BrightnessTable[v.G], BrightnessTable[v.B], v.A);
    SetColour(out[i].Specular, BrightnessTable[v.SpecularR], BrightnessTable[v.SpecularG],
              BrightnessTable[v.SpecularB], v.A);
  }
  RenderBatch.VertexCount += count;
}

void Render_GouraudPolygon(const PolygonItem* item, const ClipVertex* vertices, int count, int mode) {
  // Vertex alpha counts only for items flagged translucent; otherwise, and for a null item, alpha
  // is forced to 255.
  EmitPlain(vertices, count, nullptr, mode, Depth::Mapped, item && (item->PolyFlags & PolyFlag_Translucent));
}

void Render_CloakedPolygon(const PolygonItem* item, const ClipVertex* vertices, int count, int mode) {
  (void)mode;
  RenderTexture* texture;
  bool fmv;
  if (!ShapeTexture(item, &texture, &fmv)) return;
  // The mode passed in is ignored: cloaking depends on vertex alpha, which needs alpha blending.
  EmitPlain(vertices, count, texture, TRANSLUCENCY_ALPHA_BLEND, Depth::Mapped, true);
}

void Render_FlatColourPolygon(const PolygonItem* item, const ClipVertex* vertices, int count, int mode) {
  (void)item, (void)mode;
  EmitPlain(vertices, count, nullptr, TRANSLUCENCY_OPAQUE, Depth::Mapped, true);
}

void Render_SkyPolygon(const PolygonItem* item, const ClipVertex* vertices, int count, int mode) {
  RenderTexture* texture;
  bool fmv;
  if (!ShapeTexture(item, &texture, &fmv)) return;
  // Far gives z equal to w, so the sky sits exactly on the far plane at any distance.
  EmitPlain(vertices, count, texture, mode, Depth::Far, true);
}

void Render_ParticlePolygon(const Particle* particle, const ClipVertex* vertices, int count, int mode) {
  (void)mode;
  if (!particle || particle->Kind < 0 || particle->Kind >= NumParticleKinds) return;
  const ParticleDesc& desc = ParticleDescTable[particle->Kind];
  const uint32_t c = particle->Colour;
  uint8_t rgba[4];
  // Unlit kinds carry their own 0xAARRGGBB colour, and kind 1 does so too in vision mode 4 even
  // when it is flagged lit.
  if (!(desc.Flags & ParticleDescFlag_Lit) || (particle->Kind == 1 && VisionMode == 4)) {
    rgba[0] = (uint8_t)(c >> 16), rgba[1] = (uint8_t)(c >> 8), rgba[2] = (uint8_t)c, rgba[3] = (uint8_t)(c >> 24);
  } else if (particle->Kind == 3 || particle->Kind == 31) {
    // These two lit kinds hold red in the low byte and blue in the third, the reverse of the case
    // above.
    rgba[0] = (uint8_t)c, rgba[1] = (uint8_t)(c >> 8), rgba[2] = (uint8_t)(c >> 16), rgba[3] = (uint8_t)(c >> 24);
  } else {
    // The remaining lit kinds take the description's colour for the vision mode and scale it by
    // the light at the particle's position; alpha is not scaled.
    const Fixed level = Light_LevelAt(&particle->Position);
    const int row = VisionRow();
    rgba[0] = Scaled(desc.Red[row], level), rgba[1] = Scaled(desc.Green[row], level);
    rgba[2] = Scaled(desc.Blue[row], level), rgba[3] = desc.Alpha;
  }
  // Overrides whichever colour was chosen above, with new random values for each polygon drawn.
  if (ActiveCheatMode == 16) rgba[0] = RandomByte(), rgba[1] = RandomByte(), rgba[2] = RandomByte(), rgba[3] = desc.Alpha;
  // The near flag wins when both flags are set.
  const Depth depth = (desc.Flags & ParticleDescFlag_Near)  ? Depth::Nearest
                      : (desc.Flags & ParticleDescFlag_Far) ? Depth::Farthest
                                                            : Depth::NoOffset;
  RenderTexture* texture = LevelImageTexture(ParticleFxImage);
  EmitFlat(vertices, count, texture, desc.Mode, depth, rgba, texture ? texture->UScale : 0.0f,
           texture ? texture->VScale : 0.0f);
}

void Render_DecalPolygon(const Decal* decal, const ClipVertex* vertices, int count, int mode) {
  (void)mode;
  // Kind 0 is rejected here, whereas particles accept their kind 0.
  if (!decal || decal->Kind <= 0 || decal->Kind >= NumDecalKinds) return;
  const DecalDesc& desc = DecalDescTable[decal->Kind];
  const int row = VisionRow();
  uint8_t rgba[4] = {desc.Red[row], desc.Green[row], desc.Blue[row], desc.Alpha};
  if (desc.Flags & DecalDescFlag_Lit) {
    const Fixed level = Light_LevelAt(&decal->Centre);
    // Stops at three so that light dims the colour but leaves alpha alone.
    for (int i = 0; i < 3; ++i) rgba[i] = Scaled(rgba[i], level);
  }
  if (ActiveCheatMode == 16) rgba[0] = RandomByte(), rgba[1] = RandomByte(), rgba[2] = RandomByte();
  // These two kinds draw as plain colour without a texture.
  const bool plain = decal->Kind == 8 || decal->Kind == 9;
  RenderTexture* texture = plain ? nullptr : LevelImageTexture(ParticleFxImage);
  const float us = plain ? 1.0f / 256.0f : texture ? texture->UScale : 0.0f;
  const float vs = plain ? 1.0f / 256.0f : texture ? texture->VScale : 0.0f;
  EmitFlat(vertices, count, texture, desc.Mode, Depth::Mapped, rgba, us, vs);
}

void Render_DecalOffsetOn() {
  // The batch is drawn later with whatever GL state is then current, so polygons already queued
  // must go out before the state changes. Render_DecalOffsetOff flushes for the same reason, which
  // draws the decals while the offset still holds.
  Render_FlushBatch();
  if (GL.glDepthMask) GL.glDepthMask(GL_FALSE);
  if (GL.glEnable) GL.glEnable(GL_POLYGON_OFFSET_FILL);
  // A negative offset pulls decals slightly towards the viewer so they win against the surface
  // they lie on; the factor of 0 ignores the slope.
  if (GL.glPolygonOffset) GL.glPolygonOffset(0.0f, -0.09375f);
}

void Render_DecalOffsetOff() {
  Render_FlushBatch();
  if (GL.glDepthMask) GL.glDepthMask(GL_TRUE);
  if (GL.glDisable) GL.glDisable(GL_POLYGON_OFFSET_FILL);
}

void Render_ClearBackground() {
  if (ActiveCheatMode == 9 || ActiveCheatMode == 10) return;
  // Looks for a visible sky module among the active blocks. The first one found clears to black,
  // draws stars or sky layers and returns, so several sky modules still give one sky.
  for (int i = NumActiveDisplayBlocks - 1; i >= 0; --i) {
    const DisplayBlock* block = ActiveDisplayBlocks[i];
    const Module* module = block->OwnerModule;
    if (!module || !(module->Flags & Module_Sky) || !ModuleVisibility || module->Index < 0 ||
        module->Index >= ModuleVisibilityCount || ModuleVisibility[module->Index] != ModuleVis_Visible)
      continue;
    Render_ClearColour(0xFF000000u);
    if (LevelStarrySky)
      RenderStarField();
    else
      RenderSkyLayers();
    return;
  }
  // With a living player inside a module and no sky in view, the colour buffer is left as it was,
  // except in cheat mode 19.
  if (ViewerModule && Player_IsAlive()) {
    if (ActiveCheatMode == 19) Render_ClearColour(0xFF000000u);
    return;
  }
  Render_ClearColour(0xFF000000u);
}

void Render_RainStreak(const Particle* drop, const Vector* point) {
  if (!drop || !point) return;
  Vector tip = *point;
  TransformPointToView(&tip);
  // Keeps points inside a 90 degree pyramid. A negative z fails as well, since an absolute value
  // is never below zero. Widening to 64 bits keeps abs defined for the smallest 32-bit value.
  if (std::abs((int64_t)tip.x) > tip.z || std::abs((int64_t)tip.y) > tip.z) return;
  const Vector& at = drop->Position;
  const Vector& side = drop->Offset;
  // The drop's end is widened in world x and z only, giving the base of the triangle; the tip
  // stays a single point.
  Vector ends[2] = {{at.x + side.x, at.y, at.z + side.z}, {at.x - side.x, at.y, at.z - side.z}};
  ClipVertex v[3] = {};
  v[0].X = tip.x, v[0].Y = tip.y, v[0].Z = tip.z;
  v[0].R = 0, v[0].G = 255, v[0].B = 255, v[0].A = 32;
  for (int i = 0; i < 2; ++i) {
    TransformPointToView(&ends[i]);
    v[i + 1].X = ends[i].x, v[i + 1].Y = ends[i].y, v[i + 1].Z = ends[i].z;
    v[i + 1].R = v[i + 1].G = v[i + 1].B = 255, v[i + 1].A = 32;
  }
  EmitPlain(v, 3, nullptr, TRANSLUCENCY_ALPHA_BLEND, Depth::NoOffset, true);
}

// Scratch space shared by the rope and the water: each grid overwrites the last, so it must be
// drawn before the next one is built.
GridMeshState GridMesh;

void Render_GridMesh() {
  GridMeshState& g = GridMesh;
  // Flushes first when the batch cannot take 256 more vertices and 450 more triangles.
  DrawTriangles_T2F_C4UB_V4F(GridPoints, 0, GridTriangles, 1, g.Texture, g.Mode, KEEP_FILTER);
  const Projection p = CurrentProjection();
  // Read after the call above, because a flush there resets the count; the triangle indices below
  // are relative to the whole batch.
  const int base = RenderBatch.VertexCount;
  BatchVertex* out = Render_VertexWritePosition();
  for (int i = 0; i < GridPoints; ++i) {
    ClipVertex v{};
    v.X = g.Positions[i].x, v.Y = g.Positions[i].y, v.Z = g.Positions[i].z > 0 ? g.Positions[i].z : 1;
    // The zero scales are placeholders: U and V here are plain integers rather than 16.16, so the
    // two lines below set the coordinates with the grid's own scales.
    MapVertex(p, v, out[i], Depth::Mapped, 0.0f, 0.0f);
    out[i].u = (float)g.U[i] * g.UScale + 1.0f / 256.0f;
    out[i].v = (float)g.V[i] * g.VScale + 1.0f / 256.0f;
    const uint32_t c = g.Colours[i];
    SetColour(out[i].Colour, (c >> 16) & 255, (c >> 8) & 255, c & 255, c >> 24);
    SetColour(out[i].Specular, 0, 0, 0, 0);
  }
  uint16_t(*tri)[3] = &RenderBatch.Triangles[RenderBatch.TriangleCount];
  for (int r = 0; r < GridSide - 1; ++r)
    for (int c = 0; c < GridSide - 1; ++c) {
      // Each cell gives two triangles sharing a diagonal: with base 0 the first cell yields (0, 1,
      // 16) and (1, 17, 16). The 15 x 15 cells make up the 450 triangles announced above.
      const uint16_t e = (uint16_t)(base + GridSide * r + c);
      tri[0][0] = e, tri[0][1] = (uint16_t)(e + 1), tri[0][2] = (uint16_t)(e + GridSide);
      tri[1][0] = (uint16_t)(e + 1), tri[1][1] = (uint16_t)(e + GridSide + 1), tri[1][2] = (uint16_t)(e + GridSide);
      tri += 2;
    }
  RenderBatch.TriangleCount += GridTriangles;
  RenderBatch.VertexCount += GridPoints;
}

namespace {

void DepthWrites(bool on) {
  Render_FlushBatch();
  if (GL.glDepthMask) GL.glDepthMask(on ? GL_TRUE : GL_FALSE);
}

// 4096 units make a full turn; the mask wraps larger and negative angles, so -1 reads entry 4095.
Fixed Sine(int32_t angle) { return SineTable[angle & 4095]; }
Fixed Cosine(int32_t angle) { return CosineTable[angle & 4095]; }

}  // namespace

void Render_RopeTube(const Vector* rope, const Matrix* orientation) {
  if (!rope || !orientation) return;
  // Later shape polygons with image 0 are skipped until a textured one sets this again.
  RememberedWorldTexture = nullptr;
  GridMesh.Texture = nullptr;
  GridMesh.Mode = TRANSLUCENCY_ADDITIVE;
  GridMesh.UScale = GridMesh.VScale = 0.0f;
  DepthWrites(false);
  for (int t = 0; t < 3; ++t) {
    for (int j = 0; j < GridSide; ++j) {
      const int32_t phase = 960 * t + 64 * j;
      // Neighbouring tubes share a ring: t = 0 ends on point 15, where t = 1 begins, and the last
      // ring uses point 45 of the 46. The phase agrees there too, as 64 * 15 = 960, so no seam
      // shows.
      const Vector& centre = rope[(GridSide - 1) * t + j];
      for (int l = 0; l < GridSide; ++l) {
        // Sixteen points span the full turn, and l = 15 gives 4096, masked to 0, which closes the
        // ring on its first point.
        const int32_t c = (l * 4096 / 15) & 4095;
        const int64_t s = Sine(c / 32 + phase - ElapsedTimeUnits);
        // Squaring makes the wave non-negative. For a sine peak of 65536, the radius below runs
        // from 20 to 36 and the green part of the colour from 0 to 128.
        const int32_t s2 = (int32_t)((s * s) >> 16);
        const int32_t radius = s2 / 4096 + 20;
        Vector point = {(int32_t)(((int64_t)Sine(c) * radius) >> 16), (int32_t)(((int64_t)Cosine(c) * radius) >> 16),
                        0};
        // Rotation must precede adding the rope point, so that the ring turns about its own centre
        // and not about the world origin.
        Vector_Rotate(&point, orientation);
        Vector_Add(&centre, &point);
        TransformPointToView(&point);
        const int i = GridSide * j + l;
        GridMesh.Positions[i] = point;
        GridMesh.Colours[i] = 0x80000000u | ((uint32_t)(s2 / 512) << 8) | 0xFFu;
        GridMesh.U[i] = GridMesh.V[i] = 0;
      }
    }
    Render_GridMesh();
  }
  // Flushes the tubes while depth writes are still off, then turns them back on.
  DepthWrites(true);
}

void Render_WaterGrid(int32_t x, int32_t y, int32_t z) {
  GridMeshState& g = GridMesh;
  const int mode = VisionRow();
  const uint32_t rgb = mode == 2 ? 0x003300u : mode >= 3 ? 0x00001Cu : 0xFFFFFFu;
  for (int l = 0; l < GridSide; ++l)
    for (int k = 0; k < GridSide; ++k) {
      // Fifteen steps for sixteen points put the last point exactly on x + SpanX, where the
      // neighbouring grid starts.
      const int32_t px = x + (int32_t)((int64_t)g.SpanX * k / 15);
      const int32_t pz = z + (int32_t)((int64_t)g.SpanZ * l / 15);
      const int32_t ripple = Ripple_HeightAt(px, pz);
      const int32_t h = y + ripple;
      const int i = GridSide * l + k;
      // Ripples change the opacity: a ripple of 64 gives alpha 112 and -64 gives 144. Values from
      // -508 to 512 keep it within 0..255.
      g.Colours[i] = ((uint32_t)(128 - ripple / 4) << 24) | rgb;
      // Measured from the pool's origin, not the grid's corner, so the texture runs on across
      // grids. The quarter scale is undone by the 4 in UScale, and the sine term makes the texture
      // sway with the water height.
      g.U[i] = (px - g.OriginX) / 4 + Sine((h & 255) * 16) / 512;
      g.V[i] = (pz - g.OriginZ) / 4 + Sine(h * 16 + 200) / 512;
      Vector point = {px, h, pz};
      TransformPointToView(&point);
      g.Positions[i] = point;
    }
  Render_GridMesh();
}

namespace {

// The braced lists below follow this order, with the corner's z ahead of the height y.
struct Pool {
  int32_t x0, z0, y, sizeX, sizeZ;
  int grids;  // 8: four along x and two along z; 4: two by two
  int32_t image;
  int32_t uScaleSize;  // the u scale's divisor when not the x size
};

void DrawWaterPool(const Pool& pool) {
  // Runs on each drawing, so a pool drawn twice in a frame would also handle its objects twice.
  Water_HandleObjectsInBox(pool.x0, pool.x0 + pool.sizeX, pool.z0, pool.z0 + pool.sizeZ, pool.y);
  GridMeshState& g = GridMesh;
  g.OriginX = pool.x0, g.OriginZ = pool.z0;
  g.Texture = LevelImageTexture(pool.image);
  g.Mode = TRANSLUCENCY_ALPHA_BLEND;
  if (g.Texture) RememberedWorldTexture = g.Texture;
  // A point at the pool's far edge has U = size / 4, which this scales to 1.0, one texture width.
  // With a size of 13671 and a divisor of 11689 it reaches about 1.17.
  g.UScale = 4.0f / (float)(pool.uScaleSize ? pool.uScaleSize : pool.sizeX);
  g.VScale = 4.0f / (float)pool.sizeZ;
  const int alongX = pool.grids == 8 ? 4 : 2;
  // Integer division drops the remainder: a size of 15586 in four spans of 3896 covers 15584.
  g.SpanX = pool.sizeX / alongX;
  g.SpanZ = pool.sizeZ / 2;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < alongX; ++i) Render_WaterGrid(pool.x0 + i * g.SpanX, pool.y, pool.z0 + j * g.SpanZ);
}

bool LevelIs(const char* name) { return std::strcmp(CurrentLevelName, name) == 0; }

const char* ModuleName(const Module* module) { return module && module->NameText ? module->NameText : ""; }

bool NameIn(const char* name, std::initializer_list<const char*> names, bool anyCase) {
  for (const char* n : names)
    if ((anyCase ? strcasecmp(name, n) : std::strcmp(name, n)) == 0) return true;
  return false;
}

// A name of the prefix followed by one digit from first to last ("well01" .. "well08").
bool NumberedName(const char* name, const char* prefix, char first, char last, bool anyCase) {
  const size_t n = std::strlen(prefix);
  if ((anyCase ? strncasecmp(name, prefix, n) : std::strncmp(name, prefix, n)) != 0) return false;
  // The tests run left to right and stop at a mismatch, so a short name is not read past its end.
  // With a last digit of 8, "well08" matches but "well09" and "well010" do not.
  return name[n] == '0' && name[n + 1] >= first && name[n + 1] <= last && name[n + 2] == '\0';
}

void Waterfall() {
  SceneWaterHeight = 109952;
  DepthWrites(false);
  // The fraction is dropped and not carried over: a FrameTime of 1092 gives 4 particles, and
  // anything below 263 gives none.
  const int count = (int)(((int64_t)FrameTime * 250) >> 16);
  for (int i = 0; i < count; ++i) {
    const int32_t r1 = Random_Next() & 511;
    // The unsigned cast keeps the remainder in 0..15539 even if the random value were negative.
    const int32_t r2 = (int32_t)((uint32_t)Random_Next() % 15540u);
    const int32_t r3 = Random_Next() & 511;
    const int32_t r4 = Random_Next() & 511;
    const Vector at = {175545, -3039 - r1, 51026 + r2};
    const Vector velocity = {512 + 2 * r3, 512 + r4, 0};
    Particle_Make(&at, &velocity, 7);
  }
  DepthWrites(true);
}

// The rooms drawn this frame, last first.
template <typename F>
void ForEachDrawnRoom(F&& visit) {
  for (int i = NumOnScreenBlocks - 1; i >= 0; --i) {
    const DisplayBlock* block = OnScreenBlocks[i];
    // A visitor returns false to end the walk early.
    if (block && block->OwnerModule && !visit(block->OwnerModule)) return;
  }
}

void FallScenes() {
  // Once a frame each, however many of the rooms are in view.
  bool fall = false, pool = false;
  ForEachDrawnRoom([&](const Module* m) {
    const char* name = ModuleName(m);
    fall = fall || std::strcmp(name, "fall01") == 0 || std::strcmp(name, "well") == 0 ||
           NumberedName(name, "well", '1', '8', false);
    pool = pool || NameIn(name, {"stream02", "stream03", "watergate"}, false);
    return true;
  });
  // Drawn after the walk, so several matching rooms still give one waterfall and one pool.
  if (fall) Waterfall();
  if (pool) DrawWaterPool({68581, 93696, 12925, 19288, 11689, 8, LevelWaterImage, 0});
}

void InvasionScenes() {
  bool shaft = false;
  ForEachDrawnRoom([&](const Module* m) {
    const char* name = ModuleName(m);
    if (NameIn(name, {"hivepool", "hivepool04"}, false)) {
      DrawWaterPool({20767, 30238, -35800, 15586, 11689, 8, LevelWaterImage, 0});
      // Ending the walk here means that shaft rooms not yet reached get neither rain nor pool this
      // frame.
      return false;
    }
    if (NumberedName(name, "shaft", '1', '6', true)) {
      Rain_UpdateInModule(m, -11726, -107080, 10);
      shaft = true;
      // Limits the rain update to one shaft room a frame; "shaftbot" below asks for the pool alone
      // and lets the walk go on.
      return false;
    }
    shaft = shaft || std::strcmp(name, "shaftbot") == 0;
    return true;
  });
  if (shaft) DrawWaterPool({-15471, -55875, -12220, 13671, 19483, 8, LevelWaterImage2, 11689});
}

void DerelictScenes() {
  bool mirror = false, pool = false;
  ForEachDrawnRoom([&](const Module* m) {
    const char* name = ModuleName(m);
    if (!mirror && NameIn(name, {"start-en01", "start"}, true)) {
      Particles_DrawMirrored();
      Mirror_DrawPaneA();
      Mirror_DrawPaneB();
      mirror = true;
    }
    if (strcasecmp(name, "water-01") == 0) {
      // Outside the pool check, so it runs for each matching room, while the pool is drawn once.
      Rain_UpdateInModule(m, 32000, 0, 16);
      if (!pool) DrawWaterPool({-102799, -200964, 32000, 15583, 19978, 4, LevelWaterImage, 0});
      pool = true;
    }
    return true;
  });
}

void OutdoorRainScenes() {
  bool rain = false;
  ForEachDrawnRoom([&](const Module* m) {
    const char* name = ModuleName(m);
    rain = NameIn(name, {"largespace", "proc13"}, true) || NumberedName(name, "trench", '1', '9', true);
    // Stopping at the first match matters, because rain is assigned afresh for each room and a
    // later room would reset it.
    return !rain;
  });
  if (rain) Rain_UpdateOutdoor(999);
}

}  // namespace

void Render_LevelSpecialScenes() {
  // Level names are compared with exact case, unlike some of the room names.
  if (LevelIs("fall") || LevelIs("fall_m"))
    FallScenes();
  else if (LevelIs("invasion_a"))
    InvasionScenes();
  else if (LevelIs("derelict"))
    DerelictScenes();
  else if (LevelIs("genshd1"))
    OutdoorRainScenes();
}

void Render_SpecialWaterModule(Module* module) {
  if (!module || !LevelIs("genshd1") || std::strcmp(ModuleName(module), "05") != 0) return;
  // Shared by the pool and the rain, so both use the same height: 500 units less than the module's
  // largest y.
  const int32_t y = module->WorldPosition.y + module->MaxY - 500;
  DrawWaterPool({module->WorldPosition.x + module->MinX, module->WorldPosition.z + module->MinZ, y, 15585, 15585, 4,
                 LevelWaterImage2, 0});
  Rain_UpdateInModule(module, y, -21000, 1);
}
