#pragma once
// Light sets and lights of the environment, scale values, the lights of
// placed light objects and per-shape vertex intensities.
#include <cstdint>
#include <vector>

#include "chunkfile/chunk.h"
#include "chunkfile/payload.h"

class Light_Set_Chunk : public Chunk_With_Children {
 public:
  explicit Light_Set_Chunk(Chunk_With_Children* parent) : Chunk_With_Children(parent, "LIGHTSET") {}
};

// LTSETHDR: the set's 8-character name and one value.
class Light_Set_Header_Chunk : public Payload_Chunk {
 public:
  explicit Light_Set_Header_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "LTSETHDR") {}
  void ReadPayload(PayloadReader& r);

  char light_set_name[9] = {};  // 8 bytes as on file, then a terminator
  int32_t value = 0;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Lighting_Ambience_Chunk : public Payload_Chunk {
 public:
  explicit Lighting_Ambience_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "AMBIENCE") {}
  void ReadPayload(PayloadReader& r) { ambience = r.Int32(); }

  int32_t ambience = 0;

 protected:
  void WritePayload(PayloadWriter& w) const override { w.Int32(ambience); }
};

// STDLIGHT light flags.
constexpr int32_t LightFlag_InContainingModule = 0x10;
constexpr int32_t LightFlag_OtherEngineFlags = 0x40;

// STDLIGHT: one light of a set.
class Light_Chunk : public Payload_Chunk {
 public:
  explicit Light_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "STDLIGHT") {}
  void ReadPayload(PayloadReader& r);

  int32_t value0 = 0;
  int32_t x = 0, y = 0, z = 0;
  uint32_t values8[8] = {};
  int32_t value60 = 0;
  int32_t brightness = 0;
  int32_t value68 = 0;
  int32_t range = 0;
  uint32_t colour = 0;  // 0x00RRGGBB
  int32_t engine_flags = 0;
  int32_t light_flags = 0;
  int32_t values88[2] = {};
  // Set by the level loader once a module has the light; never written.
  int32_t assigned = 0;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// LITSCALE: values with four floats held as integers (truncated toward zero).
class Light_Scale_Chunk : public Payload_Chunk {
 public:
  explicit Light_Scale_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "LITSCALE") {}
  void ReadPayload(PayloadReader& r);

  int32_t values12[2] = {};
  int32_t scales1[2] = {};  // floats at 20, 24
  int32_t value28 = 0;
  int32_t scales2[2] = {};  // floats at 32, 36
  int32_t values40[4] = {};  // 40, 44, 48 and the last word, carried

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// PLOBJLIT: the light of a placed light object.
class Placed_Object_Light_Chunk : public Payload_Chunk {
 public:
  explicit Placed_Object_Light_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "PLOBJLIT") {}
  void ReadPayload(PayloadReader& r);

  int32_t brightness = 0;
  int32_t value16 = 0;
  int32_t range = 0;
  uint32_t colour1 = 0, colour2 = 0;
  int32_t engine_flags = 0;
  int32_t value36 = 0;
  int32_t durations[5] = {};  // milliseconds
  int32_t light_type = 0;
  int32_t value64 = 0;
  int32_t flags = 0;
  std::vector<int32_t> extra;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// SHPVTINT: vertex intensities of a shape for one light set.
class Shape_Vertex_Intensities_Chunk : public Payload_Chunk {
 public:
  explicit Shape_Vertex_Intensities_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "SHPVTINT") {}
  void ReadPayload(PayloadReader& r);

  char light_set_name[9] = {};  // 8 bytes as on file, then a terminator
  int32_t value = 0;
  std::vector<int32_t> intensities;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

void RegisterLightChunkCreators();
