// The kit's marine model file through the model-file loader: its sections
// match their section damage rows, and it carries the standing and running
// sequences with the footstep flag. Then the marine as an object of the
// module pass, seen through the recording emitter: kept in time when it is
// in no visible room, its sections drawn once each (and once reflected with
// the mirror on), and the creature's glow over its sections.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../engine/support/recording_emitter.h"
#include "../engine/support/screen_view.h"
#include "../engine/support/shape_builder.h"
#include "chunkfile/chunkfile.h"
#include "engine/dblocks.h"
#include "engine/decals.h"
#include "engine/draworder.h"
#include "engine/emit.h"
#include "engine/module.h"
#include "engine/primitives.h"
#include "chunkfile/hierchunks.h"
#include "chunkfile/objchunks.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "frontend/cheatmodes.h"
#include "kez/gameflow.h"
#include "kez/hmodel.h"
#include "kez/hits.h"
#include "kez/hmodel_draw.h"
#include "kez/input_requests.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/shapenames.h"
#include "npc/npc_sequences.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "support/level_fixture.h"
#include "support/model_fixture.h"
#include "test_support.h"
#include "win95/levelpool.h"
#include "win95/trig_tables.h"
#include "fixed_values.h"

namespace {

// The sections of the kit's marine body (its "Template"; the armed
// hierarchies add their weapon's sections).
constexpr size_t KitMarineSections = 31;

void Collect(HModelSectionTemplate* t, std::vector<HModelSectionTemplate*>& out) {
  out.push_back(t);
  for (HModelSectionTemplate** c = t->Children; c && *c; ++c) Collect(*c, out);
}

TEST(KitMarine, LoadsWithItsTableRowsSequencesAndFootstep) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::PutKitInto(dir.path()), "");
  const std::string bytes = kez_test::ReadFile(dir / "kez_huds/hnpcmarine.lof");
  ShapeList_Init();
  {
    File_Chunk file(bytes.data(), bytes.size());
    ASSERT_EQ(file.error_code, 0);
    ASSERT_EQ(LoadHierarchyFileChunk(&file), 1);
  }
  EXPECT_EQ(GetHierarchyByName("HNPCMARINE", "marine with assault rifle"),
            GetHierarchyByName("hnpcmarine", "marine with assault rifle"));
  EXPECT_EQ(GetHierarchyByName("hnpcmarine", "Marine with assault rifle"), nullptr);
  HModelSectionTemplate* root = GetHierarchyByName("hnpcmarine", "Template");
  ASSERT_NE(root, nullptr);
  std::vector<HModelSectionTemplate*> sections;
  Collect(root, sections);
  ASSERT_EQ(sections.size(), KitMarineSections);
  std::set<std::string> names;
  int footsteps = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    HModelSectionTemplate* t = sections[i];
    SCOPED_TRACE(t->SectionName);
    names.insert(t->SectionName);
    EXPECT_EQ(t->SectionId, (int)i);
    const SectionDamageTemplate* row = SectionDamageTable_Find("hnpcmarine", t->SectionName, nullptr);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(t->Damage.Health, row->Health);
    EXPECT_EQ(t->Flags & ~HTemplateFlag_Root, row->Flags);
    ASSERT_NE(t->Shape, nullptr);
    EXPECT_EQ(GetShapeListEntry(get_shape_index_by_name(t->SectionName)), t->Shape);
    EXPECT_TRUE(HModel_TemplateHasSequence(t, 7, 0));
    EXPECT_TRUE(HModel_TemplateHasSequence(t, 5, 0));
    for (int s = 0; s < t->NumSequences; ++s) {
      // The run's footstep; the fighting sequences carry markers of their own.
      if (t->Sequences[s].Key != HModel_SequenceKey(5, 0)) continue;
      for (HModelKeyframe* k = t->Sequences[s].FirstKeyframe; k; k = k->Next) {
        if (k->Flags & KeyframeFlag_Events) footsteps += k->FrameFlags == 1;
        if (k->Flags & KeyframeFlag_Last) break;
      }
    }
  }
  EXPECT_EQ(footsteps, 1);
  EXPECT_EQ(root->Flags & HTemplateFlag_Root, HTemplateFlag_Root);
  for (const char* end : {"Lfoot", "Rfoot", "Lpalm", "Rpalm", "head", "Lpouch", "R2thumb", "L1fingers", "Rpad",
                          "light pack", "neck guard", "helm"})
    EXPECT_TRUE(names.count(end)) << end;
  EXPECT_EQ(HModel_FindSequence(5, 0, root)->Length, 800 * 65536 / 1000);
  FreeAllHierarchyStores();
  ClearShapeNameTables();
  ShapeList_Reset();
  LevelPool_FreeAll();
}

