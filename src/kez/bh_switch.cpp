/*
 * Runs two kinds of level switch: the trigger switch, which sends request words to its targets
 * when its state changes, and the link switch, which sends them when it is on and its linked
 * switches are all set. A request is just noted in Pending (1 on, 2 off); the next frame filters
 * it through FrontSteps and then lets the current mode act on it. Where a track is moved, the new
 * mode and state wait in the After fields until it stops. Targets are stored by name at Init, so
 * the resolve step must run before requests can reach them. Saving writes the switch's own block
 * and then its track's, and loading takes them in that order.
 */
#include "kez/bh_switch.h"

#include <cstring>

#include "engine/dblocks.h"
#include "engine/shapeanim.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_track.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "kez/player.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "net/ghosts.h"
#include "platform/frametimer.h"
#include "win95/gamefiles.h"
#include "win95/mem.h"

namespace {

// --------------------------------------------------------- shared steps

bool Inside(const Vector& p, const Vector& lo, const Vector& hi) {
  // The comparisons are strict: a point on a face is outside, and a box whose corners are equal
  // holds nobody.
  return p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y && p.z > lo.z && p.z < hi.z;
}

// The local player or a remote player's ghost standing inside the box.
bool PlayerInVolume(const Vector& lo, const Vector& hi) {
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (!sb || !sb->DynPtr) continue;
    // The null test matters: without it, an object with no display block would pass for the player
    // whenever the player has none either.
    bool player = PlayerDisplayBlock && sb->DisplayPtr == PlayerDisplayBlock;
    if (!player && sb->BehaviourType == 40 && sb->DataPtr)
      player = NetGhost_IsPlayerKind(static_cast<const NetGhostData*>(sb->DataPtr)->Kind);
    if (player && Inside(sb->DynPtr->Position, lo, hi)) return true;
  }
  return false;
}

// Steps 1..4 of a frame, shared by both kinds: the animation on the display
// block, the ability, the volume and the edge detector. The trigger, or -1
// when a missing ability freezes the switch this frame.
template <class Status>
int FrontSteps(StrategyBlock* sb, Status* d) {
  // Init builds the list without attaching it, so it is attached here on the frames where a
  // display block exists.
  if ((d->FeedbackKind == SwitchFeedback_TxAnim || d->FeedbackKind == SwitchFeedback_Both) && sb->DisplayPtr)
    sb->DisplayPtr->TxAnims = d->TxAnims;
  // The request is thrown away, not kept for when the ability is gained. Both frame functions
  // return on -1, so timers and tracks stand still as well.
  if (d->Ability != 0 && !Player_HasAbility(d->Ability)) {
    d->Pending = 0;
    return -1;
  }
  // A player inside the box overrides an off request noted since the last frame.
  if (d->VolumeEnabled && PlayerInVolume(d->VolumeMin, d->VolumeMax)) d->Pending = 1;
  // An on trigger held over several frames counts once: with Pending at 1 for three frames
  // running, the result is 1, 0, 0. A frame with no trigger or an off trigger arms it again, and
  // off triggers pass through unfiltered.
  if (d->Pending == 1) {
    if (d->TriggeredLastFrame)
      d->Pending = 0;
    else
      d->TriggeredLastFrame = 1;
  } else {
    d->TriggeredLastFrame = 0;
  }
  return d->Pending;
}

template <class Status>
void NetworkHoldStep(Status* d, int trigger) {
  // The hold makes SetStateOf ignore state messages for a while after a trigger. It runs on
  // unscaled time and stays at zero outside network games.
  if (!Kez.NetworkMode) return;
  if (trigger != 0) {
    d->NetworkHold = SwitchNetworkHold;
  } else {
    d->NetworkHold -= UnscaledFrameTime;
    if (d->NetworkHold < 0) d->NetworkHold = 0;
  }
}

// The first animated polygon shows sequence n; a sequence the polygon
// lacks leaves it as it was.
void ShowSequence(StrategyBlock* sb, TxAnimBlock* first, int n) {
  if (!first) return;
  // The index goes in first because the initialiser gets no sequence number of its own, just the
  // block. When that fails, the old index is put back.
  const int32_t was = first->SequenceIndex;
  first->SequenceIndex = n;
  if (!TxAnimBlock_InitFromShape(first, sb->ShapeIndex)) first->SequenceIndex = was;
}

bool SequenceExists(const StrategyBlock* sb, const TxAnimBlock* first, int32_t n) {
  // Matches FirstSequence, which saves 0 for a switch without animated polygons.
  if (!first) return n == 0;
  const TxAnimHeader* header = GetTextureAnimationHeader(sb->ShapeIndex, first->PolygonIndex);
  return header && n >= 0 && n < header->NumSequences;
}

