// Model surgery on an in-memory marine: severing at random, detaching,
// shape-set swaps and removing sections, with the tree checked after each.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "engine/dblocks.h"
#include "engine/shapeanim.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/hmodel_surgery.h"
#include "kez/strategy.h"
#include "support/model_fixture.h"
#include "win95/mem.h"
#include "win95/random.h"

using namespace kez_test;

namespace {

// Every section is met once from the root, and each one's parent and
// sibling links agree with the walk. Answers the names met, in order.
std::vector<std::string> Walk(HModelSection* root) {
  // Failed checks here don't stop the walk, so one run reports all the bad links it meets. The
  // root must have no parent and no siblings, which also proves that a detached piece has let go
  // of the tree it came from.
  std::vector<std::string> names;
  std::set<HModelSection*> seen;
  EXPECT_EQ(root->Parent, nullptr);
  EXPECT_EQ(root->PrevSibling, nullptr);
  EXPECT_EQ(root->NextSibling, nullptr);
  auto walk = [&](auto& self, HModelSection* s) -> void {
    // The set insert answers false for a section already in it, which catches a section hanging
    // under two parents or linked twice in one child list.
    EXPECT_TRUE(seen.insert(s).second) << "met twice";
    names.push_back(s->Template ? s->Template->SectionName : "?");
    // It starts null for each parent, so the first child must have a null PrevSibling and each
    // later child must point back at the one just visited.
    HModelSection* prev = nullptr;
    for (HModelSection* c = s->FirstChild; c; c = c->NextSibling) {
      EXPECT_EQ(c->Parent, s) << c->Template->SectionName;
      EXPECT_EQ(c->PrevSibling, prev) << c->Template->SectionName;
      prev = c;
      self(self, c);
    }
  };
  // A lambda can't name itself inside its own body, so it is handed itself as the first argument.
  walk(walk, root);
  return names;
}

bool Has(const std::vector<std::string>& names, const char* name) {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

// Debris in place of the fragment objects: each severed section moves into
// a controller of the test's own.
struct Debris {
  // The hook is a plain function pointer and carries no object, so the static pointer tells
  // Fragment which Debris to fill. That allows one live Debris at a time. The old hook is kept so
  // that the destructor can put it back.
  Debris() {
    active = this;
    saved = HModel_FragmentHierarchy;
    HModel_FragmentHierarchy = Fragment;
  }
  ~Debris() {
    for (HModelController& c : controllers) HModel_Release(&c);
    HModel_FragmentHierarchy = saved;
    active = nullptr;
  }
  // Stands in for the real fragment maker and keeps its contract: the subtree leaves its old
  // controller, the part bits go out through result when the caller wants them, and the returned
  // block leads to the new controller. Name and shift are noted first, while s is still as the
  // caller passed it.
  static DisplayBlock* Fragment(StrategyBlock*, HModelSection* s, const Vector*, const Matrix*, uint32_t* result,
                                int shift) {
    active->names.push_back(s->Template->SectionName);
    active->shifts.push_back(shift);
    HModelController& c = active->controllers.emplace_back();
    const uint32_t bits = HModel_DetachSubtree(&c, s);
    if (result) *result = bits;
    DisplayBlock& b = active->blocks.emplace_back();
    b.HModel = &c;
    return &b;
  }
  // Deques, because emplace_back on a deque leaves references to earlier elements valid. The
  // blocks and the moved sections keep pointers to these controllers, which a growing vector would
  // leave dangling.
  std::deque<HModelController> controllers;
  std::deque<DisplayBlock> blocks;
  std::vector<std::string> names;
  std::vector<int> shifts;
  DisplayBlock* (*saved)(StrategyBlock*, HModelSection*, const Vector*, const Matrix*, uint32_t*, int);
  static Debris* active;
};
Debris* Debris::active = nullptr;

class Surgery : public ::testing::Test {
 protected:
  // The fixed seed gives each test the same run of random numbers. Both template sets are prepared
  // before any model is attached to them.
  Surgery() : a(MarineSections()), b(MarineSections("head")) {
    PrepareMarine(a);
    PrepareMarine(b);
    Random_InitFromTicks(77);
  }
  ModelTemplates a, b;  // b: the marine without its head
};

// Severing and health loss are two separate passes over the tree, and a chance of 0 must make both
// do nothing. Mask 0xC holds the two bits that a section left behind by a cut shows in the next
// test.
TEST_F(Surgery, ChanceZeroSeversAndDestroysNothing) {
  AttachedModel m(a.root());
  Debris debris;
  HModel_SeverRandomSections(nullptr, m.controller.SectionRoot, 0);
  HModel_ZeroRandomHealth(m.controller.SectionRoot, 0);
  EXPECT_TRUE(debris.names.empty());
  EXPECT_EQ(Walk(m.controller.SectionRoot).size(), 16u);
  for (const char* name : {"pelvis", "Lpalm", "head"}) {
    EXPECT_EQ(m.Section(name)->Flags & 0xC, 0u) << name;
    EXPECT_GT(m.Section(name)->Health, 0) << name;
  }
}

// A chance of 65536 is 1.0 in fixed point, so each roll succeeds and only the template's
// NeverSevered bit can hold a section back. The marine has 16 sections; without the neck, 15 are
// severed.
TEST_F(Surgery, FullChanceSeversEveryUnprotectedChildThenTheSection) {
  a.section(8)->Flags |= HTemplateFlag_NeverSevered;  // neck
  AttachedModel m(a.root());
  Debris debris;
  HModel_SeverRandomSections(nullptr, m.controller.SectionRoot, 65536);
  // Lthigh comes before Lshin and Lfoot although it took both with it, so the children of a limb
  // get their turn after the limb has moved into its piece. The protected neck doesn't shield the
  // head below it, and the pelvis, where the call began, goes last.
  EXPECT_EQ(debris.names, (std::vector<std::string>{"Lthigh", "Lshin", "Lfoot", "Rthigh", "Rshin", "Rfoot", "chest",
                                                    "head", "Lbicep", "Lforearm", "Lpalm", "Rbicep", "Rforearm",
                                                    "Rpalm", "pelvis"}));
  EXPECT_EQ(debris.shifts, std::vector<int>(15, 4));
  HModelSection* root = m.controller.SectionRoot;
  EXPECT_EQ(root->Flags & 0xC, 0xCu);
  EXPECT_EQ(root->FirstChild, nullptr);
  // Pieces were cut again after they had been detached, so each is walked to show that its links
  // survived the second cut.
  for (HModelController& c : debris.controllers) Walk(c.SectionRoot);
}

TEST_F(Surgery, FullChanceZeroesTheHealthOfEveryChildButNotOfTheSection) {
  AttachedModel m(a.root());
  HModel_ZeroRandomHealth(m.controller.SectionRoot, 65536);
  // The two sides are compared as truth values: health must be zero exactly when the section is
  // not the pelvis, the section the call started from.
  for (const std::string& name : Walk(m.controller.SectionRoot))
    EXPECT_EQ(m.Section(name.c_str())->Health == 0, name != "pelvis") << name;
}

TEST_F(Surgery, DetachingTheRootLeavesAHiddenCutOffRootWithoutChildren) {
  AttachedModel m(a.root());
  HModelSection* oldRoot = m.controller.SectionRoot;
  HModelController piece{};
  HModel_DetachSubtree(&piece, oldRoot);
  // The controller keeps its old root section as an empty stump, so code that holds the controller
  // still finds a valid SectionRoot. The 16 sections of the piece hang under a new copy of that
  // root.
  EXPECT_EQ(m.controller.SectionRoot, oldRoot);
  EXPECT_EQ(oldRoot->Flags & 0xC, 0xCu);
  EXPECT_EQ(oldRoot->FirstChild, nullptr);
  EXPECT_EQ(Walk(m.controller.SectionRoot).size(), 1u);
  std::vector<std::string> moved = Walk(piece.SectionRoot);
  EXPECT_EQ(moved.size(), 16u);
  EXPECT_EQ(piece.TemplateRoot, a.root());
  // Lpalm sits deep in the tree, so this shows that the whole subtree was given its new owner, not
  // just the section at the top.
  EXPECT_EQ(HModel_FindSectionByName(piece.SectionRoot, "Lpalm")->Controller, &piece);
  HModel_Release(&piece);
}

TEST_F(Surgery, ADetachedForearmTakesItsHandAndAnswersItsPartBits) {
  AttachedModel m(a.root());
  // Two of these flags describe the creature and must pass to the piece. Playing belongs to the
  // running animation and must stay behind.
  m.controller.Flags |= HModelFlag_NoBleeding | HModelFlag_NoKeyframeSounds | HModelFlag_Playing;
  HModelSection* forearm = m.Section("Lforearm");
  forearm->Flags |= HSectionFlag_PositionValid;
  // The copy takes the animation records: two sections must not free one.
  auto* anim = static_cast<ShapeAnimControl*>(AllocMem(sizeof(ShapeAnimControl)));
  forearm->ShapeAnim = anim;
  HModelController piece{};
  // Flags the piece had before the call must be gone afterwards, so it starts with two that are
  // expected to vanish.
  piece.Flags = HModelFlag_Looped | 0x800;
  // The answer gathers the template bits of the sections that moved, here 0x400000, 0x10000 and
  // 0x2 together.
  EXPECT_EQ(HModel_DetachSubtree(&piece, forearm), 0x410002u);
  EXPECT_EQ(piece.SectionRoot->ShapeAnim, anim);
  EXPECT_EQ(forearm->ShapeAnim, nullptr);
  EXPECT_EQ(piece.Flags, HModelFlag_NoBleeding | HModelFlag_NoKeyframeSounds);
  EXPECT_EQ(piece.TemplateRoot, a.section(11));
  HModelSection* copy = piece.SectionRoot;
  // Of the bits in this mask only Severed may be set on the copy. The stump's hidden and cut-off
  // bits are not copied, nor is the PositionValid bit set on the forearm above.
  EXPECT_EQ(copy->Flags & (HSectionFlag_Severed | HSectionFlag_PositionValid | 0xC), HSectionFlag_Severed);
  EXPECT_EQ(Walk(copy), (std::vector<std::string>{"Lforearm", "Lpalm"}));
  EXPECT_EQ(forearm->Flags & 0xC, 0xCu);
  EXPECT_EQ(forearm->FirstChild, nullptr);
  std::vector<std::string> left = Walk(m.controller.SectionRoot);
  // Only Lpalm has gone from the 16: the forearm itself is still counted, as a childless stump.
  EXPECT_EQ(left.size(), 15u);
  EXPECT_FALSE(Has(left, "Lpalm"));
  HModel_Release(&piece);
}

TEST_F(Surgery, ASwapRemovesWhatTheNewSetLacksAndAddMakesItAgainAtItsFirstPose) {
  AttachedModel m(a.root());
  HModel_SetSequence(&m.controller, 5, 0, 65536);
  // A timer well away from 0 lets the last checks tell the first pose of the sequence from the
  // pose at the controller's current time.
  m.controller.Timer = 40000;
  Debris debris;
  HModel_SwapShapeSet(nullptr, &m.controller, b.root(), 1, 0, 0);
  EXPECT_EQ(debris.names, std::vector<std::string>{"head"});
  EXPECT_EQ(debris.shifts, std::vector<int>{2});
  EXPECT_EQ(m.controller.TemplateRoot, b.root());
  std::vector<std::string> names = Walk(m.controller.SectionRoot);
  EXPECT_EQ(names.size(), 15u);
  EXPECT_FALSE(Has(names, "head"));
  EXPECT_EQ(m.Section("neck")->Template, b.section(8));

  HModel_SwapShapeSet(nullptr, &m.controller, a.root(), 0, 0, 0);
  EXPECT_FALSE(Has(Walk(m.controller.SectionRoot), "head")) << "nothing added without add";
  // Back to the headless set first, because add only makes sections that the old set lacks. Coming
  // from the full set, the head would be in both sets and would not count as new.
  HModel_SwapShapeSet(nullptr, &m.controller, b.root(), 0, 0, 0);
  // The object of the last positioning pass may be gone: a new section bleeds for the swapped object.
  auto* gone = new StrategyBlock{};
  HModel_DiagStrategy = gone;
  delete gone;
  HModel_SwapShapeSet(nullptr, &m.controller, a.root(), 0, 1, 0);
  // The swap was given a null object, so null is what the pointer must hold afterwards in place of
  // the deleted one.
  EXPECT_EQ(HModel_DiagStrategy, nullptr);
  names = Walk(m.controller.SectionRoot);
  EXPECT_EQ(names.size(), 16u);
  HModelSection* head = m.Section("head");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->Template, a.section(9));
  EXPECT_EQ(head->Controller, &m.controller);
  // Section 9, second sequence, first keyframe: the new head joins the sequence that the
  // controller is playing, not the template's first one.
  EXPECT_EQ(head->Keyframe, a.keyframe(9, 1, 0));
  EXPECT_EQ(head->LocalOffset.y, -120);
  EXPECT_EQ(head->LocalOffset.z, 0) << "the pose of timer 0, not of the controller's timer";
  EXPECT_NE(head->Flags & HSectionFlag_PositionValid, 0u);
}

TEST_F(Surgery, ASectionLostEarlierComesBackOnlyWhenRegrowing) {
  AttachedModel m(a.root());
  HModelController piece{};
  // The forearm stays as a stump and the palm is gone, while the controller's template set still
  // lists both. Swapping to that same set then separates add, which compares the two sets, from
  // regrow, which looks at what the model has lost.
  HModel_DetachSubtree(&piece, m.Section("Lforearm"));
  HModel_Release(&piece);
  HModel_SwapShapeSet(nullptr, &m.controller, a.root(), 0, 1, 0);
  EXPECT_FALSE(Has(Walk(m.controller.SectionRoot), "Lpalm")) << "a section of both sets is not new";
  HModel_SwapShapeSet(nullptr, &m.controller, a.root(), 0, 0, 1);
  std::vector<std::string> names = Walk(m.controller.SectionRoot);
  EXPECT_EQ(names.size(), 16u);
  EXPECT_EQ(m.Section("Lpalm")->Parent, m.Section("Lforearm"));
}

TEST_F(Surgery, RemovingMissingSectionsKeepsTheTemplatesAndAddsNothing) {
  ModelTemplates armless(MarineSections("Lbicep"));
  PrepareMarine(armless);
  AttachedModel m(b.root());
  Debris debris;
  // The model starts without a head and the other set has one but lacks Lbicep. Only the removal
  // may happen: the head is not added and the sections keep pointing at their own templates.
  HModel_RemoveMissingSections(nullptr, &m.controller, armless.root(), 1);
  EXPECT_EQ(debris.names, std::vector<std::string>{"Lbicep"});
  std::vector<std::string> names = Walk(m.controller.SectionRoot);
  // From 15 sections, Lbicep takes Lforearm and Lpalm along, which leaves 12. The hook sees one
  // name because the arm leaves as one piece.
  EXPECT_EQ(names.size(), 12u);
  EXPECT_FALSE(Has(names, "head"));
  EXPECT_FALSE(Has(names, "Lforearm"));
  EXPECT_EQ(m.controller.TemplateRoot, b.root());
  EXPECT_EQ(m.Section("chest")->Template, b.section(7));
}

}  // namespace
