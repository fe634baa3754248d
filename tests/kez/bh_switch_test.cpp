// Trigger and link switches: the modes, volumes, the link gate, state
// messages, the ability lock and the save blocks.
#include "kez/bh_switch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <list>
#include <vector>

#include "engine/dblocks.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_track.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/player.h"
#include "kez/savegame.h"
#include "platform/frametimer.h"
#include "support/object_world.h"

namespace {

constexpr int Recorder = 25;  // a type with no row of its own
struct Received {
  StrategyBlock* target;
  BehaviourRequest word;
};
// The recorder's request hook captures nothing, so it writes to this namespace-scope list. SetUp
// empties it, and tests clear it again to look at a later stretch by itself.
std::vector<Received> Requests;

std::vector<BehaviourRequest> WordsTo(StrategyBlock* target) {
  std::vector<BehaviourRequest> words;
  for (const Received& r : Requests)
    if (r.target == target) words.push_back(r.word);
  return words;
}

class Switches : public kez_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    Requests.clear();
    BehaviourTable[Recorder].Request = [](StrategyBlock* sb, BehaviourRequest r, StrategyBlock*) {
      Requests.push_back({sb, r});
    };
    // Four frames make a second, which is the unit behind the frame counts in these tests. The
    // scaled and unscaled clocks run alike here.
    FrameTime = UnscaledFrameTime = ONE_FIXED / 4;
    door_ = kez_test::MakeObject(Recorder);
  }
  void TearDown() override {
    if (player_) {
      // The player's display and dynamics blocks are members of this fixture and were not taken
      // from a pool. They are unhooked before the base class tears the objects down, so that
      // nothing tries to release them.
      player_->DisplayPtr = nullptr;
      player_->DynPtr = nullptr;
    }
    PlayerDisplayBlock = nullptr;
    PlayerStatusPtr = nullptr;
    ObjectWorld::TearDown();
  }

  // A lever's movement: two points of half a second each, out along x.
  TrackController* TwoPointTrack() {
    tracks_.emplace_back();
    TrackSet& set = tracks_.back();
    for (int i = 0; i < 2; ++i) {
      set.points[i].StartOrientation = set.points[i].EndOrientation = {ONE_FIXED, 0, 0, 0};
      set.points[i].StartPosition = {100 * i, 0, 0};
      set.points[i].Displacement = {100, 0, 0};
      set.points[i].Duration = ONE_FIXED / 2;
    }
    set.track.NumPoints = 2;
    set.track.Points = set.points;
    set.track.Flags = TrackFlag_FixedOrientation;
    Track_PrepareSpline(&set.track);
    return &set.track;
  }

  StrategyBlock* Trigger(int32_t mode, Fixed onTime, int32_t flags, std::vector<StrategyBlock*> targets = {},
                         TrackController* track = nullptr) {
    if (targets.empty()) targets = {door_};
    for (StrategyBlock* t : targets) {
      names_.push_back(t->Name);
      words_.push_back(0x21);  // on, extra 0x10
    }
    TriggerSwitchTemplate t{};
    t.Mode = mode;
    t.OnTime = onTime;
    t.TargetCount = int32_t(targets.size());
    // The pointers are taken after the pushes because a growing vector may move its contents. They
    // address the tail just added: with one name from an earlier switch and one new target, this
    // is &names_[1].
    t.TargetNames = &names_[names_.size() - targets.size()];
    t.TargetRequests = &words_[words_.size() - targets.size()];
    t.ShapeIndex = -1;
    t.Flags = flags;
    t.OwnName = NextName();
    t.Track = track;
    StrategyBlock* sb = StrategyBlock_Take();
    Behaviour_Init(sb, 16, &t);
    // Targets are given by name and become object pointers here, so the objects a switch refers to
    // must exist before it is made.
    Behaviours_ResolveTargetNames();
    return sb;
  }
  StrategyBlock* Link(std::vector<StrategyBlock*> linked, int32_t flags) {
    // The target and the list of names are locals, so the switch must not need them once this
    // function has returned.
    LinkSwitchTarget target{door_->Name, 0x21, nullptr};
    std::vector<StrategyBlockName> names;
    for (StrategyBlock* l : linked) names.push_back(l->Name);
    LinkSwitchTemplate t{};
    t.Mode = SwitchMode_OnOff;
    t.TargetCount = 1;
    t.Targets = &target;
    t.ShapeIndex = -1;
    t.LinkedCount = int32_t(names.size());
    t.LinkedNames = names.data();
    t.Flags = flags;
    t.OwnName = NextName();
    StrategyBlock* sb = StrategyBlock_Take();
    Behaviour_Init(sb, 46, &t);
    Behaviours_ResolveTargetNames();
    return sb;
  }
  StrategyBlockName NextName() {
    StrategyBlockName n{};
    // Each switch needs a name of its own, as targets and links are looked up by name. Eight bytes
    // hold "sw", up to five digits and the terminator.
    std::snprintf(n.bytes, 8, "sw%d", ++made_);
    return n;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Behaviours_RunAll();
  }
  // The local player standing at p.
  void PlayerAt(Vector p) {
    // The player object is made on the first call; later calls just move it.
    if (!player_) {
      player_ = kez_test::MakeObject(Recorder);
      player_->DisplayPtr = &playerBlock_;
      player_->DynPtr = &playerDyn_;
      PlayerDisplayBlock = &playerBlock_;
    }
    playerDyn_.Position = p;
  }

  StrategyBlock* door_ = nullptr;
  StrategyBlock* player_ = nullptr;
  DisplayBlock playerBlock_{};
  DynBlock playerDyn_{};
  struct TrackSet {
    TrackPoint points[2]{};
    TrackController track{};
  };
  // A list keeps its elements in place as it grows. That matters because track.Points points into
  // the same TrackSet, and the switches hold a pointer to the track.
  std::list<TrackSet> tracks_;
  std::vector<StrategyBlockName> names_;
  std::vector<int32_t> words_;
  int made_ = 0;
};

