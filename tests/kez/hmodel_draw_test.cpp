// Positioning and drawing models: once a frame however often asked, the
// section tree following the object, drawing only what is visible, the
// heat capture points, bleeding and the out-of-range diagnostics.
#include <gtest/gtest.h>

#include "../engine/support/engine_reset.h"
#include "../engine/support/recording_emitter.h"
#include "../engine/support/shape_builder.h"
#include "engine/dblocks.h"
#include "engine/emit.h"
#include "engine/particles.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "kez/dynblocks.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "kez/hmodel_surgery.h"
#include "kez/strategy.h"
#include "platform/frametimer.h"
#include "support/model_fixture.h"
#include "test_support.h"
#include "win95/fail.h"
#include "win95/trig_tables.h"
#include "fixed_values.h"

using namespace kez_test;

namespace {

using kez_test::Identity;

class HModelDraw : public engine_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    CosecantTable_Build();
    ViewDescriptorBlock* vdb = Vdb_Alloc();
    vdb->ViewMatrix = Identity;
    vdb->ViewPosition = {0, -500, -6000};
    Global_VDB_Ptr = vdb;
    View_BuildTransform();
    ShapeList_Init();
    slot_ = box_->PlaceInShapeList();
    NumBloodParticles = 0;
  }
  void TearDown() override {
    // The model goes first because its sections point at the templates.
    model_.reset();
    templates_.reset();
    EngineTest::TearDown();
  }
  // The walking legs drawn by the box; flags per section as given.
  void Build(std::vector<uint32_t> flags = {}) {
    std::vector<SectionSpec> legs = WalkingLegs();
    for (size_t i = 0; i < legs.size(); ++i) {
      legs[i].shapeIndex = slot_;
      if (i < flags.size()) legs[i].flags = flags[i];
    }
    Build(legs);
  }
  void Build(const std::vector<SectionSpec>& sections) {
    templates_ = std::make_unique<ModelTemplates>(sections);
    HModel_PrepareTemplate(templates_->root(), "x");
    // The flags are added with OR after the preparation, so what it set in the templates survives,
    // and before the model is attached, so the sections are built from the finished templates.
    for (int i = 0; i < (int)sections.size(); ++i) templates_->section(i)->Flags |= sections[i].flags;
    model_ = std::make_unique<AttachedModel>(templates_->root());
    HModel_SetSequence(&c(), 5, 0, 65536);
    block_ = DisplayBlock_Alloc();
    block_->Orientation = Identity;
    block_->HModel = &c();
  }
  HModelController& c() { return model_->controller; }
  std::vector<Vector> Positions() {
    std::vector<Vector> out;
    Walk(c().SectionRoot, [&](HModelSection* s) { out.push_back(s->WorldPosition); });
    return out;
  }
  // Visits a section before its children, and siblings in order, so Positions() starts with the
  // root and two lists taken from an unchanged tree can be compared index by index.
  template <class F>
  static void Walk(HModelSection* s, F f) {
    f(s);
    for (HModelSection* ch = s->FirstChild; ch; ch = ch->NextSibling) Walk(ch, f);
  }

  std::unique_ptr<engine_test::TestShape> box_ = engine_test::BoxRoom(60, 120, 60);
  int slot_ = -1;
  std::unique_ptr<ModelTemplates> templates_;
  std::unique_ptr<AttachedModel> model_;
  DisplayBlock* block_ = nullptr;
};

