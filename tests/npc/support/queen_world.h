#pragma once
// The queen in a world built in memory: her model (the sections her rules
// name, every sequence she plays, feet that stride and keyframes that say
// when a foot lands), the player, her crates and the airlock level's
// hatches and locker door, and a frame step that moves what moves.
#include <memory>
#include <string>
#include <vector>

#include "../../kez/support/model_fixture.h"
#include "kez/bh_inanimate.h"
#include "npc/bh_queen.h"
#include "npc_world.h"

namespace npc_test {

// Root "pelvis" with "left foot", "right foot", "left hand", "right hand"
// and "rrrr fing" under the right hand. Walks stride the feet from +600 to
// -600 in z, the left landing (keyframe bit 0) half way, the right (bit 1)
// at the start.
std::vector<kez_test::SectionSpec> QueenSections();

class QueenWorld {
 public:
  // A hall about the hangar's places on the named level; the queen (near,
  // activated) and the player where given. species 0 marine, 1 Vorrak.
  explicit QueenWorld(const char* level = "hangar", Vector queenAt = {26000, 0, -20000},
                      Vector playerAt = {26000, 0, -10000}, int species = 1, uint32_t seed = 1234);
  ~QueenWorld();
  QueenWorld(const QueenWorld&) = delete;
  QueenWorld& operator=(const QueenWorld&) = delete;

  // A named crate (type 39) on the floor; its data kept by the world.
  StrategyBlock* Crate(Vector at, const char* name = "QueenAmmo", int32_t indestructible = 0);
  // A crate at the point, found as her first object (one frame run), and
  // picked up by her.
  StrategyBlock* Carrying(Vector at);
  // A door of type 12..14 in the state, or a track object (54), named.
  StrategyBlock* Named(int type, const char* name, Vector at, int32_t state = 3);
  // The queen's frame, then every moving object stepped by its velocity,
  // impulse and displacement (no collisions), all standing on the floor.
  void Frame();
  // Her movement step alone (geometry recomputed), then the same stepping.
  void Move();
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }

  NpcTestWorld w;
  kez_test::ModelTemplates model;
  StrategyBlock* player = nullptr;
  StrategyBlock* queen = nullptr;
  QueenStatus* q = nullptr;

 private:
  void StepObjects();
  std::vector<std::unique_ptr<InanimateData>> crates_;
  std::vector<std::unique_ptr<uint8_t[]>> doors_;
  std::vector<std::unique_ptr<std::string>> names_;
};

}  // namespace npc_test
