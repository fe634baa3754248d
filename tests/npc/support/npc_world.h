#pragma once
// An NPC world built in memory: box rooms as the modules of one map, each
// its own AI module (record 0 the placeholder), adjacencies with entry
// points, visibility lists, doors, the player and NPC objects, and the
// engine, object and random state reset around it. Rooms are numbered from
// 1 as their AI modules are; a room's module index is its number - 1.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "../../engine/support/shape_builder.h"
#include "engine/module.h"
#include "kez/player.h"
#include "npc/bh_ais.h"
#include "npc_objects.h"

struct StrategyBlock;

namespace npc_test {

// A box of x and z about a room's world position, y from floor (0) up to
// -height.
struct RoomBox {
  int32_t HalfWidth = 2000;
  int32_t Height = 3000;
  int32_t HalfDepth = 2000;
};

// A room shape assembled from parts, about the room's world position.
class ShapeParts {
 public:
  // The six faces of a box room facing in (floor at y 0, ceiling at -height).
  ShapeParts& BoxRoom(int32_t halfWidth, int32_t height, int32_t halfDepth);
  // An up-facing floor quad at height y over x0..x1, z0..z1.
  ShapeParts& Floor(int32_t x0, int32_t x1, int32_t z0, int32_t z1, int32_t y = 0);
  // A down-facing ceiling quad at height y.
  ShapeParts& Ceiling(int32_t x0, int32_t x1, int32_t z0, int32_t z1, int32_t y);
  // A solid block standing on the floor: its top (up-facing) at top and four sides.
  ShapeParts& Block(int32_t x0, int32_t x1, int32_t top, int32_t z0, int32_t z1);
  // A polygon of three or four points in the order given (its normal by
  // (p1 - p0) x (p2 - p0)).
  ShapeParts& Polygon(const std::vector<Vector>& corners);
  std::unique_ptr<engine_test::TestShape> Make() const;

 private:
  void Quad(const Vector& a, const Vector& b, const Vector& c, const Vector& d) { Polygon({a, b, c, d}); }
  std::vector<Vector> points_;
  std::vector<engine_test::PolygonSpec> polygons_;
};

class NpcTestWorld {
 public:
  // The random generator is seeded with seed.
  explicit NpcTestWorld(uint32_t seed = 1234);
  ~NpcTestWorld();
  NpcTestWorld(const NpcTestWorld&) = delete;
  NpcTestWorld& operator=(const NpcTestWorld&) = delete;

  // ---- building (before Build)
  // A box room at the world position; answers its number.
  int AddRoom(Vector at, RoomBox box = {}, uint32_t moduleFlags = 0);
  // A room of any shape whose box (about at) is lo..hi.
  int AddRoomShape(Vector at, std::unique_ptr<engine_test::TestShape> shape, Vector lo, Vector hi,
                   uint32_t moduleFlags = 0);
  // Rooms a and b become neighbours both ways; each is entered from the
  // other at the middle of the line between their positions, on the floor.
  // ozrakOnly marks both entries.
  void Connect(int a, int b, bool ozrakOnly = false);
  // Room b is on room a's visibility list.
  void Sees(int a, int b);
  // The map made current, the visibility lists linked and their bytes made,
  // the AI modules and their entry points in place, the searches' queue made.
  void Build();

  // ---- canned layouts (each calls Build)
  // n rooms of the box in a row along +z, 6000 apart, each next to the
  // next, each seeing its neighbours and itself.
  void BuildChain(int n = 10, RoomBox box = {});
  // side x side rooms 6000 apart in x and z, each next to its four
  // neighbours; room (i, j) is number 1 + i * side + j.
  void BuildGrid(int side = 3, RoomBox box = {});

  // ---- after Build
  Module* Room(int n) { return modules_[size_t(n - 1)].get(); }
  AIModule* AI(int n) { return &AIModules[n]; }
  int Rooms() const { return int(modules_.size()); }
  // The room's visibility byte (0 inactive, 1 active, 2 visible).
  void SetVisibility(int n, uint8_t value);
  // The room's own display block, which rays of the NPC services meet.
  DisplayBlock* ShowRoom(int n);
  // A door object of behaviour type 12, 13 or 14 owning the room, in the
  // door state (2 open, 3 closed); a proximity door can be locked.
  StrategyBlock* AddDoor(int room, int type, int32_t state, bool locked = false);
  // The player, alive, standing at the point (strategy, dynamics and
  // display blocks), with ViewerModule its room.
  StrategyBlock* AddPlayer(Vector at);
  // An object of the type with a dynamics block at the point (and a
  // display block when near) and its containing module; data may be null.
  StrategyBlock* AddObject(int type, Vector at, bool near, void* data = nullptr);

  // A display block showing the shape at the point (identity orientation),
  // for the object (null: plain scenery); the world keeps the shape.
  DisplayBlock* AddShapeBlock(StrategyBlock* sb, std::unique_ptr<engine_test::TestShape> shape, Vector at);

  PlayerStatus Status{};

 private:
  std::vector<std::unique_ptr<engine_test::TestShape>> shapes_;
  struct RoomRecord {
    std::unique_ptr<engine_test::TestShape> Shape;
    MapBlock Map{};
    std::vector<VModuleEntry> Seen;
    std::vector<AIModule*> Adjacent;
    std::vector<AIModuleEntry> Entries;
  };
  std::vector<std::unique_ptr<Module>> modules_;
  std::deque<RoomRecord> rooms_;
  std::vector<Module*> list_;
  ModuleMapHeader header_{};
  ModuleMapHeader* headers_[2]{};
  std::vector<AIModule> ai_;
  std::deque<std::vector<Module*>> aiModules_;
  std::deque<std::vector<AIModule*>> adjacency_;
  std::deque<std::unique_ptr<uint8_t[]>> data_;
  bool built_ = false;
};

// Status lines caught while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> Lines;
  // The lines that begin with the prefix.
  std::vector<std::string> Starting(const std::string& prefix) const;
};

}  // namespace npc_test
