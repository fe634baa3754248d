// Mission objectives and messages: states, completion, alterations,
// requests, the species' sound and the save blocks.
#include "kez/mission.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kez/bh_dispatch.h"
#include "kez/bh_list.h"
#include "kez/gameflow.h"
#include "kez/messages.h"
#include "kez/savegame.h"
#include "sound_fixture.h"
#include "support/object_world.h"

namespace {

// strncpy zero-fills what the text leaves of the eight bytes, so a short name is terminated and
// two equal names match byte for byte. A text of eight characters or more is cut there and gets no
// terminator.
StrategyBlockName Name(const char* text) {
  StrategyBlockName n;
  std::strncpy(n.bytes, text, 8);
  return n;
}

// Requests: bit 0 on, the extra value above it.
constexpr BehaviourRequest On(int extra = 0) { return 1 | (extra << 1); }

// A test makes objectives in the type-53 object's data, drives them through Behaviour_SendRequest
// as a level would, and reads the result from the objective itself. Message history and save
// buffer are global, so they are emptied between tests and the counts can be absolute.
class Missions : public kez_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    MsgHistory_Reset();
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    DeallocateBehaviourList();  // the objectives go with the level
    MsgHistory_Reset();
    SaveBuffer_Empty();
  }
  // A type-53 object holding a new objective.
  StrategyBlock* Objective(const char* name, int32_t state, int32_t action = 0) {
    // The template passes the objective by pointer and nothing here deletes it: it outlives its
    // object, which the destruction test relies on.
    MissionObjectiveTemplate t{new MissionObjective(100, state, 200, action), Name(name)};
    StrategyBlock* sb = StrategyBlock_Take();
    Behaviour_Init(sb, 53, &t);
    return sb;
  }
  // The cast holds for type-53 objects alone. A type-56 object keeps a MissionMessageData behind
  // the same DataPtr.
  static MissionObjective* Of(StrategyBlock* sb) { return static_cast<MissionObjectiveData*>(sb->DataPtr)->Objective; }
};

TEST_F(Missions, HintsFollowTheStateAtConstruction) {
  struct Case {
    int32_t state;
    bool description, completion;
  } cases[] = {{0, true, false}, {1, false, false}, {2, false, false}, {3, true, false},
               {4, true, false}, {5, false, true},  {6, true, false}};
  // Counts are taken relative to this start value. Each objective brings two hints, description
  // and completion, and its destructor must take both away again, or the count after the loop
  // would be 14 too high.
  const int hints = MissionHints.Count();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    MissionObjective o(1, c.state, 2, 0);
    EXPECT_EQ(o.Description.Visible, c.description);
    EXPECT_EQ(o.Completion.Visible, c.completion);
    EXPECT_EQ(MissionHints.Count(), hints + 2);
  }
  EXPECT_EQ(MissionHints.Count(), hints);
}

TEST_F(Missions, ASecondCompletionDoesNothing) {
  StrategyBlock* last = Objective("last", 0, MissionAction_CompleteLevel);
  StrategyBlock* b = Objective("b", 1);
  // Completing "last" applies this to b, which moves from the hidden state 1 to the visible state
  // 3.
  Of(last)->AddAlteration(Of(b), Alteration_MakeVisible);
  Behaviour_SendRequest(last, On(), nullptr);
  EXPECT_EQ(Of(last)->GetState(), 5);
  EXPECT_EQ(Of(last)->Completion.Visible, 1);
  EXPECT_EQ(Of(last)->Description.Visible, 0);
  EXPECT_TRUE(Kez.StateFlags & LevelCompleted);
  EXPECT_EQ(Of(b)->GetState(), 3);

  // Both effects of the first completion are undone by hand, so a second run of the action or of
  // the alteration would show up as the flag set again or b back at 3.
  Kez.StateFlags &= ~LevelCompleted;
  Of(b)->SetState(1);
  Behaviour_SendRequest(last, On(), nullptr);
  EXPECT_FALSE(Kez.StateFlags & LevelCompleted);
  EXPECT_EQ(Of(b)->GetState(), 1);
}