// The hierarchy of a model file of the kit's kez_huds/, loaded into the
// hierarchy stores; null when the file or the hierarchy failed.
HModelSectionTemplate* LoadKitHierarchy(const char* file, const char* lofName, const char* hierarchy) {
  const std::string bytes = kez_test::ReadFile(kez_test::KitData() + "/kez_huds/" + file);
  File_Chunk chunks(bytes.data(), bytes.size());
  if (chunks.error_code != 0 || LoadHierarchyFileChunk(&chunks) != 1) return nullptr;
  return GetHierarchyByName(lofName, hierarchy);
}

// Every section a creature's hit table can strike is a section of the kit
// model it is struck on, so no hit falls through to the whole object.
TEST(KitModels, CarryEverySectionTheirHitTablesName) {
  struct Case {
    const char* table;
    const char* file;  // under kez_huds/
    const char* lofName;
    const char* hierarchy;
  } cases[] = {
      {"marine with assault rifle", "hnpcmarine.lof", "hnpcmarine", "marine with assault rifle"},
      {"male civvie", "hnpc_civvie.lof", "hnpc_civvie", "TEMPLATE"},
      {"ozrak", "hnpcozrak.lof", "HNPCozrak", "ozrak"},
      {"vorrozrak", "hnpcvorr_ozrak.lof", "hnpcvorr_ozrak", "TEMPLATE"},
      {"warden", "hnpcwarden.lof", "hnpcwarden", "Template"},
      {"vorrak", "hnpcvorrak.lof", "hnpcvorrak", "Template"},
      {"mekrax", "hnpc_mekrax.lof", "hnpc_mekrax", "mekrbasic"},
      {"sentrygun", "sentry.lof", "sentry", "gun"},
  };
  ShapeList_Init();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    HModelSectionTemplate* root = LoadKitHierarchy(c.file, c.lofName, c.hierarchy);
    ASSERT_NE(root, nullptr);
    std::vector<HModelSectionTemplate*> sections;
    Collect(root, sections);
    std::set<std::string> names;
    for (HModelSectionTemplate* t : sections) names.insert(t->SectionName);
    const HitTable* table = HitTable_FindByName(c.table);
    ASSERT_NE(table, nullptr);
    for (const HitLocation* list : table->Lists)
      for (const HitLocation* e = list; e->SectionName; ++e) EXPECT_EQ(names.count(e->SectionName), 1u) << e->SectionName;
  }
  FreeAllHierarchyStores();
  ClearShapeNameTables();
  ShapeList_Reset();
  LevelPool_FreeAll();
}