// The animated polygons of the shape, each showing the initial sequence.
TxAnimBlock* MakeAnimations(int shapeIndex, int32_t sequence) {
  if (shapeIndex == -1) return nullptr;
  TxAnimBlock* list = MakeTxAnimList(shapeIndex);
  for (TxAnimBlock* b = list; b; b = b->Next) {
    b->SequenceIndex = sequence;
    // A polygon without the wanted sequence falls back to sequence 0.
    if (!TxAnimBlock_InitFromShape(b, shapeIndex)) {
      b->SequenceIndex = 0;
      TxAnimBlock_InitFromShape(b, shapeIndex);
    }
    b->Flags |= TxAnimFlag_Running;
  }
  return list;
}

void PlaceDynamics(StrategyBlock* sb, const Vector& position, const Euler& angles) {
  DynBlock* dyn = sb->DynPtr;
  if (!dyn) return;
  // The previous values are set to the current ones, so the placing does not look like movement.
  // The previous orientation is copied last, after the transpose, or the two would differ.
  dyn->Position = dyn->PrevPosition = position;
  dyn->Angles = dyn->PrevAngles = angles;
  Matrix_FromEuler(&angles, &dyn->Orientation);
  Matrix_Transpose(&dyn->Orientation);
  dyn->PrevOrientation = dyn->Orientation;
}

template <class T>
T* AllocArray(int32_t count) {
  // Null means an empty array as well as a failed allocation, so callers must look at the count to
  // tell them apart.
  if (count <= 0) return nullptr;
  return static_cast<T*>(AllocMem(sizeof(T) * static_cast<size_t>(count)));
}

StrategyBlock* FindNamed(const StrategyBlockName& name) {
  static const StrategyBlockName none{};
  if (std::memcmp(name.bytes, none.bytes, 8) == 0) return nullptr;
  return StrategyBlock_FindByName(name);
}

// A zeroed status block of the type with what both kinds copy alike from
// their template; null after an allocation failure.
template <class Status, class Template>
Status* NewStatus(StrategyBlock* sb, const Template* t, int32_t type) {
  auto* d = static_cast<Status*>(AllocMem(sizeof(Status)));
  if (!d) {
    AllocationFailed = 1;
    return nullptr;
  }
  std::memset(d, 0, sizeof *d);
  d->BehaviourType = type;
  sb->ShapeIndex = t->ShapeIndex;
  sb->Name = t->OwnName;
  d->OnTime = t->OnTime;
  d->Ability = t->Ability;
  d->VolumeEnabled = t->VolumeFlag;
  d->VolumeMin = t->VolumeCorners[0];
  d->VolumeMax = t->VolumeCorners[1];
  // The zero left by the memset would pass for a playing sound, and Click would then stay silent.
  d->SoundHandle = -1;
  return d;
}

// The click: only for a switch with a shape whose previous click has
// ended, and whose track has no start sound of its own.
void Click(StrategyBlock* sb, const TrackController* track, int32_t* handle, int sound) {
  if (sb->ShapeIndex == -1 || *handle != -1 || (track && track->StartSound)) return;
  GameSound_Start(sound, "eh", handle);
}

// The switch's track, owned by it, and the feedback kind that follows.
template <class Status>
void TakeTrack(StrategyBlock* sb, Status* d, TrackController* track) {
  // Must come after the animations are made, since TxAnims decides the feedback kind.
  d->Track = track;
  d->FeedbackKind = d->TxAnims ? SwitchFeedback_TxAnim : SwitchFeedback_None;
  if (!track) return;
  track->Owner = sb;
  d->FeedbackKind = d->TxAnims ? SwitchFeedback_Both : SwitchFeedback_Track;
}

// A switch that starts on starts at its track's end.
void PutAtTrackEnd(TrackController* track) {
  if (!track || track->NumPoints <= 0) return;
  // The switch frames update a track just while in the moving mode, so one update is run here to
  // take up the end position. Playing has to be raised before it.
  track->CurrentPoint = track->NumPoints - 1;
  track->Timer = track->Points[track->CurrentPoint].Duration;
  track->Flags |= TrackFlag_Playing;
  Track_FrameUpdate(track);
}

// The switch starts moving along its track, forwards or back; the mode,
// state and request it takes when the track stops are recorded.
template <class Status>
void StartMoving(Status* d, bool backwards, int32_t modeAfter, int32_t stateAfter, int32_t requestAfter) {
  // Needs a track. Mode is overwritten with Moving, which is why the mode to return to is stored.
  // The request is 1 for the words unchanged, 0 for bit 0 reversed and -1 for none. The direction
  // has to be set before the track starts.
  d->StateAfterTrack = stateAfter;
  d->RequestAfterTrack = requestAfter;
  d->ModeAfterTrack = modeAfter;
  d->Mode = SwitchMode_Moving;
  if (backwards)
    d->Track->Flags |= TrackFlag_Reverse;
  else
    d->Track->Flags &= ~TrackFlag_Reverse;
  Track_Start(d->Track);
}

