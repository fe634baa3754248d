/*
 * Queues the objects of a level as behaviour entries, then turns them into live strategy blocks.
 * AddToBehaviourList appends one entry per call, and CreateBehaviourObjects later walks the list
 * in order, filters it, settles each object's place and starts its behaviour. The chosen place is
 * written into the entry's own template, so it has to be settled before Behaviour_Init is given
 * that template. Random rolls are shared through LocationGroupRolls while the objects are built,
 * and DeallocateBehaviourList empties both lists.
 */
#include "kez/bh_list.h"

#include <cstring>

#include "chunkfile/objchunks.h"
#include "npc/bh_clutch.h"
#include "kez/bh_dispatch.h"
#include "npc/bh_gener.h"
#include "npc/bh_marin.h"
#include "npc/bh_mekr.h"
#include "npc/bh_ozrak.h"
#include "kez/bh_pargen.h"
#include "npc/bh_queen.h"
#include "kez/bh_sentry.h"
#include "kez/bh_sound.h"
#include "npc/bh_vorr.h"
#include "kez/gameflow.h"
#include "kez/mission.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/win95/levelnames.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/objsetup.h"
#include "win95/levelpool.h"
#include "win95/list_template.h"
#include "win95/logfile.h"
#include "win95/random.h"

namespace {

List<BehaviourBlockData*> BehaviourList;
List<LocationGroupDieRoll*> LocationGroupRolls;

// Bit n of DifficultyBits admits difficulty n, except that 2 and 3 share bit 2. Bits of 6, for
// example, keep an object out of difficulty 0 only. A difficulty outside 0..3 admits everything.
bool PassesDifficulty(const BehaviourBlockData* entry) {
  switch (Kez.Difficulty) {
    case 0:
      return entry->DifficultyBits & 1;
    case 1:
      return entry->DifficultyBits & 2;
    case 2:
    case 3:
      return entry->DifficultyBits & 4;
    default:
      return true;
  }
}

// Returns 0..0xFFFF. The first call for a non-zero group stores its roll and later calls find it
// again, so the group's members move together. Group 0 means ungrouped and draws afresh on each
// call.
int32_t GroupRoll(int32_t group) {
  if (group == 0) return Random_Next() & 0xFFFF;
  for (int i = 0; i < LocationGroupRolls.Count(); ++i)
    if (LocationGroupRolls.At(i)->Group == group) return LocationGroupRolls.At(i)->Roll;
  auto* roll = new (std::nothrow) LocationGroupDieRoll{group, Random_Next() & 0xFFFF};
  // Without memory the group falls back to roll 0, which selects the first location. Nothing is
  // stored, so the next member tries again.
  if (!roll) return 0;
  LocationGroupRolls.AddTail(roll);
  return roll->Roll;
}

// The list holds bare pointers to rolls made with new, so each must be deleted before the list
// forgets them.
void ClearRolls() {
  for (int i = 0; i < LocationGroupRolls.Count(); ++i) delete LocationGroupRolls.At(i);
  LocationGroupRolls.Empty();
}

}  // namespace

// Keeps the levelTemplate pointer without copying what it points to, so the template must outlive
// the entry's use in CreateBehaviourObjects. If the entry itself can't be allocated, the object is
// dropped.
void AddToBehaviourList(const char* nameText, const StrategyBlockName& name, int type, void* levelTemplate,
                        int shapeIndex, Chunk* locations, uint32_t flagWord) {
  auto* entry = static_cast<BehaviourBlockData*>(LevelPool_Alloc(sizeof(BehaviourBlockData)));
  if (!entry) return;
  entry->BehaviourType = type;
  entry->Name = name;
  entry->ShapeIndex = shapeIndex;
  entry->Template = levelTemplate;
  entry->DifficultyBits = 7;
  if (nameText) {
    const size_t n = std::strlen(nameText) + 1;
    if (auto* copy = static_cast<char*>(LevelPool_Alloc(n))) {
      std::memcpy(copy, nameText, n);
      entry->NameText = copy;
    }
  }
  // A null or different chunk makes the cast give null, and a single location offers no choice;
  // either way the template's own position stands.
  if (auto* alt = dynamic_cast<Object_Alternate_Locations_Chunk*>(locations); alt && alt->locations.size() > 1) {
    const size_t n = alt->locations.size();
    entry->Positions = static_cast<Vector*>(LevelPool_Alloc(n * sizeof(Vector)));
    entry->Orientations = static_cast<Euler*>(LevelPool_Alloc(n * sizeof(Euler)));
    // NumLocations is set only when both arrays exist, so a count of 2 or more means both can be
    // indexed.
    if (entry->Positions && entry->Orientations) {
      entry->NumLocations = int32_t(n);
      entry->LocationGroup = alt->value1;
      for (size_t i = 0; i < n; ++i) {
        const ChunkVector p = ChunkVector_Scale(alt->locations[i].position, WorldScale);
        entry->Positions[i] = {p.x, p.y, p.z};
        entry->Orientations[i] = ChunkQuat_ToEuler(alt->locations[i].orientation);
      }
    } else {
      entry->Positions = nullptr;
      entry->Orientations = nullptr;
    }
  }
  // Bits 20 to 22 each take away one difficulty bit. A flagWord of 0x00300000 clears bits 0 and 1
  // of the initial 7, leaving 4: the object appears at difficulties 2 and 3 but not at 0 or 1.
  if (flagWord)
    for (int k = 0; k < 3; ++k)
      if (flagWord & (1u << (20 + k))) entry->DifficultyBits &= ~(1u << k);
  BehaviourList.AddTail(entry);
}

