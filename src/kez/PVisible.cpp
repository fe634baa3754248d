/*
 * Switches objects between near and far, where a non-null DisplayPtr marks the near state,
 * according to the visibility of the module around them. ObjectVisibility_InitAll sets
 * NearFarManaged and containingModule, and the update pass depends on both. An update finds the
 * module, moves the object back if it has none, then picks MakeNear or MakeFar, which work by
 * behaviour type and may call that type's own handler. The other functions answer box, operate and
 * damage queries over the same strategy blocks.
 */
#include "kez/PVisible.h"

#include <cstdlib>

#include "engine/dblocks.h"
#include "engine/lights.h"
#include "engine/module.h"
#include "engine/view.h"
#include "npc/bh_ais.h"
#include "kez/bh_corpse.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_plift.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "net/netmsg.h"
#include "kez/gameflow_services.h"
#include "kez/los.h"
#include "kez/strategy.h"
#include "net/ghosts.h"

// Shared scratch record: Object_MakeDisplayBlock overwrites its shape, position and orientation on
// each call, and leaves the other fields as they were.
MapBlock NearObjectTemplate;

namespace {

// A missing table or an index out of range reads as 0, the same as an inactive module, so an
// object with no module tends towards far.
uint8_t VisibilityByte(const Module* m) {
  if (!m || !ModuleVisibility || m->Index < 0 || m->Index >= ModuleVisibilityCount) return 0;
  return ModuleVisibility[m->Index];
}

// The box limits are relative to the module's WorldPosition. The sums are 64-bit so that distant
// points or a grown limit cannot wrap. With the module at x 1000 and MaxX 200, a point at x 1240
// gives 240: outside at grow 0, inside at grow 50.
bool BoxHolds(const Module* m, const Vector* p, int32_t grow) {
  const int64_t x = (int64_t)p->x - m->WorldPosition.x, y = (int64_t)p->y - m->WorldPosition.y,
                z = (int64_t)p->z - m->WorldPosition.z;
  return x >= (int64_t)m->MinX - grow && x <= (int64_t)m->MaxX + grow && y >= (int64_t)m->MinY - grow &&
         y <= (int64_t)m->MaxY + grow && z >= (int64_t)m->MinZ - grow && z <= (int64_t)m->MaxZ + grow;
}

bool Takes(const Module* m, const Vector* p, int32_t grow) {
  return m && Module_CanContainObjects(m) && BoxHolds(m, p, grow);
}

// The first match wins, so where boxes overlap the hint is preferred and an object stays in its
// module. A hint that cannot contain objects is skipped together with its visibility list.
Module* FindWithGrowth(const Vector* p, Module* hint, int32_t grow) {
  if (hint && Module_CanContainObjects(hint)) {
    if (BoxHolds(hint, p, grow)) return hint;
    if (hint->VisibilityList)
      for (const VModuleEntry* e = hint->VisibilityList; e->Type != VModuleEntry_End; ++e)
        if (Takes(e->Mod, p, grow)) return e->Mod;
  }
  if (Module** list = CurrentModuleList())
    for (; *list; ++list)
      if (Takes(*list, p, grow)) return *list;
  return nullptr;
}

// The pointer must be cleared with the block, because ObjectVisibility_Update takes a non-null
// DisplayPtr to mean near.
void FreeDisplayBlock(StrategyBlock* sb) {
  DisplayBlock_Free(sb->DisplayPtr);
  sb->DisplayPtr = nullptr;
}

bool PlatformLiftMoving(const StrategyBlock* sb) {
  const auto* lift = static_cast<const PlatformLiftStatus*>(sb->DataPtr);
  return lift && (lift->State == PlatformLift_MovingUp || lift->State == PlatformLift_MovingDown);
}

// Kinds whose near form is only their shape where their DynBlock is.
bool ShapeOnlyType(int type) {
  switch (type) {
    case 16: case 22: case 39: case 46: case 54: case 55: case 58:
      return true;
    default:
      return false;
  }
}

// Type 59 has its block freed here, but comes back through its own handler in MakeNear. A type
// with neither a case nor a handler is left unchanged.
void MakeFar(StrategyBlock* sb) {
  const int t = sb->BehaviourType;
  if (ShapeOnlyType(t) || t == 59 || t == 68)
    FreeDisplayBlock(sb);
  else if (t == 18) {
    // A moving lift keeps its block, so it still counts as near and the next update tries again.
    if (!PlatformLiftMoving(sb)) FreeDisplayBlock(sb);
  } else if (auto f = Behaviour_Functions(t).MakeFar) {
    // NPCs, sentry guns, ghosts and corpses go far through their own row.
    f(sb);
  }
}

void MakeNear(StrategyBlock* sb) {
  const int t = sb->BehaviourType;
  if (ShapeOnlyType(t)) {
    Object_MakeDisplayBlock(sb);
  } else if (t == 68) {
    Object_MakeDisplayBlock(sb);
    // The effect is attached to the display block, so a newly made block needs it again; making
    // the block can fail.
    if (sb->DisplayPtr) FLOW(Light_AddObjectEffect)(sb->DisplayPtr, 4);
  } else if (auto f = Behaviour_Functions(t).MakeNear) {
    f(sb);
  }
}

// DataPtr is read as ghost data only once the type is known to be 40, so the order of the tests
// matters.
bool IsFlareGhost(const StrategyBlock* sb) {
  const auto* ghost = static_cast<const NetGhostData*>(sb->DataPtr);
  return sb->BehaviourType == 40 && ghost && ghost->Kind == 42;
}

}  // namespace

