#pragma once
// A small world for the Vorrak and Ozrak weapon tests: a living player at
// the origin looking down +z (its display block a square that rays toward
// the eye strike), the weapon's HUD model with the sequences asked for, and
// targets in front with a "head" section that sight rays strike.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "../../engine/support/engine_reset.h"
#include "../../engine/support/shape_builder.h"
#include "engine/dblocks.h"
#include "engine/view.h"
#include "kez/dynblocks.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "model_fixture.h"
#include "fixed_values.h"

namespace kez_test {


// One object in front of the player: its display block, strategy block,
// dynamics and (with a head) its model.
struct Target {
  DisplayBlock* block = nullptr;
  StrategyBlock object{};
  DynBlock dyn{};
  std::unique_ptr<ModelTemplates> model;
  HModelController controller{};
  HModelSection* head = nullptr;
};

class AlienWeaponWorld : public engine_test::EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Gives the HUD weapon a model with the sequences (type, n) of two
  // keyframes each, the second carrying keyframeFlags.
  void AttachHud(int type, const std::vector<int>& subsequences, uint32_t keyframeFlags = 0);
  // A target of the behaviour type at the point, with its data block; with
  // head, a model whose "head" section lies on the point.
  Target& AddTarget(int type, void* data, Vector at, bool head = true);
  // The slot of the weapon, made the idle weapon in the hands.
  WeaponSlot& Hold(int weaponId);

  PlayerStatus status{};
  StrategyBlock player{};
  DynBlock playerDyn{};
  ViewDescriptorBlock view{};
  std::deque<Target> targets;
  std::vector<std::unique_ptr<engine_test::TestShape>> shapes;
  std::unique_ptr<ModelTemplates> hudModel;
};

}  // namespace kez_test
