/*
 * Runs mission objectives as a small state machine and shows mission messages, both driven by
 * requests to strategy blocks. An objective is hidden in states 1 and 2, shows its description in
 * 3 and 4, and is complete in 5; states 2 and 4 are holds that block completion. Triggering one
 * can reveal others, release their holds or complete the level. A block borrows its objective from
 * the level template, so destroying the block resets the objective instead of freeing it. Saves
 * keep one word per block: the objective's state or the message's enabled flag.
 */
#include "kez/mission.h"

#include "frontend/console.h"
#include "kez/bh_dispatch.h"
#include "kez/gameflow.h"
#include "kez/gamesound.h"
#include "kez/messages.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "platform/debugtext.h"
#include "platform/movie.h"
#include "win95/fail.h"
#include "win95/gamefiles.h"
#include "win95/mem.h"
#include "win95/scstring.h"

List<MissionHint*> MissionHints;
// Order matters here: objectives are appended as they are constructed, and MissionAction_ShowNext
// reveals the one that follows in this list.
List<MissionObjective*> MissionObjectives;

namespace {

// A text of the string table as a heads-up line.
void PrintText(int32_t textId) {
  // The reference obtained here is given back once the line has been printed.
  SCString* text = StringTable_Get(textId);
  Console_PrintLine(text);
  if (text) text->Release();
}

bool DescriptionShownIn(int32_t state) { return state == 0 || state == 3 || state == 4 || state == 6; }

// Releases a hold: 2 becomes 1 (hidden), 4 becomes 3 (shown).
void ReleaseHold(MissionObjective* o) {
  if (o->State == 2) {
    o->State = 1;
    o->Description.Visible = 0;
  } else if (o->State == 4) {
    o->State = 3;
    o->Description.Visible = 1;
  }
  o->Completion.Visible = 0;
}

}  // namespace

// ------------------------------------------------------------------- hints

MissionHint::MissionHint(int32_t textId, bool visible) : TextId(textId), Visible(visible ? 1 : 0) {
  // The list keeps this object's address, so a hint must stay where it was built until its
  // destructor takes it out.
  MissionHints.AddTail(this);
}

MissionHint::~MissionHint() { MissionHints.Remove(this); }

// -------------------------------------------------------------- objectives

MissionObjective::MissionObjective(int32_t descriptionText, int32_t state, int32_t completionText, int32_t action)
    : Description(descriptionText, !(state == 1 || state == 2 || state == 5)),
      Completion(completionText, state == 5),
      DescriptionText(descriptionText),
      CompletionText(completionText),
      Action(action),
      State(state),
      StartState(state) {
  MissionObjectives.AddTail(this);
}

MissionObjective::~MissionObjective() {
  MissionObjectives.Remove(this);
  // The alteration records belong to this objective and are deleted with it; the objectives they
  // point at are not.
  while (Alterations.Count() > 0) {
    MissionAlteration* a = Alterations.First();
    Alterations.Remove(a);
    delete a;
  }
}

void MissionObjective::AddAlteration(MissionObjective* objective, int32_t flags) {
  // Only the pointer is kept, so the target must still exist whenever this objective is triggered.
  Alterations.AddTail(new MissionAlteration{objective, flags});
}

void MissionObjective::MakeVisible() {
  // Showing does not release a hold: 2 becomes 4, which OnTriggering still refuses, while 1
  // becomes 3 and can be completed. Other states keep their number, and the text is printed on
  // every call.
  if (State == 1)
    State = 3;
  else if (State == 2)
    State = 4;
  Description.Visible = 1;
  Completion.Visible = 0;
  PrintText(DescriptionText);
}

