// The engine's per-frame work on the temple: its three rooms at the demo
// kit's sizes plus 100 box objects in the hall. One frame here is the
// visibility pass, then every polygon of every drawn room and object
// transformed, classified and (when it crosses a plane) clipped against a
// fixed view. The target for these stages is 0.25 ms a frame.
//
// The lit frame adds what follows: each room lit by its own lamp and the
// boxes by all three, the object light lists, vertex lighting with the
// per-object cache and emission of every polygon to a counting emitter.
// The target with the earlier stages is 0.75 ms a frame.
//
// The player's view frame is the whole RenderPlayerView on that temple: the
// camera, visibility, lights, the render list, the rooms sorted farthest
// first and every room and object drawn through the pipeline into a
// counting emitter. The target is 1 ms a frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/draworder.h"
#include "engine/emit.h"
#include "engine/lights.h"
#include "engine/module.h"
#include "engine/shapelist.h"
#include "engine/vertexlight.h"
#include "engine/view.h"
#include "kez/player.h"
#include "platform/gl_setup.h"
#include "platform/render_world.h"
#include "platform/window.h"
#include "temple_rooms.h"

namespace {

// An axis-aligned box of six quads, facing in (rooms) or out (objects).
struct BoxShape {
  std::vector<Vector> points;
  std::vector<Vector> normals;
  std::vector<PolygonItem> items;
  std::vector<PolygonItem*> itemPtrs;
  std::vector<Vector> vertexNormals;
  Vector* pointArray = nullptr;
  Vector* normalArray = nullptr;
  Vector* vertexNormalArray = nullptr;
  shapeheader header{};

  BoxShape(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY, int32_t minZ, int32_t maxZ, bool inward) {
    // Corner normals along the diagonals (37837 = 65536 / sqrt 3), out or in.
    const int32_t d = inward ? -37837 : 37837;
    for (int i = 0; i < 8; ++i) {
      points.push_back({i & 1 ? maxX : minX, i & 2 ? maxY : minY, i & 4 ? maxZ : minZ});
      vertexNormals.push_back({i & 1 ? d : -d, i & 2 ? d : -d, i & 4 ? d : -d});
    }
    // Faces as (corner indices, outward normal).
    const struct {
      int v[4];
      Vector n;
    } faces[] = {{{0, 1, 3, 2}, {0, 0, -ONE_FIXED}}, {{4, 6, 7, 5}, {0, 0, ONE_FIXED}},
                 {{0, 2, 6, 4}, {-ONE_FIXED, 0, 0}}, {{1, 5, 7, 3}, {ONE_FIXED, 0, 0}},
                 {{0, 4, 5, 1}, {0, -ONE_FIXED, 0}}, {{2, 3, 7, 6}, {0, ONE_FIXED, 0}}};
    for (const auto& f : faces) {
      PolygonItem item{};
      item.PolyType = PolygonType_Untextured;
      item.NormalOffset = int32_t(normals.size() * 3);
      for (int k = 0; k < 4; ++k) item.Vertices[k] = inward ? f.v[3 - k] : f.v[k];
      item.Vertices[4] = -1;
      items.push_back(item);
      normals.push_back(inward ? Vector{-f.n.x, -f.n.y, -f.n.z} : f.n);
    }
    for (PolygonItem& item : items) itemPtrs.push_back(&item);
    pointArray = points.data();
    normalArray = normals.data();
    vertexNormalArray = vertexNormals.data();
    header.VertexNormals = &vertexNormalArray;
    header.NumPoints = 8;
    header.NumItems = 6;
    header.Points = &pointArray;
    header.Items = itemPtrs.data();
    header.Normals = &normalArray;
    header.Radius = (maxX - minX + maxY - minY + maxZ - minZ) / 2;
  }
};

// The temple's three rooms in a row along x, each seeing the other two;
// their shapes go into the shape list from firstSlot, or stay out of it
// (slot -1: the map blocks name no shape).
struct TempleRooms {
  struct Size {
    const char* name;
    int32_t width, height, depth;
  };
  static constexpr Size Sizes[3] = {{"entr", 4000, 3000, 4000}, {"hall", 6000, 4000, 6000}, {"shri", 4000, 5000, 4000}};
  std::vector<std::unique_ptr<BoxShape>> roomShapes;
  Module modules[3]{};
  MapBlock maps[3]{};
  VModuleEntry lists[3][3]{};
  Module* moduleList[4]{};
  ModuleMapHeader header{};
  ModuleMapHeader* headers[2]{};