// A body that has played any of its death sequences to the end lies on the
// floor (y 0 at its origin, up is -y), its aim point above the floor and
// below where the standing chest was.
TEST(KitModels, EveryDeathLaysTheBodyDownWithItsAimPointAboveTheFloor) {
  struct Case {
    const char* file;  // under kez_huds/
    const char* lofName;
    const char* hierarchy;
    const DeathSequence* deaths;
  } cases[] = {
      {"hnpc_civvie.lof", "hnpc_civvie", "TEMPLATE", MarineDeathTable},
      {"hnpcozrak.lof", "HNPCozrak", "ozrak", OzrakDeathTable},
      {"hnpcvorr_ozrak.lof", "hnpcvorr_ozrak", "TEMPLATE", OzrakDeathTable},
      {"hnpcwarden.lof", "hnpcwarden", "Template", OzrakDeathTable},
      {"hnpc_mekrax.lof", "hnpc_mekrax", "mekrbasic", MekraxDeathTable},
  };
  CosecantTable_Build();
  ShapeList_Init();
  const Fixed frameTime = FrameTime;
  FrameTime = ONE_FIXED / 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    HModelSectionTemplate* root = LoadKitHierarchy(c.file, c.lofName, c.hierarchy);
    ASSERT_NE(root, nullptr);
    kez_test::AttachedModel model(root);
    DisplayBlock body{};
    body.Orientation = kez_test::Identity;
    body.HModel = &model.controller;
    Vector standing{};
    Target_PointOfDisplayBlock(&body, &standing);
    for (const DeathSequence* row = c.deaths; row->SequenceType >= 0; ++row) {
      SCOPED_TRACE(testing::Message() << "death " << row->SequenceType << "/" << row->SequenceSubtype);
      HModel_SetSequence(&model.controller, row->SequenceType, row->SequenceSubtype, row->Length);
      model.controller.Flags = (model.controller.Flags | HModelFlag_Playing) & ~HModelFlag_Looped;
      // Four seconds of frames: past the end of every death, which holds.
      for (int frame = 0; frame < 120; ++frame) {
        ++FrameCounter;
        PROVEHMODEL(&model.controller, &body);
      }
      Vector lying{};
      Target_PointOfDisplayBlock(&body, &lying);
      EXPECT_LT(lying.y, 0);
      EXPECT_GT(lying.y, standing.y);
    }
  }
  FrameTime = frameTime;
  FreeAllHierarchyStores();
  ClearShapeNameTables();
  ShapeList_Reset();
  LevelPool_FreeAll();
}

using engine_test::Emitted;
using engine_test::Emitter;
using engine_test::RecordingEmitter;

using kez_test::Identity;
constexpr int32_t MirrorX = -5596;  // the mirror's plane

// The kit's marine running (5, 0) at one second a stride pair, its pelvis
// 3000 ahead of the view.
class KitMarineDrawn : public engine_test::ScreenViewTest {
 protected:
  void SetUp() override {
    ScreenViewTest::SetUp();
    CosecantTable_Build();
    const std::string bytes = kez_test::ReadFile(kez_test::KitData() + "/kez_huds/hnpcmarine.lof");
    ShapeList_Init();
    File_Chunk file(bytes.data(), bytes.size());
    ASSERT_EQ(file.error_code, 0);
    ASSERT_EQ(LoadHierarchyFileChunk(&file), 1);
    HModelSectionTemplate* root = GetHierarchyByName("hnpcmarine", "Template");
    ASSERT_NE(root, nullptr);
    model_ = std::make_unique<kez_test::AttachedModel>(root);
    HModel_SetSequence(&c(), 5, 0, 65536);
    marine_ = DisplayBlock_Alloc();
    marine_->Orientation = Identity;
    marine_->Position = {0, 0, 3000};
    marine_->Radius = 900;
    marine_->HModel = &c();
  }
  void TearDown() override {
    model_.reset();
    FreeAllHierarchyStores();
    ClearShapeNameTables();
    ShapeList_Reset();
    LevelPool_FreeAll();
    ScreenViewTest::TearDown();
  }
  HModelController& c() { return model_->controller; }
  std::vector<HModelSection*> Sections() {
    std::vector<HModelSection*> out;
    Collect(c().SectionRoot, out);
    return out;
  }
  static void Collect(HModelSection* s, std::vector<HModelSection*>& out) {
    out.push_back(s);
    for (HModelSection* ch = s->FirstChild; ch; ch = ch->NextSibling) Collect(ch, out);
  }
  // A room with one quad, tagged by its colour word, whose box reaches half
  // each way from its position.
  DisplayBlock* Room(int32_t tag, Vector at, int32_t half) {
    Module& m = modules_.emplace_back();
    m.WorldPosition = at;
    m.MaxX = m.MaxY = m.MaxZ = half;
    m.MinX = m.MinY = m.MinZ = -half;
    const Vector& v = vdb->ViewPosition;
    auto local = [&](int32_t dx, int32_t dy) { return Vector{v.x + dx - at.x, v.y + dy - at.y, v.z + 5000 - at.z}; };
    shapes_.push_back(std::make_unique<engine_test::TestShape>(
        std::vector<Vector>{local(-100, -100), local(100, -100), local(100, 100), local(-100, 100)},
        std::vector<engine_test::PolygonSpec>{{PolygonType_Untextured, {0, 1, 2, 3}, PolyFlag_NoBackFace, tag, {}}}));
    DisplayBlock* b = DisplayBlock_Alloc();
    b->Position = at;
    b->Orientation = Identity;
    b->ShapeHeader = shapes_.back()->header();
    b->OwnerModule = &m;
    OnScreenBlocks[NumOnScreenBlocks++] = b;
    return b;
  }