// The moving step: true once the track has stopped (at once without one).
bool TrackStopped(TrackController* track) {
  // This lets a switch that was loaded in the moving mode but has no track leave it on its next
  // frame.
  if (!track) return true;
  Track_FrameUpdate(track);
  return !(track->Flags & TrackFlag_Playing);
}

// A track block right after the switch's own, when it has a track.
void LoadTrackAfter(TrackController* track) {
  // A switch without a track must not take a block here, as the next one would belong to another
  // object.
  if (!track) return;
  int32_t size = 0;
  if (const uint8_t* sub = SaveBlock_TakeNext(3, &size); sub && size == TrackSaveBlockBytes) Track_LoadBlock(sub, track);
}

// The block's size, read before anything past its header.
int32_t BlockSize(const uint8_t* block) {
  SaveReader header(block, SaveBlockHeaderBytes);
  header.Skip(4);
  return header.I32();
}

// The object the block names, when it is of the type and has its data.
StrategyBlock* NamedObject(SaveReader& r, int type) {
  // Takes 12 bytes in all, which leaves the reader at the first saved field.
  r.Skip(4);  // the behaviour type
  StrategyBlockName name;
  r.Raw(name.bytes, 8);
  StrategyBlock* sb = StrategyBlock_FindByName(name);
  return sb && sb->BehaviourType == type && sb->DataPtr ? sb : nullptr;
}

int32_t FirstSequence(const TxAnimBlock* list) { return list ? list->SequenceIndex : 0; }

// ------------------------------------------------------ trigger switch

TriggerSwitchStatus* TS(StrategyBlock* sb) { return static_cast<TriggerSwitchStatus*>(sb->DataPtr); }

// Frees what the status block points to but not the block itself. The pointers are cleared because
// the block outlives this call.
void TriggerSwitch_Free(TriggerSwitchStatus* d) {
  FreeMem(d->TargetNames);
  FreeMem(d->TargetRequests);
  FreeMem(d->Targets);
  FreeTxAnimList(d->TxAnims);
  d->TargetNames = nullptr;
  d->TargetRequests = nullptr;
  d->Targets = nullptr;
  d->TxAnims = nullptr;
}

void* TriggerSwitch_Init(StrategyBlock* sb, void* levelTemplate) {
  const auto* t = static_cast<const TriggerSwitchTemplate*>(levelTemplate);
  if (!t) return nullptr;
  auto* d = NewStatus<TriggerSwitchStatus>(sb, t, 16);
  if (!d) return nullptr;
  d->Mode = t->Mode;
  d->OffSendsSame = (t->Flags & SwitchFlag_OffSendsSame) ? 1 : 0;
  d->OffSendsNothing = (t->Flags & SwitchFlag_OffSendsNothing) ? 1 : 0;
  // The count drops to 0 unless both arrays are there, so loops up to TargetCount need not test
  // the arrays.
  d->TargetCount = t->TargetCount > 0 && t->TargetNames && t->TargetRequests ? t->TargetCount : 0;
  if (d->TargetCount > 0) {
    d->TargetNames = AllocArray<StrategyBlockName>(d->TargetCount);
    d->TargetRequests = AllocArray<int32_t>(d->TargetCount);
    d->Targets = AllocArray<StrategyBlock*>(d->TargetCount);
    if (!d->TargetNames || !d->TargetRequests || !d->Targets) {
      TriggerSwitch_Free(d);
      FreeMem(d);
      AllocationFailed = 1;
      return nullptr;
    }
    std::memcpy(d->TargetNames, t->TargetNames, sizeof(StrategyBlockName) * d->TargetCount);
    std::memcpy(d->TargetRequests, t->TargetRequests, sizeof(int32_t) * d->TargetCount);
    // Targets stay null until TriggerSwitch_Resolve fills them; SendAll skips null ones.
    std::memset(d->Targets, 0, sizeof(StrategyBlock*) * d->TargetCount);
  }
  PlaceDynamics(sb, t->Position, t->Orientation);
  // The masked bit itself becomes the sequence number and the state, so the flag must have the
  // value 1 for the tests of State against 1 to work.
  const int32_t initial = t->Flags & SwitchFlag_InitiallyOn;
  d->TxAnims = MakeAnimations(t->ShapeIndex, initial);
  TakeTrack(sb, d, t->Track);
  d->State = initial;
  // Becomes an ordinary delayed switch with an on trigger already waiting, so the delay starts by
  // itself on the first frame that FrontSteps lets through.
  if (d->Mode == SwitchMode_DelayedTriggered) {
    d->Mode = SwitchMode_Delayed;
    d->Pending = 1;
  }
  // With the timer filled, a timed switch that starts on goes off by itself after OnTime.
  if (initial) {
    d->Timer = d->OnTime;
    PutAtTrackEnd(d->Track);
  }
  return d;
}

