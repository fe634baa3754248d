/*
 * Runs the moving doors of a level as state machines that morph a map module between shapes: doors
 * that open when someone is near, lift doors, switch doors, and a module swap that plays a morph
 * and screen-fade sequence around the player. Each Init allocates a data block, ties object,
 * module and morph together and hands the block back to the dispatch hub. Each Update first
 * advances the morph, then changes state, mostly when the morph reports Finished. Requests only
 * store fields that the next Update acts on. The morph lives inside the data block, so Destroy has
 * to unhook it before that block is freed.
 */
#include "kez/bh_door.h"

#include <cstring>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/shapelist.h"
#include "kez/PVisible.h"
#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/win95/objsetup.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "win95/gamefiles.h"
#include "win95/mem.h"

namespace {

// Morph speed of a door without a display block, 16 times the opening speed of a drawn switch
// door, so an unseen door is out of the way almost at once.
constexpr Fixed UndrawnSpeed = 16 * ONE_FIXED;
// Counted down by FrameTime, so it is in the same units as the frame time.
constexpr Fixed OpenHold = 4 * ONE_FIXED;
constexpr uint32_t Module_WideDoorBox = 0x8000000;
enum : int { DoorStartSound = 60, DoorLoopSound = 61, DoorStopSound = 62 };

// The assignment of T{} gives every field its default, so an Init sets only what differs. On
// failure AllocationFailed is raised and null goes back through Init to the hub.
template <class T>
T* NewData() {
  auto* data = static_cast<T*>(AllocMem(sizeof(T)));
  if (!data) {
    AllocationFailed = 1;
    return nullptr;
  }
  *data = T{};
  return data;
}

// Finds the module by its label, links it and the object both ways, and
// gives its map block the door's morph frame.
void LinkDoorModule(StrategyBlock* sb, const ModuleSlotBytes label, int closedShape, int openShape, DoorMorph& m) {
  // Frame, Table, Header and Ctrl point at one another inside the same DoorMorph. It must
  // therefore be linked where it finally lives, in the allocated data block, and must not be
  // copied or moved afterwards.
  m.Frame = {closedShape, openShape};
  m.Table = {1, ONE_FIXED, &m.Frame};
  m.Header.FrameTable = &m.Table;
  m.Ctrl.Header = &m.Header;
  sb->MorphCtrl = &m.Ctrl;
  Module* module = LinkModuleObject(sb, label);
  // When the label matches no module, the object still has its morph control and runs its states,
  // but no module shows them.
  if (module && module->Map) module->Map->Morph = &m.Header;
}

// The size of a door is the sum of the three upper bounds of its open shape. A shape missing from
// the list gives the unchanged pitch 0.
int32_t OpenShapePitch(int openShape) {
  const shapeheader* shape = GetShapeListEntry(openShape);
  return shape ? Door_PitchOffset(shape->MaxX + shape->MaxY + shape->MaxZ) : 0;
}

// Controls whether sight passes through the door's module. The doors set it as soon as they start
// to open and clear it only once fully closed, so a half-open door can be seen through.
void SetSight(StrategyBlock* sb, bool open) {
  if (!sb->AssociatedModule) return;
  if (open)
    sb->AssociatedModule->Flags |= Module_SightPasses;
  else
    sb->AssociatedModule->Flags &= ~Module_SightPasses;
}

// Without a linked module the door sounds are placed at the world origin.
Vector ModulePosition(const StrategyBlock* sb) {
  return sb->AssociatedModule ? sb->AssociatedModule->WorldPosition : Vector{0, 0, 0};
}

// The start and loop sounds, unless the loop sound plays.
void StartDoorSounds(StrategyBlock* sb, int32_t* handle, int32_t pitch, bool withPitch, bool marked) {
  // A handle of -1 means that no loop sound plays. Because of this test a door that reverses in
  // mid-move keeps its running loop and does not play the start sound again.
  if (*handle != -1) return;
  const Vector at = ModulePosition(sb);
  if (!withPitch) {
    GameSound_Start(DoorStartSound, "d", &at);
    GameSound_Start(DoorLoopSound, "del", &at, handle);
    return;
  }
  // Both pitched formats are followed by the pitch argument; the marked ones differ only in the
  // format text and take no further argument.
  GameSound_Start(DoorStartSound, marked ? "dpm" : "dp", &at, int(pitch));
  GameSound_Start(DoorLoopSound, marked ? "delpm" : "delp", &at, handle, int(pitch));
}

// The stop sound and the loop sound halted, while the loop sound plays.
void StopDoorSounds(StrategyBlock* sb, int32_t* handle, int32_t pitch, bool withPitch, bool marked) {
  // A door that moved undrawn never started its loop, so it also ends its move without a stop
  // sound.
  if (*handle == -1) return;
  const Vector at = ModulePosition(sb);
  if (withPitch)
    GameSound_Start(DoorStopSound, marked ? "dpm" : "dp", &at, int(pitch));
  else
    GameSound_Start(DoorStopSound, "d", &at);
  GameSound_Halt(*handle);
  *handle = -1;
}

// The behaviour types that make a proximity door open. Types 9 and 10 must stay in this list,
// because the marine mark is only set for objects that pass it.
bool Counted(int type) {
  switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11:
    case 23: case 27: case 29: case 33: case 34: case 40: case 41: case 43: case 44: case 57: case 69:
      return true;
    default:
      return false;
  }
}