TEST_F(Missions, AHeldObjectiveIgnoresCompletionUntilReleased) {
  StrategyBlock* held = Objective("held", 2);
  // Neither a plain on nor an off request moves an objective out of state 2.
  Behaviour_SendRequest(held, On(), nullptr);
  Behaviour_SendRequest(held, 0, nullptr);
  EXPECT_EQ(Of(held)->GetState(), 2);
  // Made visible but still held: 4.
  Behaviour_SendRequest(held, On(1 | 4), nullptr);
  // The request was 1 | (5 << 1) = 11. State 4 shows the description, as 3 does, but keeps the
  // hold.
  EXPECT_EQ(Of(held)->GetState(), 4);
  // Released (bit 1) then completed.
  Behaviour_SendRequest(held, On(2), nullptr);
  // On(2) is 1 | (2 << 1) = 5. One request does both steps: the release comes first, or the
  // completion would be ignored as it was above.
  EXPECT_EQ(Of(held)->GetState(), 5);

  // An alteration with flag 2 releases another's hold: 2 becomes 1, hidden.
  StrategyBlock* a = Objective("a", 0);
  StrategyBlock* b = Objective("b", 2);
  Of(a)->AddAlteration(Of(b), Alteration_ResetHold);
  Behaviour_SendRequest(a, On(), nullptr);
  // The release does not complete b or reveal it. The plain on request that had no effect on
  // "held" in state 2 now takes b to 5.
  EXPECT_EQ(Of(b)->GetState(), 1);
  EXPECT_EQ(Of(b)->Description.Visible, 0);
  Behaviour_SendRequest(b, On(), nullptr);
  EXPECT_EQ(Of(b)->GetState(), 5);
}

TEST_F(Missions, ShowingTheNextMakesItVisibleAndTheLastCarriesOn) {
  // No alteration links the two objectives; the action alone has to find the second one and take
  // it from 1 to 3.
  StrategyBlock* first = Objective("first", 0, MissionAction_ShowNext);
  StrategyBlock* second = Objective("second", 1, MissionAction_ShowNext);
  Behaviour_SendRequest(first, On(), nullptr);
  EXPECT_EQ(Of(second)->GetState(), 3);
  EXPECT_EQ(Of(second)->Description.Visible, 1);
  // Nothing follows the last: the game goes on, the objective completes.
  Behaviour_SendRequest(second, On(), nullptr);
  EXPECT_EQ(Of(second)->GetState(), 5);
}

TEST_F(Missions, DestroyingTheObjectRestoresTheStartState) {
  StrategyBlock* sb = Objective("o", 1);
  // Fetched while the object still exists, because its data cannot be reached through sb after the
  // destruction.
  MissionObjective* o = Of(sb);
  Behaviour_SendRequest(sb, On(), nullptr);
  ASSERT_EQ(o->GetState(), 5);
  StrategyBlock_Destroy(sb);
  // The state goes back to the 1 given at construction, not to 0, and the completion hint is
  // hidden along with it.
  EXPECT_EQ(o->GetState(), 1);
  EXPECT_EQ(o->Completion.Visible, 0);
}

TEST_F(Missions, MessageRequestsEnableAndShow) {
  MissionMessageTemplate t{1234, Name("msg"), 0};
  StrategyBlock* sb = StrategyBlock_Take();
  Behaviour_Init(sb, 56, &t);
  auto* data = static_cast<MissionMessageData*>(sb->DataPtr);
  EXPECT_EQ(sb->ShapeIndex, 0);
  // Four bytes take in the terminating zero, so a longer name that starts with "msg" would fail.
  EXPECT_EQ(std::memcmp(sb->Name.bytes, "msg", 4), 0);

  Behaviour_SendRequest(sb, On(), nullptr);  // disabled: nothing
  EXPECT_EQ(HistoryCount, 0);
  // 3 is on with extra value 1: it sets Enabled without showing the text. Extra value 2, used
  // below as 5 and 4, also shows the text when on and disables when off.
  Behaviour_SendRequest(sb, 3, nullptr);  // enables only
  EXPECT_EQ(data->Enabled, 1);
  EXPECT_EQ(HistoryCount, 0);
  Behaviour_SendRequest(sb, 0, nullptr);  // off: nothing
  EXPECT_EQ(HistoryCount, 0);
  Behaviour_SendRequest(sb, On(), nullptr);
  ASSERT_EQ(HistoryCount, 1);
  EXPECT_EQ(HistoryEntries[0].TextId, 1234);

  data->Enabled = 0;
  Behaviour_SendRequest(sb, 5, nullptr);  // enables and shows
  EXPECT_EQ(data->Enabled, 1);
  // The same text shown again makes a second entry; repeats are not merged.
  EXPECT_EQ(HistoryCount, 2);
  Behaviour_SendRequest(sb, 4, nullptr);  // off with extra 2: disables, shows nothing
  EXPECT_EQ(data->Enabled, 0);
  EXPECT_EQ(HistoryCount, 2);
}

