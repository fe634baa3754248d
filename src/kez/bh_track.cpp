#include "kez/bh_track.h"

#include "kez/bh_dispatch.h"
#include "kez/strategy.h"

void TrackObject_Request(StrategyBlock* sb, int32_t request, StrategyBlock* sender) {
  auto* data = static_cast<TrackObjectData*>(sb->DataPtr);
  if (!data) return;
  if (!Request_On(request)) {
    data->RequestedState = TrackRequest_Stop;
    return;
  }
  switch (Request_Extra(request)) {
    case 0:
      data->RequestedState = TrackRequest_Start;
      break;
    case 1:
      data->RequestedState = TrackRequest_StartForwards;
      break;
    case 2:
      data->RequestedState = TrackRequest_StartBackwards;
      break;
    default:
      break;
  }
}

void TrackObject_ResolveTargets(StrategyBlock* sb) {
  auto* data = static_cast<TrackObjectData*>(sb->DataPtr);
  if (!data) return;
  for (int i = 0; i < data->NumPointRequestLists && data->PointRequestLists; ++i) {
    TrackPointRequestList& list = data->PointRequestLists[i];
    for (int j = 0; j < list.Count && list.Entries; ++j)
      list.Entries[j].Target = StrategyBlock_FindByName(list.Entries[j].TargetName);
  }
  data->DeathTarget = StrategyBlock_FindByName(data->DeathTargetName);
}

const BehaviourFunctions TrackObjectBehaviour = {
    .Request = TrackObject_Request,
    .ResolveTargets = TrackObject_ResolveTargets,
};

void Track_Start(TrackController* track) {
  // stand-in
  if (track) track->Flags |= TrackFlag_Playing;
}

void Track_Stop(TrackController* track) {
  // stand-in
  if (track) track->Flags &= ~TrackFlag_Playing;
}

void Track_Reset(TrackController*) {
  // stand-in
}

void Track_FrameUpdate(TrackController*) {
  // stand-in
}

void TrackSound_Start(TrackSound* sound, const Vector*) {
  // stand-in
  if (sound) sound->Flags |= TrackSoundFlag_Sounding;
}

void TrackSound_Stop(TrackSound* sound) {
  // stand-in
  if (sound) sound->Flags &= ~TrackSoundFlag_Sounding;
}

void TrackSound_Update(TrackSound*, const Vector*) {
  // stand-in
}

void Track_SaveBlock(const TrackController*) {
  // stand-in
}

void Track_LoadBlock(const uint8_t*, TrackController*) {
  // stand-in
}
