// The kit temple's shrine loaded through the real level loader: the censer
// moves round its track with its sound, and the shrine's light flickers
// while the other rooms' lights stay as they are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/module.h"
#include "engine/shapelist.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_light.h"
#include "kez/bh_list.h"
#include "kez/bh_track.h"
#include "kez/win95/level_services.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/modulesetup.h"
#include "kez/win95/objsetup.h"
#include "kez/win95/shapenames.h"
#include "platform/frametimer.h"
#include "support/kit_temple_fixture.h"
#include "support/level_fixture.h"
#include "support/placed_world.h"

using namespace kez_test;

namespace {

// The placed objects' world (sound on the recording OpenAL) beside the
// level loader's.
struct Placed : PlacedWorld {
  using PlacedWorld::Body;
  using PlacedWorld::Playing;
  using PlacedWorld::SetUp;
  using PlacedWorld::TearDown;
  void TestBody() override {}
};

// The shrine's floor middle and the censer's square round it (kit_shrine.cpp).
constexpr int ShrineX = 10000, CenserY = -2500, CenserReach = 1000;
// Frames of an eighth of a second: a segment of 1.5 s is twelve of them.
constexpr Fixed Eighth = ONE_FIXED / 8;
constexpr int SegmentFrames = 12;

class KitShrine : public KitTempleTest<Placed> {
 protected:
  void SetUp() override {
    KitTempleTest::SetUp();
    FrameTime = UnscaledFrameTime = Eighth;
  }

  // The object of the first entry of the type that passes the test, made
  // as the level start makes it.
  template <class Pick>
  StrategyBlock* MakeFromEntry(int type, Pick pick) {
    for (int i = 0; i < BehaviourList_Count(); ++i) {
      BehaviourBlockData* e = BehaviourList_At(i);
      if (e->BehaviourType != type || !pick(e)) continue;
      StrategyBlock* sb = MakeObject(type);
      sb->ShapeIndex = e->ShapeIndex;
      Behaviour_Init(sb, type, e->Template);
      return sb;
    }
    return nullptr;
  }
  static void RunFrames(StrategyBlock* sb, int n) {
    for (int k = 0; k < n; ++k) Behaviour_RunFrame(sb);
  }

};

TEST_F(KitShrine, TheCenserGoesRoundItsSquareTurnsBackAtItsEndAndHums) {
  StrategyBlock* censer = MakeFromEntry(54, [](const BehaviourBlockData* e) {
    return e->NameText && std::string(e->NameText) == "censer";
  });
  ASSERT_NE(censer, nullptr);
  auto* data = static_cast<TrackObjectData*>(censer->DataPtr);
  ASSERT_TRUE(data && data->Track && censer->DynPtr);
  TrackController* track = data->Track;
  EXPECT_EQ(track->NumPoints, 4);
  EXPECT_EQ(track->Flags & (TrackFlag_Playing | TrackFlag_Smooth | TrackFlag_Bounce | TrackFlag_Loop),
            uint32_t(TrackFlag_Playing | TrackFlag_Smooth | TrackFlag_Bounce));
  ASSERT_TRUE(track->StartSound && track->LoopSound && track->EndSound);
  EXPECT_EQ(track->LoopSound->Flags & TrackSoundFlag_Looping, TrackSoundFlag_Looping);
  EXPECT_EQ(track->StartSound->Flags & TrackSoundFlag_Looping, 0);

  // The player stands in the shrine, within the hum's reach.
  world_.Body->Position = {ShrineX, -1000, 0};
  const Vector& at = censer->DynPtr->Position;
  // Corner by corner: along -z's side, then +x's; back at the end of the
  // fourth segment, the way it came.
  const struct {
    int frames;
    int x, z;
    bool reverse;
  } corners[] = {{0, -1, -1, false},
                 {SegmentFrames, 1, -1, false},
                 {SegmentFrames, 1, 1, false},
                 {2 * SegmentFrames, -1, -1, false},
                 {SegmentFrames, -1, 1, true}};
  for (const auto& c : corners) {
    SCOPED_TRACE(testing::Message() << "corner " << c.x << " " << c.z);
    RunFrames(censer, c.frames);
    EXPECT_NEAR(at.x, ShrineX + c.x * CenserReach, 2);
    EXPECT_NEAR(at.y, CenserY, 2);
    EXPECT_NEAR(at.z, c.z * CenserReach, 2);
    EXPECT_EQ((track->Flags & TrackFlag_Reverse) != 0, c.reverse);
    EXPECT_TRUE(track->Flags & TrackFlag_Playing);
  }
  // A quarter turn about y a segment: at the fourth corner three quarters
  // from where it started.
  const Matrix& m = censer->DynPtr->Orientation;
  EXPECT_LT(std::abs(m.m11), 64);
  EXPECT_GT(std::abs(m.m13), ONE_FIXED - 64);
  EXPECT_NE(Placed::Playing(track->LoopSound->Handle), nullptr);
}

TEST_F(KitShrine, TheShrinesLightFlickersAndTheOtherRoomsKeepTheirs) {
  Module* shrine = Named("shrine");
  Module* hall = Named("hall");
  ASSERT_TRUE(shrine && hall);
  ASSERT_EQ(shrine->NumLights, 1);
  ASSERT_GE(hall->NumLights, 1);
  StrategyBlock* flicker =
      MakeFromEntry(51, [](const BehaviourBlockData* e) { return e->NameText && std::string(e->NameText) == "shrine"; });
  ASSERT_NE(flicker, nullptr);
  EXPECT_EQ(flicker->AssociatedModule, shrine);
  // The shrine comes near: its display block carries its light.
  ASSERT_NE(MakeModuleObject(shrine), nullptr);
  ASSERT_EQ(flicker->DisplayPtr, shrine->DisplayPtr);
  const LightBlock& light = shrine->Lights[0];
  const Fixed full = light.FullBrightness, hallBrightness = hall->Lights[0].Brightness;
  ASSERT_GT(full, 0);
  int dim = 0, bright = 0;
  for (int frame = 0; frame < 40; ++frame) {
    Behaviour_RunFrame(flicker);
    // A flicker is dim (at most 0x0fff of full) or bright (0xa000 and up).
    const int64_t share = int64_t(light.Brightness) * ONE_FIXED / full;
    EXPECT_TRUE(share <= 0x1000 || share >= 0x9fff) << "frame " << frame << ": " << share;
    dim += share <= 0x1000;
    bright += share >= 0x9fff;
  }
  EXPECT_GT(dim, 0);
  EXPECT_GT(bright, 0);
  EXPECT_EQ(hall->Lights[0].Brightness, hallBrightness);
}

}  // namespace
