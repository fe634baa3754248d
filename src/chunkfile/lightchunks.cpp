/*
 * Maps the payloads of the light chunks to fields and back, leaving runs and counted lists to the
 * shared helpers. The payloads carry no field tags, so a field is known by its position alone, and
 * a change to the order in one ReadPayload needs the same change in its WritePayload.
 * RegisterLightChunkCreators binds the ids to the classes; LIGHTSET alone is made as a container.
 */
#include "chunkfile/lightchunks.h"

#include "chunkfile/chunk_registry.h"
#include "chunkfile/leaf_fields.h"

void Light_Set_Header_Chunk::ReadPayload(PayloadReader& r) {
  r.Name8(light_set_name);
  value = r.Int32();
}

void Light_Set_Header_Chunk::WritePayload(PayloadWriter& w) const {
  w.Bytes(light_set_name, 8);  // all 8 bytes: the name may hold a NUL
  w.Int32(value);
}

void Light_Chunk::ReadPayload(PayloadReader& r) {
  value0 = r.Int32();
  x = r.Int32();
  y = r.Int32();
  z = r.Int32();
  for (uint32_t& v : values8) v = r.UInt32();
  value60 = r.Int32();
  brightness = r.Int32();
  value68 = r.Int32();
  range = r.Int32();
  colour = r.UInt32();
  engine_flags = r.Int32();
  light_flags = r.Int32();
  ReadInt32s(r, values88, 2);
}

void Light_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(value0);
  w.Int32(x);
  w.Int32(y);
  w.Int32(z);
  for (uint32_t v : values8) w.UInt32(v);
  w.Int32(value60);
  w.Int32(brightness);
  w.Int32(value68);
  w.Int32(range);
  w.UInt32(colour);
  w.Int32(engine_flags);
  w.Int32(light_flags);
  WriteInt32s(w, values88, 2);
}

void Light_Scale_Chunk::ReadPayload(PayloadReader& r) {
  ReadInt32s(r, values12, 2);
  // The scales are floats on file and whole numbers in memory, so a fraction does not survive:
  // 2.75 is held as 2 and written as 2.0. Beyond 16777216 a float cannot hold every whole number,
  // so a larger scale set in memory may be rounded on writing.
  for (int32_t& s : scales1) s = TruncateToInt32(r.Float());
  value28 = r.Int32();
  for (int32_t& s : scales2) s = TruncateToInt32(r.Float());
  ReadInt32s(r, values40, 4);
}

void Light_Scale_Chunk::WritePayload(PayloadWriter& w) const {
  WriteInt32s(w, values12, 2);
  for (int32_t s : scales1) w.Float(float(s));
  w.Int32(value28);
  for (int32_t s : scales2) w.Float(float(s));
  WriteInt32s(w, values40, 4);
}

void Placed_Object_Light_Chunk::ReadPayload(PayloadReader& r) {
  brightness = r.Int32();
  value16 = r.Int32();
  range = r.Int32();
  colour1 = r.UInt32();
  colour2 = r.UInt32();
  engine_flags = r.Int32();
  value36 = r.Int32();
  ReadInt32s(r, durations, 5);
  light_type = r.Int32();
  value64 = r.Int32();
  flags = r.Int32();
  // The count stands at byte 60, after fifteen 4-byte fields; two extra values make a payload of
  // 72 bytes.
  ReadCountedInt32s(r, extra);
}

void Placed_Object_Light_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(brightness);
  w.Int32(value16);
  w.Int32(range);
  w.UInt32(colour1);
  w.UInt32(colour2);
  w.Int32(engine_flags);
  w.Int32(value36);
  WriteInt32s(w, durations, 5);
  w.Int32(light_type);
  w.Int32(value64);
  w.Int32(flags);
  WriteCountedInt32s(w, extra);
}

void Shape_Vertex_Intensities_Chunk::ReadPayload(PayloadReader& r) {
  r.Name8(light_set_name);
  value = r.Int32();
  // Three intensities make 28 bytes: 8 for the name, 4 for value, 4 for the count and 12 for the
  // list.
  ReadCountedInt32s(r, intensities);
}

void Shape_Vertex_Intensities_Chunk::WritePayload(PayloadWriter& w) const {
  w.Bytes(light_set_name, 8);  // all 8 bytes: the name may hold a NUL
  w.Int32(value);
  WriteCountedInt32s(w, intensities);
}

void RegisterLightChunkCreators() {
  RegisterChunkCreator("LIGHTSET", nullptr, CreateContainerFromData<Light_Set_Chunk>);
  RegisterChunkCreator("LTSETHDR", nullptr, CreateFromPayload<Light_Set_Header_Chunk>);
  RegisterChunkCreator("AMBIENCE", nullptr, CreateFromPayload<Lighting_Ambience_Chunk>);
  RegisterChunkCreator("STDLIGHT", nullptr, CreateFromPayload<Light_Chunk>);
  RegisterChunkCreator("LITSCALE", nullptr, CreateFromPayload<Light_Scale_Chunk>);
  RegisterChunkCreator("PLOBJLIT", nullptr, CreateFromPayload<Placed_Object_Light_Chunk>);
  RegisterChunkCreator("SHPVTINT", nullptr, CreateFromPayload<Shape_Vertex_Intensities_Chunk>);
}