TriggerSwitchStatus* TS(StrategyBlock* sb) { return static_cast<TriggerSwitchStatus*>(sb->DataPtr); }
LinkSwitchStatus* LS(StrategyBlock* sb) { return static_cast<LinkSwitchStatus*>(sb->DataPtr); }

TEST_F(Switches, AnAreaSwitchTriggersOnceAndAgainOnlyAfterAFrameOutside) {
  // Toggle mode makes a second trigger visible, as it sends 0x20 where the first sent 0x21. Three
  // frames inside give one word; the frame at x = 1000, equal to the volume's maximum, counts as
  // outside and arms the switch again.
  StrategyBlock* sw = Trigger(SwitchMode_Toggle, 0, 0);
  TS(sw)->VolumeEnabled = 1;
  TS(sw)->VolumeMin = {0, -1000, 0};
  TS(sw)->VolumeMax = {1000, 0, 1000};
  PlayerAt({500, -500, 500});
  Frames(3);
  EXPECT_EQ(WordsTo(door_), (std::vector<BehaviourRequest>{0x21}));
  PlayerAt({1000, -500, 500});  // on the boundary: outside
  Frames(1);
  PlayerAt({500, -500, 500});
  Frames(2);
  EXPECT_EQ(WordsTo(door_), (std::vector<BehaviourRequest>{0x21, 0x20}));
}

