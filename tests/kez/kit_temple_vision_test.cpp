// The kit's marine standing by the back wall of the temple's entrance,
// drawn through the recording emitter in heat vision, in each of the
// hunter's highlight modes and cloaked: the heat sources in the colour of
// their distance from the heat points and everything else (the wall
// included) in the cold colour, the highlight and the shimmer centred on
// the model, every visible polygon emitted once and none behind the viewer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../engine/support/recording_emitter.h"
#include "chunkfile/chunkfile.h"
#include "engine/dblocks.h"
#include "engine/draworder.h"
#include "engine/emit.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "npc/bh_marin.h"
#include "npc/bh_vorr.h"
#include "kez/hmodel.h"
#include "kez/input_requests.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "platform/frametimer.h"
#include "platform/render_world.h"
#include "platform/window.h"
#include "support/kit_temple_fixture.h"
#include "support/model_fixture.h"
#include "test_support.h"
#include "win95/trig_tables.h"
#include "fixed_values.h"

using namespace kez_test;
using engine_test::Emitted;
using engine_test::Emitter;
using engine_test::RecordingEmitter;

namespace {

using kez_test::Identity;

// The fourth flag word of the block each shape polygon was drawn for, in
// the order of the calls: the emitters are wrapped around the recorder's.
std::vector<uint32_t> CallFlags4;
WorldEmitters VisionRecorder;

template <auto Member>
void Noting(const PolygonItem* item, const ClipVertex* vertices, int count, int mode) {
  CallFlags4.push_back(CurrentObject.Block ? CurrentObject.Block->Flags4 : 0);
  (VisionRecorder.*Member)(item, vertices, count, mode);
}

bool IsShapePolygon(const Emitted& e) {
  return e.emitter == Emitter::GouraudTextured || e.emitter == Emitter::Gouraud || e.emitter == Emitter::Cloaked ||
         e.emitter == Emitter::FlatColour;
}

int64_t SineSquared(int32_t angle) {
  const int64_t s = SineTable[angle & 4095];
  return s * s / 65536;
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The heat ramp at a point: by its distance from the nearest heat point.
Rgb HeatColour(const ClipVertex& v, bool source) {
  int64_t h = 65536;
  if (source) {
    h = 100000;
    for (int i = 0; i < NumHeatPoints; ++i) {
      Vector d{v.X - HeatPoints[i].x, v.Y - HeatPoints[i].y, v.Z - HeatPoints[i].z};
      h = std::min<int64_t>(h, 64LL * Vector_ApproxLength(&d));
    }
    h = std::min<int64_t>(h + (SineTable[ElapsedTimeUnits & 4095] >> 3), 65536);
  }
  const int e = int(h * h / 65536 * 1275 / 65536);
  if (e < 256) return {255, e, 0};
  if (e < 511) return {(254 - e) & 255, 255, 0};
  if (e < 766) return {0, 255, (e + 2) & 255};
  if (e < 1021) return {0, (252 - e) & 255, 255};
  return {0, 0, 255 - (e - 1020) / 2};
}
constexpr Rgb Cold{0, 0, 128};

class KitMarineInTheTemple : public KitTempleTest<> {
 protected:
  void SetUp() override {
    KitTempleTest::SetUp();
    saved_ = ScreenGeometry;
    Platform_SetScreenSize(640, 480, 640, 480);
    InitialiseVDBs();
    vdb_ = Vdb_Alloc();
    ASSERT_NE(vdb_, nullptr);
    Vdb_Setup(vdb_, VdbFlag_ScreenWindow, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    vdb_->ViewMatrix = Identity;
    // In the entrance (x -2000..2000, z -2000..2000, floor y 0), looking at
    // its back wall: the walls, floor and ceiling reach behind the view.
    vdb_->ViewPosition = {1000, -900, -1200};
    Global_VDB_Ptr = vdb_;
    View_BuildTransform();

    const std::string bytes = ReadFile(KitData() + "/kez_huds/hnpcmarine.lof");
    File_Chunk file(bytes.data(), bytes.size());
    ASSERT_EQ(file.error_code, 0);
    ASSERT_EQ(LoadHierarchyFileChunk(&file), 1);
    HModelSectionTemplate* root = GetHierarchyByName("hnpcmarine", "marine with assault rifle");
    ASSERT_NE(root, nullptr);
    model_ = std::make_unique<AttachedModel>(root);
    HModel_SetSequence(&model_->controller, 5, 0, 65536);

    // The marine a little before the back wall, in view.
    marine_ = DisplayBlock_Alloc();
    marine_->Orientation = Identity;
    marine_->Position = {1000, 0, 1500};
    marine_->Radius = 900;
    marine_->HModel = &model_->controller;
    marine_->Strategy = &object_;
    marine_->ViewPosition = marine_->Position;
    TransformPointToView(&marine_->ViewPosition);

    Module* entrance = Named("entrance");
    ASSERT_NE(entrance, nullptr);
    ASSERT_NE(entrance->Map, nullptr);
    wall_ = DisplayBlock_Alloc();
    wall_->ShapeIndex = entrance->Map->ShapeIndex;
    wall_->Position = entrance->WorldPosition;
    wall_->Orientation = Identity;
    wall_->OwnerModule = entrance;
    wall_->ViewPosition = wall_->Position;
    TransformPointToView(&wall_->ViewPosition);
    // The images are not loaded here, so the loader left the temple's
    // textured polygons untextured (type 14); and the kit's marine is
    // untextured (19), which the highlight does not draw. Both are drawn
    // textured here, as a textured level and model are. The loader left
    // the temple's no colour (-1), which as a textured polygon would name
    // texture coordinates far past the shape's: they take its first.
    for (int i = 0; i < MainShapeListCapacity; ++i)
      if (shapeheader* shape = MainShapeList[i]; shape && shape->Items)
        for (int k = 0; k < shape->NumItems; ++k) {
          PolygonItem* item = shape->Items[k];
          if (item->PolyType == 14 && item->Colour == -1) item->Colour = 0;
          if (item->PolyType == 14 || item->PolyType == PolygonType_Untextured) item->PolyType = PolygonType_Textured;
        }
    FrameTime = 0;  // the same pose in every drawing
    ElapsedTimeUnits = 0;
  }
  void TearDown() override {
    VisionMode = 0;
    // The blocks name this fixture's object: none may outlive it.
    if (marine_) DisplayBlock_Free(marine_);
    if (wall_) DisplayBlock_Free(wall_);
    marine_ = wall_ = nullptr;
    object_.DataPtr = nullptr;
    model_.reset();
    FreeAllHierarchyStores();
    Global_VDB_Ptr = nullptr;
    InitialiseVDBs();
    ScreenGeometry = saved_;
    KitTempleTest::TearDown();
  }

  // The block drawn by itself through the recorder: its shape polygons, and
  // beside each the flags of the block it was drawn for.
  std::vector<Emitted> Draw(DisplayBlock* block, std::vector<uint32_t>* flags = nullptr) {
    RecordingEmitter rec;
    VisionRecorder = RenderWorld;
    RenderWorld.Render_GouraudTexturedPolygon = Noting<&WorldEmitters::Render_GouraudTexturedPolygon>;
    RenderWorld.Render_GouraudPolygon = Noting<&WorldEmitters::Render_GouraudPolygon>;
    RenderWorld.Render_CloakedPolygon = Noting<&WorldEmitters::Render_CloakedPolygon>;
    RenderWorld.Render_FlatColourPolygon = Noting<&WorldEmitters::Render_FlatColourPolygon>;
    CallFlags4.clear();
    ++FrameCounter;
    RenderDisplayBlock(block, vdb_);
    std::vector<Emitted> out;
    for (const Emitted& e : rec.calls())
      if (IsShapePolygon(e)) out.push_back(e);
    EXPECT_EQ(out.size(), CallFlags4.size());
    if (flags) *flags = CallFlags4;
    return out;
  }

  DisplayBlock* marine_ = nullptr;
  DisplayBlock* wall_ = nullptr;
  StrategyBlock object_{};
  ViewDescriptorBlock* vdb_ = nullptr;
  std::unique_ptr<AttachedModel> model_;
  ScreenGeometryBlock saved_{};
};

TEST_F(KitMarineInTheTemple, HeatHighlightAndCloakDrawTheModelOnceAndInFront) {
  MarineStatus android{};
  android.Android = 1;
  VorrakStatus vorrak{};
  enum Path { Normal, Heat, Highlight, Cloaked };
  struct Case {
    const char* name;
    int vision;
    int type;
    void* data;
    Fixed cloak;  // the Vorrak's cloak level
    Path path;
  };
  const Case cases[] = {
      {"normal vision", 0, 9, nullptr, 0, Normal},
      {"heat vision", 3, 9, nullptr, 0, Heat},
      {"highlight 4, an android", 4, 9, &android, 0, Highlight},
      {"highlight 5, a Vorrak", 5, 7, &vorrak, 0, Highlight},
      {"a cloaked Vorrak", 0, 7, &vorrak, 65536, Cloaked},
  };
  size_t normalCount = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VisionMode = c.vision;
    object_.BehaviourType = c.type;
    object_.DataPtr = c.data;
    vorrak.CloakLevel = c.cloak;

    const std::vector<Emitted> wall = Draw(wall_);
    std::vector<uint32_t> flags;
    const std::vector<Emitted> marine = Draw(marine_, &flags);
    ASSERT_FALSE(wall.empty());
    ASSERT_FALSE(marine.empty());

    // Nothing behind the viewer, and no polygon of the model twice.
    for (const std::vector<Emitted>* calls : {&wall, &marine})
      for (const Emitted& e : *calls)
        for (const ClipVertex& v : e.vertices) ASSERT_GT(v.Z, 0);
    std::set<std::vector<int32_t>> seen;
    for (const Emitted& e : marine) {
      std::vector<int32_t> key;
      for (const ClipVertex& v : e.vertices) key.insert(key.end(), {v.X, v.Y, v.Z});
      EXPECT_TRUE(seen.insert(key).second) << "a polygon emitted twice";
    }
    // Wholly in view, every path draws each of the model's polygons that
    // faces the viewer as one.
    if (c.path == Normal) normalCount = marine.size();
    EXPECT_EQ(marine.size(), normalCount);

    const Vector centre = marine_->ViewPosition;
    switch (c.path) {
      case Normal: break;
      case Heat: {
        // The wall, no model, is cold: lit dark blue, or the full blue of
        // vision 3 where its polygons are not lit; of the model, the heat
        // sources glow by distance and the rest is cold.
        for (const Emitted& e : wall) {
          const Rgb cold = e.item.PolyFlags & PolyFlag_NotLit ? Rgb{0, 0, 255} : Cold;
          for (const ClipVertex& v : e.vertices) EXPECT_EQ((Rgb{v.R, v.G, v.B}), cold);
        }
        ASSERT_GT(NumHeatPoints, 0);
        int sources = 0, others = 0, warm = 0;
        for (size_t i = 0; i < marine.size(); ++i) {
          EXPECT_EQ(marine[i].emitter, Emitter::FlatColour);
          const bool source = flags[i] & DBFlag4_HeatSource;
          (source ? sources : others) += 1;
          for (const ClipVertex& v : marine[i].vertices) {
            const Rgb got{v.R, v.G, v.B};
            EXPECT_EQ(got, HeatColour(v, source));
            warm += source && !(got == Cold);
          }
        }
        EXPECT_GT(sources, 0);
        EXPECT_GT(others, 0);
        EXPECT_GT(warm, 0);
        break;
      }
      case Highlight:
        for (const Emitted& e : marine) {
          EXPECT_EQ(e.emitter, Emitter::GouraudTextured);
          for (const ClipVertex& v : e.vertices) {
            const int64_t s = SineSquared((v.X + v.Y + v.Z - centre.x - centre.y - centre.z) * 8 + ElapsedTimeUnits);
            ASSERT_EQ(v.B, s * 255 / 65536);
            ASSERT_EQ(v.R, v.B / 2);
            ASSERT_EQ(v.G, v.B / 2);
          }
        }
        break;
      case Cloaked:
        for (const Emitted& e : marine) {
          EXPECT_EQ(e.emitter, Emitter::Cloaked);
          for (const ClipVertex& v : e.vertices) {
            const int32_t d = std::abs(v.X - centre.x) + std::abs(v.Y - centre.y * 4 / 3) + std::abs(v.Z - centre.z);
            const int64_t a = std::min<int64_t>(SineSquared(ElapsedTimeUnits + 8 * d), 81920 - c.cloak);
            ASSERT_EQ(v.A, a / 256);
          }
        }
        break;
    }
  }
}

}  // namespace
