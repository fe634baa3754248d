#pragma once
// The temple of the benchmarks: its rooms at the demo kit's sizes, side by
// side along x, and the box shape they and the objects in them are made of.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "kez/player.h"

namespace kez_bench {

// An axis-aligned box of six quads from y 0 up to -height, facing in
// (rooms) or out (objects).
struct BoxShape {
  Vector points[8];
  Vector normals[6];
  PolygonItem items[6];
  PolygonItem* itemPtrs[6];
  Vector* pointArray = points;
  Vector* normalArray = normals;
  shapeheader header{};

  BoxShape(int32_t hw, int32_t height, int32_t hd, bool facingIn) {
    const Vector corners[8] = {{-hw, 0, -hd},       {hw, 0, -hd},       {hw, 0, hd},       {-hw, 0, hd},
                               {-hw, -height, -hd}, {hw, -height, -hd}, {hw, -height, hd}, {-hw, -height, hd}};
    const struct {
      int v[4];
      Vector n;  // facing in
    } faces[] = {{{0, 1, 2, 3}, {0, -ONE_FIXED, 0}}, {{4, 7, 6, 5}, {0, ONE_FIXED, 0}},
                 {{0, 4, 5, 1}, {0, 0, ONE_FIXED}},  {{1, 5, 6, 2}, {-ONE_FIXED, 0, 0}},
                 {{2, 6, 7, 3}, {0, 0, -ONE_FIXED}}, {{3, 7, 4, 0}, {ONE_FIXED, 0, 0}}};
    const int sign = facingIn ? 1 : -1;
    for (int i = 0; i < 8; ++i) points[i] = corners[i];
    for (int f = 0; f < 6; ++f) {
      PolygonItem& item = items[f];
      item = {};
      item.PolyType = PolygonType_Untextured;
      item.NormalOffset = f * 3;
      for (int k = 0; k < 4; ++k) item.Vertices[k] = faces[f].v[k];
      item.Vertices[4] = -1;
      normals[f] = {sign * faces[f].n.x, sign * faces[f].n.y, sign * faces[f].n.z};
      itemPtrs[f] = &item;
    }
    header.NumPoints = 8;
    header.NumItems = 6;
    header.Points = &pointArray;
    header.Items = itemPtrs;
    header.Normals = &normalArray;
    header.MaxX = hw, header.MinX = -hw, header.MaxY = 0, header.MinY = -height, header.MaxZ = hd, header.MinZ = -hd;
    header.Radius = (int32_t)std::sqrt((double)hw * hw + (double)height * height + (double)hd * hd);
  }
};

struct TempleRoom {
  int32_t width, height, depth;
};
constexpr TempleRoom TempleRooms[3] = {{4000, 3000, 4000}, {6000, 4000, 6000}, {4000, 5000, 4000}};

// The centre x of each room, the first at 0.
inline int32_t TempleRoomX(int room) {
  int32_t x = 0;
  for (int i = 1; i <= room; ++i) x += TempleRooms[i - 1].width / 2 + TempleRooms[i].width / 2;
  return x;
}

// The player's display block, made the viewer's, alive with status, and
// the screen's view descriptor with the normal clipping planes.
inline DisplayBlock* StandPlayer(PlayerStatus& status) {
  DisplayBlock* player = DisplayBlock_Alloc();
  PlayerDisplayBlock = player;
  status.Status = PlayerStatus_Alive;
  PlayerStatusPtr = &status;
  ViewDescriptorBlock* vdb = Vdb_Alloc();
  Vdb_Setup(vdb, VdbFlag_ScreenWindow, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  Global_VDB_Ptr = vdb;
  SetFrustumClipMode(0);
  return player;
}

// Box shapes put in the main shape list after the built-in slots, and
// display blocks showing them.
struct PlacedShapes {
  std::vector<std::unique_ptr<BoxShape>> shapes;

  int Place(std::unique_ptr<BoxShape> shape) {
    const int slot = ShapeListBuiltInSlots + (int)shapes.size();
    MainShapeList[slot] = &shape->header;
    shapes.push_back(std::move(shape));
    return slot;
  }

  // A block at the point showing the slot's shape (none for -1).
  DisplayBlock* Block(int slot, Vector at) {
    DisplayBlock* block = DisplayBlock_Alloc();
    block->ShapeIndex = slot;
    block->ShapeHeader = slot >= 0 ? MainShapeList[slot] : nullptr;
    block->Position = at;
    block->Orientation = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
    block->Radius = block->ShapeHeader ? block->ShapeHeader->Radius : 0;
    return block;
  }
};

}  // namespace kez_bench
