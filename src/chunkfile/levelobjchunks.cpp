/*
 * Turns the payloads of a level's special-object chunks into fields and back, and finds related
 * chunks in the tree around them. RegisterLevelObjectChunkCreators binds the ids to the classes;
 * ReadPayload fills an object and WritePayload emits its fields in the same order, so the two must
 * change together. Counts and lengths are checked before they size a buffer, and failing the
 * reader keeps the chunk raw. Short or older blocks are widened or given defaults while reading,
 * and so are written in the fuller form.
 */
#include "chunkfile/levelobjchunks.h"

#include <algorithm>
#include <cstring>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/leaf_fields.h"
#include "win95/md5.h"

static void ReadInts(PayloadReader& r, int32_t* v, int n) {
  for (int i = 0; i < n; ++i) v[i] = r.Int32();
}

static void WriteInts(PayloadWriter& w, const int32_t* v, int n) {
  for (int i = 0; i < n; ++i) w.Int32(v[i]);
}

// Counted data must fill the payload exactly; what is left over would be
// lost on writing, so such a chunk stays raw.
static void RequireEnd(PayloadReader& r) {
  if (!r.AtEnd()) r.Fail();
}

// ---- KEZDECAL ----

KEZ_Decal_Chunk::KEZ_Decal_Chunk(Chunk_With_Children* parent, int32_t n) : Payload_Chunk(parent, "KEZDECAL") {
  num_decals = n > 0 ? n : 0;
  records.assign(size_t(num_decals) * DecalRecordSize, 0);
}

void KEZ_Decal_Chunk::ReadPayload(PayloadReader& r) {
  // Dividing the remaining bytes by s, rather than multiplying n by s, keeps the test below free
  // of overflow. The widening limit then looks at memory: 10 records of 4 bytes make a 48-byte
  // payload, which allows 8 * 48 / 60 = 6 records of 60 bytes, so the chunk is refused; 10 records
  // of 8 bytes (88 bytes, 11 allowed) pass.
  int32_t n = r.Int32();
  int32_t s = r.Int32();
  // A zero record size cannot bound the count.
  if (n < 0 || s < 0 || (n > 0 && s == 0) || (s > 0 && n > r.Remaining() / s)) r.Fail();
  // Short records widen to 60 bytes in memory: a record of a byte or two
  // would make the chunk ask for many times its size.
  if (!r.Ok() || !WidenedFits(r, n, std::max(s, DecalRecordSize))) return;
  num_decals = n;
  // Smaller records are spread to 60 bytes so that GetDecals can hand them out; larger ones keep
  // their own size. With s = 40, record 1 fills bytes 60 to 99 and bytes 100 to 119 stay zero.
  stride = std::max(s, DecalRecordSize);
  records.assign(size_t(n) * size_t(stride), 0);
  for (int32_t i = 0; i < n; ++i) r.Bytes(records.data() + size_t(i) * size_t(stride), s);
  RequireEnd(r);
}

// Relies on records holding exactly num_decals * stride bytes: neither number is derived from the
// buffer here, so code that changes one must keep the others in step.
void KEZ_Decal_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(num_decals);
  w.Int32(stride);
  w.Bytes(records.data(), int64_t(records.size()));
}

// ---- KEZENVIR ----

static constexpr int32_t EnvSettingsMinLength = 24;

KEZ_Environment_Settings_Chunk::KEZ_Environment_Settings_Chunk(Chunk_With_Children* parent)
    : Payload_Chunk(parent, "KEZENVIR") {}

void KEZ_Environment_Settings_Chunk::ReadPayload(PayloadReader& r) {
  // Zero padding to 24 bytes lets the fixed fields be read from a shorter payload without running
  // off its end. The stored length only decides which fields count as present; the bytes kept in
  // extra follow the payload's size.
  std::vector<char> block(size_t(std::max<int64_t>(r.Remaining(), EnvSettingsMinLength)), 0);
  r.Bytes(block.data(), r.Remaining());
  PayloadReader b(block.data(), int64_t(block.size()));
  int32_t stored = b.Int32();
  ReadInts(b, values, 3);
  flags = b.Int32();
  value = b.Int32();
  // A shorter block of an older form lacks the later fields.
  if (stored < 16) values[0] = values[1] = values[2] = 200;
  // A stored length of 16 covers the length word and three values, so the values stay and only
  // these two take defaults. With 12, all five are replaced.
  if (stored < 24) {
    flags = 0x17;
    value = 30;
  }
  extra.assign(block.begin() + EnvSettingsMinLength, block.end());
}

void KEZ_Environment_Settings_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(EnvSettingsMinLength + int32_t(extra.size()));
  WriteInts(w, values, 3);
  w.Int32(flags);
  w.Int32(value);
  w.Bytes(extra.data(), int64_t(extra.size()));
}

