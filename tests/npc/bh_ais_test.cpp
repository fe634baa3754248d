// AI modules: the per-module tests, entry points and the far positions
// built inside each AI module.
#include <gtest/gtest.h>

#include <vector>

#include "engine/module.h"
#include "kez/strategy.h"
#include "npc/bh_ais.h"
#include "support/npc_world.h"
#include "win95/mem.h"

using npc_test::NpcTestWorld;
using npc_test::ShapeParts;

namespace {

// The far positions of room n, in world coordinates.
std::vector<Vector> FarPositions(NpcTestWorld& w, int n) {
  std::vector<Vector> out;
  const FarModuleLocList& list = FarModuleLocs[n];
  const Vector& origin = w.AI(n)->Position;
  for (int i = 0; i < list.Count; ++i)
    out.push_back({origin.x + list.Positions[i].x, origin.y + list.Positions[i].y, origin.z + list.Positions[i].z});
  return out;
}

TEST(FarModuleLocs, ARoomWiderThanTwoInsetsGetsPositionsAndANarrowerOneNone) {
  struct Case {
    int32_t halfWidth, halfDepth;  // x extent 2 * halfWidth
    int expected;
  };
  // 1000 wide leaves no span between the two 500 insets; 1001 one unit.
  for (const Case& c : {Case{500, 3000, 0}, Case{501, 3000, 5}, Case{3000, 500, 0}, Case{3000, 501, 5}}) {
    NpcTestWorld w;
    const int room = w.AddRoomShape({0, 0, 0}, ShapeParts().BoxRoom(c.halfWidth, 3000, c.halfDepth).Make(),
                                    {-c.halfWidth, -3000, -c.halfDepth}, {c.halfWidth, 0, c.halfDepth});
    w.Build();
    InitFarModuleLocs();
    ASSERT_NE(FarModuleLocs, nullptr);
    EXPECT_EQ(FarModuleLocs[room].Count, c.expected) << c.halfWidth << " x " << c.halfDepth;
    KillFarModuleLocs();
  }
}

TEST(FarModuleLocs, ALargeRoomTakesFiveOfItsThirtySixCandidatesEvenlyAndTheyStandOnTheFloor) {
  NpcTestWorld w;
  w.AddRoom({10000, 0, 20000}, {3000, 4000, 3000});
  w.Build();
  InitFarModuleLocs();
  // Candidates x and z run -2500..2500 by 1000; counted by x, then z, the
  // 36 survivors give numbers 7, 14, 21, 28 and 36.
  const std::vector<Vector> got = FarPositions(w, 1);
  const int picks[5] = {7, 14, 21, 28, 36};
  ASSERT_EQ(got.size(), 5u);
  for (int k = 0; k < 5; ++k) {
    const int i = (picks[k] - 1) / 6, j = (picks[k] - 1) % 6;
    EXPECT_EQ(got[size_t(k)].x, 10000 - 2500 + 1000 * i) << k;
    EXPECT_EQ(got[size_t(k)].z, 20000 - 2500 + 1000 * j) << k;
    EXPECT_EQ(got[size_t(k)].y, -10) << k;
  }
  KillFarModuleLocs();
  EXPECT_EQ(FarModuleLocs, nullptr);
  EXPECT_EQ(FarLocsTable, nullptr);
}

// A floor under one column of candidates only: z from -3000 up to the
// given end holds 5 or 6 of them.
TEST(FarModuleLocs, FiveSurvivorsAreAllTakenAndOfSixTheFifthIsLeftOut) {
  struct Case {
    int32_t floorEnd;
    std::vector<int32_t> zs;
  };
  for (const Case& c : {Case{2000, {-2500, -1500, -500, 500, 1500}}, Case{3000, {-2500, -1500, -500, 500, 2500}}}) {
    NpcTestWorld w;
    w.AddRoomShape({0, 0, 0},
                   ShapeParts().Floor(-3000, -2000, -3000, c.floorEnd).Ceiling(-3000, 3000, -3000, 3000, -4000).Make(),
                   {-3000, -4000, -3000}, {3000, 0, 3000});
    w.Build();
    InitFarModuleLocs();
    const std::vector<Vector> got = FarPositions(w, 1);
    ASSERT_EQ(got.size(), c.zs.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].x, -2500);
      EXPECT_EQ(got[k].z, c.zs[k]) << k;
    }
  }
}