void MissionObjective::OnTriggering() {
  TracePrint("MissionObjective :: OnTriggering() called\n");
  // Held objectives ignore the trigger instead of remembering it, so one must arrive again after
  // the hold is released. A completed objective does not repeat its text or its effects.
  if (State == 2 || State == 4 || State == 5) return;
  State = 5;
  Description.Visible = 0;
  Completion.Visible = 1;
  if (CompletionText != 0) PrintText(CompletionText);

  if (Action == MissionAction_ShowNext) {
    MissionObjective* next = nullptr;
    bool found = false;
    // The match sets found, and the following pass picks up its neighbour. In a list A, B, C with
    // B triggered, found turns true at B and next becomes C.
    for (List_Iterator_Forward<MissionObjective*> it(&MissionObjectives); !it.Done(); it.Next()) {
      if (found) {
        next = *it;
        break;
      }
      found = *it == this;
    }
    // Level data may make the last objective show "the next": note it and
    // carry on rather than end the game.
    if (next)
      next->MakeVisible();
    else
      dx_strf_log("MissionObjective: no objective follows text %d to show\n", DescriptionText);
  } else if (Action == MissionAction_CompleteLevel) {
    Kez.StateFlags |= LevelCompleted;
  }

  for (List_Iterator_Forward<MissionAlteration*> it(&Alterations); !it.Done(); it.Next()) {
    MissionAlteration* a = *it;
    if (!a || !a->Objective) continue;
    // With both flags set, a target in state 2 goes to 4 and then to 3: visible and free to be
    // completed.
    if (a->Flags & Alteration_MakeVisible) a->Objective->MakeVisible();
    if (a->Flags & Alteration_ResetHold) ReleaseHold(a->Objective);
  }
}

void MissionObjective::ResetState() {
  ReleaseHold(this);
}

// Sets the state silently, for loading and resetting: the hints follow the new state, but no text
// is printed and no action or alteration runs.
void MissionObjective::SetState(int32_t state) {
  if (state == State) return;
  State = state;
  Description.Visible = !(state == 1 || state == 2 || state == 5);
  Completion.Visible = state == 5;
}

void MissionObjective::RestoreState() { SetState(StartState); }

void Mission_ShowMessage(int32_t textId) {
  PrintText(textId);
  // Any other species gets the text without a sound.
  switch (Kez.PlayerSpecies) {
    case 0:
      GameSound_Start(106, "");
      break;
    case 1:
      GameSound_Start(108, "");
      break;
    case 2:
      GameSound_Start(107, "");
      break;
  }
  // When the history is full the message has still been shown; it just cannot be paged back to.
  MsgHistory_AddId(textId);
}

// ------------------------------------------------------ the two behaviours