TEST_F(Switches, ModesAsATable) {
  struct Step {
    int request;  // -1 none, 0 off, 1 on
    int frames;
  };
  // A step sends its request first and then runs its frames. With an on time of 1.0, the first
  // frame triggers and the time runs out four frames later, in the fifth. So the timed case of
  // five frames ends off with 0x20 sent, while the one of four frames is still on. The delayed
  // modes send their 0x21 in that same fifth frame, and the delayed and triggered mode gets there
  // without a request.
  struct Case {
    const char* what;
    int32_t mode;
    int32_t flags;
    std::vector<Step> steps;
    std::vector<BehaviourRequest> sent;
    int32_t finalState;
  } cases[] = {
      // One second on; operated again while on, it neither restarts nor shortens.
      {"timed", SwitchMode_Timed, 0, {{1, 1}, {1, 1}, {0, 1}, {-1, 2}}, {0x21, 0x20}, 0},
      {"timed, not yet over", SwitchMode_Timed, 0, {{1, 1}, {1, 1}, {-1, 2}}, {0x21}, 1},
      {"timed, off sends nothing", SwitchMode_Timed, SwitchFlag_OffSendsNothing, {{1, 1}, {-1, 5}}, {0x21}, 0},
      {"timed, off sends the same", SwitchMode_Timed, SwitchFlag_OffSendsSame, {{1, 1}, {-1, 5}}, {0x21, 0x21}, 0},
      {"on/off", SwitchMode_OnOff, 0, {{1, 1}, {1, 1}, {0, 1}, {0, 1}}, {0x21, 0x20}, 0},
      {"toggle", SwitchMode_Toggle, 0, {{1, 1}, {0, 1}, {-1, 3}}, {0x21, 0x20}, 0},
      {"delayed", SwitchMode_Delayed, 0, {{1, 1}, {-1, 3}, {-1, 1}}, {0x21}, 0},
      {"delayed, told off", SwitchMode_Delayed, 0, {{1, 1}, {0, 1}, {-1, 5}}, {}, 0},
      {"delayed and triggered", SwitchMode_DelayedTriggered, 0, {{-1, 4}}, {}, 1},
      {"delayed and triggered, after its time", SwitchMode_DelayedTriggered, 0, {{-1, 5}}, {0x21}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Requests.clear();
    StrategyBlock* sw = Trigger(c.mode, ONE_FIXED, c.flags);
    for (const Step& s : c.steps) {
      if (s.request >= 0) Behaviour_SendRequest(sw, s.request, nullptr);
      Frames(s.frames);
    }
    EXPECT_EQ(WordsTo(door_), c.sent);
    EXPECT_EQ(TS(sw)->State, c.finalState);
    // All cases share one door, so a switch left alive would go on sending into the next case's
    // list.
    StrategyBlock_Destroy(sw);
  }
}

// With a track the words wait for the movement: in frames of 0.25 s the
// trigger's frame starts the track and the fifth after it runs past the
// track's end; a timed switch's off words go as its track starts back.
TEST_F(Switches, ASwitchOnATrackSendsWhenItsMovementEnds) {
  struct Step {
    int request;  // -1 none, 0 off, 1 on
    int frames;
    // Requests is not cleared between steps, so this is the whole list since the case began and
    // not just the words of this step.
    std::vector<BehaviourRequest> sentSoFar;
  };
  struct Case {
    const char* what;
    int32_t mode;
    int32_t flags;
    std::vector<Step> steps;
  } cases[] = {
      {"on/off", SwitchMode_OnOff, 0, {{1, 5, {}}, {-1, 1, {0x21}}, {0, 5, {0x21}}, {-1, 1, {0x21, 0x20}}}},
      {"on/off, off sends nothing", SwitchMode_OnOff, SwitchFlag_OffSendsNothing, {{1, 6, {0x21}}, {0, 8, {0x21}}}},
      {"on/off, operated while moving", SwitchMode_OnOff, 0, {{1, 2, {}}, {0, 4, {0x21}}, {-1, 4, {0x21}}}},
      {"toggle", SwitchMode_Toggle, 0, {{1, 6, {0x21}}, {1, 5, {0x21}}, {-1, 1, {0x21, 0x20}}}},
      // On for 2 s after it arrives; operated again while on it keeps its time.
      {"timed", SwitchMode_Timed, 0, {{1, 6, {0x21}}, {1, 7, {0x21}}, {-1, 1, {0x21, 0x20}}}},
  };
  // In the on/off case the request's frame starts the track, four more frames bring it to exactly
  // 1.0 s and the sixth passes the end, so nothing is sent after five frames and 0x21 after six.
  // The way back takes six frames again. The timed case then stays on for 2 s, eight frames after
  // arrival, and a request in between does not extend it. A request made while the track moves is
  // dropped and not kept for later.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Requests.clear();
    // A run leaves the track's position and direction changed, so each case gets a new one.
    TrackController* track = TwoPointTrack();
    StrategyBlock* sw = Trigger(c.mode, 2 * ONE_FIXED, c.flags, {}, track);
    EXPECT_EQ(TS(sw)->FeedbackKind, SwitchFeedback_Track);
    EXPECT_EQ(track->Owner, sw);
    for (const Step& s : c.steps) {
      if (s.request >= 0) Behaviour_SendRequest(sw, s.request, nullptr);
      Frames(s.frames);
      EXPECT_EQ(WordsTo(door_), s.sentSoFar);
    }
    StrategyBlock_Destroy(sw);
  }
  // The timed switch's off words go before its track has returned.
  TrackController* track = TwoPointTrack();
  StrategyBlock* sw = Trigger(SwitchMode_Timed, ONE_FIXED, 0, {}, track);
  Behaviour_SendRequest(sw, 1, nullptr);
  // This drops the words left by the loop above. The request just sent is not lost, because the
  // switch acts on it in its next frame.
  Requests.clear();
  // Six frames to arrive and four more for the on time of 1 s, so the tenth frame sends the off
  // word and starts the track back.
  Frames(10);
  EXPECT_EQ(WordsTo(door_), (std::vector<BehaviourRequest>{0x21, 0x20}));
  EXPECT_EQ(TS(sw)->Mode, SwitchMode_Moving);
  EXPECT_TRUE(track->Flags & TrackFlag_Reverse);
}

