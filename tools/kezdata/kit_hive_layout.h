#pragma once
// Where things stand in the kit's hive (kez_lofs/hive.lof), the level of
// the NPC tests: shared by its writer and the tests that walk it. World
// axes as in the temple: x along the main row of rooms, z across, up -y;
// each room's floor is at y 0 and its object at the middle of its floor.
//
// The row: the arena (player start), a proximity door, six corridors (the
// last only 1000 long, too short for far positions, and low), then the lair. Off the lair: a low duct entered only
// by Ozraks (+z), a vault behind a request-operated door with a lever (-z),
// and beyond the vault the sanctum, the route's end (-z); in the vault's +x
// wall a window onto the queen's pen, across a gap, too small for her.
// Off the arena: a gallery where NPCs take no portal steering (-x), and an
// annex of two rooms that make one AI module (-z).
namespace kit_hive {

// Module (and object) numbers, in file order.
enum ModuleNumber {
  Arena, HiveDoor, Corridor1, Corridor2, Corridor3, Corridor4, Corridor5, Corridor6, Lair, Duct, VaultDoor, Vault,
  Gallery, Annex, AnnexSlave, Sanctum, QueenPen, ModuleCount
};
constexpr int Corridors = 6;

constexpr int ArenaSize = 8000, ArenaHeight = 4000;
constexpr int CorridorLength = 4000, CorridorWidth = 2000, ShortCorridorLength = 1000, CorridorHeight = 3000;
constexpr int CorridorLengthOf(int k) { return k == Corridors - 1 ? ShortCorridorLength : CorridorLength; }
constexpr int LairSize = 16000, LairHeight = 8000;
// The lair's ledge, in the lair's frame: its drop of LedgeHeight at LedgeX0
// faces -x, the way out of the lair toward the corridors.
constexpr int LedgeX0 = 3000, LedgeX1 = 7000, LedgeZ0 = -7000, LedgeZ1 = -3000, LedgeHeight = 1500;
// Two crates on the lair's floor on the way from its far end to the
// corridors (z 0, x in the lair's frame): a breakable one of inanimate kind
// 0 and a heavy one of kind 1; each CrateSize square and high.
constexpr int CrateKind0X = 3000, CrateKind1X = -3000, CrateSize = 600;
// A pillar in the arena from floor to ceiling, in the arena's frame: off
// the lines from its middle to its doorways, in the way from the door to
// the arena's -x, -z quarter.
constexpr int PillarX0 = 1000, PillarX1 = 2000, PillarZ0 = -1500, PillarZ1 = -500;
// The duct beyond the lair's +z wall: this wide along x, this long in z.
constexpr int DuctWidth = 2000, DuctLength = 4000, DuctHeight = 1200;
constexpr int RoomSize = 4000, RoomHeight = 3000;  // the vault, the gallery and the annex rooms

// Where each room's floor middle is, x and z.
constexpr int ArenaX = 0;
constexpr int CorridorX(int k) { return ArenaSize / 2 + k * CorridorLength + CorridorLengthOf(k) / 2; }  // k 0..5
constexpr int LairX = ArenaSize / 2 + (Corridors - 1) * CorridorLength + ShortCorridorLength + LairSize / 2;
constexpr int DuctZ = LairSize / 2 + DuctLength / 2;
constexpr int VaultZ = -LairSize / 2 - RoomSize / 2;
constexpr int GalleryX = -ArenaSize / 2 - RoomSize / 2;
constexpr int AnnexZ = -ArenaSize / 2 - RoomSize / 2;
constexpr int AnnexSlaveZ = AnnexZ - RoomSize;
constexpr int SanctumZ = VaultZ - RoomSize;

// The queen's window: a hole in the vault's +x wall WindowWidth wide, its
// middle at the vault's, from WindowSill above the floor up to WindowTop,
// and its match in her pen's wall WindowDepth beyond. She is wider and
// taller than the hole, and from the pen her swipes fall short of the
// vault. The pen reaches from the lair's -z wall on past the vault.
constexpr int WindowWidth = 2000, WindowSill = 800, WindowTop = 2600, WindowDepth = 3500;
constexpr int PenSize = 8000, PenHeight = 5000;
constexpr int QueenPenX = LairX + RoomSize / 2 + WindowDepth + PenSize / 2;
constexpr int QueenPenZ = -LairSize / 2 - PenSize / 2;
// Where she stands: the pen's middle, in line with the window.
constexpr int QueenX = QueenPenX, QueenZ = VaultZ;

// The player starts in the arena, facing +x toward the door.
constexpr int StartX = -2000, StartZ = 0, AboveFloor = 1000;

// The Ozrak family: one waiting in the arena straight ahead of the player
// start (its +z, off the way to the door), a Vorrozrak in the third
// corridor, and in the lair all three kinds, a warden, a Vorrozrak and a
// dormant Ozrak (x and z in the lair's frame, clear of the ledge and the
// crates).
constexpr int ArenaOzrakX = StartX, ArenaOzrakZ = 3000;
constexpr int LairWardenX = 5000, LairWardenZ = 4000;
constexpr int LairVorrozrakX = 0, LairVorrozrakZ = 4000;
constexpr int LairSleeperX = -5000, LairSleeperZ = 5000;
// The level's one mission objective: the sanctum's area switch, over its
// floor, completes it, which completes the level.
constexpr const char* HiveObjective = "hiveobj";

// The hive: GLOGENDC's limit, rate, increase and period (s); two
// generators of Ozraks in rooms off the player's way and out of the arena's
// sight, the duct and the vault (x, z of each), the second with its own
// rate (per 100 minutes) and limit.
constexpr int HiveNpcLimit = 12, HiveSpawnRate = 4, HiveRateIncrease = 1, HivePeriod = 60;
constexpr int HiveGenerator1Room = Duct, HiveGenerator2Room = Vault;
constexpr int HiveGenerator2Rate = 100, HiveGenerator2Limit = 3;

// The lair's clutchers (lair frame): an awake one near the way in from the
// corridors (-x), a dormant one further in.
constexpr int LairClutcherX = -6000, LairClutcherZ = -1500;
constexpr int LairDormantClutcherX = -2000, LairDormantClutcherZ = -5000;

// The lair's dormant Vorrak (lair frame), woken by the lever on the lair's
// -z wall behind it.
constexpr int LairVorrakX = -4000, LairVorrakZ = -6000;

// The level's paths: the patrol path, an empty slot beside it, and the
// pathfinder's path from the fifth corridor through the low sixth into the
// lair.
constexpr int PatrolPath = 0, EmptyPath = 1, MissionPath = 2;

// The lair's waypoints: a 3 x 3 grid (numbered along x, then z, from the
// lair's -x, -z corner) this far apart; each box reaches this far each way
// in x and z (past the walls: the entry points lie just beyond them), from
// WaypointBelow under the floor up to WaypointHeight above it. Waypoint 2
// stands on the ledge, its box inset from the ledge's sides.
constexpr int WaypointSpacing = 5000, WaypointHalf = 3100;
constexpr int WaypointHeight = 3000, WaypointBelow = 200;
constexpr int LedgeWaypoint = 2, WaypointLedgeInset = 600;

// The firing range in the fifth corridor: six human NPCs standing along it
// (x from the corridor's middle, z across), facing -x toward the arena,
// each carrying its weapon row; the unarmed civilian a noncombatant.
constexpr int FiringRangeCorridor = Corridor5;
struct RangeNpc {
  const char* name;
  int row;      // weapon row
  int setting;  // the level's weapon setting that gives the row
  int x, z;
};
constexpr RangeNpc FiringRange[] = {
    {"range_rifle", 0, 0, -1500, 500},    {"range_autogun", 2, 10, -900, -500}, {"range_minigun", 5, 70, -300, 500},
    {"range_shotgun", 6, 30, 300, -500},  {"range_unarmed", 9, 110, 900, 500},  {"range_android", 12, 120, 1500, -500},
};

// Humans on their missions (x, z; facing in Angle units, 3072 toward -x),
// the first two off the line the player walks down the corridors:
// a wanderer, a guard facing the doorway at the third corridor's -x end, a
// local guard, a noncombatant in the gallery and a pathfinder on the
// mission path. Mission words as the level's enemy strategy gives them.
struct MissionNpc {
  const char* name;
  int setting;  // the weapon setting
  int word;     // the enemy strategy's mission word
  int x, z, facing;
  int y = 0;  // the floor's height (up is -y)
};
constexpr MissionNpc MissionNpcs[] = {
    {"wanderer", 0, 1, CorridorX(1), -600, 1024},
    {"guard", 10, 2, CorridorX(2) + 1000, -600, 3072},
    {"localguard", 20, 4, CorridorX(3), 500, 3072},
    {"noncombat", 110, 3, GalleryX, 0, 1024},
    {"pathfinder", 0, 5, CorridorX(4) - 1500, -500, 1024},
};
// The rows those settings give, in the same order.
constexpr int MissionNpcRows[] = {0, 2, 4, 9, 0};

// The squad in the first two corridors past the door, in the way of a
// player coming from the arena: four soldiers (rifle, auto gun, grenade
// launcher, flame thrower) guarding the way from the door, a civilian with
// a shotgun and an android behind them. Mission words 2 (guard) and 4
// (local guard); all facing -x, toward the door, along the corridors' -z
// wall: the door's +z side, where a player from the door walks, stays free.
constexpr MissionNpc SquadNpcs[] = {
    {"sq_rifle", 0, 2, CorridorX(0) - 500, -700, 3072},
    {"sq_autogun", 10, 2, CorridorX(0) + 500, -700, 3072},
    {"sq_grenade", 20, 4, CorridorX(0) + 1500, -700, 3072},
    {"sq_flamer", 50, 4, CorridorX(1) - 1500, -700, 3072},
    {"sq_civvie", 30, 4, CorridorX(1) - 800, -700, 3072},
    {"sq_android", 120, 2, CorridorX(1) + 1200, -700, 3072},
};
// The rows those settings give, in the same order.
constexpr int SquadNpcRows[] = {0, 2, 4, 1, 6, 12};

}  // namespace kit_hive