// A range test, which relies on Opening being the lowest door state and Closed the highest.
bool ValidState(int32_t s) { return s >= DoorState_Opening && s <= DoorState_Closed; }
bool ValidMode(int32_t m) { return m == MorphMode_Closing || m == MorphMode_Opening; }

void WriteMorph(SaveWriter& w, const MorphControl& c) {
  w.I32(c.Position);
  w.I32(c.Mode);
  w.I32(c.Speed);
}

// Reads three 32-bit values in the order WriteMorph wrote them. Finished and Weight are not in the
// block and are rebuilt here; a morph that had already ended has to report that again on a later
// update.
void ReadMorph(SaveReader& r, MorphControl& c) {
  c.Position = r.I32();
  c.Mode = r.I32();
  c.Speed = r.I32();
  if (c.Position < 0) c.Position = 0;
  if (c.Position > ONE_FIXED) c.Position = ONE_FIXED;
  c.Finished = 0;
  // Weight is the complement of Position: 0 at the closed end, rising as Position falls. At
  // Position 0 it is held at 65535, the most that 16 bits can take.
  c.Weight = uint16_t(c.Position == 0 ? 65535 : ONE_FIXED - c.Position);
}

}  // namespace

// Larger doors sound lower. Sizes below 3000 give 0, size 5000 gives -2000 >> 4 = -125, and
// everything from 8000 up gives -5000 >> 4 = -313, as the shift rounds downwards.
int32_t Door_PitchOffset(int32_t size) {
  if (size < 3000) return 0;
  return (3000 - (size < 8000 ? size : 8000)) >> 4;
}

// Answers 1 when a counted object is inside the box around the module. The door may be null;
// otherwise its marine mark is set here but never cleared, which is left to the update.
int ProximityDoor_AnyoneNear(const Module* module, ProximityDoorData* door) {
  if (!module) return 0;
  const Vector& w = module->WorldPosition;
  int32_t x0, x1, y0, y1, z0, z1;
  // The wide box grows with the module: its own x and z bounds plus 2500 on each side, and a fixed
  // 2500 up and down. The normal box is a fixed 5000 each way in x and z, with the module's own
  // height.
  if (module->Flags & Module_WideDoorBox) {
    x0 = w.x + module->MinX - 2500, x1 = w.x + module->MaxX + 2500;
    z0 = w.z + module->MinZ - 2500, z1 = w.z + module->MaxZ + 2500;
    y0 = w.y - 2500, y1 = w.y + 2500;
  } else {
    x0 = w.x - 5000, x1 = w.x + 5000, z0 = w.z - 5000, z1 = w.z + 5000;
    y0 = w.y + module->MinY, y1 = w.y + module->MaxY;
  }
  int near = 0;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const StrategyBlock* sb = ActiveStrategyBlocks[i];
    // Only what is drawn near the door counts: far objects have no display block.
    if (!sb->DynPtr || !sb->DisplayPtr || !Counted(sb->BehaviourType)) continue;
    const Vector& p = sb->DynPtr->Position;
    // The comparisons are strict, so an object exactly on a face of the box is outside.
    if (p.x <= x0 || p.x >= x1 || p.y <= y0 || p.y >= y1 || p.z <= z0 || p.z >= z1) continue;
    // The loop goes on after the first hit, since a later object may be the type 9 or 10 that sets
    // the marine mark.
    near = 1;
    if (door && (sb->BehaviourType == 9 || sb->BehaviourType == 10)) door->Flags |= DoorFlag_MarineNear;
  }
  return near;
}

// ------------------------------------------------------------ proximity door

void* ProximityDoor_Init(StrategyBlock* sb, void* levelTemplate) {
  const auto* t = static_cast<const ProximityDoorTemplate*>(levelTemplate);
  if (!sb || !t) return nullptr;
  auto* d = NewData<ProximityDoorData>();
  if (!d) return nullptr;
  d->BehaviourType = 12;
  d->State = DoorState_Closed;
  // Position ONE_FIXED is the closed end of the morph and 0 the open end. Finished is set after
  // the close call so that the door starts at rest.
  d->Morph.Ctrl.Position = ONE_FIXED;
  MorphCtrl_Close(&d->Morph.Ctrl, UndrawnSpeed);
  d->Morph.Ctrl.Finished = 1;
  d->Locked = t->DoorFlag;
  d->SoundHandle = -1;
  d->PitchOffset = OpenShapePitch(t->MorphValue);
  d->OpenSpeed = t->OpeningSpeed;
  d->CloseSpeed = t->ClosingSpeed;
  sb->Name = t->OwnName;
  LinkDoorModule(sb, t->ModuleSlot, t->ShapeIndex, t->MorphValue, d->Morph);
  return d;
}

