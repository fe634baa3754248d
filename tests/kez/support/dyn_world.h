#pragma once
// A small world for the dynamics tests: rooms as module display blocks,
// movers with a strategy, display and dynamics block each, the player, and
// the services the step calls replaced by recorders.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../engine/support/shape_builder.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/damage.h"
#include "kez/dynamics.h"
#include "kez/player.h"
#include "kez/strategy.h"

namespace kez_test {

struct DamageCall {
  StrategyBlock* Object;
  DamageProfile Profile;
  Fixed Multiplier;
};
extern std::vector<DamageCall> DamageCalls;
// Module_FindContaining answers this (null: the player is lost).
extern Module* ContainingModule;

class DynWorld {
 public:
  DynWorld();
  ~DynWorld();

  // A room (or any scenery shape) as a module's display block at pos.
  DisplayBlock* AddScenery(std::unique_ptr<engine_test::TestShape> shape, Vector pos = {});
  // A mover from the template with an identity orientation; its display
  // block spans +-half on every axis (the box of an unlisted type).
  StrategyBlock* AddMover(int templateIndex, Vector pos, int behaviourType = 0, int32_t half = 100);
  // The player (type 1, template 0) of the species, standing at pos.
  StrategyBlock* AddPlayer(Vector pos, int species = 0);
  // The player, alive, with no sound playing and the health and armour of
  // its species at Kez.Difficulty.
  StrategyBlock* AddLivingPlayer(Vector pos, int species = 0);

  Module RoomModule{};
  PlayerStatus Status{};

 private:
  std::vector<std::unique_ptr<engine_test::TestShape>> shapes_;
};

// A block of the given size as scenery: the top face (up) and the four
// sides, from x0..x1, y top..0, z0..z1.
std::unique_ptr<engine_test::TestShape> SolidBlock(int32_t x0, int32_t x1, int32_t top, int32_t z0, int32_t z1);

}  // namespace kez_test
