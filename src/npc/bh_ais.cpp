#include "npc/bh_ais.h"

#include "chunkfile/shapechunks.h"
#include "engine/module.h"
#include "npc/bh_marin.h"
#include "npc/bh_ozrak.h"
#include "kez/bh_sentry.h"
#include "npc/bh_vorr.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "win95/mem.h"

AIModule* AIModules;
int NumAIModules;
EntryPointArray* FarLocsTable;
int FarLocsCount;
int RouteSearchNumber;
FarModuleLocList* FarModuleLocs;

void InitFarModuleLocs() {
  // stand-in
}

int Module_CanContainObjects(const Module* module) {
  return module && !(module->Flags & Module_NoContainment) && module->Type != ModuleType_NoObjects;
}

void KillFarModuleLocs() {
  // stand-in: only the entry points the level loader made. By the table's
  // own count: the AI modules may have been counted anew since it was made.
  if (FarLocsTable)
    for (int i = 0; i < FarLocsCount; ++i) FreeMem(FarLocsTable[i].EntryPoints);
  FreeMem(FarLocsTable);
  FarLocsTable = nullptr;
  FarLocsCount = 0;
}

int Npc_TargetNameMatches(const StrategyBlock* sb, const StrategyBlockName& name) {
  return sb && StrategyBlockName_Equal(sb->Name, name) ? 1 : 0;
}

int Npc_TargetStillValid(const StrategyBlock* sb, const StrategyBlockName& name) {
  return Npc_TargetNameMatches(sb, name) && !Object_IsDeadOrDying(sb) ? 1 : 0;
}

int Object_IsDeadOrDying(const StrategyBlock* sb) {
  // stand-in: the queen (5, 11) answers 0 until its behaviour data exists.
  if (!sb) return 0;
  if (sb->ObjectFlags & ObFlag_DestroyAtFrameEnd) return 1;
  switch (sb->BehaviourType) {
    case 1:
    case 2:
    case 3: {
      const auto* p = static_cast<const PlayerStatus*>(sb->DataPtr);
      return p && !(p->Status & PlayerStatus_Alive) ? 1 : 0;
    }
    case 4: {
      const auto* o = static_cast<const OzrakStatus*>(sb->DataPtr);
      return o && o->State == 7 ? 1 : 0;
    }
    case 7: {
      const auto* v = static_cast<const VorrakStatus*>(sb->DataPtr);
      return v && v->State == 4 ? 1 : 0;
    }
    case 9:
    case 10: {
      const auto* m = static_cast<const MarineStatus*>(sb->DataPtr);
      return m && m->State == 7 ? 1 : 0;
    }
    case 19: {
      const auto* gun = static_cast<const SentryGunStatus*>(sb->DataPtr);
      return gun && gun->State == SentryGun_Dead ? 1 : 0;
    }
    case 57:
      return 1;
    default:
      return 0;
  }
}