// A KEZENVIR child of another class counts as none, because the cast fails. Callers must expect
// null, both for a null environment and when the non-throwing new finds no memory.
KEZ_Environment_Settings_Chunk* KEZ_Environment_Settings_Chunk::GetOrCreate(Chunk_With_Children* environment) {
  if (!environment) return nullptr;
  if (auto* s = dynamic_cast<KEZ_Environment_Settings_Chunk*>(environment->FindChild("KEZENVIR"))) return s;
  return new (std::nothrow) KEZ_Environment_Settings_Chunk(environment);
}

// ---- generators ----

void KEZ_Generator_Chunk::ReadPayload(PayloadReader& r) {
  ReadInts(r, location, 3);
  value = r.UInt32();
  kind = r.Int32();
  flags = r.UInt32();
  r.Bytes(bytes, 4);
  name = r.Text();
}

void KEZ_Generator_Chunk::WritePayload(PayloadWriter& w) const {
  WriteInts(w, location, 3);
  w.UInt32(value);
  w.Int32(kind);
  w.UInt32(flags);
  w.Bytes(bytes, 4);
  w.Text(name);
}

// Looks for LOFFNAME two levels up, among the children of the parent's parent. The names are
// joined file name first, with no separator. Only 7 of the 16 digest bytes are used, so id[7]
// stays zero from the memset, which also supplies the answer on the early return.
void KEZ_Generator_Chunk::ComputeObjectId(char id[8]) const {
  std::memset(id, 0, 8);
  Chunk_With_Children* grand = parent ? parent->GetParent() : nullptr;
  auto* file_name = grand ? dynamic_cast<LOF_Name_Chunk*>(grand->FindChild("LOFFNAME")) : nullptr;
  if (!file_name) return;
  std::string text = file_name->name + name;
  uint8_t digest[16];
  Md5_Digest(text.data(), text.size(), digest);
  std::memcpy(id, digest, 7);
}

// Matches by exact name, not by position. Generators with equal names under one parent therefore
// share the first matching KEZGENEX, and an extra without a usable name chunk is passed over.
Chunk_With_Children* KEZ_Generator_Chunk::FindExtraData() const {
  if (!parent) return nullptr;
  for (Chunk* c = parent->children; c; c = c->next) {
    if (!c->HasId("KEZGENEX")) continue;
    auto* extra = static_cast<Chunk_With_Children*>(c);
    // Only the first KEZGENNM names the generator, wherever it stands.
    auto* nm = dynamic_cast<KEZ_Generator_Extra_Name_Chunk*>(extra->FindChild("KEZGENNM"));
    if (nm && nm->name == name) return extra;
  }
  return nullptr;
}

Chunk* KEZ_Generator_Chunk::GetAlternateLocations() const {
  Chunk_With_Children* extra = FindExtraData();
  return extra ? extra->FindChild("ALTLOCAT") : nullptr;
}

KEZ_Generator_Extended_Settings_Chunk* KEZ_Generator_Chunk::GetExtendedSettings() const {
  // With the bit clear, a GENEXSET that is present is still not returned. With it set the answer
  // can be null all the same, so callers must check.
  if (!(flags & HasExtendedSettings)) return nullptr;
  Chunk_With_Children* extra = FindExtraData();
  return extra ? dynamic_cast<KEZ_Generator_Extended_Settings_Chunk*>(extra->FindChild("GENEXSET")) : nullptr;
}

KEZ_Generator_Extended_Settings_Chunk::KEZ_Generator_Extended_Settings_Chunk(Chunk_With_Children* parent)
    : Payload_Chunk(parent, "GENEXSET"), block(MinBlockLength, 0) {
  // The low byte comes first in a stored word, so 64 here with zeros after it makes word 0 read as
  // 64.
  block[0] = char(MinBlockLength);
}

void KEZ_Generator_Extended_Settings_Chunk::ReadPayload(PayloadReader& r) {
  ReadInts(r, values_a, 2);
  r.Bytes(bytes, 4);
  ReadInts(r, values_b, 2);
  int32_t stored = r.Int32();
  // The stored length counts its own word, which was just read.
  if (stored < 4 || stored - 4 != r.Remaining()) r.Fail();
  if (!r.Ok()) return;
  // A stored length of 20 brings 16 bytes: they fill bytes 4 to 19 of a 64-byte block, the rest
  // stays zero, and word 0 becomes 64 instead of 20. A stored 80 keeps its size.
  block.assign(size_t(std::max(stored, MinBlockLength)), 0);
  r.Bytes(block.data() + 4, stored - 4);
  int32_t len = int32_t(block.size());
  PayloadWriter put(block.data(), 4);
  put.Int32(len);
}

