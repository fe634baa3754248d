#pragma once
// A clean object world for the spine's tests: an empty pool, the built-in
// dispatch rows, the real services back in the table with every call
// recorded, single-player defaults, and the log lines caught.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kez/bh_dispatch.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/strategy.h"

namespace kez_test {

// Every service call made through the table, by name, and every log line.
extern std::vector<std::string> SpineCalls;
extern std::vector<std::string> SpineLog;
bool SpineCalled(const std::string& name);
bool SpineLogged(const std::string& fragment);

class ObjectWorld : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// A strategy block of the type, or a test failure when the pool is empty.
StrategyBlock* MakeObject(int type);


}  // namespace kez_test