Module* Module_FindContaining(const Vector* point, Module* hint) {
  if (!point) return nullptr;
  // The exact search covers the whole map before any box is grown. A point 30 units outside the
  // hint but inside a neighbour therefore yields the neighbour, not the hint.
  if (Module* m = FindWithGrowth(point, hint, 0)) return m;
  return FindWithGrowth(point, hint, 50);
}

uint8_t Module_VisibilityByte(const Module* module) { return VisibilityByte(module); }

int Module_ContainsPoint(const Module* module, const Vector* point) {
  return module && point && BoxHolds(module, point, 0) ? 1 : 0;
}

int Module_NearlyContainsPoint(const Module* module, const Vector* point) {
  return module && point && BoxHolds(module, point, 50) ? 1 : 0;
}

// Tests the object's position, not its extent, and a point exactly on a face does not count,
// unlike in BoxHolds.
int Trigger_AnyObjectInBox(const Module* module) {
  if (!module) return 0;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const DynBlock* d = ActiveStrategyBlocks[i]->DynPtr;
    if (!d) continue;
    const int64_t x = (int64_t)d->Position.x - module->WorldPosition.x,
                  y = (int64_t)d->Position.y - module->WorldPosition.y,
                  z = (int64_t)d->Position.z - module->WorldPosition.z;
    if (x > module->MinX && x < module->MaxX && y > module->MinY && y < module->MaxY && z > module->MinZ &&
        z < module->MaxZ)
      return 1;
  }
  return 0;
}

bool ObjectVisibility_IsManagedType(const StrategyBlock* sb) {
  switch (sb->BehaviourType) {
    case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11:
    case 18: case 19: case 22: case 39: case 54: case 55: case 59: case 60: case 66: case 68:
      return true;
    case 16:
    case 46:
      return sb->DynPtr != nullptr;
    default:
      return false;
  }
}

// Types 1 and 21 keep whatever flag and module they had. The null hint makes the search start from
// the current map's list instead of a module remembered from before.
void ObjectVisibility_InitAll() {
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (ObjectVisibility_IsManagedType(sb)) {
      sb->NearFarManaged = 1;
      sb->containingModule = sb->DynPtr ? FLOW(Module_FindContaining)(&sb->DynPtr->Position, nullptr) : nullptr;
    } else if (sb->BehaviourType != 1 && sb->BehaviourType != 21) {
      sb->NearFarManaged = 0;
      sb->containingModule = nullptr;
    }
  }
  ObjectVisibility_UpdateAll();
}

void ObjectVisibility_UpdateAll() {
  // An update may destroy or make objects: the count is read again each time.
  for (int i = 0; i < NumActiveStrategyBlocks; ++i)
    if (ActiveStrategyBlocks[i]->NearFarManaged) ObjectVisibility_Update(ActiveStrategyBlocks[i]);
}

