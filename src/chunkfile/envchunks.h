#pragma once
// Environment chunks: the ULVENVDT container that describes a level as a
// whole (name, palettes, lighting tables, acoustics, scale, sound folder,
// random texture lists, special objects), its game-mode containers, and
// the preset palettes, lighting configurations and child-file image lists
// that are only carried through a save.
#include <cstdint>
#include <string>
#include <vector>

#include "chunkfile/lockable.h"
#include "chunkfile/payload.h"

class Environment_Data_Chunk : public Headed_Lockable_Chunk {
 public:
  explicit Environment_Data_Chunk(Chunk_With_Children* parent)
      : Headed_Lockable_Chunk(parent, "ULVENVDT", "ENDTHEAD") {}
};

class Environment_Game_Mode_Header_Chunk;

class Environment_Game_Mode_Chunk : public Chunk_With_Children {
 public:
  explicit Environment_Game_Mode_Chunk(Chunk_With_Children* parent)
      : Chunk_With_Children(parent, "GAMEMODE"), environment(parent) {}
  // The GMODHEAD child (the last one read), or null.
  Environment_Game_Mode_Header_Chunk* GetHeader() const;

  Chunk_With_Children* environment;
};

// GMODHEAD: flags, four values, the game-mode name and further texts ended
// by an empty one; the whole payload is padded to a multiple of 4.
class Environment_Game_Mode_Header_Chunk : public Payload_Chunk {
 public:
  explicit Environment_Game_Mode_Header_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "GMODHEAD") {}
  void ReadPayload(PayloadReader& r);

  int32_t flags = 0;
  int32_t values[4] = {};
  std::string mode_name;
  std::vector<std::string> texts;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// ENVPALET: colour count, flags (bit 3: not for the game), RGB bytes.
class Environment_Palette_Chunk : public Payload_Chunk {
 public:
  explicit Environment_Palette_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "ENVPALET") {}
  void ReadPayload(PayloadReader& r);

  int32_t width = 0;  // colours
  int32_t height = 1;  // rows; 1 when read
  int32_t flags = 0;
  std::string pixel_data;  // 3 bytes per colour

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// Largest table a lighting-table header may announce without holding it.
constexpr int64_t MaxLightingTableBytes = int64_t(1) << 24;

// ENVTXLIT: the texture lighting table, or the name of its file (flags bit 0).
class Environment_TLT_Chunk : public Payload_Chunk {
 public:
  explicit Environment_TLT_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "ENVTXLIT") {}
  // A table announced larger than MaxLightingTableBytes, or with a
  // negative side, does not read.
  void ReadPayload(PayloadReader& r);
  bool HasTable() const { return !table.empty(); }

  int32_t width = 0;
  int32_t height = 0;
  int32_t values[5] = {};
  int32_t flags = 0;  // bit 0 external file, bit 2 second renderer mode
  std::string file_name;
  std::string table;  // width x height bytes, or empty when there is none

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

constexpr int64_t ColouredPolygonsTableBytes = 32768;

// CLRLOOKP: the coloured-polygon lookup table, or the name of its file (flags bit 0).
class Coloured_Polygons_Lookup_Chunk : public Payload_Chunk {
 public:
  explicit Coloured_Polygons_Lookup_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "CLRLOOKP") {}
  void ReadPayload(PayloadReader& r);

  int32_t flags = 0;
  int32_t values[7] = {};
  std::string file_name;
  std::string table;  // 32768 bytes, or empty when the file held none

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Environment_Scale_Chunk : public Payload_Chunk {
 public:
  explicit Environment_Scale_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "ENVSDSCL") {}
  void ReadPayload(PayloadReader& r) { scale = r.Double(); }

  double scale = 1.0;

 protected:
  void WritePayload(PayloadWriter& w) const override { w.Double(scale); }
};

// ENVACOUS and MODACOUS: acoustic environment number, acoustic level (above 1: none), a third value.
class Acoustics_Chunk : public Payload_Chunk {
 public:
  using Payload_Chunk::Payload_Chunk;
  void ReadPayload(PayloadReader& r);

  int32_t env_index = 0;
  float reverb = 0;
  uint32_t value = 0;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Environment_Acoustics_Chunk : public Acoustics_Chunk {
 public:
  explicit Environment_Acoustics_Chunk(Chunk_With_Children* parent) : Acoustics_Chunk(parent, "ENVACOUS") {}
};

class Sound_Directory_Chunk : public Payload_Chunk {
 public:
  explicit Sound_Directory_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "SOUNDDIR") {}
  void ReadPayload(PayloadReader& r) { directory = r.Text(); }

  std::string directory;

 protected:
  void WritePayload(PayloadWriter& w) const override { w.Text(directory); }
};

// RANTEXID: a model name and the texture identifiers chosen at random for it.
class Random_Texture_ID_Chunk : public Payload_Chunk {
 public:
  explicit Random_Texture_ID_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "RANTEXID") {}
  void ReadPayload(PayloadReader& r);

  std::string name;
  List<int> random_types;
  int32_t values[2] = {};

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

class Special_Objects_Chunk : public Chunk_With_Children {
 public:
  explicit Special_Objects_Chunk(Chunk_With_Children* parent) : Chunk_With_Children(parent, "SPECLOBJ") {}
};

struct Preset_Palette {
  int32_t colour_count = 0;
  int32_t values[4] = {};
  std::string colours;  // 3 bytes per colour
  std::string name;     // written as "unnamed" when empty
};

// PRSETPAL and SETPALST: five header values, (SETPALST: a store name,) the palettes.
class Preset_Palette_Chunk : public Payload_Chunk {
 public:
  explicit Preset_Palette_Chunk(Chunk_With_Children* parent) : Preset_Palette_Chunk(parent, "PRSETPAL", false) {}
  void ReadPayload(PayloadReader& r);

  int32_t values[5] = {};
  std::string store_name;
  List<Preset_Palette> palettes;

 protected:
  Preset_Palette_Chunk(Chunk_With_Children* parent, const char* id, bool named)
      : Payload_Chunk(parent, id), has_store_name(named) {}
  void WritePayload(PayloadWriter& w) const override;

 private:
  bool has_store_name;
};

class Preset_Palette_Store_Chunk : public Preset_Palette_Chunk {
 public:
  explicit Preset_Palette_Store_Chunk(Chunk_With_Children* parent)
      : Preset_Palette_Chunk(parent, "SETPALST", true) {}
};

// TLTCONFG: lighting-table configuration blocks of 48 bytes, carried through a save.
class TLT_Config_Chunk : public Payload_Chunk {
 public:
  explicit TLT_Config_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "TLTCONFG") {}
  void ReadPayload(PayloadReader& r);

  int32_t value1 = 0;
  int32_t value2 = 256;  // 0 on file reads as 256
  int32_t flags = 0;     // bits 0 and 1
  int32_t values[4] = {};
  std::string name;
  std::vector<std::string> blocks;  // 48 bytes each

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

struct BMP_Flags {
  std::string name;
  int32_t flags = 0;
  uint32_t value20 = 0;  // bits 0..19 of the packed word
  uint32_t value12 = 0;  // bits 20..31
};

// LOFCHILD: the images of a child file with their flags.
class LOF_Child_Chunk : public Payload_Chunk {
 public:
  explicit LOF_Child_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "LOFCHILD") {}
  void ReadPayload(PayloadReader& r);

  int32_t values[3] = {};
  std::string file_name;
  int32_t value = 0;
  std::string child_name;
  List<BMP_Flags> bmps;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

void RegisterEnvironmentChunkCreators();
