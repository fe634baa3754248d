/*
 * Puts the globals the object tests depend on into a known state before each test, and captures
 * service calls and log lines in two vectors. SetUp installs Record as the flow trace hook and
 * CatchLine as the log backend, and the two query functions search what they gathered. MakeObject
 * draws on the pool SetUp initialises, so it belongs after it. The vectors are emptied in SetUp,
 * not in TearDown.
 */
#include "object_world.h"

#include <algorithm>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "frontend/menus.h"
#include "kez/bh_list.h"
#include "kez/player.h"
#include "kez/savegame.h"
#include "platform/frametimer.h"
#include "platform/mainloop.h"
#include "win95/gamefiles.h"
#include "win95/logfile.h"
#include "win95/random.h"

namespace kez_test {

std::vector<std::string> SpineCalls;
std::vector<std::string> SpineLog;

namespace {

void Record(const char* event) { SpineCalls.push_back(event); }
void CatchLine(const char* line) { SpineLog.push_back(line); }
// Static because Log_SetBackend is given its address.
const LogBackend Catcher = {nullptr, nullptr, CatchLine};

}  // namespace

bool SpineCalled(const std::string& name) {
  return std::find(SpineCalls.begin(), SpineCalls.end(), name) != SpineCalls.end();
}

// Matches any part of a line, whereas SpineCalled wants the whole name.
bool SpineLogged(const std::string& fragment) {
  for (const std::string& line : SpineLog)
    if (line.find(fragment) != std::string::npos) return true;
  return false;
}

// A failed EXPECT does not stop the test, so callers can still receive null here.
StrategyBlock* MakeObject(int type) {
  StrategyBlock* sb = StrategyBlock_Take();
  EXPECT_NE(sb, nullptr);
  if (!sb) return nullptr;
  sb->BehaviourType = type;
  StrategyBlock_NewName(sb);
  return sb;
}

void ObjectWorld::SetUp() {
  SpineCalls.clear();
  SpineLog.clear();
  Flow_ResetServices();
  BehaviourTable_Reset();
  // Has to follow Flow_ResetServices, which would put the real service back.
  Flow.Light_AddObjectEffect = [](DisplayBlock*, int) {};
  InitialiseDisplayBlocks();
  InitialiseTxAnimBlocks();
  Global_VDB_Ptr = nullptr;
  FlowTraceHook = Record;
  Log_SetBackend(&Catcher);
  StrategyBlock_InitPool();
  DeallocateBehaviourList();  // entries an earlier test's level left behind
  LiftCarry_Clear();
  // Clears every field first; the assignments to Kez below must stay after it.
  Kez = GameState{};
  Kez.Difficulty = 1;
  Kez.StateFlags = MainLoopRunning;
  PendingSaveSlot = -1;
  PendingLoadSlot = -1;
  LiftHandOverPending = 0;
  ActiveCheatMode = 22;
  DebugMode = 0;
  SaveThenQuit = 0;
  EnemySpeedMarine = EnemySpeedVorrak = EnemySpeedOzrak = 10;
  PlayerDisplayBlock = nullptr;
  ViewerModule = nullptr;
  FrameTime = 4096;
  FrameCounter = 1;
  AllocationFailed = 0;
  // A fixed seed gives each test the same random sequence.
  Random_InitFromTicks(12345);
}

void ObjectWorld::TearDown() {
  // Objects left over own their data blocks: free them through the hub,
  // without the tests' fake clean-ups.
  BehaviourTable_Reset();
  LiftCarry_Clear();
  StrategyBlock_DestroyAll();
  FlowTraceHook = nullptr;
  Flow_ResetServices();
  BehaviourTable_Reset();
  Log_SetBackend(nullptr);
}

}  // namespace kez_test
