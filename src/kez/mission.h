#pragma once
// Missions: objectives with their hints and alterations (behaviour type
// 53), and mission messages (type 56) that show a text with the species'
// sound and keep it in the message history.
#include <cstdint>

#include "chunkfile/shapechunks.h"  // StrategyBlockName
#include "win95/list_template.h"

struct BehaviourFunctions;
struct StrategyBlock;
class MissionObjective;

// A text of the mission; every hint is in MissionHints while it exists.
class MissionHint {
 public:
  MissionHint(int32_t textId, bool visible);
  ~MissionHint();
  MissionHint(const MissionHint&) = delete;
  MissionHint& operator=(const MissionHint&) = delete;
  int32_t TextId;
  uint8_t Visible;
};
extern List<MissionHint*> MissionHints;

// Bits of MissionAlteration::Flags.
enum : int32_t { Alteration_MakeVisible = 1, Alteration_ResetHold = 2 };

struct MissionAlteration {
  MissionObjective* Objective;
  int32_t Flags;
};

// What completing an objective does.
enum : int32_t { MissionAction_None = 0, MissionAction_ShowNext = 1, MissionAction_CompleteLevel = 2 };

// States: 0, 3, 6 shown; 1 hidden; 2 hidden and held; 4 shown and held; 5 completed.
class MissionObjective {
 public:
  MissionObjective(int32_t descriptionText, int32_t state, int32_t completionText, int32_t action);
  ~MissionObjective();
  MissionObjective(const MissionObjective&) = delete;
  MissionObjective& operator=(const MissionObjective&) = delete;

  void AddAlteration(MissionObjective* objective, int32_t flags);
  void MakeVisible();
  void OnTriggering();
  void ResetState();
  void SetState(int32_t state);
  void RestoreState();
  int32_t GetState() const { return State; }

  MissionHint Description;
  MissionHint Completion;
  int32_t DescriptionText;
  int32_t CompletionText;
  int32_t Action;
  int32_t State;
  int32_t StartState;
  List<MissionAlteration*> Alterations;
};
// Every objective in creation order.
extern List<MissionObjective*> MissionObjectives;

// Prints the text, plays the species' mission sound and keeps the text id
// in the message history.
void Mission_ShowMessage(int32_t textId);

// Set-up records (made by the level set-up) and behaviour data.
struct MissionObjectiveTemplate {
  MissionObjective* Objective;
  StrategyBlockName Name;
};
struct MissionMessageTemplate {
  int32_t TextId;
  StrategyBlockName Name;
  int32_t Enabled;
};
struct MissionObjectiveData {
  int32_t BehaviourType;  // 53
  MissionObjective* Objective;
};
struct MissionMessageData {
  int32_t BehaviourType;  // 56
  int32_t TextId;
  int32_t Enabled;
};

constexpr int MissionSaveBlockBytes = 24;

extern const BehaviourFunctions MissionObjectiveBehaviour;
extern const BehaviourFunctions MissionMessageBehaviour;
