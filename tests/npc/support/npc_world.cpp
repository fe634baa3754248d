/*
 * Builds a small level in memory and points the engine's globals at it. Rooms, connections and
 * sight lines are first only recorded; Build then turns them into the module map, the visibility
 * lists and the AI graph with its entry points. Objects and doors are added to the finished level.
 * The arrays behind the globals belong mostly to the world, so it has to outlive their use, and
 * its destructor takes them out again. A log capture for tests stands at the end.
 */
#include "npc_world.h"

#include <cstring>

#include "../../engine/support/engine_reset.h"
#include "engine/dblocks.h"
#include "kez/PVisible.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_door.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/strategy.h"
#include "npc/bh_ais_route.h"
#include "npc/pheromone.h"
#include "platform/frametimer.h"
#include "win95/logfile.h"
#include "win95/mem.h"
#include "win95/random.h"

namespace npc_test {

namespace {

// Run by both the constructor and the destructor, so each world starts from the same state and
// leaves none of its pointers in the globals. The seed makes random choices repeatable.
void ResetWorld(uint32_t seed) {
  engine_test::ResetEngineGlobals();
  StrategyBlock_InitPool();
  DynBlock_InitPool();
  BehaviourTable_Reset();
  Random_InitFromTicks(seed);
  Kez.NetworkMode = 0;
  Kez.StateFlags = 0;
  FrameTime = 4096;
  FrameCounter = 1;
  RouteSearchNumber = 0;
  AIModules = nullptr;
  NumAIModules = 0;
  // Only the pointers are dropped. Nothing is freed here, which is why the destructor calls its
  // clean-up functions first.
  FarLocsTable = nullptr;
  FarLocsCount = 0;
  PlayerStatusPtr = nullptr;
  PlayerDisplayBlock = nullptr;
  ViewerModule = nullptr;
}

}  // namespace

// Corners are not shared between polygons: after one quad with points 0 to 3, the next uses 4 to 7
// even where they coincide. The order of the corners decides which way the face looks.
ShapeParts& ShapeParts::Polygon(const std::vector<Vector>& corners) {
  std::vector<int32_t> indices;
  for (const Vector& v : corners) {
    indices.push_back(int32_t(points_.size()));
    points_.push_back(v);
  }
  polygons_.push_back({PolygonType_Untextured, indices, 0, 0x808080, {}});
  return *this;
}

// Width and depth are half sizes, and y grows downwards: (2000, 3000, 2000) spans x and z from
// -2000 to 2000, with the floor at 0 and the ceiling at -3000.
ShapeParts& ShapeParts::BoxRoom(int32_t w, int32_t h, int32_t d) {
  Floor(-w, w, -d, d, 0);
  Ceiling(-w, w, -d, d, -h);
  // Walls facing in.
  Quad({-w, 0, -d}, {-w, -h, -d}, {w, -h, -d}, {w, 0, -d});
  Quad({w, 0, -d}, {w, -h, -d}, {w, -h, d}, {w, 0, d});
  Quad({w, 0, d}, {w, -h, d}, {-w, -h, d}, {-w, 0, d});
  Quad({-w, 0, d}, {-w, -h, d}, {-w, -h, -d}, {-w, 0, -d});
  return *this;
}

ShapeParts& ShapeParts::Floor(int32_t x0, int32_t x1, int32_t z0, int32_t z1, int32_t y) {
  Quad({x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1});
  return *this;
}

// The corners run the other way round from Floor's, so the face looks down into the room.
ShapeParts& ShapeParts::Ceiling(int32_t x0, int32_t x1, int32_t z0, int32_t z1, int32_t y) {
  Quad({x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0});
  return *this;
}

// The block stands on y 0 and has no underside. A top of -1000 makes it 1000 high.
ShapeParts& ShapeParts::Block(int32_t x0, int32_t x1, int32_t top, int32_t z0, int32_t z1) {
  Floor(x0, x1, z0, z1, top);
  // Sides facing out.
  Quad({x0, 0, z0}, {x0, top, z0}, {x0, top, z1}, {x0, 0, z1});
  Quad({x1, 0, z0}, {x1, 0, z1}, {x1, top, z1}, {x1, top, z0});
  Quad({x0, 0, z0}, {x1, 0, z0}, {x1, top, z0}, {x0, top, z0});
  Quad({x0, 0, z1}, {x0, top, z1}, {x1, top, z1}, {x1, 0, z1});
  return *this;
}

std::unique_ptr<engine_test::TestShape> ShapeParts::Make() const {
  return std::make_unique<engine_test::TestShape>(points_, polygons_);
}

NpcTestWorld::NpcTestWorld(uint32_t seed) { ResetWorld(seed); }

NpcTestWorld::~NpcTestWorld() {
  CleanUpPheromoneSystem();
  KillFarModuleLocs();
  // The map is taken down only if it is still this world's; a world that was never built has none
  // to remove. The arrays go while the map is still set.
  if (ModuleMapHeaders == headers_) {
    DeallocateModuleVisArrays();
    ModuleMapHeaders = nullptr;
  }
  ResetWorld(0);
}

int NpcTestWorld::AddRoom(Vector at, RoomBox box, uint32_t moduleFlags) {
  return AddRoomShape(at, engine_test::BoxRoom(box.HalfWidth, box.Height, box.HalfDepth),
                      {-box.HalfWidth, -box.Height, -box.HalfDepth}, {box.HalfWidth, 0, box.HalfDepth}, moduleFlags);
}

// Returns the room's number, which counts from 1: room n is at index n - 1. The bounds are
// relative to the room's position.
int NpcTestWorld::AddRoomShape(Vector at, std::unique_ptr<engine_test::TestShape> shape, Vector lo, Vector hi,
                               uint32_t moduleFlags) {
  EXPECT_FALSE(built_) << "rooms are added before Build";
  RoomRecord& r = rooms_.emplace_back();
  auto m = std::make_unique<Module>();
  const int n = int(modules_.size()) + 1;
  // Labels repeat after 99 rooms: room 101 is R01 again, so the number is what identifies a room.
  std::snprintf(m->Label, sizeof m->Label, "R%02d", n % 100);
  m->Flags = moduleFlags;
  m->WorldPosition = at;
  m->MinX = lo.x, m->MinY = lo.y, m->MinZ = lo.z;
  m->MaxX = hi.x, m->MaxY = hi.y, m->MaxZ = hi.z;
  // The shape must be placed before the record takes it over, as the move leaves the local pointer
  // empty.
  r.Map.ShapeIndex = shape->PlaceInShapeList();
  r.Shape = std::move(shape);
  m->Map = &r.Map;
  modules_.push_back(std::move(m));
  return n;
}

// Links both ways, with the entry point halfway between the two origins. For rooms at z 0 and 6000
// that is 3000, kept as -3000 in the second room and 3000 in the first.
void NpcTestWorld::Connect(int a, int b, bool ozrakOnly) {
  RoomRecord& ra = rooms_[size_t(a - 1)];
  RoomRecord& rb = rooms_[size_t(b - 1)];
  const Vector& pa = Room(a)->WorldPosition;
  const Vector& pb = Room(b)->WorldPosition;
  const Vector middle = {(pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2};
  const uint32_t flags = ozrakOnly ? AIModuleEntry_OzrakOnly : 0;
  ra.Adjacent.push_back(nullptr), rb.Adjacent.push_back(nullptr);  // filled by Build
  // The AI modules do not exist yet, so the room number is stored in the pointer's place. It must
  // not be followed before Build replaces it.
  ra.Adjacent.back() = reinterpret_cast<AIModule*>(intptr_t(b));
  rb.Adjacent.back() = reinterpret_cast<AIModule*>(intptr_t(a));
  // Entry points are kept relative to the room entered.
  rb.Entries.push_back({{middle.x - pb.x, middle.y - pb.y, middle.z - pb.z}, a, flags});
  ra.Entries.push_back({{middle.x - pa.x, middle.y - pa.y, middle.z - pa.z}, b, flags});
}

// One way only: for rooms that see each other, call it twice.
void NpcTestWorld::Sees(int a, int b) {
  VModuleEntry e{};
  e.Type = 0;
  e.Kind = VModuleKind_Seen;
  e.Mod = Room(b);
  rooms_[size_t(a - 1)].Seen.push_back(e);
}

// Connections and sight lines must be recorded before this. It copies the connections and keeps
// the address of each sight list, which a later addition could move.
void NpcTestWorld::Build() {
  const int n = Rooms();
  list_.clear();
  for (int i = 0; i < n; ++i) {
    RoomRecord& r = rooms_[size_t(i)];
    VModuleEntry end{};
    end.Type = VModuleEntry_End;
    // The end mark closes the list and goes in before its address is taken.
    r.Seen.push_back(end);
    modules_[size_t(i)]->VisibilityList = r.Seen.data();
    list_.push_back(modules_[size_t(i)].get());
  }
  list_.push_back(nullptr);
  header_ = {nullptr, list_.data()};
  headers_[0] = &header_, headers_[1] = nullptr;
  ModuleMapHeaders = headers_;
  CurrentModuleMap = 0;
  LinkModuleVisibilityLists();
  EXPECT_EQ(GetModuleVisArrays(), 1);

  // Slot 0 is left unused so that AI module i belongs to room i; three rooms make four slots.
  ai_.assign(size_t(n + 1), AIModule{});
  AIModules = ai_.data();
  NumAIModules = n + 1;
  // The table and its entry arrays come from AllocMem, unlike the world's own vectors, and the
  // destructor leaves them to KillFarModuleLocs.
  FarLocsTable = static_cast<EntryPointArray*>(AllocMem(size_t(NumAIModules) * sizeof(EntryPointArray)));
  FarLocsCount = NumAIModules;
  FarLocsTable[0] = {0, nullptr};
  for (int i = 1; i <= n; ++i) {
    RoomRecord& r = rooms_[size_t(i - 1)];
    AIModule& ai = ai_[size_t(i)];
    ai.Index = i;
    ai.Position = Room(i)->WorldPosition;
    std::vector<Module*>& modules = aiModules_.emplace_back(std::vector<Module*>{Room(i), nullptr});
    ai.Modules = modules.data();
    Room(i)->AIModulePtr = &ai;
    std::vector<AIModule*>& adjacent = adjacency_.emplace_back();
    for (AIModule* k : r.Adjacent) adjacent.push_back(&ai_[size_t(intptr_t(k))]);
    adjacent.push_back(nullptr);
    // A room without connections gets a null list, not an empty one. The address is taken after
    // the last addition, since growing would move the array.
    ai.Adjacency = r.Adjacent.empty() ? nullptr : adjacent.data();
    EntryPointArray& entries = FarLocsTable[i];
    entries = {int32_t(r.Entries.size()), nullptr};
    if (!r.Entries.empty()) {
      entries.EntryPoints = static_cast<AIModuleEntry*>(AllocMem(r.Entries.size() * sizeof(AIModuleEntry)));
      std::memcpy(entries.EntryPoints, r.Entries.data(), r.Entries.size() * sizeof(AIModuleEntry));
    }
  }
  NearAi_InitRouteQueue();
  built_ = true;
}

// Rooms stand 6000 apart along z, so a half depth of 3000 makes them meet. In a chain of three,
// room 2 sees 1 and 3, while 1 and 3 see only room 2.
void NpcTestWorld::BuildChain(int n, RoomBox box) {
  for (int i = 0; i < n; ++i) AddRoom({0, 0, i * 6000}, box);
  for (int i = 1; i < n; ++i) Connect(i, i + 1);
  for (int i = 1; i <= n; ++i)
    for (int j = i - 1; j <= i + 1; ++j)
      if (j >= 1 && j <= n && j != i) Sees(i, j);
  Build();
}

void NpcTestWorld::BuildGrid(int side, RoomBox box) {
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) AddRoom({i * 6000, 0, j * 6000}, box);
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      // With side 3, i 1 and j 2 give room 6, at x 6000 and z 12000. Its neighbour along x is 6 +
      // 3 = 9; the test on j keeps it from being joined to room 7, which starts the next row.
      const int here = 1 + i * side + j;
      if (j + 1 < side) Connect(here, here + 1), Sees(here, here + 1), Sees(here + 1, here);
      if (i + 1 < side) Connect(here, here + side), Sees(here, here + side), Sees(here + side, here);
    }
  Build();
}

