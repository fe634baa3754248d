// The view descriptor block: set-up, clip planes, the float view transform,
// the camera's eye height, shake, dip and lean, and the player's view.
#include "engine/view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dblocks.h"
#include "engine/lights.h"
#include "engine/module.h"
#include "frontend/cheatmodes.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "net/gametypes.h"
#include "platform/frametimer.h"
#include "platform/gl_setup.h"
#include "platform/render_world.h"
#include "platform/window.h"
#include "support/engine_reset.h"

namespace {

using engine_test::EngineTest;

// Checks the view from the set-up of one block to a whole player frame, on a fixed 640 by 480
// screen so that the expected numbers hold. The base fixture publishes its block as
// Global_VDB_Ptr, so calls that take no block work on it. Camera adds a living player whose
// height, shake, dip and lean move that view, and PlayerView adds one room and a recorded glClear.
// Tests set position, matrix and modes first, then build the transform or run a frame, then read
// back the block or the view globals.
class View : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The screen geometry is copied before the size is changed, so that TearDown can put it back
    // for whatever test runs next.
    saved_ = ScreenGeometry;
    Platform_SetScreenSize(640, 480, 640, 480);
    vdb = Vdb_Alloc();
    Global_VDB_Ptr = vdb;
  }
  void TearDown() override {
    ScreenGeometry = saved_;
    EngineTest::TearDown();
  }
  // A full-screen view at the origin looking along +z.
  void ScreenView() {
    // The zeros leave centre, scales and clip edges to the set-up, which with VdbFlag_ScreenWindow
    // takes them from the screen. Matrix and position are then set by hand, so each test starts
    // from a known view.
    Vdb_Setup(vdb, VdbFlag_ScreenWindow, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    vdb->ViewMatrix = Identity();
    vdb->ViewPosition = {0, 0, 0};
  }
  // Matrix entries are 16.16 fixed point, so 65536 is 1.0.
  static Matrix Identity() { return {65536, 0, 0, 0, 65536, 0, 0, 0, 65536}; }
  ViewDescriptorBlock* vdb = nullptr;
  ScreenGeometryBlock saved_{};
};

TEST_F(View, VirtualWindowsScaleToTheScreen) {
  // The window is given in 320 by 200 units, so x grows by 640/320 = 2 and y by 480/200 = 2.4.
  // Centre 160,100 becomes 320,240, the scales 100 and 50 become 200 and 120, and the x word 10
  // becomes 20.
  Vdb_Setup(vdb, VdbFlag_Virtual320, 7, 0, 160, 100, 100, 50, 10, 0, 320, 0, 200, 1234);
  EXPECT_EQ(vdb->CentreX, 320);
  EXPECT_EQ(vdb->ProjectionX, 200);
  EXPECT_EQ(vdb->XWord, 20);
  EXPECT_EQ(vdb->ClipRight, 640);
  EXPECT_EQ(vdb->CentreY, 240);
  EXPECT_EQ(vdb->ProjectionY, 120);
  EXPECT_EQ(vdb->ClipBottom, 480);
  EXPECT_EQ(vdb->ClipWidth, 640);
  EXPECT_EQ(vdb->ClipHeight, 480);
  EXPECT_EQ(vdb->NearDistance, 64);
  EXPECT_EQ(vdb->Ambient, 1234);
  EXPECT_EQ(vdb->Word, 7);
  EXPECT_EQ(vdb->Flags, VdbFlag_Virtual320);
}

TEST_F(View, ClipEdgesArePulledInToTheScreen) {
  // Each edge lies just outside the screen: left -5, right 700, top -1, bottom 481. Each is moved
  // to the nearest screen edge and leaves its own flag, so all four flags are expected together.
  Vdb_Setup(vdb, 0, 0, 0, 320, 240, 320, 240, 0, -5, 700, -1, 481, 0);
  EXPECT_EQ(vdb->Flags, VdbFlag_ClipLeftPulled | VdbFlag_ClipRightPulled | VdbFlag_ClipTopPulled |
                            VdbFlag_ClipBottomPulled);
  EXPECT_EQ(vdb->ClipLeft, 0);
  EXPECT_EQ(vdb->ClipRight, 640);
  EXPECT_EQ(vdb->ClipTop, 0);
  EXPECT_EQ(vdb->ClipBottom, 480);
}