int32_t KEZ_Generator_Extended_Settings_Chunk::BlockWord(int i) const {
  PayloadReader r(block.data(), int64_t(block.size()));
  r.Skip(int64_t(i) * 4);
  return r.Int32();
}

// The length comes from the size of block, whose own word 0 is skipped so that it is not written
// twice. Code that resizes block must update word 0 itself, or BlockWord(0) will differ from the
// length on file.
void KEZ_Generator_Extended_Settings_Chunk::WritePayload(PayloadWriter& w) const {
  WriteInts(w, values_a, 2);
  w.Bytes(bytes, 4);
  WriteInts(w, values_b, 2);
  w.Int32(int32_t(block.size()));
  if (block.size() > 4) w.Bytes(block.data() + 4, int64_t(block.size()) - 4);
}

void Global_Generator_Data_Chunk::ReadPayload(PayloadReader& r) { ReadInts(r, values, 7); }
void Global_Generator_Data_Chunk::WritePayload(PayloadWriter& w) const { WriteInts(w, values, 7); }

void Quill7_Generator_Extra_Data_Chunk::ReadPayload(PayloadReader& r) {
  ReadInts(r, values, 2);
  data.resize(size_t(r.Count(4)));
  ReadInts(r, data.data(), int(data.size()));
  RequireEnd(r);
}

void Quill7_Generator_Extra_Data_Chunk::WritePayload(PayloadWriter& w) const {
  WriteInts(w, values, 2);
  w.Int32(int32_t(data.size()));
  WriteInts(w, data.data(), int(data.size()));
}

// ---- particle generators ----

KEZ_Particle_Generator_Data_Chunk* KEZ_Particle_Generator_Chunk::GetData() const {
  return dynamic_cast<KEZ_Particle_Generator_Data_Chunk*>(FindChild("PARGENDA"));
}

// The name, whose length varies, follows 68 bytes of fixed fields. The four shorts take 8 of them,
// so widening one on file would move everything after it.
void KEZ_Particle_Generator_Data_Chunk::ReadPayload(PayloadReader& r) {
  kind = r.Int32();
  flags = r.Int32();
  for (int16_t& s : shorts) s = r.Int16();
  ReadInts(r, values, 2);
  r.Bytes(ID, 8);
  r.Bytes(parent_id, 8);
  ReadInts(r, location, 3);
  for (float& f : orientation) f = r.Float();
  name = r.Text();
}

void KEZ_Particle_Generator_Data_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(kind);
  w.Int32(flags);
  for (int16_t s : shorts) w.Int16(s);
  WriteInts(w, values, 2);
  w.Bytes(ID, 8);
  w.Bytes(parent_id, 8);
  WriteInts(w, location, 3);
  for (float f : orientation) w.Float(f);
  w.Text(name);
}

// ---- player start, cables ----

void KEZ_Player_Start_Chunk::ReadPayload(PayloadReader& r) {
  ReadInts(r, location, 3);
  ReadInts(r, orientation, 9);
  r.Bytes(carried, 8);
}

void KEZ_Player_Start_Chunk::WritePayload(PayloadWriter& w) const {
  WriteInts(w, location, 3);
  WriteInts(w, orientation, 9);
  w.Bytes(carried, 8);
}

void KEZ_Power_Cable_Chunk::ReadPayload(PayloadReader& r) {
  ReadInts(r, location, 3);
  r.Bytes(ID, 8);
  ReadInts(r, values_a, 3);
  flags = r.Int32();
  ReadInts(r, values_b, 3);
  name = r.Text();
}

void KEZ_Power_Cable_Chunk::WritePayload(PayloadWriter& w) const {
  WriteInts(w, location, 3);
  w.Bytes(ID, 8);
  WriteInts(w, values_a, 3);
  w.Int32(flags);
  WriteInts(w, values_b, 3);
  w.Text(name);
}

// ---- paths ----

void KEZ_Path_Chunk::ReadPayload(PayloadReader& r) {
  name = r.Text();
  path_number = r.Int32();
  flags = r.Int32();
  value = r.Int32();
  // One point is 24 bytes: the module index and five values of 4 bytes each. A new field in
  // KEZ_Path_Point needs this number and both loops changed.
  points.resize(size_t(r.Count(24)));
  for (KEZ_Path_Point& p : points) {
    p.module_index = r.Int32();
    ReadInts(r, p.values, 5);
  }
  RequireEnd(r);
}

void KEZ_Path_Chunk::WritePayload(PayloadWriter& w) const {
  w.Text(name);
  w.Int32(path_number);
  w.Int32(flags);
  w.Int32(value);
  w.Int32(int32_t(points.size()));
  for (const KEZ_Path_Point& p : points) {
    w.Int32(p.module_index);
    WriteInts(w, p.values, 5);
  }
}

// ---- placed hierarchies ----