// The request after a track taking the switch off: words unchanged,
// nothing, or with bit 0 reversed.
int32_t OffRequest(const TriggerSwitchStatus* d) { return d->OffSendsSame ? 1 : d->OffSendsNothing ? -1 : 0; }

// Going on sends each target its word unchanged. Going off sends nothing, the same words, or the
// words with bit 0 reversed: targets holding 1 and 0 then get 0 and 1, so one switch can turn one
// object on while turning another off.
void SendAll(StrategyBlock* sb, TriggerSwitchStatus* d, bool on) {
  if (!on && d->OffSendsNothing) return;
  for (int i = 0; i < d->TargetCount; ++i) {
    if (!d->Targets[i]) continue;
    int32_t word = d->TargetRequests[i];
    if (!on && !d->OffSendsSame) word ^= 1;
    Behaviour_SendRequest(d->Targets[i], word, sb);
  }
}

void TriggerSwitch_Frame(StrategyBlock* sb) {
  TriggerSwitchStatus* d = TS(sb);
  if (!d) return;
  const int trigger = FrontSteps(sb, d);
  if (trigger < 0) return;
  NetworkHoldStep(d, trigger);

  switch (d->Mode) {
    case SwitchMode_Timed:
      if (trigger == 1 && d->State == 0) {
        // A trigger while the switch is already on does not refill the timer. With a track, the
        // timer does not run while moving, so OnTime counts from the end of the track, although
        // the animation changes at once.
        d->Timer = d->OnTime;
        Click(sb, d->Track, &d->SoundHandle, 12);
        if (d->Track) {
          StartMoving(d, false, SwitchMode_Timed, 1, 1);
        } else {
          SendAll(sb, d, true);
          d->State = 1;
        }
        ShowSequence(sb, d->TxAnims, 1);
      } else if (d->Timer > 0) {
        d->Timer -= FrameTime;
        if (d->Timer <= 0) {
          // Running out is not a trigger, so NetworkHoldStep has not set the hold for this change.
          if (Kez.NetworkMode) d->NetworkHold = SwitchNetworkHold;
          Click(sb, d->Track, &d->SoundHandle, 13);
          d->State = 0;
          // The off words go at once, before the track returns.
          if (d->Track) StartMoving(d, true, SwitchMode_Timed, 0, -1);
          // The -1 given to StartMoving keeps the moving step from sending these words again.
          SendAll(sb, d, false);
          ShowSequence(sb, d->TxAnims, 0);
        }
      }
      break;
    case SwitchMode_OnOff:
      // An on request while on, or an off request while off, does nothing and is dropped at the
      // end of the frame.
      if ((trigger == 1 && d->State == 0) || (trigger == 2 && d->State == 1)) {
        const bool on = trigger == 1;
        if (d->Track) {
          StartMoving(d, !on, SwitchMode_OnOff, on, on ? 1 : OffRequest(d));
          Click(sb, d->Track, &d->SoundHandle, 13);
        } else {
          d->State = on;
          SendAll(sb, d, on);
          Click(sb, d->Track, &d->SoundHandle, 12);
          ShowSequence(sb, d->TxAnims, d->State);
        }
      }
      break;
    case SwitchMode_Toggle:
      // On and off requests alike flip the state; the kind of request makes no difference in this
      // mode.
      if (trigger != 0) {
        Click(sb, d->Track, &d->SoundHandle, 12);
        if (d->Track) {
          const bool wasOn = d->State;
          StartMoving(d, wasOn, SwitchMode_Toggle, !wasOn, wasOn ? OffRequest(d) : 1);
        } else {
          d->State = !d->State;
          SendAll(sb, d, d->State);
          ShowSequence(sb, d->TxAnims, d->State);
        }
      }
      break;
    case SwitchMode_Moving:
      // Triggers are dropped while the switch moves.
      if (!TrackStopped(d->Track)) break;
      // The values StartMoving stored take effect now, so during the movement State still held its
      // old value unless the timed mode had already cleared it.
      d->Mode = d->ModeAfterTrack;
      d->State = d->StateAfterTrack;
      ShowSequence(sb, d->TxAnims, d->State);
      // SendAll is not used because OffRequest settled the off options when the movement began.
      // With 0 a word of 3 goes out as 2; with 1 it stays 3.
      if (d->RequestAfterTrack != -1)
        for (int i = 0; i < d->TargetCount; ++i)
          if (d->Targets[i])
            Behaviour_SendRequest(d->Targets[i], d->TargetRequests[i] ^ (d->RequestAfterTrack == 0 ? 1 : 0), sb);
      break;
    case SwitchMode_Delayed:
      // State 1 here means that the delay is running. Nothing is sent at the start; the words go
      // out when the timer ends, and the switch is off again in the same frame. The track is not
      // moved in this mode.
      if (trigger == 1 && d->State == 0) {
        d->Timer = d->OnTime;
        Click(sb, d->Track, &d->SoundHandle, 12);
        d->State = 1;
        ShowSequence(sb, d->TxAnims, 1);
      } else if (d->State == 1) {
        bool fire = trigger != 2;
        if (fire) {
          d->Timer -= FrameTime;
          // Leaves just the switch statement, so Pending is still cleared below. A further on
          // trigger does not restart the delay.
          if (d->Timer > 0) break;
        }
        // The delay is over, or an off trigger cancels it without sending.
        d->Timer = 0;
        if (fire) SendAll(sb, d, true);
        d->State = 0;
        ShowSequence(sb, d->TxAnims, 0);
        if (Kez.NetworkMode) d->NetworkHold = SwitchNetworkHold;
      }
      break;
  }
  // A trigger lasts one frame: one that the mode could not use is not kept.
  d->Pending = 0;
}

