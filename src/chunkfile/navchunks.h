#pragma once
// Camera origins, the waypoints of a module, and the master/slave links
// between AI modules.
#include <cstdint>
#include <string>

#include "chunkfile/chunk.h"
#include "chunkfile/mesh_array.h"
#include "chunkfile/payload.h"
#include "chunkfile/shapechunks.h"

class Object_Chunk;

class Camera_Origin_Chunk : public Payload_Chunk {
 public:
  explicit Camera_Origin_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "CAMORIGN") {}
  void ReadPayload(PayloadReader& r);

  int32_t values[14] = {};
  int32_t flags = 0;

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

struct ChunkWaypointLink {
  int32_t index = 0;
  int32_t flags = 0;
};

struct ChunkWaypointValue {
  std::string name;
  int32_t value = 0;
};

// Its arrays, as its chunk's, take the file's arena when read from a file.
struct ChunkWaypoint {
  int32_t index = -1;  // position in its chunk
  ChunkVector point, corner1, corner2;
  MeshArray<ChunkWaypointLink> links;
  MeshArray<ChunkWaypointValue> values;
  int32_t flags = 0;  // bit 30 cleared
  int32_t value = 0;
};

// Marks the first waypoint of the second group in the file.
constexpr int32_t WaypointSecondGroupFlag = 0x40000000;
// The group counts are 16-bit.
constexpr int32_t MaxWaypointsPerModule = 32767;

// WAYPOINT: the waypoints of one module, in two groups.
class Module_Waypoint_Chunk : public Payload_Chunk {
 public:
  explicit Module_Waypoint_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "WAYPOINT") {}
  void ReadPayload(PayloadReader& r);

  // The groups' first waypoints; null for an empty group.
  ChunkWaypoint* FirstGroup() { return first_group_count > 0 ? waypoints.data() : nullptr; }
  ChunkWaypoint* SecondGroup() {
    return second_group_count > 0 ? waypoints.data() + (first_group_count > 0 ? first_group_count : 0) : nullptr;
  }

  // First, so that it takes the spare bytes at the end of the chunk's own fields.
  int16_t first_group_count = 0;
  MeshArray<ChunkWaypoint> waypoints;
  int16_t second_group_count = 0;
  // Two values some files carry after the last entry, kept when present.
  bool has_trailing = false;
  int32_t trailing[2] = {};

 protected:
  void WritePayload(PayloadWriter& w) const override;
};

// AIMODMAS: marks a module as the master of a group of AI modules.
class AI_Module_Master_Chunk : public Payload_Chunk {
 public:
  explicit AI_Module_Master_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "AIMODMAS") {}
  void ReadPayload(PayloadReader& r) {
    if (!r.AtEnd()) r.Fail();
  }

  // The slave modules' objects, linked when the file is read.
  List<Object_Chunk*> modules;

 protected:
  void WritePayload(PayloadWriter&) const override {}
};

// AIMODSLA: the index of its master module's object.
class AI_Module_Slave_Chunk : public Payload_Chunk {
 public:
  explicit AI_Module_Slave_Chunk(Chunk_With_Children* parent) : Payload_Chunk(parent, "AIMODSLA") {
    NotePostInputReachingFile();
  }
  void ReadPayload(PayloadReader& r) { master_index = r.Int32(); }
  // Links this module to its master (only in a LOF file).
  void PostInputProcessing() override;

  int32_t master_index = 0;
  Object_Chunk* master_module = nullptr;

 protected:
  void WritePayload(PayloadWriter& w) const override { w.Int32(master_index); }
};

void RegisterNavigationChunkCreators();
