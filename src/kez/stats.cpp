/*
 * Sorts living and dead victims into ten kinds and keeps the counters of the current level in the
 * one global LevelStats record. The counting functions do nothing unless the player is alive;
 * those that take a victim turn its strategy block into a kind through LiveKind or DeadKind, and a
 * negative kind is dropped. The behaviour type decides how DataPtr is cast, so a block's type and
 * data must agree. Amounts go through Add, which saturates, except for cloaked seconds and
 * minutes, which carry upwards. Resetting clears the record together with the play clock, and
 * saving and loading visit the fields through one shared walk.
 */
#include "kez/stats.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "kez/bh_corpse.h"
#include "kez/bh_debris.h"
#include "npc/npc_access.h"
#include "kez/bh_projectile.h"
#include "kez/gameflow.h"
#include "kez/hmodel.h"
#include "npc/marine_weapons.h"
#include "kez/player.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "net/ghosts.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"

LevelStatsRecord LevelStats;

namespace {

bool Counting() { return Player_IsAlive() != 0; }

int OzrakKind(int32_t subKind) {
  switch (subKind) {
    case 1:
      return StatKind_Vorrozrak;
    case 2:
      return StatKind_Warden;
    default:
      return StatKind_Ozrak;
  }
}

// Android wins over military, so a weapon row with both flags counts as an android.
int HumanKind(bool android, bool military) {
  if (android) return StatKind_Android;
  return military ? StatKind_Marine : StatKind_Civilian;
}

uint32_t WeaponFlags(const MarineWeapon* weapon) { return weapon ? weapon->Flags : 0; }

// The kind of a live NPC by its behaviour type; -1 for one not counted.
int LiveKind(const StrategyBlock* sb) {
  switch (sb->BehaviourType) {
    case 4: {
      return OzrakKind(Npc_OzrakKind(sb));
    }
    case 5:
      return StatKind_Queen;
    case 6:
      return StatKind_Clutcher;
    case 7:
      return StatKind_Vorrak;
    case 8:
      return StatKind_Mekrax;
    case 9:
    case 10: {
      // Types 9 and 10 are one human NPC with one data block and one damage
      // handler (the marine's): its weapon row, not its type, says soldier,
      // civilian or android, and both count by that row.
      const uint32_t flags = WeaponFlags(Npc_MarineWeapon(sb));
      return HumanKind(flags & MarineWeaponFlag_Android, flags & MarineWeaponFlag_Military);
    }
    default:
      // Not 0, which is StatKind_Clutcher; callers test for a negative kind.
      return -1;
  }
}

// The kind a dead body was, from the code its corpse, fragment, impaled
// piece or corpse ghost keeps: 1..3 a player's body (marine, Vorrak, Ozrak),
// else the behaviour type of the NPC it was. A human piece that kept no
// military mark (a ghost's, or one made before pieces kept it) counts as a
// civilian.
int BodyKind(int32_t code, int32_t subKind, bool android, bool military) {
  // Queen (5) and clutcher (6) have no case, so their bodies give -1.
  switch (code) {
    case 1:
      return StatKind_Marine;
    case 2:
    case 7:
      return StatKind_Vorrak;
    case 3:
      return StatKind_Ozrak;
    case 4:
      return OzrakKind(subKind);
    case 8:
      return StatKind_Mekrax;
    case 9:
    case 10:
      return HumanKind(android, military);
    default:
      return -1;
  }
}

// The kind of a corpse (57), model fragment (23), impaled piece (32) or
// corpse ghost (40 of ghost kind 57); -1 for anything else.
int DeadKind(const StrategyBlock* sb) {
  if (!sb->DataPtr) return -1;
  switch (sb->BehaviourType) {
    case 57: {
      const auto* c = static_cast<const CorpseStatus*>(sb->DataPtr);
      const uint32_t flags = WeaponFlags(c->Weapon);
      return BodyKind(c->Kind, c->SubKind, c->Synthetic || (flags & MarineWeaponFlag_Android),
                      flags & MarineWeaponFlag_Military);
    }
    case 23: {
      const auto* f = static_cast<const ModelFragmentStatus*>(sb->DataPtr);
      // OwnerWord is compared with StatKind values; a human fragment with 0 there and no Synthetic
      // mark counts as a civilian.
      return BodyKind(f->OwnerKind, f->OwnerSubKind, f->Synthetic || f->OwnerWord == StatKind_Android,
                      f->OwnerWord == StatKind_Marine);
    }
    case 32: {
      const auto* s = static_cast<const SpearData*>(sb->DataPtr);
      return BodyKind(s->SourceType, s->SourceKind, s->Android, s->Flags & SpearFlag_Military);
    }
    case 40: {
      const auto* g = static_cast<const NetGhostData*>(sb->DataPtr);
      if (g->Kind != GhostKind_Corpse) return -1;
      // Mind the order: SubKind2 is the body code and SubKind1 the Ozrak variant.
      return BodyKind(g->SubKind2, g->SubKind1, false, false);
    }
    default:
      return -1;
  }
}

// Adds to a counter, holding it at the ends of int32 instead of wrapping.
void Add(int32_t& counter, int64_t amount) {
  // For example, 2147483640 + 10 gives 2147483647.
  counter = (int32_t)std::clamp<int64_t>((int64_t)counter + amount, INT32_MIN, INT32_MAX);
}

bool IsHead(const HModelSection* section) {
  return section && section->Template && section->Template->SectionName &&
         strcasecmp(section->Template->SectionName, "head") == 0;
}

bool ValidSlot(int slot) { return slot >= 0 && slot < 11; }

// Every field of the record in its saved order.
template <class Visit>
void ForEachField(LevelStatsRecord& s, Visit visit) {
  // Saving and loading share this walk, so they cannot disagree on the order. The 5 x 10, 3 x 11,
  // 6 and 8 fields make 97 values of 4 bytes, or 388; moving one here changes what an existing
  // save block means.
  for (auto* array : {s.Kills, s.HeadShots, s.HeadsTaken, s.Bites, s.CorpseBites})
    for (int i = 0; i < 10; ++i) visit(array[i]);
  for (auto* array : {s.WeaponTime, s.Shots, s.Hits})
    for (int i = 0; i < 11; ++i) visit(array[i]);
  for (int32_t& v : s.VisionTime) visit(v);
  for (int32_t* v : {&s.TimesSpotted, &s.CloakSeconds, &s.CloakMinutes, &s.CloakHours, &s.ChargeUsed,
                     &s.HealthDamageTaken, &s.ArmourDamageTaken, &s.Distance})
    visit(*v);
}

}  // namespace

