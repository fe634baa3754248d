// The kit temple's switches, loaded through the real level loader: the
// hall's lever unlocks door_b and completes the first objective, the lift's
// buttons call and send the car, and entering the hall shows its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "chunkfile/animchunks.h"
#include "chunkfile/objchunks.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/shapelist.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_door.h"
#include "kez/bh_lift.h"
#include "kez/bh_list.h"
#include "kez/bh_switch.h"
#include "kez/bh_track.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/messages.h"
#include "kez/mission.h"
#include "kez/win95/level_services.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/modulesetup.h"
#include "kez/win95/shapenames.h"
#include "platform/frametimer.h"
#include "support/game_sounds.h"
#include "support/kit_temple_fixture.h"
#include "support/level_fixture.h"
#include "support/object_world.h"

using namespace kez_test;

namespace {

class KitTempleSwitches : public KitTempleTest<> {
 protected:
  void SetUp() override {
    savedKez_ = Kez;
    MsgHistory_Reset();
    KitTempleTest::SetUp();
    if (HasFatalFailure()) return;
    // The switches, doors, lift, objectives and messages become objects,
    // as at level start.
    for (int i = 0; i < BehaviourList_Count(); ++i) {
      BehaviourBlockData* e = BehaviourList_At(i);
      const int t = e->BehaviourType;
      if (t != 12 && t != 13 && t != 16 && t != 17 && t != 53 && t != 56) continue;
      StrategyBlock* sb = MakeObject(t);
      Behaviour_Init(sb, t, e->Template);
      ASSERT_NE(sb->DataPtr, nullptr) << t;
      if (e->NameText) named_[e->NameText] = sb;
      if (t == 17) stations_[static_cast<LiftStationData*>(sb->DataPtr)->Station.Index] = sb;
    }
    Behaviours_ResolveTargetNames();
    FrameTime = UnscaledFrameTime = ONE_FIXED / 10;
  }
  void TearDown() override {
    if (player_) player_->DynPtr = nullptr, player_->DisplayPtr = nullptr;
    PlayerDisplayBlock = nullptr;
    KitTempleTest::TearDown();
    MsgHistory_Reset();
    Kez = savedKez_;
  }

  StrategyBlock* Named(const char* name) {
    auto it = named_.find(name);
    return it == named_.end() ? nullptr : it->second;
  }
  StrategyBlock* DoorNamed(const char* module) {
    for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
      StrategyBlock* sb = ActiveStrategyBlocks[i];
      if (sb && sb->BehaviourType == 12 && std::string(sb->containingModule ? sb->containingModule->NameText : "") ==
                                               module)
        return sb;
    }
    return named_.count(module) ? named_[module] : nullptr;
  }
  static MissionObjective* Objective(StrategyBlock* sb) {
    return sb ? static_cast<MissionObjectiveData*>(sb->DataPtr)->Objective : nullptr;
  }
  LiftControl* Control() { return static_cast<LiftStationData*>(stations_[0]->DataPtr)->Control; }
  void Frames(int n) {
    for (int k = 0; k < n; ++k) Behaviours_RunAll();
  }
  // The local player, standing at a point.
  void PlayerAt(const Vector& at) {
    player_ = MakeObject(25);
    player_->DynPtr = &playerDyn_;
    player_->DisplayPtr = &playerBlock_;
    PlayerDisplayBlock = &playerBlock_;
    playerDyn_.Position = playerDyn_.PrevPosition = at;
  }

  std::map<std::string, StrategyBlock*> named_;
  StrategyBlock* stations_[2] = {};
  StrategyBlock* player_ = nullptr;
  DynBlock playerDyn_{};
  DisplayBlock playerBlock_{};
  GameState savedKez_;
};

