// The demo level kez_lofs/temple.lof: a row of rooms, each a module with
// its shape (textured quads), map block, visibility array and the entry
// points of its neighbours, built through the chunk classes and saved
// through the program's own packed save. Around them: the level objects
// (player start, generator, path, pickups), a door and a lift, waypoints,
// a light set, placed sounds and the bitmap catalogue.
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

namespace {

struct KitRoom {
  const char* name;
  int width, height, depth;  // world units
  int backWallTexture;
};

// The textures, by the image index their polygons carry. A texture whose
// name holds "FMVs" is a video screen.
const char* const TempleTextures[] = {"temple\\floor.bmp", "temple\\wall.bmp", "temple\\ceiling.bmp",
                                      "temple\\FMVs\\shrine.bmp"};
constexpr int WallTexture = 1;
constexpr int ScreenTexture = 3;

// The rooms stand in a row along x, each opening into the next. The
// shrine's back wall is a video screen.
const KitRoom TempleRooms[] = {
    {"entrance", 4000, 3000, 4000, WallTexture},
    {"hall", 6000, 4000, 6000, WallTexture},
    {"shrine", 4000, 5000, 4000, ScreenTexture},
};
constexpr int TempleRoomCount = int(sizeof TempleRooms / sizeof TempleRooms[0]);

// Textured polygon type, and the colour word: image index in bits 0..14,
// texture-coordinate descriptor index in bits 16..31.
constexpr int32_t TexturedPolygon = 5;
uint32_t PolygonColour(int image, int descriptor) { return uint32_t(image) | uint32_t(descriptor) << 16; }

int RoomX(int i) {
  int x = 0;
  for (int k = 0; k < i; ++k) x += TempleRooms[k].width / 2 + TempleRooms[k + 1].width / 2;
  return x;
}

// A box seen from inside: floor, ceiling and the walls, leaving out the
// walls that open into a neighbour.
void BuildRoomShape(ShapeData& s, const KitRoom& r, bool openLeft, bool openRight) {
  int hx = r.width / 2, hz = r.depth / 2;
  const ChunkVector corners[8] = {{-hx, 0, -hz},        {hx, 0, -hz},        {hx, 0, hz},        {-hx, 0, hz},
                                  {-hx, r.height, -hz}, {hx, r.height, -hz}, {hx, r.height, hz}, {-hx, r.height, hz}};
  struct Face {
    int v[4];
    ChunkVectorFloat normal;
    int texture;
    bool present;
  } faces[] = {
      {{0, 1, 2, 3}, {0, 1, 0}, 0, true},                // floor, facing up
      {{7, 6, 5, 4}, {0, -1, 0}, 2, true},               // ceiling, facing down
      {{0, 4, 5, 1}, {0, 0, 1}, r.backWallTexture, true},  // back wall
      {{2, 6, 7, 3}, {0, 0, -1}, 1, true},               // front wall
      {{3, 7, 4, 0}, {1, 0, 0}, 1, !openLeft},           // left wall
      {{1, 5, 6, 2}, {-1, 0, 0}, 1, !openRight},         // right wall
  };
  s.points.assign(corners, corners + 8);
  s.num_points = 8;
  float radius = 0;
  for (const ChunkVector& p : corners) {
    float l = std::sqrt(float(p.x) * p.x + float(p.y) * p.y + float(p.z) * p.z);
    ChunkVectorFloat n = {-p.x / l, (r.height / 2.0f - p.y) / l, -p.z / l};
    float nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    s.point_normals.push_back({n.x / nl, n.y / nl, n.z / nl});
    radius = std::max(radius, l);
  }
  s.radius = radius;
  s.max = {hx, r.height, hz};
  s.min = {-hx, 0, -hz};
  s.centre = {0, r.height / 2, 0};
  for (const Face& f : faces) {
    if (!f.present) continue;
    int index = int(s.polygons.size());
    ChunkPoly p;
    p.type = TexturedPolygon;
    p.normal_index = index;
    p.colour = PolygonColour(f.texture, index);
    p.num_verts = 4;
    std::memcpy(p.vert_ind, f.v, sizeof p.vert_ind);
    s.polygons.push_back(p);
    s.poly_normals.push_back(f.normal);
    ChunkUVList uv;
    uv.num_verts = 4;
    const float square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::memcpy(uv.uv, square, sizeof uv.uv);
    s.uv_list.push_back(uv);
  }
  s.num_polys = int32_t(s.polygons.size());
  s.num_uvs = int32_t(s.uv_list.size());
  s.texture_names.assign(std::begin(TempleTextures), std::end(TempleTextures));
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

// A neighbour's entry point: the middle of the shared wall, on the floor,
// in this module's frame.
Adjacent_Module EntryTo(const KitRoom& r, bool onLeft, int neighbour) {
  Adjacent_Module a;
  a.object_index = neighbour;
  a.entry_point = {onLeft ? -r.width / 2 : r.width / 2, 0, 0};
  return a;
}

// Two waypoints on the room's floor, a quarter of the way in from each
// end wall, linked both ways.
void AddRoomWaypoints(Chunk_With_Children* moduleData, const KitRoom& r) {
  auto* chunk = new Module_Waypoint_Chunk(moduleData);
  int qx = r.width / 4, qz = r.depth / 4;
  for (int k = 0; k < 2; ++k) {
    ChunkWaypoint wp;
    wp.index = k;
    int x = k == 0 ? -qx : qx;
    wp.point = {x, 0, 0};
    wp.corner1 = {x - 500, 0, -qz};
    wp.corner2 = {x + 500, 1000, qz};
    wp.links.push_back({1 - k, 0});
    chunk->waypoints.push_back(wp);
  }
  chunk->first_group_count = 2;
}

// The door module between the hall and the shrine: a closed slab on their
// shared wall. Both rooms list it as a branch whose target is the end of
// their list, so a shut door hides the rooms listed behind it.
const KitRoom TempleDoor = {"door", 200, 3000, 2000};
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
  new Module_Flag_Chunk(module);
  AddRoomWaypoints(module, r);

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
  if (i > 0) neighbours.push_back(EntryTo(r, true, i - 1));
  if (i + 1 < TempleRoomCount) neighbours.push_back(EntryTo(r, false, i + 1));
  return AddModule(root, i, r, RoomX(i), AddRoomShape(root, i, r, i > 0, i + 1 < TempleRoomCount), neighbours);
}

Object_Chunk* AddDoorModule(File_Chunk* root) {
  return AddModule(root, TempleDoorIndex, TempleDoor, DoorX(),
                   AddRoomShape(root, TempleDoorIndex, TempleDoor, false, false),
                   {EntryTo(TempleDoor, true, 1), EntryTo(TempleDoor, false, 2)});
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
void AddLights(Chunk_With_Children* env) {
  auto* set = new Light_Set_Chunk(env);
  auto* header = new Light_Set_Header_Chunk(set);
  std::memcpy(header->light_set_name, "NORMALLT", 8);
  (new Lighting_Ambience_Chunk(set))->ambience = 64;
  for (int i = 0; i < TempleRoomCount; ++i) {
    auto* light = new Light_Chunk(set);
    light->x = RoomX(i);
    light->y = TempleRooms[i].height - 500;
    light->brightness = 65536;
    light->range = TempleRooms[i].width;
    light->colour = 0xFFE0C0;
    light->light_flags = LightFlag_InContainingModule;
  }
}

// A looped hum at the shrine and a one-shot bell in the entrance.
void AddSounds(Chunk_With_Children* specialObjects) {
  struct KitSound {
    const char* name;
    const char* file;
    int room;
    int32_t flags;
  } sounds[] = {{"shrine_hum", KitTempleHumSound, 2, 0}, {"entrance_bell", KitTempleBellSound, 0, 2}};
  for (const KitSound& k : sounds) {
    auto* s = new Sound_Object_Chunk(specialObjects);
    s->x = RoomX(k.room);
    s->y = 1000;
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
  Kit_AddLevelBitmapCatalogue(env, {std::begin(TempleTextures), std::end(TempleTextures)});
  AddLights(env);
  auto* special = new Special_Objects_Chunk(env);
  Kit_AddLevelSpecialObjects(special);
  AddSounds(special);
  Object_Chunk* modules[TempleRoomCount];
  for (int i = 0; i < TempleRoomCount; ++i) modules[i] = AddRoomModule(root.get(), i);
  AddDoorModule(root.get());
  AddDoorsAndLift(modules);
  AddLevelLook(env, special, modules[0]);
  Kit_AddTempleExtras(root.get(), env, modules[2]);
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
