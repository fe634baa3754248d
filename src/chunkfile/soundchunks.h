#pragma once
// Sounds of a file addressed by index, sounds placed in the level and their
// extra data.
#include <cstdint>
#include <string>
#include <vector>

#include "chunkfile/chunk.h"
#include "chunkfile/payload.h"

// INDSOUND: a sound of the file with its ranges and flags.
class Indexed_Sound_Chunk : public Payload_Chunk {
 public:
  explicit Indexed_Sound_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "INDSOUND") {}
  void ReadPayload(PayloadReader& r);

  int32_t index = 0;
  std::string file_name;  // empty: none
  int32_t inner_range = 0, outer_range = 0;
  int32_t values[2] = {};
  int32_t flags = 0;
  std::vector<int32_t> extra;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// SOUNDOB2: a sound placed in the level.
class Sound_Object_Chunk : public Payload_Chunk {
 public:
  explicit Sound_Object_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "SOUNDOB2") {}
  void ReadPayload(PayloadReader& r);
  // The placed sound's 8-byte object name: the first 7 bytes of the MD5
  // digest of its name alone (not the file's), then a zero byte.
  void ComputeObjectId(uint8_t out[8]) const;

  int32_t x = 0, y = 0, z = 0;
  int32_t inner_range = 0, outer_range = 0;
  int32_t max_volume = 0;  // 0..127
  int32_t pitch = 0;
  int32_t flags = 0;  // bit 0, bit 1 (clear: looped)
  int32_t values[2] = {};
  std::string object_name;
  std::string sound_name;  // empty: none

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Sound_Object_Extra_Data_Chunk : public Chunk_With_Children {
 public:
  explicit Sound_Object_Extra_Data_Chunk(Chunk_With_Children* parent)
      : Chunk_With_Children(parent, "SOUNDEXD") {}
};

class Sound_Object_Extra_Name_Chunk : public Payload_Chunk {
 public:
  explicit Sound_Object_Extra_Name_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "SOUNDNAM") {}
  void ReadPayload(PayloadReader& r) { name = r.Text(); }

  std::string name;

 protected:
  void WritePayload(PayloadWriter& w) const override { w.Text(name); }
};

void RegisterSoundChunkCreators();