TEST_F(View, PlanesOfTheFullScreenLieAtFortyFiveDegrees) {
  ScreenView();
  const ViewPlane& nearPlane = vdb->Planes[0];
  EXPECT_EQ(nearPlane.Normal.z, -65536);
  EXPECT_EQ(nearPlane.Point.z, 64);
  for (int p = 1; p <= 2; ++p) {
    SCOPED_TRACE(p);
    const Vector& n = vdb->Planes[p].Normal;
    // Half the width and the x scale are both 320, so the side planes lie at 45 degrees and both
    // parts of the unit normal are 65536/√2, about 46341. The sign is dropped because left and
    // right differ in it.
    EXPECT_EQ(std::abs(n.x), 46341);
    EXPECT_EQ(n.y, 0);
    EXPECT_EQ(std::abs(n.z), 46341);
  }
  // The y scale is half the height, so top and bottom lie at 45 degrees too.
  EXPECT_EQ(vdb->Planes[3].Normal.x, 0);
  EXPECT_EQ(std::abs(vdb->Planes[3].Normal.y), std::abs(vdb->Planes[3].Normal.z));
}

TEST_F(View, AZeroProjectionScaleTakesTheScreens) {
  // Both projection scales are passed as 0 and come back as half the screen, 320 and 240. The side
  // plane check shows that the planes were built from the replaced scale, not from the zero.
  Vdb_Setup(vdb, 0, 0, 0, 320, 240, 0, 0, 0, 0, 640, 0, 480, 0);
  EXPECT_EQ(vdb->ProjectionX, 320);
  EXPECT_EQ(vdb->ProjectionY, 240);
  EXPECT_EQ(std::abs(vdb->Planes[1].Normal.x), 46341);
}

TEST_F(View, TheTransformStretchesYByTheAspectAndTheVisionFlash) {
  ScreenView();
  struct Case {
    const char* name;
    Fixed flash;
    int cheat;
    Vector expected;
  };
  // The aspect stretches y by 4/3, so 200 becomes 267. A flash of 65536, which is 1.0, doubles
  // that to 533, and cheat mode 6 negates x. Depth stays 1000 in all three cases.
  const Case cases[] = {
      {"plain", 0, 22, {100, 267, 1000}},
      {"vision flash", 65536, 22, {100, 533, 1000}},
      {"mirrored", 0, 6, {-100, 267, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VisionFlash = c.flash;
    ActiveCheatMode = c.cheat;
    View_BuildTransform();
    Vector p{100, 200, 1000};
    TransformPointToView(&p);
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
    EXPECT_EQ(p.z, c.expected.z);
    EXPECT_EQ(View_DepthOfPoint(&p), 1000);
  }
}

TEST_F(View, TheTransformMovesAndTurnsWithTheView) {
  ScreenView();
  vdb->ViewPosition = {50, 0, 500};
  // Turned a quarter to the right: world +x is ahead.
  vdb->ViewMatrix = {0, 0, 65536, 0, 65536, 0, -65536, 0, 0};
  View_BuildTransform();
  Vector p{1050, 0, 500};
  TransformPointToView(&p);
  EXPECT_EQ(p.z, 1000);
  EXPECT_EQ(p.x, 0);
  ZoomDepthScale = 0.25f;
  View_BuildTransform();
  // TransformPointToView overwrote p, so the depth is asked of a fresh world point. The zoom scale
  // of 0.25 turns 1000 into 250.
  Vector q{1050, 0, 500};
  EXPECT_EQ(View_DepthOfPoint(&q), 250);
}

// ---- the camera --------------------------------------------------------------------

class Camera : public View {
 protected:
  void SetUp() override {
    View::SetUp();
    player = DisplayBlock_Alloc();
    PlayerDisplayBlock = player;
    player->Orientation = Identity();
    player->Position = {0, 0, 0};
    status.Status = PlayerStatus_Alive;
    PlayerStatusPtr = &status;
    // The bob reads the player's motion through the strategy block, so the dynamics block is hung
    // on it here. Tests then move the player by writing dyn.
    sb.DynPtr = &dyn;
    player->Strategy = &sb;
    ScreenView();
  }
  // One frame of the bob from the player's position; answers the eye's y.
  int32_t Eye() {
    // The bob changes the view position in place, so position and matrix are reset before each
    // frame. What carries over from frame to frame is then the shake, dip and lean globals alone.
    // World y grows downwards, so an eye above the player has a negative y.
    vdb->ViewPosition = player->Position;
    vdb->ViewMatrix = Identity();
    View_UpdateCameraBob();
    return vdb->ViewPosition.y;
  }
  DisplayBlock* player = nullptr;
  PlayerStatus status{};
  StrategyBlock sb{};
  DynBlock dyn{};
};

TEST_F(Camera, EyeHeightFollowsStanceCheatAndCollapse) {
  EXPECT_EQ(Eye(), -1750);
  status.Crouched = 1;
  EXPECT_EQ(Eye(), -1000);
  status.Crouched = 0;
  ActiveCheatMode = 14;
  EXPECT_EQ(Eye(), -287);
  ActiveCheatMode = 22;
  status.Status = 0;  // dead
  EXPECT_EQ(Eye(), -1750);
  CollapseScale = 49152;
  // Positive y puts the eye below the player's origin. A scale of 0.75 and a scale of 0 both end
  // at 100, so the collapse has a lowest point.
  EXPECT_EQ(Eye(), 100);  // h = -100
  CollapseScale = 0;
  EXPECT_EQ(Eye(), 100);
  SpectatorView = 1;  // a spectator keeps its height
  EXPECT_EQ(Eye(), -1750);
}

TEST_F(Camera, TheDeadHeadTipsOverToAQuarterTurnAndStays) {
  status.Status = 0;
  FrameTime = 6553;  // a tenth of a second: 102 angle units a frame
  std::vector<int32_t> seen;
  for (int i = 0; i < 20; ++i) {
    Eye();
    seen.push_back(ViewShakeAngles[0]);
  }
  // A full turn is 4096 units, so tipping back from 0 wraps to 3994. Ten frames reach 3076, and
  // the eleventh would pass the quarter turn at 3072 and is held there.
  EXPECT_EQ(seen[0], 4096 - 102);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i], seen[i - 1]);
  EXPECT_EQ(seen.back(), 3072);
  Eye();
  EXPECT_EQ(ViewShakeAngles[0], 3072);
}

