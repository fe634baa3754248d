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
#include "kit_multiplayer.h"
#include "kit_levelobjects.h"
#include "kit_rooms.h"
#include "kit_temple_layout.h"
#include "kit_walk_course.h"

namespace {

using namespace kit_rooms;

// ---- the temple's layout ----
// Every size and place the engine issues build on is here. World axes: x
// runs along the row of rooms, z across it, and y points down: up is -y,
// so a room reaches from its floor at y 0 up to its ceiling at y -height.
// Every position the file holds is a world position.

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
  auto id = [&](int i) { return modules[i]->ObjectId().bytes; };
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
  Chunk_With_Children* env = nullptr;
  auto root = NewLevelFile("temple", &env);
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
  Kit_AddTempleLever(root.get(), InRoom(1, 0, 0, 0), modules[DoorBModule]->ObjectId().bytes, "objectA");
  Kit_AddLiftButtons(root.get(), modules[LiftLowModule], modules[LiftHighModule]);
  Kit_AddTempleRelic(root.get(), InRoom(1, 0, 0, 0));
  Kit_AddTempleNpcs(special, InRoom(1, 0, 0, 0));
  Kit_AddHallLights(root.get(), special, InRoom(1, 0, 0, 0));
  Kit_AddRoomFlicker(modules[2]);
  AddLevelLook(env, special, modules[0]);
  Kit_AddTempleExtras(root.get(), env, modules[2]);
  Kit_AddTemplePlatformLift(root.get(), InRoom(1, 0, 0, 0));
  Kit_AddShrineSentry(special, InRoom(2, 1200, -200, -1200));
  Kit_HandOutGrapplingHook(env);
  Kit_AddShrineCenser(root.get(), InRoom(2, 0, 0, 0));
  Kit_AddProjectileShapes(root.get());
  // Eight network starts in the hall, a marine's width clear of its step,
  // ledge, crate, gallery, platform lift and lever, each facing the hall's
  // middle (a start inside the gallery holds its player inside the block). Not in the shrine, whose door
  // stays locked until someone pulls the lever, nor in the entrance, whose
  // door opens only to a player who comes near it: a player starting there
  // could play a whole game without meeting anyone.
  const struct {
    int room, x, z;
  } starts[8] = {{1, 2200, 300}, {1, -800, 1800}, {1, -2200, -1000}, {1, 0, -1200},
                 {1, 600, 0},    {1, -2200, 300}, {1, 800, 1800},    {1, 1200, -2400}};
  std::vector<KitNetworkStart> network;
  for (int i = 0; i < 8; ++i)
    network.push_back({InRoom(starts[i].room, starts[i].x, -AboveFloor, starts[i].z), InRoom(starts[i].room, 0, -AboveFloor, 0),
                       "netstart" + std::to_string(i)});
  Kit_AddNetworkStarts(special, network);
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
  // The marine's and the Vorrak's first episodes, so that a new player can
  // start every species from the menus.
  for (const char* name : {"derelict", "fall"}) {
    const std::string copy = dir + "/kez_lofs/" + name + ".lof";
    if (!std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, ec)) {
      std::fprintf(stderr, "kezdata: cannot write %s\n", copy.c_str());
      return false;
    }
  }
  return Kit_WriteCustomTemple(dir);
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
  return ok && Kit_WriteHiveCorpus(dir);
}