// The frame step: advance the morph, work out whether the door is wanted open, then act on the
// state. Opening always runs to its end, while closing can be turned round.
void ProximityDoor_Update(StrategyBlock* sb) {
  auto* d = static_cast<ProximityDoorData*>(sb->DataPtr);
  if (!d) return;
  MorphControl* m = &d->Morph.Ctrl;
  MorphCtrl_Update(m);
  const bool drawn = sb->DisplayPtr != nullptr;
  // An undrawn door outside a network game skips the search and opens only through the two far
  // flags below.
  int near = (Kez.NetworkMode != 0 || drawn) ? ProximityDoor_AnyoneNear(sb->AssociatedModule, d) : 0;
  // The far flags are one-shot: they force this frame's answer to near, load the hold time and are
  // cleared. If both are set, the marine branch is taken and the marine mark is set too. A locked
  // door uses up the flags without opening.
  if ((d->Flags & DoorFlag_FarCreatureThrough) && !(d->Flags & DoorFlag_FarMarineThrough)) {
    d->OpenTimer = OpenHold;
    d->Flags &= ~(DoorFlag_FarCreatureThrough | DoorFlag_FarMarineThrough);
    near = 1;
  } else if (d->Flags & DoorFlag_FarMarineThrough) {
    d->OpenTimer = OpenHold;
    d->Flags &= ~(DoorFlag_FarCreatureThrough | DoorFlag_FarMarineThrough | DoorFlag_MarineNear);
    d->Flags |= DoorFlag_MarineNear;
    near = 1;
  }
  // Locked overrides near, so locking an open door makes it close even with someone in the box.
  // The module swap depends on this when it waits for its door to shut.
  const bool want = near && !d->Locked;
  // Read after the search and the far flags, so a marine arriving this frame already affects the
  // sounds.
  const bool marked = d->Flags & DoorFlag_MarineNear;
  auto open = [&] {
    if (drawn) {
      MorphCtrl_Open(m, d->OpenSpeed);
      StartDoorSounds(sb, &d->SoundHandle, d->PitchOffset, true, marked);
    } else {
      MorphCtrl_Open(m, UndrawnSpeed);
    }
    d->State = DoorState_Opening;
  };
  switch (d->State) {
    case DoorState_Opening:
      SetSight(sb, true);
      if (m->Finished) {
        StopDoorSounds(sb, &d->SoundHandle, d->PitchOffset, true, marked);
        d->State = DoorState_Open;
      }
      break;
    case DoorState_Closing:
      // Tested before Finished, so a door wanted on its very last closing frame opens again and
      // never passes through Closed.
      if (want) {
        open();
      } else if (m->Finished) {
        StopDoorSounds(sb, &d->SoundHandle, d->PitchOffset, true, marked);
        d->State = DoorState_Closed;
        SetSight(sb, false);
      }
      break;
    case DoorState_Open:
      SetSight(sb, true);
      if (want) break;
      // A drawn door closes as soon as it is no longer wanted. An undrawn one first lets OpenTimer
      // run out, which gives whoever set a far flag time to get through.
      if (drawn) {
        StartDoorSounds(sb, &d->SoundHandle, d->PitchOffset, true, marked);
        d->OpenTimer = 0;
        MorphCtrl_Close(m, d->CloseSpeed);
        d->State = DoorState_Closing;
      } else {
        d->OpenTimer = d->OpenTimer > FrameTime ? d->OpenTimer - FrameTime : 0;
        if (d->OpenTimer == 0) {
          MorphCtrl_Close(m, UndrawnSpeed);
          d->State = DoorState_Closing;
        }
      }
      break;
    case DoorState_Closed:
    default:
      SetSight(sb, false);
      if (want) {
        open();
        SetSight(sb, true);
      } else {
        // The mark is dropped only here, at rest and unwanted. It thus survives a whole open and
        // close cycle, and the stop sound uses the same variant as the start.
        d->Flags &= ~DoorFlag_MarineNear;
      }
      break;
  }
}

namespace {

// On unlocks and off locks; the door itself moves in its next update.
void ProximityDoor_Request(StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) {
  if (auto* d = static_cast<ProximityDoorData*>(sb->DataPtr)) d->Locked = Request_On(request) ? 0 : 1;
}

void ProximityDoor_Save(StrategyBlock* sb) {
  auto* d = static_cast<ProximityDoorData*>(sb->DataPtr);
  uint8_t* out = d ? SaveBlock_Reserve(ProximityDoorSaveBytes) : nullptr;
  if (!out) return;
  SaveWriter w(out, ProximityDoorSaveBytes);
  StrategySaveHeader_Write(w, sb, ProximityDoorSaveBytes);
  w.I32(d->State);
  w.I32(d->Locked);
  WriteMorph(w, d->Morph.Ctrl);
  w.I32((d->Flags & DoorFlag_MarineNear) ? 1 : 0);
  GameSound_SaveAttached(&d->SoundHandle);
}

void ProximityDoor_Load(const uint8_t* block) {
  StrategyBlock* sb = SaveBlock_FindObject(block, 12, ProximityDoorSaveBytes);
  auto* d = sb ? static_cast<ProximityDoorData*>(sb->DataPtr) : nullptr;
  if (!d) return;
  SaveReader r(block + StrategySaveHeaderBytes, ProximityDoorSaveBytes - StrategySaveHeaderBytes);
  const int32_t state = r.I32(), locked = r.I32();
  // A second reader looks ahead to the morph, which starts 8 bytes in, after state and lock.
  // Skipping Position leads to Mode, so both checks are done before any field of the door changes,
  // while r still stands at the morph for ReadMorph.
  SaveReader morph(block + StrategySaveHeaderBytes + 8, 12);
  morph.Skip(4);
  if (!ValidState(state) || !ValidMode(morph.I32())) return;
  d->State = state;
  d->Locked = locked;
  ReadMorph(r, d->Morph.Ctrl);
  d->Flags = (d->Flags & ~DoorFlag_MarineNear) | (r.I32() ? DoorFlag_MarineNear : 0);
  GameSound_LoadAttached(&d->SoundHandle);
}

// Both pointers are cleared only while they still refer to this object's morph, so a morph set by
// something else is left alone. MorphCtrl goes last because the two tests compare against it.
void Door_Destroy(StrategyBlock* sb) {
  // The module keeps its map block; the frame lives in the data being freed.
  if (sb->AssociatedModule && sb->AssociatedModule->Map && sb->MorphCtrl &&
      sb->AssociatedModule->Map->Morph == sb->MorphCtrl->Header)
    sb->AssociatedModule->Map->Morph = nullptr;
  if (sb->AssociatedModule && sb->AssociatedModule->DisplayPtr &&
      sb->AssociatedModule->DisplayPtr->Morph == sb->MorphCtrl)
    sb->AssociatedModule->DisplayPtr->Morph = nullptr;
  sb->MorphCtrl = nullptr;
}

void ProximityDoor_Destroy(StrategyBlock* sb) {
  if (auto* d = static_cast<ProximityDoorData*>(sb->DataPtr); d && d->SoundHandle != -1) GameSound_Halt(d->SoundHandle);
  Door_Destroy(sb);
}

}  // namespace

