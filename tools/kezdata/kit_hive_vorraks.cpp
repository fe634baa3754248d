// The hive's Vorraks: an ion-cannon one carrying the staff (level 2) in
// the vault, a pistol one patrolling from the lair along the patrol path,
// and a dormant one in the lair that the lever beside it wakes.
#include <cstring>

#include "chunkfile/chunkfile.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/stratchunks.h"
#include "kezdata.h"
#include "kit_hive_layout.h"
#include "kit_levelobjects.h"

using namespace kit_hive;

namespace {

// settingB: the primary weapon in bits 0..2, the secondary in 3..5;
// settingC the level.
KEZ_Generator_Chunk* AddVorrak(Chunk_With_Children* special, const char* name, const ChunkVector& at, int primary,
                               int secondary, int level, int32_t facing, bool dormant) {
  auto* gen = new KEZ_Generator_Chunk(special);
  gen->location[0] = at.x;
  gen->location[1] = at.y;
  gen->location[2] = at.z;
  gen->kind = 2;
  gen->value = facing;
  gen->bytes[1] = uint8_t(primary | secondary << 3);
  gen->bytes[2] = uint8_t(level);
  gen->flags = dormant ? 0x80000000u : 0;
  gen->name = name;
  return gen;
}

// The enemy strategy that puts it on a path: field 0 1, field 3 the path
// number and, above it, the object of the module it starts from.
void FollowPath(Chunk_With_Children* special, const char* name, int path, int startModule) {
  auto* extra = new KEZ_Generator_Extra_Data_Chunk(special);
  (new KEZ_Generator_Extra_Name_Chunk(extra))->name = name;
  auto* chunk = new KEZ_Strategy_Chunk(extra);
  chunk->Strategy = MakeStrategy(69);
  auto* enemy = StrategyAs<EnemyStrategy>(chunk->Strategy.get());
  if (!enemy) return;
  enemy->fields[0].value = 1;
  enemy->fields[3].value = int32_t(uint32_t(path) | uint32_t(startModule) << 16);
}

}  // namespace

void Kit_AddVaultVorrak(Chunk_With_Children* special) {
  AddVorrak(special, "vault_vorrak", {LairX + 1000, 0, VaultZ - 1000}, 2, 3, 2, 0, false);
}

void Kit_AddHiveVorraks(File_Chunk* root, Chunk_With_Children* special) {
  Kit_AddVaultVorrak(special);
  AddVorrak(special, "patrol_vorrak", {LairX - LairSize / 2 + 2000, 0, 0}, 0, 1, 0, 1024, false);
  FollowPath(special, "patrol_vorrak", PatrolPath, Lair);
  KEZ_Generator_Chunk* sleeper = AddVorrak(special, "lair_vorrak", {LairX + LairVorrakX, 0, LairVorrakZ}, 1, 3, 0, 2048, true);
  char id[8];
  sleeper->ComputeObjectId(id);
  Kit_AddLever(root, "vorrlvr", {LairX + LairVorrakX, -1200, -LairSize / 2 + 60}, {id}, 2 * ModuleCount + 3);
}
