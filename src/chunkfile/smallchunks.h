#pragma once
// Small chunk families kept in level files: enumeration constants
// (BMPENUMS), dummy objects (DUMMYOBJ) and fragment types (FRAGTYPE).
#include <string>
#include <vector>

#include "chunkfile/chunk.h"
#include "chunkfile/payload.h"

struct Enum_Constant {
  std::string name;  // empty when absent
  int value = 0;
  int second = 0;
};

struct Enum_Const_List {
  std::vector<Enum_Constant> constants;
};

// BMPENUMS: two header values, the list name, then the constants.
class BMP_Enums_Chunk : public Payload_Chunk, public Enum_Const_List {
 public:
  explicit BMP_Enums_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "BMPENUMS") {}
  void ReadPayload(PayloadReader& r);

  int header_value1 = 0;
  int header_value2 = 0;
  std::string list_name;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Dummy_Object_Chunk : public Chunk_With_Children {
 public:
  explicit Dummy_Object_Chunk(Chunk_With_Children* parent) : Chunk_With_Children(parent, "DUMMYOBJ") {}
};

// DUMOBJDT: groups A, B, C of three int32 and D of four words at their file
// positions, then the name.
class Dummy_Object_Data_Chunk : public Payload_Chunk {
 public:
  explicit Dummy_Object_Data_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "DUMOBJDT") {}
  void ReadPayload(PayloadReader& r);

  int group_a[3] = {};
  uint32_t group_d[4] = {};
  int group_b[3] = {};
  int group_c[3] = {};
  std::string name;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Dummy_Object_Text_Chunk : public Payload_Chunk {
 public:
  explicit Dummy_Object_Text_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "DUMOBJTX") {}
  void ReadPayload(PayloadReader& r) { text = r.Text(); }
  // The text, or null when there is none.
  const char* GetText() const { return text.empty() ? nullptr : text.c_str(); }

  std::string text;

 protected:
  void WritePayload(PayloadWriter& w) const override { w.Text(text); }
};

class Fragment_Type_Chunk : public Chunk_With_Children {
 public:
  explicit Fragment_Type_Chunk(Chunk_With_Children* parent) : Chunk_With_Children(parent, "FRAGTYPE") {}
  // The fragment type name of the FRGTYPDC child, or null without one.
  const char* GetData() const;
};

// FRGTYPDC: the fragment type name, then three values.
class Fragment_Type_Data_Chunk : public Payload_Chunk {
 public:
  explicit Fragment_Type_Data_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "FRGTYPDC") {}
  void ReadPayload(PayloadReader& r);

  std::string name;
  int values[3] = {};

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// FRGTYPSC: one shape of a fragment type: its name, the fragment count and
// two groups of three values.
class Fragment_Type_Shape_Chunk : public Payload_Chunk {
 public:
  explicit Fragment_Type_Shape_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "FRGTYPSC") {}
  void ReadPayload(PayloadReader& r);

  std::string name;
  int count = 0;
  int group1[3] = {};
  int group2[3] = {};

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// FRGSOUND: two distances (world units), two values for the sound, a fifth
// value, then the sound name.
class Fragment_Type_Sound_Chunk : public Payload_Chunk {
 public:
  explicit Fragment_Type_Sound_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "FRGSOUND") {}
  void ReadPayload(PayloadReader& r);

  int values[5] = {};
  std::string name;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};
