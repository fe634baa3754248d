#pragma once
// Included by a display test binary: it ends right after its tests, with
// their verdict as its exit status, without the leak checker, whose thread
// tracer crashes on the GL driver's threads (at exit and even when they are
// idle), as the game's own runs under test do. The renderer's allocations
// are leak-checked by the tests that run without a context.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace kez_test {

class EndWithoutLeakCheck : public ::testing::Environment {
 public:
  void TearDown() override {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(::testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
  }
};

// Registered once a binary, however many of its files include this.
inline const ::testing::Environment* const EndWithoutLeakCheckRegistered =
    ::testing::AddGlobalTestEnvironment(new EndWithoutLeakCheck);

}  // namespace kez_test