int LevelStats_HumanKindOf(const StrategyBlock* sb) {
  if (!sb) return 0;
  int kind = -1;
  switch (sb->BehaviourType) {
    case 9:
    case 10:
      kind = LiveKind(sb);
      break;
    case 23:
    case 32:
    case 57:
      kind = DeadKind(sb);
      break;
    default:
      break;
  }
  // The human kinds are 7 to 9, so 0 is free to mean none here, although elsewhere it is the
  // clutcher's kind. A -1 or the kind of another body also ends as 0.
  return kind == StatKind_Marine || kind == StatKind_Civilian || kind == StatKind_Android ? kind : 0;
}

void LevelStats_Reset() {
  std::memset(&LevelStats, 0, sizeof LevelStats);
  // The clock goes back with the counters because the page divides the distance by the play time.
  Kez.PlayHours = 0;
  Kez.PlayMinutes = 0;
  Kez.PlaySeconds = 0;
}

void LevelStats_CountKill(StrategyBlock* sb, HModelSection* section) {
  if (!sb || !Counting()) return;
  const int kind = LiveKind(sb);
  if (kind < 0) return;
  const int type = sb->BehaviourType;
  const int species = Kez.PlayerSpecies;
  // The pairs are Ozrak 4 with species 2, human 9 or 10 with species 0, and Vorrak 7 with species
  // 1.
  if ((type == 4 && species == 2) || ((type == 9 || type == 10) && species == 0) || (type == 7 && species == 1))
    return;
  Add(LevelStats.Kills[kind], 1);
  // The variants share one entry: a Warden struck in the head adds to Kills[2] but to
  // HeadShots[1].
  if (type == 4 && IsHead(section)) Add(LevelStats.HeadShots[StatKind_Ozrak], 1);
}