void Switch_Request(StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) {
  // Nothing is acted on here. Of several requests between two frames the last one wins.
  if (TriggerSwitchStatus* d = TS(sb)) d->Pending = Request_On(request) ? 1 : 2;
}

void TriggerSwitch_Resolve(StrategyBlock* sb) {
  TriggerSwitchStatus* d = TS(sb);
  if (!d) return;
  // Objects are looked up by name, so they must exist by now. A name that finds nothing leaves
  // null.
  for (int i = 0; i < d->TargetCount; ++i) d->Targets[i] = FindNamed(d->TargetNames[i]);
}

int TriggerSwitch_IsOn(StrategyBlock* sb) { return TS(sb) ? TS(sb)->State : 0; }

void TriggerSwitch_Destroy(StrategyBlock* sb) {
  TriggerSwitchStatus* d = TS(sb);
  if (!d) return;
  if (d->SoundHandle != -1) GameSound_Halt(d->SoundHandle);
  // The display block may point at the list that is freed next, so it must let go first.
  if (sb->DisplayPtr && sb->DisplayPtr->TxAnims == d->TxAnims) sb->DisplayPtr->TxAnims = nullptr;
  TriggerSwitch_Free(d);
}

void TriggerSwitch_Save(StrategyBlock* sb) {
  TriggerSwitchStatus* d = TS(sb);
  if (!d) return;
  uint8_t* bytes = SaveBlock_Reserve(TriggerSwitchSaveBytes);
  if (!bytes) return;
  SaveWriter w(bytes, TriggerSwitchSaveBytes);
  StrategySaveHeader_Write(w, sb, TriggerSwitchSaveBytes);
  // TriggerSwitch_Load reads these nine words in exactly this order. Targets, ability and volume
  // are not saved, as they come from the level.
  for (int32_t v : {d->Pending, d->State, d->Mode, d->Timer, d->ModeAfterTrack, d->StateAfterTrack,
                    d->RequestAfterTrack, d->TriggeredLastFrame, FirstSequence(d->TxAnims)})
    w.I32(v);
  Track_SaveBlock(d->Track);
}

// Compares by enum order, so Timed and Delayed must stay the ends of the range of modes that can
// be saved.
bool ValidMode(int32_t mode) { return mode >= SwitchMode_Timed && mode <= SwitchMode_Delayed; }
bool ValidBit(int32_t v) { return v == 0 || v == 1; }

void TriggerSwitch_Load(const uint8_t* block) {
  // Tested before a reader of the full size is put on the block.
  if (BlockSize(block) != TriggerSwitchSaveBytes) return;
  SaveReader r(block, TriggerSwitchSaveBytes);
  r.Skip(SaveBlockHeaderBytes);
  StrategyBlock* sb = NamedObject(r, 16);
  if (!sb) return;
  TriggerSwitchStatus* d = TS(sb);
  // All values are read before one is stored, so a refused block leaves no half-changed switch.
  // The mode after a track may not be Moving, since the switch would then never leave the moving
  // step.
  const int32_t pending = r.I32(), state = r.I32(), mode = r.I32(), timer = r.I32(), modeAfter = r.I32(),
                stateAfter = r.I32(), requestAfter = r.I32(), triggered = r.I32(), sequence = r.I32();
  // Only what a switch can be in: anything else leaves it as it is.
  if (pending < 0 || pending > 2 || !ValidBit(state) || !ValidMode(mode) || !ValidMode(modeAfter) ||
      modeAfter == SwitchMode_Moving || !ValidBit(stateAfter) || requestAfter < -1 || requestAfter > 1 ||
      !ValidBit(triggered) || !SequenceExists(sb, d->TxAnims, sequence))
    return;
  d->Pending = pending;
  d->State = state;
  d->Mode = mode;
  d->Timer = timer;
  d->ModeAfterTrack = modeAfter;
  d->StateAfterTrack = stateAfter;
  d->RequestAfterTrack = requestAfter;
  d->TriggeredLastFrame = triggered;
  ShowSequence(sb, d->TxAnims, sequence);
  LoadTrackAfter(d->Track);
}

