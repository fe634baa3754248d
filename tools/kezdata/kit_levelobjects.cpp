// The demo level's special objects, strategy blocks and bitmap catalogue,
// and the heads-up display and weapon files the level start loads.
#include "kit_levelobjects.h"

#include <cstring>
#include <memory>

#include "chunkfile/bmpnames.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/stratchunks.h"
#include "kezdata.h"

namespace {

// Fixed point with sixteen fractional bits: 65536 is 1 << 16 and stands for 1.0.
constexpr int32_t FixedOne = 65536;

// Clears all eight bytes first, so a shorter name ends in zeros. A name of eight or more
// characters fills the field with no terminator, as "fire0001" does, so out must be read by length
// and not as a C string.
void Name8(char out[8], const char* name) {
  std::memset(out, 0, 8);
  std::memcpy(out, name, strnlen(name, 8));
}

}  // namespace

KEZ_Strategy_Chunk* Kit_AddDoorStrategy(Chunk_With_Children* projectData, int32_t flags, int32_t openingByte) {
  auto* chunk = new KEZ_Strategy_Chunk(projectData);
  chunk->Strategy = MakeStrategy(50);
  // The fields are set only if the strategy made for this code is a DoorStrategy; otherwise the
  // chunk is returned with its strategy as it was made.
  if (auto* door = StrategyAs<DoorStrategy>(chunk->Strategy.get())) {
    door->fields[0].value = flags;
    door->fields[1].value = openingByte;
    door->fields[3].value = 2000;
  }
  return chunk;
}

KEZ_Strategy_Chunk* Kit_AddLiftStrategy(Chunk_With_Children* projectData, const char* door, const char* other,
                                        int32_t index, bool current) {
  auto* chunk = new KEZ_Strategy_Chunk(projectData);
  chunk->Strategy = MakeStrategy(51);
  if (auto* lift = StrategyAs<LiftStrategy>(chunk->Strategy.get())) {
    // The record has to exist before its first field can take the other station's identifier.
    lift->fields[0].records.emplace_back(1);
    // Both copies take exactly eight bytes without looking for a terminator, so other and door
    // must each point to at least eight readable bytes, padded by the caller if the name is
    // shorter.
    std::memcpy(lift->fields[0].records.back()[0].bytes, other, 8);
    std::memcpy(lift->fields[1].bytes, door, 8);
    lift->fields[5].value = index;
    lift->fields[7].value = current ? 1 : 0;
  }
  return chunk;
}

void Kit_AddLevelSpecialObjects(Chunk_With_Children* specialObjects, const KitSpecialPlaces& places) {
  auto* start = new KEZ_Player_Start_Chunk(specialObjects);
  start->location[0] = places.PlayerStart.x;
  start->location[1] = places.PlayerStart.y;
  start->location[2] = places.PlayerStart.z;
  // Elements 0, 4 and 8 are the diagonal of a 3 by 3 matrix; with zeros elsewhere that is the
  // identity, so the player starts unrotated.
  start->orientation[0] = start->orientation[4] = start->orientation[8] = FixedOne;

  // An NPC generator with its extra data and a path it walks.
  auto* gen = new KEZ_Generator_Chunk(specialObjects);
  gen->location[0] = places.Generator.x;
  gen->location[1] = places.Generator.y;
  gen->location[2] = places.Generator.z;
  gen->value = 3;  // NPCs it makes
  gen->kind = 0;
  // The extra data below copies this name, so the two chunks carry the same one.
  gen->name = "temple_gen";
  auto* extra = new KEZ_Generator_Extra_Data_Chunk(specialObjects);
  (new KEZ_Generator_Extra_Name_Chunk(extra))->name = gen->name;

  auto* path = new KEZ_Path_Chunk(specialObjects);
  path->name = "temple_patrol";
  path->flags = KEZ_Path_Chunk::BackAndForth;
  for (int32_t module : {1, 2, 1}) {
    KEZ_Path_Point p;
    p.module_index = module;
    path->points.push_back(p);
  }

  auto* global = new Global_Generator_Data_Chunk(specialObjects);
  global->values[0] = 1;   // mode
  global->values[1] = 4;   // NPCs at most
  global->values[2] = 2;
  global->values[3] = 1;
  global->values[4] = 30;  // seconds between NPCs

  // A torch-like particle generator.
  auto* pargen = new KEZ_Particle_Generator_Chunk(specialObjects);
  auto* pdata = new KEZ_Particle_Generator_Data_Chunk(pargen);
  pdata->kind = 1;
  pdata->location[0] = places.AltarFire.x;
  pdata->location[1] = places.AltarFire.y;
  pdata->location[2] = places.AltarFire.z;
  // A float 1.0 here, unlike the fixed-point matrix of the player start.
  pdata->orientation[3] = 1.0f;
  pdata->shorts[1] = 100;
  pdata->name = "altar_fire";
  Name8(pdata->ID, "fire0001");

  // The settings go under the parent of specialObjects, which must therefore already be attached
  // to one.
  KEZ_Environment_Settings_Chunk::GetOrCreate(specialObjects->GetParent());
}

void Kit_AddLevelBitmapCatalogue(Chunk_With_Children* environment, const std::vector<std::string>& textures,
                                 const std::vector<int32_t>& flags) {
  auto* list = new Global_BMP_Name_Chunk(environment);
  int32_t index = 1;
  for (const std::string& t : textures) {
    BMP_Name e;
    e.filename = t;
    // index counts from 1, so the matching flag is at index - 1, read before index moves on. With
    // three textures and one flag, entry 1 takes flags[0] and entries 2 and 3 keep their default
    // flags.
    if (size_t(index - 1) < flags.size()) e.flags = flags[size_t(index - 1)];
    e.index = index++;
    e.version_num = 1;
    list->AddBMP(e);
  }
  list->SetVersion(1);
  list->GetExtraData();
}

// The heads-up display and weapon files: one environment each, naming
// itself, with an empty image catalogue.
bool Kit_WriteHudFiles(const std::string& dir) {
  static const char* const Files[] = {"marine", "vorrak", "multip"};
  // Eight identifier characters and a four-byte little-endian 12, which equals the length passed
  // below; the literal's own terminator is a thirteenth byte and is left out.
  static const char EmptyImage[] = "ULVINFF2\x0c\0\0\0";
  for (const char* name : Files) {
    File_Chunk file(EmptyImage, 12);
    if (file.error_code != 0) return false;
    auto* env = new Chunk_With_Children(&file, "ULVENVDT");
    (new LOF_Name_Chunk(env))->name = name;
    Kit_AddLevelBitmapCatalogue(env, {});
    if (std::strcmp(name, "vorrak") == 0) Kit_AddSpearShape(&file);
    char* bytes = file.MakeBuffer();
    if (!bytes) return false;
    // The result is kept so that the buffer is freed whether or not the write succeeded.
    bool ok = Kit_WriteFileAtomic(dir + "/kez_huds/" + name + ".lof", bytes, size_t(file.chunk_size));
    delete[] bytes;
    if (!ok) return false;
  }
  // Reached only when all three files are written. A failure at any point returns false and leaves
  // the files already written in place.
  return Kit_WriteAlienHuds(dir) && Kit_WriteMarineWeapons(dir);
}
