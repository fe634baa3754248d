#pragma once
// The course laid out ahead of the temple's player start, which stands in
// the entrance room facing +z: a step low enough to climb, then a ledge too
// high to climb, reaching to the room's back wall. A step counts from the
// walker's feet, and a walker at rest floats up to 16 above its floor, so
// the ledge stands 17 above the highest step (449) a walker on the floor
// could take. The floor between them is wider than a marine (900), so from
// rest on that floor the ledge is met from the floor; but a walker leaving the step is still in
// the air when it reaches the ledge and is carried onto it. Walking off a
// step down to the floor is done in the hall (kit_hall_course below). The
// level writer builds both and the tests that walk them read the same
// numbers.
// x and z values are world positions; the blocks span x from StartX -
// HalfWidth to StartX + HalfWidth; heights are above the floor (y 0).
namespace kit_walk {

constexpr int HalfWidth = 1000;
// The start and the course stand off the room's middle, so that the start
// is over 2500 from door_a's module (its -x end at x 1900).
constexpr int StartX = -1000;
constexpr int StartZ = -1000;
constexpr int StepHeight = 449;
constexpr int StepNearZ = -500, StepFarZ = 300;
constexpr int LedgeHeight = 466;
constexpr int LedgeNearZ = 1300;
constexpr int BackWallZ = 2000;

}  // namespace kit_walk

// The hall's step and ledge, side by side along x with 3000 of floor
// between them: enough for a walker leaving the step to land before the
// ledge. The ledge stops 500 short of the hall's +x wall, less than a
// marine's length, so one walking along it meets the wall still on it.
// x and z are in the hall's frame (its floor's middle is at world x
// HallMiddleX, z 0); the blocks span z from Z0 to Z1.
namespace kit_hall_course {

constexpr int HallMiddleX = 5000;
constexpr int Z0 = 1000, Z1 = 2500;
constexpr int StepX0 = -2500, StepX1 = -1500, StepHeight = 449;
constexpr int LedgeX0 = 1500, LedgeX1 = 2500, LedgeHeight = 466;
constexpr int WallX = 3000;

}  // namespace kit_hall_course