// ----------------------------------------------------------------- lift door

void* LiftDoor_Init(StrategyBlock* sb, void* levelTemplate) {
  const auto* t = static_cast<const LiftDoorTemplate*>(levelTemplate);
  if (!sb || !t) return nullptr;
  auto* d = NewData<LiftDoorData>();
  if (!d) return nullptr;
  d->BehaviourType = 13;
  d->SoundHandle = -1;
  d->OpenSpeed = t->OpeningSpeed;
  d->CloseSpeed = t->ClosingSpeed;
  // Any initial state other than Open starts the door closed. RequestedState is set to the same
  // value, so the door rests until a request changes it.
  if (t->InitialState == DoorState_Open) {
    d->State = d->RequestedState = DoorState_Open;
    d->Morph.Ctrl.Position = 0;
    MorphCtrl_Open(&d->Morph.Ctrl, UndrawnSpeed);
  } else {
    d->State = d->RequestedState = DoorState_Closed;
    d->Morph.Ctrl.Position = ONE_FIXED;
    MorphCtrl_Close(&d->Morph.Ctrl, UndrawnSpeed);
  }
  d->Morph.Ctrl.Finished = 1;
  MorphCtrl_Update(&d->Morph.Ctrl);
  sb->Name = t->OwnName;
  LinkDoorModule(sb, t->ModuleSlot, t->ShapeIndex, t->MorphValue, d->Morph);
  SetSight(sb, d->State == DoorState_Open);
  return d;
}

// Follows RequestedState, but only from the two resting states: a request that comes during a move
// waits until the morph has finished.
void LiftDoor_Update(StrategyBlock* sb) {
  auto* d = static_cast<LiftDoorData*>(sb->DataPtr);
  if (!d) return;
  MorphControl* m = &d->Morph.Ctrl;
  MorphCtrl_Update(m);
  auto open = [&] {
    StartDoorSounds(sb, &d->SoundHandle, 0, false, false);
    MorphCtrl_Open(m, d->OpenSpeed);
    d->State = DoorState_Opening;
    SetSight(sb, true);
  };
  switch (d->State) {
    case DoorState_Opening:
      SetSight(sb, true);
      if (m->Finished) {
        StopDoorSounds(sb, &d->SoundHandle, 0, false, false);
        d->State = DoorState_Open;
      }
      break;
    case DoorState_Closing:
      // Finished comes before the box test, so an object stops the door only while it is still
      // moving. Reopening leaves RequestedState at Closed, so the door tries to close again once
      // it is fully open.
      if (m->Finished) {
        StopDoorSounds(sb, &d->SoundHandle, 0, false, false);
        d->State = DoorState_Closed;
        SetSight(sb, false);
      } else if (Trigger_AnyObjectInBox(sb->AssociatedModule)) {
        open();
      }
      break;
    case DoorState_Open:
      SetSight(sb, true);
      if (d->RequestedState == DoorState_Closed) {
        StartDoorSounds(sb, &d->SoundHandle, 0, false, false);
        MorphCtrl_Close(m, d->CloseSpeed);
        d->State = DoorState_Closing;
      }
      break;
    case DoorState_Closed:
    default:
      SetSight(sb, false);
      if (d->RequestedState == DoorState_Open) open();
      break;
  }
}

