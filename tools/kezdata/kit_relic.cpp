// The hall's relic: a pickup on the route that every species takes, which
// counts one up on the player's pickup counter (kind 12).
#include "chunkfile/chunkfile.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/stratchunks.h"
#include "kit_levelobjects.h"
#include "kit_temple_layout.h"

namespace {

constexpr int32_t SpeciesMarked = 0x8000, EverySpecies = 0x800 | 0x2000 | 0x1000;
// Numbered after the lever and the lift buttons.
constexpr int32_t RelicObject = 310;
constexpr int32_t CountingPickup = 12;
// Where it lies: at the far end of the pickups, on the route.
constexpr int RelicX = kit_temple::PickupsX1, RelicZ = 0;

}  // namespace

void Kit_AddTempleRelic(File_Chunk* root, const ChunkVector& hall) {
  Shape_Chunk* shape = Kit_AddBoxShape(root, "relic", 80, 150, 80, 0xE0C040);
  Object_Chunk* relic =
      Kit_AddPlacedObject(root, shape, "relic", {hall.x + RelicX, hall.y, hall.z + RelicZ}, SpeciesMarked | EverySpecies,
                          RelicObject);
  if (auto* simple = dynamic_cast<SimpleStrategy*>(Kit_AddObjectStrategy(relic, 62))) {
    simple->value1 = 2;  // strength: destructible
    simple->fields[0].value = CountingPickup;
    simple->fields[1].value = 0;
    simple->fields[2].value = 50;  // mass
    simple->fields[3].value = int32_t(0x80000000u);
  }
}