void NpcTestWorld::SetVisibility(int n, uint8_t value) {
  const Module* m = Room(n);
  // Does nothing before Build has made the arrays, or for an index outside them.
  if (ModuleVisibility && m->Index >= 0 && m->Index < ModuleVisibilityCount) ModuleVisibility[m->Index] = value;
}

StrategyBlock* NpcTestWorld::AddDoor(int room, int type, int32_t state, bool locked) {
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) return nullptr;
  sb->BehaviourType = type;
  // The world owns this record. Only a type 12 door takes the locked argument.
  uint8_t* data = data_.emplace_back(std::make_unique<uint8_t[]>(256)).get();
  std::memset(data, 0, 256);
  switch (type) {
    case 12: {
      auto* d = reinterpret_cast<ProximityDoorData*>(data);
      d->BehaviourType = 12, d->State = state, d->Locked = locked;
      break;
    }
    case 13: {
      auto* d = reinterpret_cast<LiftDoorData*>(data);
      d->BehaviourType = 13, d->State = state;
      break;
    }
    default: {
      auto* d = reinterpret_cast<SwitchDoorData*>(data);
      d->BehaviourType = 14, d->State = state;
      break;
    }
  }
  sb->DataPtr = data;
  // Linked both ways, so the door is found from its room and the room from its door.
  sb->AssociatedModule = Room(room);
  Room(room)->SBptr = sb;
  return sb;
}

