// The demo level kez_lofs/temple.lof: a row of rooms, each a module with
// its shape (textured quads), map block, visibility array and the entry
// points of its neighbours, built through the chunk classes and saved
// through the program's own packed save. Around them: the level objects
// (player start, generator, path, pickups), a door and a lift, waypoints,
// a light set, placed sounds and the bitmap catalogue.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chunkfile/animchunks.h"
#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/lightchunks.h"
#include "chunkfile/modulechunks.h"
#include "chunkfile/navchunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"
#include "chunkfile/soundchunks.h"
#include "kezdata.h"
#include "kit_levelobjects.h"
#include "kit_temple_layout.h"
#include "kit_walk_course.h"

namespace {

// ---- the temple's layout ----
// Every size and place the engine issues build on is here. World axes: x
// runs along the row of rooms, z across it, and y points down: up is -y,
// so a room reaches from its floor at y 0 up to its ceiling at y -height.
// Every position the file holds is a world position.

// The images of the level's catalogue, numbered from 1 in this order (as
// Kit_AddLevelBitmapCatalogue numbers them); polygons name their image by
// that number. Every entry is a texture of the graphics folder, named by
// its path there (graphics/kez/temple, where Kit_WriteLevelImages writes
// them): a name the catalogue search resolved would lead into the texture
// stores, which the kit does not write. The shapes list the same images by
// their place under graphics/kez.
enum TempleTexture { FloorTexture, WallTexture, CeilingTexture, ScreenTexture };
const char* const TempleTextureNames[] = {"floor.bmp", "wall.bmp", "ceiling.bmp", "FMVs\\shrine.bmp"};
const char* const TempleImageFolder = "temple\\";
constexpr int32_t TextureFromGraphicsFolder = 0x1000000;
int TextureNumber(TempleTexture t) { return int(t) + 1; }
// Texture coordinates are in texels: the tiles (64 texels square) repeat
// every TexelRepeat world units; the video screen (128 square) is shown
// once across its wall.
constexpr int TileTexels = 64, ScreenTexels = 128;
constexpr float TexelRepeat = 1000.0f;

// A solid block standing on a room's floor, in the room's frame: x and z
// from its floor's middle, rising height above the floor (to y -height).
struct KitBlock {
  int x0, x1, z0, z1, height;
};

// A wall's opening: from u0 to u1 along the wall (from its end at -x or -z)
// and from v0 to v1 above the floor.
enum KitWall { BackWall, FrontWall, LeftWall, RightWall };
struct KitHole {
  KitWall wall;
  int u0, u1, v0, v1;
};

struct KitRoom {
  const char* name;
  int width, height, depth;  // world units
  TempleTexture backWallTexture;
  std::vector<KitBlock> blocks;
  bool sky = false;  // open to the sky: no ceiling, the module's sky flag
  std::vector<KitHole> holes;
};

// The doorways between the rooms, and the lift doors in the hall's back
// wall: DoorwayWidth across, DoorwayHeight high, their middle on the
// route at z 0. A lift door is LiftDoorWidth wide and LiftDoorHeight high.
constexpr int DoorwayWidth = 2000, DoorwayHeight = 2800, DoorwayDepth = 200;
constexpr int LiftDoorWidth = 1400, LiftDoorHeight = 2200;
// An open door's slab is tucked under the doorway's top, this deep.
constexpr int DoorwayLintel = 600, LiftDoorLintel = 150;
// The lift cars stand behind the hall's back wall (z -3000): lift_low on
// the floor at x LiftLowX, lift_high on the gallery's level at LiftHighX.
constexpr int LiftLowX = 2000, LiftHighX = -2000;
constexpr int LiftCarDepth = 1600, LiftCarHeight = 2400;

// The opening of a doorway in a side wall of a room depth deep.
KitHole SideDoorway(KitWall wall, int depth) {
  return {wall, depth / 2 - DoorwayWidth / 2, depth / 2 + DoorwayWidth / 2, 0, DoorwayHeight};
}
// A lift door's opening in the hall's back wall (the hall is 6000 wide).
KitHole HallLiftDoorway(int x, int floor) {
  return {BackWall, 3000 + x - LiftDoorWidth / 2, 3000 + x + LiftDoorWidth / 2, floor, floor + LiftDoorHeight};
}

// The walk ahead of the player start (kit_walk_course.h), in the
// entrance's frame, which is the world's.
std::vector<KitBlock> EntranceCourse() {
  using namespace kit_walk;
  return {{StartX - HalfWidth, StartX + HalfWidth, StepNearZ, StepFarZ, StepHeight},
          {StartX - HalfWidth, StartX + HalfWidth, LedgeNearZ, BackWallZ, LedgeHeight}};
}

// The rooms stand in a row along x, each opening into the next; a room's
// object (its module) sits at the middle of its floor. The shrine's back
// wall is a video screen, and it is open to the sky.
const KitRoom TempleRooms[] = {
    {"entrance", 4000, 3000, 4000, WallTexture, EntranceCourse(), false, {SideDoorway(RightWall, 4000)}},
    // A step a walker climbs (449) and a ledge too high for one at rest, and
    // the gallery the upper lift car opens onto.
    {"hall",
     6000,
     4000,
     6000,
     WallTexture,
     {{kit_hall_course::StepX0, kit_hall_course::StepX1, kit_hall_course::Z0, kit_hall_course::Z1,
       kit_hall_course::StepHeight},
      {kit_hall_course::LedgeX0, kit_hall_course::LedgeX1, kit_hall_course::Z0, kit_hall_course::Z1,
       kit_hall_course::LedgeHeight},
      {kit_temple::GalleryX0, kit_temple::GalleryX1, kit_temple::GalleryZ0, kit_temple::GalleryZ1,
       kit_temple::GalleryHeight}},
     false,
     {SideDoorway(LeftWall, 6000), SideDoorway(RightWall, 6000), HallLiftDoorway(LiftLowX, 0),
      HallLiftDoorway(LiftHighX, kit_temple::GalleryHeight)}},
    {"shrine", 4000, 5000, 4000, ScreenTexture, {}, true, {SideDoorway(LeftWall, 4000)}},
};
constexpr int TempleRoomCount = int(sizeof TempleRooms / sizeof TempleRooms[0]);

// How far above the floor the player starts, NPCs appear, neighbours are
// entered and placed sounds and the altar fire sit.
constexpr int AboveFloor = 1000;
// A waypoint's box: this wide along x, from the floor this far up, across
// half the room's depth.
constexpr int WaypointWidth = 1000;
constexpr int WaypointReach = 1000;
// Each room's light hangs this far below its ceiling.
constexpr int LightBelowCeiling = 500;

// The level's sound folder and its files are the sound writer's
// (KitTempleSoundDirectory ...): placed sounds name their files inside that
// folder, and the loader joins the two with a separator.

int RoomX(int i) {
  int x = 0;
  for (int k = 0; k < i; ++k) x += TempleRooms[k].width / 2 + TempleRooms[k + 1].width / 2;
  return x;
}

// A point of room i, given from the middle of its floor (y up being -y).
ChunkVector InRoom(int i, int x, int y, int z) { return {RoomX(i) + x, y, z}; }

// ---- the rooms ----

// Textured polygon type, and the colour word: image number in bits 0..14,
// texture-coordinate descriptor index in bits 16..31.
constexpr int32_t TexturedPolygon = 5;
uint32_t PolygonColour(int image, int descriptor) { return uint32_t(image) | uint32_t(descriptor) << 16; }

// One textured quad with its normal and a square of texture coordinates.
void AddQuad(ShapeData& s, const int (&v)[4], ChunkVectorFloat normal, TempleTexture texture) {
  int index = int(s.polygons.size());
  ChunkPoly p;
  p.type = TexturedPolygon;
  p.normal_index = index;
  p.colour = PolygonColour(TextureNumber(texture), index);
  p.num_verts = 4;
  std::memcpy(p.vert_ind, v, sizeof p.vert_ind);
  s.polygons.push_back(p);
  s.poly_normals.push_back(normal);
  // The quad's sides from its first vertex, in texels.
  auto length = [&](int a, int b) {
    const ChunkVector &p = s.points[size_t(v[a])], &q = s.points[size_t(v[b])];
    const float dx = float(q.x - p.x), dy = float(q.y - p.y), dz = float(q.z - p.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  const bool screen = texture == ScreenTexture;
  const float u = screen ? float(ScreenTexels) : length(0, 1) / TexelRepeat * TileTexels;
  const float w = screen ? float(ScreenTexels) : length(0, 3) / TexelRepeat * TileTexels;
  ChunkUVList uv;
  uv.num_verts = 4;
  const float corners[4][2] = {{0, 0}, {u, 0}, {u, w}, {0, w}};
  std::memcpy(uv.uv, corners, sizeof uv.uv);
  s.uv_list.push_back(uv);
}

// A block's top and four sides, facing out of it.
void AddBlockFaces(ShapeData& s, const KitBlock& b) {
  const int first = int(s.points.size());
  const int top = -b.height;
  const ChunkVector corners[8] = {{b.x0, 0, b.z0},   {b.x1, 0, b.z0},   {b.x1, 0, b.z1},   {b.x0, 0, b.z1},
                                  {b.x0, top, b.z0}, {b.x1, top, b.z0}, {b.x1, top, b.z1}, {b.x0, top, b.z1}};
  for (const ChunkVector& c : corners) {
    s.points.push_back(c);
    s.point_normals.push_back({0, -1, 0});
  }
  s.num_points = int32_t(s.points.size());
  auto at = [first](int a, int b, int c, int d) {
    return std::array<int, 4>{first + a, first + b, first + c, first + d};
  };
  const struct {
    std::array<int, 4> v;
    ChunkVectorFloat normal;
  } faces[] = {
      {at(7, 6, 5, 4), {0, -1, 0}},  // top, facing up
      {at(4, 5, 1, 0), {0, 0, -1}},  // the side at z0
      {at(6, 7, 3, 2), {0, 0, 1}},   // the side at z1
      {at(7, 4, 0, 3), {-1, 0, 0}},  // the side at x0
      {at(5, 6, 2, 1), {1, 0, 0}},   // the side at x1
  };
  for (const auto& f : faces) {
    const int v[4] = {f.v[0], f.v[1], f.v[2], f.v[3]};
    AddQuad(s, v, f.normal, WallTexture);
  }
}

// A quad of four new points facing along normal, whatever order the
// points come in.
void AddFacingQuad(ShapeData& s, std::array<ChunkVector, 4> p, ChunkVectorFloat normal, TempleTexture texture) {
  // The faces' winding: (p1 - p0) x (p2 - p0) points against the normal.
  const double ax = p[1].x - p[0].x, ay = p[1].y - p[0].y, az = p[1].z - p[0].z;
  const double bx = p[2].x - p[0].x, by = p[2].y - p[0].y, bz = p[2].z - p[0].z;
  const double along = (ay * bz - az * by) * normal.x + (az * bx - ax * bz) * normal.y + (ax * by - ay * bx) * normal.z;
  if (along > 0) std::swap(p[1], p[3]);
  const int first = int(s.points.size());
  for (const ChunkVector& c : p) {
    s.points.push_back(c);
    s.point_normals.push_back(normal);
  }
  const int v[4] = {first, first + 1, first + 2, first + 3};
  AddQuad(s, v, normal, texture);
}

ChunkVector WallPoint(const KitRoom& r, KitWall w, int u, int v) {
  const int hx = r.width / 2, hz = r.depth / 2;
  switch (w) {
    case BackWall: return {-hx + u, -v, -hz};
    case FrontWall: return {-hx + u, -v, hz};
    case LeftWall: return {-hx, -v, -hz + u};
    default: return {hx, -v, -hz + u};
  }
}

// A wall around its openings, facing into the room: between and beside the
// openings it reaches from floor to ceiling, over and under one it fills
// the rest of the height.
void AddWall(ShapeData& s, const KitRoom& r, KitWall w, TempleTexture texture) {
  static const ChunkVectorFloat Normals[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}};
  std::vector<KitHole> holes;
  for (const KitHole& h : r.holes)
    if (h.wall == w) holes.push_back(h);
  std::sort(holes.begin(), holes.end(), [](const KitHole& a, const KitHole& b) { return a.u0 < b.u0; });
  auto piece = [&](int u0, int u1, int v0, int v1) {
    if (u1 <= u0 || v1 <= v0) return;
    AddFacingQuad(s, {WallPoint(r, w, u0, v0), WallPoint(r, w, u1, v0), WallPoint(r, w, u1, v1), WallPoint(r, w, u0, v1)},
                  Normals[w], texture);
  };
  int u = 0;
  for (const KitHole& h : holes) {
    piece(u, h.u0, 0, r.height);
    piece(h.u0, h.u1, 0, h.v0);
    piece(h.u0, h.u1, h.v1, r.height);
    u = h.u1;
  }
  piece(u, (w == BackWall || w == FrontWall) ? r.width : r.depth, 0, r.height);
}

// A box seen from inside: floor, ceiling and the walls around their
// openings. Every face's normal points into the room, so the inside faces
// the viewer.
void BuildRoomShape(ShapeData& s, const KitRoom& r) {
  const int hx = r.width / 2, hz = r.depth / 2, top = -r.height;
  const ChunkVector corners[8] = {{-hx, 0, -hz},   {hx, 0, -hz},   {hx, 0, hz},   {-hx, 0, hz},
                                  {-hx, top, -hz}, {hx, top, -hz}, {hx, top, hz}, {-hx, top, hz}};
  s.points.assign(corners, corners + 8);
  s.num_points = 8;
  const ChunkVector middle = {0, top / 2, 0};
  float radius = 0;
  for (const ChunkVector& p : corners) {
    // Vertex normals point at the room's middle.
    float dx = float(middle.x - p.x), dy = float(middle.y - p.y), dz = float(middle.z - p.z);
    float nl = std::sqrt(dx * dx + dy * dy + dz * dz);
    s.point_normals.push_back({dx / nl, dy / nl, dz / nl});
    radius = std::max(radius, std::sqrt(float(p.x) * p.x + float(p.y) * p.y + float(p.z) * p.z));
  }
  s.radius = radius;
  s.max = {hx, 0, hz};
  s.min = {-hx, top, -hz};
  s.centre = middle;
  const int floor[4] = {3, 2, 1, 0}, ceiling[4] = {4, 5, 6, 7};
  AddQuad(s, floor, {0, -1, 0}, FloorTexture);
  if (!r.sky) AddQuad(s, ceiling, {0, 1, 0}, CeilingTexture);
  AddWall(s, r, BackWall, r.backWallTexture);
  AddWall(s, r, FrontWall, WallTexture);
  AddWall(s, r, LeftWall, WallTexture);
  AddWall(s, r, RightWall, WallTexture);
  for (const KitBlock& b : r.blocks) AddBlockFaces(s, b);
  s.num_points = int32_t(s.points.size());
  s.num_polys = int32_t(s.polygons.size());
  s.num_uvs = int32_t(s.uv_list.size());
  for (const char* name : TempleTextureNames) s.texture_names.push_back(std::string(TempleImageFolder) + name);
  s.num_texfiles = int32_t(s.texture_names.size());
}

Shape_Chunk* AddRoomShape(File_Chunk* root, int fileId, const KitRoom& r) {
  auto* shape = new Shape_Chunk(root);
  BuildRoomShape(shape->shape_data, r);
  auto* header = new Shape_Header_Chunk(shape);
  header->file_id = fileId;
  new Shape_Vertex_Chunk(shape);
  new Shape_Vertex_Normal_Chunk(shape);
  new Shape_Polygon_Chunk(shape);
  new Shape_Polygon_Normal_Chunk(shape);
  new Shape_UV_Coord_Chunk(shape);
  new Shape_Texture_Filenames_Chunk(shape);
  (new Shape_Name_Chunk(shape))->name = r.name;
  new Shape_Centre_Chunk(shape);
  return shape;
}

// A neighbour's entry point at a point both modules hold.
Adjacent_Module EntryAt(int neighbour, const ChunkVector& at) {
  Adjacent_Module a;
  a.object_index = neighbour;
  a.entry_point = at;
  return a;
}

// A neighbour's entry point: the middle of the shared wall of the room
// whose floor's middle is at x, above the floor.
Adjacent_Module EntryTo(const KitRoom& r, int x, bool onLeft, int neighbour) {
  return EntryAt(neighbour, {x + (onLeft ? -r.width / 2 : r.width / 2), -AboveFloor, 0});
}

// Two waypoints on the room's floor, a quarter of the way in from each
// end wall, linked both ways.
void AddRoomWaypoints(Chunk_With_Children* moduleData, const KitRoom& r, int roomX) {
  auto* chunk = new Module_Waypoint_Chunk(moduleData);
  int qx = r.width / 4, qz = r.depth / 4;
  for (int k = 0; k < 2; ++k) {
    ChunkWaypoint wp;
    wp.index = k;
    int x = k == 0 ? -qx : qx;
    wp.point = {roomX + x, -WaypointReach / 2, 0};
    wp.corner1 = {roomX + x - WaypointWidth / 2, -WaypointReach, -qz};
    wp.corner2 = {roomX + x + WaypointWidth / 2, 0, qz};
    wp.links.push_back({1 - k, 0});
    chunk->waypoints.push_back(wp);
  }
  chunk->first_group_count = 2;
}

// The modules beside the rooms: the doorways' doors, the lift cars and
// their doors, numbered after the rooms.
enum TempleModule {
  EntranceModule, HallModule, ShrineModule,
  DoorAModule, DoorBModule, LiftLowModule, LiftHighModule, LiftDoorLowModule, LiftDoorHighModule,
  TempleModuleCount
};

// A door is a module of its own: a slab filling its opening, which morphs
// into a strip under the opening's top (the lintel) as the door opens.
// Doorways run along x, lift doors along z.
KitRoom Doorway(const char* name) {
  constexpr int w = DoorwayWidth, h = DoorwayHeight;
  return {name, DoorwayDepth, h, w, WallTexture, {{-50, 50, -w / 2, w / 2, h}}, false,
          {{LeftWall, 0, w, 0, h}, {RightWall, 0, w, 0, h}}};
}
KitRoom LiftDoorway(const char* name) {
  constexpr int w = LiftDoorWidth, h = LiftDoorHeight;
  return {name, w, h, DoorwayDepth, WallTexture, {{-w / 2, w / 2, -50, 50, h}}, false,
          {{BackWall, 0, w, 0, h}, {FrontWall, 0, w, 0, h}}};
}
// A lift car: a cabin open at its front (+z) through its lift door.
KitRoom LiftCar(const char* name) {
  return {name, LiftDoorWidth, LiftCarHeight, LiftCarDepth, WallTexture, {}, false,
          {{FrontWall, 0, LiftDoorWidth, 0, LiftDoorHeight}}};
}

struct KitFitting {
  KitRoom shape;
  ChunkVector at;  // the middle of its floor
  int lintel;      // a door's open slab's depth; 0 for a lift car
};

// The fittings in module order, from DoorAModule on. The hall's back wall
// stands at z -3000; lift_high's floor is the gallery's.
std::vector<KitFitting> TempleFittings() {
  const int hallX = RoomX(HallModule), backZ = -TempleRooms[HallModule].depth / 2;
  const int high = -kit_temple::GalleryHeight, carZ = backZ - LiftCarDepth / 2;
  return {
      {Doorway("door_a"), {RoomX(EntranceModule) + TempleRooms[EntranceModule].width / 2, 0, 0}, DoorwayLintel},
      {Doorway("door_b"), {hallX + TempleRooms[HallModule].width / 2, 0, 0}, DoorwayLintel},
      {LiftCar("lift_low"), {hallX + LiftLowX, 0, carZ}, 0},
      {LiftCar("lift_high"), {hallX + LiftHighX, high, carZ}, 0},
      {LiftDoorway("ldoor_lo"), {hallX + LiftLowX, 0, backZ}, LiftDoorLintel},
      {LiftDoorway("ldoor_hi"), {hallX + LiftHighX, high, backZ}, LiftDoorLintel},
  };
}

// A door module and the modules on its two sides.
struct KitDoorway {
  int door, sideA, sideB;
};
const KitDoorway TempleDoorways[] = {{DoorAModule, EntranceModule, HallModule},
                                     {DoorBModule, HallModule, ShrineModule},
                                     {LiftDoorLowModule, HallModule, LiftLowModule},
                                     {LiftDoorHighModule, HallModule, LiftHighModule}};

// A visibility list: a module sees itself and, through each door, the
// modules behind it. The door's entry is a branch past them, taken while
// the door is shut.
struct VisibilityList {
  std::vector<VModuleArrayEntry> entries;
  void See(int k) { entries.push_back({0, 0, 0, k}); }
  void Visit(int module, int cameThrough) {
    See(module);
    for (const KitDoorway& d : TempleDoorways) {
      if (d.door == cameThrough || (d.sideA != module && d.sideB != module)) continue;
      const size_t at = entries.size();
      entries.push_back({0, 0, 0, d.door});
      Visit(d.sideA == module ? d.sideB : d.sideA, d.door);
      entries[at].branch = int32_t(entries.size());
    }
  }
};

std::vector<VModuleArrayEntry> TempleVisibility(int i) {
  VisibilityList list;
  for (const KitDoorway& d : TempleDoorways)
    if (d.door == i) {
      // A door module sees both its sides whether shut or open.
      list.See(i);
      list.Visit(d.sideA, i);
      list.Visit(d.sideB, i);
      return list.entries;
    }
  list.Visit(i, -1);
  return list.entries;
}

Object_Chunk* AddModule(File_Chunk* root, int i, const KitRoom& r, const ChunkVector& at, Shape_Chunk* shape,
                        const std::vector<Adjacent_Module>& neighbours) {
  auto* object = new Object_Chunk(root);
  object->record.location = at;
  object->record.orientation = {0, 0, 0, 1};
  object->record.index = i;
  std::snprintf(object->record.name, sizeof object->record.name, "%s", r.name);
  auto* header = new Object_Header_Chunk(object);  // flags without 0x400: a module
  header->shape_index = i;
  object->LinkToShape(shape);

  auto* module = new Object_Module_Data_Chunk(object);
  std::vector<VModuleArrayEntry> visible = TempleVisibility(i);
  (new VModule_Array_Chunk(module))->modules.assign(visible.begin(), visible.end());
  auto* adjacent = new Adjacent_Module_Entry_Points_Chunk(module);
  for (const Adjacent_Module& a : neighbours) adjacent->adjacent_modules.push_back(a);
  // The module's sky flag: the sky is drawn behind it.
  (new Module_Flag_Chunk(module))->value1 = r.sky ? 0x20000000 : 0;
  // Doors are too narrow to stand in and lift cars no place to path to:
  // only rooms get waypoints.
  if (i < TempleRoomCount) AddRoomWaypoints(module, r, at.x);

  auto* project = new Object_Project_Data_Chunk(object);
  auto* map = new Map_Block_Chunk(project);
  std::snprintf(map->short_name, sizeof map->short_name, "%s", r.name);
  map->values[1] = 1;  // map-block type
  object->ComputeObjectId();
  return object;
}

Object_Chunk* AddRoomModule(File_Chunk* root, int i) {
  const KitRoom& r = TempleRooms[i];
  std::vector<Adjacent_Module> neighbours;
  if (i > 0) neighbours.push_back(EntryTo(r, RoomX(i), true, i - 1));
  if (i + 1 < TempleRoomCount) neighbours.push_back(EntryTo(r, RoomX(i), false, i + 1));
  return AddModule(root, i, r, {RoomX(i), 0, 0}, AddRoomShape(root, i, r), neighbours);
}

// The door's open form: the same mesh with the slab's four lower corners
// raised to the lintel. The slab is the shape's last block.
void AddDoorMorph(Shape_Chunk* shape, int height, int lintel) {
  auto* morph = new Shape_Morphing_Data_Chunk(shape);
  auto* open = new Shape_Sub_Shape_Chunk(morph);
  (new Shape_Sub_Shape_Header_Chunk(open))->sub_shape_id = 1;
  open->shape_data = shape->shape_data;
  const size_t slab = open->shape_data.points.size() - 8;
  for (size_t k = 0; k < 4; ++k) open->shape_data.points[slab + k].y = lintel - height;
  new Shape_Vertex_Chunk(open);
  new Shape_Vertex_Normal_Chunk(open);
  new Shape_Polygon_Chunk(open);
  new Shape_Polygon_Normal_Chunk(open);
  new Shape_UV_Coord_Chunk(open);
  new Shape_Texture_Filenames_Chunk(open);
  auto* frames = new Shape_Morphing_Frame_Data_Chunk(morph);
  frames->frames = {{nullptr, shape, open, nullptr, 0}};
}

// A door's neighbours are its two sides, entered at its two ends; a lift
// car's is the hall, entered through the middle of its open front.
std::vector<Adjacent_Module> FittingNeighbours(int i, const KitFitting& f) {
  const int y = f.at.y - AboveFloor;
  for (const KitDoorway& d : TempleDoorways) {
    if (d.door == i && d.sideB < TempleRoomCount)
      return {EntryTo(f.shape, f.at.x, true, d.sideA), EntryTo(f.shape, f.at.x, false, d.sideB)};
    if (d.door == i)  // a lift door: the hall at +z, the car at -z
      return {EntryAt(d.sideA, {f.at.x, y, f.at.z + f.shape.depth / 2}),
              EntryAt(d.sideB, {f.at.x, y, f.at.z - f.shape.depth / 2})};
  }
  return {EntryAt(HallModule, {f.at.x, y, f.at.z + f.shape.depth / 2})};
}

Object_Chunk* AddFittingModule(File_Chunk* root, int i, const KitFitting& f) {
  Shape_Chunk* shape = AddRoomShape(root, i, f.shape);
  if (f.lintel) AddDoorMorph(shape, f.shape.height, f.lintel);
  return AddModule(root, i, f.shape, f.at, shape, FittingNeighbours(i, f));
}

// door_a opens as the player comes near; door_b is locked until the
// hall's lever opens it. The lift stands at lift_high, its door open.
void AddDoorsAndLift(Object_Chunk* const* modules) {
  auto project = [&](int i) { return static_cast<Chunk_With_Children*>(modules[i]->FindChild("OBJPRJDT")); };
  auto id = [&](int i) { return modules[i]->record.ID.bytes; };
  Kit_AddDoorStrategy(project(DoorAModule), 0x12, 5);
  Kit_AddDoorStrategy(project(DoorBModule), 0x3, 0);
  Kit_AddDoorStrategy(project(LiftDoorLowModule), 0x8, 0);
  Kit_AddDoorStrategy(project(LiftDoorHighModule), 0x8 | 0x4, 0);
  Kit_AddLiftStrategy(project(LiftLowModule), id(LiftDoorLowModule), id(LiftHighModule), 0, false);
  Kit_AddLiftStrategy(project(LiftHighModule), id(LiftDoorHighModule), id(LiftLowModule), 1, true);
}

// The set the level loader lights the rooms with: one light in each room.
// Lights without the chunk's 0x40 flag light only objects (rooms take them
// from their own vertex colours); these light the rooms too, as the hall
// and the shrine have no vertex colours of their own.
void AddLights(Chunk_With_Children* env) {
  auto* set = new Light_Set_Chunk(env);
  auto* header = new Light_Set_Header_Chunk(set);
  std::memcpy(header->light_set_name, "NORMALLT", 8);
  (new Lighting_Ambience_Chunk(set))->ambience = 64;
  for (int i = 0; i < TempleRoomCount; ++i) {
    auto* light = new Light_Chunk(set);
    ChunkVector at = InRoom(i, 0, LightBelowCeiling - TempleRooms[i].height, 0);
    light->x = at.x;
    light->y = at.y;
    light->z = at.z;
    light->brightness = 65536;
    light->range = TempleRooms[i].width;
    light->colour = 0xFFE0C0;
    light->light_flags = LightFlag_InContainingModule | LightFlag_OtherEngineFlags;
  }
}

// A looped hum at the shrine and a one-shot bell in the entrance.
void AddSounds(Chunk_With_Children* specialObjects) {
  struct KitSound {
    const char* name;
    const char* file;  // inside the level's sound folder
    int room;
    int32_t flags;
  } sounds[] = {{"shrine_hum", KitTempleHumSound, 2, 0}, {"entrance_bell", KitTempleBellSound, 0, 2}};
  for (const KitSound& k : sounds) {
    auto* s = new Sound_Object_Chunk(specialObjects);
    ChunkVector at = InRoom(k.room, 0, -AboveFloor, 0);
    s->x = at.x;
    s->y = at.y;
    s->z = at.z;
    s->inner_range = 1000;
    s->outer_range = 8000;
    s->max_volume = 100;
    s->flags = k.flags;
    s->object_name = k.name;
    s->sound_name = k.file;
  }
}

// The entrance's own vertex colours, a sky and equipment of the temple's
// own, and two stored decals: one on the entrance's floor, one that lies in
// no module and is dropped when the level loads.
void AddLevelLook(Chunk_With_Children* env, Chunk_With_Children* special, Object_Chunk* entrance) {
  auto* colours = new Shape_Vertex_Intensities_Chunk(entrance);
  std::memcpy(colours->light_set_name, "NORMALLT", 8);
  if (Shape_Chunk* shape = entrance->GetShape())
    for (int i = 0; i < shape->shape_data.num_points; ++i) colours->intensities.push_back(i % 2 ? 0x00102030 : 0x00FFFFFF);
  auto* settings = KEZ_Environment_Settings_Chunk::GetOrCreate(env);
  settings->values[0] = 40;
  settings->values[1] = 30;
  settings->values[2] = 90;
  settings->flags = 0x17 | 0x40;  // the star field
  settings->value = 20;
  auto* decals = new KEZ_Decal_Chunk(special, 2);
  const int32_t x = RoomX(0);
  const int32_t words[2][15] = {
      {0, x - 50, 0, -50, x + 50, 0, -50, x + 50, 0, 50, x - 50, 0, 50, 0, entrance->record.index},
      {0, x - 50, 0, -50, x + 50, 0, -50, x + 50, 0, 50, x - 50, 0, 50, 0, -1}};
  for (int d = 0; d < 2; ++d)
    for (int w = 0; w < 15; ++w)
      for (int b = 0; b < 4; ++b)
        decals->records[size_t(d) * KEZ_Decal_Chunk::DecalRecordSize + size_t(w) * 4 + size_t(b)] =
            char(uint32_t(words[d][w]) >> (8 * b));
}

std::unique_ptr<File_Chunk> BuildTemple() {
  static const char empty[12] = {'U', 'L', 'V', 'I', 'N', 'F', 'F', '2', 12, 0, 0, 0};
  RegisterAllChunkCreators();
  auto root = std::make_unique<File_Chunk>(empty, sizeof empty);
  auto* env = new Environment_Data_Chunk(root.get());
  new Environment_Data_Header_Chunk(env);
  (new LOF_Name_Chunk(env))->name = "temple";
  new Environment_Scale_Chunk(env);
  auto* acoustics = new Environment_Acoustics_Chunk(env);
  acoustics->reverb = 2.0f;  // none
  (new Sound_Directory_Chunk(env))->directory = KitTempleSoundDirectory;
  auto* palette = new Environment_Palette_Chunk(env);
  for (int c = 0; c < 256; ++c) palette->pixel_data += std::string(3, char(c));
  palette->width = 256;
  std::vector<std::string> catalogue(std::begin(TempleTextureNames), std::end(TempleTextureNames));
  for (std::string& name : catalogue) name = std::string("kez\\") + TempleImageFolder + name;
  std::vector<int32_t> catalogueFlags(catalogue.size(), TextureFromGraphicsFolder);
  Kit_AddLevelBitmapCatalogue(env, catalogue, catalogueFlags);
  AddLights(env);
  auto* special = new Special_Objects_Chunk(env);
  KitSpecialPlaces places;
  places.PlayerStart = InRoom(0, kit_walk::StartX, -AboveFloor, kit_walk::StartZ);
  places.Generator = InRoom(1, 0, -AboveFloor, TempleRooms[1].depth / 4);
  places.AltarFire = InRoom(2, 0, -AboveFloor, 0);
  Kit_AddLevelSpecialObjects(special, places);
  AddSounds(special);
  Kit_AddTempleVirtualObjects(
      special,
      {InRoom(2, -TempleRooms[2].width / 2, -3000, -TempleRooms[2].depth / 2),
       InRoom(2, TempleRooms[2].width / 2, 100, TempleRooms[2].depth / 2)},
      // The door's far half: the walk-through's path along z -1000 stays outside.
      {InRoom(1, -TempleRooms[1].width / 2 - 500, -3000, -500),
       InRoom(1, -TempleRooms[1].width / 2 + 500, 100, TempleRooms[1].depth / 2)});
  Kit_AddTempleHazards(special, InRoom(1, 2500, -AboveFloor, -2500), places.AltarFire);
  Kit_AddPlacedDropship(special, InRoom(2, 0, -TempleRooms[2].height - 1500, 0));
  Object_Chunk* modules[TempleModuleCount];
  for (int i = 0; i < TempleRoomCount; ++i) modules[i] = AddRoomModule(root.get(), i);
  const std::vector<KitFitting> fittings = TempleFittings();
  for (size_t k = 0; k < fittings.size(); ++k)
    modules[TempleRoomCount + k] = AddFittingModule(root.get(), TempleRoomCount + int(k), fittings[k]);
  Kit_AddTemplePickups(root.get(), InRoom(1, 0, 0, 0));
  AddDoorsAndLift(modules);
  Kit_AddTempleLever(root.get(), InRoom(1, 0, 0, 0), modules[DoorBModule]->record.ID.bytes, "objectA");
  Kit_AddLiftButtons(root.get(), modules[LiftLowModule], modules[LiftHighModule]);
  Kit_AddTempleRelic(root.get(), InRoom(1, 0, 0, 0));
  Kit_AddHallLights(root.get(), special, InRoom(1, 0, 0, 0));
  Kit_AddRoomFlicker(modules[2]);
  AddLevelLook(env, special, modules[0]);
  Kit_AddTempleExtras(root.get(), env, modules[2]);
  Kit_AddTemplePlatformLift(root.get(), InRoom(1, 0, 0, 0));
  Kit_AddShrineSentry(special, InRoom(2, 1200, -200, -1200));
  Kit_HandOutGrapplingHook(env);
  Kit_AddShrineCenser(root.get(), InRoom(2, 0, 0, 0));
  Kit_AddProjectileShapes(root.get());
  return root;
}

}  // namespace

bool Kit_WriteTempleLevel(const std::string& dir) {
  std::string path = dir + "/kez_lofs/temple.lof";
  std::error_code ec;
  std::filesystem::create_directories(dir + "/kez_lofs", ec);
  auto temple = BuildTemple();
  if (!temple->WritePackedFile(path.c_str())) {
    std::fprintf(stderr, "kezdata: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// Seeds for the LOF reader: the demo level packed and plain, and variants.
bool Kit_WriteLevelCorpus(const std::string& dir) {
  auto temple = BuildTemple();
  // The save fills in the shapes' object names, so the plain image follows it.
  if (!temple->WritePackedFile((dir + "/temple_packed.lof").c_str())) return false;
  char* image = temple->MakeBuffer();
  if (!image) return false;
  bool ok = Kit_WriteFile(dir + "/temple_plain.lof", image, size_t(temple->chunk_size));
  delete[] image;
  // The temple with a merged, morphing shape beside its rooms.
  auto shapes = BuildTemple();
  Kit_AddCorpusPlaque(shapes.get());
  ok = ok && shapes->WritePackedFile((dir + "/temple_shapes.lof").c_str());
  // The temple with every object turned by a quaternion whose z is about
  // 3.5e13 (once it overflowed a placed object's orientation matrix).
  auto turned = BuildTemple();
  List<Chunk*> objects;
  turned->ListChildren("ULOBJECT", objects);
  for (int i = 0; i < objects.Count(); ++i)
    if (auto* object = dynamic_cast<Object_Chunk*>(objects.At(i))) object->record.orientation.z = 35184372088832.0f;
  if (!ok || !turned->WritePackedFile((dir + "/temple_turned_packed.lof").c_str())) return false;
  image = turned->MakeBuffer();
  if (!image) return false;
  ok = Kit_WriteFile(dir + "/temple_turned_plain.lof", image, size_t(turned->chunk_size));
  delete[] image;
  return ok;
}
