/*
 * Puts an unrotated view at the origin of a 640 by 480 screen, and restores the screen geometry
 * afterwards.
 */
#include "screen_view.h"

namespace engine_test {

void ScreenViewTest::SetUp() {
  EngineTest::SetUp();
  // Taken before the size call below can change it.
  saved_ = ScreenGeometry;
  Platform_SetScreenSize(640, 480, 640, 480);
  vdb = Vdb_Alloc();
  Vdb_Setup(vdb, VdbFlag_ScreenWindow, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  vdb->ViewMatrix = Matrix{65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  Global_VDB_Ptr = vdb;
  LookFrom({0, 0, 0});
}

void ScreenViewTest::TearDown() {
  ScreenGeometry = saved_;
  EngineTest::TearDown();
}

void ScreenViewTest::LookFrom(Vector at) {
  vdb->ViewPosition = at;
  View_BuildTransform();
}

}  // namespace engine_test