  // The section whose box corners, in view space, are every vertex of the
  // polygon (reflected in the mirror when asked); null when none.
  HModelSection* SectionOf(const Emitted& e, bool reflected) {
    for (HModelSection* s : Sections()) {
      const shapeheader* shape = s->Shape;
      // Placed as the section's display block is (the transform itself is
      // tested with the draw order).
      DisplayBlock placed{};
      placed.Position = s->WorldPosition;
      placed.Orientation = s->WorldOrientation;
      if (reflected) View_MirrorObject(&placed);
      CurrentObject.Block = &placed;
      const ShapeInstruction record{0, shape->NumPoints, *shape->Points};
      TransformShapeVertices(&record);
      const std::vector<Vector> corners(TransformedVertices, TransformedVertices + shape->NumPoints);
      bool all = true;
      for (const ClipVertex& v : e.vertices) {
        bool found = false;
        for (const Vector& p : corners)
          found = found || (std::abs(v.X - p.x) <= 2 && std::abs(v.Y - p.y) <= 2 && std::abs(v.Z - p.z) <= 2);
        all = all && found;
      }
      if (all) return s;
    }
    return nullptr;
  }
  // The sections in the order their polygons came, one entry a run of
  // polygons of one section (and one copy: direct or reflected).
  struct Run {
    HModelSection* section;
    bool reflected;
  };
  std::vector<Run> Runs(const RecordingEmitter& rec) {
    std::vector<Run> runs;
    for (const Emitted& e : rec.calls()) {
      if (e.emitter != Emitter::Gouraud) continue;
      Run r{SectionOf(e, false), false};
      if (!r.section) r = {SectionOf(e, true), true};
      EXPECT_NE(r.section, nullptr) << "a polygon of no section";
      if (runs.empty() || runs.back().section != r.section || runs.back().reflected != r.reflected) runs.push_back(r);
    }
    return runs;
  }

  std::unique_ptr<kez_test::AttachedModel> model_;
  DisplayBlock* marine_ = nullptr;
  std::deque<Module> modules_;
  std::vector<std::unique_ptr<engine_test::TestShape>> shapes_;
};

