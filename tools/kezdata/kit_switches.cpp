// The temple's virtual objects: its two mission objectives, the area
// switch on the shrine's floor that completes the second, and the message
// an area switch shows at the hall's door; the hive's one objective.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "chunkfile/stratchunks.h"
#include "kit_levelobjects.h"

namespace {

// Texts of the string table the objectives and the message show.
constexpr int32_t ObjectiveAText = 20, ObjectiveAHint = 21, ObjectiveBText = 22, ObjectiveBHint = 23;
constexpr int32_t HallMessageText = 24;
constexpr int32_t HiveObjectiveText = 25, HiveObjectiveHint = 26;

void Name8(char out[8], const char* name) {
  std::memset(out, 0, 8);
  std::memcpy(out, name, strnlen(name, 8));
}

// A VIOBJECT with its properties and a strategy of the code.
TableStrategy* AddVirtual(Chunk_With_Children* special, int32_t code, const char* id) {
  auto* v = new Virtual_Object_Chunk(special);
  auto* strategy = new KEZ_Strategy_Chunk(v);
  strategy->Strategy = MakeStrategy(code);
  auto* props = new Virtual_Object_Properties_Chunk(v);
  props->name = id;
  Name8(props->ID, id);
  return StrategyAs<TableStrategy>(strategy->Strategy.get());
}

std::vector<StratItem> NameAndWord(const char* id, int32_t word) {
  std::vector<StratItem> record(2);
  Name8(record[0].bytes, id);
  record[1].value = word;
  return record;
}

void PutVector(TableStrategy* s, size_t field, const ChunkVector& v) {
  const int32_t xy[2] = {v.x, v.y};
  std::memcpy(s->fields[field].bytes, xy, 8);
  s->fields[field + 1].value = v.z;
}

// An on/off area switch over the box sending each target its word.
void AddAreaSwitch(Chunk_With_Children* special, const char* id, const ChunkVector& lo, const ChunkVector& hi,
                   const char* target, int32_t word) {
  TableStrategy* s = AddVirtual(special, 68, id);
  if (!s) return;
  s->fields[1].value = 1;  // on/off
  s->fields[MultiSwitchStrategy::TargetsField].records.push_back(NameAndWord(target, word));
  s->fields[MultiSwitchStrategy::FlagsField].value = int32_t(0x80000000u);  // the current form
  PutVector(s, MultiSwitchStrategy::FlagsField + 1, lo);
  PutVector(s, MultiSwitchStrategy::FlagsField + 3, hi);
}

void AddObjective(Chunk_With_Children* special, const char* id, int32_t text, int32_t hint, int32_t key,
                  int32_t flags, int32_t completion, const char* alters, int32_t alterationFlags) {
  TableStrategy* s = AddVirtual(special, 70, id);
  if (!s) return;
  s->fields[0].value = text;
  s->fields[1].value = hint;
  s->fields[2].value = key;
  s->fields[3].value = flags;
  s->fields[4].value = completion;
  if (alters) s->fields[5].records.push_back(NameAndWord(alters, alterationFlags));
}

}  // namespace

void Kit_TempleMissionTexts(std::map<int, std::string>& texts) {
  texts[ObjectiveAText] = "Pull the lever in the hall to unlock the shrine";
  texts[ObjectiveAHint] = "The shrine's door is unlocked";
  texts[ObjectiveBText] = "Reach the shrine";
  texts[ObjectiveBHint] = "The shrine is reached";
  texts[HallMessageText] = "The hall: a lever on the far wall unlocks the shrine";
  texts[HiveObjectiveText] = "Reach the hive's sanctum";
  texts[HiveObjectiveHint] = "The sanctum is reached";
}

void Kit_AddTempleVirtualObjects(Chunk_With_Children* special, const KitBox& shrineFloor, const KitBox& hallDoor) {
  // A is shown from the start; completing it shows B and releases its hold.
  AddObjective(special, "objectA", ObjectiveAText, ObjectiveAHint, 1, 3, 0, "objectB", 3);
  // B completes the level.
  AddObjective(special, "objectB", ObjectiveBText, ObjectiveBHint, 2, 0, 1, nullptr, 0);
  AddAreaSwitch(special, "shrinesw", shrineFloor.lo, shrineFloor.hi, "objectB", 1);
  TableStrategy* message = AddVirtual(special, 73, "hallmsg");
  if (message) message->fields[0].value = HallMessageText;
  AddAreaSwitch(special, "hallsw", hallDoor.lo, hallDoor.hi, "hallmsg", 1);
}

void Kit_AddHiveObjective(Chunk_With_Children* special, const char* id, const KitBox& floor) {
  // Shown from the start; its completion completes the level.
  AddObjective(special, id, HiveObjectiveText, HiveObjectiveHint, 1, 3, 1, nullptr, 0);
  AddAreaSwitch(special, "sanctsw", floor.lo, floor.hi, id, 1);
}
