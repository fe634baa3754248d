// The demo level kez_lofs/temple.lof: a row of rooms, each a module with
// its shape (textured quads), map block, visibility array and the entry
// points of its neighbours, built through the chunk classes and saved
// through the program's own packed save. Around them: the level objects
// (player start, generator, path, pickups), a door and a lift, waypoints,
// a light set, placed sounds and the bitmap catalogue.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

struct KitRoom {
  const char* name;
  int width, height, depth;  // world units
  TempleTexture backWallTexture;
  std::vector<KitBlock> blocks;
  bool sky = false;  // open to the sky: no ceiling, the module's sky flag
};

// The walk ahead of the player start (kit_walk_course.h), in the
// entrance's frame, which is the world's.
std::vector<KitBlock> EntranceCourse() {
  using namespace kit_walk;
  return {{-HalfWidth, HalfWidth, StepNearZ, StepFarZ, StepHeight},
          {-HalfWidth, HalfWidth, LedgeNearZ, BackWallZ, LedgeHeight}};
}

// The rooms stand in a row along x, each opening into the next; a room's
// object (its module) sits at the middle of its floor. The shrine's back
// wall is a video screen, and it is open to the sky.
const KitRoom TempleRooms[] = {
    {"entrance", 4000, 3000, 4000, WallTexture, EntranceCourse()},
    // A step a walker climbs (449) and a ledge one unit too high (450).
    {"hall", 6000, 4000, 6000, WallTexture, {{-2500, -1500, 1000, 2500, 449}, {1500, 2500, 1000, 2500, 450}}},
    {"shrine", 4000, 5000, 4000, ScreenTexture, {}, true},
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

// A box seen from inside: floor, ceiling and the walls, leaving out the
// walls that open into a neighbour. Every face's normal points into the
// room, so the inside faces the viewer.
void BuildRoomShape(ShapeData& s, const KitRoom& r, bool openLeft, bool openRight) {
  const int hx = r.width / 2, hz = r.depth / 2, top = -r.height;
  const ChunkVector corners[8] = {{-hx, 0, -hz},   {hx, 0, -hz},   {hx, 0, hz},   {-hx, 0, hz},
                                  {-hx, top, -hz}, {hx, top, -hz}, {hx, top, hz}, {-hx, top, hz}};
  struct Face {
    int v[4];
    ChunkVectorFloat normal;
    TempleTexture texture;
    bool present;
  } faces[] = {
      {{3, 2, 1, 0}, {0, -1, 0}, FloorTexture, true},          // floor, facing up
      {{4, 5, 6, 7}, {0, 1, 0}, CeilingTexture, !r.sky},       // ceiling, facing down
      {{1, 5, 4, 0}, {0, 0, 1}, r.backWallTexture, true},      // back wall
      {{3, 7, 6, 2}, {0, 0, -1}, WallTexture, true},           // front wall
      {{0, 4, 7, 3}, {1, 0, 0}, WallTexture, !openLeft},       // left wall
      {{2, 6, 5, 1}, {-1, 0, 0}, WallTexture, !openRight},     // right wall
  };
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
  for (const Face& f : faces)
    if (f.present) AddQuad(s, f.v, f.normal, f.texture);
  for (const KitBlock& b : r.blocks) AddBlockFaces(s, b);
  s.num_polys = int32_t(s.polygons.size());
  s.num_uvs = int32_t(s.uv_list.size());
  for (const char* name : TempleTextureNames) s.texture_names.push_back(std::string(TempleImageFolder) + name);
  s.num_texfiles = int32_t(s.texture_names.size());
}

Shape_Chunk* AddRoomShape(File_Chunk* root, int fileId, const KitRoom& r, bool openLeft, bool openRight) {
  auto* shape = new Shape_Chunk(root);
  BuildRoomShape(shape->shape_data, r, openLeft, openRight);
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

// A neighbour's entry point: the middle of the shared wall of the room
// whose floor's middle is at x, above the floor.
Adjacent_Module EntryTo(const KitRoom& r, int x, bool onLeft, int neighbour) {
  Adjacent_Module a;
  a.object_index = neighbour;
  a.entry_point = {x + (onLeft ? -r.width / 2 : r.width / 2), -AboveFloor, 0};
  return a;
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

// The door module between the hall and the shrine: a closed slab on their
// shared wall. Both rooms list it as a branch whose target is the end of
// their list, so a shut door hides the rooms listed behind it.
const KitRoom TempleDoor = {"door", 200, 3000, 2000, WallTexture, {}};
constexpr int TempleDoorIndex = TempleRoomCount;
int DoorX() { return RoomX(1) + TempleRooms[1].width / 2; }

// Each room sees itself and its neighbours; the hall and the shrine see
// each other through the door.
std::vector<VModuleArrayEntry> TempleVisibility(int i) {
  auto plain = [](int k) { return VModuleArrayEntry{0, 0, 0, k}; };
  switch (i) {
    case 0: return {plain(0), plain(1)};
    case 1: return {plain(0), plain(1), {4, 0, 0, TempleDoorIndex}, plain(2)};
    case 2: return {plain(2), {3, 0, 0, TempleDoorIndex}, plain(1)};
    default: return {plain(1), plain(TempleDoorIndex), plain(2)};
  }
}

Object_Chunk* AddModule(File_Chunk* root, int i, const KitRoom& r, int x, Shape_Chunk* shape,
                        const std::vector<Adjacent_Module>& neighbours) {
  auto* object = new Object_Chunk(root);
  object->record.location = {x, 0, 0};
  object->record.orientation = {0, 0, 0, 1};
  object->record.index = i;
  std::snprintf(object->record.name, sizeof object->record.name, "%s", r.name);
  auto* header = new Object_Header_Chunk(object);  // flags without 0x400: a module
  header->shape_index = i;
  object->LinkToShape(shape);

  auto* module = new Object_Module_Data_Chunk(object);
  (new VModule_Array_Chunk(module))->modules = TempleVisibility(i);
  auto* adjacent = new Adjacent_Module_Entry_Points_Chunk(module);
  for (const Adjacent_Module& a : neighbours) adjacent->adjacent_modules.AddTail(a);
  // The module's sky flag: the sky is drawn behind it.
  (new Module_Flag_Chunk(module))->value1 = r.sky ? 0x20000000 : 0;
  // A door is too narrow to stand in: only rooms get waypoints.
  if (&r != &TempleDoor) AddRoomWaypoints(module, r, x);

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
  return AddModule(root, i, r, RoomX(i), AddRoomShape(root, i, r, i > 0, i + 1 < TempleRoomCount), neighbours);
}

Object_Chunk* AddDoorModule(File_Chunk* root) {
  return AddModule(root, TempleDoorIndex, TempleDoor, DoorX(),
                   AddRoomShape(root, TempleDoorIndex, TempleDoor, false, false),
                   {EntryTo(TempleDoor, DoorX(), true, 1), EntryTo(TempleDoor, DoorX(), false, 2)});
}

// The hall's door is locked; the shrine's lift runs between the hall and the shrine.
void AddDoorsAndLift(Object_Chunk* const* modules) {
  auto project = [&](int i) { return static_cast<Chunk_With_Children*>(modules[i]->FindChild("OBJPRJDT")); };
  Kit_AddDoorStrategy(project(0), false);
  Kit_AddDoorStrategy(project(1), true);
  const char* stops[] = {modules[1]->record.ID.bytes, modules[2]->record.ID.bytes};
  Kit_AddLiftStrategy(project(2), stops, 2);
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
  places.PlayerStart = InRoom(0, 0, -AboveFloor, -TempleRooms[0].depth / 4);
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
  Object_Chunk* modules[TempleRoomCount];
  for (int i = 0; i < TempleRoomCount; ++i) modules[i] = AddRoomModule(root.get(), i);
  AddDoorModule(root.get());
  Kit_AddTemplePickups(root.get(), InRoom(1, 0, 0, 0));
  AddDoorsAndLift(modules);
  Kit_AddHallLights(root.get(), special, InRoom(1, 0, 0, 0));
  Kit_AddRoomFlicker(modules[2]);
  AddLevelLook(env, special, modules[0]);
  Kit_AddTempleExtras(root.get(), env, modules[2]);
  Kit_AddTemplePlatformLift(root.get(), InRoom(1, 0, 0, 0));
  Kit_AddShrineSentry(special, InRoom(2, 1200, -200, -1200));
  Kit_HandOutGrapplingHook(env);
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

// Seeds for the LOF reader: the demo level packed and plain.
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
  return ok && shapes->WritePackedFile((dir + "/temple_shapes.lof").c_str());
}
