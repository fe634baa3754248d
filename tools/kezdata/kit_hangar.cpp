// The demo level kez_lofs/hangar.lof, where the queen is fought: a hall
// round the airlock pit she waits in, two hatches that open the pit to the
// shaft below, her crates, and the locker that shelters the player while
// the airlock blows, with a window onto it. Sizes and places are in
// kit_hangar_layout.h.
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
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"
#include "chunkfile/stratchunks.h"
#include "kezdata.h"
#include "kit_hangar_layout.h"
#include "kit_levelobjects.h"
#include "kit_rooms.h"

namespace {

using namespace kit_hangar;
using namespace kit_rooms;

// Builds the chunk tree of the queen's airlock level in memory and writes it out as a level file.
// BuildHangar drives the work: HangarModules works out the rooms and their places, AddHangarModule
// turns each into a shape and an object, and the hatches, levers and crates follow as placed
// objects. A module's enum value is also its shape index, its object index and the number other
// modules list it by, so the order of ModuleNumber runs through everything. The locker door and
// the lower hatch must exist before the levers, which store their targets' object ids.
constexpr int32_t FixedOne = 65536;

struct HangarModule {
  KitRoom room;
  // World position of the middle of the room's floor; heights within the room count up from it,
  // toward -y.
  ChunkVector at;
  // Height passed on to AddDoorMorph; 0 means the module is no door and gets no morph.
  int lintel = 0;
};

// The whole of a wall, open.
KitHole Open(KitWall wall, int length, int height, int from = 0) { return {wall, 0, length, from, height}; }

// Sizes every room from the layout's world ranges, so neighbours meet without gaps when a constant
// changes. Holes are measured from the low end of their wall and up from the room's own floor,
// whereas blocks are measured from the room's middle; one world position therefore needs a
// different offset for each use.
std::vector<HangarModule> HangarModules() {
  std::vector<HangarModule> m(ModuleCount);
  // The west and east strips run the hall's whole depth, while the north and south ones span only
  // the pit's width, so the four close round the pit without overlapping.
  const int westW = PitX0 - HallX0, eastW = HallX1 - PitX1, pitW = PitX1 - PitX0;
  const int hallD = HallZ1 - HallZ0, northD = HallZ1 - PitZ1, southD = PitZ0 - HallZ0, pitD = PitZ1 - PitZ0;
  const int lockerW = LockerX1 - LockerX0, lockerD = LockerZ1 - LockerZ0;
  const int doorU = LockerDoorZ - HallZ0, lockerDoorU = LockerDoorZ - LockerZ0;
  // The steps up to the door, the top one level with the hall's floor.
  std::vector<KitBlock> steps;
  for (int k = 1; k <= LockerSteps; ++k) {
    // Counts back from the +x wall, so the last step always ends at the door. With a locker 2574
    // wide, step 1 starts at 1287 - 900 = 387 and is 400 high; step 6 runs from 1137 to 1287 and
    // is 2400 high, which is LockerFloorY.
    const int x0 = lockerW / 2 - LockerStepRun * (LockerSteps + 1 - k);
    // Subtracting half the depth turns the door's offset along the wall into one from the room's
    // middle.
    steps.push_back({x0, x0 + LockerStepRun, lockerDoorU - DoorwayWidth / 2 - lockerD / 2,
                     lockerDoorU + DoorwayWidth / 2 - lockerD / 2, LockerFloorY * k / LockerSteps});
  }
  // The locker's floor is at y 2400, so its door hole starts 2400 up the wall to be level with the
  // hall. The window beside it goes from 200 to 2400 above that floor, ending where the door
  // begins.
  m[Locker] = {{"locker", lockerW, LockerHeight, lockerD, WallTexture, steps, false,
                {{RightWall, lockerDoorU - DoorwayWidth / 2, lockerDoorU + DoorwayWidth / 2, LockerFloorY,
                  LockerFloorY + DoorwayHeight},
                 {RightWall, LockerWindowZ0 - LockerZ0, LockerWindowZ1 - LockerZ0, LockerWindowLow, LockerWindowHigh}}},
               {(LockerX0 + LockerX1) / 2, LockerFloorY, LockerZ}};
  m[LockerDoor] = {Doorway("locker door"), {LockerDoorX, 0, LockerDoorZ}, DoorwayLintel};
  m[HallWest] = {{"hallwest", westW, HallHeight, hallD, WallTexture, {}, false,
                  {{LeftWall, doorU - DoorwayWidth / 2, doorU + DoorwayWidth / 2, 0, DoorwayHeight},
                   Open(RightWall, hallD, HallHeight)}},
                 {(HallX0 + PitX0) / 2, 0, (HallZ0 + HallZ1) / 2}};
  m[HallEast] = {{"halleast", eastW, HallHeight, hallD, WallTexture, {}, false, {Open(LeftWall, hallD, HallHeight)}},
                 {(PitX1 + HallX1) / 2, 0, (HallZ0 + HallZ1) / 2}};
  m[HallNorth] = {{"hallnrth", pitW, HallHeight, northD, WallTexture, {}, false,
                   {Open(LeftWall, northD, HallHeight), Open(RightWall, northD, HallHeight),
                    Open(BackWall, pitW, HallHeight)}},
                  {PitMiddleX, 0, (PitZ1 + HallZ1) / 2}};
  m[HallSouth] = {{"hallsth", pitW, HallHeight, southD, WallTexture, {}, false,
                   {Open(LeftWall, southD, HallHeight), Open(RightWall, southD, HallHeight),
                    Open(FrontWall, pitW, HallHeight)}},
                  {PitMiddleX, 0, (HallZ0 + PitZ0) / 2}};
  // Open to the hall above its walls, and below onto the shaft.
  const int pitH = PitFloor + HallHeight;
  // The pit's module reaches up to the hall's ceiling: 6771 + 8000 = 14771 high. Three sides open
  // only from the hall's floor up, but the -z side opens from the sill, because it faces the
  // undercroft as well as the south strip.
  m[Pit] = {{"pit", pitW, pitH, pitD, WallTexture, {}, false,
             {Open(LeftWall, pitD, pitH, PitFloor), Open(RightWall, pitD, pitH, PitFloor),
              Open(BackWall, pitW, pitH, PitSill), Open(FrontWall, pitW, pitH, PitFloor)},
             true},
            {PitMiddleX, PitFloor, PitMiddleZ}};
  m[Shaft] = {{"shaft", pitW, ShaftFloor - PitFloor, pitD, WallTexture, {}, true, {}}, {PitMiddleX, ShaftFloor, PitMiddleZ}};
  const int bayD = BayZ1 - PitZ1;
  // The bay takes up y 0 to 400, with its floor at 400, and the upper slab slides in at y 0 to
  // 200. It is 8500 deep, which leaves 500 beyond the slab after its 8000 of travel.
  m[UpperBay] = {{"upperbay", pitW, BayHeight, bayD, WallTexture, {}, false, {Open(BackWall, pitW, BayHeight)}},
                 {PitMiddleX, BayHeight, (PitZ1 + BayZ1) / 2}};
  m[LowerBay] = {{"lowerbay", pitW, BayHeight, bayD, WallTexture, {}, false, {Open(BackWall, pitW, BayHeight)}},
                 {PitMiddleX, PitFloor + BayHeight, (PitZ1 + BayZ1) / 2}};
  // Seen into from the locker's window only: the pit's side is open onto
  // it above the sill.
  const int underW = UnderX1 - UnderX0, underD = UnderZ1 - UnderZ0;
  // Converts a height above the locker's floor into one above the undercroft's: 6771 - 2400 =
  // 4371. The window then spans 4571 to 6771 here, the same world heights as its match in the
  // locker.
  const int underFromLocker = PitFloor - LockerFloorY;
  m[Undercroft] = {{"undrcrft", underW, PitFloor, underD, WallTexture, {}, false,
                    {{LeftWall, LockerWindowZ0 - UnderZ0, LockerWindowZ1 - UnderZ0, underFromLocker + LockerWindowLow,
                      underFromLocker + LockerWindowHigh},
                     {FrontWall, PitX0 - UnderX0, PitX1 - UnderX0, PitSill, PitFloor}}},
                   {(UnderX0 + UnderX1) / 2, PitFloor, (UnderZ0 + UnderZ1) / 2}};
  return m;
}

struct Link {
  int a, b;
  ChunkVector at;
};
// Pairs of modules that can be passed between, each with one world point used in both directions.
// Apart from the locker's own, which lies on the wall's plane, the points sit 50 inside the second
// module. The undercroft is in no pair, so it can be seen into but has no way in.
std::vector<Link> HangarLinks() {
  const int floor = -AboveFloor;
  return {
      {Locker, LockerDoor, {LockerX1, floor, LockerDoorZ}},
      {LockerDoor, HallWest, {LockerDoorX + 150, floor, LockerDoorZ}},
      {HallWest, HallNorth, {PitX0 + 50, floor, (PitZ1 + HallZ1) / 2}},
      {HallWest, HallSouth, {PitX0 + 50, floor, (HallZ0 + PitZ0) / 2}},
      {HallEast, HallNorth, {PitX1 - 50, floor, (PitZ1 + HallZ1) / 2}},
      {HallEast, HallSouth, {PitX1 - 50, floor, (HallZ0 + PitZ0) / 2}},
      {HallWest, Pit, {PitX0 + 50, floor, PitMiddleZ}},
      {HallEast, Pit, {PitX1 - 50, floor, PitMiddleZ}},
      {HallNorth, Pit, {PitMiddleX, floor, PitZ1 - 50}},
      {HallSouth, Pit, {PitMiddleX, floor, PitZ0 + 50}},
      {Pit, Shaft, {PitMiddleX, PitFloor + 50, PitMiddleZ}},
      {Pit, UpperBay, {PitMiddleX, BayHeight / 2, PitZ1 + 50}},
      {Shaft, LowerBay, {PitMiddleX, PitFloor + BayHeight / 2, PitZ1 + 50}},
  };
}

// Makes module i's shape and object, and returns the object so that BuildHangar can add a strategy
// to it or read its id. Modules must be added in enum order, as the shape index written here is
// simply i.
Object_Chunk* AddHangarModule(File_Chunk* root, int i, const std::vector<HangarModule>& all) {
  const HangarModule& h = all[size_t(i)];
  Shape_Chunk* shape = AddRoomShape(root, i, h.room);
  if (h.lintel) AddDoorMorph(shape, h.room.height, h.lintel);
  auto* object = new Object_Chunk(root);
  object->record.location = h.at;
  object->record.orientation = {0, 0, 0, 1};
  object->record.index = i;
  std::snprintf(object->record.name, sizeof object->record.name, "%s", h.room.name);
  (new Object_Header_Chunk(object))->shape_index = i;
  object->LinkToShape(shape);
  auto* module = new Object_Module_Data_Chunk(object);
  // One open space: every module sees every other.
  auto* visible = new VModule_Array_Chunk(module);
  // The list includes the module itself. The locker door gets no branch of the kind the hive's
  // doors have, so the list is the same whether it is open or shut.
  for (int k = 0; k < ModuleCount; ++k) visible->modules.push_back({0, 0, 0, k});
  auto* adjacent = new Adjacent_Module_Entry_Points_Chunk(module);
  for (const Link& l : HangarLinks()) {
    // Matches the link from either end: for Pit the pair {Pit, Shaft} yields Shaft, for Shaft it
    // yields Pit, and -1 means the link concerns other modules.
    const int other = l.a == i ? l.b : l.b == i ? l.a : -1;
    if (other >= 0) adjacent->adjacent_modules.push_back(EntryAt(other, l.at));
  }
  new Module_Flag_Chunk(module);
  auto* project = new Object_Project_Data_Chunk(object);
  auto* map = new Map_Block_Chunk(project);
  std::snprintf(map->short_name, sizeof map->short_name, "%s", h.room.name);
  map->values[1] = 1;
  object->ComputeObjectId();
  return object;
}

void AddLights(Chunk_With_Children* env) {
  auto* set = new Light_Set_Chunk(env);
  auto* header = new Light_Set_Header_Chunk(set);
  // Copies exactly eight characters, without a terminating zero.
  std::memcpy(header->light_set_name, "NORMALLT", 8);
  (new Lighting_Ambience_Chunk(set))->ambience = 80;
  // Ceiling lights hang 500 below their ceiling: in the hall at y -7500, in the locker at 2400 +
  // 500 - 5600 = -2700. The second and third light the undercroft, the fourth the pit in front of
  // the queen.
  const ChunkVector places[] = {{(LockerX0 + LockerX1) / 2, LockerFloorY + 500 - LockerHeight, LockerZ},
                                {28000, 1000, -24000},
                                {UnderX1 - 3000, 1000, UnderZ1 - 3000},
                                {QueenX - 3000, PitFloor - 3000, QueenZ},
                                {26000, 500 - HallHeight, -12000},
                                {26000, 500 - HallHeight, -28000},
                                {PitMiddleX, 500 - HallHeight, -24000},
                                {PitMiddleX, 500 - HallHeight, PitMiddleZ}};
  for (const ChunkVector& at : places) {
    auto* light = new Light_Chunk(set);
    light->x = at.x, light->y = at.y, light->z = at.z;
    light->brightness = 65536;
    light->range = 20000;
    light->colour = 0xD0D0FF;
    light->light_flags = LightFlag_InContainingModule | LightFlag_OtherEngineFlags;
  }
}

// A hatch: a slab over the pit on a track of one leg HatchTravel along +z;
// requests start it.
void AddHatch(File_Chunk* root, const char* name, int top, bool openAtStart, int32_t index) {
  // The box shape takes half sizes in x and z but the whole height, and stands on its origin;
  // hence the thickness added to top below, which puts the slab's upper face at top.
  const int hx = (PitX1 - PitX0) / 2, hz = (PitZ1 - PitZ0) / 2;
  Shape_Chunk* slab = Kit_AddBoxShape(root, name, hx, HatchThickness, hz, 0x707880);
  const ChunkVector at = {PitMiddleX, top + HatchThickness, PitMiddleZ};
  Object_Chunk* hatch = Kit_AddPlacedObject(root, slab, name, at, 0, index);
  Kit_AddObjectStrategy(hatch, 72);
  auto* track = new Object_Track_Chunk2(hatch);
  ChunkTrackPoint p;
  p.orient = p.orient2 = {0, 0, 0, 1};
  // Start point, end point, then three zeros. Travel of 8000 against a pit 7668 deep carries the
  // slab 332 clear of the opening.
  const int32_t ends[9] = {at.x, at.y, at.z, at.x, at.y, at.z + HatchTravel, 0, 0, 0};
  std::memcpy(p.vectors, ends, sizeof ends);
  // Seconds in 16.16 fixed point: 2 * 65536 = 131072.
  p.value1 = HatchSeconds * FixedOne;
  track->points.push_back(p);
  // Both hatches are placed shut, on the same kind of track; this flag alone makes one start open.
  track->flags = openAtStart ? 2 << 8 : 0;
}

std::unique_ptr<File_Chunk> BuildHangar() {
  Chunk_With_Children* env = nullptr;
  auto root = NewLevelFile("hangar", &env);
  const std::vector<HangarModule> all = HangarModules();
  AddLights(env);
  auto* special = new Special_Objects_Chunk(env);
  auto* start = new KEZ_Player_Start_Chunk(special);
  start->location[0] = StartX;
  start->location[1] = StartY;
  start->location[2] = StartZ;
  // The diagonal of a 3 x 3 matrix in fixed point, so the player starts unrotated.
  start->orientation[0] = start->orientation[4] = start->orientation[8] = FixedOne;
  auto* queen = new KEZ_Generator_Chunk(special);
  queen->location[0] = QueenX;
  queen->location[1] = PitFloor;
  queen->location[2] = QueenZ;
  queen->kind = 6;
  queen->name = "queen";
  KEZ_Environment_Settings_Chunk::GetOrCreate(env);
  Object_Chunk* modules[ModuleCount];
  for (int i = 0; i < ModuleCount; ++i) modules[i] = AddHangarModule(root.get(), i, all);
  // The locker's door opens only on request.
  auto* project = static_cast<Chunk_With_Children*>(modules[LockerDoor]->FindChild("OBJPRJDT"));
  (new KEZ_Strategy_Chunk(project))->Strategy = MakeStrategy(59);
  // Starts past the module indices, at 22 for eleven modules: the hatches take 22 and 23, the
  // levers 24 and 25, the crates 26 to 30. A new object needs its own index from this counter.
  int32_t index = 2 * ModuleCount;
  AddHatch(root.get(), "a1door", 0, true, index++);
  AddHatch(root.get(), "a3door", PitFloor, false, index++);
  // On the locker's +z wall, before the player: its door's lever, then the lower hatch's.
  Object_Chunk* lower = nullptr;
  // AddHatch returns nothing, so the lower hatch is found again by name. The string has to stay
  // the one passed to AddHatch above, as lower is used without a test.
  for (Chunk* c = root->children; c; c = c->next)
    if (auto* o = dynamic_cast<Object_Chunk*>(c); o && std::strcmp(o->record.name, "a3door") == 0) lower = o;
  Kit_AddLever(root.get(), "lockrlvr", {LockerX0 + 700, LockerFloorY - 1200, LockerZ1 - 60},
               {modules[LockerDoor]->ObjectId().bytes}, index++);
  Kit_AddLever(root.get(), "hatchlvr", {LockerX0 + 1700, LockerFloorY - 1200, LockerZ1 - 60}, {lower->ObjectId().bytes},
               index++);
  // One shape serves all the crates; each prop adds only its name, place and index.
  Shape_Chunk* crate = Kit_AddBoxShape(root.get(), "hangar_crate", CrateSize / 2, CrateSize, CrateSize / 2, 0x806030);
  for (const CratePlace& c : Crates) Kit_AddProp(root.get(), crate, c.name, {c.x, 0, c.z}, 0, 1, index++);
  Kit_AddProjectileShapes(root.get());
  return root;
}

}  // namespace

// The temporary tree lives until WriteLevelFile returns, and is then freed.
bool Kit_WriteHangarLevel(const std::string& dir) { return WriteLevelFile(dir, "hangar", *BuildHangar()); }
