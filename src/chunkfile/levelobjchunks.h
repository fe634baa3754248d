#pragma once
// Special objects of a level that are not plain placed objects: saved
// decals, level-wide settings, NPC generators and their extra data,
// particle generators, the player start, power cables, NPC paths and placed
// hierarchical models.
//
// Readers take counts and stored lengths as the chunk size allows: a chunk
// whose counts run past its end, or that leaves bytes unread, is kept raw.
#include <cstdint>
#include <string>
#include <vector>

#include "chunkfile/chunk.h"
#include "chunkfile/payload.h"

class KEZ_Strategy_Chunk;

// KEZDECAL: n decal records of s bytes, held in strides of max(s, 60).
class KEZ_Decal_Chunk : public Payload_Chunk {
 public:
  static constexpr int32_t DecalRecordSize = 60;
  // n zeroed records of the game's own size (the decal save fills them).
  explicit KEZ_Decal_Chunk(Chunk_With_Children* parent, int32_t n = 0);
  void ReadPayload(PayloadReader& r);

  // The records for the game, or null when they are of a larger size than
  // it knows (held only to be written back).
  char* GetDecals() { return stride > DecalRecordSize || records.empty() ? nullptr : records.data(); }
  const char* GetDecals() const { return const_cast<KEZ_Decal_Chunk*>(this)->GetDecals(); }

  int32_t num_decals = 0;
  int32_t stride = DecalRecordSize;
  std::vector<char> records;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// KEZENVIR: level-wide settings; a block that starts with its own length.
class KEZ_Environment_Settings_Chunk : public Payload_Chunk {
 public:
  explicit KEZ_Environment_Settings_Chunk(Chunk_With_Children* parent);
  void ReadPayload(PayloadReader& r);

  // The KEZENVIR child of the environment data container, made with the
  // defaults when there is none.
  static KEZ_Environment_Settings_Chunk* GetOrCreate(Chunk_With_Children* environment);

  int32_t values[3] = {200, 200, 200};
  int32_t flags = 0x17;
  int32_t value = 30;
  // Bytes of a longer block after the fields above, kept unchanged.
  std::vector<char> extra;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class KEZ_Generator_Extended_Settings_Chunk;

// KEZGENER: an NPC generator or a generator-like placed object.
class KEZ_Generator_Chunk : public Payload_Chunk {
 public:
  static constexpr uint32_t HasExtendedSettings = 0x8000000;
  explicit KEZ_Generator_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "KEZGENER") {}
  void ReadPayload(PayloadReader& r);

  // The generator's 8-byte identifier: MD5 of the file's name text and the
  // generator's name (all zero without a LOFFNAME).
  void ComputeObjectId(char id[8]) const;
  // The KEZGENEX of this generator among its siblings, or null.
  Chunk_With_Children* FindExtraData() const;
  // The ALTLOCAT of the extra data, or null.
  Chunk* GetAlternateLocations() const;
  // The GENEXSET of the extra data when the flags say there is one, or null.
  KEZ_Generator_Extended_Settings_Chunk* GetExtendedSettings() const;

  int32_t location[3] = {};
  uint32_t value = 0;
  int32_t kind = 0;
  uint32_t flags = 0;
  uint8_t bytes[4] = {};
  std::string name;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// KEZGENEX: the extra data of one generator (KEZGENNM, optional GENEXSET,
// ALTLOCAT, KEZSTRAT).
class KEZ_Generator_Extra_Data_Chunk : public Chunk_With_Children {
 public:
  explicit KEZ_Generator_Extra_Data_Chunk(Chunk_With_Children* parent) : Chunk_With_Children(parent, "KEZGENEX") {}
};

// KEZGENNM: the name of the generator the extra data belongs to.
class KEZ_Generator_Extra_Name_Chunk : public Payload_Chunk {
 public:
  explicit KEZ_Generator_Extra_Name_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "KEZGENNM") {}
  void ReadPayload(PayloadReader& r) { name = r.Text(); }

  std::string name;

 protected:
  void WritePayload(PayloadWriter& w) const override { w.Text(name); }
};

// GENEXSET: extended generator settings; the settings block (its first
// word its own length) is at least 64 bytes in memory.
class KEZ_Generator_Extended_Settings_Chunk : public Payload_Chunk {
 public:
  static constexpr int32_t MinBlockLength = 64;
  explicit KEZ_Generator_Extended_Settings_Chunk(Chunk_With_Children* parent);
  void ReadPayload(PayloadReader& r);

  // Word i of the settings block (0 is its length); 0 outside it.
  int32_t BlockWord(int i) const;

  int32_t values_a[2] = {};
  uint8_t bytes[4] = {};
  int32_t values_b[2] = {};
  std::vector<char> block;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// GLOGENDC: level-wide generator data (a mode, three counts, a time in
// seconds, two further values).
class Global_Generator_Data_Chunk : public Payload_Chunk {
 public:
  explicit Global_Generator_Data_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "GLOGENDC") {}
  void ReadPayload(PayloadReader& r);