// --------------------------------------------------------- link switch

LinkSwitchStatus* LS(StrategyBlock* sb) { return static_cast<LinkSwitchStatus*>(sb->DataPtr); }

void LinkSwitch_Free(LinkSwitchStatus* d) {
  FreeMem(d->Targets);
  FreeMem(d->Linked);
  FreeTxAnimList(d->TxAnims);
  d->Targets = nullptr;
  d->Linked = nullptr;
  d->TxAnims = nullptr;
}

void* LinkSwitch_Init(StrategyBlock* sb, void* levelTemplate) {
  const auto* t = static_cast<const LinkSwitchTemplate*>(levelTemplate);
  if (!t) return nullptr;
  auto* d = NewStatus<LinkSwitchStatus>(sb, t, 46);
  if (!d) return nullptr;
  // A link switch has no delayed mode, so one set up that way runs as timed.
  d->Mode = t->Mode == SwitchMode_Delayed ? SwitchMode_Timed : t->Mode;
  d->AlwaysOn = (t->Flags & 1) ? 1 : 0;
  d->ResetSendsSame = (t->Flags & SwitchFlag_OffSendsSame) ? 1 : 0;
  d->ResetSendsNothing = (t->Flags & SwitchFlag_OffSendsNothing) ? 1 : 0;
  d->TargetCount = t->TargetCount > 0 && t->Targets ? t->TargetCount : 0;
  d->LinkedCount = t->LinkedCount > 0 && t->LinkedNames ? t->LinkedCount : 0;
  d->Targets = AllocArray<LinkSwitchTarget>(d->TargetCount);
  d->Linked = AllocArray<LinkedSwitch>(d->LinkedCount);
  // AllocArray also returns null for a count of 0, which is no failure here.
  if ((d->TargetCount && !d->Targets) || (d->LinkedCount && !d->Linked)) {
    LinkSwitch_Free(d);
    FreeMem(d);
    AllocationFailed = 1;
    return nullptr;
  }
  for (int i = 0; i < d->TargetCount; ++i) d->Targets[i] = {t->Targets[i].Name, t->Targets[i].Request, nullptr};
  for (int i = 0; i < d->LinkedCount; ++i) d->Linked[i] = {nullptr, t->LinkedNames[i]};
  PlaceDynamics(sb, t->Position, t->Orientation);
  // The raw initial state picks the sequence, while State below is cut down to 0 or 1.
  d->TxAnims = MakeAnimations(t->ShapeIndex, t->InitialState);
  TakeTrack(sb, d, t->Track);
  d->State = t->InitialState ? 1 : 0;
  d->RequestAfterTrack = -1;
  if (d->State) {
    d->Timer = d->OnTime;
    PutAtTrackEnd(d->Track);
  }
  return d;
}

bool LinkedIsSet(const LinkedSwitch& l) {
  // A name that found nothing does not hold the gate shut.
  StrategyBlock* o = l.Object;
  if (!o || !o->DataPtr) return true;
  // A trigger switch counts by its state, a link switch by Fired. In a chain, a link switch that
  // is on but still waits for its own linked switches therefore does not count as set.
  if (o->BehaviourType == 16) return static_cast<TriggerSwitchStatus*>(o->DataPtr)->State == 1;
  if (o->BehaviourType == 46) return static_cast<LinkSwitchStatus*>(o->DataPtr)->Fired != 0;
  return true;
}