namespace {

// The last request before an update wins, as it overwrites the one before.
void LiftDoor_Request(StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) {
  if (auto* d = static_cast<LiftDoorData*>(sb->DataPtr)) d->RequestedState = Request_On(request) ? DoorState_Open : DoorState_Closed;
}

void LiftDoor_Save(StrategyBlock* sb) {
  auto* d = static_cast<LiftDoorData*>(sb->DataPtr);
  uint8_t* out = d ? SaveBlock_Reserve(LiftDoorSaveBytes) : nullptr;
  if (!out) return;
  SaveWriter w(out, LiftDoorSaveBytes);
  StrategySaveHeader_Write(w, sb, LiftDoorSaveBytes);
  w.I32(d->State);
  w.I32(d->RequestedState);
  WriteMorph(w, d->Morph.Ctrl);
  GameSound_SaveAttached(&d->SoundHandle);
}

void LiftDoor_Load(const uint8_t* block) {
  StrategyBlock* sb = SaveBlock_FindObject(block, 13, LiftDoorSaveBytes);
  auto* d = sb ? static_cast<LiftDoorData*>(sb->DataPtr) : nullptr;
  if (!d) return;
  SaveReader r(block + StrategySaveHeaderBytes, LiftDoorSaveBytes - StrategySaveHeaderBytes);
  const int32_t state = r.I32(), requested = r.I32();
  SaveReader morph(block + StrategySaveHeaderBytes + 8, 12);
  morph.Skip(4);
  // The requested state may only be one of the two resting states, since the update compares it
  // with nothing else.
  if (!ValidState(state) || (requested != DoorState_Open && requested != DoorState_Closed) || !ValidMode(morph.I32()))
    return;
  d->State = state;
  d->RequestedState = requested;
  ReadMorph(r, d->Morph.Ctrl);
  GameSound_LoadAttached(&d->SoundHandle);
}

void LiftDoor_Destroy(StrategyBlock* sb) {
  if (auto* d = static_cast<LiftDoorData*>(sb->DataPtr); d && d->SoundHandle != -1) GameSound_Halt(d->SoundHandle);
  Door_Destroy(sb);
}

}  // namespace

// --------------------------------------------------------------- switch door

void* SwitchDoor_Init(StrategyBlock* sb, void* levelTemplate) {
  const auto* t = static_cast<const SwitchDoorTemplate*>(levelTemplate);
  if (!sb || !t) return nullptr;
  auto* d = NewData<SwitchDoorData>();
  if (!d) return nullptr;
  d->BehaviourType = 14;
  d->State = DoorState_Closed;
  d->Morph.Ctrl.Position = ONE_FIXED;
  MorphCtrl_Close(&d->Morph.Ctrl, UndrawnSpeed);
  d->Morph.Ctrl.Finished = 1;
  d->LinkedDoorName = t->LinkedDoorName;
  d->SoundHandle = -1;
  d->PitchOffset = OpenShapePitch(t->MorphValue);
  sb->Name = t->OwnName;
  LinkDoorModule(sb, t->ModuleSlot, t->ShapeIndex, t->MorphValue, d->Morph);
  return d;
}

// Works on request bits gathered since the last frame and on whether anything stands in the door.
// Both bits can be set at once; the current state decides which one counts.
void SwitchDoor_Update(StrategyBlock* sb) {
  auto* d = static_cast<SwitchDoorData*>(sb->DataPtr);
  if (!d) return;
  MorphControl* m = &d->Morph.Ctrl;
  MorphCtrl_Update(m);
  const bool drawn = sb->DisplayPtr != nullptr;
  // When drawn, the door closes twice as fast as it opens.
  const Fixed closeSpeed = drawn ? 2 * ONE_FIXED : UndrawnSpeed, openSpeed = drawn ? ONE_FIXED : UndrawnSpeed;
  // Without a linked door, or when the link is not a type 14 object, the link holds nothing back.
  // The type test must come before State is used, since the cast of DataPtr is only right for that
  // type.
  bool linkedClosed = true;
  if (d->LinkedDoor)
    if (auto* other = static_cast<SwitchDoorData*>(d->LinkedDoor->DataPtr); other && d->LinkedDoor->BehaviourType == 14)
      linkedClosed = other->State == DoorState_Closed;
  const bool occupied = Trigger_AnyObjectInBox(sb->AssociatedModule);
  switch (d->State) {
    case DoorState_Opening:
      if ((d->Requests & SwitchDoorRequest_Close) && !occupied) {
        MorphCtrl_Close(m, closeSpeed);
        d->State = DoorState_Closing;
      } else if (m->Finished) {
        d->State = DoorState_Open;
        d->OpenTimer = OpenHold;
        StopDoorSounds(sb, &d->SoundHandle, d->PitchOffset, true, false);
      }
      break;
    case DoorState_Closing:
      // Reversing a closing door does not ask about the linked door; that condition applies only
      // when starting from Closed.
      if ((d->Requests & SwitchDoorRequest_Open) || occupied) {
        MorphCtrl_Open(m, openSpeed);
        d->State = DoorState_Opening;
        StartDoorSounds(sb, &d->SoundHandle, d->PitchOffset, true, false);
      } else if (m->Finished) {
        d->State = DoorState_Closed;
        SetSight(sb, false);
        StopDoorSounds(sb, &d->SoundHandle, d->PitchOffset, true, false);
      }
      break;
    case DoorState_Open:
      // A close request only ends the hold time. With the timer at 0 the test below falls through,
      // so an unoccupied door starts to close in this same frame.
      if (d->Requests & SwitchDoorRequest_Close) d->OpenTimer = 0;
      // The frame that brings the timer to 0 does not close the door yet. With 100 left and a
      // FrameTime of 60, it goes to 40, then 0, and the third frame closes it, or a later one if
      // the door is occupied.
      if (d->OpenTimer > 0) {
        d->OpenTimer = d->OpenTimer > FrameTime ? d->OpenTimer - FrameTime : 0;
      } else if (!occupied) {
        MorphCtrl_Close(m, closeSpeed);
        d->State = DoorState_Closing;
        StartDoorSounds(sb, &d->SoundHandle, d->PitchOffset, true, false);
      }
      break;
    case DoorState_Closed:
    default:
      // Of two doors linked to each other, one can leave Closed only while the other is closed,
      // like an airlock.
      if ((d->Requests & SwitchDoorRequest_Open) && linkedClosed) {
        MorphCtrl_Open(m, openSpeed);
        d->State = DoorState_Opening;
        SetSight(sb, true);
        StartDoorSounds(sb, &d->SoundHandle, d->PitchOffset, true, false);
      }
      break;
  }
  // Requests last for one update. An open request refused because of the linked door is forgotten
  // and has to be sent again.
  d->Requests = 0;
}