TEST_F(KitMarineDrawn, OutsideEveryVisibleRoomItIsNotDrawnButKeepsTime) {
  constexpr int32_t RoomTag = 77;
  Room(RoomTag, {0, 0, 0}, 2500);
  OnScreenBlocks[NumOnScreenBlocks++] = marine_;
  struct Case {
    const char* name;
    Vector at;
    bool drawn;
  };
  // The left foot lands half way through the stride pair: frame flag 1.
  const Case cases[] = {{"in the room", {0, 0, 1800}, true}, {"in no room", {0, 0, 50000}, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    marine_->Position = k.at;
    HModel_SetSequence(&c(), 5, 0, 65536);
    c().Timer = 0x7800;
    const int32_t stamp = c().FrameStamp;
    FrameTime = 0x1000;
    ++FrameCounter;
    RecordingEmitter rec;
    RenderVisibleModules(vdb);
    EXPECT_EQ(c().Timer, 0x8800);
    EXPECT_EQ(c().KeyframeFlags & 1, 1u);
    HModelSection* foot = model_->Section("Lfoot");
    ASSERT_NE(foot->Keyframe, nullptr);
    EXPECT_EQ(foot->KeyframeStart, 0x8000);
    EXPECT_EQ(foot->Keyframe->FrameFlags, 1u);
    size_t marinePolygons = 0, roomPolygons = 0;
    for (const Emitted& e : rec.calls())
      if (e.emitter == Emitter::Gouraud) (e.item.Colour == RoomTag ? roomPolygons : marinePolygons) += 1;
    EXPECT_EQ(roomPolygons, 1u);
    if (k.drawn) {
      EXPECT_GT(marinePolygons, 0u);
      EXPECT_EQ(c().FrameStamp, FrameCounter);
    } else {
      EXPECT_EQ(marinePolygons, 0u);
      // Kept in time, not positioned.
      EXPECT_EQ(c().FrameStamp, stamp);
      EXPECT_NE(c().DrawStamp, FrameCounter);
    }
  }
}

TEST_F(KitMarineDrawn, EachSectionReachesTheEmittersOnceAndOnceReflected) {
  LookFrom({MirrorX, -900, 0});
  marine_->Position = {MirrorX + 700, -900, 3000};
  StrategyBlock sb{};
  sb.BehaviourType = 9;
  MirrorConstant = 2 * MirrorX;
  struct Case {
    const char* name;
    int mirror;
    bool object;  // the model is an object's (has a strategy block)
    bool reflections;
  };
  const Case cases[] = {{"no mirror", 0, true, false},
                        {"mirror", 1, true, true},
                        {"mirror, not an object", 1, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MirrorActive = k.mirror;
    marine_->Strategy = k.object ? &sb : nullptr;
    ++FrameCounter;
    RecordingEmitter rec;
    DOHMODEL(&c(), marine_);
    const std::vector<Run> runs = Runs(rec);
    // Children before their parent; a section's reflection right after it.
    std::vector<Run> expected;
    std::vector<HModelSection*> order = Sections();
    std::vector<HModelSection*> post;
    auto postOrder = [&](auto&& self, HModelSection* s) -> void {
      for (HModelSection* ch = s->FirstChild; ch; ch = ch->NextSibling) self(self, ch);
      post.push_back(s);
    };
    postOrder(postOrder, c().SectionRoot);
    ASSERT_EQ(post.size(), KitMarineSections);
    for (HModelSection* s : post) {
      expected.push_back({s, false});
      if (k.reflections) expected.push_back({s, true});
    }
    ASSERT_EQ(runs.size(), expected.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].section, expected[i].section) << i << " " << runs[i].section->Template->SectionName;
      EXPECT_EQ(runs[i].reflected, expected[i].reflected) << i;
    }
    for (HModelSection* s : order) EXPECT_TRUE(s->Flags & HSectionFlag_Drawn);
  }
}

