// The kit temple's civilian as the level loader lists it: unarmed, on the
// gallery, clear of the way from the platform lift along the gallery into
// lift_high's car.
#include <gtest/gtest.h>

#include <cstring>

#include "kez/bh_list.h"
#include "kit_rooms.h"
#include "kit_temple_layout.h"
#include "kit_walk_course.h"
#include "npc/bh_marin.h"
#include "support/kit_temple_fixture.h"

using namespace kez_test;

namespace {

const BehaviourBlockData* TempleNpcEntry(const char* name) {
  for (int i = 0; i < BehaviourList_Count(); ++i) {
    const BehaviourBlockData* e = BehaviourList_At(i);
    if (e->NameText && std::strcmp(e->NameText, name) == 0) return e;
  }
  return nullptr;
}

class KitTempleNpcs : public KitTempleTest<> {};

TEST_F(KitTempleNpcs, TheCivilianIsAnUnarmedNoncombatantOnTheGalleryClearOfBothLifts) {
  using namespace kit_temple;
  const BehaviourBlockData* e = TempleNpcEntry("temple_civvie");
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->BehaviourType, 9);
  const auto* t = static_cast<const MarineTemplate*>(e->Template);
  EXPECT_EQ(t->Mission, MarineMission_Noncombatant);
  EXPECT_EQ(t->WeaponId, 9);  // the unarmed row

  // On the gallery's floor, in the hall's frame.
  const int x = t->Position.x - kit_hall_course::HallMiddleX, z = t->Position.z;
  EXPECT_EQ(t->Position.y, -GalleryHeight);
  EXPECT_GT(z, GalleryZ0);
  EXPECT_LT(z, GalleryZ1);
  // A human's half-width from lift_high's doorway (its middle at hall x
  // -2000) and from the platform lift's shaft, down which it could not step.
  constexpr int HalfWidth = 300, LiftHighX = -2000;
  EXPECT_GE(x - HalfWidth, LiftHighX + kit_rooms::LiftDoorWidth / 2);
  EXPECT_LE(x + HalfWidth, PlatformLiftX0);
}

}  // namespace