TEST_F(HModelDraw, ProveThenDrawAdvancesOnceAndShiftsWithTheObject) {
  Build();
  FrameTime = 0x1000;
  // The model's FrameStamp is compared with this counter. The first call in a frame advances the
  // animation by FrameTime and stamps it; a further call in that frame finds the stamp equal and
  // shifts the sections by how far the object has moved. Without the second increment below, the
  // last draw would leave the timer at 0x1000 and not reach 0x2000.
  ++FrameCounter;
  PROVEHMODEL(&c(), block_);
  EXPECT_EQ(c().Timer, 0x1000);
  EXPECT_EQ(c().FrameStamp, FrameCounter);
  const std::vector<Vector> proven = Positions();
  block_->Position.x += 100;
  block_->Position.z -= 30;
  engine_test::RecordingEmitter emitter;
  DOHMODEL(&c(), block_);
  EXPECT_EQ(c().Timer, 0x1000);
  const std::vector<Vector> drawn = Positions();
  ASSERT_EQ(drawn.size(), proven.size());
  for (size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_EQ(drawn[i].x, proven[i].x + 100);
    EXPECT_EQ(drawn[i].y, proven[i].y);
    EXPECT_EQ(drawn[i].z, proven[i].z - 30);
  }
  EXPECT_FALSE(emitter.calls().empty());
  Walk(c().SectionRoot, [](HModelSection* s) { EXPECT_TRUE(s->Flags & HSectionFlag_Drawn); });
  // The next frame advances again.
  ++FrameCounter;
  DOHMODEL(&c(), block_);
  EXPECT_EQ(c().Timer, 0x2000);
}

TEST_F(HModelDraw, FarProofFollowsTheDynamicsBlock) {
  Build();
  StrategyBlock sb{};
  DynBlock dyn{};
  dyn.Orientation = Identity;
  dyn.Position = {1000, 0, 0};
  sb.DynPtr = &dyn;
  ++FrameCounter;
  // There is no display block here, so the place comes from the dynamics block: x 1000 from the
  // block and y -1000 from the pelvis's own offset. The second call falls in the same frame and so
  // shows the shift alone.
  PROVEHMODEL_FAR(&c(), &sb);
  const std::vector<Vector> before = Positions();
  EXPECT_EQ(before[0].x, 1000);
  EXPECT_EQ(before[0].y, -1000);
  dyn.Position.x += 100;
  PROVEHMODEL_FAR(&c(), &sb);
  const std::vector<Vector> after = Positions();
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].x, before[i].x + 100);
}

TEST_F(HModelDraw, CheatSevenDrawsABoneAndAJointForEverySectionButTheRoot) {
  Build();
  int sections = 0;
  Walk(c().SectionRoot, [&](HModelSection*) { ++sections; });
  for (int cheat : {22, 7}) {
    SCOPED_TRACE(cheat);
    ActiveCheatMode = cheat;
    ++FrameCounter;
    engine_test::RecordingEmitter emitter;
    DOHMODEL(&c(), block_);
    std::vector<int> kinds;
    bool bracketed = true, open = false;
    // The variable open follows the decal offset switches in call order, so a particle drawn
    // outside a pair clears bracketed for good. The four sections of the walking legs give three
    // pairs of a bone, kind 25, and its joint, kind 3; the root has no parent to draw a bone to.
    for (const engine_test::Emitted& e : emitter.calls()) {
      if (e.emitter == engine_test::Emitter::DecalOffsetOn) open = true;
      if (e.emitter == engine_test::Emitter::DecalOffsetOff) open = false;
      if (e.emitter == engine_test::Emitter::Particle) {
        kinds.push_back(e.particle.Kind);
        bracketed = bracketed && open;
      }
    }
    std::vector<int> expected;
    if (cheat == 7)
      for (int i = 1; i < sections; ++i) expected.insert(expected.end(), {25, 3});
    EXPECT_EQ(kinds, expected);
    EXPECT_TRUE(bracketed);
  }
  ActiveCheatMode = 22;
}

TEST_F(HModelDraw, AHiddenObjectIsPositionedButNotDrawn) {
  Build();
  ++FrameCounter;
  DOHMODEL(&c(), block_);
  // The model was drawn once first, so its sections carry the Drawn flag and the hidden pass has
  // to clear it. Positions are still worked out for the new frame.
  block_->Flags |= DBFlag_NotDrawn;
  block_->Position = {0, 0, 500};
  engine_test::RecordingEmitter emitter;
  ++FrameCounter;
  DOHMODEL(&c(), block_);
  EXPECT_TRUE(emitter.calls().empty());
  EXPECT_EQ(c().SectionRoot->WorldPosition.z, 500);
  Walk(c().SectionRoot, [](HModelSection* s) {
    EXPECT_FALSE(s->Flags & HSectionFlag_Drawn);
    EXPECT_TRUE(s->Flags & HSectionFlag_PositionValid);
  });
}

