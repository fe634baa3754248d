#pragma once
// Trigger switches (behaviour type 16) and link switches (type 46): player
// actions, volumes and other objects' requests turned into request words
// for the switch's targets.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "kez/win95/objsetup.h"     // the templates and LinkSwitchTarget
#include "win95/fixed.h"

struct BehaviourFunctions;
struct StrategyBlock;
struct TrackController;
struct TxAnimBlock;

// Bits of the templates' Flags.
enum : int32_t {
  SwitchFlag_InitiallyOn = 1,  // trigger switch; a link switch's bit 0 is always-on
  SwitchFlag_OffSendsSame = 2,
  SwitchFlag_OffSendsNothing = 4,
};

// Modes; 3 is the switch moving along its track.
enum : int32_t {
  SwitchMode_Timed = 0,
  SwitchMode_OnOff = 1,
  SwitchMode_Toggle = 2,
  SwitchMode_Moving = 3,
  SwitchMode_Delayed = 4,
  SwitchMode_DelayedTriggered = 5,  // template only: delayed, starting at once
};

// How a switch shows its state.
enum : int32_t { SwitchFeedback_None = 0, SwitchFeedback_TxAnim = 1, SwitchFeedback_Track = 2, SwitchFeedback_Both = 3 };

// Time a switch ignores state messages after a trigger in a network game.
constexpr Fixed SwitchNetworkHold = 0x50000;

struct TriggerSwitchStatus {
  int32_t BehaviourType;  // 16
  int32_t Pending;        // 0 none, 1 on, 2 off
  int32_t State;          // 0 off, 1 on
  int32_t Mode;
  int32_t TargetCount;
  StrategyBlockName* TargetNames;
  int32_t* TargetRequests;
  StrategyBlock** Targets;
  Fixed OnTime;
  Fixed Timer;
  int32_t FeedbackKind;
  TxAnimBlock* TxAnims;
  TrackController* Track;
  int32_t ModeAfterTrack;
  int32_t StateAfterTrack;
  int32_t RequestAfterTrack;  // 1 send, 0 send reversed, -1 nothing
  int32_t Ability;
  int32_t VolumeEnabled;
  Vector VolumeMin, VolumeMax;
  int32_t SoundHandle;  // -1 none
  int32_t TriggeredLastFrame;
  uint32_t OffSendsSame : 1;
  uint32_t OffSendsNothing : 1;
  Fixed NetworkHold;
};

struct LinkedSwitch {
  StrategyBlock* Object;
  StrategyBlockName Name;
};

struct LinkSwitchStatus {
  int32_t BehaviourType;  // 46
  int32_t Pending;
  int32_t Fired;  // the targets have had their on words and not yet the reset
  int32_t State;
  int32_t Mode;
  int32_t TargetCount;
  LinkSwitchTarget* Targets;
  Fixed OnTime;
  Fixed Timer;
  int32_t Ability;
  int32_t LinkedCount;
  LinkedSwitch* Linked;
  int32_t FeedbackKind;
  TxAnimBlock* TxAnims;
  TrackController* Track;
  int32_t StateAfterTrack;
  int32_t RequestAfterTrack;  // always -1
  int32_t ModeAfterTrack;
  int32_t SoundHandle;
  int32_t TriggeredLastFrame;
  int32_t VolumeEnabled;
  Vector VolumeMin, VolumeMax;
  uint32_t AlwaysOn : 1;
  uint32_t ResetSendsSame : 1;
  uint32_t ResetSendsNothing : 1;
  Fixed NetworkHold;
};

constexpr int TriggerSwitchSaveBytes = 56;
constexpr int LinkSwitchSaveBytes = 60;

extern const BehaviourFunctions TriggerSwitchBehaviour;
extern const BehaviourFunctions LinkSwitchBehaviour;

// The network's two-bit state: 2 moving, 0 on, 1 off.
int TriggerSwitch_GetState(StrategyBlock* sb);
int LinkSwitch_GetState(StrategyBlock* sb);
// A state message: ignored while held or moving; 0 turns an off switch
// on, 1 an on switch off.
void TriggerSwitch_SetState(StrategyBlock* sb, int value);
void LinkSwitch_SetState(StrategyBlock* sb, int value);
