// The temple hall's two NPCs: a dormant Ozrak beside the crate and an
// unarmed civilian on a noncombatant's mission on the gallery, so that a
// run through the temple has a creature to hit and someone to be seen by.
#include "chunkfile/chunkfile.h"
#include "chunkfile/levelobjchunks.h"
#include "kit_hive_layout.h"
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
  // Weapon setting 110 gives the unarmed row, mission word 3 a noncombatant.
  Kit_AddHiveHuman(special, {"temple_civvie", 110, 3, hall.x + CivilianX, hall.z + CivilianZ, CivilianFacing,
                             hall.y - GalleryHeight});
}
