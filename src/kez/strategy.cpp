/*
 * Hands out game object records from a fixed pool and keeps those in use in a dense active list.
 * Taking a record moves it from the free stack to the end of the list; returning one lets the last
 * entry fill its gap, and side arrays indexed by pool place follow each move. Marked objects are
 * destroyed together in a backward walk, while the pass functions let a forward walk survive takes
 * and returns. StrategyBlock_InitPool must run before the first take, because the free stack
 * starts empty. The lift functions copy player records out, turn them between two stations and put
 * them into fresh records.
 */
#include "kez/strategy.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/hmodel_surgery.h"
#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "net/netmsg.h"
#include "win95/logfile.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

StrategyBlock* ActiveStrategyBlocks[MaxStrategyBlocks];
int NumActiveStrategyBlocks;
int32_t StrategyBlockNameCounter;
uint32_t StrategyBlockListChanges;

StrategyBlock LiftCarryList[MaxLiftCarry];
int LiftCarryCount;

namespace {

// The records themselves never move, so a pointer to one stays good while the active list is
// reordered.
StrategyBlock Pool[MaxStrategyBlocks];
StrategyBlock* FreeStack[MaxStrategyBlocks];
int FreeCount;

// The running pass over the active list: the index it has reached, and the
// stamp of the pass each record last ran in.
bool PassActive;
int PassCursor;
// A RanInPass entry of 0 means the record has not run, so a running pass must never carry stamp 0.
uint32_t PassStamp;
uint32_t RanInPass[MaxStrategyBlocks];

// Each pool record's place in the active list, -1 for none; and how many
// of the list's entries were taken from the pool, which is all of them
// unless something else wrote the list.
int16_t ListPlaceOf[MaxStrategyBlocks];
int PoolEntries;
static_assert(MaxStrategyBlocks <= 0x8000);

int PoolIndex(const StrategyBlock* sb) { return static_cast<int>(sb - Pool); }
bool InPool(const StrategyBlock* sb) { return sb >= Pool && sb < Pool + MaxStrategyBlocks; }

void Zero(StrategyBlock* sb) { std::memset(static_cast<void*>(sb), 0, sizeof *sb); }

// Pops a free record, zeroes it and appends it to the active list.
StrategyBlock* TakeFree() {
  if (FreeCount == 0) return nullptr;
  StrategyBlock* sb = FreeStack[--FreeCount];
  // Zeroing on the take, and not on the return, is what keeps fields of the previous object from
  // reaching the next one.
  Zero(sb);
  RanInPass[PoolIndex(sb)] = 0;  // a record taken during a pass runs in it
  ListPlaceOf[PoolIndex(sb)] = int16_t(NumActiveStrategyBlocks);
  ++PoolEntries;
  ActiveStrategyBlocks[NumActiveStrategyBlocks++] = sb;
  ++StrategyBlockListChanges;
  return sb;
}

// Strictly inside a station's box on all three axes.
bool InsideStation(const Vector& p, const Module* m) {
  const Vector& o = m->WorldPosition;
  return o.x + m->MinX < p.x && p.x < o.x + m->MaxX && o.y + m->MinY < p.y && p.y < o.y + m->MaxY &&
         o.z + m->MinZ < p.z && p.z < o.z + m->MaxZ;
}

}  // namespace

StrategyBlock* StrategyBlock_PoolRecord(int index) {
  return index >= 0 && index < MaxStrategyBlocks ? &Pool[index] : nullptr;
}

int StrategyBlock_PoolIndexOf(const StrategyBlock* sb) { return sb && InPool(sb) ? PoolIndex(sb) : -1; }

bool StrategyBlock_ListPlaces(const uint64_t* records, uint64_t* places) {
  std::fill(places, places + StrategyBlockWords, 0);
  if (PoolEntries != NumActiveStrategyBlocks) return false;
  for (int w = 0; w < StrategyBlockWords; ++w)
    for (uint64_t bits = records[w]; bits; bits &= bits - 1) {
      // Record 130 is bit 2 of word 2; if it stands at place 70 of the list, bit 6 of places[1] is
      // set below.
      const int k = w * 64 + std::countr_zero(bits);
      // The 16 words hold 1024 bits for 1000 records, so bits 1000 to 1023 name no record and must
      // not index ListPlaceOf.
      if (k >= MaxStrategyBlocks) return false;
      const int at = ListPlaceOf[k];
      if (at < 0) continue;  // not in the list
      // The counts can still agree after an outside write, so each place is also checked against
      // the list itself.
      if (at >= NumActiveStrategyBlocks || ActiveStrategyBlocks[at] != &Pool[k]) return false;
      places[at / 64] |= uint64_t(1) << (at % 64);
    }
  return true;
}

