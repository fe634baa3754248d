// The hive's squad: soldiers, a civilian and an android on guard in the
// first corridors past the door, where an alien player coming from the
// arena meets them and their alarm spreads.
#include "chunkfile/chunkfile.h"
#include "kit_hive_layout.h"
#include "kit_levelobjects.h"

void Kit_AddHiveSquad(Chunk_With_Children* special) {
  for (const kit_hive::MissionNpc& n : kit_hive::SquadNpcs) Kit_AddHiveHuman(special, n);
}
