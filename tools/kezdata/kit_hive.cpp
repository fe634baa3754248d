// The demo level kez_lofs/hive.lof, where the NPC services are seen at
// work: rooms of every kind the AI-module code tells apart (doors of two
// kinds, a low duct entered only by Ozraks, a room without portal steering,
// an AI module of two rooms, a lair with a ledge and waypoints, a corridor
// too short for far positions) and a patrol path; a route from the arena
// to the sanctum beyond the vault, whose floor completes the level, past
// the queen's window. Sizes and places are in kit_hive_layout.h.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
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
#include "chunkfile/stratchunks.h"
#include "kezdata.h"
#include "kit_hive_layout.h"
#include "kit_levelobjects.h"
#include "kit_rooms.h"

namespace {

using namespace kit_hive;
using namespace kit_rooms;

constexpr int32_t FixedOne = 65536;
constexpr uint32_t NoPortalSteering = 0x40000000u, LowModule = 0x80000000u;
constexpr int32_t OzrakOnlyEntry = 8;

// The opening between two touching rooms: the whole of the narrower one's
// side, up to a lintel.
constexpr int PassageHeight = 2800;

struct HiveModule {
  KitRoom room;
  ChunkVector at;
  uint32_t flags = 0;
  int lintel = 0;  // a door's open slab
};

// A wall opening w wide, centred on a wall of length length, h high.
KitHole Opening(KitWall wall, int length, int w, int h) { return {wall, length / 2 - w / 2, length / 2 + w / 2, 0, h}; }

// A door between rooms along x (its slab across z) or along z (across x).
KitRoom DoorAlongZ(const char* name) {
  constexpr int w = DoorwayWidth, h = DoorwayHeight;
  return {name, w, h, DoorwayDepth, WallTexture, {{-w / 2, w / 2, -50, 50, h}}, false,
          {{BackWall, 0, w, 0, h}, {FrontWall, 0, w, 0, h}}};
}

std::vector<HiveModule> HiveModules() {
  std::vector<HiveModule> m(ModuleCount);
  const int cw = CorridorWidth;
  m[Arena] = {{"arena", ArenaSize, ArenaHeight, ArenaSize, WallTexture,
               {{PillarX0, PillarX1, PillarZ0, PillarZ1, ArenaHeight}}, false,
               {Opening(RightWall, ArenaSize, DoorwayWidth, DoorwayHeight),
                Opening(LeftWall, ArenaSize, DoorwayWidth, PassageHeight),
                Opening(BackWall, ArenaSize, DoorwayWidth, PassageHeight)}},
              {ArenaX, 0, 0}};
  m[HiveDoor] = {Doorway("hivedoor"), {ArenaSize / 2, 0, 0}, 0, DoorwayLintel};
  static const char* const names[Corridors] = {"corr1", "corr2", "corr3", "corr4", "corr5", "corr6"};
  for (int k = 0; k < Corridors; ++k) {
    // Open at both ends: through the door into the first, along the row
    // into the next corridor or the lair.
    const std::vector<KitHole> holes = {Opening(LeftWall, cw, k == 0 ? DoorwayWidth : cw, k == 0 ? DoorwayHeight : PassageHeight),
                                        Opening(RightWall, cw, cw, PassageHeight)};
    // The short last corridor is low: NPCs crouch through it.
    m[Corridor1 + k] = {{names[k], CorridorLengthOf(k), CorridorHeight, cw, WallTexture, {}, false, holes},
                        {CorridorX(k), 0, 0},
                        k == Corridors - 1 ? LowModule : 0u};
  }
  m[Lair] = {{"lair", LairSize, LairHeight, LairSize, WallTexture,
              {{LedgeX0, LedgeX1, LedgeZ0, LedgeZ1, LedgeHeight}}, false,
              {Opening(LeftWall, LairSize, cw, PassageHeight), Opening(FrontWall, LairSize, DuctWidth, DuctHeight),
               Opening(BackWall, LairSize, DoorwayWidth, DoorwayHeight)}},
             {LairX, 0, 0}};
  m[Duct] = {{"duct", DuctWidth, DuctHeight, DuctLength, WallTexture, {}, false,
              {Opening(BackWall, DuctWidth, DuctWidth, DuctHeight)}},
             {LairX, 0, DuctZ}, LowModule};
  m[VaultDoor] = {DoorAlongZ("vaultdor"), {LairX, 0, -LairSize / 2}, 0, DoorwayLintel};
  m[Vault] = {{"vault", RoomSize, RoomHeight, RoomSize, WallTexture, {}, false,
               {Opening(FrontWall, RoomSize, DoorwayWidth, DoorwayHeight),
                Opening(BackWall, RoomSize, DoorwayWidth, PassageHeight),
                {RightWall, RoomSize / 2 - WindowWidth / 2, RoomSize / 2 + WindowWidth / 2, WindowSill, WindowTop}}},
              {LairX, 0, VaultZ}};
  m[Sanctum] = {{"sanctum", RoomSize, RoomHeight, RoomSize, WallTexture, {}, false,
                 {Opening(FrontWall, RoomSize, DoorwayWidth, PassageHeight)}},
                {LairX, 0, SanctumZ}};
  m[QueenPen] = {{"queenpen", PenSize, PenHeight, PenSize, WallTexture, {}, false,
                  {{LeftWall, PenSize / 2 + VaultZ - QueenPenZ - WindowWidth / 2,
                    PenSize / 2 + VaultZ - QueenPenZ + WindowWidth / 2, WindowSill, WindowTop}}},
                 {QueenPenX, 0, QueenPenZ}};
  m[Gallery] = {{"gallery", RoomSize, RoomHeight, RoomSize, WallTexture, {}, false,
                 {Opening(RightWall, RoomSize, DoorwayWidth, PassageHeight)}},
                {GalleryX, 0, 0}, NoPortalSteering};
  m[Annex] = {{"annex", RoomSize, RoomHeight, RoomSize, WallTexture, {}, false,
               {Opening(FrontWall, RoomSize, DoorwayWidth, PassageHeight),
                Opening(BackWall, RoomSize, DoorwayWidth, PassageHeight)}},
              {ArenaX, 0, AnnexZ}};
  m[AnnexSlave] = {{"annex2", RoomSize, RoomHeight, RoomSize, WallTexture, {}, false,
                    {Opening(FrontWall, RoomSize, DoorwayWidth, PassageHeight)}},
                   {ArenaX, 0, AnnexSlaveZ}};
  return m;
}

// Which modules touch, and whether a door module stands between two sides.
struct Link {
  int a, b;
  bool ozrakOnly = false;
};
struct Doorway2 {
  int door, sideA, sideB;
};
const Doorway2 HiveDoorways[] = {{HiveDoor, Arena, Corridor1}, {VaultDoor, Lair, Vault}};
std::vector<Link> HiveLinks() {
  std::vector<Link> links = {{Arena, HiveDoor}, {HiveDoor, Corridor1}, {Lair, VaultDoor}, {VaultDoor, Vault},
                             {Arena, Gallery},  {Arena, Annex},        {Corridor6, Lair}, {Lair, Duct, true}};
  for (int k = 0; k + 1 < Corridors; ++k) links.push_back({Corridor1 + k, Corridor1 + k + 1});
  return links;
}

// The point where b is entered from a: the middle of their shared wall, a
// little above the floor (half-way up a duct), and just past the wall into
// b, so that what is put there (a far NPC's hop) is in b and not in a.
constexpr int EntryInset = 50;
ChunkVector SharedWallPoint(const std::vector<HiveModule>& m, int a, int b) {
  const ChunkVector& p = m[size_t(a)].at;
  const ChunkVector& q = m[size_t(b)].at;
  const int up = (m[size_t(a)].flags | m[size_t(b)].flags) & LowModule ? DuctHeight / 2 : AboveFloor;
  ChunkVector at = {p.x, -up, p.z};
  // Touching along x or along z: the wall lies where the two boxes meet.
  const KitRoom& ra = m[size_t(a)].room;
  if (q.x != p.x) at.x = q.x > p.x ? p.x + ra.width / 2 + EntryInset : p.x - ra.width / 2 - EntryInset;
  if (q.z != p.z) at.z = q.z > p.z ? p.z + ra.depth / 2 + EntryInset : p.z - ra.depth / 2 - EntryInset;
  return at;
}

// What a module sees: itself and the modules within two steps, a door's
// far side behind a branch taken while the door is shut. A door module sees
// both its sides.
struct HiveVisibility {
  std::vector<VModuleArrayEntry> entries;
  std::set<int> listed;
  void See(int k) {
    entries.push_back({0, 0, 0, k});
    listed.insert(k);
  }
  void Visit(int module, int steps, int cameThrough) {
    if (!listed.count(module)) See(module);
    if (steps == 0) return;
    for (const Doorway2& d : HiveDoorways) {
      if (d.door == cameThrough || (d.sideA != module && d.sideB != module)) continue;
      const int other = d.sideA == module ? d.sideB : d.sideA;
      if (listed.count(other)) continue;
      const size_t at = entries.size();
      See(d.door);
      Visit(other, steps - 1, d.door);
      entries[at].branch = int32_t(entries.size());
    }
    std::vector<Link> links = HiveLinks();
    // The annex's two rooms are one AI module, but see each other all the
    // same.
    links.push_back({Annex, AnnexSlave});
    for (const Link& l : links) {
      const int other = l.a == module ? l.b : l.b == module ? l.a : -1;
      if (other < 0 || listed.count(other) || other == HiveDoor || other == VaultDoor) continue;
      Visit(other, steps - 1, -1);
    }
  }
};

// Rooms seen into only from next door, and no NPC's way: the sanctum, the
// player's alone, and the queen's pen through its window, both from the
// vault. Rooms further off do not list them.
const Link SeenThrough[] = {{Vault, Sanctum}, {Vault, QueenPen}};

void AddSeenThrough(HiveVisibility& v, int i) {
  for (const Link& l : SeenThrough)
    if (l.a == i || l.b == i)
      for (int k : {l.a, l.b})
        if (!v.listed.count(k)) v.See(k);
}

std::vector<VModuleArrayEntry> VisibilityOf(int i) {
  HiveVisibility v;
  for (const Doorway2& d : HiveDoorways)
    if (d.door == i) {
      v.See(i);
      v.Visit(d.sideA, 1, i);
      v.Visit(d.sideB, 1, i);
      return v.entries;
    }
  v.Visit(i, 2, -1);
  AddSeenThrough(v, i);
  return v.entries;
}

// The lair's 3 x 3 waypoints, linked to their neighbours along x and z:
// boxes from the floor to above an NPC's head that overlap their
// neighbours and reach past the walls to the entry points there. Waypoint
// 2 stands on the ledge, and only a climber takes its links; the others
// join in loops of equal cost, so the chain an NPC takes changes as the
// waypoints it passes grow heavier. One link aims at a random point.
void AddLairWaypoints(Chunk_With_Children* moduleData, const ChunkVector& lair) {
  auto* chunk = new Module_Waypoint_Chunk(moduleData);
  for (int i = 0; i < 9; ++i) {
    ChunkWaypoint wp;
    wp.index = i;
    const int x = lair.x + (i % 3 - 1) * WaypointSpacing, z = lair.z + (i / 3 - 1) * WaypointSpacing;
    if (i == LedgeWaypoint) {
      // On the ledge's top, inset so that an NPC brushing its side does not
      // touch it.
      const int floor = -LedgeHeight, inset = WaypointLedgeInset;
      wp.point = {x, floor - AboveFloor, z};
      wp.corner1 = {lair.x + LedgeX0 + inset, floor - WaypointHeight, lair.z + LedgeZ0 + inset};
      wp.corner2 = {lair.x + LedgeX1 - inset, floor + WaypointBelow, lair.z + LedgeZ1 - inset};
    } else {
      wp.point = {x, -AboveFloor, z};
      wp.corner1 = {x - WaypointHalf, -WaypointHeight, z - WaypointHalf};
      wp.corner2 = {x + WaypointHalf, WaypointBelow, z + WaypointHalf};
    }
    chunk->waypoints.push_back(wp);
  }
  auto link = [&](int a, int b, int32_t flags) {
    chunk->waypoints[size_t(a)].links.push_back({b, flags});
    chunk->waypoints[size_t(b)].links.push_back({a, flags});
  };
  constexpr int32_t ClimbOnly = 0x4, RandomPoint = 0x8;
  for (int i = 0; i < 9; ++i) {
    const int32_t ledge = i == LedgeWaypoint ? ClimbOnly : 0;
    if (i % 3 < 2) link(i, i + 1, ledge | (i + 1 == LedgeWaypoint ? ClimbOnly : 0));
    if (i / 3 < 2) link(i, i + 3, ledge | (i == 4 ? RandomPoint : 0));
  }
  chunk->first_group_count = 9;
}

Object_Chunk* AddHiveModule(File_Chunk* root, int i, const std::vector<HiveModule>& all) {
  const HiveModule& h = all[size_t(i)];
  Shape_Chunk* shape = AddRoomShape(root, i, h.room);
  if (h.lintel) AddDoorMorph(shape, h.room.height, h.lintel);
  auto* object = new Object_Chunk(root);
  object->record.location = h.at;
  object->record.orientation = {0, 0, 0, 1};
  object->record.index = i;
  std::snprintf(object->record.name, sizeof object->record.name, "%s", h.room.name);
  auto* header = new Object_Header_Chunk(object);
  header->shape_index = i;
  object->LinkToShape(shape);
  auto* module = new Object_Module_Data_Chunk(object);
  std::vector<VModuleArrayEntry> visible = VisibilityOf(i);
  (new VModule_Array_Chunk(module))->modules.assign(visible.begin(), visible.end());
  auto* adjacent = new Adjacent_Module_Entry_Points_Chunk(module);
  for (const Link& l : HiveLinks()) {
    const int other = l.a == i ? l.b : l.b == i ? l.a : -1;
    if (other < 0) continue;
    Adjacent_Module a = EntryAt(other, SharedWallPoint(all, i, other));
    a.flags = l.ozrakOnly ? OzrakOnlyEntry : 0;
    adjacent->adjacent_modules.push_back(a);
  }
  (new Module_Flag_Chunk(module))->value1 = int32_t(h.flags);
  if (i == Lair) AddLairWaypoints(module, h.at);
  if (i == Annex) new AI_Module_Master_Chunk(module);
  if (i == AnnexSlave) (new AI_Module_Slave_Chunk(module))->master_index = Annex;
  auto* project = new Object_Project_Data_Chunk(object);
  auto* map = new Map_Block_Chunk(project);
  std::snprintf(map->short_name, sizeof map->short_name, "%s", h.room.name);
  map->values[1] = 1;
  object->ComputeObjectId();
  return object;
}

void AddLights(Chunk_With_Children* env, const std::vector<HiveModule>& all) {
  auto* set = new Light_Set_Chunk(env);
  auto* header = new Light_Set_Header_Chunk(set);
  std::memcpy(header->light_set_name, "NORMALLT", 8);
  (new Lighting_Ambience_Chunk(set))->ambience = 64;
  for (int i : {int(Arena), int(Corridor1), int(Corridor3), int(Corridor5), int(Lair), int(Vault), int(Gallery),
                int(Annex), int(Sanctum), int(QueenPen)}) {
    const HiveModule& h = all[size_t(i)];
    auto* light = new Light_Chunk(set);
    light->x = h.at.x;
    light->y = 500 - h.room.height;
    light->z = h.at.z;
    light->brightness = 65536;
    light->range = std::max(h.room.width, h.room.depth);
    light->colour = 0xC0FFC0;
    light->light_flags = LightFlag_InContainingModule | LightFlag_OtherEngineFlags;
  }
}

// The patrol path: from the arena down the corridors to the lair and back;
// beside it a path slot without steps.
void AddPatrolPath(Chunk_With_Children* special) {
  auto* empty = new KEZ_Path_Chunk(special);
  empty->name = "hive_empty";
  empty->path_number = EmptyPath;
  auto* path = new KEZ_Path_Chunk(special);
  path->name = "hive_patrol";
  path->path_number = PatrolPath;
  path->flags = KEZ_Path_Chunk::BackAndForth;
  for (int32_t module : {int(Arena), int(HiveDoor), int(Corridor1), int(Corridor2), int(Corridor3), int(Corridor4),
                         int(Corridor5), int(Corridor6), int(Lair)}) {
    KEZ_Path_Point p;
    p.module_index = module;
    path->points.push_back(p);
  }
}

// The vault's door opens only on request: its lever stands on the lair's
// wall beside it.
void AddVaultDoorAndLever(File_Chunk* root, Object_Chunk* const* modules) {
  auto door = [&](int i, int32_t flags, int32_t opening) {
    Kit_AddDoorStrategy(static_cast<Chunk_With_Children*>(modules[i]->FindChild("OBJPRJDT")), flags, opening);
  };
  door(HiveDoor, 0x12, 5);
  auto* project = static_cast<Chunk_With_Children*>(modules[VaultDoor]->FindChild("OBJPRJDT"));
  auto* chunk = new KEZ_Strategy_Chunk(project);
  chunk->Strategy = MakeStrategy(59);
  const ChunkVector lever = {LairX + DoorwayWidth, -1200, -LairSize / 2 + 60};
  Kit_AddLever(root, "vaultlvr", lever, {modules[VaultDoor]->ObjectId().bytes}, 2 * ModuleCount);
}

// The lair's two crates: kind 0 breaks (strength 1), kind 1 is heavy.
void AddLairCrates(File_Chunk* root) {
  constexpr int half = CrateSize / 2;
  Shape_Chunk* breakable = Kit_AddBoxShape(root, "crate", half, CrateSize, half, 0x806030);
  Shape_Chunk* heavy = Kit_AddBoxShape(root, "heavy_crate", half, CrateSize, half, 0x505060);
  Kit_AddProp(root, breakable, "crate", {LairX + CrateKind0X, 0, 0}, 0, 1, 2 * ModuleCount + 1);
  Kit_AddProp(root, heavy, "heavy_crate", {LairX + CrateKind1X, 0, 0}, 1, 2, 2 * ModuleCount + 2);
}

// The Ozrak family waits along the row: an Ozrak in the arena ahead of the
// player, a Vorrozrak in a corridor, and in the lair a warden, a Vorrozrak
// and an Ozrak lying dormant until something wakes it.
void AddCreatures(Chunk_With_Children* special) {
  struct Creature {
    const char* name;
    int32_t kind;  // 1 Ozrak, 5 Vorrozrak, 8 warden
    ChunkVector at;
    bool dormant;
  } creatures[] = {
      {"arena_ozrak", 1, {ArenaOzrakX, 0, ArenaOzrakZ}, false},
      {"corr_vorrozrak", 5, {CorridorX(2), 0, 0}, false},
      {"lair_warden", 8, {LairX + LairWardenX, 0, LairWardenZ}, false},
      {"lair_vorrozrak", 5, {LairX + LairVorrozrakX, 0, LairVorrozrakZ}, false},
      {"lair_sleeper", 1, {LairX + LairSleeperX, 0, LairSleeperZ}, true},
  };
  for (const Creature& c : creatures) {
    auto* gen = new KEZ_Generator_Chunk(special);
    gen->location[0] = c.at.x;
    gen->location[1] = c.at.y;
    gen->location[2] = c.at.z;
    gen->kind = c.kind;
    gen->value = 2048;  // facing -z, toward the arena's player start
    gen->flags = c.dormant ? 0x80000000u : 0;
    gen->name = c.name;
  }
}

// The queen in her pen, facing its window: she wakes when the window
// comes into the player's view.
void AddQueen(Chunk_With_Children* special) {
  auto* queen = new KEZ_Generator_Chunk(special);
  queen->location[0] = QueenX;
  queen->location[1] = 0;
  queen->location[2] = QueenZ;
  queen->kind = 6;
  queen->value = 3072;  // facing -x
  queen->name = "hivequeen";
}

// The route's end: the sanctum's floor completes the level's one objective.
void AddSanctumObjective(Chunk_With_Children* special) {
  constexpr int half = RoomSize / 2;
  Kit_AddHiveObjective(special, HiveObjective,
                       {{LairX - half, -RoomHeight, SanctumZ - half}, {LairX + half, 100, SanctumZ + half}});
}

// The lair's guard: a Mekrax on the floor below the ledge, facing -x, the
// lair's door from the corridors; it idles 10 s (setting A 2) and follows
// two modules (setting B).
void AddLairMekrax(Chunk_With_Children* special) {
  auto* gen = new KEZ_Generator_Chunk(special);
  gen->location[0] = LairX + LedgeX0 - 1500;
  gen->location[1] = 0;
  gen->location[2] = (LedgeZ0 + LedgeZ1) / 2;
  gen->kind = 4;
  gen->value = 3072;
  gen->bytes[0] = 2;
  gen->bytes[1] = 2;
  gen->name = "lairmekr";
}

// The hive keeps its Ozraks coming: at most 12 made at a time, 4 a minute
// at first, one more each minute, the far ones turning between attack and
// retreat about every minute. Two generators off the lair, in the duct and
// the vault, make all three kinds; the second at its own rate of one a
// minute and never more than 3 of its own alive.
void AddGenerators(Chunk_With_Children* special) {
  auto* global = new Global_Generator_Data_Chunk(special);
  global->values[0] = 0;  // Ozraks
  global->values[1] = HiveNpcLimit;
  global->values[2] = HiveSpawnRate;
  global->values[3] = HiveRateIncrease;
  global->values[4] = HivePeriod;
  struct Generator {
    const char* name;
    int z;
    bool own;
  } generators[] = {{"hive_gen1", DuctZ, false}, {"hive_gen2", VaultZ, true}};
  for (const Generator& g : generators) {
    auto* gen = new KEZ_Generator_Chunk(special);
    gen->location[0] = LairX;
    gen->location[1] = -500;
    gen->location[2] = g.z;
    gen->kind = 0;
    gen->flags = KEZ_Generator_Chunk::HasExtendedSettings;
    gen->name = g.name;
    auto* extra = new KEZ_Generator_Extra_Data_Chunk(special);
    (new KEZ_Generator_Extra_Name_Chunk(extra))->name = gen->name;
    auto* settings = new KEZ_Generator_Extended_Settings_Chunk(extra);
    // Block word 1 + i holds weight i: Ozrak kinds 0, 1, 2 are weights 11..13.
    for (auto [kind, weight] : {std::pair{0, 4}, {1, 2}, {2, 1}}) {
      const int32_t value = weight;
      std::memcpy(settings->block.data() + 4 * (12 + kind), &value, 4);
    }
    if (g.own) {
      gen->flags |= 0x4000000u | 0x2000000u;  // its own rates, its own limit
      settings->values_a[0] = HiveGenerator2Rate;
      settings->values_a[1] = 0;
      settings->bytes[0] = HiveGenerator2Limit;
    }
  }
}

// The lair's clutchers: one curled up dormant, one awake by the way in
// from the corridors.
void AddClutchers(Chunk_With_Children* special) {
  struct Clutcher {
    const char* name;
    ChunkVector at;
    bool dormant;
  } clutchers[] = {{"lair_clutch_d", {LairX + LairDormantClutcherX, 0, LairDormantClutcherZ}, true},
                   {"lair_clutch", {LairX + LairClutcherX, 0, LairClutcherZ}, false}};
  for (const Clutcher& c : clutchers) {
    auto* gen = new KEZ_Generator_Chunk(special);
    gen->location[0] = c.at.x;
    gen->location[1] = c.at.y;
    gen->location[2] = c.at.z;
    gen->kind = 3;
    gen->flags = c.dormant ? 0x80000000u : 0;
    gen->name = c.name;
  }
}

// The creatures a hive is written with: all of them for the kit, a few
// for a display run that must meet them alone.
enum HiveCreatures : unsigned {
  HiveOzraks = 1,
  HiveMekrax = 2,
  HiveGenerators = 4,
  HiveClutchers = 8,
  HiveHumans = 16,
  HiveVorraks = 32,
  HiveMissions = 64,
  HiveVaultVorrak = 128,  // the vault's Vorrak without the other two
  HiveSquad = 256,
  HiveQueen = 512,
  HiveEverything = 127 | HiveSquad | HiveQueen,
};

// The firing range's humans: the civilian without a weapon is told to keep
// out of the fight (mission word 3).
void AddFiringRange(Chunk_With_Children* special) {
  for (const RangeNpc& n : FiringRange) {
    auto* gen = new KEZ_Generator_Chunk(special);
    gen->location[0] = CorridorX(FiringRangeCorridor - Corridor1) + n.x;
    gen->location[1] = 0;
    gen->location[2] = n.z;
    gen->kind = 7;
    gen->value = 3072;
    gen->bytes[1] = uint8_t(n.setting);
    gen->name = n.name;
    if (n.row != 9) continue;
    auto* extra = new KEZ_Generator_Extra_Data_Chunk(special);
    (new KEZ_Generator_Extra_Name_Chunk(extra))->name = n.name;
    auto* chunk = new KEZ_Strategy_Chunk(extra);
    chunk->Strategy = MakeStrategy(69);
    if (auto* enemy = StrategyAs<EnemyStrategy>(chunk->Strategy.get())) enemy->fields[0].value = 3;
  }
}

std::unique_ptr<File_Chunk> BuildHive(unsigned creatures = HiveEverything) {
  Chunk_With_Children* env = nullptr;
  auto root = NewLevelFile("hive", &env);
  const std::vector<HiveModule> all = HiveModules();
  AddLights(env, all);
  auto* special = new Special_Objects_Chunk(env);
  auto* start = new KEZ_Player_Start_Chunk(special);
  start->location[0] = StartX;
  start->location[1] = -AboveFloor;
  start->location[2] = StartZ;
  start->orientation[0] = start->orientation[4] = start->orientation[8] = FixedOne;
  AddPatrolPath(special);
  AddSanctumObjective(special);
  if (creatures & HiveOzraks) AddCreatures(special);
  if (creatures & HiveMekrax) AddLairMekrax(special);
  if (creatures & HiveGenerators) AddGenerators(special);
  if (creatures & HiveClutchers) AddClutchers(special);
  if (creatures & HiveHumans) AddFiringRange(special);
  if (creatures & HiveMissions) Kit_AddHiveMissionHumans(special);
  if (creatures & HiveSquad) Kit_AddHiveSquad(special);
  if (creatures & HiveQueen) AddQueen(special);
  KEZ_Environment_Settings_Chunk::GetOrCreate(env);
  Object_Chunk* modules[ModuleCount];
  for (int i = 0; i < ModuleCount; ++i) modules[i] = AddHiveModule(root.get(), i, all);
  AddVaultDoorAndLever(root.get(), modules);
  AddLairCrates(root.get());
  if (creatures & HiveVorraks)
    Kit_AddHiveVorraks(root.get(), special);
  else if (creatures & HiveVaultVorrak)
    Kit_AddVaultVorrak(special);
  Kit_AddProjectileShapes(root.get());
  return root;
}

}  // namespace