StrategyBlock* NpcTestWorld::AddObject(int type, Vector at, bool near, void* data) {
  return MakeTestObject(type, at, near, data);
}

DisplayBlock* NpcTestWorld::ShowRoom(int n) { return MakeModuleObject(Room(n)); }

// Reuses the object's display block if it has one. Without an object the block is plain scenery.
DisplayBlock* NpcTestWorld::AddShapeBlock(StrategyBlock* sb, std::unique_ptr<engine_test::TestShape> shape, Vector at) {
  DisplayBlock* block = sb && sb->DisplayPtr ? sb->DisplayPtr : DisplayBlock_Alloc();
  block->ShapeIndex = shape->PlaceInShapeList();
  block->ShapeHeader = shape->header();
  block->Position = at;
  block->Orientation = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
  block->Radius = shape->header()->Radius;
  block->Strategy = sb;
  if (sb) sb->DisplayPtr = block;
  // The block keeps a pointer to the shape's header, so the world holds on to the shape.
  shapes_.push_back(std::move(shape));
  return block;
}

// Call after Build, as the module is looked up in the current map. There is one status record, so
// a second call resets it and moves the player globals to the new object.
StrategyBlock* NpcTestWorld::AddPlayer(Vector at) {
  Status = PlayerStatus{};
  Status.Status = PlayerStatus_Alive;
  StrategyBlock* sb = AddObject(1, at, true, &Status);
  if (!sb) return nullptr;
  PlayerStatusPtr = &Status;
  PlayerDisplayBlock = sb->DisplayPtr;
  ViewerModule = sb->containingModule;
  return sb;
}

namespace {

// The backend's functions are plain pointers without an object, so the capture is reached through
// this. Use one capture at a time: a second takes over the lines, and its end stops both.
LogCapture* Capturing;
const char* NoBasePath() { return nullptr; }
void NoChain(LogOutputFunction, LogOutputFunction*, void**) {}
void Catch(const char* line) {
  if (Capturing) Capturing->Lines.push_back(line);
}
const LogBackend CatchingLog = {NoBasePath, NoChain, Catch};

}  // namespace

LogCapture::LogCapture() {
  // Set before the backend is switched, and cleared after it is switched back, so a line always
  // finds its capture.
  Capturing = this;
  Log_SetBackend(&CatchingLog);
}

LogCapture::~LogCapture() {
  Log_SetBackend(nullptr);
  Capturing = nullptr;
}

// Matches only at the very start of a line, and keeps the order of logging. An empty prefix
// returns every line.
std::vector<std::string> LogCapture::Starting(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& l : Lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

}  // namespace npc_test