  explicit TempleRooms(int firstSlot) {
    int32_t x = 0;
    for (int i = 0; i < 3; ++i) {
      const Size& r = Sizes[i];
      if (i) x += Sizes[i - 1].width / 2 + r.width / 2;
      const int32_t hw = r.width / 2, hd = r.depth / 2;
      roomShapes.push_back(std::make_unique<BoxShape>(-hw, hw, -r.height, 0, -hd, hd, true));
      Module& m = modules[i];
      std::memcpy(m.Label, r.name, 4);
      m.Index = i;
      m.WorldPosition = {x, 0, 0};
      m.MaxX = hw, m.MinX = -hw, m.MaxY = 0, m.MinY = -r.height, m.MaxZ = hd, m.MinZ = -hd;
      maps[i].Position = m.WorldPosition;
      maps[i].ShapeIndex = firstSlot < 0 ? -1 : firstSlot + i;
      if (firstSlot >= 0) MainShapeList[firstSlot + i] = &roomShapes.back()->header;
      m.Map = &maps[i];
      moduleList[i] = &m;
      // Every room sees the other two.
      int e = 0;
      for (int k = 0; k < 3; ++k)
        if (k != i) lists[i][e++].Mod = &modules[k];
      lists[i][2].Type = VModuleEntry_End;
      m.VisibilityList = lists[i];
    }
    header.List = moduleList;
    headers[0] = &header;
    ModuleMapHeaders = headers;
    CurrentModuleMap = 0;
    LinkModuleVisibilityLists();
    GetModuleVisArrays();
  }
};

struct Temple {
  std::unique_ptr<TempleRooms> rooms;
  std::unique_ptr<BoxShape> boxShape;
  std::vector<DisplayBlock> boxes;
  DisplayBlock roomBlocks[3]{};
  ViewDescriptorBlock view{};

