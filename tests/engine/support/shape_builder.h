#pragma once
// Shapes built in memory for engine tests: a general builder (points and
// polygons, texture and shape animation) and the common fixtures (a box
// room, a wall quad, a two-sided quad, a sprite, a morph pair). A TestShape
// owns every array its shapeheader points into and is never moved, so hand
// out header() freely for as long as the TestShape lives.
#include <memory>
#include <string>
#include <vector>

#include "engine/clip.h"
#include "engine/shapeanim.h"

namespace engine_test {

struct PolygonSpec {
  int32_t type = PolygonType_Untextured;
  std::vector<int32_t> vertices;  // three or four point indices
  int32_t flags = 0;
  int32_t colour = 0;
  // Whole-texel u, v pairs, one per vertex. Given, they become a texture
  // table entry and the colour word's high half names it.
  std::vector<int32_t> uvs;
};

struct TxFrameSpec {
  int32_t image = 0;         // a plain frame's image word
  std::vector<int32_t> uvs;  // 16.16 pairs (a sprite view keeps its x, y behind them)
  int32_t numUVs = -1;       // -1: uvs.size() / 2
  std::vector<int32_t> viewImages;          // sprite shapes: one per view
  std::vector<std::vector<int32_t>> viewUVs;
  Angle rotation = 0;
  Fixed rotationCentreU = 0, rotationCentreV = 0;
  Fixed scale = ONE_FIXED;
  Fixed scaleCentreU = 0, scaleCentreV = 0;
};

// A frame of one image and its pairs; a frame of one image and pair list per view.
TxFrameSpec PlainFrame(int32_t image, std::vector<int32_t> uvs = {}, int32_t numUVs = -1);
TxFrameSpec ViewFrame(std::vector<int32_t> images, std::vector<std::vector<int32_t>> uvs);

struct TxSequenceSpec {
  int32_t flags = TxAnimFlag_Running;
  std::vector<TxFrameSpec> frames;
  Fixed position = 0;
  Fixed speed = ONE_FIXED;
  int32_t numViews = 0;
  int32_t elevationShift = 11;
  int32_t azimuthShift = 12;
};

// Frames of points; each frame shows the shape's polygons on those points.
using AnimSequenceSpec = std::vector<std::vector<Vector>>;

class TestShape {
 public:
  // Normals come from each polygon's first three points; radius and
  // extents from the points.
  TestShape(std::vector<Vector> points, std::vector<PolygonSpec> polygons, int32_t flags = 0);
  TestShape(const TestShape&) = delete;
  TestShape& operator=(const TestShape&) = delete;

  shapeheader* header() { return &header_; }
  PolygonItem* item(int polygon) { return header_.Items[polygon]; }

  void SetTextureNames(const std::vector<std::string>& names);
  void SetVertexColours(std::vector<uint32_t> colours);
  // One Fixed unit normal per point.
  void SetVertexNormals(std::vector<Vector> normals);
  // Gives a polygon a texture-animation header in a new texture table entry.
  TxAnimHeader* AnimateTexture(int polygon, const std::vector<TxSequenceSpec>& sequences);
  // Gives the shape a sequence table; the current points and normals become
  // the first frame's.
  ShapeAnimHeader* AnimateShape(const std::vector<AnimSequenceSpec>& sequences);
  // The shape in the first empty slot from 14 up (the list grows when
  // full); answers the slot.
  int PlaceInShapeList();

  // Keeps values alive as long as the shape; answers stable storage.
  template <class T>
  T* Keep(std::vector<T> values) {
    auto kept = std::make_shared<std::vector<T>>(std::move(values));
    kept_.push_back(kept);
    return kept->data();
  }

 private:
  shapeheader header_{};
  Vector* points_ = nullptr;
  Vector* normals_ = nullptr;
  std::vector<void*> uvTables_;
  ShapeInstruction instructions_[6] = {};
  std::vector<std::shared_ptr<void>> kept_;
};

// A room seen from inside: floor at y 0, ceiling at -height, x and z from
// -half to +half; six untextured quads facing in (floor, ceiling, -z, +x,
// +z, -x).
std::unique_ptr<TestShape> BoxRoom(int32_t halfWidth, int32_t height, int32_t halfDepth);
// A quad in the plane z = 0 facing -z: x from -half to +half, y from 0 up to
// -height; textured (type 22) with whole-texel coordinates 0..63, image
// word 0.
std::unique_ptr<TestShape> WallQuad(int32_t halfWidth, int32_t height);
// The same quad, never back-face tested.
std::unique_ptr<TestShape> TwoSidedQuad(int32_t halfWidth, int32_t height);
// A sprite: four points (x -half..+half, y -height..0, z 0), one animated
// quad (type 21) with the given sequences; flags 0x400 | 0x8000, and 0x10000
// when the sequences have views.
std::unique_ptr<TestShape> SpriteShape(int32_t halfWidth, int32_t height, const std::vector<TxSequenceSpec>& sequences);

// Two shapes of one topology and a morph control blending them, both in the
// shape list; attach control to a display block.
struct TestMorph {
  std::unique_ptr<TestShape> first, second;
  int firstSlot = -1, secondSlot = -1;
  MorphFrame frame{};
  MorphFrameTable table{};
  MorphHeader morphHeader{};
  MorphControl control{};
};
// A quad whose points move from firstPoints to secondPoints; weight as given.
std::unique_ptr<TestMorph> MorphPair(const std::vector<Vector>& firstPoints, const std::vector<Vector>& secondPoints,
                                     uint16_t weight);

}  // namespace engine_test
