// The temple's hazards and effects beside its rooms: a siren that nothing
// switches on, sparks by the altar fire, a power cable, a self-destruct
// timer that nothing starts and a death volume below the hall's floor.
#include <cstring>
#include <string>

#include "chunkfile/chunkfile.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/soundchunks.h"
#include "chunkfile/stratchunks.h"
#include "kezdata.h"
#include "kit_levelobjects.h"

namespace {

const char* const SirenSound = "siren.wav";
// A two-tone wail, short enough to loop.
const KitWav Siren = {22050, 16, 1, 0.5, 660, KitWave::Chirp, false, 0.7};

void Name8(char out[8], const char* name) {
  std::memset(out, 0, 8);
  std::memcpy(out, name, strnlen(name, 8));
}

// A virtual object with a strategy of that type.
TableStrategy* AddVirtual(Chunk_With_Children* special, const char* name, const char* id, int strategy) {
  auto* v = new Virtual_Object_Chunk(special);
  auto* s = new KEZ_Strategy_Chunk(v);
  s->Strategy = MakeStrategy(strategy);
  auto* props = new Virtual_Object_Properties_Chunk(v);
  props->name = name;
  Name8(props->ID, id);
  return dynamic_cast<TableStrategy*>(s->Strategy.get());
}

void PutCorner(TableStrategy* s, size_t field, const ChunkVector& at) {
  const int32_t xy[2] = {at.x, at.y};
  std::memcpy(s->fields[field].bytes, xy, 8);
  s->fields[field + 1].value = at.z;
}

}  // namespace

void Kit_AddTempleHazards(Chunk_With_Children* special, const ChunkVector& hallCorner, const ChunkVector& altarFire) {
  // The siren is a plain file in the level's sound folder: a sample from a
  // fast file keeps its whole path as its name, and the siren is known by name.
  auto* siren = new Sound_Object_Chunk(special);
  siren->x = hallCorner.x;
  siren->y = hallCorner.y;
  siren->z = hallCorner.z;
  siren->inner_range = 2000;
  siren->outer_range = 12000;
  siren->max_volume = 90;
  siren->flags = 1;  // starts off
  siren->object_name = "base_siren";
  siren->sound_name = SirenSound;

  // Sparks by the altar fire: a burst every second (interval 10 tenths).
  auto* sparks = new KEZ_Particle_Generator_Chunk(special);
  auto* data = new KEZ_Particle_Generator_Data_Chunk(sparks);
  data->kind = 0;
  data->location[0] = altarFire.x + 600;
  data->location[1] = altarFire.y;
  data->location[2] = altarFire.z;
  data->orientation[3] = 1.0f;
  data->shorts[0] = 10;
  data->shorts[1] = 100;
  data->shorts[2] = 6554;
  data->name = "altar_sparks";
  Name8(data->ID, "sprk0001");

  // A power cable holding 90 health, refilling one a second.
  auto* cable = new KEZ_Power_Cable_Chunk(special);
  cable->location[0] = hallCorner.x;
  cable->location[1] = hallCorner.y;
  cable->location[2] = hallCorner.z + 500;
  Name8(cable->ID, "cabl0001");
  cable->flags = 1;
  cable->name = "hall_cable";

  // A 15-second self-destruct timer.
  if (TableStrategy* timer = AddVirtual(special, "base_timer", "tmer0001", 78)) timer->fields[0].value = 15;
  // A death volume under the hall's floor, out of everyone's way.
  if (TableStrategy* pit = AddVirtual(special, "hall_pit", "pit00001", 77)) {
    PutCorner(pit, 0, {hallCorner.x - 500, hallCorner.y + 2000, hallCorner.z - 500});
    PutCorner(pit, 2, {hallCorner.x + 500, hallCorner.y + 3000, hallCorner.z + 500});
    pit->fields[5].value = 1;  // active
  }
}

bool Kit_WriteHazardSounds(const std::string& dir) {
  const std::string wav = Kit_WavImage(Siren);
  return Kit_WriteFile(dir + "/sound/" + KitTempleSoundDirectory + "/" + SirenSound, wav.data(), wav.size());
}
