/*
 * Reads and writes camera origins and module waypoints, and ties slave AI modules to their masters
 * once input is done. On file the split between the two waypoint groups is a flag on one waypoint;
 * in memory it is a pair of counts, so reading and writing translate between them.
 */
#include "chunkfile/navchunks.h"

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/leaf_fields.h"
#include "chunkfile/objchunks.h"

void Camera_Origin_Chunk::ReadPayload(PayloadReader& r) {
  ReadInt32s(r, values, 14);
  flags = r.Int32();
}

void Camera_Origin_Chunk::WritePayload(PayloadWriter& w) const {
  WriteInt32s(w, values, 14);
  w.Int32(flags);
}

// ---- WAYPOINT ----


void Module_Waypoint_Chunk::ReadPayload(PayloadReader& r) {
  // 52 is the smallest waypoint: 44 fixed bytes and two 4-byte counts, with no links or values.
  int32_t n = r.Count(52);
  // A larger count would not fit the int16 group counts; failing here also stops the resize below.
  if (n > MaxWaypointsPerModule) r.Fail();
  if (!r.Ok()) return;
  // Items are constructed here, as waypoints own arrays and cannot be left unmade.
  waypoints.resize(size_t(n));
  int32_t second = -1;
  for (int32_t i = 0; i < n && r.Ok(); ++i) {
    ChunkWaypoint& wp = waypoints[size_t(i)];
    wp.index = i;
    const char* p = r.Take(44);
    if (!p) break;
    wp.point = {LoadInt32(p), LoadInt32(p + 4), LoadInt32(p + 8)};
    wp.corner1 = {LoadInt32(p + 12), LoadInt32(p + 16), LoadInt32(p + 20)};
    wp.corner2 = {LoadInt32(p + 24), LoadInt32(p + 28), LoadInt32(p + 32)};
    wp.flags = LoadInt32(p + 36);
    wp.value = LoadInt32(p + 40);
    const int32_t links = r.Count(8);
    p = r.Take(int64_t(links) * 8);
    if (!p) break;
    wp.links.resize_for_overwrite(size_t(links));  // every link set below
    for (ChunkWaypointLink& l : wp.links) {
      l = {LoadInt32(p), LoadInt32(p + 4)};
      p += 8;
    }
    int32_t k = r.Count(8);  // a record is at least an empty padded text and a value
    for (int32_t j = 0; j < k && r.Ok(); ++j) {
      ChunkWaypointValue v;
      v.name = r.Text();
      v.value = r.Int32();
      // Names vary in length, so values are read one by one, not taken as a block like the links.
      wp.values.push_back(std::move(v));
    }
    // The flag turns into a position and is dropped from the waypoint; if several carry it, the
    // last one counts.
    if (wp.flags & WaypointSecondGroupFlag) {
      wp.flags &= ~WaypointSecondGroupFlag;
      second = i;
    }
  }
  if (!r.Ok()) return;
  if (r.Remaining() >= 8) {
    has_trailing = true;
    ReadInt32s(r, trailing, 2);
  }
  // With 5 waypoints and the flag on index 3 the groups hold 3 and 2; with no flag, 5 and 0; with
  // the flag on index 0, 0 and 5.
  int32_t firstCount = second < 0 ? n : second;
  first_group_count = int16_t(firstCount);
  second_group_count = int16_t(second < 0 ? 0 : n - second);
}

void Module_Waypoint_Chunk::WritePayload(PayloadWriter& w) const {
  w.Int32(int32_t(waypoints.size()));
  for (const ChunkWaypoint& wp : waypoints) {
    WriteVector(w, wp.point);
    WriteVector(w, wp.corner1);
    WriteVector(w, wp.corner2);
    int32_t flags = wp.flags & ~WaypointSecondGroupFlag;
    // The flag is rebuilt from the counts and wp.index, not the array position, so code that
    // changes the waypoints must keep all of these in step.
    if (second_group_count > 0 && wp.index == first_group_count) flags |= WaypointSecondGroupFlag;
    w.Int32(flags);
    w.Int32(wp.value);
    w.Int32(int32_t(wp.links.size()));
    for (const ChunkWaypointLink& l : wp.links) {
      w.Int32(l.index);
      w.Int32(l.flags);
    }
    w.Int32(int32_t(wp.values.size()));
    for (const ChunkWaypointValue& v : wp.values) {
      w.Text(v.name);
      w.Int32(v.value);
    }
  }
  if (has_trailing) WriteInt32s(w, trailing, 2);
}

// ---- AI modules ----

void AI_Module_Slave_Chunk::PostInputProcessing() {
  // Reset first, so each early return below leaves the slave without a master.
  master_module = nullptr;
  auto* file = dynamic_cast<File_Chunk*>(GetRoot());
  if (!file) return;
  Object_Chunk* master = file->GetObjectByIndex(master_index);
  if (!master) return;
  auto* data = dynamic_cast<Chunk_With_Children*>(master->FindChild("MODULEDT"));
  // The master object must itself hold an AIMODMAS inside its MODULEDT; otherwise nothing is
  // linked.
  auto* mark = data ? dynamic_cast<AI_Module_Master_Chunk*>(data->FindChild("AIMODMAS")) : nullptr;
  if (!mark) return;
  // This chunk's parent is the module data container, and that container's parent is the slave's
  // object.
  if (auto* self = dynamic_cast<Object_Chunk*>(parent ? parent->GetParent() : nullptr))
    mark->modules.AddTail(self);
  master_module = master;
}

void RegisterNavigationChunkCreators() {
  RegisterChunkCreator("CAMORIGN", nullptr, CreateFromPayload<Camera_Origin_Chunk>);
  RegisterChunkCreator("WAYPOINT", nullptr, CreateFromPayload<Module_Waypoint_Chunk>);
  // PostInputProcessing casts to this type, so the identifier must stay paired with it.
  RegisterChunkCreator("AIMODMAS", nullptr, CreateFromPayload<AI_Module_Master_Chunk>);
  RegisterChunkCreator("AIMODSLA", nullptr, CreateFromPayload<AI_Module_Slave_Chunk>);
}