TEST_F(Switches, ASwitchThatStartsOnStandsAtItsTrackEnd) {
  TrackController* track = TwoPointTrack();
  StrategyBlock* sw = Trigger(SwitchMode_OnOff, 0, SwitchFlag_InitiallyOn, {}, track);
  // Standing at the end means the last point with the timer at that segment's full duration, 0.5
  // s. The track is not playing, and the off request has to run it back to point 0 and timer 0.
  EXPECT_EQ(track->CurrentPoint, 1);
  EXPECT_EQ(track->Timer, ONE_FIXED / 2);
  EXPECT_FALSE(track->Flags & TrackFlag_Playing);
  Behaviour_SendRequest(sw, 0, nullptr);
  Frames(6);
  EXPECT_EQ(TS(sw)->State, 0);
  EXPECT_EQ(track->CurrentPoint, 0);
  EXPECT_EQ(track->Timer, 0);
}

TEST_F(Switches, ALinkSwitchGatesOnItsLinkedSwitches) {
  StrategyBlock* a = Trigger(SwitchMode_OnOff, 0, 0, {door_});
  StrategyBlock* b = Trigger(SwitchMode_OnOff, 0, 0, {door_});
  StrategyBlock* gate = Link({a, b}, 1);  // always on: a pure AND
  Behaviour_SendRequest(a, 1, nullptr);
  // Two frames make the result independent of whether the gate runs before or after the linked
  // switch within a frame.
  Frames(2);
  EXPECT_EQ(LS(gate)->Fired, 0);
  Behaviour_SendRequest(b, 1, nullptr);
  Frames(2);
  EXPECT_EQ(LS(gate)->Fired, 1);
  Requests.clear();
  Frames(3);
  EXPECT_TRUE(Requests.empty());  // once only
  Behaviour_SendRequest(a, 0, nullptr);
  Frames(3);
  // The trigger switch's own off word, then the gate's reset, once.
  EXPECT_EQ(WordsTo(door_), (std::vector<BehaviourRequest>{0x20, 0x20}));
  EXPECT_EQ(LS(gate)->Fired, 0);

  // Requests from its own linked switches are ignored; others are taken.
  StrategyBlock* gate2 = Link({a}, 0);
  // The third argument is the sender. gate2 is linked to a but not to b, so the same request is
  // dropped from one and stored from the other.
  Behaviour_SendRequest(gate2, 1, a);
  EXPECT_EQ(LS(gate2)->Pending, 0);
  Behaviour_SendRequest(gate2, 1, b);
  EXPECT_EQ(LS(gate2)->Pending, 1);
}

