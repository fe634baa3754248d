/*
 * Makes a test object directly from the pools, without running its behaviour's own initialisation.
 */
#include "npc_objects.h"

#include "engine/dblocks.h"
#include "kez/PVisible.h"
#include "kez/dynblocks.h"
#include "kez/strategy.h"

namespace npc_test {

StrategyBlock* MakeTestObject(int type, Vector at, bool near, void* data) {
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) return nullptr;
  sb->BehaviourType = type;
  sb->DataPtr = data;
  sb->ShapeIndex = -1;
  sb->DynPtr = DynBlock_Take(type == 1 ? DynTemplate_Player : DynTemplate_Npc);
  // The previous position and orientation start equal to the current ones, so the object has no
  // apparent movement before its first step. If the pool gives no block, the object is still
  // returned without one.
  if (DynBlock* d = sb->DynPtr) {
    d->Position = d->PrevPosition = at;
    d->Orientation = d->PrevOrientation = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
    d->Angles = d->PrevAngles = {};
  }
  if (DisplayBlock* block = near ? DisplayBlock_Alloc() : nullptr) {
    block->Position = at;
    block->Orientation = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
    block->Strategy = sb;
    sb->DisplayPtr = block;
  }
  sb->containingModule = Module_FindContaining(&at, nullptr);
  return sb;
}

}  // namespace npc_test