TEST_F(KitTempleSwitches, TheLeverUnlocksDoorBAndCompletesTheFirstObjective) {
  StrategyBlock* lever = Named("lever");
  StrategyBlock* doorB = Named("door_b");
  ASSERT_TRUE(lever && doorB);
  ASSERT_EQ(lever->BehaviourType, 16);
  ASSERT_EQ(doorB->BehaviourType, 12);
  auto* sw = static_cast<TriggerSwitchStatus*>(lever->DataPtr);
  auto* door = static_cast<ProximityDoorData*>(doorB->DataPtr);
  MissionObjective* a = Objective(Named("objectA"));
  MissionObjective* b = Objective(Named("objectB"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(sw->Mode, SwitchMode_OnOff);
  ASSERT_NE(sw->Track, nullptr);
  EXPECT_EQ(sw->Track->NumPoints, 2);
  // Its face shows one still off and another on; without the level's
  // images here the face is drawn plain, so only the file says so.
  const Animation_Chunk* anim = nullptr;
  for (Chunk* c = LevelLofHandle->FileChunk->children; c && !anim; c = c->next)
    if (auto* o = dynamic_cast<Object_Chunk*>(c); o && std::string(o->record.name) == "lever" && o->GetShape())
      anim = dynamic_cast<const Animation_Chunk*>(o->GetShape()->FindChild("TEXTANIM"));
  ASSERT_NE(anim, nullptr);
  ASSERT_EQ(anim->entries.size(), 1u);
  EXPECT_EQ(anim->entries[0].sequences.size(), 2u);
  EXPECT_EQ(door->Locked, 1);
  EXPECT_EQ(a->GetState(), 3);

  const Vector from = lever->DynPtr->Position;
  Behaviour_SendRequest(lever, 1, nullptr);
  Frames(30);
  EXPECT_EQ(sw->State, 1);
  // Pulled down the wall to its track's end.
  EXPECT_GT(lever->DynPtr->Position.y, from.y);
  EXPECT_EQ(door->Locked, 0);
  // Unlocked: it opens now for whoever comes near.
  EXPECT_EQ(a->GetState(), 5);
  // Completing A shows B, which the shrine's floor completes.
  EXPECT_EQ(b->GetState(), 3);
  EXPECT_FALSE(Kez.StateFlags & LevelCompleted);
}

TEST_F(KitTempleSwitches, ButtonsCallTheCarAndSendItToTheOtherStation) {
  ASSERT_TRUE(stations_[0] && stations_[1]);
  // Each button sends its station an on request: the landings' their own
  // car, the cars' the other one.
  const struct {
    const char* button;
    int station;
  } cases[] = {{"call_low", 0}, {"send_hi", 1}, {"send_low", 0}, {"call_hi", 1}};
  ASSERT_EQ(Control()->Current, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    StrategyBlock* button = Named(c.button);
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->BehaviourType, 16);
    const auto* sw = static_cast<TriggerSwitchStatus*>(button->DataPtr);
    EXPECT_EQ(sw->Mode, SwitchMode_Timed);
    EXPECT_EQ(sw->OnTime, ONE_FIXED);
    ASSERT_EQ(sw->TargetCount, 1);
    EXPECT_EQ(sw->Targets[0], stations_[c.station]);
    Behaviour_SendRequest(button, 1, nullptr);
    int frame = 0;
    for (; frame < 400; ++frame) {
      Behaviours_RunAll();
      if (Control()->State == LiftState_Idle && Control()->Current == c.station &&
          !static_cast<LiftStationData*>(stations_[c.station]->DataPtr)->Station.Called)
        break;
    }
    EXPECT_LT(frame, 400) << "the car did not reach station " << c.station;
    // A timed switch goes off again after its second.
    Frames(15);
    EXPECT_EQ(sw->State, 0);
  }
}

TEST_F(KitTempleSwitches, EnteringTheHallShowsItsMessageWithTheMarinesSound) {
  GameSoundsOn sounds({106});
  const int savedEnabled = GameSoundsEnabled;
  GameSoundsEnabled = 1;
  Kez.PlayerSpecies = 0;
  StrategyBlock* message = Named("hallmsg");
  ASSERT_NE(message, nullptr);
  const int32_t text = static_cast<MissionMessageData*>(message->DataPtr)->TextId;
  // Still in the entrance: nothing.
  PlayerAt({1000, -1000, 500});
  Frames(3);
  EXPECT_EQ(HistoryCount, 0);
  // Through door_a's far half into the hall.
  playerDyn_.Position = {2200, -1000, 500};
  Frames(3);
  EXPECT_EQ(HistoryCount, 1);
  EXPECT_EQ(HistoryEntries[0].TextId, text);
  const std::vector<int> playing = GameSoundsOn::Playing();
  EXPECT_NE(std::find(playing.begin(), playing.end(), 106), playing.end());
  // Standing on, it is not shown again.
  Frames(5);
  EXPECT_EQ(HistoryCount, 1);
  GameSound_HaltAll();
  GameSoundsEnabled = savedEnabled;
}

}  // namespace
