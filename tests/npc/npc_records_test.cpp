// The NPC kinds' places in the behaviour hub and what other code may read
// of their data.
#include <gtest/gtest.h>

#include "kez/bh_dispatch.h"
#include "npc/npc_access.h"

namespace {

TEST(NpcRows, EveryKindHasItsRowAndOnlyTheMarineOfTheHumansSaves) {
  // The table is global, so it is filled afresh before it is read, and no rows set by other tests
  // can show through.
  BehaviourTable_Reset();
  for (int type : {4, 5, 6, 7, 8, 9, 10, 21, 62}) EXPECT_NE(Behaviour_Functions(type).Init, nullptr) << type;
  // Type 10 shares the marine's record with 9, yet only 9 has a save function. Code that saves
  // objects must therefore expect a null there.
  for (int type : {4, 5, 6, 7, 8, 9, 21}) EXPECT_NE(Behaviour_Functions(type).Save, nullptr) << type;
  EXPECT_EQ(Behaviour_Functions(10).Save, nullptr);
  EXPECT_EQ(Behaviour_Functions(62).Save, nullptr);
  EXPECT_NE(Behaviour_Functions(62).Request, nullptr);
  EXPECT_EQ(Behaviour_Functions(7).Request, nullptr);
}

// Until their behaviours exist the NPC kinds are inert: set up from the
// level, they hold no data, and nothing reads any.
TEST(NpcRows, ASetUpWithoutItsBehaviourHoldsNoData) {
  BehaviourTable_Reset();
  OzrakTemplate ozrak{};
  MarineTemplate marine{};
  // The template is passed as an untyped pointer and has to match the type: 9 and 10 both take the
  // marine's.
  for (auto [type, t] : {std::pair<int, void*>{4, &ozrak}, {9, &marine}, {10, &marine}}) {
    StrategyBlock sb{};
    Behaviour_Init(&sb, type, t);
    EXPECT_EQ(sb.DataPtr, nullptr) << type;
    EXPECT_EQ(Npc_Model(&sb), nullptr);
    HModelSection* root = nullptr;
    // Both readers are called on a block of an NPC type whose DataPtr is null, and must return
    // null without following it.
    EXPECT_EQ(Behaviour_PendingSectionLoss(&sb, &root), nullptr);
  }
}

TEST(NpcAccess, EachAccessorReadsOnlyItsOwnKinds) {
  OzrakStatus ozrak{};
  ozrak.Kind = OzrakKind_Warden;
  ozrak.State = OzrakState_Dormant;
  ozrak.Crouched = 1;
  MarineStatus marine{};
  marine.Android = 1;
  marine.AlternateSetFlag = 3;
  marine.State = MarineState_Firing;
  VorrakStatus vorrak{};
  vorrak.CrouchFlag = 1;
  vorrak.State = VorrakState_SelfDestructing;
  vorrak.AttackPhase = 1;
  vorrak.StateTimer = 3 * ONE_FIXED;

  StrategyBlock o{}, m{}, v{}, other{};
  o.BehaviourType = 4, o.DataPtr = &ozrak;
  m.BehaviourType = 10, m.DataPtr = &marine;
  v.BehaviourType = 7, v.DataPtr = &vorrak;
  // It points at the same Ozrak record as o on purpose: an accessor that skipped the type check
  // would find a Warden that is dormant and crouched, and the zeros expected below would fail.
  other.BehaviourType = 39, other.DataPtr = &ozrak;  // another kind's data is never taken for an NPC's

  EXPECT_EQ(Npc_OzrakKind(&o), OzrakKind_Warden);
  EXPECT_EQ(Npc_OzrakKind(&other), 0);
  EXPECT_EQ(Npc_IsDormantOzrak(&o), 1);
  EXPECT_EQ(Npc_IsDormantOzrak(&other), 0);
  // The marine's record leaves its crouch field at zero, so it alone of the three must answer 0.
  for (StrategyBlock* sb : {&o, &m, &v}) EXPECT_EQ(Npc_IsCrouched(sb), sb == &m ? 0 : 1);
  EXPECT_EQ(Npc_IsCrouched(&other), 0);
  EXPECT_EQ(Npc_IsAndroid(&m), 1);
  EXPECT_EQ(Npc_IsAndroid(&o), 0);
  // The flag was set to 3 and comes back as 1, so callers cannot read the stored number from the
  // result.
  EXPECT_EQ(Npc_MarineVariant(&m), 1);
  EXPECT_EQ(Npc_MarineIsFiring(&m), 1);
  EXPECT_EQ(Npc_Model(&m), &marine.Model);
  EXPECT_EQ(Npc_Model(&other), nullptr);
  EXPECT_EQ(Npc_VorrakSelfDestructCountdown(&v), 3 * ONE_FIXED);
  // The countdown is the state timer, but only once the attack phase is set. Before that the
  // answer is -1, which keeps it apart from a timer that has reached 0.
  vorrak.AttackPhase = 0;
  EXPECT_EQ(Npc_VorrakSelfDestructCountdown(&v), -1);
  // The setter checks the type as well. Written through the wrong kind, the 7 must not arrive in
  // the record that both blocks share.
  Npc_SetBurnOriginator(&other, 7);
  EXPECT_EQ(ozrak.BurnOriginator, 0);
  Npc_SetBurnOriginator(&o, 7);
  EXPECT_EQ(ozrak.BurnOriginator, 7);
  // A marine without data is a valid argument: the accessors answer null instead of reading
  // through DataPtr.
  StrategyBlock empty{};
  empty.BehaviourType = 9;
  EXPECT_EQ(Npc_MarineWeapon(&empty), nullptr);
  EXPECT_EQ(Npc_MarineVoice(&empty), nullptr);
}

}  // namespace