TEST_F(Camera, ShakeIsClampedThenSettles) {
  ViewShakeAngles[0] = 1000, ViewShakeAngles[1] = 3000, ViewShakeAngles[2] = 5;
  FrameTime = 2560;  // 10 units a frame
  Eye();
  // The clamp comes before the settling: 1000 is cut to 128 and 3000 to 4096 - 128 = 3968, then
  // each moves 10 units towards zero. The 5 is less than one step and stops at 0 without changing
  // sign.
  EXPECT_EQ(ViewShakeAngles[0], 118);
  EXPECT_EQ(ViewShakeAngles[1], 3978);
  EXPECT_EQ(ViewShakeAngles[2], 0);
}

TEST_F(Camera, AHardLandingDipsTheEyeAtMost150AndItRecovers) {
  FrameTime = 4096;
  dyn.PrevPosition = {0, 0, 0};
  dyn.Position = {0, 9000, 0};  // falling fast
  Eye();
  // Equal positions mean no speed, and the drop from a fast fall to none between two frames is
  // what counts as a landing.
  dyn.PrevPosition = dyn.Position;  // landed
  const int32_t landed = Eye();
  EXPECT_EQ(ViewLandingDip, 2400 - 1024);
  const int32_t dipped = Eye();
  EXPECT_GT(dipped, -1750);
  EXPECT_LE(dipped, -1750 + 150);
  EXPECT_EQ(landed, -1750);  // the dip shows from the next frame
  // A frame of a whole second is long enough to drain the dip completely, and it must end at 0,
  // not below.
  FrameTime = 65536;
  Eye();
  EXPECT_EQ(ViewLandingDip, 0);
  EXPECT_EQ(Eye(), -1750);
}

TEST_F(Camera, LeanFollowsSidewaysMotionAndDecays) {
  FrameTime = 6553;
  LeanScale = 65536;
  dyn.PrevPosition = {0, 0, 0};
  dyn.Position = {655, 0, 0};  // 100 units a second to the side
  Eye();
  EXPECT_GT(ViewLean, 0);
  const int32_t leaning = ViewLean;
  dyn.Position = dyn.PrevPosition;
  // Fifty frames of a tenth of a second give the lean five seconds to fade. The + 1 in the bound
  // keeps the check meaningful when the integer division gives 0.
  for (int i = 0; i < 50; ++i) Eye();
  EXPECT_LT(ViewLean, leaning / 100 + 1);
}

// ---- the player's view ------------------------------------------------------------

