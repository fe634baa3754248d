/*
 * Turns vectors of points and polygon specs into the linked raw arrays the engine reads. Arrays
 * passed through Keep live in storage the shape holds, so pointers to them stay good until it is
 * destroyed. The texture table is a growing member instead, and its address must be written to the
 * header again after an addition. The constructor fills the header, the setters and animation
 * calls amend it, and placing the shape in the list hands out its address.
 */
#include "shape_builder.h"

#include <algorithm>
#include <cmath>

#include "engine/shapelist.h"

namespace engine_test {

// Radius and box of a set of points.
template <class Record>
static void TakeExtents(Record& r, const std::vector<Vector>& points) {
  int64_t far = 0;
  // Without points the box stays inverted like this and the radius is 0.
  r.MaxX = r.MaxY = r.MaxZ = INT32_MIN;
  r.MinX = r.MinY = r.MinZ = INT32_MAX;
  for (const Vector& p : points) {
    r.MaxX = std::max(r.MaxX, p.x), r.MinX = std::min(r.MinX, p.x);
    r.MaxY = std::max(r.MaxY, p.y), r.MinY = std::min(r.MinY, p.y);
    r.MaxZ = std::max(r.MaxZ, p.z), r.MinZ = std::min(r.MinZ, p.z);
    // Squared in 64 bits, since a coordinate of 46341 already overflows 32.
    far = std::max(far, int64_t(p.x) * p.x + int64_t(p.y) * p.y + int64_t(p.z) * p.z);
  }
  // Measured from the origin, not the box's centre, and rounded up so no point falls outside: (3,
  // 4, 1) gives the root of 26, about 5.1, hence 6.
  r.Radius = int32_t(std::ceil(std::sqrt(double(far))));
}

TestShape::TestShape(std::vector<Vector> points, std::vector<PolygonSpec> polygons, int32_t flags) {
  std::vector<Vector> normals;
  std::vector<PolygonItem> items;
  for (size_t k = 0; k < polygons.size(); ++k) {
    const PolygonSpec& poly = polygons[k];
    // The second value is the normal's offset in ints, three to a vector, so polygon 2 gets 6.
    // Vertex slots left unused stay -1: a quad fills four of the five and the last one ends its
    // list.
    PolygonItem item = {poly.type, int32_t(3 * k), poly.flags, poly.colour, {-1, -1, -1, -1, -1}};
    std::copy(poly.vertices.begin(), poly.vertices.end(), item.Vertices);
    if (!poly.uvs.empty()) {
      // Must precede the push, while the size is still the new entry's index: with one table
      // present, colour 5 becomes 0x10005.
      item.Colour = int32_t(uvTables_.size() << 16) | (poly.colour & 0xFFFF);
      uvTables_.push_back(Keep(poly.uvs));
    }
    Vector normal;
    Vector_PlaneNormal(&points[poly.vertices[0]], &points[poly.vertices[1]], &points[poly.vertices[2]], &normal);
    normals.push_back(normal);
    items.push_back(item);
  }
  // Stored first because Keep copies the items; the pointers must lead to the kept ones.
  PolygonItem* itemStore = Keep(items);
  std::vector<PolygonItem*> itemPointers;
  for (size_t k = 0; k < items.size(); ++k) itemPointers.push_back(&itemStore[k]);

  TakeExtents(header_, points);
  header_.NumPoints = int32_t(points.size());
  header_.NumItems = int32_t(polygons.size());
  header_.Flags = flags;
  // The move empties points, so everything that reads them comes earlier.
  points_ = Keep(std::move(points));
  normals_ = Keep(std::move(normals));
  // The header and the instructions take the address of the member, not of the array, so changing
  // points_ later switches them all to the new points.
  header_.Points = &points_;
  header_.Items = Keep(itemPointers);
  header_.Normals = &normals_;
  header_.UVTables = uvTables_.empty() ? nullptr : uvTables_.data();
  instructions_[0] = {0, header_.NumPoints, &points_};
  instructions_[1] = {2, header_.NumItems, &normals_};
  instructions_[2] = {1, header_.NumPoints, &points_};
  instructions_[3] = {3, header_.NumPoints, nullptr};
  instructions_[4] = {4, header_.NumItems, header_.Items};
  instructions_[5] = {7, 0, nullptr};
  header_.Instructions = instructions_;
}

void TestShape::SetTextureNames(const std::vector<std::string>& names) {
  std::vector<char*> pointers;
  // The extra one takes in the string's terminator.
  for (const std::string& name : names) pointers.push_back(Keep(std::vector<char>(name.c_str(), name.c_str() + name.size() + 1)));
  pointers.push_back(nullptr);
  header_.TextureNames = Keep(pointers);
}

void TestShape::SetVertexColours(std::vector<uint32_t> colours) { header_.VertexColours = Keep(std::move(colours)); }

void TestShape::SetVertexNormals(std::vector<Vector> normals) {
  // The header wants a pointer to an array pointer, so a list of one pointer is kept as well.
  header_.VertexNormals = Keep(std::vector<Vector*>{Keep(std::move(normals))});
}

// Works upwards from frames to sequences to the header, as each level stores the kept address of
// the one below. The header returned is the one in the texture table, not a copy.
TxAnimHeader* TestShape::AnimateTexture(int polygon, const std::vector<TxSequenceSpec>& sequences) {
  std::vector<TxAnimSequence*> sequencePointers;
  for (const TxSequenceSpec& s : sequences) {
    std::vector<TxAnimFrame> frames;
    for (const TxFrameSpec& f : s.frames) {
      TxAnimFrame frame{};
      frame.Scale = f.scale;
      frame.ScaleCentreU = f.scaleCentreU;
      frame.ScaleCentreV = f.scaleCentreV;
      frame.Rotation = f.rotation;
      frame.RotationCentreU = f.rotationCentreU;
      frame.RotationCentreV = f.rotationCentreV;
      if (!f.viewUVs.empty()) {
        std::vector<int32_t*> views;
        for (const std::vector<int32_t>& uvs : f.viewUVs) views.push_back(Keep(uvs));
        frame.ViewUVs = Keep(views);
        frame.ViewImages = Keep(f.viewImages);
        // Counts four pairs by default, whatever the length of the view lists.
        frame.NumUVs = f.numUVs < 0 ? 4 : f.numUVs;
      } else {
        frame.UVs = f.uvs.empty() ? nullptr : Keep(f.uvs);
        frame.Image = f.image;
        frame.NumUVs = f.numUVs < 0 ? int32_t(f.uvs.size() / 2) : f.numUVs;
      }
      frames.push_back(frame);
    }
    const int32_t count = int32_t(frames.size());
    // The frame count goes in twice, plain and as 16.16: 3 frames give 3 and 196608.
    TxAnimSequence sequence = {s.flags,     0,           count, Keep(frames),     s.position,      count << 16,
                               s.speed,     0,           s.numViews, s.elevationShift, s.azimuthShift};
    sequencePointers.push_back(Keep(std::vector<TxAnimSequence>{sequence}));
  }
  TxAnimHeader header = {0, int32_t(sequencePointers.size()), Keep(sequencePointers)};
  TxAnimHeader* kept = Keep(std::vector<TxAnimHeader>{header});
  PolygonItem* it = item(polygon);
  it->PolyFlags |= PolyFlag_TxAnim;
  // Only the high half changes, so a table entry made from the polygon's own uvs is kept but no
  // longer named by it.
  it->Colour = int32_t(uvTables_.size() << 16) | (it->Colour & 0xFFFF);
  uvTables_.push_back(kept);
  // The push may have moved the table.
  header_.UVTables = uvTables_.data();
  header_.Flags |= ShapeFlag_TxAnims;
  return kept;
}

ShapeAnimHeader* TestShape::AnimateShape(const std::vector<AnimSequenceSpec>& sequences) {
  std::vector<ShapeAnimSequence> records;
  Vector* firstPoints = nullptr;
  for (const AnimSequenceSpec& seq : sequences) {
    ShapeAnimSequence record{};
    std::vector<ShapeAnimFrame> frames;
    std::vector<Vector> all;
    for (const std::vector<Vector>& points : seq) {
      // Each frame shares the shape's existing normals, which are not worked out again for the
      // moved points. The header's point count is not updated either, so a frame needs as many
      // points as the shape was built with.
      frames.push_back({Keep(points), normals_});
      if (!firstPoints) firstPoints = frames.back().Points;
      all.insert(all.end(), points.begin(), points.end());
    }
    // One box and radius cover all frames of the sequence.
    if (!all.empty()) TakeExtents(record, all);
    record.FrameCount = int32_t(frames.size());
    record.Frames = frames.empty() ? nullptr : Keep(frames);
    records.push_back(record);
  }
  if (firstPoints) points_ = firstPoints;
  ShapeAnimHeader table = {int32_t(records.size()), Keep(records), 1};
  header_.AnimSequences = Keep(std::vector<ShapeAnimHeader>{table});
  return header_.AnimSequences;
}

int TestShape::PlaceInShapeList() {
  ShapeList_Init();
  int slot = ShapeListBuiltInSlots;
  for (;; ++slot) {
    // Growing comes before the read, so a full list is never indexed past its end.
    if (slot == MainShapeListCapacity) ShapeList_Grow();
    if (!MainShapeList[slot]) break;
  }
  // The list gets a bare pointer, so the shape must outlive its use there.
  MainShapeList[slot] = &header_;
  return slot;
}

TxFrameSpec PlainFrame(int32_t image, std::vector<int32_t> uvs, int32_t numUVs) {
  TxFrameSpec f;
  f.image = image;
  f.uvs = std::move(uvs);
  f.numUVs = numUVs;
  return f;
}

TxFrameSpec ViewFrame(std::vector<int32_t> images, std::vector<std::vector<int32_t>> uvs) {
  TxFrameSpec f;
  f.viewImages = std::move(images);
  f.viewUVs = std::move(uvs);
  return f;
}

// ---- fixtures -----------------------------------------------------------------------

std::unique_ptr<TestShape> BoxRoom(int32_t w, int32_t h, int32_t d) {
  std::vector<Vector> points = {{-w, 0, -d},  {w, 0, -d},  {w, 0, d},  {-w, 0, d},
                                {-w, -h, -d}, {w, -h, -d}, {w, -h, d}, {-w, -h, d}};
  // Each quad wound so that its normal points into the room.
  std::vector<std::vector<int32_t>> faces = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1},
                                             {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
  std::vector<PolygonSpec> polygons;
  for (const auto& f : faces) polygons.push_back({PolygonType_Untextured, f, 0, 0x808080, {}});
  return std::make_unique<TestShape>(points, polygons);
}

static std::unique_ptr<TestShape> Quad(int32_t w, int32_t h, int32_t flags) {
  std::vector<Vector> points = {{-w, 0, 0}, {w, 0, 0}, {w, -h, 0}, {-w, -h, 0}};
  PolygonSpec quad = {PolygonType_Textured, {0, 1, 2, 3}, flags, 0, {0, 63, 63, 63, 63, 0, 0, 0}};
  return std::make_unique<TestShape>(points, std::vector<PolygonSpec>{quad});
}

std::unique_ptr<TestShape> WallQuad(int32_t halfWidth, int32_t height) { return Quad(halfWidth, height, 0); }

std::unique_ptr<TestShape> TwoSidedQuad(int32_t halfWidth, int32_t height) {
  return Quad(halfWidth, height, PolyFlag_NoBackFace);
}

std::unique_ptr<TestShape> SpriteShape(int32_t w, int32_t h, const std::vector<TxSequenceSpec>& sequences) {
  std::vector<Vector> points = {{w, -h, 0}, {w, 0, 0}, {-w, 0, 0}, {-w, -h, 0}};
  // One sequence with views is enough to flag the whole shape.
  bool views = std::any_of(sequences.begin(), sequences.end(), [](const TxSequenceSpec& s) { return s.numViews > 0; });
  PolygonSpec quad = {21, {0, 1, 2, 3}, PolyFlag_NoBackFace | 0x4, 0, {}};
  auto shape = std::make_unique<TestShape>(points, std::vector<PolygonSpec>{quad},
                                           ShapeFlag_NoBackFace | ShapeFlag_FitSprite | (views ? ShapeFlag_SpriteViews : 0));
  shape->AnimateTexture(0, sequences);
  return shape;
}

std::unique_ptr<TestMorph> MorphPair(const std::vector<Vector>& firstPoints, const std::vector<Vector>& secondPoints,
                                     uint16_t weight) {
  // The control, header, table and frame point to one another inside this heap object, so their
  // addresses hold when the returned pointer is moved. Both shapes use the quad's indices 0 to 3,
  // so each point list needs at least four points.
  auto morph = std::make_unique<TestMorph>();
  const std::vector<PolygonSpec> quad = {{PolygonType_Untextured, {0, 1, 2, 3}, 0, 0x808080, {}}};
  morph->first = std::make_unique<TestShape>(firstPoints, quad);
  morph->second = std::make_unique<TestShape>(secondPoints, quad);
  morph->firstSlot = morph->first->PlaceInShapeList();
  morph->secondSlot = morph->second->PlaceInShapeList();
  // Holds slot numbers, so both shapes must be placed first.
  morph->frame = {morph->firstSlot, morph->secondSlot};
  morph->table = {1, ONE_FIXED, &morph->frame};
  morph->morphHeader = {0, {0, 0}, &morph->table};
  morph->control = {weight, 0, &morph->morphHeader};
  return morph;
}

}  // namespace engine_test
