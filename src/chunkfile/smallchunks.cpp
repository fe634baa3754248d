/*
 * Turns the payloads of enumeration, dummy object and fragment type chunks into plain fields and
 * back. The creators registered at the end tie each tag to its class; a leaf chunk then fills
 * itself through ReadPayload, while the two containers just hold children. Nothing in the data
 * labels a field, so reader and writer agree by order alone: a change to one ReadPayload needs the
 * same change in its WritePayload.
 */
#include "chunkfile/smallchunks.h"

#include "chunkfile/chunk_registry.h"

static void ReadInts(PayloadReader& r, int* v, int n) {
  for (int i = 0; i < n; ++i) v[i] = r.Int32();
}

static void WriteInts(PayloadWriter& w, const int* v, int n) {
  for (int i = 0; i < n; ++i) w.Int32(v[i]);
}

// ---- BMPENUMS ----

void BMP_Enums_Chunk::ReadPayload(PayloadReader& r) {
  header_value1 = r.Int32();
  header_value2 = r.Int32();
  list_name = r.Text();
  int32_t n = r.Count(12);  // a record is at least two values and an empty text
  // r.Ok() ends the loop after the first failed read. The entry being read at that moment is still
  // appended, so the list can be relied on only if the reader is still Ok afterwards.
  for (int32_t i = 0; i < n && r.Ok(); ++i) {
    Enum_Constant c;
    c.value = r.Int32();
    c.second = r.Int32();
    c.name = r.Text();
    constants.push_back(std::move(c));
  }
}

void BMP_Enums_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(header_value1);
  w.Int32(header_value2);
  w.Text(list_name);
  // The count comes from the vector itself, so entries can be added or removed with no other field
  // to update.
  w.Int32(int32_t(constants.size()));
  for (const Enum_Constant& c : constants) {
    w.Int32(c.value);
    w.Int32(c.second);
    w.Text(c.name);
  }
}

// ---- dummy objects ----

void Dummy_Object_Data_Chunk::ReadPayload(PayloadReader& r) {
  ReadInts(r, group_a, 3);
  ReadInts(r, group_b, 3);
  ReadInts(r, group_c, 3);
  for (uint32_t& d : group_d) d = r.UInt32();
  name = r.Text();
}

void Dummy_Object_Data_Chunk::WritePayload(PayloadWriter& w) const {
  WriteInts(w, group_a, 3);
  WriteInts(w, group_b, 3);
  WriteInts(w, group_c, 3);
  for (uint32_t d : group_d) w.UInt32(d);
  w.Text(name);
}

// ---- fragment types ----

const char* Fragment_Type_Chunk::GetData() const {
  // The cast gives null for a missing child and also for a child with this tag that is held as
  // another class. The returned pointer belongs to the child's name, so it goes stale when that
  // string changes or the child is destroyed.
  auto* d = dynamic_cast<Fragment_Type_Data_Chunk*>(FindChild("FRGTYPDC"));
  return d ? d->name.c_str() : nullptr;
}

void Fragment_Type_Data_Chunk::ReadPayload(PayloadReader& r) {
  name = r.Text();
  ReadInts(r, values, 3);
}

void Fragment_Type_Data_Chunk::WritePayload(PayloadWriter& w) const {
  w.Text(name);
  WriteInts(w, values, 3);
}

void Fragment_Type_Shape_Chunk::ReadPayload(PayloadReader& r) {
  name = r.Text();
  // A plain stored value: it does not size the two groups, which are three values each whatever it
  // says.
  count = r.Int32();
  ReadInts(r, group1, 3);
  ReadInts(r, group2, 3);
}

void Fragment_Type_Shape_Chunk::WritePayload(PayloadWriter& w) const {
  w.Text(name);
  w.Int32(count);
  WriteInts(w, group1, 3);
  WriteInts(w, group2, 3);
}

void Fragment_Type_Sound_Chunk::ReadPayload(PayloadReader& r) {
  ReadInts(r, values, 5);
  name = r.Text();
}

void Fragment_Type_Sound_Chunk::WritePayload(PayloadWriter& w) const {
  WriteInts(w, values, 5);
  w.Text(name);
}

void RegisterSmallChunkCreators() {
  RegisterChunkCreator("BMPENUMS", nullptr, CreateFromPayload<BMP_Enums_Chunk>);
  RegisterChunkCreator("DUMMYOBJ", nullptr, CreateContainerFromData<Dummy_Object_Chunk>);
  RegisterChunkCreator("DUMOBJDT", nullptr, CreateFromPayload<Dummy_Object_Data_Chunk>);
  RegisterChunkCreator("DUMOBJTX", nullptr, CreateFromPayload<Dummy_Object_Text_Chunk>);
  RegisterChunkCreator("FRAGTYPE", nullptr, CreateContainerFromData<Fragment_Type_Chunk>);
  RegisterChunkCreator("FRGTYPDC", nullptr, CreateFromPayload<Fragment_Type_Data_Chunk>);
  RegisterChunkCreator("FRGTYPSC", nullptr, CreateFromPayload<Fragment_Type_Shape_Chunk>);
  RegisterChunkCreator("FRGSOUND", nullptr, CreateFromPayload<Fragment_Type_Sound_Chunk>);
}