TEST_F(KitMarineDrawn, TheCreatureSeesAGlowOverEachSection) {
  constexpr uint32_t R = 0x20FF8080, Bl = 0x208080FF;
  StrategyBlock sb{};
  marine_->Strategy = &sb;
  Kez.PlayerSpecies = 2;
  struct Case {
    const char* name;
    int32_t type;
    int32_t threshold;  // glows of sections up to this radius are left out
    Fixed fading;       // visibility while fading; 0 not fading
    int vision;
    int species;
    uint32_t colour;  // 0 no glow
  };
  const Case cases[] = {
      {"marine", 9, 0, 0, 0, 2, Bl},
      {"creature", 4, 0, 0, 0, 2, R},
      {"small sections left out", 4, 120, 0, 0, 2, R},
      {"fading: alpha by visibility", 4, 0, 16384, 0, 2, 0x08FF8080},
      {"sentry gun", 19, 0, 0, 0, 2, 0},
      {"another vision mode", 4, 0, 0, 2, 2, 0},
      {"a marine player", 4, 0, 0, 0, 0, 0},
  };
  const int32_t savedThreshold = EffectSizeThreshold;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    sb.BehaviourType = k.type;
    EffectSizeThreshold = k.threshold;
    VisionMode = k.vision;
    Kez.PlayerSpecies = k.species;
    marine_->Flags4 = k.fading ? DBFlag4_Visibility : 0;
    marine_->Flags2 = k.fading ? k.fading : 0;
    const int32_t timer = c().Timer;
    FrameTime = 0x1000;
    ++FrameCounter;
    RecordingEmitter rec;
    RenderDisplayBlock(marine_, vdb);
    // Positioned for the glow and drawn: advanced once.
    EXPECT_EQ(c().Timer, timer + 0x1000);
    std::vector<Particle> glows;
    for (size_t i = 0; i < rec.calls().size(); ++i)
      if (rec.calls()[i].emitter == Emitter::Particle) glows.push_back(rec.calls()[i].particle);
    std::multiset<HModelSection*> glowing, big;
    for (HModelSection* s : Sections())
      if (s->Shape->Radius > k.threshold) big.insert(s);
    for (const Particle& g : glows) {
      EXPECT_EQ(g.Kind, 4);
      EXPECT_EQ(g.Colour, k.colour);
      for (HModelSection* s : Sections())
        if (s->WorldPosition.x == g.Position.x && s->WorldPosition.y == g.Position.y &&
            s->WorldPosition.z == g.Position.z) {
          glowing.insert(s);
          EXPECT_EQ(g.Size, s->Shape->Radius);  // a square twice the radius wide
        }
    }
    if (!k.colour) {
      EXPECT_TRUE(glows.empty());
      continue;
    }
    EXPECT_EQ(glowing, big);
    if (k.threshold)
      EXPECT_TRUE(big.size() > 0 && big.size() < KitMarineSections);
    else
      EXPECT_EQ(big.size(), KitMarineSections);
    // Before the polygons, over them.
    ASSERT_GT(rec.calls().size(), glows.size() + 2);
    EXPECT_EQ(rec.calls()[0].emitter, Emitter::DecalOffsetOn);
    EXPECT_EQ(rec.calls()[glows.size() + 1].emitter, Emitter::DecalOffsetOff);
    EXPECT_EQ(rec.calls()[glows.size() + 2].emitter, Emitter::Gouraud);
  }
  EffectSizeThreshold = savedThreshold;
}

TEST(KitMarine, CarriesAHelmetedSetAndCollectionForTheHead) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::PutKitInto(dir.path()), "");
  const std::string bytes = kez_test::ReadFile(dir / "kez_huds/hnpcmarine.lof");
  File_Chunk file(bytes.data(), bytes.size());
  ASSERT_EQ(file.error_code, 0);
  auto* set = dynamic_cast<Object_Hierarchy_Alternate_Shape_Set_Chunk*>(file.FindChild("OBHALTSH"));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->set_number, 1);
  ASSERT_EQ(set->replaced_shapes.size(), 1u);
  EXPECT_EQ(set->replaced_shapes[0].section_name, "head");
  EXPECT_EQ(set->replaced_shapes[0].replacing_object_name, "helmet");
  auto* collection = dynamic_cast<Hierarchy_Shape_Set_Collection_Chunk*>(file.FindChild("HSETCOLL"));
  ASSERT_NE(collection, nullptr);
  EXPECT_EQ(collection->collection_number, 1);
  // With the first slot skin's set.
  EXPECT_EQ(collection->set_numbers, (std::vector<int32_t>{1, 2}));
  List<Object_Chunk*> objects;
  file.ListObjects(objects);
  bool helmet = false;
  for (int i = 0; i < objects.Count(); ++i) helmet |= std::string(objects.At(i)->record.name) == "helmet";
  EXPECT_TRUE(helmet) << "the replacement shape's object";
}

}  // namespace