TEST_F(HModelDraw, RootFlagsPinTheRoot) {
  Build();
  block_->Position = {10, 20, 30};
  // The flag drops the root's own animated offset, so its y is 20 and not 20 - 1000 = -980. The
  // thigh keeps its own offset and hangs from the pinned root, at 10 - 200.
  c().Flags |= HModelFlag_RootOffsetZero;
  ++FrameCounter;
  PROVEHMODEL(&c(), block_);
  EXPECT_EQ(c().SectionRoot->WorldPosition.x, 10);
  EXPECT_EQ(c().SectionRoot->WorldPosition.y, 20);
  EXPECT_EQ(c().SectionRoot->WorldPosition.z, 30);
  EXPECT_EQ(model_->Section("Lthigh")->WorldPosition.x, 10 - 200);
}

TEST_F(HModelDraw, TheEleventhCapturePointIsDropped) {
  std::vector<SectionSpec> chain;
  // A root without the flag and eleven children with it, child i standing at x = 10 x i. The list
  // holds ten points, so children 1 to 10 fill it and the child at 110 is dropped.
  for (int i = 0; i < 12; ++i)
    chain.push_back({"s" + std::to_string(i), i == 0 ? -1 : 0, {{5, 0, 65536, {{{i * 10, 0, 0}, 0, 0, 0xFFFF}}}}, nullptr,
                    -1, i == 0 ? 0u : HTemplateFlag_HeatPoint});
  Build(chain);
  NumHeatPoints = 0;
  ++FrameCounter;
  HModel_ProveAndCapture(block_);
  EXPECT_EQ(NumHeatPoints, 10);
  // Children first, in order: the tenth child is the last kept.
  EXPECT_EQ(HeatPoints[9].x, 100);
}

TEST_F(HModelDraw, BleedingIntervals) {
  // Bleeding runs on elapsed time, so the counts are totals over the ten frames. A cut or
  // destroyed shin gives twice as much as a damaged one, 4 against 2, and cheat 4 raises a stump's
  // count to 20. At 500 blood particles alive no more is added: starting from 499, one brings the
  // count to 500 and the rest are held back.
  struct Case {
    const char* name;
    int cheat;
    bool stump;
    Fixed health;  // of the shin (template health 10000), when not a stump; -1 whole
    uint32_t controllerFlags;
    uint32_t templateFlags;
    int particles;
    int alive;  // blood particles alive before
  };
  // Ten frames of 4096: 40960 of frame time.
  const Case cases[] = {
      {"stump", 22, true, -1, 0, 0x20, 4, 0},
      {"stump, cheat 4", 4, true, -1, 0, 0x20, 20, 0},
      {"damaged", 22, false, 5 << 16, 0, 0x20, 2, 0},
      {"destroyed", 22, false, 0, 0, 0x20, 4, 0},
      {"whole", 22, false, -1, 0, 0x20, 0, 0},
      {"no bleeding", 22, true, -1, HModelFlag_NoBleeding, 0x20, 0, 0},
      {"no blood kind", 22, true, -1, 0, 0x8, 0, 0},
      {"sparks", 22, true, -1, 0, 0x40, 0, 0},
      {"499 blood alive: one, then no more", 22, true, -1, 0, 0x20, 1, 499},
      {"500 blood alive", 22, true, -1, 0, 0x20, 0, 500},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The shin is the third section, so its template flags go third in the list.
    Build({0, 0, k.templateFlags, 0});
    Particles_Reset();
    const Vector away{0, 0, 0}, still{0, 0, 0};
    // Kind 0 counts as blood, so these bring NumBloodParticles to the starting count.
    for (int i = 0; i < k.alive; ++i) Particle_Make(&away, &still, 0);
    ActiveCheatMode = k.cheat;
    c().Flags |= k.controllerFlags;
    HModelSection* shin = model_->Section("Lshin");
    if (k.stump)
      HModel_CutOffSection(shin);
    else if (k.health >= 0)
      shin->Health = k.health;
    FrameTime = 4096;
    for (int f = 0; f < 10; ++f) {
      ++FrameCounter;
      PROVEHMODEL(&c(), block_);
      DOHMODEL(&c(), block_);  // the same frame: no second bleed
    }
    EXPECT_EQ(NumBloodParticles, k.alive + k.particles);
    ActiveCheatMode = 22;
    DisplayBlock_Free(block_);
  }
}

