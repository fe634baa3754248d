#pragma once
// The strategy block pool: every game object is one strategy block, taken
// from a fixed pool of 1000, kept in the active list that every per-frame
// pass walks, named by 8 bytes, and returned at the end of the frame it was
// marked in. The lift carry list keeps copies of the player while a lift
// changes the environment.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "kez/damage.h"
#include "win95/fixed.h"

struct DisplayBlock;
struct DynBlock;
struct MapBlock;
struct Module;
struct MorphControl;

constexpr int MaxStrategyBlocks = 1000;
constexpr int MaxLiftCarry = 20;

// Bits of StrategyBlock::ObjectFlags.
enum : uint32_t {
  ObFlag_DestroyAtFrameEnd = 0x1,
  ObFlag_NoOwnDisplayBlock = 0x2,  // drawn as its module, or has no shape
  ObFlag_Reserved = 0x4,
  ObFlag_Persistent = 0x8,        // a level object: leaves a destroyed name
  ObFlag_DestroyedName = 0x10,    // stands only for its name
  ObFlag_NotOnTracker = 0x20,
};

// One game object.
struct StrategyBlock {
  int32_t BehaviourType;  // 1..70; 0 in a cleared block
  void* DataPtr;          // the type's behaviour data, owned (types 1..3 excepted)
  DisplayBlock* DisplayPtr;
  DynBlock* DynPtr;
  int32_t Integrity;
  DamageState Damage;  // Health, Armour, Status (bit 0 burning), ToughnessFlags
  uint32_t ObjectFlags;
  StrategyBlockName Name;
  Module* AssociatedModule;
  MapBlock* DisplayTemplate;
  MorphControl* MorphCtrl;
  uint8_t NearFarManaged;
  Module* containingModule;
  int32_t ShapeIndex;  // -1 for none
  const char* NameText;  // from level data, not owned
  // The target an NPC's last test-run line named (KEZ_TRACE_PLAYER).
  const StrategyBlock* TracedTarget;
};

extern StrategyBlock* ActiveStrategyBlocks[MaxStrategyBlocks];
extern int NumActiveStrategyBlocks;
// The last run-time name counter handed out.
extern int32_t StrategyBlockNameCounter;

// The pool's records, in pool order (destroyed names are found only here).
StrategyBlock* StrategyBlock_PoolRecord(int index);
// The record's index in the pool; -1 for null or a record not of it.
int StrategyBlock_PoolIndexOf(const StrategyBlock* sb);
// One bit per pool record, or per place in the active list.
constexpr int StrategyBlockWords = (MaxStrategyBlocks + 63) / 64;
// Sets in places the bit of the place in the active list of every pool
// record whose bit records holds (one a list does not hold has none);
// false when the list holds entries not taken from the pool, or was
// written past this file, when places tells nothing.
bool StrategyBlock_ListPlaces(const uint64_t* records, uint64_t* places);
// Counts every record taken into or returned from the active list, so that
// a walk over it can tell whether it changed meanwhile.
extern uint32_t StrategyBlockListChanges;

void StrategyBlock_InitPool();
StrategyBlock* StrategyBlock_Take();
StrategyBlock* StrategyBlock_TakeLinked(Module* module, MapBlock* displayTemplate, DisplayBlock* displayBlock);
void StrategyBlock_Clear(StrategyBlock* sb);
// 0 when done; -1 for none, an empty active list or a block not in it.
int StrategyBlock_Return(StrategyBlock* sb);
void StrategyBlock_MarkDestroyed(StrategyBlock* sb);
void StrategyBlock_RemoveMarked();
void StrategyBlock_DestroyAll();
void StrategyBlock_NewName(StrategyBlock* sb);
StrategyBlock* StrategyBlock_FindByName(const StrategyBlockName& name);
bool StrategyBlockName_IsZero(const StrategyBlockName& name);

// A pass over the active list that stays correct while objects are taken
// and returned during it: every object active when it is reached runs once,
// objects taken during the pass are reached at the end, and an object moved
// into a gap by a return is neither skipped nor run twice.
void StrategyBlock_BeginPass();
StrategyBlock* StrategyBlock_NextInPass();
void StrategyBlock_EndPass();

// The lift carry list (lifts only). A station is a module: its world
// position is the reference point, its extents form the box.
extern StrategyBlock LiftCarryList[MaxLiftCarry];
extern int LiftCarryCount;
void LiftCarry_Clear();
void LiftCarry_Collect(const Module* station);
int LiftCarry_Contains(const StrategyBlock* sb);
void LiftCarry_Turn(const Module* toStation, const Module* fromStation, int quarterTurns);
void LiftCarry_Restore();
