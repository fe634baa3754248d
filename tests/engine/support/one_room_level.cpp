/*
 * Builds a map around a single module and makes it the engine's current one. The map, its lists
 * and the player status are members reached by pointer, so the object must stay alive while the
 * engine draws.
 */
#include "one_room_level.h"

#include <cstring>

#include "engine/view.h"

namespace engine_test {

OneRoomLevel::~OneRoomLevel() {
  // Compares addresses, so a level that was never built, or whose map another has replaced, frees
  // nothing.
  if (ModuleMapHeaders != headers_) return;
  DeallocateModuleVisArrays();
  ModuleMapHeaders = nullptr;
}

bool OneRoomLevel::Build(const char* label, int shapeSlot, Vector lo, Vector hi, uint32_t moduleFlags) {
  room = Module{};
  std::memcpy(room.Label, label, 4);
  room.Flags = moduleFlags;
  room.MinX = lo.x, room.MinY = lo.y, room.MinZ = lo.z;
  room.MaxX = hi.x, room.MaxY = hi.y, room.MaxZ = hi.z;
  map_ = MapBlock{};
  map_.ShapeIndex = shapeSlot;
  room.Map = &map_;
  end_ = VModuleEntry{};
  end_.Type = VModuleEntry_End;
  room.VisibilityList = &end_;
  // A null ends both this list and the header list below.
  list_[0] = &room, list_[1] = nullptr;
  header_ = {nullptr, list_};
  headers_[0] = &header_, headers_[1] = nullptr;
  ModuleMapHeaders = headers_;
  CurrentModuleMap = 0;
  LinkModuleVisibilityLists();
  return GetModuleVisArrays() == 1;
}

void OneRoomLevel::PlacePlayer(Vector at, const Matrix& orientation) {
  DisplayBlock* player = DisplayBlock_Alloc();
  PlayerDisplayBlock = player;
  player->Orientation = orientation;
  player->Position = at;
  status_ = PlayerStatus{};
  status_.Status = PlayerStatus_Alive;
  PlayerStatusPtr = &status_;
  ViewDescriptorBlock* vdb = Vdb_Alloc();
  Vdb_Setup(vdb, VdbFlag_ScreenWindow, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  Global_VDB_Ptr = vdb;
}

}  // namespace engine_test
