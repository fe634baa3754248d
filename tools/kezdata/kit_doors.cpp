// Doors, lifts and tracks in the demo data: a save of a level holding a
// proximity door mid-morph, a lift door, a switch door and a track object
// with its three sounds, written by the game's own save writers (a seed of
// the save-game reader).
#include <cstring>
#include <string>

#include "kezdata.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_door.h"
#include "kez/bh_track.h"
#include "kez/strategy.h"
#include "kez/win95/objsetup.h"

namespace {

// Answers null when the pool gives no block, so callers test before use. Eight bytes of name are
// copied whatever they hold, so a shorter name must be padded with zeros in its literal.
StrategyBlock* Take(int type, const char* name) {
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) return nullptr;
  sb->BehaviourType = type;
  std::memcpy(sb->Name.bytes, name, 8);
  sb->ObjectFlags |= ObFlag_Persistent;
  return sb;
}

}  // namespace

// Sets up the game's global block pool and behaviour table afresh, fills them with one object of
// each kind, and tears the blocks down after saving. It must not run while the caller still needs
// blocks of its own.
std::string Kit_DoorsAndTracksSave() {
  StrategyBlock_InitPool();
  BehaviourTable_Reset();
  // Static storage keeps its values between calls, so the points, sounds and controller are each
  // assigned anew below before use.
  static TrackPoint points[4];
  static TrackSound sounds[3];
  static TrackController track;
  for (int i = 0; i < 4; ++i) {
    points[i] = TrackPoint{};
    points[i].StartOrientation = points[i].EndOrientation = {65536, 0, 0, 0};
    // The sections join end to end: point 1 starts at 1000 and moves 1000, which is where point 2
    // starts.
    points[i].StartPosition = {1000 * i, 0, 0};
    points[i].Displacement = {1000, 0, 0};
    points[i].Duration = 65536;
  }
  for (TrackSound& s : sounds) s = TrackSound{0, 8000, 100, 0, nullptr, -1, 0, 0};
  sounds[1].Flags = TrackSoundFlag_Looping | TrackSoundFlag_Sounding;
  sounds[1].Remaining = 32768;
  track = TrackController{};
  track.NumPoints = 4;
  track.Points = points;
  track.Flags = TrackFlag_Playing | TrackFlag_Bounce;
  // 20000 lies within the 65536 duration of a section, so the save catches the track partway
  // through point 2 of 0 to 3.
  track.Timer = 20000;
  track.CurrentPoint = 2;
  track.StartSound = &sounds[0];
  track.LoopSound = &sounds[1];
  track.EndSound = &sounds[2];
  // The call receives just the controller, so the points and their count must be in place by now.
  Track_PrepareSpline(&track);

  ProximityDoorTemplate prox{};
  prox.MorphValue = -1;
  prox.OpeningSpeed = prox.ClosingSpeed = 65536;
  std::memcpy(prox.OwnName.bytes, "door_a\0\0", 8);
  LiftDoorTemplate lift{};
  lift.InitialState = 2;
  lift.MorphValue = -1;
  // This name fills all eight bytes, so no closing zero is copied.
  std::memcpy(lift.OwnName.bytes, "liftdoor", 8);
  SwitchDoorTemplate sw{};
  sw.MorphValue = -1;
  std::memcpy(sw.OwnName.bytes, "switchdr", 8);
  TrackObjectTemplate rail{};
  rail.ShapeIndex = -1;
  rail.Track = &track;
  rail.Strength = 21;
  std::memcpy(rail.OwnName.bytes, "rail0001", 8);

  StrategyBlock* door = Take(12, "door_a\0\0");
  if (door) door->DataPtr = ProximityDoor_Init(door, &prox);
  // The pointer is null both when no block was taken and when the init gave no data; either way
  // the door is left as it is.
  if (auto* d = door ? static_cast<ProximityDoorData*>(door->DataPtr) : nullptr) {
    d->State = DoorState_Opening;
    MorphCtrl_Open(&d->Morph.Ctrl, 65536);
    // Set after the open call, so that 30000 is the position saved whatever that call leaves
    // there.
    d->Morph.Ctrl.Position = 30000;
  }
  if (StrategyBlock* sb = Take(13, "liftdoor")) sb->DataPtr = LiftDoor_Init(sb, &lift);
  if (StrategyBlock* sb = Take(14, "switchdr")) sb->DataPtr = SwitchDoor_Init(sb, &sw);
  if (StrategyBlock* sb = Take(54, "rail0001")) sb->DataPtr = TrackObject_Init(sb, &rail);

  // The save is built from the live blocks, so it must come before they are destroyed; the string
  // keeps its own bytes.
  std::string file = Kit_SaveFileOfWorld();
  StrategyBlock_DestroyAll();
  return file;
}
