// The old display layer's calls that the port keeps as reports only.
#include "platform/port_stubs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Runs each call in the table with standard error captured on its own and compares the whole text,
// so a missing newline or an extra line fails. A null pointer reads (nil), and CheckWireFrameMode
// must stay silent for 0.
TEST(PortStubs, ReportTheirCallsOnStandardError) {
  struct Case {
    std::function<void()> call;
    std::string err;
  };
  const std::vector<Case> cases = {
      {[] { ATRemoveSurface((void*)0x1234); }, "ATRemoveSurface(0x1234)\n"},
      {[] { ATRemoveTexture(nullptr); }, "ATRemoveTexture((nil))\n"},
      {[] { UnlockSurface(); }, "UnlockSurface()\n"},
      {[] { CheckWireFrameMode(2); }, "CheckWireFrameMode(2)\n"},
      {[] { CheckWireFrameMode(0); }, ""},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    c.call();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
  }
}

}  // namespace
