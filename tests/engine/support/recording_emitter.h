#pragma once
// A recording stand-in for the renderer's world emitters: while one exists,
// every emitter call the engine makes is kept in order with its clipped
// vertices, its polygon (item, particle or decal) and its mode.
#include <vector>

#include "engine/clip.h"
#include "engine/decals.h"
#include "engine/particles.h"

namespace engine_test {

enum class Emitter {
  GouraudTextured,
  Gouraud,
  Cloaked,
  FlatColour,
  Sky,
  Particle,
  Decal,
  DecalOffsetOn,
  DecalOffsetOff,
};
const char* EmitterName(Emitter emitter);

struct Emitted {
  Emitter emitter;
  std::vector<ClipVertex> vertices;
  PolygonItem item;   // shape polygons; zeroed otherwise
  Particle particle;  // particles; zeroed otherwise
  Decal decal;        // decals; zeroed otherwise
  int mode;           // TranslucencyMode; 0 for the decal-offset switches
};

// Installs itself in the emitter table; puts the renderer's emitters back
// when destroyed. One at a time.
class RecordingEmitter {
 public:
  RecordingEmitter();
  ~RecordingEmitter();
  RecordingEmitter(const RecordingEmitter&) = delete;
  RecordingEmitter& operator=(const RecordingEmitter&) = delete;

  const std::vector<Emitted>& calls() const { return calls_; }
  void clear() { calls_.clear(); }

  // Called by the installed emitters.
  static void Record(Emitted call);

 private:
  std::vector<Emitted> calls_;
  static RecordingEmitter* active_;
};

}  // namespace engine_test