// A near object has its module searched again from its position; a far one relies on the stored
// containingModule, so code that moves a far object must keep that field current.
void ObjectVisibility_Update(StrategyBlock* sb) {
  if (!sb || !sb->DynPtr) return;
  if (sb->DisplayPtr) {
    sb->containingModule = FLOW(Module_FindContaining)(&sb->DynPtr->Position, sb->containingModule);
    // Relocation can answer 1 and still leave the module null, for types 40 and 18. The visibility
    // byte then reads 0 and the object goes to MakeFar.
    if (!sb->containingModule && !EmergencyRelocateObject(sb)) return;
    if (sb->BehaviourType == 60) {
      if (!Object_ModuleIsVisible(sb)) FreeDisplayBlock(sb);
      return;
    }
    if (VisibilityByte(sb->containingModule) != 0) return;
    MakeFar(sb);
    return;
  }
  if (!sb->containingModule) {
    if (!EmergencyRelocateObject(sb)) return;
    if (!sb->containingModule) return;  // relocation failed and reported success
  }
  if (sb->BehaviourType == 60) {
    if (Object_ModuleIsVisible(sb)) MakeNear(sb);
    return;
  }
  // This ghost comes near by Object_ModuleIsVisible but goes far by the visibility byte above, so
  // the two directions use different tests.
  if (IsFlareGhost(sb)) {
    if (Object_ModuleIsVisible(sb)) MakeNear(sb);
    return;
  }
  if (sb->BehaviourType == 18) {
    // Matches MakeFar: a moving lift is near whatever its module's visibility, so it does not flip
    // between states on successive updates.
    if (VisibilityByte(sb->containingModule) != 0 || PlatformLiftMoving(sb)) Object_MakeDisplayBlock(sb);
    return;
  }
  if (VisibilityByte(sb->containingModule) != 0) MakeNear(sb);
}

int EmergencyRelocateObject(StrategyBlock* sb) {
  if (!sb) return 0;
  // These types are not moved, and the answer is 1 even without a module, so callers must check
  // containingModule themselves.
  if (sb->BehaviourType == 40 || sb->BehaviourType == 18) return 1;
  DynBlock* d = sb->DynPtr;
  // Types 4 and 9 are sent to an AI module even while they still have a module; other types only
  // when they have none.
  if (d && (!sb->containingModule || sb->BehaviourType == 4 || sb->BehaviourType == 9)) {
    // The nearest AI module out of the player's sight (measured to its
    // stored position, as the far NPC code measures).
    AIModule* best = nullptr;
    int64_t bestDistance = 0;
    for (int i = 0; i < NumAIModules; ++i) {
      AIModule* ai = &AIModules[i];
      Module* m = ai->Modules ? ai->Modules[0] : nullptr;
      if (!m || VisibilityByte(m) != 0) continue;
      const int64_t dx = (int64_t)d->Position.x - ai->Position.x, dy = (int64_t)d->Position.y - ai->Position.y,
                    dz = (int64_t)d->Position.z - ai->Position.z;
      // Squared distance orders candidates as true distance would: offsets 300, 0, 400 give
      // 250000. On a tie the earlier module stays.
      const int64_t dist = dx * dx + dy * dy + dz * dz;
      if (!best || dist < bestDistance) best = ai, bestDistance = dist;
    }
    if (best) {
      // An AI module's position is its master module's place in the world, as
      // the level loader sets it: adding the master's world position again
      // would put the object twice as far from the origin, outside the level.
      d->Position = best->Position;
      // Without this, a later fallback to PrevPosition would take the object back to the place it
      // was just moved from.
      d->PrevPosition = d->Position;
      sb->containingModule = FLOW(Module_FindContaining)(&d->Position, nullptr);
      return sb->containingModule ? 1 : 0;
    }
    if (!sb->containingModule) {
      // Nowhere to go: never left to run with no module.
      StrategyBlock_MarkDestroyed(sb);
      return 0;
    }
  }
  if (!d) {
    if (!sb->containingModule) StrategyBlock_MarkDestroyed(sb);
    return sb->containingModule ? 1 : 0;
  }
  // Reached only when a module is still known: the object steps back to its previous position.
  d->Position = d->PrevPosition;
  return 1;
}

