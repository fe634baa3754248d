#pragma once
// Shape extras: fragment descriptions for breaking a shape apart, shapes
// kept in another LOF file, pre-built engine shapes, polygon change lists
// and console types.
#include <cstdint>
#include <string>
#include <vector>

#include "chunkfile/chunk.h"
#include "chunkfile/payload.h"

class Shape_Fragments_Chunk : public Chunk_With_Children {
 public:
  explicit Shape_Fragments_Chunk(Chunk_With_Children* parent) : Chunk_With_Children(parent, "SHPFRAGS") {}
};

// FRAGDATA: four values (the first the fragment count).
class Shape_Fragments_Data_Chunk : public Payload_Chunk {
 public:
  explicit Shape_Fragments_Data_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "FRAGDATA") {}
  void ReadPayload(PayloadReader& r);

  int32_t values[4] = {};

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// FRAGLOCN: seven values, the first three a position.
class Shape_Fragment_Location_Chunk : public Payload_Chunk {
 public:
  explicit Shape_Fragment_Location_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "FRAGLOCN") {}
  void ReadPayload(PayloadReader& r);

  int32_t values[7] = {};

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// SHPFRGTP: the fragment type name, then two values.
class Shape_Fragment_Type_Chunk : public Payload_Chunk {
 public:
  explicit Shape_Fragment_Type_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "SHPFRGTP") {}
  void ReadPayload(PayloadReader& r);

  std::string frag_type_name;
  int32_t values[2] = {};

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Shape_External_File_Chunk : public Chunk_With_Children {
 public:
  explicit Shape_External_File_Chunk(Chunk_With_Children* parent) : Chunk_With_Children(parent, "SHPEXTFL") {}
  // The EXTOBJNM combined name, else the LOFFNAME text, else null.
  const char* GetExternalName() const;
};

// SHPEXTFN: three values, then the other file's name.
class Shape_External_Filename_Chunk : public Payload_Chunk {
 public:
  explicit Shape_External_Filename_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "SHPEXTFN") {}
  void ReadPayload(PayloadReader& r);

  int32_t values[3] = {};
  std::string file_name;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// EXTOBJNM: a value and the object's name in the other file; after reading
// also "object@file" (or "object@*NotFound*").
class Shape_External_Object_Name_Chunk : public Payload_Chunk {
 public:
  explicit Shape_External_Object_Name_Chunk(Chunk_With_Children* parent)
      : Payload_Chunk(parent, "EXTOBJNM") {}
  void ReadPayload(PayloadReader& r);
  void PostInputProcessing() override;

  int32_t value = 0;
  std::string object_name;
  std::string combined_name;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// SHPPRPRO: a pre-built engine shape block handed over once to the loader.
class Shape_Preprocessed_Data_Chunk : public Payload_Chunk {
 public:
  explicit Shape_Preprocessed_Data_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "SHPPRPRO") {}
  void ReadPayload(PayloadReader& r);
  // Hands the block over (the caller owns it); the chunk keeps an empty one.
  std::vector<int32_t> TakeData();
  // Whether the block is still held (a taken block answers empty).
  bool HasData() const { return !block.empty(); }

  std::vector<int32_t> block;
  int32_t value = 0;
  std::vector<int32_t> list;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

struct poly_change_info {
  int32_t values[3] = {};
};

class Shape_Poly_Change_Info_Chunk : public Payload_Chunk {
 public:
  explicit Shape_Poly_Change_Info_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "SHPPCINF") {}
  void ReadPayload(PayloadReader& r);

  int32_t value = 0;
  std::vector<poly_change_info> changes;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Console_Type_Chunk : public Payload_Chunk {
 public:
  explicit Console_Type_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "CONSTYPE") {}
  void ReadPayload(PayloadReader& r) { console_type = r.Int32(); }

  int32_t console_type = 0;

 protected:
  void WritePayload(PayloadWriter& w) const override { w.Int32(console_type); }
};

void RegisterExtraShapeChunkCreators();