TEST_F(Switches, ALinkedNameThatFindsNothingCountsAsSet) {
  StrategyBlock* a = Trigger(SwitchMode_OnOff, 0, 0);
  StrategyBlock* gate = Link({a}, 1);
  // Clearing the pointer stands for a name that was not found. Switch a stays off throughout, so
  // the gate can open just because the empty link counts as set.
  LS(gate)->Linked[0].Object = nullptr;
  Frames(1);
  EXPECT_EQ(LS(gate)->Fired, 1);
}

TEST_F(Switches, StateMessagesWithinTheHoldOrWhileMovingAreDropped) {
  Kez.NetworkMode = 1;
  StrategyBlock* sw = Trigger(SwitchMode_OnOff, 0, 0);
  Behaviour_SendRequest(sw, 1, nullptr);
  Frames(1);
  // The network state runs the other way from the State field: 0 is on, 1 is off and 2 is moving,
  // while State is 1 when on.
  ASSERT_EQ(TriggerSwitch_GetState(sw), 0);  // on
  EXPECT_EQ(TS(sw)->NetworkHold, SwitchNetworkHold);
  // This asks for off while the hold is still running, so State has to stay 1 in the next frame.
  TriggerSwitch_SetState(sw, 1);
  Frames(1);
  EXPECT_EQ(TS(sw)->State, 1);
  Frames(19);  // 5 s after the trigger
  EXPECT_EQ(TS(sw)->NetworkHold, 0);
  TS(sw)->Mode = SwitchMode_Moving;
  EXPECT_EQ(TriggerSwitch_GetState(sw), 2);
  TriggerSwitch_SetState(sw, 1);
  EXPECT_EQ(TS(sw)->Pending, 0);
  TS(sw)->Mode = SwitchMode_OnOff;
  TriggerSwitch_SetState(sw, 0);  // already on: nothing
  EXPECT_EQ(TS(sw)->Pending, 0);
  TriggerSwitch_SetState(sw, 1);
  Frames(1);
  EXPECT_EQ(TS(sw)->State, 0);
}

TEST_F(Switches, AMissingAbilityFreezesTheSwitch) {
  StrategyBlock* sw = Trigger(SwitchMode_Timed, ONE_FIXED, SwitchFlag_InitiallyOn);
  TS(sw)->Ability = 3;
  PlayerStatus status{};
  PlayerStatusPtr = &status;
  // Eight frames are 2 s, twice the on time, yet the timer keeps its full second while the ability
  // bit is missing. Once bit 3 is set, four frames use the second up and the off word goes out.
  Frames(8);
  EXPECT_EQ(TS(sw)->Timer, ONE_FIXED);
  EXPECT_EQ(TS(sw)->State, 1);
  status.Abilities = 1u << 3;
  Frames(4);
  EXPECT_EQ(TS(sw)->State, 0);
  EXPECT_EQ(WordsTo(door_), (std::vector<BehaviourRequest>{0x20}));
}

std::vector<uint8_t> SaveOf(StrategyBlock* sb) {
  // The save buffer is shared, so it is emptied first and the bytes are copied out; the next save
  // would replace them.
  SaveBuffer_Empty();
  Behaviour_Functions(sb->BehaviourType).Save(sb);
  return {SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used()};
}