void LinkSwitch_Frame(StrategyBlock* sb) {
  LinkSwitchStatus* d = LS(sb);
  if (!d) return;
  int trigger = FrontSteps(sb, d);
  if (trigger < 0) return;
  // Requests and the volume have no effect on such a switch, and State is raised again on each
  // frame before the mode runs.
  if (d->AlwaysOn) {
    d->Pending = 0;
    trigger = 0;
    d->State = 1;
  }
  NetworkHoldStep(d, trigger);

  switch (d->Mode) {
    // The modes here just move State; the sending is left to the gate after the switch statement.
    case SwitchMode_Timed:
      if (trigger == 1 && d->State == 0) {
        Click(sb, d->Track, &d->SoundHandle, 12);
        d->Timer = d->OnTime;
        if (d->Track)
          StartMoving(d, false, SwitchMode_Timed, 1, -1);
        else
          d->State = 1;
        ShowSequence(sb, d->TxAnims, 1);
      } else if (d->Timer > 0) {
        d->Timer -= FrameTime;
        if (d->Timer <= 0) {
          Click(sb, d->Track, &d->SoundHandle, 13);
          // State falls at once, so the gate closes before the track has run back. On the way on
          // it opens only after the track has stopped.
          d->State = 0;
          if (d->Track) StartMoving(d, true, SwitchMode_Timed, 0, -1);
          ShowSequence(sb, d->TxAnims, 0);
        }
      }
      break;
    case SwitchMode_OnOff:
      if ((trigger == 1 && d->State == 0) || (trigger == 2 && d->State == 1)) {
        const bool on = trigger == 1;
        GameSound_Start(on ? 13 : 12, "eh", &d->SoundHandle);
        if (d->Track)
          StartMoving(d, !on, SwitchMode_OnOff, on, -1);
        else
          d->State = on;
        // With a track, State is still the old one here; the moving step shows the new sequence on
        // arrival.
        ShowSequence(sb, d->TxAnims, d->State);
      }
      // Off with no trigger leaves before the gate, which has already run with State 0 in the
      // frame that switched it off.
      if (d->State == 0 && trigger == 0) return;
      break;
    case SwitchMode_Toggle:
      if (trigger != 0) {
        const bool wasOn = d->State;
        if (d->Track)
          StartMoving(d, wasOn, SwitchMode_Toggle, !wasOn, -1);
        else
          d->State = !wasOn;
        Click(sb, d->Track, &d->SoundHandle, 12);
        ShowSequence(sb, d->TxAnims, d->State);
      }
      if (d->State == 0 && trigger == 0) return;
      break;
    case SwitchMode_Moving:
      if (!TrackStopped(d->Track)) break;
      d->Mode = d->ModeAfterTrack;
      d->State = d->StateAfterTrack;
      ShowSequence(sb, d->TxAnims, d->State);
      break;
  }

  d->Pending = 0;
  // Starts true, so without linked switches the gate follows State alone.
  bool allSet = true;
  for (int i = 0; i < d->LinkedCount; ++i) allSet = allSet && LinkedIsSet(d->Linked[i]);
  // Fired remembers what was last sent, so words go out on a change and not on every frame. With
  // State 1 and two linked switches, nothing happens while one is set; when the second is set the
  // words go out once, and when either goes off Fired drops and the reset words follow.
  if (!d->Fired && d->State && allSet) {
    d->Fired = 1;
    for (int i = 0; i < d->TargetCount; ++i) Behaviour_SendRequest(d->Targets[i].Object, d->Targets[i].Request, sb);
  } else if (d->Fired && (!d->State || !allSet)) {
    d->Fired = 0;
    // Fired is cleared even when nothing is sent, or the switch could not fire again.
    if (!d->ResetSendsNothing)
      for (int i = 0; i < d->TargetCount; ++i)
        Behaviour_SendRequest(d->Targets[i].Object, d->Targets[i].Request ^ (d->ResetSendsSame ? 0 : 1), sb);
  }
}

void LinkSwitch_Request(StrategyBlock* sb, BehaviourRequest request, StrategyBlock* sender) {
  LinkSwitchStatus* d = LS(sb);
  if (!d) return;
  // Its own linked switches only feed the gate.
  if (sender && (sender->BehaviourType == 16 || sender->BehaviourType == 46))
    for (int i = 0; i < d->LinkedCount; ++i)
      if (d->Linked[i].Object == sender) return;
  // Reached for requests without a sender too, such as those from SetStateOf. The sender test
  // compares resolved pointers, so it depends on LinkSwitch_Resolve having run.
  d->Pending = Request_On(request) ? 1 : 2;
}

void LinkSwitch_Resolve(StrategyBlock* sb) {
  LinkSwitchStatus* d = LS(sb);
  if (!d) return;
  for (int i = 0; i < d->TargetCount; ++i) d->Targets[i].Object = FindNamed(d->Targets[i].Name);
  for (int i = 0; i < d->LinkedCount; ++i) d->Linked[i].Object = FindNamed(d->Linked[i].Name);
}

int LinkSwitch_IsOn(StrategyBlock* sb) { return LS(sb) ? LS(sb)->State : 0; }

void LinkSwitch_Destroy(StrategyBlock* sb) {
  LinkSwitchStatus* d = LS(sb);
  if (!d) return;
  if (d->SoundHandle != -1) GameSound_Halt(d->SoundHandle);
  // As with the trigger switch, the display block must drop the list before it is freed.
  if (sb->DisplayPtr && sb->DisplayPtr->TxAnims == d->TxAnims) sb->DisplayPtr->TxAnims = nullptr;
  LinkSwitch_Free(d);
}

void LinkSwitch_Save(StrategyBlock* sb) {
  LinkSwitchStatus* d = LS(sb);
  if (!d) return;
  uint8_t* bytes = SaveBlock_Reserve(LinkSwitchSaveBytes);
  if (!bytes) return;
  SaveWriter w(bytes, LinkSwitchSaveBytes);
  StrategySaveHeader_Write(w, sb, LinkSwitchSaveBytes);
  // The order differs from the trigger switch: Fired comes second and ModeAfterTrack follows
  // RequestAfterTrack. LinkSwitch_Load has to match it.
  for (int32_t v : {d->Pending, d->Fired, d->State, d->Mode, d->Timer, d->StateAfterTrack, d->RequestAfterTrack,
                    d->ModeAfterTrack, d->TriggeredLastFrame, FirstSequence(d->TxAnims)})
    w.I32(v);
  Track_SaveBlock(d->Track);
}

