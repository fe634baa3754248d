// The temple's hazards and effects beside its rooms: a siren that nothing
// switches on, sparks by the altar fire, a power cable, a self-destruct
// timer that nothing starts and a death volume below the hall's floor; in
// the hall a fitting that fades on at its own switch, a pulsing one that
// the drop ship's rocking calls on, and a ceiling fan on its track; a
// flicker in the shrine.
#include <cmath>
#include <cstring>
#include <string>

#include "chunkfile/animchunks.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/lightchunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"
#include "chunkfile/soundchunks.h"
#include "chunkfile/stratchunks.h"
#include "kezdata.h"
#include "kit_levelobjects.h"
#include "kit_temple_layout.h"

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

// ---- the hall's fittings, fan and machine ----

// Placed objects of the lights are numbered after the props'.
constexpr int32_t FirstLightObject = 220;
constexpr int32_t SpeciesMarked = 0x8000 | 0x800 | 0x2000 | 0x1000;

// A fitting: a box with a textured triangle under it whose texture
// animation shows one sequence per state (off, on and, for three, broken),
// each a still of another image of the temple's.
Shape_Chunk* AddFittingShape(File_Chunk* root, const char* name, int sequences) {
  Shape_Chunk* shape = Kit_AddBoxShape(root, name, 150, 100, 150, 0x808080);
  // The glass: a triangle under the box, looking down.
  Kit_AddStillsFace(shape, {{-140, 1, -140}, {140, 1, -140}, {0, 1, 140}}, {0, 1, 0}, {{0, 0}, {63, 0}, {32, 63}},
                    {"temple\\wall.bmp", "temple\\floor.bmp", "temple\\ceiling.bmp"}, sequences);
  return shape;
}

struct KitFitting {
  const char* name;
  int sequences;
  int x, height, z;  // in the hall
  int32_t lightType, switching, initiallyOn;
  uint32_t colour;
  int32_t durations[5];  // rise, fall, on hold, off hold, cycle start (ms)
};

Object_Chunk* AddFitting(File_Chunk* root, const ChunkVector& hall, const KitFitting& f, int32_t index) {
  Object_Chunk* o = Kit_AddPlacedObject(root, AddFittingShape(root, f.name, f.sequences), f.name,
                                        {hall.x + f.x, hall.y - f.height, hall.z + f.z}, SpeciesMarked, index);
  if (auto* simple = Kit_AddObjectStrategy(o, 62)) {
    simple->value1 = 5;             // integrity: five hits' worth
    simple->fields[2].value = 100;  // mass
    simple->fields[3].value = int32_t(0x80000000u);
  }
  auto* lit = new Placed_Object_Light_Chunk(o);
  lit->brightness = 65536;
  lit->range = 4000;
  lit->colour1 = f.colour;
  lit->colour2 = 0;
  std::memcpy(lit->durations, f.durations, sizeof lit->durations);
  lit->light_type = f.lightType;
  lit->value64 = f.switching;
  lit->flags = f.initiallyOn;
  return o;
}

// A rotation of a turns about y as the track chunk stores it.
ChunkQuat AboutY(double turns) {
  const double half = turns * 3.14159265358979323846;
  return {0, float(std::sin(half)), 0, float(std::cos(half))};
}

}  // namespace