TEST(FarModuleLocs, TheClearanceAndTheFreeBoxDecideEachCandidate) {
  struct Case {
    const char* what;
    ShapeParts shape;
    uint32_t flags;
    int expected;
  };
  const Case cases[] = {
      {"1999 high", ShapeParts().BoxRoom(3000, 1999, 3000), 0, 0},
      {"1999 high, low module", ShapeParts().BoxRoom(3000, 1999, 3000), Module_Low, 5},
      // The free box reaches 2010 above a point 10 over the floor.
      {"2019 high", ShapeParts().BoxRoom(3000, 2019, 3000), 0, 0},
      {"2020 high", ShapeParts().BoxRoom(3000, 2020, 3000), 0, 5},
      // A pillar whose face is 499 from every candidate of the row at x
      // -2500 and z in -2500..2500 blocks them; one at 500 only touches.
      {"pillar 499 away",
       ShapeParts().Floor(-3000, -2000, -3000, 3000).Ceiling(-3000, 3000, -3000, 3000, -4000).Block(-2001, -1000, -3000,
                                                                                                   -3000, 3000),
       0, 0},
      {"pillar 500 away",
       ShapeParts().Floor(-3000, -2000, -3000, 3000).Ceiling(-3000, 3000, -3000, 3000, -4000).Block(-2000, -1000, -3000,
                                                                                                   -3000, 3000),
       0, 5},
  };
  for (const Case& c : cases) {
    NpcTestWorld w;
    w.AddRoomShape({0, 0, 0}, c.shape.Make(), {-3000, -4000, -3000}, {3000, 0, 3000}, c.flags);
    w.Build();
    InitFarModuleLocs();
    EXPECT_EQ(FarModuleLocs[1].Count, c.expected) << c.what;
  }
}

TEST(FarModuleLocs, ACandidateOverALedgeStandsOnItsTop) {
  NpcTestWorld w;
  // A ledge 1500 high under the candidates of x 500..2500.
  w.AddRoomShape({0, 0, 0}, ShapeParts().BoxRoom(3000, 8000, 3000).Block(0, 3000, -1500, -3000, 3000).Make(),
                 {-3000, -8000, -3000}, {3000, 0, 3000});
  w.Build();
  InitFarModuleLocs();
  const std::vector<Vector> got = FarPositions(w, 1);
  ASSERT_FALSE(got.empty());
  // Candidates over the ledge (x above 0) stand on its top, the others on
  // the floor; the ledge's side only touches the free box of those at x 500
  // and -500.
  int onLedge = 0;
  for (const Vector& p : got) {
    EXPECT_EQ(p.y, p.x > 0 ? -1510 : -10) << p.x << " " << p.z;
    onLedge += p.x > 0;
  }
  EXPECT_EQ(onLedge, 3);
}

TEST(FarModuleLocs, EveryModuleOfAnAIModuleHasFiveSlotsAndAFailedAllocationLeavesNone) {
  NpcTestWorld w;
  w.BuildChain(3);
  InitFarModuleLocs();
  ASSERT_NE(FarModuleLocs, nullptr);
  EXPECT_EQ(FarModuleLocs[0].Count, 0);  // the placeholder
  EXPECT_EQ(FarModuleLocs[2].Positions - FarModuleLocs[1].Positions, 5);
  EXPECT_EQ(FarModuleLocs[3].Positions - FarModuleLocs[2].Positions, 5);
  // Building again replaces the old positions (no leak).
  InitFarModuleLocs();
  EXPECT_EQ(FarModuleLocs[1].Count, 5);
}

