// The kit temple's placed sounds, generators, machine and cable become
// behaviour entries when the level loads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "kez/bh_hazard.h"
#include "kez/bh_list.h"
#include "kez/bh_pargen.h"
#include "kez/bh_sound.h"
#include "kez/bh_track.h"
#include "kez/win95/objsetup.h"
#include "kez/win95/placements.h"
#include "kez/gameflow.h"
#include "kez/win95/levelnames.h"
#include "kez/win95/lofhandles.h"
#include "support/level_fixture.h"

using namespace kez_test;

namespace {

class KitTemplePlaced : public LevelServicesTest {
 protected:
  // LoadLevelLofFile takes no argument: the tests pick the level through the global
  // CurrentLevelName, which therefore has to be written before they load.
  void SetUp() override {
    LevelServicesTest::SetUp();
    KitData();
    std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "temple");
  }
};

TEST_F(KitTemplePlaced, EachPlacedKindHasItsEntries) {
  InitCharacter();
  LoadLevelLofFile();
  ASSERT_NE(LevelLofHandle, nullptr);
  // Indexing a kind that never occurred yields 0, so a missing entry shows up as a wrong count.
  std::map<int, int> kinds;
  for (int i = 0; i < BehaviourList_Count(); ++i) ++kinds[BehaviourList_At(i)->BehaviourType];
  EXPECT_EQ(kinds[52], 3);  // the hum, the bell and the siren
  EXPECT_EQ(kinds[67], 2);  // the altar's fire and its sparks
  EXPECT_EQ(kinds[59], 1);
  EXPECT_EQ(kinds[61], 1);
  EXPECT_EQ(kinds[63], 1);  // the pit under the hall
  EXPECT_EQ(kinds[64], 1);  // the self-destruct timer
  for (int i = 0; i < BehaviourList_Count(); ++i) {
    const BehaviourBlockData* e = BehaviourList_At(i);
    if (e->BehaviourType == 61) {
      const auto* cable = static_cast<const PowerCableTemplate*>(e->Template);
      // Fixed point with 65536 as one: the capacity is 90 and the refill rate 1, so refilling an
      // empty cable takes 90 times as long as gaining one unit.
      EXPECT_EQ(cable->Capacity, 90 * 65536);
      EXPECT_EQ(cable->RefillRate, 65536);
    }
    // Both generators share type 67, so the template's Kind tells them apart, and only the one of
    // kind 0 has its period checked.
    if (e->BehaviourType == 67 && static_cast<const ParticleGeneratorTemplate*>(e->Template)->Kind == 0)
      EXPECT_EQ(static_cast<const ParticleGeneratorTemplate*>(e->Template)->Period, 65536);
  }
  // The templates read above belong to the loaded level, so this comes after the last look at
  // them.
  Destroy_CurrentEnvironment();
}

