#pragma once
// Where things stand in the kit's hangar (kez_lofs/hangar.lof), the queen's
// airlock level: shared by its writer and the tests that play it. World
// axes as in the temple: up is -y; the hall's floor is at y 0.
//
// A hall in four strips round the airlock pit; the pit, open to the hall
// above, floored by the lower hatch "a3door" over a shaft that drops far
// below; the upper hatch "a1door" level with the hall's floor, open from
// the start. West of the hall, behind a request-operated "locker door",
// the locker the player starts in, with a lever for its door and one for
// the lower hatch. Each hatch slides HatchTravel along +z when it opens.
//
// From anywhere above the hall's floor but near the pit's rim, the rim
// hides the queen on the pit's floor. So the locker is sunk below the
// hall, with steps up to its door, and its window looks along an
// undercroft beneath the hall into the pit, whose side is open onto it
// above a sill she cannot step over. The eye of a player standing in it
// is below the hall's floor, so the player there is more than 1500 below
// her on the hall's floor: while they shelter she fetches no crates.
namespace kit_hangar {

// Each hatch slides open into a bay of its own beside the pit, under the
// hall's floor (the upper) or the pit's (the lower).
enum ModuleNumber {
  Locker, LockerDoor, HallWest, HallEast, HallNorth, HallSouth, Pit, Shaft, UpperBay, LowerBay, Undercroft,
  ModuleCount
};

// The hall's strips and the pit: x and z ranges (world units).
constexpr int HallX0 = 19879, HallX1 = 47879, HallZ0 = -34001, HallZ1 = -4001, HallHeight = 8000;
constexpr int PitX0 = 33883, PitX1 = 45541, PitZ0 = -13935, PitZ1 = -6267;
constexpr int PitFloor = 6771;     // the lower hatch's top
constexpr int ShaftFloor = 26771;  // far below where the wind's damage starts
// The locker, x 17105..19679 and z about LockerZ, its floor LockerFloorY
// below the hall's; its door, in its +x wall level with the hall's floor,
// is up LockerSteps steps (each under the dynamics' step-up).
constexpr int LockerX0 = 17105, LockerX1 = 19679, LockerZ0 = -32699, LockerZ1 = -29663;
constexpr int LockerFloorY = 2400, LockerHeight = LockerFloorY + 3200;
constexpr int LockerZ = (LockerZ0 + LockerZ1) / 2;
constexpr int LockerDoorX = LockerX1 + 100, LockerDoorZ = LockerZ - 300;
constexpr int LockerSteps = 6, LockerStepRun = 150;
// A window in the locker's +x wall beside its door (+z of it), from
// LockerWindowLow above the locker's floor up to the hall's floor, and its
// match in the undercroft's wall: the player, standing, watches the pit
// through it.
constexpr int LockerWindowZ0 = LockerDoorZ + 1100, LockerWindowZ1 = LockerZ1 - 100;
constexpr int LockerWindowLow = 200, LockerWindowHigh = LockerFloorY;
// The undercroft: under the hall from its west end to the pit's east side
// and from its south end to the pit, floored level with the pit; the pit's
// side onto it is open from PitSill above the pit's floor up.
constexpr int UnderX0 = HallX0, UnderX1 = PitX1, UnderZ0 = HallZ0, UnderZ1 = PitZ0;
constexpr int PitSill = 700;

constexpr int HatchTravel = 8000, HatchThickness = 200, BayHeight = 400, BayZ1 = PitZ1 + HatchTravel + 500;
constexpr int HatchSeconds = 2;  // to open or close
constexpr int PitMiddleX = (PitX0 + PitX1) / 2, PitMiddleZ = (PitZ0 + PitZ1) / 2;

// The queen in the pit; the player in the locker; the crates in the hall.
constexpr int QueenX = 44000, QueenZ = -10101;
constexpr int StartX = 18392, StartZ = LockerZ, StartY = LockerFloorY - 1000, AboveFloor = 1000;
struct CratePlace {
  const char* name;
  int x, z;
};
constexpr CratePlace Crates[] = {{"QueenAmmo1", 28000, -20000}, {"QueenAmmo2", 30000, -28000},
                                 {"QueenAmmo3", 24000, -10000}, {"crate1", 42000, -20000},
                                 {"crate2", 26000, -16000}};
constexpr int CrateSize = 800;

}  // namespace kit_hangar
