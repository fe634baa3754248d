#include "platform/render_world.h"

#define KEZ_WORLD_EMITTER_DEFAULT(name, params) &::name,
static const WorldEmitters RendererEmitters = {KEZ_WORLD_EMITTERS(KEZ_WORLD_EMITTER_DEFAULT)};
#undef KEZ_WORLD_EMITTER_DEFAULT

WorldEmitters RenderWorld = RendererEmitters;

void RenderWorld_ResetEmitters() { RenderWorld = RendererEmitters; }

void Render_GouraudTexturedPolygon(const PolygonItem* item, const ClipVertex* vertices, int count, int mode) {
  // stand-in
}

void Render_GouraudPolygon(const PolygonItem* item, const ClipVertex* vertices, int count, int mode) {
  // stand-in
}

void Render_CloakedPolygon(const PolygonItem* item, const ClipVertex* vertices, int count, int mode) {
  // stand-in
}

void Render_FlatColourPolygon(const PolygonItem* item, const ClipVertex* vertices, int count, int mode) {
  // stand-in
}

void Render_SkyPolygon(const PolygonItem* item, const ClipVertex* vertices, int count, int mode) {
  // stand-in
}

void Render_ParticlePolygon(const Particle* particle, const ClipVertex* vertices, int count, int mode) {
  // stand-in
}

void Render_DecalPolygon(const Decal* decal, const ClipVertex* vertices, int count, int mode) {
  // stand-in
}

void Render_DecalOffsetOn() {
  // stand-in
}

void Render_DecalOffsetOff() {
  // stand-in
}