TEST_F(Switches, SaveBlocksRoundTripByteForByteAndBadOnesChangeNothing) {
  StrategyBlock* trigger = Trigger(SwitchMode_Timed, ONE_FIXED, 0);
  StrategyBlock* link = Link({trigger}, 0);
  Behaviour_SendRequest(trigger, 1, nullptr);
  Frames(2);
  // These values are unlike those a running switch would hold here, so a field that is not saved
  // or loses its sign shows up in the comparison.
  TS(trigger)->RequestAfterTrack = -1;
  LS(link)->Timer = 777;
  const std::vector<uint8_t> t = SaveOf(trigger), l = SaveOf(link);
  ASSERT_EQ(t.size(), 56u);
  ASSERT_EQ(l.size(), 60u);
  // A block starts with its kind, its size in bytes and the behaviour type, four bytes each,
  // followed at offset 12 by the eight-byte name.
  int32_t head[3];
  std::memcpy(head, l.data(), sizeof head);
  EXPECT_EQ(head[0], 2);
  EXPECT_EQ(head[1], 60);
  EXPECT_EQ(head[2], 46);

  // Every field: load into a switch in another state, then save again.
  *TS(trigger) = [&] {
    TriggerSwitchStatus changed = *TS(trigger);
    changed.Pending = 2;
    changed.State = 0;
    changed.Mode = SwitchMode_OnOff;
    changed.Timer = 5;
    changed.TriggeredLastFrame = 0;
    changed.RequestAfterTrack = 1;
    return changed;
  }();
  LS(link)->Timer = 1;
  LS(link)->Fired = 0;
  Behaviour_Functions(16).Load(t.data());
  Behaviour_Functions(46).Load(l.data());
  EXPECT_EQ(SaveOf(trigger), t);
  EXPECT_EQ(SaveOf(link), l);

  struct Bad {
    const char* what;
    int offset;
    int32_t value;
  } bad[] = {
      {"size", 4, 52}, {"mode", 28, 9}, {"state", 24, 2}, {"request after", 44, 3}, {"sequence", 52, 1},
  };
  // Each round damages one field of a block that is otherwise good. The timer of 99 shows whether
  // anything was written, so the checks must come before the first field is stored.
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    std::vector<uint8_t> block = t;
    std::memcpy(block.data() + b.offset, &b.value, 4);
    TS(trigger)->Timer = 99;
    Behaviour_Functions(16).Load(block.data());
    EXPECT_EQ(TS(trigger)->Timer, 99);
  }
  // A block naming a switch of the other kind.
  std::vector<uint8_t> other = l;
  // The type in the block still says link switch, but the name now finds the trigger switch, so
  // the load must change nothing.
  std::memcpy(other.data() + 12, t.data() + 12, 8);
  LS(link)->Timer = 5;
  Behaviour_Functions(46).Load(other.data());
  EXPECT_EQ(LS(link)->Timer, 5);
}

TEST_F(Switches, ASwitchOnATrackSavesTheTrackRightAfterItsBlock) {
  TrackController* track = TwoPointTrack();
  StrategyBlock* sw = Trigger(SwitchMode_OnOff, 0, 0, {}, track);
  Behaviour_SendRequest(sw, 1, nullptr);
  Frames(3);  // mid-way
  const std::vector<uint8_t> saved = SaveOf(sw);
  ASSERT_EQ(saved.size(), size_t(TriggerSwitchSaveBytes + TrackSaveBlockBytes));
  int32_t sub[2];
  std::memcpy(sub, saved.data() + TriggerSwitchSaveBytes, sizeof sub);
  EXPECT_EQ(sub[0], 3);
  EXPECT_EQ(sub[1], TrackSaveBlockBytes);

  Frames(4);  // arrived and on
  ASSERT_EQ(TS(sw)->Mode, SwitchMode_OnOff);
  // The switch's load gets its own block as an argument and takes the track's block from the load
  // buffer, so the buffer has to begin right after the switch's block.
  SaveLoad_SetBuffer(saved.data() + TriggerSwitchSaveBytes, saved.size() - TriggerSwitchSaveBytes);
  Behaviour_Functions(16).Load(saved.data());
  EXPECT_EQ(SaveOf(sw), saved);
  EXPECT_EQ(TS(sw)->Mode, SwitchMode_Moving);
  EXPECT_TRUE(track->Flags & TrackFlag_Playing);
}

}  // namespace