TEST_F(HModelDraw, OutOfRangePositionsAreLoggedAndPassesCarryOn) {
  TempDir dir;
  // Sends the log to a temporary directory, from which it can be read back below.
  Dx_SetUserDirectory(dir.path().c_str());
  Build();
  block_->Position = {1000000, 0, 0};
  ++FrameCounter;
  DOHMODEL(&c(), block_);
  StrategyBlock sb{};
  DynBlock dyn{};
  dyn.Orientation = Identity;
  dyn.Position = {0, -2000000, 0};
  sb.DynPtr = &dyn;
  sb.BehaviourType = 9;
  // This block has a type but no display block, which brings out other messages than the draw
  // above, whose display block has no strategy block. The text passed in comes back as the call
  // code.
  HModel_VerifyPositions(&sb, &c(), "probe");
  Dx_SetUserDirectory(nullptr);
  const std::string log = ReadFile(dir / "dx_error.log");
  for (const char* line : {"Tests in DOHMODEL.\n", "Misplaced object has no SBptr.\n",
                           "It was playing sequence: 5,0\n", "Tests in PROCESS_SECTION.\n",
                           "Name of section: pelvis\n", "This Position 1000000,-1000,0\n",
                           "Tests in VERIFY_POSITIONS_RECURSION.\n", "Call code probe\n",
                           "Misplaced object is of type 9\n", "Object is Far.\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  // The check reports and goes on: the position is neither clamped nor reset.
  EXPECT_EQ(c().SectionRoot->WorldPosition.x, 1000000);
}

TEST_F(HModelDraw, LevelOfDetailByTheObjectsDepth) {
  // The box drawn near, a single two-sided quad from 3000 on; the entry for
  // 1000..3000 was left empty by the loader and draws the full shape.
  auto quad = engine_test::TwoSidedQuad(60, 120);
  // Entries run from the farthest distance to the nearest. The depth is the object's z plus 6000.
  // At z 0 it is 6000, past 3000, so the quad is drawn; at -4000 it is 2000, which falls to the
  // empty entry and so to the full box.
  ShapeDetailEntry table[3] = {{quad->header(), 3000, 1}, {nullptr, 1000, 1}, {box_->header(), 0, 1}};
  box_->header()->DetailTable = table;
  box_->header()->NumDetailEntries = 3;
  Build({0, 0, 0, 0});
  StrategyBlock sb{};
  DynBlock dyn{};
  sb.DynPtr = &dyn;
  block_->Strategy = &sb;
  struct Case {
    int32_t z;  // of the object; the view stands at -6000
    bool quad;
  };
  for (const Case& k : {Case{0, true}, Case{-4000, false}, Case{-5000, false}}) {
    dyn.Position = block_->Position = {0, 0, k.z};
    engine_test::RecordingEmitter emitter;
    ++FrameCounter;
    DOHMODEL(&c(), block_);
    // Each section a quad of one polygon, or a box of at most three seen faces.
    const size_t sections = 4;
    if (k.quad)
      EXPECT_EQ(emitter.calls().size(), sections) << k.z;
    else
      EXPECT_GT(emitter.calls().size(), sections) << k.z;
  }
  // The table is local to the test while the shape belongs to the fixture, so the pointer is taken
  // out before the table goes.
  box_->header()->DetailTable = nullptr;
  box_->header()->NumDetailEntries = 0;
}

TEST_F(HModelDraw, TheSkeletonCheatDrawsABoneFromEachSectionToItsParentsJoint) {
  using engine_test::Emitter;
  Build();
  StrategyBlock sb{};
  sb.BehaviourType = 9;
  block_->Strategy = &sb;
  block_->Position = {300, 0, 0};
  for (int cheat : {7, 22}) {
    SCOPED_TRACE(cheat);
    ActiveCheatMode = cheat;
    engine_test::RecordingEmitter emitter;
    ++FrameCounter;
    DOHMODEL(&c(), block_);
    const auto& calls = emitter.calls();
    std::vector<const engine_test::Emitted*> bones, dots;
    size_t polygons = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].emitter != Emitter::Particle) {
        polygons += calls[i].emitter != Emitter::DecalOffsetOn && calls[i].emitter != Emitter::DecalOffsetOff;
        continue;
      }
      // Each bone and its dot drawn over the polygons.
      ASSERT_GT(i, 0u);
      ASSERT_LT(i + 1, calls.size());
      // A particle's neighbours are either the switch on its side or another particle, so a run of
      // bones and dots sits inside a pair of switches with no polygon between.
      EXPECT_TRUE(calls[i - 1].emitter == Emitter::DecalOffsetOn || calls[i - 1].emitter == Emitter::Particle);
      EXPECT_TRUE(calls[i + 1].emitter == Emitter::DecalOffsetOff || calls[i + 1].emitter == Emitter::Particle);
      (calls[i].particle.Kind == 25 ? bones : dots).push_back(&calls[i]);
    }
    if (cheat != 7) {
      EXPECT_TRUE(bones.empty() && dots.empty());
      EXPECT_GT(polygons, 0u);
      continue;
    }
    // The object's model is invisible; the root, at the object's position, has no bone.
    EXPECT_EQ(polygons, 0u);
    ASSERT_EQ(bones.size(), 3u);
    ASSERT_EQ(dots.size(), 3u);
    for (size_t i = 0; i < bones.size(); ++i) {
      const Particle& bone = bones[i]->particle;
      const Particle& dot = dots[i]->particle;
      HModelSection* s = nullptr;
      // The particle does not name its section, so the section is found by place: a bone starts at
      // the section's position and its Offset holds the far end, the parent's position. This needs
      // the sections to stand at different points.
      Walk(c().SectionRoot, [&](HModelSection* x) {
        if (x->WorldPosition.x == bone.Position.x && x->WorldPosition.y == bone.Position.y &&
            x->WorldPosition.z == bone.Position.z)
          s = x;
      });
      ASSERT_NE(s, nullptr);
      ASSERT_NE(s->Parent, nullptr);
      EXPECT_EQ(bone.Offset.x, s->Parent->WorldPosition.x);
      EXPECT_EQ(bone.Offset.y, s->Parent->WorldPosition.y);
      EXPECT_EQ(bone.Offset.z, s->Parent->WorldPosition.z);
      EXPECT_EQ(bone.Size, 30);
      EXPECT_EQ(bone.Colour, 0xFFFFFFFFu);
      EXPECT_EQ(dot.Kind, 3);
      EXPECT_EQ(dot.Size, box_->header()->Radius / 8);
      EXPECT_EQ(dot.Position.x, bone.Position.x);
      EXPECT_EQ(dot.Position.y, bone.Position.y);
    }
  }
}