namespace {

void SwitchDoor_Request(StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) {
  if (auto* d = static_cast<SwitchDoorData*>(sb->DataPtr))
    d->Requests |= Request_On(request) ? SwitchDoorRequest_Open : SwitchDoorRequest_Close;
}

// Init stores only the name, because the linked object may not exist yet at that point; a zero
// name means no link.
void SwitchDoor_ResolveTargets(StrategyBlock* sb) {
  if (auto* d = static_cast<SwitchDoorData*>(sb->DataPtr))
    d->LinkedDoor = StrategyBlockName_IsZero(d->LinkedDoorName) ? nullptr : StrategyBlock_FindByName(d->LinkedDoorName);
}

void SwitchDoor_Save(StrategyBlock* sb) {
  auto* d = static_cast<SwitchDoorData*>(sb->DataPtr);
  uint8_t* out = d ? SaveBlock_Reserve(SwitchDoorSaveBytes) : nullptr;
  if (!out) return;
  SaveWriter w(out, SwitchDoorSaveBytes);
  StrategySaveHeader_Write(w, sb, SwitchDoorSaveBytes);
  w.I32(d->State);
  w.I32(d->OpenTimer);
  w.I32(d->Requests & 3);
  WriteMorph(w, d->Morph.Ctrl);
  GameSound_SaveAttached(&d->SoundHandle);
}

void SwitchDoor_Load(const uint8_t* block) {
  StrategyBlock* sb = SaveBlock_FindObject(block, 14, SwitchDoorSaveBytes);
  auto* d = sb ? static_cast<SwitchDoorData*>(sb->DataPtr) : nullptr;
  if (!d) return;
  SaveReader r(block + StrategySaveHeaderBytes, SwitchDoorSaveBytes - StrategySaveHeaderBytes);
  const int32_t state = r.I32(), timer = r.I32(), requests = r.I32();
  // Here the morph starts 12 bytes in, after state, timer and requests.
  SaveReader morph(block + StrategySaveHeaderBytes + 12, 12);
  morph.Skip(4);
  if (!ValidState(state) || !ValidMode(morph.I32())) return;
  d->State = state;
  d->OpenTimer = timer;
  d->Requests = requests & 3;
  ReadMorph(r, d->Morph.Ctrl);
  GameSound_LoadAttached(&d->SoundHandle);
}

void SwitchDoor_Destroy(StrategyBlock* sb) {
  if (auto* d = static_cast<SwitchDoorData*>(sb->DataPtr); d && d->SoundHandle != -1) GameSound_Halt(d->SoundHandle);
  Door_Destroy(sb);
}

}  // namespace


// --------------------------------------------------------------- module swap

Fixed ScreenFadeLevel = 0;
// On from the end of the last booth morph until the fade level has come back to 0.
int ScreenFadeOn = 0;

namespace {

// The square root of 200000 is about 447, so the player has to be within some 447 units.
constexpr int64_t BoothReach = 200000;  // squared distance from the booth's middle
constexpr Fixed SwapHold = 8 * ONE_FIXED, ReturnHold = 4 * ONE_FIXED;

// Height is left out. The sum is 64-bit because squares soon outgrow 32 bits: a difference of
// 50000 already gives 2,500,000,000.
int64_t SquaredReach(const Vector& a, const Vector& b) {
  const int64_t dx = int64_t(a.x) - b.x, dz = int64_t(a.z) - b.z;
  return dx * dx + dz * dz;
}

// Runs the morph from one shape to another.
void MorphBetween(DoorMorph& m, int from, int to, Fixed speed) {
  // The frame is rewritten in place, so everything already pointing at this morph shows the new
  // pair. Position ONE_FIXED with Weight 0 is the first shape, and the open call then runs towards
  // the second.
  m.Frame = {from, to};
  m.Ctrl.Position = ONE_FIXED;
  m.Ctrl.Weight = 0;
  MorphCtrl_Open(&m.Ctrl, speed);
}

bool MarineOrCivilianIn(const Module* module) {
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const StrategyBlock* sb = ActiveStrategyBlocks[i];
    if ((sb->BehaviourType == 9 || sb->BehaviourType == 10) && sb->DynPtr && Module_ContainsPoint(module, &sb->DynPtr->Position))
      return true;
  }
  return false;
}

StrategyBlock* PlayerObject() { return PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr; }

}  // namespace

