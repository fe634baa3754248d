#pragma once
// The course laid out ahead of the temple's player start, which stands in
// the entrance room facing +z: a step low enough to climb (and to walk off
// again without harm), then a ledge one unit too high to climb, reaching
// to the room's back wall. The floor between them is wider than a marine
// (900), so the ledge is met from the floor and not from the step. The
// level writer builds it and the tests that walk it read the same numbers.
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
constexpr int LedgeHeight = 450;
constexpr int LedgeNearZ = 1300;
constexpr int BackWallZ = 2000;

}  // namespace kit_walk
