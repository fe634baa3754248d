// The temple hall's NPC: a dormant Ozrak beside the crate, so that a run
// through the temple has a creature to hit.
#include "chunkfile/chunkfile.h"
#include "chunkfile/levelobjchunks.h"
#include "kit_levelobjects.h"
#include "kit_temple_layout.h"

void Kit_AddTempleNpcs(Chunk_With_Children* special, const ChunkVector& hall) {
  using namespace kit_temple;
  auto* sleeper = new KEZ_Generator_Chunk(special);
  sleeper->location[0] = hall.x + SleeperX;
  sleeper->location[1] = hall.y;
  sleeper->location[2] = hall.z + SleeperZ;
  sleeper->kind = 1;  // an Ozrak of the basic kind
  sleeper->value = SleeperFacing;
  sleeper->flags = 0x80000000u;  // dormant
  sleeper->name = "temple_sleeper";
}
