/*
 * Routes work on game objects to the code for their behaviour type through one table of handler
 * rows, and handles building and tearing down objects. BehaviourTable_Reset fills the table,
 * Behaviour_Functions reads a row, and the set-up, frame, request and destruction calls run
 * whichever handler the row holds. A frame pass walks the active objects with the block grid open,
 * and each object's step may run on a scaled FrameTime. Fired objects are spawned here from one
 * shared template, while animated-texture objects have their own set-up path instead of an Init
 * row.
 */
#include "kez/bh_dispatch.h"

#include <cstring>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/lights.h"
#include "engine/module.h"
#include "engine/shapeanim.h"
#include "engine/shapelist.h"
#include "kez/bh_corpse.h"
#include "kez/bh_debris.h"
#include "kez/bh_door.h"
#include "kez/bh_hazard.h"
#include "kez/bh_inanimate.h"
#include "kez/bh_lift.h"
#include "kez/bh_light.h"
#include "kez/bh_pargen.h"
#include "kez/bh_plift.h"
#include "kez/bh_projectile.h"
#include "kez/bh_sentry.h"
#include "kez/bh_sound.h"
#include "kez/bh_switch.h"
#include "kez/bh_track.h"
#include "kez/blockgrid.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/grapple.h"
#include "kez/gameflow_services.h"
#include "kez/mission.h"
#include "kez/player.h"
#include "kez/win95/objsetup.h"
#include "net/ghosts.h"
#include "npc/npc_common.h"
#include "npc/npc_rows.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "win95/gamefiles.h"
#include "win95/mem.h"
#include "win95/random.h"

// Indexed directly by behaviour type, hence the extra slot; Behaviour_Functions does not hand out
// row 0.
BehaviourFunctions BehaviourTable[MaxBehaviourType + 1];
// Shared by all spawns: FiredObject_Spawn overwrites its shape and position each time, so nothing
// in it holds from one shot to the next.
MapBlock ProjectileTemplate;

// Each Id equals its row number. Rows 12 to 26 must stay in consecutive groups of three, because
// Toughness_PlayerRow computes its result by arithmetic rather than by searching.
const ToughnessRecord ToughnessTable[NumToughnessRecords] = {
    {0, 20, 0, 0, 0x20},      {1, 5, 0, 0, 0x71},       {2, 15, 0, 0, 0x31},     {3, 30, 5, 0, 0x39},
    {4, 750, 120, 0, 0x01},   {5, 25, 8, 0, 0x20},      {6, 200, 40, 0, 0x39},   {7, 40, 10, 0, 0x20},
    {8, 450, 200, 0, 0x20},   {9, 150, 60, 0, 0x39},    {10, 4000, 1000, 0, 0x29}, {11, 10, 2, 0, 0x2b},
    {12, 90, 30, 0, 0x31},    {13, 100, 20, 0, 0x21},   {14, 450, 0, 0, 0x21},   {15, 90, 30, 0, 0x31},
    {16, 100, 20, 0, 0x20},   {17, 450, 0, 0, 0x20},    {18, 90, 30, 0, 0x31},   {19, 100, 20, 0, 0x20},
    {20, 450, 0, 0, 0x20},    {21, 30, 5, 0, 0x39},     {22, 25, 8, 0, 0x20},    {23, 450, 200, 0, 0x20},
    {24, 180, 30, 0, 0x21},   {25, 50, 50, 0, 0x20},    {26, 40, 8, 0, 0x20},
};

namespace {

// Stands in for types outside the table, so callers only have to test the handler they want, not
// the row.
const BehaviourFunctions NoFunctions = {};

// ------------------------------------------------ animated-texture shapes (15)

}  // namespace

// One texture-animation block for every polygon of the shape that carries
// the animated-texture flag, each filled from its first sequence; short when
// the pool runs out.
Module* FindModuleByLabel(const uint8_t* label) {
  // A copy: the lookup writes a pointer over the label, and a restart
  // builds the object again from the same template.
  uint8_t slot[8] = {};
  // Only the four label bytes are copied in, but the slot has eight so that a 64-bit pointer also
  // fits when the lookup writes it there.
  std::memcpy(slot, label, 4);
  FindModuleByName(slot, CurrentModuleList());
  Module* module;
  // A byte array promises neither the alignment nor the type of a pointer, so the result is copied
  // out instead of being read through a cast.
  std::memcpy(&module, slot, sizeof module);
  return module;
}

