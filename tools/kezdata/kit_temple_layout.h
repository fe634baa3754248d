#pragma once
// Where things stand in the temple's hall (room 1 of the row), shared by
// the level writer's parts and the tests that walk there. x and z are
// from the middle of the hall's floor; heights are above that floor (up is
// -y). The hall is 6000 along x, 6000 across z, 4000 high; the route
// through it runs along x near z 0, from door_a (-x wall) to door_b (+x
// wall); the climbing step and ledge stand at z 1000..2500.
namespace kit_temple {

// The gallery: a raised floor along the hall's -z wall.
constexpr int GalleryX0 = -3000, GalleryX1 = -500;
constexpr int GalleryZ0 = -3000, GalleryZ1 = -1800;
constexpr int GalleryHeight = 1800;

// The platform lift: beside the gallery's +x end, from the hall's floor up
// to the gallery's.
constexpr int PlatformLiftX0 = -500, PlatformLiftX1 = 500;
constexpr int PlatformLiftZ0 = -3000, PlatformLiftZ1 = -1800;

// The lever that unlocks door_b: on the hall's +z wall at x 0.
constexpr int LeverX = 0, LeverZ = 2900, LeverHeight = 1200;

// Pickups lie on the route, between these x at z 0.
constexpr int PickupsX0 = -2000, PickupsX1 = 0;
// The crate and the two barrels stand here, off the route.
constexpr int CrateX0 = 1000, CrateX1 = 2500, CrateZ0 = -1500, CrateZ1 = -500;

// A dormant Ozrak lies by the crate's -z face, where the marine's fire at
// the crate's near top edge comes out once the crate is gone; it faces the
// route's middle (facing in Angle units: 0 toward +z, 1024 +x, 2048 -z).
constexpr int SleeperX = 1300, SleeperZ = -1400, SleeperFacing = 3533;
// An unarmed civilian stands on the gallery facing the route, in the corner
// between lift_high's doorway (x -2700..-1300) and the platform lift: it sees
// the hall, but a human does not step off a drop that high, so whatever it
// hears or flees from it stays out of the route's way, and out of the way of
// one walking from the platform lift along the gallery's edge into the car.
constexpr int CivilianX = -900, CivilianZ = -2650, CivilianFacing = 0;

}  // namespace kit_temple
