#pragma once
// Module chunks: the module data of a room (which modules it sees, its
// neighbours with their entry points, flags, zone, acoustics) and its map block.
#include <cstdint>

#include "chunkfile/envchunks.h"
#include "chunkfile/mesh_array.h"
#include "chunkfile/objchunks.h"

class Object_Module_Data_Chunk : public Chunk_With_Children {
 public:
  explicit Object_Module_Data_Chunk(Chunk_With_Children* parent) : Chunk_With_Children(parent, "MODULEDT") {}
};

// One module seen from this one; on file: object index, branch, third, fourth.
struct VModuleArrayEntry {
  int32_t branch = 0;  // 0 for a plain entry
  int32_t value3 = 0;
  int32_t value4 = 0;
  int32_t object_index = 0;
};

class VModule_Array_Chunk : public Payload_Chunk {
 public:
  explicit VModule_Array_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "VMDARRAY") {}
  void ReadPayload(PayloadReader& r);

  MeshArray<VModuleArrayEntry> modules;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// A neighbouring module; on file: object index, entry point, value.
struct Adjacent_Module {
  ChunkVector entry_point;
  int32_t flags = 0;
  int32_t object_index = 0;
};

// Zeroes the entry point and the value (the record's first four words); the
// object index stays.
void Adjacent_Module_Clear(Adjacent_Module& a);
// Copies the whole record (all five words).
void Adjacent_Module_Copy(Adjacent_Module& to, const Adjacent_Module& from);

class Adjacent_Module_Entry_Points_Chunk : public Payload_Chunk {
 public:
  explicit Adjacent_Module_Entry_Points_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "ADJMDLEP") {}
  void ReadPayload(PayloadReader& r);

  MeshArray<Adjacent_Module> adjacent_modules;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// MODFLAGS and MODZONE: two int32.
class Two_Value_Chunk : public Payload_Chunk {
 public:
  using Payload_Chunk::Payload_Chunk;
  void ReadPayload(PayloadReader& r) {
    value1 = r.Int32();
    value2 = r.Int32();
  }

  int32_t value1 = 0;
  int32_t value2 = 0;

 protected:
  void WritePayload(PayloadWriter& w) const override {
    w.Int32(value1);
    w.Int32(value2);
  }
};

class Module_Flag_Chunk : public Two_Value_Chunk {
 public:
  explicit Module_Flag_Chunk(Chunk_With_Children* parent) : Two_Value_Chunk(parent, "MODFLAGS") {}
};

class Module_Zone_Chunk : public Two_Value_Chunk {
 public:
  explicit Module_Zone_Chunk(Chunk_With_Children* parent) : Two_Value_Chunk(parent, "MODZONE") {}
};

// MODACOUS: the module's own acoustics (a negative number or level: the environment's).
class Module_Acoustics_Chunk : public Acoustics_Chunk {
 public:
  explicit Module_Acoustics_Chunk(Chunk_With_Children* parent) : Acoustics_Chunk(parent, "MODACOUS") {}
};

// MAPBLOCK, 216 bytes: value 1 is the map-block type, 3 the first flag
// word, 10 the kind word.
class Map_Block_Chunk : public Named_Fields_Chunk<21> {
 public:
  explicit Map_Block_Chunk(Chunk_With_Children* parent) : Named_Fields_Chunk(parent, "MAPBLOCK") {}
};

void RegisterModuleChunkCreators();