TEST_F(HModelDraw, AdvanceKeyframesStepsWithoutPositioning) {
  Build();
  FrameTime = 0x1000;
  ++FrameCounter;
  HModel_AdvanceKeyframes(&c());
  EXPECT_EQ(c().Timer, 0x1000);
  // The stamp is left alone: the timer has moved on, yet the frame is not marked as handled and
  // the root has no valid position.
  EXPECT_EQ(c().FrameStamp, -1);
  EXPECT_FALSE(c().SectionRoot->Flags & HSectionFlag_PositionValid);
}

TEST_F(HModelDraw, ASwappedSetIsPositionedBySequencesOfItsOwnTemplates) {
  // The same key in both sets, at another place in the list and posed
  // elsewhere: the set swapped to gives the pose, though the sections
  // still remember the old set's sequence of that key.
  auto legs = [](Vector at, bool swapped) {
    // The walk, key 5, 0, is at index 0 in the first set and at index 1 in the second, where it
    // poses the section at z 777. Going by index or by the remembered pointer would give the wrong
    // sequence, so a z of 777 shows that the key was looked up in the new templates.
    SeqSpec walk{5, 0, 65536, {{at, 0, 0, 32768}, {{at.x, at.y + 100, at.z}, 0, 0, 32768}}};
    SeqSpec stand{7, 0, 65536, {{at, 0, 0, 0xFFFF}}};
    if (!swapped) return std::vector<SeqSpec>{walk, stand};
    return std::vector<SeqSpec>{stand, {5, 0, 65536, {{{at.x, at.y, 777}, 0, 0, 0xFFFF}}}};
  };
  auto set = [&](bool swapped) {
    return std::vector<SectionSpec>{{"pelvis", -1, legs({0, -1000, 0}, swapped)}, {"Lthigh", 0, legs({-200, 0, 0}, swapped)}};
  };
  ModelTemplates before(set(false)), after(set(true));
  AttachedModel m(before.root());
  HModel_SetSequence(&m.controller, 5, 0, 65536);
  block_ = DisplayBlock_Alloc();
  block_->Orientation = Identity;
  ++FrameCounter;
  PROVEHMODEL(&m.controller, block_);
  HModelSection* thigh = m.Section("Lthigh");
  EXPECT_EQ(thigh->Sequence, &before.section(1)->Sequences[0]);
  HModel_SwapShapeSet(nullptr, &m.controller, after.root(), 0, 0, 0);
  ++FrameCounter;
  PROVEHMODEL(&m.controller, block_);
  EXPECT_TRUE(Vector_Equal(thigh->LocalOffset, Vector{-200, 0, 777}));
  // Started again, the sections keep the new set's sequence.
  HModel_SetSequence(&m.controller, 5, 0, 65536);
  EXPECT_EQ(thigh->Sequence, &after.section(1)->Sequences[1]);
  ++FrameCounter;
  PROVEHMODEL(&m.controller, block_);
  EXPECT_TRUE(Vector_Equal(thigh->LocalOffset, Vector{-200, 0, 777}));
}

