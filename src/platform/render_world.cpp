#include "platform/render_world.h"

#include <cstdlib>
#include <cstring>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/decals.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "engine/primitives.h"
#include "engine/shapelist.h"
#include "engine/vertexlight.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "kez/hud_draw.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "kez/win95/lofcopy.h"
#include "platform/gl_setup.h"
#include "platform/render_2d.h"
#include "platform/render_batch.h"
#include "platform/window.h"
#include "win95/random.h"

#define KEZ_WORLD_EMITTER_DEFAULT(name, params) &::name,
static const WorldEmitters RendererEmitters = {KEZ_WORLD_EMITTERS(KEZ_WORLD_EMITTER_DEFAULT)};
#undef KEZ_WORLD_EMITTER_DEFAULT

WorldEmitters RenderWorld = RendererEmitters;
int32_t ViewDepthOffset = 1517128;
RenderTexture* RememberedWorldTexture = nullptr;

void RenderWorld_ResetEmitters() { RenderWorld = RendererEmitters; }

namespace {

enum class Depth { Mapped, Far, Nearest, Farthest, NoOffset };

struct Projection {
  float sx, sy, near2;
};

Projection CurrentProjection() {
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  const float px = vdb ? (float)vdb->ProjectionX : (float)ScreenGeometry.ProjectionScaleX;
  const float py = vdb ? (float)vdb->ProjectionY : (float)ScreenGeometry.ProjectionScaleY;
  const float near = vdb ? (float)vdb->NearDistance : 64.0f;
  const float cx = ScreenGeometry.CentreX > 0 ? (float)ScreenGeometry.CentreX : 1.0f;
  const float cy = ScreenGeometry.CentreY > 0 ? (float)ScreenGeometry.CentreY : 1.0f;
  return {(px + 1.0f) / cx, -(py + 1.0f) / cy, 2.0f * near};
}

// View space to clip space; texel coordinates are 16.16.
void MapVertex(const Projection& p, const ClipVertex& in, BatchVertex& out, Depth depth, float us, float vs) {
  const float z = (float)in.Z;
  out.w = z;
  out.x = p.sx * (float)in.X;
  out.y = p.sy * (float)in.Y;
  switch (depth) {
    case Depth::Mapped: out.z = z * (1.0f - p.near2 / (z + (float)ViewDepthOffset)); break;
    case Depth::Far: out.z = z; break;
    case Depth::Nearest: out.z = -0.99999f * z; break;
    case Depth::Farthest: out.z = 0.99999f * z; break;
    case Depth::NoOffset: out.z = z * (1.0f - p.near2 / z); break;
  }
  out.u = (float)in.U * (us / 65536.0f);
  out.v = (float)in.V * (vs / 65536.0f);
}

void SetColour(uint8_t* c, int r, int g, int b, int a) {
  c[0] = (uint8_t)r, c[1] = (uint8_t)g, c[2] = (uint8_t)b, c[3] = (uint8_t)a;
}

bool DrawableCount(int count) { return count >= 3 && count <= ClipBufferSize; }

// The texture of a shape polygon: image 0 reuses the remembered one (false
// when there is none); an image outside the table or without texture
// draws untextured.
bool ShapeTexture(const PolygonItem* item, RenderTexture** texture, bool* fmv) {
  const int image = item ? item->Colour & 0xFFFF : 0;
  *fmv = false;
  if (image == 0) {
    *texture = RememberedWorldTexture;
    return *texture != nullptr;
  }
  *texture = LevelImageTexture(image);
  if (*texture) {
    RememberedWorldTexture = *texture;
    const LevelImageRecord* record = LevelImages[image];
    *fmv = std::strstr(record->FileName, "FMVs") != nullptr;
  }
  return true;
}

// A polygon with raw vertex colours and no second pass.
void EmitPlain(const ClipVertex* vertices, int count, RenderTexture* texture, int mode, Depth depth, bool rawAlpha) {
  if (!DrawableCount(count)) return;
  DrawTriangles_T2F_C4UB_V4F(count, 0, 0, 1, texture, mode, KEEP_FILTER);
  const Projection p = CurrentProjection();
  const float us = texture ? texture->UScale : 0.0f, vs = texture ? texture->VScale : 0.0f;
  BatchVertex* out = Render_VertexWritePosition();
  for (int i = 0; i < count; ++i) {
    const ClipVertex& v = vertices[i];
    MapVertex(p, v, out[i], depth, us, vs);
    SetColour(out[i].Colour, v.R, v.G, v.B, rawAlpha ? v.A : 255);
    SetColour(out[i].Specular, 0, 0, 0, 0);
  }
  RenderBatch.VertexCount += count;
}

// A particle or decal: one colour for every vertex.
void EmitFlat(const ClipVertex* vertices, int count, RenderTexture* texture, int mode, Depth depth, const uint8_t* rgba,
              float us, float vs) {
  if (!DrawableCount(count)) return;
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

uint8_t Scaled(uint8_t c, Fixed level) { return (uint8_t)(((int64_t)c * level) >> 16); }

int VisionRow() { return VisionMode >= 0 && VisionMode < NumVisionModes ? VisionMode : 0; }

}  // namespace

void Render_GouraudTexturedPolygon(const PolygonItem* item, const ClipVertex* vertices, int count, int mode) {
  if (!DrawableCount(count)) return;
  RenderTexture* texture;
  bool fmv;
  if (!ShapeTexture(item, &texture, &fmv)) return;
  DrawTriangles_T2F_C4UB_V4F(count, count, 0, 0, texture, mode, KEEP_FILTER);
  const Projection p = CurrentProjection();
  const float us = texture ? texture->UScale : 0.0f, vs = texture ? texture->VScale : 0.0f;
  BatchVertex* out = Render_VertexWritePosition();
  for (int i = 0; i < count; ++i) {
    const ClipVertex& v = vertices[i];
    MapVertex(p, v, out[i], Depth::Mapped, us, vs);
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
  EmitPlain(vertices, count, nullptr, mode, Depth::Mapped, item && (item->PolyFlags & PolyFlag_Translucent));
}

void Render_CloakedPolygon(const PolygonItem* item, const ClipVertex* vertices, int count, int mode) {
  (void)mode;
  RenderTexture* texture;
  bool fmv;
  if (!ShapeTexture(item, &texture, &fmv)) return;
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
  EmitPlain(vertices, count, texture, mode, Depth::Far, true);
}

void Render_ParticlePolygon(const Particle* particle, const ClipVertex* vertices, int count, int mode) {
  (void)mode;
  if (!particle || particle->Kind < 0 || particle->Kind >= NumParticleKinds) return;
  const ParticleDesc& desc = ParticleDescTable[particle->Kind];
  const uint32_t c = particle->Colour;
  uint8_t rgba[4];
  if (!(desc.Flags & ParticleDescFlag_Lit) || (particle->Kind == 1 && VisionMode == 4)) {
    rgba[0] = (uint8_t)(c >> 16), rgba[1] = (uint8_t)(c >> 8), rgba[2] = (uint8_t)c, rgba[3] = (uint8_t)(c >> 24);
  } else if (particle->Kind == 3 || particle->Kind == 31) {
    rgba[0] = (uint8_t)c, rgba[1] = (uint8_t)(c >> 8), rgba[2] = (uint8_t)(c >> 16), rgba[3] = (uint8_t)(c >> 24);
  } else {
    const Fixed level = Light_LevelAt(&particle->Position);
    const int row = VisionRow();
    rgba[0] = Scaled(desc.Red[row], level), rgba[1] = Scaled(desc.Green[row], level);
    rgba[2] = Scaled(desc.Blue[row], level), rgba[3] = desc.Alpha;
  }
  if (ActiveCheatMode == 16) rgba[0] = RandomByte(), rgba[1] = RandomByte(), rgba[2] = RandomByte(), rgba[3] = desc.Alpha;
  const Depth depth = (desc.Flags & ParticleDescFlag_Near)  ? Depth::Nearest
                      : (desc.Flags & ParticleDescFlag_Far) ? Depth::Farthest
                                                            : Depth::NoOffset;
  RenderTexture* texture = LevelImageTexture(ParticleFxImage);
  EmitFlat(vertices, count, texture, desc.Mode, depth, rgba, texture ? texture->UScale : 0.0f,
           texture ? texture->VScale : 0.0f);
}

void Render_DecalPolygon(const Decal* decal, const ClipVertex* vertices, int count, int mode) {
  (void)mode;
  if (!decal || decal->Kind <= 0 || decal->Kind >= NumDecalKinds) return;
  const DecalDesc& desc = DecalDescTable[decal->Kind];
  const int row = VisionRow();
  uint8_t rgba[4] = {desc.Red[row], desc.Green[row], desc.Blue[row], desc.Alpha};
  if (desc.Flags & DecalDescFlag_Lit) {
    const Fixed level = Light_LevelAt(&decal->Centre);
    for (int i = 0; i < 3; ++i) rgba[i] = Scaled(rgba[i], level);
  }
  if (ActiveCheatMode == 16) rgba[0] = RandomByte(), rgba[1] = RandomByte(), rgba[2] = RandomByte();
  const bool plain = decal->Kind == 8 || decal->Kind == 9;
  RenderTexture* texture = plain ? nullptr : LevelImageTexture(ParticleFxImage);
  const float us = plain ? 1.0f / 256.0f : texture ? texture->UScale : 0.0f;
  const float vs = plain ? 1.0f / 256.0f : texture ? texture->VScale : 0.0f;
  EmitFlat(vertices, count, texture, desc.Mode, Depth::Mapped, rgba, us, vs);
}

void Render_DecalOffsetOn() {
  Render_FlushBatch();
  if (GL.glDepthMask) GL.glDepthMask(GL_FALSE);
  if (GL.glEnable) GL.glEnable(GL_POLYGON_OFFSET_FILL);
  if (GL.glPolygonOffset) GL.glPolygonOffset(0.0f, -0.09375f);
}

void Render_DecalOffsetOff() {
  Render_FlushBatch();
  if (GL.glDepthMask) GL.glDepthMask(GL_TRUE);
  if (GL.glDisable) GL.glDisable(GL_POLYGON_OFFSET_FILL);
}

void Render_ClearBackground() {
  if (ActiveCheatMode == 9 || ActiveCheatMode == 10) return;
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
  if (std::abs((int64_t)tip.x) > tip.z || std::abs((int64_t)tip.y) > tip.z) return;
  const Vector& at = drop->Position;
  const Vector& side = drop->Offset;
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

void Render_SpecialWaterModule(Module* module) {
  // stand-in: no level with water yet.
  (void)module;
}