void ChooseAlternateLocation(BehaviourBlockData* entry) {
  if (!entry || entry->NumLocations < 2 || !entry->Template) return;
  // The roll is never negative, so the remainder is a valid index: roll 10 with 3 locations gives
  // index 1. Group members with equal location counts get the same index; with different counts
  // they may not.
  const int index = GroupRoll(entry->LocationGroup) % entry->NumLocations;
  const Vector& p = entry->Positions[index];
  const Euler& e = entry->Orientations[index];
  void* t = entry->Template;
  switch (entry->BehaviourType) {
    case 4:
      static_cast<OzrakTemplate*>(t)->Position = p;
      // Only the turn about y is taken from the location; the other two angles are forced to zero.
      static_cast<OzrakTemplate*>(t)->Orientation = {0, e.y, 0};
      break;
    case 5: static_cast<QueenTemplate*>(t)->Position = p; break;
    case 6: static_cast<ClutcherTemplate*>(t)->Position = p; break;
    case 7:
    case 62: static_cast<VorrakLevelTemplate*>(t)->Position = p; break;
    case 8:
      static_cast<MekraxLevelTemplate*>(t)->Position = p;
      static_cast<MekraxLevelTemplate*>(t)->Orientation = {0, e.y, 0};
      break;
    case 9:
      static_cast<MarineTemplate*>(t)->Position = p;
      // The guard point is worked out from the position and orientation, so it must be renewed
      // whenever the marine is moved.
      static_cast<MarineTemplate*>(t)->GuardPoint = MarineGuardPoint(p, e);
      break;
    case 19:
      static_cast<SentryGunTemplate*>(t)->Position = p;
      static_cast<SentryGunTemplate*>(t)->Orientation = e;
      break;
    case 21: static_cast<GeneratorTemplate*>(t)->Position = p; break;
    case 39:
      static_cast<InanimateTemplate*>(t)->Position = p;
      static_cast<InanimateTemplate*>(t)->Orientation = e;
      break;
    case 52: static_cast<PlacedSoundTemplate*>(t)->Position = p; break;
    case 67: {
      auto* g = static_cast<ParticleGeneratorTemplate*>(t);
      g->Position = p;
      // The template holds the transpose of the matrix built from the angles, so both calls are
      // needed, in this order.
      Matrix_FromEuler(&e, &g->Orientation);
      Matrix_Transpose(&g->Orientation);
      break;
    }
    case 68:
      static_cast<LitObjectTemplate*>(t)->Position = p;
      static_cast<LitObjectTemplate*>(t)->Orientation = e;
      break;
    default: break;
  }
}

void CreateBehaviourObjects() {
  int made = 0, wanted = 0;
  // Objects that came to life, by type: a state line for test runs of the
  // game (KEZ_TRACE_PLAYER).
  int alive[MaxBehaviourType + 1] = {};
  for (int i = 0; i < BehaviourList.Count(); ++i) {
    BehaviourBlockData* entry = BehaviourList.At(i);
    if (!PassesDifficulty(entry)) continue;
    // Skipped before wanted is raised, as are objects of the wrong difficulty, so deliberate
    // omissions don't show up as a shortfall in the log below.
    if (Kez.NetworkMode != 0 && !(Kez.StateFlags & NetworkGameHasNpcs) && entry->BehaviourType == 4) continue;
    ++wanted;
    ChooseAlternateLocation(entry);
    StrategyBlock* sb = StrategyBlock_Take();
    // The entry is already counted in wanted but not in made, which is how a failed take reaches
    // the final log line.
    if (!sb) continue;
    StrategyBlock_Clear(sb);
    sb->BehaviourType = entry->BehaviourType;
    sb->ObjectFlags |= ObFlag_Persistent;
    sb->ShapeIndex = entry->ShapeIndex;
    if (entry->NameText) sb->NameText = entry->NameText;
    sb->Name = entry->Name;
    Behaviour_Init(sb, entry->BehaviourType, entry->Template);
    ++made;
    const int type = entry->BehaviourType;
    // A type without an Init function counts as alive even with no data. The range test keeps the
    // index inside the alive array.
    if (type >= 1 && type <= MaxBehaviourType && (sb->DataPtr || !Behaviour_Functions(type).Init)) ++alive[type];
  }
  if (PlayerTraceEnabled)
    for (int type = 1; type <= MaxBehaviourType; ++type)
      if (alive[type]) Log_Printf("OBJECTS: type %d count %d", type, alive[type]);
  // A level with more objects than the pool holds loses the rest; say so.
  if (made < wanted) Log_Printf("LEVEL: %s has %d objects, only %d made", CurrentLevelName, wanted, made);
  // Rolls last for one build only, so building again draws new locations for each group.
  ClearRolls();
}

void DeallocateBehaviourList() {
  // The entries live in the level pool, which goes with the level. Every
  // mission objective belongs to a type-53 entry, so all of them go too
  // (each leaves the objective list as it is deleted).
  while (MissionObjectives.Count() > 0) delete MissionObjectives.First();
  BehaviourList.Empty();
  ClearRolls();
}

int BehaviourList_Count() { return BehaviourList.Count(); }

// Gives null for an index outside the list, negative ones included.
BehaviourBlockData* BehaviourList_At(int index) {
  return index >= 0 && index < BehaviourList.Count() ? BehaviourList.At(index) : nullptr;
}

int LocationGroupRolls_Count() { return LocationGroupRolls.Count(); }