void LinkSwitch_Load(const uint8_t* block) {
  if (BlockSize(block) != LinkSwitchSaveBytes) return;
  SaveReader r(block, LinkSwitchSaveBytes);
  r.Skip(SaveBlockHeaderBytes);
  StrategyBlock* sb = NamedObject(r, 46);
  if (!sb) return;
  LinkSwitchStatus* d = LS(sb);
  const int32_t pending = r.I32(), fired = r.I32(), state = r.I32(), mode = r.I32(), timer = r.I32(),
                stateAfter = r.I32(), requestAfter = r.I32(), modeAfter = r.I32(), triggered = r.I32(),
                sequence = r.I32();
  // Init never gives a link switch the delayed mode, so a block holding it is refused. The mode
  // after a track must lie below Moving in the enum.
  if (pending < 0 || pending > 2 || !ValidBit(fired) || !ValidBit(state) || !ValidMode(mode) ||
      mode == SwitchMode_Delayed || !ValidMode(modeAfter) || modeAfter >= SwitchMode_Moving ||
      !ValidBit(stateAfter) || requestAfter < -1 || requestAfter > 1 || !ValidBit(triggered) ||
      !SequenceExists(sb, d->TxAnims, sequence))
    return;
  d->Pending = pending;
  d->Fired = fired;
  d->State = state;
  d->Mode = mode;
  d->Timer = timer;
  d->StateAfterTrack = stateAfter;
  d->RequestAfterTrack = requestAfter;
  d->ModeAfterTrack = modeAfter;
  d->TriggeredLastFrame = triggered;
  ShowSequence(sb, d->TxAnims, sequence);
  LoadTrackAfter(d->Track);
}

// A state message: value 0 while off turns on, 1 while on turns off.
void SetStateOf(StrategyBlock* sb, int32_t state, int32_t mode, Fixed hold, int value) {
  // Messages are dropped while the hold runs or the track moves. Otherwise the change goes through
  // an ordinary request, so it takes effect in a later frame step, not here.
  if (hold > 0 || mode == SwitchMode_Moving) return;
  if (value == 0 && state == 0)
    Behaviour_SendRequest(sb, 1, nullptr);
  else if (value == 1 && state == 1)
    Behaviour_SendRequest(sb, 0, nullptr);
}

}  // namespace

const BehaviourFunctions TriggerSwitchBehaviour = {
    .Init = TriggerSwitch_Init,
    .Frame = TriggerSwitch_Frame,
    .Request = Switch_Request,
    .Destroy = TriggerSwitch_Destroy,
    .Save = TriggerSwitch_Save,
    .Load = TriggerSwitch_Load,
    .ResolveTargets = TriggerSwitch_Resolve,
    .IsSwitchedOn = TriggerSwitch_IsOn,
};

const BehaviourFunctions LinkSwitchBehaviour = {
    .Init = LinkSwitch_Init,
    .Frame = LinkSwitch_Frame,
    .Request = LinkSwitch_Request,
    .Destroy = LinkSwitch_Destroy,
    .Save = LinkSwitch_Save,
    .Load = LinkSwitch_Load,
    .ResolveTargets = LinkSwitch_Resolve,
    .IsSwitchedOn = LinkSwitch_IsOn,
};

int TriggerSwitch_GetState(StrategyBlock* sb) {
  TriggerSwitchStatus* d = sb && sb->BehaviourType == 16 ? TS(sb) : nullptr;
  if (!d) return 1;
  // 0 is on, 1 is off and 2 is moving, the reverse of State for the first two. SetState takes the
  // same numbers, so passing 0 to a switch that is already on does nothing.
  return d->Mode == SwitchMode_Moving ? 2 : d->State ? 0 : 1;
}

int LinkSwitch_GetState(StrategyBlock* sb) {
  LinkSwitchStatus* d = sb && sb->BehaviourType == 46 ? LS(sb) : nullptr;
  // An object of another type, or one without data, is reported as off.
  if (!d) return 1;
  return d->Mode == SwitchMode_Moving ? 2 : d->State ? 0 : 1;
}

void TriggerSwitch_SetState(StrategyBlock* sb, int value) {
  if (TriggerSwitchStatus* d = sb && sb->BehaviourType == 16 ? TS(sb) : nullptr)
    SetStateOf(sb, d->State, d->Mode, d->NetworkHold, value);
}

void LinkSwitch_SetState(StrategyBlock* sb, int value) {
  if (LinkSwitchStatus* d = sb && sb->BehaviourType == 46 ? LS(sb) : nullptr)
    SetStateOf(sb, d->State, d->Mode, d->NetworkHold, value);
}