void StrategyBlock_InitPool() {
  for (int i = 0; i < MaxStrategyBlocks; ++i) {
    // A leftover DestroyedName bit would make StrategyBlock_DestroyAll push a record that this
    // loop has already put on the free stack.
    Pool[i].ObjectFlags &= ~ObFlag_DestroyedName;
    FreeStack[i] = &Pool[i];
    ListPlaceOf[i] = -1;
  }
  FreeCount = MaxStrategyBlocks;
  NumActiveStrategyBlocks = 0;
  PoolEntries = 0;
  ++StrategyBlockListChanges;
  DynBlock_InitPool();
  StrategyBlockNameCounter = 0;
}

StrategyBlock* StrategyBlock_Take() { return TakeFree(); }

// Links are set in both directions, so module and display block can find their object. With an
// empty pool it returns null before touching either of them.
StrategyBlock* StrategyBlock_TakeLinked(Module* module, MapBlock* displayTemplate, DisplayBlock* displayBlock) {
  StrategyBlock* sb = TakeFree();
  if (!sb) return nullptr;
  sb->DisplayTemplate = displayTemplate;
  if (module) {
    sb->AssociatedModule = module;
    module->SBptr = sb;
  }
  if (displayBlock) {
    sb->DisplayPtr = displayBlock;
    displayBlock->Strategy = sb;
  } else {
    sb->ObjectFlags |= ObFlag_NoOwnDisplayBlock;
  }
  return sb;
}

// Detaches the record without freeing anything it pointed to, and leaves its name, DynPtr and
// place in the active list alone. The 0x3F mask covers all six ObFlag bits, Persistent included,
// so a later StrategyBlock_Return gives the record back to the free stack.
void StrategyBlock_Clear(StrategyBlock* sb) {
  if (!sb) return;
  sb->BehaviourType = 0;
  sb->DataPtr = nullptr;
  sb->DisplayPtr = nullptr;
  sb->Integrity = 0;
  sb->Damage.Health = 0;
  sb->Damage.Armour = 0;
  sb->AssociatedModule = nullptr;
  sb->DisplayTemplate = nullptr;
  sb->MorphCtrl = nullptr;
  sb->NearFarManaged = 0;
  sb->containingModule = nullptr;
  sb->ShapeIndex = 0;
  sb->NameText = nullptr;
  sb->TracedTarget = nullptr;
  sb->ObjectFlags &= ~0x3Fu;
  sb->Damage.ToughnessFlags &= ~(0x1Fu | 0x80u);
}

int StrategyBlock_Return(StrategyBlock* sb) {
  if (!sb || NumActiveStrategyBlocks == 0) return -1;
  // A search by address also finds entries that are not pool records, which have no ListPlaceOf.
  int at = 0;
  while (at < NumActiveStrategyBlocks && ActiveStrategyBlocks[at] != sb) ++at;
  if (at == NumActiveStrategyBlocks) return -1;
  // Returning B from A B C D leaves A D C, so the list stays dense but does not keep its order. If
  // the block was itself the last entry, at now equals the new count and no other entry has moved.
  ActiveStrategyBlocks[at] = ActiveStrategyBlocks[--NumActiveStrategyBlocks];
  ActiveStrategyBlocks[NumActiveStrategyBlocks] = nullptr;
  ++StrategyBlockListChanges;
  if (InPool(sb)) ListPlaceOf[PoolIndex(sb)] = -1, --PoolEntries;
  if (const StrategyBlock* moved = ActiveStrategyBlocks[at]; at < NumActiveStrategyBlocks && InPool(moved))
    ListPlaceOf[PoolIndex(moved)] = int16_t(at);
  // The last entry now fills the gap; a running pass looks at the gap again.
  if (PassActive && at < PassCursor) PassCursor = at;
  if (sb->ObjectFlags & ObFlag_Persistent) {
    // The record leaves the active list but not the pool: its name stays readable through
    // StrategyBlock_PoolRecord, and the record cannot be taken again until
    // StrategyBlock_DestroyAll releases it.
    sb->ObjectFlags |= ObFlag_DestroyedName;
  } else {
    std::memset(sb->Name.bytes, 0, sizeof sb->Name.bytes);
    if (InPool(sb) && FreeCount < MaxStrategyBlocks) FreeStack[FreeCount++] = sb;
  }
  return 0;
}

void StrategyBlock_MarkDestroyed(StrategyBlock* sb) {
  if (sb) sb->ObjectFlags |= ObFlag_DestroyAtFrameEnd;
}

