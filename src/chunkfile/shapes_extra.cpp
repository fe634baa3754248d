/*
 * Reads and writes the payloads of the extra shape chunks and registers a creator for each kind.
 * Each ReadPayload takes its fields in the order the matching WritePayload puts them, so the two
 * must change together. The name of an object in another file is joined only after input, from two
 * sibling chunks, and GetExternalName then finds it through the container.
 */
#include "chunkfile/shapes_extra.h"

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/leaf_fields.h"

// The count passed here and in the writer must equal the length of values in the class.
void Shape_Fragments_Data_Chunk::ReadPayload(PayloadReader& r) { ReadInt32s(r, values, 4); }
void Shape_Fragments_Data_Chunk::WritePayload(PayloadWriter& w) const { WriteInt32s(w, values, 4); }

void Shape_Fragment_Location_Chunk::ReadPayload(PayloadReader& r) { ReadInt32s(r, values, 7); }
void Shape_Fragment_Location_Chunk::WritePayload(PayloadWriter& w) const { WriteInt32s(w, values, 7); }

void Shape_Fragment_Type_Chunk::ReadPayload(PayloadReader& r) {
  frag_type_name = r.Text();
  ReadInt32s(r, values, 2);
}

void Shape_Fragment_Type_Chunk::WritePayload(PayloadWriter& w) const {
  w.Text(frag_type_name);
  WriteInt32s(w, values, 2);
}

// ---- shapes in other files ----

const char* Shape_External_File_Chunk::GetExternalName() const {
  // The pointer belongs to the child chunk's string, so it lasts only while that child and its
  // text stay unchanged. Before PostInputProcessing has run, the combined name is empty rather
  // than null.
  if (auto* o = dynamic_cast<Shape_External_Object_Name_Chunk*>(FindChild("EXTOBJNM")))
    return o->combined_name.c_str();
  if (auto* n = dynamic_cast<LOF_Name_Chunk*>(FindChild("LOFFNAME"))) return n->name.c_str();
  return nullptr;
}

void Shape_External_Filename_Chunk::ReadPayload(PayloadReader& r) {
  ReadInt32s(r, values, 3);
  file_name = r.Text();
}

void Shape_External_Filename_Chunk::WritePayload(PayloadWriter& w) const {
  WriteInt32s(w, values, 3);
  w.Text(file_name);
}

void Shape_External_Object_Name_Chunk::ReadPayload(PayloadReader& r) {
  value = r.Int32();
  object_name = r.Text();
}

void Shape_External_Object_Name_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(value);
  w.Text(object_name);
}

void Shape_External_Object_Name_Chunk::PostInputProcessing() {
  // Looks up a sibling, so it must wait until the parent's children are in place. Object "door"
  // without a LOFFNAME beside it becomes "door@*NotFound*". The result is not written to the
  // payload.
  auto* file = parent ? dynamic_cast<LOF_Name_Chunk*>(parent->FindChild("LOFFNAME")) : nullptr;
  combined_name = object_name + "@" + (file ? file->name : std::string("*NotFound*"));
}

// ---- pre-built data, change lists ----

void Shape_Preprocessed_Data_Chunk::ReadPayload(PayloadReader& r) {
  int32_t m = r.Int32();
  value = r.Int32();
  // The block's count stands apart from its words, with value between them, so it is checked here
  // before the list is read: with 20 bytes left, m may be at most 5. Dividing the remainder avoids
  // the overflow that m * 4 could cause.
  if (m < 0 || m > r.Remaining() / 4) {
    r.Fail();
    return;
  }
  ReadInt32List(r, block, m);
  ReadCountedInt32s(r, list);
}

void Shape_Preprocessed_Data_Chunk::WritePayload(PayloadWriter& w) const {
  // The count comes from the block as it is now, so after TakeData it is 0 while value and list
  // are still written.
  w.Int32(int32_t(block.size()));
  w.Int32(value);
  WriteInt32List(w, block);
  WriteCountedInt32s(w, list);
}

std::vector<int32_t> Shape_Preprocessed_Data_Chunk::TakeData() {
  // The swap leaves block empty, so HasData turns false and a second call returns an empty vector.
  std::vector<int32_t> taken;
  taken.swap(block);
  return taken;
}

void Shape_Poly_Change_Info_Chunk::ReadPayload(PayloadReader& r) {
  value = r.Int32();
  // 12 is the size in bytes of one change record, three 32-bit words.
  int32_t n = r.Count(12);
  changes.resize(size_t(n));
  for (poly_change_info& c : changes) ReadInt32s(r, c.values, 3);
}

void Shape_Poly_Change_Info_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(value);
  w.Int32(int32_t(changes.size()));
  for (const poly_change_info& c : changes) WriteInt32s(w, c.values, 3);
}

void RegisterExtraShapeChunkCreators() {
  // Each identifier must match the one the class passes to its base constructor. The two container
  // classes have no ReadPayload and so use the container creator.
  RegisterChunkCreator("SHPFRAGS", nullptr, CreateContainerFromData<Shape_Fragments_Chunk>);
  RegisterChunkCreator("FRAGDATA", nullptr, CreateFromPayload<Shape_Fragments_Data_Chunk>);
  RegisterChunkCreator("FRAGLOCN", nullptr, CreateFromPayload<Shape_Fragment_Location_Chunk>);
  RegisterChunkCreator("SHPFRGTP", nullptr, CreateFromPayload<Shape_Fragment_Type_Chunk>);
  RegisterChunkCreator("SHPEXTFL", nullptr, CreateContainerFromData<Shape_External_File_Chunk>);
  RegisterChunkCreator("SHPEXTFN", nullptr, CreateFromPayload<Shape_External_Filename_Chunk>);
  RegisterChunkCreator("EXTOBJNM", nullptr, CreateFromPayload<Shape_External_Object_Name_Chunk>);
  RegisterChunkCreator("SHPPRPRO", nullptr, CreateFromPayload<Shape_Preprocessed_Data_Chunk>);
  RegisterChunkCreator("SHPPCINF", nullptr, CreateFromPayload<Shape_Poly_Change_Info_Chunk>);
  RegisterChunkCreator("CONSTYPE", nullptr, CreateFromPayload<Console_Type_Chunk>);
}
