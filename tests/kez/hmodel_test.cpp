// The model core: attaching, searching, sequence queries, delta sequences,
// cutting off and the keyframe offset packing.
#include <gtest/gtest.h>

#include "../engine/support/engine_reset.h"
#include "../engine/support/shape_builder.h"
#include "engine/shapelist.h"
#include "kez/hmodel.h"
#include "platform/frametimer.h"
#include "support/model_fixture.h"

using namespace kez_test;

namespace {

TEST(HModelCore, AttachResetsTheControllerAndBuildsTheTreeInOrder) {
  ModelTemplates t(WalkingLegs());
  t.root()->Flags = HTemplateFlag_Root;
  // Zero health marks damage values that were not filled in. The section then gets 5 as it stands,
  // not shifted into fixed point, and its armour and damage kind become 0 despite the 7 and 3
  // given here.
  t.section(1)->Damage = {0, 7, 0, 3};  // no health: 5 raw, the rest cleared
  HModelController c{};
  // The controller starts full of junk, so each check below proves that attaching writes the field
  // and doesn't rely on the caller having cleared it.
  c.Flags = 0xFFFFFFFF;
  c.Timer = 1234;
  c.FrameStamp = c.DrawStamp = 7;
  HModelSection* root = HModel_Attach(&c, t.root());
  ASSERT_NE(root, nullptr);
  // Attaching clears the low 13 flag bits and leaves the upper ones as they were.
  EXPECT_EQ(c.Flags, 0xFFFFE000u);
  EXPECT_EQ(c.FrameStamp, -1);
  EXPECT_EQ(c.DrawStamp, -1);
  EXPECT_EQ(c.Timer, 0);
  EXPECT_EQ(c.SequenceLength, 65536);
  EXPECT_EQ(c.AfterTweenType, -1);
  EXPECT_EQ(c.AfterTweenLength, 65536);
  EXPECT_EQ(HModel_CurrentController, &c);
  EXPECT_EQ(root->Flags, HSectionFlag_Root);
  // Templates hold whole points and sections hold 16.16 fixed point, so 10 in the template becomes
  // 10 << 16.
  EXPECT_EQ(root->Health, 10 << 16);
  EXPECT_EQ(root->Armour, 5 << 16);
  EXPECT_EQ(root->DamageKind, 1);
  HModelSection* lthigh = root->FirstChild;
  ASSERT_NE(lthigh, nullptr);
  EXPECT_EQ(lthigh->Template, t.section(1));
  EXPECT_EQ(lthigh->Health, 5);
  EXPECT_EQ(lthigh->Armour, 0);
  EXPECT_EQ(lthigh->DamageKind, 0);
  ASSERT_NE(lthigh->NextSibling, nullptr);
  EXPECT_EQ(lthigh->NextSibling->Template, t.section(3));
  EXPECT_EQ(lthigh->NextSibling->PrevSibling, lthigh);
  EXPECT_EQ(lthigh->FirstChild->Parent, lthigh);
  for (HModelSection* s : {root, lthigh, lthigh->FirstChild, lthigh->NextSibling}) {
    EXPECT_EQ(s->Controller, &c);
    EXPECT_EQ(s->ShapeIndex, -1);
  }
  HModel_Release(&c);
  EXPECT_EQ(c.SectionRoot, nullptr);
}

class HModelWithShapes : public engine_test::EngineTest {};

TEST_F(HModelWithShapes, PointSearchTakesTheFirstSectionDepthFirst) {
  auto box = engine_test::BoxRoom(100, 200, 100);  // radius about 245
  ShapeList_Init();
  // The slot must be known before the templates are built, because the sections carry it as their
  // shape index and the search takes its radius from that shape.
  const int slot = box->PlaceInShapeList();
  std::vector<SectionSpec> sections = WalkingLegs();
  for (SectionSpec& s : sections) s.shapeIndex = slot;
  ModelTemplates t(sections);
  AttachedModel m(t.root());
  // Lshin (inside Lthigh's subtree) and Rthigh (the last child) both cover the point.
  m.Section("pelvis")->WorldPosition = {5000, 0, 0};
  m.Section("Lthigh")->WorldPosition = {5000, 0, 0};
  m.Section("Lshin")->WorldPosition = {0, 0, 100};
  m.Section("Rthigh")->WorldPosition = {0, 0, -100};
  const Vector p{0, 0, 0};
  // Both candidates are 100 away, inside the radius of about 245. Distance doesn't decide between
  // them; Lshin wins because the walk goes down through Lthigh before it reaches Rthigh.
  EXPECT_EQ(HModel_FindSectionAtPoint(&m.controller, &p), m.Section("Lshin"));
  m.Section("Lshin")->WorldPosition = {0, 0, 1000};
  EXPECT_EQ(HModel_FindSectionAtPoint(&m.controller, &p), m.Section("Rthigh"));
  m.Section("Rthigh")->WorldPosition = {0, 0, 1000};
  EXPECT_EQ(HModel_FindSectionAtPoint(&m.controller, &p), nullptr);
}

TEST(HModelCore, SearchesByNameAndId) {
  ModelTemplates t(WalkingLegs());
  // Preparing the tree hands out the section ids that the searches below rely on. No rows are
  // needed for that, so the file name can be anything.
  HModel_PrepareTemplate(t.root(), "x");
  AttachedModel m(t.root());
  EXPECT_EQ(HModel_FindSectionById(m.controller.SectionRoot, 2), m.Section("Lshin"));
  EXPECT_EQ(HModel_FindSectionById(m.controller.SectionRoot, 3), m.Section("Rthigh"));
  EXPECT_EQ(HModel_FindSectionByName(m.controller.SectionRoot, "lshin"), nullptr);
  EXPECT_EQ(HModel_FindSectionByName(nullptr, "Lshin"), nullptr);
  EXPECT_EQ(HModel_FindTemplateByName(t.root(), "Rthigh"), t.section(3));
  EXPECT_EQ(HModel_FindTemplateById(t.root(), 2), t.section(2));
  // Lshin is two links below the pelvis, by way of Lthigh, so a depth of 1 doesn't reach it and a
  // depth of 2 does.
  EXPECT_EQ(HModel_SectionWithinDepth(&m.controller, m.Section("Lshin"), 1), 0);
  EXPECT_EQ(HModel_SectionWithinDepth(&m.controller, m.Section("Lshin"), 2), 1);
}

TEST(HModelCore, SequenceLookupsFallBackToTheFirst) {
  ModelTemplates t(WalkingLegs());
  // The key holds the first number in the low half and the second in the high half: 5 and 2 give 5
  // + 131072 = 131077.
  EXPECT_EQ(HModel_SequenceKey(5, 2), 5 + (2 << 16));
  EXPECT_EQ(HModel_FindSequence(7, 0, t.root()), &t.root()->Sequences[1]);
  // An unknown pair gives the first sequence, not null, so a caller can't tell a hit from a
  // fallback by the result. HModel_TemplateHasSequence answers that question.
  EXPECT_EQ(HModel_FindSequence(9, 9, t.root()), &t.root()->Sequences[0]);
  EXPECT_EQ(HModel_TemplateHasSequence(t.root(), 9, 9), 0);
  EXPECT_EQ(HModel_TemplateHasSequence(t.root(), 7, 0), 1);
  EXPECT_EQ(HModel_TemplateHasSequence(nullptr, 7, 0), 0);
  // A section without sequences has none to give.
  ModelTemplates bare({{"bare", -1, {}}});
  EXPECT_EQ(HModel_FindSequence(5, 0, bare.root()), nullptr);
}

TEST(HModelCore, SequenceFinished) {
  struct Case {
    uint32_t flags;
    int32_t timer;
    int finished;
  };
  // With 0x1 alone the end is at timer 0xFFFF; adding 0x2 moves the end to 0. Each of the bits
  // 0x4, 0x8 and 0x10 keeps the answer at 0 even at the end.
  const Case cases[] = {
      {0x1, 0xFFFF, 1}, {0x1, 0xFFFE, 0}, {0x3, 0, 1},      {0x3, 0xFFFF, 0},
      {0x5, 0xFFFF, 0}, {0x5, 0, 0},      {0x7, 0, 0},      {0x9, 0xFFFF, 0},
      {0x11, 0xFFFF, 0},
  };
  for (const Case& c : cases) {
    HModelController ctl{};
    ctl.Flags = c.flags;
    ctl.Timer = c.timer;
    EXPECT_EQ(HModel_SequenceFinished(&ctl), c.finished) << std::hex << c.flags << " " << c.timer;
  }
}

TEST(HModelCore, DeltaSequences) {
  ModelTemplates t(WalkingLegs());
  t.root()->Sequences[1].Length = 3 * 65536;
  AttachedModel m(t.root());
  // A length of -1 takes the sequence's own, here 3.0, which gives a speed of a third. A length of
  // 0 gives speed 0 instead of a division by zero, as "flinch" shows.
  HModelDelta* a = HModel_AddDeltaSequence(&m.controller, "aim", 7, 0, -1);
  HModelDelta* b = HModel_AddDeltaSequence(&m.controller, "flinch", 5, 0, 0);
  ASSERT_TRUE(a && b);
  // New deltas go in at the head of the list, so the one added last comes first.
  EXPECT_EQ(m.controller.Deltas, b);
  EXPECT_EQ(b->Next, a);
  EXPECT_EQ(a->Flags, DeltaFlag_Active);
  EXPECT_EQ(a->PrevTimer, -1);
  EXPECT_EQ(a->Length, 3 * 65536);
  EXPECT_EQ(a->Speed, 65536 / 3);
  EXPECT_EQ(b->Speed, 0);
  EXPECT_EQ(HModel_FindDeltaSequence(&m.controller, "aim"), a);
  // A delta that isn't playing counts as finished. Once playing, it is finished only at timer
  // 0xFFFF, and looping takes even that away.
  EXPECT_EQ(HModel_DeltaFinished(a), 1);
  a->Flags |= DeltaFlag_Playing;
  EXPECT_EQ(HModel_DeltaFinished(a), 0);
  a->Timer = 0xFFFF;
  EXPECT_EQ(HModel_DeltaFinished(a), 1);
  a->Flags |= DeltaFlag_Looped;
  EXPECT_EQ(HModel_DeltaFinished(a), 0);
  // Setting a new sequence drops Playing and Looped and winds the timer back. Half a second of
  // length gives a speed of 2.0.
  HModel_SetDeltaSequence(a, 5, 0, 32768);
  EXPECT_EQ(a->Flags, DeltaFlag_Active);
  EXPECT_EQ(a->Timer, 0);
  EXPECT_EQ(a->Speed, 2 * 65536);
  // An unknown name must leave the list as it is. The next removal takes out the head, which has
  // to move the controller's own pointer.
  HModel_RemoveNamedDelta(&m.controller, "nothing");
  EXPECT_EQ(m.controller.Deltas, b);
  EXPECT_EQ(b->Next, a);
  HModel_RemoveNamedDelta(&m.controller, "flinch");
  EXPECT_EQ(m.controller.Deltas, a);
  EXPECT_EQ(a->Next, nullptr);
}

TEST(HModelCore, CutOffHidesTheSubtreeAndReportsVitalSections) {
  ModelTemplates t(WalkingLegs());
  t.section(2)->Flags = HTemplateFlag_Vital | 0x40000;
  t.section(3)->Flags = 0x80000;
  AttachedModel m(t.root());
  // The bits of all sections in the subtree are joined: 0x40000 from Lshin and 0x80000 from
  // Rthigh, with 0x2 for the vital bit.
  EXPECT_EQ(HModel_ReownSubtree(&m.controller, m.controller.SectionRoot), 0xC0002u);
  HModelSection* thigh = m.Section("Lthigh");
  thigh->BloodTimer = 5;
  // The thigh isn't vital itself. The answer is 1 because the vital Lshin hangs below it and is
  // lost with it; Rthigh has no vital section and gives 0.
  EXPECT_EQ(HModel_CutOffSection(thigh), 1);
  EXPECT_TRUE(thigh->Flags & HSectionFlag_CutOff);
  EXPECT_TRUE(m.Section("Lshin")->Flags & HSectionFlag_Hidden);
  EXPECT_FALSE(m.Section("Rthigh")->Flags & HSectionFlag_Hidden);
  EXPECT_EQ(thigh->BloodTimer, 0);
  EXPECT_EQ(HModel_CutOffSection(m.Section("Rthigh")), 0);
}

TEST(HModelCore, RegenerationStopsAtFullHealthAndSkipsDestroyedSections) {
  ModelTemplates t(WalkingLegs());
  AttachedModel m(t.root());
  // A quarter of a second at a full template's health per second gives 10 / 4 = 2.5 points. The
  // pelvis goes from 1 to 3.5, Rthigh would reach 11.5 and stops at 10, and Lshin at 0 counts as
  // destroyed and stays there.
  FrameTime = 65536 / 4;
  m.Section("pelvis")->Health = 1 << 16;
  m.Section("Lshin")->Health = 0;
  m.Section("Rthigh")->Health = 9 << 16;
  HModel_RegenerateSections(&m.controller, 65536);  // a template's health per second
  EXPECT_EQ(m.Section("pelvis")->Health, (1 << 16) + Fixed_Div(10 * FrameTime, 65536));
  EXPECT_EQ(m.Section("Lshin")->Health, 0);
  EXPECT_EQ(m.Section("Rthigh")->Health, 10 << 16);
}

TEST(HModelCore, KeyframeOffsetsPackBySixteenWhenTheyDoNotFit) {
  struct Case {
    Vector in;
    Vector stored;
    bool packed;
    Vector out;
  };
  // Stored offsets have 16 bits. If one axis doesn't fit, all three are divided by 16, rounding
  // down: 7 becomes 0 and -40001 becomes -2501, which unpacks to -40016. Values that just fit,
  // such as 32767 and -32768, are kept exact.
  const Case cases[] = {
      {{40000, 0, 0}, {2500, 0, 0}, true, {40000, 0, 0}},
      {{32767, -32768, 5}, {32767, -32768, 5}, false, {32767, -32768, 5}},
      {{7, -40001, 0}, {0, -2501, 0}, true, {0, -40016, 0}},
  };
  for (const Case& c : cases) {
    HModelKeyframe k{};
    HModel_PackKeyframeOffset(&k, &c.in);
    EXPECT_EQ(k.X, c.stored.x);
    EXPECT_EQ(k.Y, c.stored.y);
    EXPECT_EQ(k.Z, c.stored.z);
    EXPECT_EQ((k.Flags & KeyframeFlag_Packed) != 0, c.packed);
    Vector v;
    HModel_UnpackKeyframeOffset(&k, &v);
    EXPECT_EQ(v.x, c.out.x);
    EXPECT_EQ(v.y, c.out.y);
    EXPECT_EQ(v.z, c.out.z);
  }
}

TEST(HModelCore, QuaternionsPackToHalvesWithClamping) {
  // Halving 1.0 gives 32768, one more than 16 bits can hold, so it is clamped to 32767, while -1.0
  // fits exactly. Odd values round down, -3 to -2. Note the order: w comes first in Quat and last
  // in the packed form.
  Quat q{65536, -65536, -3, 65535};  // w, x, y, z
  int16_t packed[4];
  Quat_PackToKeyframe(&q, packed);
  EXPECT_EQ(packed[0], -32768);  // x
  EXPECT_EQ(packed[1], -2);      // y
  EXPECT_EQ(packed[2], 32767);   // z
  EXPECT_EQ(packed[3], 32767);   // w
  Quat big{70000, -70000, 0, 0};
  Quat_PackToKeyframe(&big, packed);
  EXPECT_EQ(packed[3], 32767);
  EXPECT_EQ(packed[0], -32768);
}

}  // namespace