void* ModuleSwap_Init(StrategyBlock* sb, void* levelTemplate) {
  const auto* t = static_cast<const ModuleSwapTemplate*>(levelTemplate);
  if (!sb || !t) return nullptr;
  auto* d = NewData<ModuleSwapData>();
  if (!d) return nullptr;
  d->BehaviourType = 50;
  for (int i = 0; i < 4; ++i) d->Shapes[i] = t->Shapes[i];
  d->LinkedDoorName = t->LinkedDoorName;
  // Made for Shapes[0], although it is put to use only when Shapes[3] borrows that shape's items
  // in state 6.
  d->TxAnimList = MakeTxAnimList(t->Shapes[0]);
  sb->Name = t->OwnName;
  LinkDoorModule(sb, t->ModuleSlot, t->Shapes[0], t->Shapes[1], d->Morph);
  d->Morph.Ctrl.Position = ONE_FIXED;
  d->Morph.Ctrl.Weight = 0;
  d->Morph.Ctrl.Finished = 1;
  return d;
}

// State 0 waits for the player, 1 for the booth to be ready, 2 to 4 run the morphs through the
// four shapes, 5 fades, 6 holds and swaps, 7 fades back, 8 holds again and 9 morphs back to the
// first shape.
void ModuleSwap_Update(StrategyBlock* sb) {
  auto* d = static_cast<ModuleSwapData*>(sb->DataPtr);
  if (!d) return;
  // This is the Ctrl inside d->Morph, set by LinkDoorModule, so the morphs started below through
  // d->Morph are the ones watched here.
  MorphControl* m = sb->MorphCtrl;
  if (m) MorphCtrl_Update(m);
  Module* module = sb->AssociatedModule;
  StrategyBlock* player = PlayerObject();
  const Vector middle = module ? module->WorldPosition : Vector{0, 0, 0};
  DisplayBlock* shown = sb->DisplayPtr;
  switch (d->State) {
    case 0:
      if (m && module && module == ViewerModule && PlayerDisplayBlock &&
          SquaredReach(PlayerDisplayBlock->Position, middle) < BoothReach)
        d->State = 1;
      break;
    case 1: {
      auto* door = d->LinkedDoor && d->LinkedDoor->BehaviourType == 12
                       ? static_cast<ProximityDoorData*>(d->LinkedDoor->DataPtr) : nullptr;
      // Repeated on each frame of this state, so a request that unlocks the door in the meantime
      // does not last.
      if (door) door->Locked = 1;
      if (!m) {
        d->State = 0;
        break;
      }
      const DynBlock* dyn = player ? player->DynPtr : nullptr;
      const bool still = dyn && dyn->Position.x == dyn->PrevPosition.x && dyn->Position.y == dyn->PrevPosition.y &&
                         dyn->Position.z == dyn->PrevPosition.z;
      // The test of still must come before the distance, because it is false for a missing
      // dynamics block and so guards the use of dyn.
      const bool ready = (!door || door->State == DoorState_Closed) && !MarineOrCivilianIn(module) && still &&
                         SquaredReach(dyn->Position, middle) <= BoothReach;
      if (ready) {
        MorphBetween(d->Morph, d->Shapes[0], d->Shapes[1], 4 * ONE_FIXED);
        d->State = 2;
      }
      break;
    }
    case 2:
    case 3:
      if (m && m->Finished) {
        // State 2 morphs Shapes[1] to Shapes[2] and state 3 morphs Shapes[2] to Shapes[3]. Each
        // runs 32 times slower than the first step, ONE_FIXED / 8 against 4 * ONE_FIXED.
        const int from = d->State == 2 ? 1 : 2;
        MorphBetween(d->Morph, d->Shapes[from], d->Shapes[from + 1], ONE_FIXED / 8);
        ++d->State;
      }
      break;
    case 4:
      if (m && m->Finished) {
        ScreenFadeOn = 1;
        d->State = 5;
      }
      break;
    case 5:
      // Half the frame time is added, so the full fade takes 2 * ONE_FIXED of frame time.
      ScreenFadeLevel += FrameTime / 2;
      if (ScreenFadeLevel >= ONE_FIXED) {
        ScreenFadeLevel = ONE_FIXED;
        d->Counter = 0;
        d->State = 6;
      }
      break;
    case 6:
      d->Counter += FrameTime;
      // Without a display block the swap waits here, at full fade, until the booth is drawn.
      if (d->Counter > SwapHold && shown) {
        shapeheader* last = GetShapeListEntry(d->Shapes[3]);
        const shapeheader* first = GetShapeListEntry(d->Shapes[0]);
        // The shape list entry is shared, so the last shape only borrows the first one's items and
        // normals. The test of SavedItems keeps a second pass from saving the borrowed pointers
        // over the real ones.
        if (last && first && !d->SavedItems) {
          d->SavedItems = last->Items;
          d->SavedNormals = last->Normals;
          last->Items = first->Items;
          last->Normals = first->Normals;
        }
        shown->ShapeIndex = d->Shapes[3];
        shown->ShapeHeader = last;
        shown->Morph = nullptr;
        shown->TxAnims = d->TxAnimList;
        if (DynBlock* dyn = player ? player->DynPtr : nullptr) {
          dyn->Position = {shown->Position.x - 900, shown->Position.y + 1472, shown->Position.z};
          // The previous position and orientation are set to the new ones as well, so the jump
          // does not count as movement.
          dyn->PrevPosition = dyn->Position;
          dyn->Angles = dyn->PrevAngles = Euler{0, 1024, 0};
          Matrix_FromEuler(&dyn->Angles, &dyn->Orientation);
          dyn->PrevOrientation = dyn->Orientation;
        }
        d->State = 7;
      }
      break;
    case 7:
      ScreenFadeLevel -= FrameTime / 2;
      if (ScreenFadeLevel <= 0) {
        ScreenFadeLevel = 0;
        d->Counter = 0;
        ScreenFadeOn = 0;
        d->State = 8;
      }
      break;
    case 8:
      d->Counter += FrameTime;
      if (d->Counter > ReturnHold) {
        if (shown) {
          shown->ShapeIndex = d->Shapes[0];
          shown->ShapeHeader = GetShapeListEntry(d->Shapes[0]);
          shown->Morph = m;
        }
        // Shapes[3] keeps the borrowed items during this morph; state 9 gives them back only when
        // it has finished.
        MorphBetween(d->Morph, d->Shapes[3], d->Shapes[0], ONE_FIXED / 2);
        d->State = 9;
      }
      break;
    case 9:
    default:
      if (!m || m->Finished) {
        if (shapeheader* last = GetShapeListEntry(d->Shapes[3]); last && d->SavedItems) {
          last->Items = d->SavedItems;
          last->Normals = d->SavedNormals;
        }
        d->SavedItems = nullptr;
        d->SavedNormals = nullptr;
        if (shown) shown->TxAnims = nullptr;
        d->State = 0;
      }
      break;
  }
}