TEST_F(Missions, SaveBlocksOf24BytesRoundTripAndRejectOthers) {
  StrategyBlock* o = Objective("obj", 0);
  MissionMessageTemplate t{77, Name("msg"), 1};
  StrategyBlock* m = StrategyBlock_Take();
  Behaviour_Init(m, 56, &t);
  Behaviour_SendRequest(o, On(), nullptr);

  SaveBuffer_Empty();
  Behaviour_Functions(53).Save(o);
  Behaviour_Functions(56).Save(m);
  // Copied out because the buffer is emptied and filled again further down.
  const std::vector<uint8_t> saved(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
  ASSERT_EQ(saved.size(), 48u);
  int32_t words[6];
  std::memcpy(words, saved.data(), sizeof words);
  // The first six words are the objective's block: word 1 is its size in bytes, word 2 the
  // behaviour type and word 5 the state.
  EXPECT_EQ(words[0], 2);
  EXPECT_EQ(words[1], 24);
  EXPECT_EQ(words[2], 53);
  EXPECT_EQ(words[5], 5);

  Of(o)->SetState(0);
  static_cast<MissionMessageData*>(m->DataPtr)->Enabled = 0;
  SaveBlockHeader h;
  // A block of another size, and one that names an object of another type, change nothing.
  std::vector<uint8_t> wrongSize(saved.begin(), saved.begin() + 24);
  h = {2, 20};
  std::memcpy(wrongSize.data(), &h, sizeof h);
  Behaviour_Functions(53).Load(wrongSize.data());
  EXPECT_EQ(Of(o)->GetState(), 0);
  Behaviour_Functions(56).Load(saved.data());  // the objective's block
  EXPECT_EQ(static_cast<MissionMessageData*>(m->DataPtr)->Enabled, 0);

  Behaviour_Functions(53).Load(saved.data());
  // The message's block starts right after the objective's 24 bytes.
  Behaviour_Functions(56).Load(saved.data() + 24);
  SaveBuffer_Empty();
  Behaviour_Functions(53).Save(o);
  Behaviour_Functions(56).Save(m);
  // Saving again and comparing all 48 bytes catches any saved field that Load fails to restore.
  EXPECT_EQ(std::vector<uint8_t>(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used()), saved);
  // SetState(0) above had hidden this hint, so Load has to bring the hints in line with the state
  // as well as store the number.
  EXPECT_EQ(Of(o)->Completion.Visible, 1);
}

// The species' mission sound.
class MissionSound : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    for (int i : {106, 107, 108}) Load(i);
    savedEnabled_ = GameSoundsEnabled;
    GameSoundsEnabled = 1;
    // The whole game state is copied, since the test changes the player's species in it; TearDown
    // puts it back.
    saved_ = Kez;
    MsgHistory_Reset();
  }
  void TearDown() override {
    // Sounds are halted before they are unloaded, so none is still playing when its data goes.
    GameSound_HaltAll();
    GameSound_UnloadAll();
    Kez = saved_;
    GameSoundsEnabled = savedEnabled_;
    MsgHistory_Reset();
    SoundFixture::TearDown();
  }
  static bool Playing(int index) {
    for (const ActiveSound& r : ActiveSounds)
      if (r.SoundIndex == index) return true;
    return false;
  }
  GameState saved_;
  int savedEnabled_ = 1;
};

TEST_F(MissionSound, EachSpeciesHearsItsOwnSoundAndTheTextIsKept) {
  // Indexed by species. The sound numbers do not follow the species order: species 1 has 108 and
  // species 2 has 107.
  const int sounds[3] = {106, 108, 107};  // marine, Vorrak, Ozrak
  for (int species = 0; species < 3; ++species) {
    SCOPED_TRACE(species);
    Kez.PlayerSpecies = species;
    Mission_ShowMessage(500 + species);
    EXPECT_TRUE(Playing(sounds[species]));
    GameSound_HaltAll();
    // The history is not reset between passes, so the entry number equals the species: the third
    // pass finds 502 in entry 2.
    EXPECT_EQ(HistoryEntries[species].TextId, 500 + species);
  }
}

}  // namespace
