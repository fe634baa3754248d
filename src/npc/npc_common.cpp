#include "npc/npc_common.h"

#include <cstdio>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/bh_sentry.h"
#include "kez/dynblocks.h"
#include "kez/los.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "npc/bh_marin.h"
#include "npc/bh_ozrak.h"
#include "npc/bh_vorr.h"
#include "win95/logfile.h"

namespace {

constexpr int32_t SightRange = 50000;
constexpr int32_t EyeHeight = 1500;

}  // namespace

const NpcMoveData NpcMoveTable[NpcMoveRows] = {
    {0, 1500, 1500},   {1, 1500, 1500},   {2, 4000, 4000}, {3, 10000, 10000},
    {4, 1500, 1500},   {5, 1500, 1500},   {6, 4000, 4000}, {7, 10000, 10000},
    {8, 8000, 10000},  {9, 3000, 3000},   {10, 1000, 1000}, {11, 0, 0},
};

const NpcMoveData* NpcMove_GetRow(int id) {
  if (id < 0) return nullptr;
  for (const NpcMoveData& row : NpcMoveTable) {
    if (row.Id == 11) break;
    if (row.Id == id) return &row;
  }
  return nullptr;
}

Fixed Npc_SpeedFactor(int type) {
  int s;
  switch (type) {
    case 4:
    case 5:
    case 6:
    case 11:
      s = EnemySpeedOzrak;
      break;
    case 9:
      s = EnemySpeedMarine;
      break;
    case 7:
      s = EnemySpeedVorrak;
      break;
    default:
      return ONE_FIXED;
  }
  if (s >= 10) return ONE_FIXED;
  if (s <= 0) return 0;
  return s * ONE_FIXED / 10;
}

int Npc_TargetVisible(StrategyBlock* viewer, StrategyBlock* target) {
  // stand-in: the sentry gun's cone only; the other kinds' cones and eye
  // sections come with their own behaviours.
  if (!viewer || !target || !viewer->containingModule || !target->containingModule) return 0;
  if (!viewer->DisplayPtr || !target->DisplayPtr)
    return target->containingModule == viewer->containingModule ||
           Module_InVisibilityList(viewer->containingModule, target->containingModule);
  const DynBlock* eye = viewer->DynPtr;
  if (!eye) return 0;
  Vector aim;
  Target_PointOfStrategyBlock(target, &aim);
  if (viewer->BehaviourType == 19) {
    Vector v = {eye->Position.x - aim.x, eye->Position.y - aim.y, eye->Position.z - aim.z};
    Matrix toEye = eye->Orientation;
    Matrix_Transpose(&toEye);
    Vector_Rotate(&v, &toEye);
    if (!SentryGun_InViewCone(&v)) return 0;
  }
  Vector start = {0, -EyeHeight, 0};
  Vector_Rotate(&start, &eye->Orientation);
  Vector_Add(&eye->Position, &start);
  if (Vector_Distance(&start, &aim) > SightRange) return 0;
  return Los_PointSeesObject(target->DisplayPtr, viewer->DisplayPtr, &start);
}

void Npc_TargetPointOf(StrategyBlock* target, Vector* out) {
  // stand-in
  if (target && target->DynPtr) *out = target->DynPtr->Position;
}

void Npc_TargetPointViaModules(StrategyBlock* npc, StrategyBlock* target, Vector* out, int* lowPassage,
                               int ozrakOnlyAllowed) {
  // stand-in
  if (lowPassage) *lowPassage = 0;
  if (target) Target_PointOfStrategyBlock(target, out);
}

int Npc_TurnToFace(StrategyBlock* npc, const Vector* direction, int32_t rate, const Vector* pivot) {
  // stand-in
  return 1;
}

int NpcMovement_SetVelocity(StrategyBlock* npc, const Vector* direction, int32_t speed) {
  // stand-in
  return 1;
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

int Npc_TargetNameMatches(const StrategyBlock* sb, const StrategyBlockName& name) {
  return sb && StrategyBlockName_Equal(sb->Name, name) ? 1 : 0;
}

int Npc_TargetStillValid(const StrategyBlock* sb, const StrategyBlockName& name) {
  return Npc_TargetNameMatches(sb, name) && !Object_IsDeadOrDying(sb) ? 1 : 0;
}

void NpcWeapon_FireRay(StrategyBlock* shooter, const Vector* origin, const Vector* direction, int ammo, int rounds,
                       int spread) {
  // stand-in
}

void Speargun_FireShot(StrategyBlock* shooter, const Vector* origin, const Vector* direction, int ammo,
                       int multiplier, int spread) {
  // stand-in
}

int NpcWeapon_LineOfFireClear(StrategyBlock* shooter, StrategyBlock* target, const Vector* origin,
                              const Vector* direction, int ammo, int rounds, int32_t distance) {
  // stand-in
  return 1;
}

void NpcWeapon_SpreadAim(StrategyBlock* shooter, StrategyBlock* target, const Vector* origin, const Matrix* gun,
                         int ammo, int rounds) {
  // stand-in
}

namespace {

const char* KindName(int type) {
  switch (type) {
    case 4: return "ozrak";
    case 5: return "queen";
    case 6: return "clutcher";
    case 7: return "vorrak";
    case 8: return "mekrax";
    case 9: return "marine";
    case 10: return "civilian";
    default: return "npc";
  }
}

void Trace(const StrategyBlock* sb, const char* what, int value) {
  if (!PlayerTraceEnabled || !sb) return;
  char name[17];
  if (sb->NameText) {
    std::snprintf(name, sizeof name, "%s", sb->NameText);
  } else {
    for (int i = 0; i < 8; ++i) std::snprintf(name + 2 * i, 3, "%02x", (unsigned char)sb->Name.bytes[i]);
  }
  if (value < 0)
    Log_Printf("NPC: %s %s %s", KindName(sb->BehaviourType), name, what);
  else
    Log_Printf("NPC: %s %s %s %d", KindName(sb->BehaviourType), name, what, value);
}

}  // namespace

void Npc_TraceState(const StrategyBlock* sb, int state) { Trace(sb, "state", state < 0 ? 0 : state); }

void Npc_TraceDeath(const StrategyBlock* sb) { Trace(sb, "dies", -1); }
