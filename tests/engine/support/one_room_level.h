#pragma once
// A level of one room for the display tests that draw through the player's
// view: the room is the only module of a map of its own, and the player,
// alive, stands in it with a screen view as the first view.
#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/player.h"

namespace engine_test {

class OneRoomLevel {
 public:
  OneRoomLevel() = default;
  OneRoomLevel(const OneRoomLevel&) = delete;
  OneRoomLevel& operator=(const OneRoomLevel&) = delete;
  // Takes the map out of use.
  ~OneRoomLevel();

  // The room labelled label (four letters), drawn with the shape in
  // shapeSlot, its box from lo to hi about the origin, with its module
  // flags; the map linked and its visibility arrays made (false when they
  // cannot be).
  bool Build(const char* label, int shapeSlot, Vector lo, Vector hi, uint32_t moduleFlags = 0);
  // The player's block at the point, turned by the orientation, and the view.
  void PlacePlayer(Vector at, const Matrix& orientation);

  Module room{};

 private:
  MapBlock map_{};
  VModuleEntry end_{};
  Module* list_[2]{};
  ModuleMapHeader header_{};
  ModuleMapHeader* headers_[2]{};
  PlayerStatus status_{};
};

}  // namespace engine_test