void StrategyBlock_RemoveMarked() {
  // Backwards, so the entry a destruction moves into the gap has been seen.
  for (int i = NumActiveStrategyBlocks - 1; i >= 0; --i) {
    // One destruction can shorten the list by more than one entry, which may leave i past the end.
    if (i >= NumActiveStrategyBlocks) continue;
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (sb->ObjectFlags & ObFlag_DestroyAtFrameEnd) {
      StrategyBlock_Destroy(sb);
      continue;
    }
    HModelSection* root = nullptr;
    // A positive loss severs sections and a negative one takes health from them. It is set back to
    // 0 afterwards so that it is applied once.
    Fixed* loss = Behaviour_PendingSectionLoss(sb, &root);
    if (!loss || *loss == 0) continue;
    Fixed value = *loss;
    if (sb->BehaviourType == 57) {
      // The seed travels with the change, so other machines cut the same sections.
      int32_t seed = Random_Next();
      Random_Seed2(static_cast<uint32_t>(seed));
      if (Kez.NetworkMode != 0) FLOW(NetMsg_AddHierarchyChange)(sb, value, seed);
    }
    if (value > 0)
      FLOW(HModel_SeverRandomSections)(sb, root, value);
    else
      FLOW(HModel_ZeroRandomHealth)(root, -value);
    *loss = 0;
  }
}

void StrategyBlock_DestroyAll() {
  // Every object active at the start, once, in the order the list then had.
  StrategyBlock* snapshot[MaxStrategyBlocks];
  int count = NumActiveStrategyBlocks;
  std::memcpy(snapshot, ActiveStrategyBlocks, sizeof(StrategyBlock*) * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // A clean-up may already have destroyed a later entry.
    bool active = false;
    for (int j = 0; j < NumActiveStrategyBlocks && !active; ++j) active = ActiveStrategyBlocks[j] == snapshot[i];
    if (active) StrategyBlock_Destroy(snapshot[i]);
  }
  // Persistent objects destroyed above, or earlier in the level, still hold their records for the
  // name's sake; here these go back to the free stack.
  for (int i = 0; i < MaxStrategyBlocks; ++i) {
    StrategyBlock* sb = &Pool[i];
    if (!(sb->ObjectFlags & ObFlag_DestroyedName)) continue;
    sb->ObjectFlags &= ~(ObFlag_Persistent | ObFlag_DestroyedName);
    std::memset(sb->Name.bytes, 0, sizeof sb->Name.bytes);
    if (FreeCount < MaxStrategyBlocks) FreeStack[FreeCount++] = sb;
  }
}

// Bytes 4 to 6 hold the counter, lowest byte first, and byte 7 the owner; bytes 0 to 3 stay as
// they are. Counter 0x000102 gives 02 01 00. The counter wraps to 1 and not 0 at 24 bits, since
// the loop's fourth byte is overwritten by the owner.
void StrategyBlock_NewName(StrategyBlock* sb) {
  if (!sb) return;
  if (++StrategyBlockNameCounter > 0xFFFFFF) StrategyBlockNameCounter = 1;
  uint32_t c = static_cast<uint32_t>(StrategyBlockNameCounter);
  for (int i = 0; i < 4; ++i) sb->Name.bytes[4 + i] = static_cast<char>(c >> (8 * i));
  // Owner 1 is single player and network players start from 10 plus their slot, so machines
  // counting separately do not hand out the same name.
  int owner = Kez.NetworkMode == 0 ? 1 : 10 + Multiplayer_FindSlotById(LocalDPID);
  sb->Name.bytes[7] = static_cast<char>(owner);
}

bool StrategyBlockName_IsZero(const StrategyBlockName& name) {
  for (char b : name.bytes)
    if (b) return false;
  return true;
}

StrategyBlock* StrategyBlock_FindByName(const StrategyBlockName& name) {
  // Unnamed blocks all share the zero name, so a search for it would return an arbitrary one of
  // them.
  if (StrategyBlockName_IsZero(name)) return nullptr;
  for (int i = NumActiveStrategyBlocks - 1; i >= 0; --i)
    if (StrategyBlockName_Equal(ActiveStrategyBlocks[i]->Name, name)) return ActiveStrategyBlocks[i];
  return nullptr;
}

// ------------------------------------------------------------------ passes

void StrategyBlock_BeginPass() {
  PassActive = true;
  PassCursor = 0;
  // After a wrap, old stamps could equal a new one and make records look as if they had run, so
  // all are wiped and counting restarts at 1.
  if (++PassStamp == 0) {
    std::memset(RanInPass, 0, sizeof RanInPass);
    PassStamp = 1;
  }
}