bool Kit_WriteHiveLevel(const std::string& dir) { return WriteLevelFile(dir, "hive", *BuildHive()); }

int Kit_HiveCommand(int argc, char** argv) {
  unsigned creatures = 0;
  for (int i = 2; i < argc; ++i) {
    static const std::pair<const char*, unsigned> names[] = {
        {"ozraks", HiveOzraks},         {"mekrax", HiveMekrax}, {"generators", HiveGenerators},
        {"clutchers", HiveClutchers}, {"humans", HiveHumans},  {"vorraks", HiveVorraks},
        {"missions", HiveMissions},   {"vaultvorrak", HiveVaultVorrak}, {"squad", HiveSquad},
        {"queen", HiveQueen}};
    unsigned bit = 0;
    for (auto [name, b] : names)
      if (!std::strcmp(argv[i], name)) bit = b;
    if (!bit) {
      std::fprintf(stderr, "kezdata: hive: no creatures called '%s'\n", argv[i]);
      argc = 0;
      break;
    }
    creatures |= bit;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: kezdata hive DIR [ozraks] [mekrax] [generators] [clutchers] [humans] [vorraks] [vaultvorrak] [missions] [squad] [queen]\n");
    return 2;
  }
  return WriteLevelFile(argv[1], "hive", *BuildHive(creatures)) ? 0 : 1;
}

bool Kit_WriteHiveCorpus(const std::string& dir) { return BuildHive()->WritePackedFile((dir + "/hive.lof").c_str()); }