  int32_t values[7] = {};

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// Q7GENDAT: generator data carried unchanged.
class Quill7_Generator_Extra_Data_Chunk : public Payload_Chunk {
 public:
  explicit Quill7_Generator_Extra_Data_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "Q7GENDAT") {}
  void ReadPayload(PayloadReader& r);

  int32_t values[2] = {};
  std::vector<int32_t> data;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class KEZ_Particle_Generator_Data_Chunk;

// PARGENER: a particle generator (PARGENDA, optional ALTLOCAT and INDSOUND).
class KEZ_Particle_Generator_Chunk : public Chunk_With_Children {
 public:
  explicit KEZ_Particle_Generator_Chunk(Chunk_With_Children* parent) : Chunk_With_Children(parent, "PARGENER") {}
  KEZ_Particle_Generator_Data_Chunk* GetData() const;
  Chunk* GetAlternateLocations() const { return FindChild("ALTLOCAT"); }
  Chunk* GetSound() const { return FindChild("INDSOUND"); }
};

// PARGENDA: one particle generator's settings.
class KEZ_Particle_Generator_Data_Chunk : public Payload_Chunk {
 public:
  explicit KEZ_Particle_Generator_Data_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "PARGENDA") {}
  void ReadPayload(PayloadReader& r);

  int32_t kind = 0;
  int32_t flags = 0;
  int16_t shorts[4] = {};
  int32_t values[2] = {};
  char ID[8] = {};  // StrategyBlockName
  char parent_id[8] = {};
  int32_t location[3] = {};
  float orientation[4] = {};  // quaternion x, y, z, w
  std::string name;           // empty: none

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// KEZSTART: the player start (position and a 3x3 Fixed orientation).
class KEZ_Player_Start_Chunk : public Payload_Chunk {
 public:
  explicit KEZ_Player_Start_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "KEZSTART") {}
  void ReadPayload(PayloadReader& r);

  int32_t location[3] = {};
  int32_t orientation[9] = {};  // rows of Fixed values
  char carried[8] = {};

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// KEZCABLE: a power cable.
class KEZ_Power_Cable_Chunk : public Payload_Chunk {
 public:
  explicit KEZ_Power_Cable_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "KEZCABLE") {}
  void ReadPayload(PayloadReader& r);

  int32_t location[3] = {};
  char ID[8] = {};  // StrategyBlockName
  int32_t values_a[3] = {};
  int32_t flags = 0;
  int32_t values_b[3] = {};
  std::string name;  // empty: none

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// One point of a path: its module's object index and five values.
struct KEZ_Path_Point {
  int32_t module_index = 0;
  int32_t values[5] = {};
};

// KEZPATH2: a path for NPCs.
class KEZ_Path_Chunk : public Payload_Chunk {
 public:
  static constexpr int32_t BackAndForth = 2;
  explicit KEZ_Path_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "KEZPATH2") {}
  void ReadPayload(PayloadReader& r);

  std::string name;
  int32_t path_number = 0;
  int32_t flags = 0;
  int32_t value = 0;
  std::vector<KEZ_Path_Point> points;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Placed_Hierarchy_Data_Chunk;

// PLACHIER: a placed hierarchical model (PLACHIDT, PLHISEQU sequences,
// INDSOUND sounds, optional KEZSTRAT).
class Placed_Hierarchy_Chunk : public Chunk_With_Children {
 public:
  explicit Placed_Hierarchy_Chunk(Chunk_With_Children* parent) : Chunk_With_Children(parent, "PLACHIER") {}
  Placed_Hierarchy_Data_Chunk* GetData() const;
};

class Placed_Hierarchy_Data_Chunk : public Payload_Chunk {
 public:
  explicit Placed_Hierarchy_Data_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "PLACHIDT") {}
  void ReadPayload(PayloadReader& r);

  std::string name;  // empty: none
  int32_t model_index = 0;
  int32_t location[3] = {};
  float orientation[4] = {};
  char ID[8] = {};  // StrategyBlockName
  std::vector<int32_t> values;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// One sound cue of a sequence: index into the model's INDSOUND list and two floats.
struct Placed_Hierarchy_Sound_Time {
  int32_t sound_index = 0;
  float values[2] = {};
};

class Placed_Hierarchy_Sequence_Chunk : public Payload_Chunk {
 public:
  static constexpr int32_t StartingSequence = 2;
  explicit Placed_Hierarchy_Sequence_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "PLHISEQU") {}
  void ReadPayload(PayloadReader& r);

  int32_t index = 0;
  int32_t sequence_type = 0;
  int32_t sub_sequence = 0;
  int32_t time_ms = 0;
  int32_t flags = 0;
  std::vector<Placed_Hierarchy_Sound_Time> sound_times;
  std::vector<int32_t> values;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

void RegisterLevelObjectChunkCreators();
