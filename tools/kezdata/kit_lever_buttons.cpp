// The hall's lever, which unlocks door_b and completes the first
// objective, and the lift's four buttons: at each landing one calling the
// car there, in each car one sending it to the other station.
#include <cstring>

#include "chunkfile/animchunks.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"
#include "chunkfile/stratchunks.h"
#include "kit_levelobjects.h"
#include "kit_temple_layout.h"

namespace {

// Placed objects of the lever and buttons are numbered after the lights'.
constexpr int32_t FirstSwitchObject = 300;
constexpr int32_t FixedOne = 65536;
// Bit 31 of a multi switch's flags marks the current form of the block.
constexpr int32_t MultiSwitchCurrentForm = int32_t(0x80000000u);

// The lever's plate: a box on the wall with a textured face towards the
// hall whose texture animation shows one still for off, another for on.
constexpr int LeverHalfWidth = 150, LeverHeight = 300, LeverHalfDepth = 40;
// Down the wall it slides on its track when pulled, in two steps.
constexpr int LeverTravel = 200;
constexpr int32_t LeverStepTime = FixedOne / 4;

Shape_Chunk* AddLeverShape(File_Chunk* root) {
  Shape_Chunk* shape = Kit_AddBoxShape(root, "lever", LeverHalfWidth, LeverHeight, LeverHalfDepth, 0x707070);
  const int x = LeverHalfWidth - 20, top = 20 - LeverHeight, z = -LeverHalfDepth - 1;
  Kit_AddStillsFace(shape, {{-x, -20, z}, {x, -20, z}, {x, top, z}, {-x, top, z}}, {0, 0, -1},
                    {{0, 0}, {63, 0}, {63, 63}, {0, 63}}, {"temple\\wall.bmp", "temple\\floor.bmp"}, 2);
  return shape;
}

void PutName(StratItem& item, const char* id) { std::memcpy(item.bytes, id, 8); }

std::vector<StratItem> Target(const char* id, int32_t request) {
  std::vector<StratItem> record(2);
  PutName(record[0], id);
  record[1].value = request;
  return record;
}

// The lever's two-point track: down the wall from where it stands.
void AddLeverTrack(Object_Chunk* lever, const ChunkVector& at) {
  auto* track = new Object_Track_Chunk2(lever);
  for (int k = 0; k < 2; ++k) {
    ChunkTrackPoint p;
    p.orient = p.orient2 = {0, 0, 0, 1};
    const int y0 = at.y + k * LeverTravel / 2, y1 = y0 + LeverTravel / 2;
    const int32_t v[9] = {at.x, y0, at.z, at.x, y1, at.z, 0, 0, 0};
    std::memcpy(p.vectors, v, sizeof v);
    p.value1 = LeverStepTime;
    track->points.push_back(p);
  }
  track->flags = 0;  // neither looping nor playing at the start
}

// A lift button: a small plate on a wall, a binary switch sending the
// station an on request; on for a second.
void AddButton(File_Chunk* root, const char* name, const ChunkVector& at, const char* station, int32_t index) {
  Shape_Chunk* plate = Kit_AddBoxShape(root, name, 100, 150, 20, 0x30C030);
  Object_Chunk* button = Kit_AddPlacedObject(root, plate, name, at, 0, index);
  if (TableStrategy* s = Kit_AddObjectStrategy(button, 52)) {
    s->fields[1].value = 0;         // timed
    s->fields[2].value = FixedOne;  // on for a second
    PutName(s->fields[4], station);
    s->fields[5].value = 1;
  }
}

}  // namespace

void Kit_AddLever(File_Chunk* root, const char* name, const ChunkVector& at, const std::vector<const char*>& targets,
                  int32_t index) {
  Object_Chunk* lever = Kit_AddPlacedObject(root, AddLeverShape(root), name, at, 0, index);
  if (TableStrategy* s = Kit_AddObjectStrategy(lever, 66)) {
    s->fields[0].value = 0;  // starts off
    s->fields[1].value = 1;  // on/off
    for (const char* target : targets) s->fields[MultiSwitchStrategy::TargetsField].records.push_back(Target(target, 1));
    s->fields[MultiSwitchStrategy::FlagsField].value = MultiSwitchCurrentForm;
  }
  AddLeverTrack(lever, at);
}

void Kit_AddTempleLever(File_Chunk* root, const ChunkVector& hall, const char* doorB, const char* objective) {
  using namespace kit_temple;
  const ChunkVector at = {hall.x + LeverX, hall.y - kit_temple::LeverHeight, hall.z + LeverZ};
  Kit_AddLever(root, "lever", at, {doorB, objective}, FirstSwitchObject);
}

void Kit_AddLiftButtons(File_Chunk* root, const Object_Chunk* lowCar, const Object_Chunk* highCar) {
  constexpr int Beside = 850, AboveFloor = 1200, OffWall = 60;
  int32_t index = FirstSwitchObject + 1;
  const Object_Chunk* cars[2] = {lowCar, highCar};
  const char* names[2][2] = {{"call_low", "send_hi"}, {"call_hi", "send_low"}};
  for (int k = 0; k < 2; ++k) {
    const Object_Chunk* car = cars[k];
    const Object_Chunk* other = cars[1 - k];
    const Shape_Chunk* shape = car->GetShape();
    const int halfDepth = shape ? shape->shape_data.max.z : 800;
    const ChunkVector& c = car->record.location;
    // At the landing: on the hall's side of the wall the car's door opens in.
    AddButton(root, names[k][0], {c.x + Beside, c.y - AboveFloor, c.z + halfDepth + OffWall}, car->ObjectId().bytes,
              index++);
    // In the car: on its back wall, facing whoever comes in through the door.
    AddButton(root, names[k][1], {c.x, c.y - AboveFloor, c.z - halfDepth + OffWall}, other->ObjectId().bytes,
              index++);
  }
}