TEST_F(HModelDraw, AKeyATemplateHasNoSequenceOfPlaysItsFirstUntilTheKeyOrTemplateHasOne) {
  // The thigh of the still set has no walk (5, 0): its first sequence plays.
  auto thigh = [](bool walks) {
    // Key 7 comes first and stands at z 0, key 6 at z 600 and the optional walk at z 500, so
    // LocalOffset.z alone tells which sequence played.
    std::vector<SeqSpec> seqs{{7, 0, 65536, {{{-200, 0, 0}, 0, 0, 0xFFFF}}},
                              {6, 0, 65536, {{{-200, 0, 600}, 0, 0, 0xFFFF}}}};
    if (walks) seqs.push_back({5, 0, 65536, {{{-200, 0, 500}, 0, 0, 0xFFFF}}});
    return seqs;
  };
  auto set = [&](bool walks) {
    return std::vector<SectionSpec>{{"pelvis", -1, {{5, 0, 65536, {{{0, -1000, 0}, 0, 0, 0xFFFF}}}}},
                                    {"Lthigh", 0, thigh(walks)}};
  };
  ModelTemplates still(set(false)), walking(set(true));
  AttachedModel m(still.root());
  HModel_SetSequence(&m.controller, 5, 0, 65536);
  const Vector at{0, 0, 0};
  HModelSection* s = m.Section("Lthigh");
  struct Step {
    const char* what;
    int type;
    HModelSectionTemplate* swapTo;
    int32_t z;
  };
  // The order counts. Step three plays key 6 so that step four must return to the first sequence
  // and not stay with the last one found. The swap comes last, when the missing key exists and the
  // fallback has to give way.
  const Step steps[] = {
      {"the first", 5, nullptr, 0},         {"the first again", 5, nullptr, 0}, {"a key it has", 6, nullptr, 600},
      {"back to the first", 5, nullptr, 0}, {"a set that walks", 5, walking.root(), 500},
  };
  for (const Step& step : steps) {
    if (step.swapTo) HModel_SwapShapeSet(nullptr, &m.controller, step.swapTo, 0, 0, 0);
    ++FrameCounter;
    // Called on the root directly with the key as an argument, so the steps change the key without
    // starting a sequence on the controller.
    PROCESS_SECTION(&m.controller, m.controller.SectionRoot, &at, &Identity, 0, step.type, 0, 0);
    EXPECT_EQ(s->LocalOffset.z, step.z) << step.what;
  }
}

}  // namespace