// The cursor stays on the entry handed out, and the next call steps over it by its stamp. If B of
// A B C D is returned while it runs, D drops into place 1 and is handed out next. If A is returned
// instead, StrategyBlock_Return pulls the cursor back to 0, D runs, B is skipped as done and C
// follows.
StrategyBlock* StrategyBlock_NextInPass() {
  while (PassCursor < NumActiveStrategyBlocks) {
    StrategyBlock* sb = ActiveStrategyBlocks[PassCursor];
    uint32_t& ran = RanInPass[PoolIndex(sb)];
    if (ran == PassStamp) {
      ++PassCursor;
      continue;
    }
    ran = PassStamp;
    return sb;
  }
  return nullptr;
}

void StrategyBlock_EndPass() { PassActive = false; }

// --------------------------------------------------------------- lift carry

void LiftCarry_Clear() { LiftCarryCount = 0; }

// Appends to the list without emptying it, so LiftCarry_Clear has to come first for a new ride.
// Each entry is a copy of the record, but its DynPtr still points at the original dynamics block.
void LiftCarry_Collect(const Module* station) {
  if (!station) return;
  for (int i = 0; i < NumActiveStrategyBlocks && LiftCarryCount < MaxLiftCarry; ++i) {
    const StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (sb->DynPtr && sb->BehaviourType == 1 && InsideStation(sb->DynPtr->Position, station))
      LiftCarryList[LiftCarryCount++] = *sb;
  }
}

int LiftCarry_Contains(const StrategyBlock* sb) {
  if (LiftCarryCount == 0 || !sb) return 0;
  bool player = sb->BehaviourType >= 1 && sb->BehaviourType <= 3;
  // Objects other than players need a real name, or any unnamed one would match an unnamed copy.
  if (!player && StrategyBlockName_IsZero(sb->Name)) return 0;
  for (int i = 0; i < LiftCarryCount; ++i)
    if (StrategyBlockName_Equal(LiftCarryList[i].Name, sb->Name)) return 1;
  return 0;
}

void LiftCarry_Turn(const Module* toStation, const Module* fromStation, int quarterTurns) {
  if (!toStation || !fromStation) return;
  // A full circle is 4096 units, so one quarter turn is 1024 and -1 becomes 3072 after the mask.
  Angle a = (quarterTurns * 1024) & 4095;
  Fixed s = SineTable[a], c = CosineTable[a];
  const Matrix turn = {c, 0, -s, 0, ONE_FIXED, 0, s, 0, c};
  for (int i = 0; i < LiftCarryCount; ++i) {
    DynBlock* dyn = LiftCarryList[i].DynPtr;
    if (!dyn) continue;
    Vector offset;
    // The offset must be taken before Position is overwritten below. It is turned about the
    // vertical axis and added to the new station, so the object keeps its height and its place
    // relative to the lift.
    Vector_Sub(&dyn->Position, &fromStation->WorldPosition, &offset);
    Vector_Rotate(&offset, &turn);
    // The object's axes turn with its offset: Orientation x turn.
    Matrix_Multiply(&turn, &dyn->Orientation, &dyn->Orientation);
    Matrix_ToEuler(&dyn->Orientation, &dyn->Angles);
    dyn->Position = toStation->WorldPosition;
    Vector_Add(&offset, &dyn->Position);
  }
}

void LiftCarry_Restore() {
  for (int i = 0; i < LiftCarryCount; ++i) {
    // The assignment below overwrites the whole record, but its list place and pass stamp live in
    // side arrays and stay valid.
    StrategyBlock* sb = TakeFree();
    if (!sb) {
      Log_Printf("WARNING: lift carry: no free strategy block for %d of %d carried objects", LiftCarryCount - i,
                 LiftCarryCount);
      return;
    }
    *sb = LiftCarryList[i];
    if (sb->BehaviourType != 1) continue;
    DynBlock* dyn = sb->DynPtr;
    if (PlayerDisplayBlock) {
      sb->DisplayPtr = PlayerDisplayBlock;
      PlayerDisplayBlock->Strategy = sb;
      if (dyn) {
        PlayerDisplayBlock->Position = dyn->Position;
        PlayerDisplayBlock->Angles = dyn->Angles;
        PlayerDisplayBlock->Orientation = dyn->Orientation;
      }
    }
    if (dyn) {
      // With previous and current state equal, the jump between stations does not count as
      // movement, and the object starts at rest.
      dyn->PrevPosition = dyn->Position;
      dyn->PrevAngles = dyn->Angles;
      dyn->PrevOrientation = dyn->Orientation;
      dyn->Velocity = dyn->Impulse = dyn->Spin = dyn->SpinImpulse = Vector{0, 0, 0};
    }
  }
}
