#pragma once
// A fixture with the view set up on a 640 x 480 screen, at a given point
// looking along +z, its float transform built.
#include "engine/view.h"
#include "platform/window.h"
#include "engine_reset.h"

namespace engine_test {

class ScreenViewTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Moves the view and rebuilds the transform.
  void LookFrom(Vector at);

  ViewDescriptorBlock* vdb = nullptr;

 private:
  ScreenGeometryBlock saved_{};
};

}  // namespace engine_test