// Call with DisplayPtr null, since an existing block would be overwritten without being freed. On
// failure DisplayPtr is left untouched.
void Object_MakeDisplayBlock(StrategyBlock* sb) {
  if (!sb || !sb->DynPtr) return;
  NearObjectTemplate.ShapeIndex = sb->ShapeIndex;
  NearObjectTemplate.Position = sb->DynPtr->Position;
  NearObjectTemplate.Orientation = sb->DynPtr->Angles;
  // A temporary module wraps the template because MakeModuleObject takes a module. It is gone on
  // return, so the block must not keep it as OwnerModule.
  Module descriptor = {};
  descriptor.Map = &NearObjectTemplate;
  descriptor.WorldPosition = sb->DynPtr->Position;
  DisplayBlock* block = FLOW(MakeModuleObject)(&descriptor);
  if (!block) return;
  sb->DisplayPtr = block;
  block->Strategy = sb;
  block->OwnerModule = nullptr;
  block->Position = sb->DynPtr->Position;
  block->Angles = sb->DynPtr->Angles;
  block->Orientation = sb->DynPtr->Orientation;
}

// Picks the block closest to the view axis, not the nearest in depth: offset (100, 0) scores 10000
// and beats (0, 200) with 40000. On a tie the higher index wins.
DisplayBlock* Player_OperateCandidate() {
  DisplayBlock* winner = nullptr;
  // Above any score the window below allows: 999 squared twice is 1996002, so a lone candidate is
  // always accepted.
  int64_t best = 2000000;
  for (int i = NumOnScreenBlocks - 1; i >= 0; --i) {
    DisplayBlock* b = OnScreenBlocks[i];
    const StrategyBlock* sb = b ? b->Strategy : nullptr;
    if (!sb) continue;
    const int t = sb->BehaviourType;
    if (t != 16 && t != 19 && t != 22 && t != 46) continue;
    const Vector& v = b->ViewPosition;
    if (v.z <= 0 || v.z >= 3000 || std::abs((int64_t)v.x) >= 1000 || std::abs((int64_t)v.y) >= 1000) continue;
    const int64_t d = (int64_t)v.x * v.x + (int64_t)v.y * v.y;
    if (d < best) best = d, winner = b;
  }
  return winner;
}

void Player_OperateInView() {
  DisplayBlock* winner = Player_OperateCandidate();
  if (!winner || !PlayerDisplayBlock) return;
  // The player must see it, and no farther than the operate reach.
  constexpr int32_t OperateSightRange = 10000;
  // The sight test must come first, as the distance check below reads the LosHit it leaves.
  if (!Los_PointSeesObject(winner, PlayerDisplayBlock, &PlayerDisplayBlock->Position)) return;
  if (LosHit.Distance > OperateSightRange) return;
  StrategyBlock* sb = winner->Strategy;
  switch (sb->BehaviourType) {
    case 16:
    case 46:
    case 19:
      // The other machines operate their copy of the switch too.
      if (Kez.NetworkMode != 0) NetMsg_AddOperateSwitch(sb);
      Behaviour_SendRequest(sb, 1, nullptr);
      break;
    case 22:
      Kez.GameMode = 2;
      break;
  }
}

// Ghosts are judged by the kind they stand for, and corpses until their Lifetime runs out. Missing
// type data means not damageable.
int Object_IsDamageable(const StrategyBlock* sb) {
  if (!sb) return 0;
  const int t = sb->BehaviourType;
  // Dead or dying NPCs can still be hit: their corpses-to-be take damage.
  if (t >= 4 && t <= 11) return 1;
  if (t == 40) {
    const auto* ghost = static_cast<const NetGhostData*>(sb->DataPtr);
    if (!ghost) return 0;
    switch (ghost->Kind) {
      case 1: case 2: case 3: case 4: case 27: case 29: case 33: case 34: case 42: case 43: case 44: case 47:
        return 1;
      default:
        return 0;
    }
  }
  if (t == 57) {
    const auto* corpse = static_cast<const CorpseStatus*>(sb->DataPtr);
    return corpse && corpse->Lifetime > 0 ? 1 : 0;
  }
  return 0;
}

void Object_DebugDescribe(const StrategyBlock*) {
  // Descriptions go to the trace print, which prints nothing.
}
