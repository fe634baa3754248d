// The kit temple's fired-object shapes, loaded through the real level
// loader: every maker finds its shape by name, none of them placed.
#include <gtest/gtest.h>

#include <set>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/shapelist.h"
#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/projectiles.h"
#include "kez/strategy.h"
#include "kez/win95/shapenames.h"
#include "platform/debugtext.h"
#include "support/kit_temple_fixture.h"

using namespace kez_test;

namespace {

class KitTempleProjectiles : public KitTempleTest<> {};

TEST_F(KitTempleProjectiles, EveryFiredObjectShapeIsFoundByNameWithItsOwnColour) {
  // Sets drop duplicates, so each ends at eight only if no two names share a shape index or a
  // first-polygon colour; were "Frag" to resolve to the index of "Cluster", indices would hold
  // seven.
  std::set<int> indices;
  std::set<int32_t> colours;
  for (const char* name : {"missile", "Shell", "spear", "Flare", "Frag", "Proxmine", "Cluster", "Spit"}) {
    SCOPED_TRACE(name);
    const int index = get_shape_index_by_name(name);
    // Fatal, because the index is used for the lookup on the next line.
    ASSERT_GE(index, 0);
    const shapeheader* shape = GetShapeListEntry(index);
    ASSERT_NE(shape, nullptr);
    // Items[0] is read below, so an empty shape must stop the test here.
    ASSERT_GT(shape->NumItems, 0);
    indices.insert(index);
    colours.insert(shape->Items[0]->Colour);
  }
  EXPECT_EQ(indices.size(), 8u);
  EXPECT_EQ(colours.size(), 8u);
}

TEST_F(KitTempleProjectiles, AFiredObjectMadeInTheTempleShowsItsNamedShape) {
  DynBlock_InitPool();
  // The identity in 16.16 fixed point, where 65536 is 1.0: no rotation.
  const Matrix ahead = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  const Vector at = {1000, -500, 2000};
  struct Case {
    int type;
    const char* shape;
  } cases[] = {{29, "missile"}, {44, "Proxmine"}, {47, "Cluster"}, {32, "spear"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    // Types 29 and 32 have makers of their own; 44 and 47 share Grenade_Launch, which is told the
    // type.
    StrategyBlock* sb = c.type == 29   ? Rocket_Launch(&at, &ahead, 0)
                        : c.type == 32 ? Spear_Make(&at, &ahead, 0)
                                       : Grenade_Launch(c.type, &at, &ahead, 0);
    ASSERT_NE(sb, nullptr);
    ASSERT_NE(sb->DisplayPtr, nullptr);
    EXPECT_EQ(sb->BehaviourType, c.type);
    // Compared through the name, since the index depends on what was loaded.
    EXPECT_EQ(sb->DisplayPtr->ShapeIndex, get_shape_index_by_name(c.shape));
  }
}

}  // namespace
