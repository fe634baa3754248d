// The kit temple's placed pickups, crate and barrels, copied into the
// engine through the real shape loader for each species.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/clip.h"
#include "engine/shapelist.h"
#include "kez/bh_list.h"
#include "kez/gameflow.h"
#include "kez/win95/level_services.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/objsetup.h"
#include "kez/win95/shapenames.h"
#include "support/level_fixture.h"
#include "../../tools/kezdata/kit_temple_layout.h"

using namespace kez_test;

namespace {

// The hall's floor middle, in world units.
constexpr int HallX = 5000;

// Holds the template fields that the tests compare. An entry's position is left out, since LoadFor
// checks it while reading the list.
struct Prop {
  std::string shape;
  int32_t kind, subtype, strength, explosion;
};

class KitTemplePickups : public LevelServicesTest {
 protected:
  // The type-39 entries the level gives a player of the species, with
  // their shape names.
  std::vector<Prop> LoadFor(int species) {
    KitData();
    // The species has to be set before the copy below, because the pickups that end up in the
    // behaviour list depend on it.
    Kez.PlayerSpecies = species;
    ::Level.load_lof_shape = load_lof_shape;
    LevelLofHandle = load_lof("kez_lofs/temple.lof");
    EXPECT_EQ(CopyLofDataToEngine(LevelLofHandle, LofCopy_LevelFile, 1800, 1200), 1);
    std::vector<Prop> props;
    // Props are collected in list order and later compared as whole vectors, so a changed order of
    // entries fails the test as surely as a missing one.
    for (int i = 0; i < BehaviourList_Count(); ++i) {
      const BehaviourBlockData* e = BehaviourList_At(i);
      if (e->BehaviourType != 39) continue;
      const auto* t = static_cast<const InanimateTemplate*>(e->Template);
      // Stays empty if none of the names below resolves to the template's shape, and the
      // comparison with the expected props then fails.
      std::string name;
      // A placed object's shape is known by the object's name.
      for (const char* shape : {"rifle_ammo", "medikit", "armour", "field_charge", "crate", "barrel_a", "barrel_b", "relic"})
        if (get_shape_index_by_name(shape) == t->ShapeIndex) name = shape;
      props.push_back({name, t->Kind, t->Subtype, t->Strength, t->ExplosionKind});
      // Every prop stands on the hall's floor, off the gallery and the lift.
      const int x = t->Position.x - HallX, z = t->Position.z;
      EXPECT_EQ(t->Position.y, 0) << name;
      // One box spans the gallery and the lift beside it: x from the gallery's near edge to the
      // lift's far edge, z from the gallery alone. The edges count as inside, so a prop exactly on
      // one fails.
      EXPECT_FALSE(x >= kit_temple::GalleryX0 && x <= kit_temple::PlatformLiftX1 && z >= kit_temple::GalleryZ0 &&
                   z <= kit_temple::GalleryZ1)
          << name;
      // Kinds 0 and 1, the crate and the barrels, must lie in the crate's area. Higher kinds are
      // pickups and must stand in their row at z 0: rifle_ammo, kind 3, is held to the row,
      // barrel_a, kind 1, to the area.
      if (t->Kind >= 2) {
        EXPECT_TRUE(x >= kit_temple::PickupsX0 && x <= kit_temple::PickupsX1 && z == 0) << name;
      } else {
        EXPECT_TRUE(x >= kit_temple::CrateX0 && x <= kit_temple::CrateX1 && z >= kit_temple::CrateZ0 &&
                    z <= kit_temple::CrateZ1)
            << name;
      }
    }
    return props;
  }
  // Clears the tables that LoadFor filled before the base fixture goes down. The species test also
  // calls this between its cases, so it must leave a state from which SetUp and LoadFor can start
  // again.
  void TearDown() override {
    DeallocateBehaviourList();
    ClearShapeNameTables();
    FreeShapeFragmentTypes();
    ShapeList_Reset();
    MainShapeListFirstFree = MainShapeListUsed = -1;
    LevelServicesTest::TearDown();
  }
};

// Comparing two vectors of Prop in EXPECT_EQ needs this.
bool operator==(const Prop& a, const Prop& b) {
  return a.shape == b.shape && a.kind == b.kind && a.subtype == b.subtype && a.strength == b.strength &&
         a.explosion == b.explosion;
}
// GoogleTest finds this by argument lookup and prints a readable prop when a comparison fails,
// instead of raw bytes.
void PrintTo(const Prop& p, std::ostream* os) {
  *os << p.shape << " kind " << p.kind << " subtype " << p.subtype << " strength " << p.strength << " explosion "
      << p.explosion;
}

// Values run shape, kind, subtype, strength, explosion: the crate has strength 1 and no explosion,
// each barrel strength 2 and explosion kind 1.
const Prop Crate = {"crate", 0, 0, 1, 0};
const Prop BarrelA = {"barrel_a", 1, 0, 2, 1};
const Prop BarrelB = {"barrel_b", 1, 0, 2, 1};
// The relic every species takes: a counting pickup.
const Prop Relic = {"relic", 12, 0, 2, 0};

TEST_F(KitTemplePickups, EachSpeciesGetsItsPickupsAndEveryoneTheCrateAndBarrels) {
  const struct {
    int species;
    std::vector<Prop> props;
  } cases[] = {
      {0, {{"rifle_ammo", 3, 0, 2, 0}, {"medikit", 4, 0, 2, 0}, {"armour", 5, 0, 2, 0}, Crate, BarrelA, BarrelB, Relic}},
      {1, {{"field_charge", 15, 0, 2, 0}, Crate, BarrelA, BarrelB, Relic}},
      {2, {Crate, BarrelA, BarrelB, Relic}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.species);
    std::vector<Prop> props = LoadFor(c.species);
    EXPECT_EQ(props, c.props);
    // Each species needs a fresh load, or its entries would join those of the one before. The
    // SetUp after the last case leaves a live fixture for the framework's own closing TearDown.
    TearDown();
    SetUp();
  }
}

TEST_F(KitTemplePickups, TheCrateBreaksIntoPiecesScatteredOverItsBoxWithItsOwnSound) {
  LoadFor(0);
  const int crate = get_shape_index_by_name("crate");
  // The index is used on MainShapeList next, so a name that was not found has to stop the test
  // here.
  ASSERT_GE(crate, 0);
  const ShapeFragments* table = MainShapeList[crate]->Fragments;
  ASSERT_NE(table, nullptr);
  const int counts[] = {4, 3};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const ShapeFragmentEntry& e = table->Entries[i];
    EXPECT_GE(e.ShapeIndex, 0);
    EXPECT_EQ(e.Count, counts[i]);
    // The bitwise or is 0 only if all three offsets are 0, so one check covers them.
    EXPECT_EQ(e.X | e.Y | e.Z, 0) << "no offset: a random point in the crate's box";
  }
  // Index -1 straight after the two piece kinds shows that the table ends there, with 4 + 3 = 7
  // pieces in all.
  EXPECT_EQ(table->Entries[2].ShapeIndex, -1);
  ASSERT_NE(table->Sound, nullptr);
  EXPECT_EQ(table->Sound->Volume, 110);
  EXPECT_EQ(table->Sound->FarDistance, 8000);
  // The barrels break into nothing of their own.
  EXPECT_EQ(MainShapeList[get_shape_index_by_name("barrel_a")]->Fragments, nullptr);
}

}  // namespace
