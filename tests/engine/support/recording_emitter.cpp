/*
 * Swaps the renderer's world emitters for functions that copy their arguments into a list a test
 * can read. The installed functions are plain pointers with no object of their own, so they find
 * the recorder through one static pointer, set on construction and cleared on destruction.
 */
#include "recording_emitter.h"

#include <gtest/gtest.h>

#include "platform/render_world.h"

namespace engine_test {

RecordingEmitter* RecordingEmitter::active_ = nullptr;

const char* EmitterName(Emitter emitter) {
  static const char* const names[] = {"GouraudTextured", "Gouraud",  "Cloaked",       "FlatColour",    "Sky",
                                      "Particle",        "Decal",    "DecalOffsetOn", "DecalOffsetOff"};
  // Indexed by the enumerator's value, so the names must stay in the order Emitter declares them.
  return names[int(emitter)];
}

void RecordingEmitter::Record(Emitted call) {
  // With no recorder alive the call is dropped.
  if (active_) active_->calls_.push_back(std::move(call));
}

static std::vector<ClipVertex> Copy(const ClipVertex* vertices, int count) {
  // Copied because the caller's array need not outlast the call; a null pointer or a count of zero
  // or less gives an empty list.
  return count > 0 && vertices ? std::vector<ClipVertex>(vertices, vertices + count) : std::vector<ClipVertex>{};
}

// The arguments do not say which emitter was called, so each table entry gets its own
// instantiation.
template <Emitter Which>
static void ShapePolygon(const PolygonItem* item, const ClipVertex* vertices, int count, int mode) {
  Emitted call{Which, Copy(vertices, count), {}, {}, {}, mode};
  if (item) call.item = *item;
  RecordingEmitter::Record(std::move(call));
}

static void ParticlePolygon(const Particle* particle, const ClipVertex* vertices, int count, int mode) {
  Emitted call{Emitter::Particle, Copy(vertices, count), {}, {}, {}, mode};
  if (particle) call.particle = *particle;
  RecordingEmitter::Record(std::move(call));
}

static void DecalPolygon(const Decal* decal, const ClipVertex* vertices, int count, int mode) {
  Emitted call{Emitter::Decal, Copy(vertices, count), {}, {}, {}, mode};
  if (decal) call.decal = *decal;
  RecordingEmitter::Record(std::move(call));
}

template <Emitter Which>
static void Switch() {
  RecordingEmitter::Record(Emitted{Which, {}, {}, {}, {}, 0});
}

RecordingEmitter::RecordingEmitter() {
  EXPECT_EQ(active_, nullptr) << "one recording emitter at a time";
  active_ = this;
  RenderWorld = WorldEmitters{
      ShapePolygon<Emitter::GouraudTextured>,
      ShapePolygon<Emitter::Gouraud>,
      ShapePolygon<Emitter::Cloaked>,
      ShapePolygon<Emitter::FlatColour>,
      ShapePolygon<Emitter::Sky>,
      ParticlePolygon,
      DecalPolygon,
      Switch<Emitter::DecalOffsetOn>,
      Switch<Emitter::DecalOffsetOff>,
  };
}

RecordingEmitter::~RecordingEmitter() {
  RenderWorld_ResetEmitters();
  active_ = nullptr;
}

}  // namespace engine_test