class PlayerView : public Camera {
 protected:
  void SetUp() override {
    Camera::SetUp();
    GL_LoadEntryPoints(0);
    // The recorder replaces glClear after the entry points are loaded, since loading sets them.
    // TearDown loads them again, so the recorder does not stay behind.
    GL.glClear = RecordClear;
    Clears.clear();
    // One room that holds the view.
    room.Index = 0;
    std::memcpy(room.Label, "room", 4);
    room.MaxX = room.MaxY = room.MaxZ = 5000;
    room.MinX = room.MinY = room.MinZ = -5000;
    map.Position = room.WorldPosition;
    room.Map = &map;
    list[0] = &room;
    list[1] = nullptr;
    header = {nullptr, list};
    headers[0] = &header;
    headers[1] = nullptr;
    ModuleMapHeaders = headers;
    CurrentModuleMap = 0;
    // The visibility list holds just its end mark, so the room names no other room. The maps must
    // be in place before the lists are linked and the visibility arrays made from them.
    end.Type = VModuleEntry_End;
    room.VisibilityList = &end;
    LinkModuleVisibilityLists();
    ASSERT_EQ(GetModuleVisArrays(), 1);
  }
  void TearDown() override {
    GL_LoadEntryPoints(0);
    Camera::TearDown();
  }
  static void RecordClear(GLbitfield bits) {
    if (bits & GL_COLOR_BUFFER_BIT) Clears.push_back("colour");
  }
  static inline std::vector<std::string> Clears;
  Module room{};
  MapBlock map{};
  Module* list[2] = {};
  ModuleMapHeader header{};
  ModuleMapHeader* headers[2] = {};
  VModuleEntry end{};
};

TEST_F(PlayerView, TheBackgroundIsClearedBeforeTheVisibilityPass) {
  // The first frame's clear sees no viewer room yet, so it clears; once the
  // pass has found the room, a living player's view is not cleared.
  RenderPlayerView();
  EXPECT_EQ(ViewerModule, &room);
  EXPECT_EQ(Clears.size(), 1u);
  RenderPlayerView();
  EXPECT_EQ(Clears.size(), 1u);
  EXPECT_EQ(ViewDepthOffset, 0);
}

TEST_F(PlayerView, OnlyBlocksInDrawnRoomsAreListed) {
  // The first frame gives the room its own display block, which the filter below leaves out of the
  // result.
  RenderPlayerView();
  ASSERT_NE(room.DisplayPtr, nullptr);
  Module other{};
  other.Index = 1;  // outside the visibility bytes
  DisplayBlock* ahead = DisplayBlock_Alloc();
  ahead->Position = {0, 0, 3000};
  ahead->Radius = 100;
  DisplayBlock* inOther = DisplayBlock_Alloc();
  inOther->Position = {0, 0, 3000};
  inOther->Radius = 100;
  inOther->OwnerModule = &other;
  DisplayBlock* hidden = DisplayBlock_Alloc();
  hidden->Position = {0, 0, 3000};
  hidden->Radius = 100;
  hidden->Flags = DBFlag_NotDrawn;
  DisplayBlock* behind = DisplayBlock_Alloc();
  behind->Position = {0, 0, -3000};
  behind->Radius = 100;
  RenderPlayerView();
  std::vector<DisplayBlock*> listed;
  for (int i = 0; i < NumOnScreenBlocks; ++i)
    if (OnScreenBlocks[i] != room.DisplayPtr) listed.push_back(OnScreenBlocks[i]);
  // The room two blocks fail on module and flag, the third on lying behind the view. The exact
  // list also shows that the player's own block is absent and that nothing is listed twice.
  EXPECT_EQ(listed, (std::vector<DisplayBlock*>{ahead}));
}

TEST_F(PlayerView, BurningBlocksGetALightAndCreaturesTheirCameraLights) {
  DisplayBlock* burning = DisplayBlock_Alloc();
  burning->Flags4 = DBFlag4_Burning;
  Kez.PlayerSpecies = 2;
  RenderPlayerView();
  // The entries are indexed next, so a wrong count has to end the test here.
  ASSERT_EQ(burning->NumLights, 1);
  EXPECT_EQ(burning->Lights[0]->Flags, 0x200C);
  ASSERT_EQ(NumLightElements, 2);
  EXPECT_EQ(LightElements[0].Kind, 7);
  EXPECT_EQ(LightElements[1].Kind, 8);
  RenderPlayerView();
  EXPECT_EQ(NumLightElements, 2);  // last frame's pair went, a new pair came
}

}  // namespace