namespace {

void* MissionObjective_Init(StrategyBlock* sb, void* levelTemplate) {
  const auto* t = static_cast<const MissionObjectiveTemplate*>(levelTemplate);
  auto* data = static_cast<MissionObjectiveData*>(AllocMem(sizeof(MissionObjectiveData)));
  if (!data) {
    AllocationFailed = 1;
    return nullptr;
  }
  data->BehaviourType = 53;
  // Without a template the objective stays null, and the request, destroy, save and load functions
  // then leave it alone.
  data->Objective = t ? t->Objective : nullptr;
  sb->ShapeIndex = 0;
  if (t) sb->Name = t->Name;
  return data;
}

void MissionObjective_OnRequest(StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) {
  auto* data = static_cast<MissionObjectiveData*>(sb->DataPtr);
  if (!data || !data->Objective || !Request_On(request)) return;
  const int32_t extra = Request_Extra(request);
  // The bits combine and run in this order, so a release takes effect before the trigger. With
  // extra 2, an objective in state 4 goes to 3 and completes at once; with 6 it stops at 3,
  // because bit 4 suppresses the trigger. Extra 0 only triggers.
  if (extra & 1) data->Objective->MakeVisible();
  if (extra & 2) data->Objective->ResetState();
  if (!(extra & 4)) data->Objective->OnTriggering();
}

void MissionObjective_Destroy(StrategyBlock* sb) {
  auto* data = static_cast<MissionObjectiveData*>(sb->DataPtr);
  // The objective outlives the block, so progress made through this block is undone here.
  if (data && data->Objective) data->Objective->RestoreState();
}

void* MissionMessage_Init(StrategyBlock* sb, void* levelTemplate) {
  const auto* t = static_cast<const MissionMessageTemplate*>(levelTemplate);
  auto* data = static_cast<MissionMessageData*>(AllocMem(sizeof(MissionMessageData)));
  if (!data) {
    AllocationFailed = 1;
    return nullptr;
  }
  data->BehaviourType = 56;
  data->TextId = t ? t->TextId : 0;
  data->Enabled = t ? t->Enabled : 0;
  sb->ShapeIndex = 0;
  if (t) sb->Name = t->Name;
  return data;
}

void MissionMessage_OnRequest(StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) {
  auto* data = static_cast<MissionMessageData*>(sb->DataPtr);
  if (!data) return;
  const int on = Request_On(request);
  const int32_t extra = Request_Extra(request);
  bool show;
  // The whole value is compared, not its bits. 1 switches the message on or off without showing
  // it, 2 switches it and shows it when on, and anything else, 3 included, shows it only if it is
  // already enabled and the request is on.
  if (extra == 1) {
    data->Enabled = on;
    show = false;
  } else if (extra == 2) {
    data->Enabled = on;
    show = on;
  } else {
    show = data->Enabled && on;
  }
  if (!show) return;
  Mission_ShowMessage(data->TextId);
  FMV_StartScreenMessage(data->TextId);
}

// Both types save one word after the object header.
int32_t& SavedWord(StrategyBlock* sb) {
  // Anything other than type 56 is treated as an objective block. DataPtr, and for an objective
  // its Objective, must be non-null; Mission_Save checks both first.
  if (sb->BehaviourType == 56) return static_cast<MissionMessageData*>(sb->DataPtr)->Enabled;
  return static_cast<MissionObjectiveData*>(sb->DataPtr)->Objective->State;
}

void Mission_Save(StrategyBlock* sb) {
  if (!sb->DataPtr) return;
  // Checked before reserving, so that an objective block with nothing to save takes no room in the
  // save.
  if (sb->BehaviourType == 53 && !static_cast<MissionObjectiveData*>(sb->DataPtr)->Objective) return;
  uint8_t* bytes = SaveBlock_Reserve(MissionSaveBlockBytes);
  if (!bytes) return;
  SaveWriter w(bytes, MissionSaveBlockBytes);
  StrategySaveHeader_Write(w, sb, MissionSaveBlockBytes);
  w.I32(SavedWord(sb));
}

// The object of the block's name when it is of the type and has its data.
StrategyBlock* LoadTarget(const uint8_t* block, int type, int32_t* word) {
  // The size is checked before any field past the header is read.
  SaveReader header(block, SaveBlockHeaderBytes);
  header.Skip(4);
  if (header.I32() != MissionSaveBlockBytes) return nullptr;
  SaveReader r(block, MissionSaveBlockBytes);
  r.Skip(12);
  StrategyBlockName name;
  r.Raw(name.bytes, 8);
  *word = r.I32();
  StrategyBlock* sb = StrategyBlock_FindByName(name);
  // The type decides how callers cast DataPtr, so a matching name alone is not enough. On a null
  // result the caller must not use word, which may be unset or belong to another kind of block.
  if (!sb || sb->BehaviourType != type || !sb->DataPtr) return nullptr;
  return sb;
}

void MissionObjective_Load(const uint8_t* block) {
  int32_t state;
  StrategyBlock* sb = LoadTarget(block, 53, &state);
  if (!sb) return;
  auto* data = static_cast<MissionObjectiveData*>(sb->DataPtr);
  // Going through SetState brings the description and completion hints into line with the loaded
  // state.
  if (data->Objective) data->Objective->SetState(state);
}

void MissionMessage_Load(const uint8_t* block) {
  int32_t enabled;
  StrategyBlock* sb = LoadTarget(block, 56, &enabled);
  if (sb) static_cast<MissionMessageData*>(sb->DataPtr)->Enabled = enabled;
}

}  // namespace

const BehaviourFunctions MissionObjectiveBehaviour = {
    .Init = MissionObjective_Init,
    .Request = MissionObjective_OnRequest,
    .Destroy = MissionObjective_Destroy,
    .Save = Mission_Save,
    .Load = MissionObjective_Load,
};

// Destroy stays null: a message block keeps its enabled flag in its own data and has no shared
// object to reset.
const BehaviourFunctions MissionMessageBehaviour = {
    .Init = MissionMessage_Init,
    .Request = MissionMessage_OnRequest,
    .Save = Mission_Save,
    .Load = MissionMessage_Load,
};
