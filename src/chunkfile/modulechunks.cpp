/*
 * Converts two kinds of counted record arrays between file bytes and memory, and registers the
 * creators for module chunks. Reading takes the count, then all the records' bytes as one block,
 * and decodes them at fixed offsets; writing emits the same fields in the same order.
 */
#include "chunkfile/modulechunks.h"

#include "chunkfile/chunk_registry.h"

void VModule_Array_Chunk::ReadPayload(PayloadReader& r) {
  const int32_t n = r.Count(16);
  // Widened before multiplying, since 200,000,000 records of 16 bytes would overflow 32 bits. On
  // null the array keeps its former content.
  const char* p = r.Take(int64_t(n) * 16);
  if (!p) return;
  modules.resize_for_overwrite(size_t(n));  // every field set below
  for (VModuleArrayEntry& m : modules) {
    // The index comes first on file but last in the struct, so records are decoded field by field,
    // not copied whole.
    m.object_index = LoadInt32(p);
    m.branch = LoadInt32(p + 4);
    m.value3 = LoadInt32(p + 8);
    m.value4 = LoadInt32(p + 12);
    p += 16;
  }
}

void VModule_Array_Chunk::WritePayload(PayloadWriter& w) const {
  // MeshArray holds at most 2^31 - 1 items, so the count fits an int32.
  w.Int32(int32_t(modules.size()));
  for (const VModuleArrayEntry& m : modules) {
    w.Int32(m.object_index);
    w.Int32(m.branch);
    w.Int32(m.value3);
    w.Int32(m.value4);
  }
}

void Adjacent_Module_Clear(Adjacent_Module& a) {
  a.entry_point = ChunkVector{};
  a.flags = 0;
}

void Adjacent_Module_Copy(Adjacent_Module& to, const Adjacent_Module& from) { to = from; }

void Adjacent_Module_Entry_Points_Chunk::ReadPayload(PayloadReader& r) {
  const int32_t n = r.Count(20);
  const char* p = r.Take(int64_t(n) * 20);
  if (!p) return;
  adjacent_modules.resize_for_overwrite(size_t(n));  // every field set below
  for (Adjacent_Module& a : adjacent_modules) {
    // Offsets within the 20-byte record: index at 0, entry point at 4 to 15, flags at 16.
    // WritePayload must keep this order.
    a.object_index = LoadInt32(p);
    a.entry_point = {LoadInt32(p + 4), LoadInt32(p + 8), LoadInt32(p + 12)};
    a.flags = LoadInt32(p + 16);
    p += 20;
  }
}

void Adjacent_Module_Entry_Points_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(int32_t(adjacent_modules.size()));
  for (const Adjacent_Module& a : adjacent_modules) {
    w.Int32(a.object_index);
    w.Int32(a.entry_point.x);
    w.Int32(a.entry_point.y);
    w.Int32(a.entry_point.z);
    w.Int32(a.flags);
  }
}

void RegisterModuleChunkCreators() {
  RegisterChunkCreator("MODULEDT", nullptr, CreateContainerFromData<Object_Module_Data_Chunk>);
  RegisterChunkCreator("VMDARRAY", nullptr, CreateFromPayload<VModule_Array_Chunk>);
  RegisterChunkCreator("ADJMDLEP", nullptr, CreateFromPayload<Adjacent_Module_Entry_Points_Chunk>);
  RegisterChunkCreator("MODACOUS", nullptr, CreateFromPayload<Module_Acoustics_Chunk>);
  RegisterChunkCreator("MODFLAGS", nullptr, CreateFromPayload<Module_Flag_Chunk>);
  RegisterChunkCreator("MODZONE", nullptr, CreateFromPayload<Module_Zone_Chunk>);
  RegisterChunkCreator("MAPBLOCK", nullptr, CreateFromPayload<Map_Block_Chunk>);
}