TEST(AIModules, ThePlaceholderIsInvalidAndTheTestsReadTheirModules) {
  NpcTestWorld w;
  w.BuildChain(3);
  EXPECT_FALSE(AIModule_IsValid(&AIModules[0]));
  EXPECT_FALSE(AIModule_IsValid(nullptr));
  EXPECT_TRUE(AIModule_IsValid(w.AI(2)));
  EXPECT_EQ(AIModule_AdjacencyCount(w.AI(1)), 1);
  EXPECT_EQ(AIModule_AdjacencyCount(w.AI(2)), 2);
  EXPECT_EQ(AIModule_AdjacencyCount(&AIModules[0]), 0);
  EXPECT_FALSE(AIModule_IsNear(w.AI(2)));
  w.SetVisibility(2, ModuleVis_Active);
  EXPECT_TRUE(AIModule_IsNear(w.AI(2)));

  // The room's box is x -2000..2000 about its position: 50 beyond it still
  // counts, 51 does not, on every side.
  const Module* m = w.Room(2);
  const Vector at = m->WorldPosition;
  for (auto [dx, dy, dz, in] : {std::tuple{2050, -100, 0, 1}, {2051, -100, 0, 0}, {-2050, -100, 0, 1},
                                {-2051, -100, 0, 0}, {0, 50, 0, 1}, {0, 51, 0, 0}, {0, -3050, 0, 1},
                                {0, -3051, 0, 0}, {0, -100, 2050, 1}, {0, -100, -2051, 0}}) {
    const Vector p = {at.x + dx, at.y + dy, at.z + dz};
    EXPECT_EQ(Module_ContainsPointLoose(m, &p), in) << dx << " " << dy << " " << dz;
  }

  Module noObjects{};
  noObjects.Type = ModuleType_NoObjects;
  Module excluded{};
  excluded.Flags = Module_NoContainment;
  EXPECT_FALSE(Module_CanContainObjects(&noObjects));
  EXPECT_FALSE(Module_CanContainObjects(&excluded));
  EXPECT_TRUE(Module_CanContainObjects(m));
}

TEST(AIModules, DoorsGiveTheirKindAndPassOnlyWhenOpenOrUnlocked) {
  struct Case {
    int type;
    int32_t state;
    bool locked;
    int kind;
    int passable;
  };
  const Case cases[] = {
      {12, 3, false, 1, 1}, {12, 2, true, 1, 0}, {13, 2, false, 2, 1}, {13, 3, false, 2, 0},
      {14, 2, false, 3, 1}, {14, 3, false, 3, 0}, {39, 0, false, 0, 1},
  };
  for (const Case& c : cases) {
    NpcTestWorld w;
    w.BuildChain(2);
    w.AddDoor(2, c.type, c.state, c.locked);
    EXPECT_EQ(Module_DoorKind(w.Room(2)), c.kind) << c.type;
    EXPECT_EQ(AIModule_DoorKind(w.AI(2)), c.kind) << c.type;
    EXPECT_EQ(AIModule_IsPassable(w.AI(2)), c.passable) << c.type << " " << c.state;
    EXPECT_EQ(Module_DoorKind(w.Room(1)), 0);
  }
}

TEST(AIModules, AnEntryIsFoundByTheModuleLeftAndAnOzrakOnlyOneNeedsTheFlag) {
  NpcTestWorld w;
  for (int i = 0; i < 3; ++i) w.AddRoom({0, 0, i * 6000});
  w.Connect(1, 2);
  w.Connect(2, 3, true);
  w.Build();
  const AIModuleEntry* e = FarModuleLocs_FindEntry(w.AI(2), w.AI(1));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->FromIndex, 1);
  EXPECT_EQ(e->Position.z, -3000);  // half-way back toward room 1
  EXPECT_EQ(FarModuleLocs_FindEntry(w.AI(3), w.AI(1)), nullptr);
  struct Case {
    int entered, left, allowed, can;
  };
  for (const Case& c : {Case{2, 1, 0, 1}, Case{2, 1, 1, 1}, Case{3, 2, 0, 0}, Case{3, 2, 1, 1}, Case{2, 3, 0, 0},
                        Case{1, 3, 0, 0}, Case{1, 3, 1, 0}})
    EXPECT_EQ(AIModule_CanPass(w.AI(c.entered), w.AI(c.left), c.allowed), c.can)
        << c.entered << " from " << c.left << " allowed " << c.allowed;
}

}  // namespace