Placed_Hierarchy_Data_Chunk* Placed_Hierarchy_Chunk::GetData() const {
  return dynamic_cast<Placed_Hierarchy_Data_Chunk*>(FindChild("PLACHIDT"));
}

void Placed_Hierarchy_Data_Chunk::ReadPayload(PayloadReader& r) {
  name = r.Text();
  model_index = r.Int32();
  ReadInts(r, location, 3);
  for (float& f : orientation) f = r.Float();
  r.Bytes(ID, 8);
  values.resize(size_t(r.Count(4)));
  ReadInts(r, values.data(), int(values.size()));
  RequireEnd(r);
}

void Placed_Hierarchy_Data_Chunk::WritePayload(PayloadWriter& w) const {
  w.Text(name);
  w.Int32(model_index);
  WriteInts(w, location, 3);
  for (float f : orientation) w.Float(f);
  w.Bytes(ID, 8);
  w.Int32(int32_t(values.size()));
  WriteInts(w, values.data(), int(values.size()));
}

void Placed_Hierarchy_Sequence_Chunk::ReadPayload(PayloadReader& r) {
  index = r.Int32();
  sequence_type = r.Int32();
  sub_sequence = r.Int32();
  time_ms = r.Int32();
  flags = r.Int32();
  // Each cue is 12 bytes; the value count after them needs 4 more.
  sound_times.resize(size_t(r.Count(12)));
  for (Placed_Hierarchy_Sound_Time& t : sound_times) {
    t.sound_index = r.Int32();
    t.values[0] = r.Float();
    t.values[1] = r.Float();
  }
  // The second count can be found only once the cues are read. Two cues and three values make 64
  // bytes: 20 for the leading fields, 4 + 24 for the cues, 4 + 12 for the values.
  values.resize(size_t(r.Count(4)));
  ReadInts(r, values.data(), int(values.size()));
  RequireEnd(r);
}

void Placed_Hierarchy_Sequence_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(index);
  w.Int32(sequence_type);
  w.Int32(sub_sequence);
  w.Int32(time_ms);
  w.Int32(flags);
  w.Int32(int32_t(sound_times.size()));
  for (const Placed_Hierarchy_Sound_Time& t : sound_times) {
    w.Int32(t.sound_index);
    w.Float(t.values[0]);
    w.Float(t.values[1]);
  }
  w.Int32(int32_t(values.size()));
  WriteInts(w, values.data(), int(values.size()));
}

// Ids given CreateContainerFromData hold child chunks, the others hold fields. The lookups depend
// on these pairings: FindExtraData takes a KEZGENEX to be a container, and the GetData methods
// answer null if their id makes another class.
void RegisterLevelObjectChunkCreators() {
  RegisterChunkCreator("KEZDECAL", nullptr, CreateFromPayload<KEZ_Decal_Chunk>);
  RegisterChunkCreator("KEZENVIR", nullptr, CreateFromPayload<KEZ_Environment_Settings_Chunk>);
  RegisterChunkCreator("KEZGENER", nullptr, CreateFromPayload<KEZ_Generator_Chunk>);
  RegisterChunkCreator("GENEXSET", nullptr, CreateFromPayload<KEZ_Generator_Extended_Settings_Chunk>);
  RegisterChunkCreator("KEZGENEX", nullptr, CreateContainerFromData<KEZ_Generator_Extra_Data_Chunk>);
  RegisterChunkCreator("KEZGENNM", nullptr, CreateFromPayload<KEZ_Generator_Extra_Name_Chunk>);
  RegisterChunkCreator("GLOGENDC", nullptr, CreateFromPayload<Global_Generator_Data_Chunk>);
  RegisterChunkCreator("Q7GENDAT", nullptr, CreateFromPayload<Quill7_Generator_Extra_Data_Chunk>);
  RegisterChunkCreator("PARGENER", nullptr, CreateContainerFromData<KEZ_Particle_Generator_Chunk>);
  RegisterChunkCreator("PARGENDA", nullptr, CreateFromPayload<KEZ_Particle_Generator_Data_Chunk>);
  RegisterChunkCreator("KEZSTART", nullptr, CreateFromPayload<KEZ_Player_Start_Chunk>);
  RegisterChunkCreator("KEZCABLE", nullptr, CreateFromPayload<KEZ_Power_Cable_Chunk>);
  RegisterChunkCreator("KEZPATH2", nullptr, CreateFromPayload<KEZ_Path_Chunk>);
  RegisterChunkCreator("PLACHIER", nullptr, CreateContainerFromData<Placed_Hierarchy_Chunk>);
  RegisterChunkCreator("PLACHIDT", nullptr, CreateFromPayload<Placed_Hierarchy_Data_Chunk>);
  RegisterChunkCreator("PLHISEQU", nullptr, CreateFromPayload<Placed_Hierarchy_Sequence_Chunk>);
}