void Kit_AddHallLights(File_Chunk* root, Chunk_With_Children* special, const ChunkVector& hall) {
  using namespace kit_temple;
  int32_t index = FirstLightObject;
  // The fading fitting near the hall's +z wall, off until its switch fades
  // it on over a second; the pulsing one across the hall, with two
  // sequences only.
  const KitFitting lamp = {"hall_lamp", 3, -1200, 2600, 2200, 0, 1, 0, 0xFFF0C0, {1000, 1000, 500, 500, 0}};
  const KitFitting pulse = {"hall_pulse", 2, 1800, 2600, 2200, 1, 0, 1, 0x80C0FF, {600, 600, 300, 300, 0}};
  Object_Chunk* lampObject = AddFitting(root, hall, lamp, index++);
  Object_Chunk* pulseObject = AddFitting(root, hall, pulse, index++);

  // The lamp's switch on the +z wall below it: on (request 1) to the lamp.
  Shape_Chunk* plate = Kit_AddBoxShape(root, "lamp_switch", 100, 150, 20, 0xC0C000);
  Object_Chunk* sw = Kit_AddPlacedObject(root, plate, "lamp_switch",
                                         {hall.x + lamp.x, hall.y - LeverHeight, hall.z + LeverZ}, 0, index++);
  if (TableStrategy* s = Kit_AddObjectStrategy(sw, 52)) std::memcpy(s->fields[4].bytes, lampObject->ObjectId().bytes, 8);

  // A ceiling fan over the ledge, turning a half turn a second about y on a
  // looping two-point track that plays from the start.
  Shape_Chunk* blades = Kit_AddBoxShape(root, "fan", 700, 40, 120, 0x505050);
  const ChunkVector fanAt = {hall.x + (CrateX0 + CrateX1) / 2, hall.y - 3500, hall.z + 1750};
  Object_Chunk* fan = Kit_AddPlacedObject(root, blades, "hall_fan", fanAt, 0, index++);
  if (TableStrategy* s = Kit_AddObjectStrategy(fan, 75)) {
    s->fields[0].value = 2 * 65536;  // spin-up time
    s->fields[1].value = 2 * 65536;  // spin-down time
    s->fields[2].value = 100;        // full speed
  }
  auto* track = new Object_Track_Chunk2(fan);
  for (int k = 0; k < 2; ++k) {
    ChunkTrackPoint p;
    p.orient = AboutY(0.25 * k);
    p.orient2 = AboutY(0.25 * (k + 1));
    const int32_t at[9] = {fanAt.x, fanAt.y, fanAt.z, fanAt.x, fanAt.y, fanAt.z, 0, 0, 0};
    std::memcpy(p.vectors, at, sizeof at);
    p.value1 = 65536 / 2;  // half a second a quarter turn
    track->points.push_back(p);
  }
  track->flags = 1 | 2 << 8;  // looping, playing at the start

  // The drop ship's hum while it rocks, and on each rock (keyframe flag 1)
  // an on request to the pulsing fitting.
  for (Chunk* c = special->children; c; c = c->next) {
    auto* machine = dynamic_cast<Placed_Hierarchy_Chunk*>(c);
    if (!machine) continue;
    auto* hum = new Indexed_Sound_Chunk(machine);
    hum->index = 0;
    hum->file_name = KitTempleHumSound;
    hum->inner_range = 2000;
    hum->outer_range = 10000;
    hum->values[0] = 100;  // volume
    hum->flags = 1;        // loops
    for (Chunk* s = machine->children; s; s = s->next)
      if (auto* seq = dynamic_cast<Placed_Hierarchy_Sequence_Chunk*>(s)) seq->sound_times.push_back({0, {0.0f, 65536.0f}});
    auto* strategy = new KEZ_Strategy_Chunk(machine);
    strategy->Strategy = MakeStrategy(76);
    if (auto* events = dynamic_cast<TableStrategy*>(strategy->Strategy.get())) {
      std::vector<StratItem> event(3);
      event[0].value = 1;  // the keyframe flag
      std::vector<StratItem> target(2);
      std::memcpy(target[0].bytes, pulseObject->ObjectId().bytes, 8);
      target[1].bytes[0] = 1;  // request: on
      event[2].records.push_back(target);
      events->fields[0].records.push_back(event);
    }
    break;
  }
}

void Kit_AddRoomFlicker(Object_Chunk* room) {
  auto* project = dynamic_cast<Chunk_With_Children*>(room->FindChild("OBJPRJDT"));
  if (!project || project->FindChild("KEZSTRAT")) return;
  auto* strategy = new KEZ_Strategy_Chunk(project);
  strategy->Strategy = MakeStrategy(64);
  if (auto* s = dynamic_cast<TableStrategy*>(strategy->Strategy.get())) {
    s->fields[0].value = 0;          // flicker
    s->fields[1].value = 0;          // on
    for (size_t k = 2; k < 6; ++k) s->fields[k].value = 65536 / 4;
  }
}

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
  return Kit_WriteFile(dir + "/sound/" + KitTempleSoundDirectory + "/" + SirenSound, wav.data(), wav.size()) &&
         Kit_WriteShrineSounds(dir);
}