// Ties object and module to each other and makes the module's map block the display template. With
// no matching module it returns null and leaves the object unchanged.
Module* LinkModuleObject(StrategyBlock* sb, const uint8_t* label) {
  Module* module = FindModuleByLabel(label);
  if (!module) return nullptr;
  sb->AssociatedModule = module;
  module->SBptr = sb;
  sb->ObjectFlags |= ObFlag_NoOwnDisplayBlock;
  sb->DisplayTemplate = module->Map;
  return module;
}

// The list belongs to the caller, who gives it back through FreeTxAnimList. Null can mean a
// missing shape, a shape with no flagged polygon, or a pool that was empty at the first one.
TxAnimBlock* MakeTxAnimList(int shapeIndex) {
  const shapeheader* shape = GetShapeListEntry(shapeIndex);
  if (!shape || !shape->Items) return nullptr;
  TxAnimBlock* first = nullptr;
  // Points at the link to fill next, so the first block needs no special case and polygon order is
  // kept: with polygons 1 and 3 flagged, the list runs 1, then 3.
  TxAnimBlock** link = &first;
  for (int i = 0; i < shape->NumItems; ++i) {
    if (!shape->Items[i] || !(shape->Items[i]->PolyFlags & PolyFlag_TxAnim)) continue;
    TxAnimBlock* block = TxAnimBlock_Alloc();
    if (!block) {
      AllocationFailed = 1;
      break;
    }
    block->PolygonIndex = i;
    block->SequenceIndex = 0;
    // Keeps the address of the header's field, not a copy of its value, so the header has to
    // outlive the block.
    if (TxAnimHeader* header = GetTextureAnimationHeader(shapeIndex, i)) block->CurrentSequence = &header->CurrentSequence;
    block->Sequence = TxAnimBlock_InitFromShape(block, shapeIndex);
    *link = block;
    link = &block->Next;
  }
  return first;
}

void FreeTxAnimList(TxAnimBlock* list) {
  while (list) {
    // The link is read before the block goes back to the pool, after which its contents can no
    // longer be relied on.
    TxAnimBlock* next = list->Next;
    TxAnimBlock_Free(list);
    list = next;
  }
}