  Temple() {
    InitialiseRenderer();
    rooms = std::make_unique<TempleRooms>(-1);
    const Module* modules = rooms->modules;
    boxShape = std::make_unique<BoxShape>(-100, 100, -200, 0, -100, 100, false);
    boxes.resize(100);
    for (int i = 0; i < 100; ++i) {
      DisplayBlock& b = boxes[i];
      b.Position = {modules[1].WorldPosition.x - 2500 + (i % 10) * 550, 0, -2500 + (i / 10) * 550};
      b.Orientation = Matrix{ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
      b.ShapeHeader = &boxShape->header;
    }
    // A lamp in each room, on a display block of its own.
    for (int i = 0; i < 3; ++i) {
      DisplayBlock* lamp = DisplayBlock_Alloc();
      lamp->Position = {modules[i].WorldPosition.x, -TempleRooms::Sizes[i].height + 500, 0};
      LightBlock* l = Light_AttachToDisplayBlock(lamp, nullptr);
      l->Brightness = ONE_FIXED, l->Range = 9000, l->Red = 0xFF00, l->Green = 0xE000, l->Blue = 0xC000;
      DisplayBlock_UpdateLights(lamp);
      roomBlocks[i].Position = modules[i].WorldPosition;
      roomBlocks[i].Orientation = Matrix{ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
      roomBlocks[i].ShapeHeader = &rooms->roomShapes[i]->header;
    }
    // Standing in the entrance, looking along +x into the hall.
    view.ViewPosition = {-1000, -1700, 0};
    view.ViewMatrix = Matrix{0, 0, ONE_FIXED, 0, ONE_FIXED, 0, ONE_FIXED, 0, 0};
    Global_VDB_Ptr = &view;
    SetFrustumClipMode(0);
  }
};

// Transforms, classifies and clips one object's polygons; answers the
// number of polygons that reach the emitters.
int DrawShape(shapeheader* shape, const Vector& position, const ViewDescriptorBlock& view) {
  CurrentObject = {};
  CurrentObject.Shape = shape;
  CurrentObject.Points = *shape->Points;
  Vector_Sub(&view.ViewPosition, &position, &CurrentObject.ViewerLocal);
  for (int i = 0; i < shape->NumPoints; ++i) {
    Vector world = (*shape->Points)[i];
    Vector_Add(&position, &world);
    Vector_ToViewSpace(&world, &view.ViewPosition, &view.ViewMatrix, &TransformedVertices[i]);
  }
  FrustumClip.ShapeOutcodes();
  int drawn = 0;
  for (int p = 0; p < shape->NumItems; ++p) {
    const PolygonItem* item = shape->Items[p];
    const int answer = PolygonItem_Classify(item);
    if (answer == Clip_Reject) continue;
    if (answer == Clip_Inside) {
      ++drawn;
      continue;
    }
    const int n = ClipVertexCount;
    for (int k = 0; k < n; ++k) {
      const Vector& v = TransformedVertices[item->Vertices[k]];
      ClipInputBuffer[k] = ClipVertex{v.x, v.y, v.z, 0, 0, 255, 255, 255, 255, 0, 0, 0};
    }
    drawn += ClipPolygon_Chain(false);
  }
  return drawn;
}

void BM_TempleFrame(benchmark::State& state) {
  static Temple temple;
  int drawn = 0;
  for (auto _ : state) {
    UpdateModuleVisibility();
    drawn = 0;
    for (int i = 0; i < 3; ++i)
      if (ModuleVisibility[i] == ModuleVis_Visible) {
        Vector origin = temple.rooms->modules[i].WorldPosition;
        drawn += DrawShape(&temple.rooms->roomShapes[i]->header, origin, temple.view);
      }
    for (DisplayBlock& b : temple.boxes) drawn += DrawShape(b.ShapeHeader, b.Position, temple.view);
    benchmark::DoNotOptimize(drawn);
  }
  state.counters["polygons_drawn"] = drawn;
}
BENCHMARK(BM_TempleFrame)->Unit(benchmark::kMicrosecond);

int EmittedPolygons = 0;
void CountPolygon(const PolygonItem*, const ClipVertex*, int, int) { ++EmittedPolygons; }

// One object through the whole pipeline: light list, transform, lighting,
// classification, clipping and emission.
void DrawLit(DisplayBlock& block, ViewDescriptorBlock& view) {
  shapeheader* shape = block.ShapeHeader;
  ShapePipeline_SetupObject(&block, shape, &view);
  Light_CollectForObject(&block);
  for (int i = 0; i < shape->NumPoints; ++i) {
    Vector world = (*shape->Points)[i];
    Vector_Add(&block.Position, &world);
    Vector_ToViewSpace(&world, &view.ViewPosition, &view.ViewMatrix, &TransformedVertices[i]);
  }
  OutputShapePolygons(shape);
}

void BM_TempleFrameLit(benchmark::State& state) {
  static Temple temple;
  RenderWorld.Render_GouraudPolygon = CountPolygon;
  RenderWorld.Render_GouraudTexturedPolygon = CountPolygon;
  CurrentVertexLight = VertexLight_Standard;
  for (auto _ : state) {
    EmittedPolygons = 0;
    UpdateModuleVisibility();
    TranslucentList_Clear();
    for (int i = 0; i < 3; ++i)
      if (ModuleVisibility[i] == ModuleVis_Visible) DrawLit(temple.roomBlocks[i], temple.view);
    for (DisplayBlock& b : temple.boxes) DrawLit(b, temple.view);
    benchmark::DoNotOptimize(EmittedPolygons);
  }
  state.counters["polygons_emitted"] = EmittedPolygons;
  RenderWorld_ResetEmitters();
}
BENCHMARK(BM_TempleFrameLit)->Unit(benchmark::kMicrosecond);

// The temple as the level loader leaves it: rooms and boxes in the shape
// list, the rooms' blocks made by the visibility pass, 100 boxes in the hall
// and the player standing in the entrance looking into it.
struct TempleLevel {
  std::unique_ptr<TempleRooms> rooms;
  std::unique_ptr<BoxShape> boxShape;
  PlayerStatus status{};

  TempleLevel() {
    InitialiseRenderer();
    GL_LoadEntryPoints(0);
    Platform_SetScreenSize(640, 480, 640, 480);
    ShapeList_Reset();
    ShapeList_Init();
    rooms = std::make_unique<TempleRooms>(ShapeListBuiltInSlots);
    const Module* modules = rooms->modules;
    boxShape = std::make_unique<BoxShape>(-100, 100, -200, 0, -100, 100, false);
    const int boxSlot = ShapeListBuiltInSlots + 3;
    MainShapeList[boxSlot] = &boxShape->header;
    for (int i = 0; i < 100; ++i) {
      DisplayBlock* b = DisplayBlock_Alloc();
      b->ShapeIndex = boxSlot;
      DisplayBlock_AttachShape(b);
      b->Position = {modules[1].WorldPosition.x - 2500 + (i % 10) * 550, 0, -2500 + (i / 10) * 550};
      b->Orientation = Matrix{ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
    }
    for (int i = 0; i < 3; ++i) {
      DisplayBlock* lamp = DisplayBlock_Alloc();
      lamp->Flags = DBFlag_NotDrawn;
      lamp->Position = {modules[i].WorldPosition.x, -TempleRooms::Sizes[i].height + 500, 0};
      LightBlock* l = Light_AttachToDisplayBlock(lamp, nullptr);
      l->Brightness = ONE_FIXED, l->Range = 9000, l->Red = 0xFF00, l->Green = 0xE000, l->Blue = 0xC000;
    }
    DisplayBlock* player = kez_bench::StandPlayer(status);
    player->Position = {-1000, 0, 0};
    player->Orientation = Matrix{0, 0, -ONE_FIXED, 0, ONE_FIXED, 0, ONE_FIXED, 0, 0};  // looking along +x
  }
};

void BM_TemplePlayerView(benchmark::State& state) {
  static TempleLevel level;
  RenderWorld.Render_GouraudPolygon = CountPolygon;
  RenderWorld.Render_GouraudTexturedPolygon = CountPolygon;
  for (auto _ : state) {
    EmittedPolygons = 0;
    RenderPlayerView();
    benchmark::DoNotOptimize(EmittedPolygons);
  }
  state.counters["polygons_emitted"] = EmittedPolygons;
  state.counters["rooms_drawn"] = NumSortedModules;
  state.counters["objects_listed"] = NumObjectEntries;
  RenderWorld_ResetEmitters();
}
BENCHMARK(BM_TemplePlayerView)->Unit(benchmark::kMicrosecond);

}  // namespace
