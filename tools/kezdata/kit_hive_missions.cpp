// The hive's humans on their missions, and the pathfinder's path from the
// fifth corridor through the low sixth into the lair.
#include "chunkfile/chunkfile.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/stratchunks.h"
#include "kezdata.h"
#include "kit_hive_layout.h"
#include "kit_levelobjects.h"

using namespace kit_hive;

namespace {

// The enemy strategy that gives the NPC its mission word; a pathfinder's
// field 3 also names its path and, above it, the module it starts from.
void GiveMission(Chunk_With_Children* special, const MissionNpc& n) {
  auto* extra = new KEZ_Generator_Extra_Data_Chunk(special);
  (new KEZ_Generator_Extra_Name_Chunk(extra))->name = n.name;
  auto* chunk = new KEZ_Strategy_Chunk(extra);
  chunk->Strategy = MakeStrategy(69);
  auto* enemy = StrategyAs<EnemyStrategy>(chunk->Strategy.get());
  if (!enemy) return;
  enemy->fields[0].value = n.word;
  if (n.word == 5) enemy->fields[3].value = int32_t(uint32_t(MissionPath) | uint32_t(Corridor5) << 16);
}

}  // namespace

void Kit_AddHiveMissionHumans(Chunk_With_Children* special) {
  auto* path = new KEZ_Path_Chunk(special);
  path->name = "hive_missions";
  path->path_number = MissionPath;
  path->flags = KEZ_Path_Chunk::BackAndForth;
  for (int32_t module : {int(Corridor5), int(Corridor6), int(Lair)}) {
    KEZ_Path_Point p;
    p.module_index = module;
    path->points.push_back(p);
  }
  for (const MissionNpc& n : MissionNpcs) Kit_AddHiveHuman(special, n);
}

void Kit_AddHiveHuman(Chunk_With_Children* special, const MissionNpc& n) {
  auto* gen = new KEZ_Generator_Chunk(special);
  gen->location[0] = n.x;
  gen->location[1] = n.y;
  gen->location[2] = n.z;
  gen->kind = 7;
  gen->value = n.facing;
  gen->bytes[1] = uint8_t(n.setting);
  gen->name = n.name;
  GiveMission(special, n);
}