namespace {

// Attaches its data to the object itself, unlike the Init handlers, whose result Behaviour_Init
// stores. The module link is optional, and an object without one still gets its animation list and
// name.
void AnimatedShape_Init(StrategyBlock* sb, const AnimatedShapeTemplate* t) {
  auto* data = static_cast<AnimatedShapeData*>(AllocMem(sizeof(AnimatedShapeData)));
  if (!data) {
    AllocationFailed = 1;
    return;
  }
  data->BehaviourType = 15;
  sb->DataPtr = data;
  if (!t) return;
  data->TxAnimList = MakeTxAnimList(t->TxAnimSlot);
  sb->Name = t->OwnName;
  uint8_t none[4] = {};
  if (std::memcmp(t->ModuleSlot, none, 4) == 0) return;
  LinkModuleObject(sb, t->ModuleSlot);
}

// Checked every frame because a display block may be attached after set-up. One that already has
// animations is left alone.
void AnimatedShape_Frame(StrategyBlock* sb) {
  auto* data = static_cast<AnimatedShapeData*>(sb->DataPtr);
  if (sb->DisplayPtr && data && data->TxAnimList && !sb->DisplayPtr->TxAnims) sb->DisplayPtr->TxAnims = data->TxAnimList;
}

// Gives back only the list; StrategyBlock_Destroy frees the data block itself right after this
// handler.
void AnimatedShape_Destroy(StrategyBlock* sb) {
  if (auto* data = static_cast<AnimatedShapeData*>(sb->DataPtr)) {
    FreeTxAnimList(data->TxAnimList);
    data->TxAnimList = nullptr;
  }
}

const BehaviourFunctions AnimatedShapeBehaviour = {
    .Frame = AnimatedShape_Frame,
    .Destroy = AnimatedShape_Destroy,
};

// Types 16 and 46 may exist without a shape (index -1) and then take no dynamics block; the other
// listed types take one regardless.
bool TakesStaticDynBlock(const StrategyBlock* sb, int type) {
  switch (type) {
    case 16:
    case 46:
      return sb->ShapeIndex != -1;
    case 22:
    case 54:
    case 55:
    case 59:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Clears every row first, so it can be called again. Order matters: the two fill functions receive
// the whole table, so a row they write replaces an earlier assignment and can be replaced by a
// later one.
void BehaviourTable_Reset() {
  for (BehaviourFunctions& row : BehaviourTable) row = NoFunctions;
  BehaviourTable[1] = PlayerBehaviour;
  BehaviourTable[12] = ProximityDoorBehaviour;
  BehaviourTable[13] = LiftDoorBehaviour;
  BehaviourTable[14] = SwitchDoorBehaviour;
  // Types 2 and 3 borrow only the player's damage handler here, not its frame or set-up code.
  BehaviourTable[2].Damage = BehaviourTable[3].Damage = PlayerBehaviour.Damage;
  BehaviourTable[15] = AnimatedShapeBehaviour;
  BehaviourTable[17] = LiftBehaviour;
  BehaviourTable[39] = InanimateBehaviour;
  BehaviourTable[50] = ModuleSwapBehaviour;
  BehaviourTable[54] = TrackObjectBehaviour;
  Projectiles_FillRows(BehaviourTable);
  BehaviourTable[53] = MissionObjectiveBehaviour;
  BehaviourTable[56] = MissionMessageBehaviour;
  BehaviourTable[16] = TriggerSwitchBehaviour;
  BehaviourTable[46] = LinkSwitchBehaviour;
  BehaviourTable[68] = LitObjectBehaviour;
  BehaviourTable[22] = InertObjectBehaviour;
  BehaviourTable[20] = DebrisPieceBehaviour;
  BehaviourTable[24] = DebrisPieceBehaviour;
  BehaviourTable[38] = DebrisPieceBehaviour;
  BehaviourTable[25] = FlameBurstBehaviour;
  BehaviourTable[23] = ModelFragmentBehaviour;
  BehaviourTable[26] = ShapeFragmentBehaviour;
  BehaviourTable[58] = FloatingPropBehaviour;
  BehaviourTable[57] = CorpseBehaviour;
  BehaviourTable[51] = LightEffectBehaviour;
  BehaviourTable[60] = PlacedLightBehaviour;
  BehaviourTable[52] = PlacedSoundBehaviour;
  BehaviourTable[64] = SelfDestructBehaviour;
  BehaviourTable[59] = PlacedHierarchyBehaviour;
  BehaviourTable[67] = ParticleGeneratorBehaviour;
  BehaviourTable[55] = FanBehaviour;
  BehaviourTable[61] = PowerCableBehaviour;
  BehaviourTable[63] = DeathVolumeBehaviour;
  BehaviourTable[66] = PheromoneSourceBehaviour;
  BehaviourTable[18] = PlatformLiftBehaviour;
  BehaviourTable[65] = GrappleBehaviour;
  BehaviourTable[19] = SentryGunBehaviour;
  BehaviourTable[40] = NetGhostBehaviour;
  Npc_FillBehaviourRows(BehaviourTable);
}

// The built-in rows are in place before the program runs.
[[maybe_unused]] static const bool TableBuilt = (BehaviourTable_Reset(), true);

// The reference is valid for any number, but the handlers inside may be null and must be tested
// before a call.
const BehaviourFunctions& Behaviour_Functions(int type) {
  return type >= 1 && type <= MaxBehaviourType ? BehaviourTable[type] : NoFunctions;
}

// ------------------------------------------------------------------ toughness

const ToughnessRecord* Toughness_FindById(int id) {
  for (const ToughnessRecord& r : ToughnessTable)
    if (r.Id == id) return &r;
  return nullptr;
}

// Difficulty 1 with species 2 gives 12 + 3 + 0 = 15. An unknown species counts as marine, but
// difficulty is not checked: 0 to 4 covers rows 12 to 26.
int Toughness_PlayerRow(int difficulty, int species) {
  // Rows run Ozrak, marine, Vorrak; species numbers run marine 0, Vorrak 1, Ozrak 2.
  static const int order[3] = {1, 2, 0};
  return 12 + 3 * difficulty + order[species >= 0 && species <= 2 ? species : 0];
}

// --------------------------------------------------------------------- set-up

void Behaviour_Init(StrategyBlock* sb, int type, void* levelTemplate) {
  if (!sb) return;
  sb->BehaviourType = type;
  // Taken before the Init handler runs, so that the handler already finds the block on the object.
  if (TakesStaticDynBlock(sb, type)) sb->DynPtr = FLOW(DynBlock_Take)(5);
  if (type == 15) {
    AnimatedShape_Init(sb, static_cast<const AnimatedShapeTemplate*>(levelTemplate));
    return;
  }
  const BehaviourFunctions& f = Behaviour_Functions(type);
  if (!f.Init) return;
  // A null result leaves DataPtr as it is, so a handler that attached data itself does not lose
  // it.
  if (void* data = f.Init(sb, levelTemplate)) sb->DataPtr = data;
  // A proximity door starts shut for the module visibility.
  if (type == 12 && sb->AssociatedModule) sb->AssociatedModule->Flags &= ~Module_SightPasses;
}

// ------------------------------------------------------------------ per frame

void Behaviour_RunFrame(StrategyBlock* sb) {
  if (!sb) return;
  // In a network game every object runs at full speed; the scaling applies to single play only.
  Fixed factor = Kez.NetworkMode == 0 ? Npc_SpeedFactor(sb->BehaviourType) : ONE_FIXED;
  Fixed saved = FrameTime;
  if (factor != ONE_FIXED) {
    // Multiplied in 64 bits, since the product of two fixed-point values can overflow 32. Half
    // speed turns a frame of 1000 into 500; a frame of 1 would become 0 and is raised to 1, so
    // time never stands still.
    Fixed scaled = static_cast<Fixed>(static_cast<int64_t>(FrameTime) * factor / ONE_FIXED);
    FrameTime = scaled < 1 ? 1 : scaled;
  }
  // A behaviour that moves its own dynamics by hand has its block entered
  // again in the grid, which places objects by their blocks.
  DynBlock* dyn = sb->DynPtr;
  // Copied by value, because the handler may change the block in place.
  const Vector was = dyn ? dyn->Position : Vector{};
  if (auto frame = Behaviour_Functions(sb->BehaviourType).Frame) frame(sb);
  // The handler may have released or replaced the dynamics block, so the old pointer is followed
  // only while the object still holds it.
  if (dyn && sb->DynPtr == dyn && !Vector_Equal(dyn->Position, was)) BlockGrid_Moved(sb->DisplayPtr);
  Npc_TraceTarget(sb);
  // FrameTime is global: an early return added above without this line would leave every later
  // object on the scaled clock.
  FrameTime = saved;
}

// The grid opens before the first object moves and closes after the last, since Behaviour_RunFrame
// reports moved blocks to it during the pass.
void Behaviours_RunAll() {
  LiftHandOverPending = 0;
  // Blasts and looks during the pass find the blocks near them through the grid.
  BlockGrid_Begin();
  StrategyBlock_BeginPass();
  while (StrategyBlock* sb = StrategyBlock_NextInPass()) Behaviour_RunFrame(sb);
  StrategyBlock_EndPass();
  BlockGrid_End();
}

// ------------------------------------------------------------------- requests

void Behaviour_SendRequest(StrategyBlock* target, BehaviourRequest request, StrategyBlock* sender) {
  // A record can stay behind merely to hold a destroyed object's name; requests to it are dropped.
  if (!target || (target->ObjectFlags & ObFlag_DestroyedName)) return;
  if (auto deliver = Behaviour_Functions(target->BehaviourType).Request) deliver(target, request, sender);
}

int Behaviour_IsSwitchedOn(StrategyBlock* sb) {
  if (!sb) return 0;
  auto on = Behaviour_Functions(sb->BehaviourType).IsSwitchedOn;
  return on ? on(sb) : 0;
}

// Hands back the address of the loss, so the caller can change it in place. Without a handler the
// result is null and root is not written.
Fixed* Behaviour_PendingSectionLoss(StrategyBlock* sb, HModelSection** root) {
  if (!sb) return nullptr;
  auto loss = Behaviour_Functions(sb->BehaviourType).PendingSectionLoss;
  return loss ? loss(sb, root) : nullptr;
}

// ---------------------------------------------------------------- destruction

int StrategyBlock_Destroy(StrategyBlock* sb) {
  if (!sb) return -1;
  // A copy in the lift carry list lives on with these blocks.
  if (!LiftCarry_Contains(sb)) {
    // Runs first, while the object's data, display block and dynamics are still attached for the
    // handler to use.
    if (auto cleanUp = Behaviour_Functions(sb->BehaviourType).Destroy) cleanUp(sb);
    // The data of types 1 to 3 is not given to the heap; only the pointer to it is dropped.
    if (sb->BehaviourType < 1 || sb->BehaviourType > 3) FreeMem(sb->DataPtr);
    sb->DataPtr = nullptr;
    if (sb->DisplayPtr) DisplayBlock_Free(sb->DisplayPtr);
    sb->DisplayPtr = nullptr;
    if (sb->DynPtr) FLOW(DynBlock_Return)(sb->DynPtr);
    sb->DynPtr = nullptr;
    if (!(sb->ObjectFlags & ObFlag_Persistent)) StrategyBlock_Clear(sb);
  }
  return StrategyBlock_Return(sb);
}

// ------------------------------------------------------------- fired objects

const char* FiredObject_ShapeName(int type) {
  switch (type) {
    case 20:
      return "Sntrymuz";
    case 29:
      return "missile";
    case 27:
    case 31:
    case 33:
    case 34:
    case 35:
    case 36:
    case 41:
    case 69:
    case 70:
      return "Shell";
    case 32:
      return "spear";
    case 42:
      return "Flare";
    case 43:
      return "Frag";
    case 44:
      return "Proxmine";
    case 47:
      return "Cluster";
    case 48:
      return "Spit";
    default:
      return nullptr;
  }
}

DisplayBlock* FiredObject_Spawn(int type, const Vector* position) {
  const char* shape = FiredObject_ShapeName(type);
  if (!shape || !position) return nullptr;
  if (NumActiveDisplayBlocks >= 750 || NumActiveStrategyBlocks >= MaxStrategyBlocks) return nullptr;
  FLOW(ObjectTemplate_SetShapeByName)(&ProjectileTemplate, shape);
  ProjectileTemplate.Position = *position;
  Module descriptor = {};
  descriptor.Map = &ProjectileTemplate;
  descriptor.WorldPosition = *position;
  DisplayBlock* block = FLOW(MakeModuleObject)(&descriptor);
  if (!block) return nullptr;
  // The descriptor is a local that ends with this call, so the block must not keep it as its
  // owner.
  block->OwnerModule = nullptr;
  StrategyBlock* sb = StrategyBlock_TakeLinked(nullptr, &ProjectileTemplate, block);
  if (!sb) {
    // Records held as destroyed names can leave none free below 1000 active;
    // the display block would otherwise stay without an object.
    DisplayBlock_Free(block);
    return nullptr;
  }
  sb->BehaviourType = type;
  // Type 20 alone gets its data here, a bare lifetime; for the other types DataPtr is not set by
  // this function.
  if (type == 20) {
    auto* lifetime = static_cast<Fixed*>(AllocMem(sizeof(Fixed)));
    if (!lifetime) {
      AllocationFailed = 1;
      // The object now owns the display block, so destroying the object releases both. Its type is
      // already set, which lets the right clean-up handler run.
      StrategyBlock_Destroy(sb);
      return nullptr;
    }
    *lifetime = 6553;
    sb->DataPtr = lifetime;
    // The mask keeps the random angle within 0 to 4095; 5000, for example, becomes 904.
    block->Angles = Euler{0, 0, Random_Next() & 4095};
    FLOW(Light_AddObjectEffect)(block, 1);
  } else {
    StrategyBlock_NewName(sb);
  }
  return block;
}

// -------------------------------------------------------------- target names

void Behaviours_ResolveTargetNames() {
  // Walks backwards and checks the index again because a handler may shrink the list. If the count
  // falls from 10 to 7 while index 9 is handled, 8 and 7 are skipped and the walk resumes at 6.
  for (int i = NumActiveStrategyBlocks - 1; i >= 0; --i) {
    if (i >= NumActiveStrategyBlocks) continue;
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (auto resolve = Behaviour_Functions(sb->BehaviourType).ResolveTargets) resolve(sb);
  }
}

// The shape index goes back to 0 before Player_Setup runs, so the set-up does not see the old
// shape; a player without a display block is still set up.
void Player_Reinitialise(StrategyBlock* sb) {
  if (!sb) return;
  if (sb->DisplayPtr) sb->DisplayPtr->ShapeIndex = 0;
  Player_Setup(sb, 1);
}