// The hall's fittings: the lamp fades on at its own switch, the pulsing
// one is called on by the drop ship's rocking; the fan turns on a looping
// two-point track from the start.
TEST_F(KitTemplePlaced, TheHallsFittingsSwitchFanAndMachineAreWired) {
  InitCharacter();
  LoadLevelLofFile();
  ASSERT_NE(LevelLofHandle, nullptr);
  // Maps an entry's name to the entry, for looking up the fittings whatever their place in the
  // list. Entries without a name are skipped, and a repeated name would keep the last one. The
  // pointers are borrowed from the behaviour list.
  std::map<std::string, const BehaviourBlockData*> named;
  const BehaviourBlockData *fan = nullptr, *machine = nullptr;
  for (int i = 0; i < BehaviourList_Count(); ++i) {
    const BehaviourBlockData* e = BehaviourList_At(i);
    if (e->NameText) named[e->NameText] = e;
    if (e->BehaviourType == 55) fan = e;
    if (e->BehaviourType == 59) machine = e;
  }
  // Uses count because operator[] would insert a null pointer for a missing name, and the lines
  // below would then dereference it.
  ASSERT_TRUE(named.count("hall_lamp") && named.count("hall_pulse") && named.count("lamp_switch"));
  const auto* lamp = static_cast<const PlacedLightTemplate*>(named["hall_lamp"]->Template);
  const auto* pulse = static_cast<const PlacedLightTemplate*>(named["hall_pulse"]->Template);
  EXPECT_EQ(named["hall_lamp"]->BehaviourType, 60);
  EXPECT_EQ(named["hall_pulse"]->BehaviourType, 60);
  // Off, faded on over a second; pulsing from the start.
  EXPECT_EQ((std::vector<int32_t>{lamp->On, lamp->Switching, lamp->LightType, lamp->RiseTime}),
            (std::vector<int32_t>{0, 1, 0, 65536}));
  // In order: on from the start, light type 1 where the lamp has 0, and phase 2.
  EXPECT_EQ((std::vector<int32_t>{pulse->On, pulse->LightType, pulse->Phase}), (std::vector<int32_t>{1, 1, 2}));
  ASSERT_EQ(named["lamp_switch"]->BehaviourType, 16);
  const auto* sw = static_cast<const TriggerSwitchTemplate*>(named["lamp_switch"]->Template);
  ASSERT_EQ(sw->TargetCount, 1);
  // Objects refer to each other by 8-byte names, so the wiring holds only if the switch's target
  // equals the lamp's own name byte for byte. The names are compared as raw bytes, not as
  // terminated strings.
  EXPECT_EQ(std::memcmp(sw->TargetNames[0].bytes, lamp->OwnName.bytes, 8), 0);
  // Only the lowest bit matters here: a request of 3 would pass, one of 2 would not.
  EXPECT_EQ(sw->TargetRequests[0] & 1, 1);

  ASSERT_NE(fan, nullptr);
  const auto* f = static_cast<const FanTemplate*>(fan->Template);
  ASSERT_NE(f->Track, nullptr);
  EXPECT_EQ(f->Track->NumPoints, 2);
  // The mask drops other flags, and comparing with both bits means that a track which loops but is
  // not playing fails.
  EXPECT_EQ(f->Track->Flags & (TrackFlag_Loop | TrackFlag_Playing), uint32_t(TrackFlag_Loop | TrackFlag_Playing));
  // The axis must be exactly vertical with length one in fixed point. Taking the absolute y
  // accepts either direction, so (0, -65536, 0) passes too.
  EXPECT_EQ((std::vector<int32_t>{f->Speed, f->Axis.x, std::abs(f->Axis.y), f->Axis.z}),
            (std::vector<int32_t>{65536, 0, 65536, 0}));

  ASSERT_NE(machine, nullptr);
  const auto* m = static_cast<const PlacedHierarchyTemplate*>(machine->Template);
  ASSERT_EQ(m->NumEvents, 1);
  // Mask 2 has only bit 1 set, so the event is tied to a single keyframe flag.
  EXPECT_EQ(m->Events[0].KeyframeMask, 2);
  ASSERT_EQ(m->Events[0].NumTargets, 1);
  // This is the machine's link to the pulsing light, matched by name as with the lamp's switch.
  // The request of 1 checked next is what it sends there.
  EXPECT_EQ(std::memcmp(m->Events[0].Targets[0].Name.bytes, pulse->OwnName.bytes, 8), 0);
  EXPECT_EQ(m->Events[0].Targets[0].Request, 1);
  // Each pointer and count is asserted before the step that reads through it, so a sequence
  // without its cue or sound ends the test with a failure instead of a crash.
  ASSERT_NE(m->InitialSequence, nullptr);
  ASSERT_EQ(m->InitialSequence->NumCues, 1);
  ASSERT_NE(m->InitialSequence->Cues[0].Sound, nullptr);
  EXPECT_EQ(m->InitialSequence->Cues[0].Sound->OuterRange, 10000);
  EXPECT_EQ(m->InitialSequence->Cues[0].EndTime, 65536);
  Destroy_CurrentEnvironment();
}

}  // namespace