namespace {

void ModuleSwap_ResolveTargets(StrategyBlock* sb) {
  if (auto* d = static_cast<ModuleSwapData*>(sb->DataPtr))
    d->LinkedDoor = StrategyBlockName_IsZero(d->LinkedDoorName) ? nullptr : StrategyBlock_FindByName(d->LinkedDoorName);
}

// If the object goes in the middle of a sequence, the shared shape must get its own items back
// here, as no later update will do it.
void ModuleSwap_Destroy(StrategyBlock* sb) {
  auto* d = static_cast<ModuleSwapData*>(sb->DataPtr);
  if (!d) return;
  if (shapeheader* last = GetShapeListEntry(d->Shapes[3]); last && d->SavedItems) {
    last->Items = d->SavedItems;
    last->Normals = d->SavedNormals;
  }
  // The display block must let go of the list before it is freed.
  if (sb->DisplayPtr && sb->DisplayPtr->TxAnims == d->TxAnimList) sb->DisplayPtr->TxAnims = nullptr;
  FreeTxAnimList(d->TxAnimList);
  d->TxAnimList = nullptr;
  Door_Destroy(sb);
}

}  // namespace

namespace {

int ProximityDoor_IsOpen(StrategyBlock* sb) {
  auto* d = static_cast<ProximityDoorData*>(sb->DataPtr);
  return d && d->State == DoorState_Open ? 1 : 0;
}

// Unlike the other two doors, which count only when fully open, a lift door counts as on while it
// is moving too.
int LiftDoor_IsNotClosed(StrategyBlock* sb) {
  auto* d = static_cast<LiftDoorData*>(sb->DataPtr);
  return d && d->State != DoorState_Closed ? 1 : 0;
}

int SwitchDoor_IsOpen(StrategyBlock* sb) {
  auto* d = static_cast<SwitchDoorData*>(sb->DataPtr);
  return d && d->State == DoorState_Open ? 1 : 0;
}

}  // namespace

// Designated initialisers must follow the order of the fields in BehaviourFunctions; those left
// out stay null.
const BehaviourFunctions ProximityDoorBehaviour = {
    .Init = ProximityDoor_Init,
    .Frame = ProximityDoor_Update,
    .Request = ProximityDoor_Request,
    .Destroy = ProximityDoor_Destroy,
    .Save = ProximityDoor_Save,
    .Load = ProximityDoor_Load,
    .IsSwitchedOn = ProximityDoor_IsOpen,
};

const BehaviourFunctions LiftDoorBehaviour = {
    .Init = LiftDoor_Init,
    .Frame = LiftDoor_Update,
    .Request = LiftDoor_Request,
    .Destroy = LiftDoor_Destroy,
    .Save = LiftDoor_Save,
    .Load = LiftDoor_Load,
    .IsSwitchedOn = LiftDoor_IsNotClosed,
};

const BehaviourFunctions SwitchDoorBehaviour = {
    .Init = SwitchDoor_Init,
    .Frame = SwitchDoor_Update,
    .Request = SwitchDoor_Request,
    .Destroy = SwitchDoor_Destroy,
    .Save = SwitchDoor_Save,
    .Load = SwitchDoor_Load,
    .ResolveTargets = SwitchDoor_ResolveTargets,
    .IsSwitchedOn = SwitchDoor_IsOpen,
};

// With no Request, Save or Load, the sequence is driven only by its own update and its progress is
// not saved by this row.
const BehaviourFunctions ModuleSwapBehaviour = {
    .Init = ModuleSwap_Init,
    .Frame = ModuleSwap_Update,
    .Destroy = ModuleSwap_Destroy,
    .ResolveTargets = ModuleSwap_ResolveTargets,
};