void LevelStats_CountBite(StrategyBlock* sb) {
  if (!sb || !Counting()) return;
  if (sb->BehaviourType == 57 || sb->BehaviourType == 40) {
    if (sb->BehaviourType == 40) {
      const auto* g = static_cast<const NetGhostData*>(sb->DataPtr);
      if (!g) return;
      static const int playerKinds[4] = {-1, StatKind_Marine, StatKind_Vorrak, StatKind_Ozrak};
      if (NetGhost_IsPlayerKind(g->Kind)) {
        // The lookup relies on NetGhost_IsPlayerKind taking only 1 to 3: entry 0 is no counter and
        // the table ends at 3. A player's ghost counts as a live bite, not a corpse bite.
        Add(LevelStats.Bites[playerKinds[g->Kind]], 1);
        return;
      }
    }
    const int kind = DeadKind(sb);
    if (kind >= 0) Add(LevelStats.CorpseBites[kind], 1);
    return;
  }
  const int kind = LiveKind(sb);
  if (kind >= 0) Add(LevelStats.Bites[kind], 1);
}

void LevelStats_CountHeadTaken(StrategyBlock* sb) {
  if (!sb || !Counting()) return;
  const int kind = DeadKind(sb);
  if (kind >= 0) Add(LevelStats.HeadsTaken[kind], 1);
}

void LevelStats_AddWeaponTime(int slot) {
  if (ValidSlot(slot) && Counting()) Add(LevelStats.WeaponTime[slot], FrameTime);
}

void LevelStats_AddShots(int slot, int rounds) {
  if (ValidSlot(slot) && Counting()) Add(LevelStats.Shots[slot], rounds);
}

void LevelStats_AddHits(int slot, int hits) {
  if (ValidSlot(slot) && Counting()) Add(LevelStats.Hits[slot], hits);
}

void LevelStats_AddVisionTime(int mode) {
  if (mode >= 0 && mode < 6 && Counting()) Add(LevelStats.VisionTime[mode], FrameTime);
}

void LevelStats_CountSpotted() {
  if (Counting()) Add(LevelStats.TimesSpotted, 1);
}

void LevelStats_TickCloakTime() {
  if (!Counting()) return;
  LevelStats.CloakSeconds += FrameTime;
  // One subtraction is enough for a frame shorter than a minute: 59.9 s plus 0.2 s leaves 0.1 s
  // and one more minute. Seconds and minutes are carried at 60, so only the hours need the clamp.
  if (LevelStats.CloakSeconds >= 60 * ONE_FIXED) {
    LevelStats.CloakSeconds -= 60 * ONE_FIXED;
    if (++LevelStats.CloakMinutes >= 60) {
      LevelStats.CloakMinutes -= 60;
      Add(LevelStats.CloakHours, 1);
    }
  }
}

void LevelStats_AddChargeUsed(Fixed charge) {
  if (Counting()) Add(LevelStats.ChargeUsed, charge);
}

void LevelStats_AddDamageTaken(Fixed health, Fixed armour) {
  if (!Counting()) return;
  Add(LevelStats.HealthDamageTaken, health);
  Add(LevelStats.ArmourDamageTaken, armour);
}

void LevelStats_AddDistance(int32_t speed, Fixed time) {
  // The product is taken in 64 bits before the 16.16 shift: speed 9000 for half a second (32768)
  // adds 4500.
  if (Counting()) Add(LevelStats.Distance, (static_cast<int64_t>(speed) * time) >> 16);
}

void LevelStats_DebugSpotted() { TracePrint("Spotted %d of %d\n", LevelStats.TimesSpotted, 256); }

void LevelStats_Write(SaveWriter& w) {
  ForEachField(LevelStats, [&w](int32_t& v) { w.I32(v); });
}

void LevelStats_Read(SaveReader& r) {
  ForEachField(LevelStats, [&r](int32_t& v) { v = r.I32(); });
}
