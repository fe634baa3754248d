// Shape chunks: geometry read into the shape's mesh, written back from it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "chunkfile/chunkfile.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"
#include "support/level_builder.h"
#include "support/lof_builder.h"
#include "test_support.h"

using namespace lofb;

namespace {

// Gives null both when there is no ULVSHAPE child and when the child found is not a Shape_Chunk,
// so tests check the result before using it.
Shape_Chunk* FirstShape(File_Chunk& f) { return dynamic_cast<Shape_Chunk*>(f.FindChild("ULVSHAPE")); }

// Builds n point records of three int32, 12 bytes apiece: point i is (i, -i, 2i). Points(3) holds
// (0,0,0), (1,-1,2) and (2,-2,4), 36 bytes, which with the 12-byte chunk header makes the 48
// expected below.
std::string Points(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += I32(i) + I32(-i) + I32(2 * i);
  return s;
}

// Each typed geometry chunk, alone in its container, reads, keeps its
// size and writes back byte for byte.
TEST(ShapeChunks, GeometryRoundTripsWithItsSizes) {
  struct Case {
    const char* name;
    const char* parent;
    std::string chunk;
    // The expected size counts the 12-byte chunk header. For the descriptors of 3 and 4 pairs it
    // is 12 + 4 for the count + (4 + 24) + (4 + 32) = 80. Names are stored with their terminators
    // and padded to a multiple of four: "a" and "bc" take 5 bytes, so 8, while "abc" takes exactly
    // 4 and gets no padding.
    int64_t size;
  } cases[] = {
      {"header without names", "ULVSHAPE", ShapeHeader(3, 8, 6, {}), 80},
      {"header with names", "ULVSHAPE", ShapeHeader(-1, 0, 0, {"a", "bc"}), 88},
      {"header with a name filling its pad", "ULVSHAPE", ShapeHeader(0, 0, 0, {"abc"}), 84},
      {"points", "ULVSHAPE", Ck("SHPRAWVT", Points(3)), 48},
      {"no points", "SUBSHAPE", Ck("SHPRAWVT", ""), 12},
      {"point normals", "ULVSHAPE", Ck("SHPVNORM", F32(0) + F32(1) + F32(0)), 24},
      {"polygon normals", "SUBSHAPE", Ck("SHPPNORM", F32(0) + F32(0) + F32(-1)), 24},
      {"triangle and quad", "ULVSHAPE", Ck("SHPPOLYS", Poly(5, 0, 7, {0, 1, 2}) + Poly(21, 1, 8, {3, 2, 1, 0})), 84},
      {"no descriptors", "ULVSHAPE", Ck("SHPUVCRD", I32(0)), 16},
      {"descriptors of 3 and 4 pairs", "SUBSHAPE",
       Ck("SHPUVCRD", I32(2) + I32(3) + F32(0) + F32(1) + F32(1) + F32(1) + F32(1) + F32(0) + I32(4) +
                          std::string(32, '\x10')),
       80},
      {"texture names", "ULVSHAPE", Ck("SHPTEXFN", I32(2) + std::string("a\0bc\0\0\0\0", 8)), 24},
      {"texture names filling the pad", "ULVSHAPE", Ck("SHPTEXFN", I32(1) + std::string("abc\0", 4)), 20},
      {"name", "ULVSHAPE", Ck("SHPFNAME", Text("room")), 20},
      {"merge data", "SUBSHAPE", Ck("SHPMRGDT", I32(-1) + I32(0) + I32(5)), 24},
      {"sub-shape header", "SUBSHAPE", Ck("SUBSHPHD", I32(1) + I32(-1) + I32(4) + I32(2) + F32(3) + Points(2)), 56},
      {"centre holding the radius", "SUBSHAPE",
       Ck("SUBSHPHD", I32(0) + I32(2) + I32(0) + I32(0) + F32(2.5f) + Points(2)) +
           Ck("SHPCENTR", I32(1) + I32(2) + I32(3) + F32(2.5f)),
       28},
  };
  // In the last case the container holds two chunks and 28 is the size of SHPCENTR, 12 + 16. Both
  // chunks carry the radius 2.5, because a centre is written with its shape's radius and different
  // values would not come back byte for byte.
  for (const Case& c : cases) ExpectTypedRoundTrip(Plain(Ck(c.parent, c.chunk)), c.size, c.name);
}

// Two chunks of one kind: the later one's array is the mesh's, the earlier
// keeps the array it read, and the file writes back whole.
TEST(ShapeChunks, ALaterGeometryChunkOfAKindTakesTheMeshAndTheEarlierKeepsItsArray) {
  const std::string normal = F32(0) + F32(1) + F32(0);
  struct Case {
    const char* name;
    std::string first, second;
    // Adds the vector's length to a hundred times the separate count field where there is one, so
    // one number shows both. One point gives 1 + 100 = 101; an array still holding four points
    // beside a count of 1 would give 104.
    size_t (*meshCount)(const ShapeData&);
    size_t expected;
  } cases[] = {
      {"points", Ck("SHPRAWVT", Points(4)), Ck("SHPRAWVT", Points(1)),
       [](const ShapeData& s) { return s.points.size() + size_t(s.num_points) * 100; }, 101},
      {"point normals", Ck("SHPVNORM", normal + normal + normal), Ck("SHPVNORM", normal),
       [](const ShapeData& s) { return s.point_normals.size(); }, 1},
      {"polygon normals", Ck("SHPPNORM", normal + normal), Ck("SHPPNORM", normal),
       [](const ShapeData& s) { return s.poly_normals.size(); }, 1},
      {"polygons", Ck("SHPPOLYS", Poly(5, 0, 7, {0, 1, 2}) + Poly(21, 1, 8, {3, 2, 1, 0})),
       Ck("SHPPOLYS", Poly(6, 0, 9, {2, 1, 0})),
       [](const ShapeData& s) { return s.polygons.size() + size_t(s.num_polys) * 100; }, 101},
      {"descriptors", Ck("SHPUVCRD", I32(2) + I32(1) + F32(0) + F32(1) + I32(0)), Ck("SHPUVCRD", I32(0)),
       [](const ShapeData& s) { return s.uv_list.size() + size_t(s.num_uvs) * 100; }, 0},
      {"texture names", Ck("SHPTEXFN", I32(2) + std::string("a\0bc\0\0\0\0", 8)),
       Ck("SHPTEXFN", I32(1) + std::string("xyz\0", 4)),
       [](const ShapeData& s) { return s.texture_names.size() + size_t(s.num_texfiles) * 100; }, 101},
  };
  // The two parents are different container classes. ShapeDataOf finds the mesh of either, so the
  // rest of the loop is the same for both.
  for (const char* parent : {"ULVSHAPE", "SUBSHAPE"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(parent) + " " + c.name);
      std::string image = Plain(Ck(parent, c.first + c.second));
      auto f = ReadLof(image);
      ASSERT_EQ(f->error_code, 0);
      auto* box = dynamic_cast<Chunk_With_Children*>(f->children);
      ASSERT_NE(box, nullptr);
      // Both chunks must be typed. A raw chunk would write its bytes back unchanged and let the
      // comparison below pass without testing anything.
      EXPECT_FALSE(box->children->IsRawChunk() || box->last_child->IsRawChunk());
      ASSERT_NE(ShapeDataOf(box), nullptr);
      // Judges the mesh by the second chunk alone: neither the sum of the two nor the first one's
      // array is accepted.
      EXPECT_EQ(c.meshCount(*ShapeDataOf(box)), c.expected);
      // The first chunk's bytes can come just from the array it kept, since the mesh now holds the
      // second one's.
      EXPECT_EQ(Written(f.get()), image);
    }

  // An edit of the mesh is written by the chunk whose array the mesh holds;
  // of three chunks of a kind each earlier one keeps its own.
  std::string image =
      Plain(Ck("ULVSHAPE", Ck("SHPRAWVT", Points(4)) + Ck("SHPRAWVT", Points(2)) + Ck("SHPRAWVT", Points(1))));
  auto f = ReadLof(image);
  ASSERT_EQ(f->error_code, 0);
  // The mesh holds the array of the third chunk, which has a single point, so this edits that
  // chunk's record and not one of the earlier two.
  FirstShape(*f)->shape_data.points[0].x = 77;
  std::string expected = image;
  // The third chunk ends the file and its payload is one 12-byte point, so its x lies 12 bytes
  // before the end. The rest of the image must stay as it was.
  PutI32(expected, expected.size() - 12, 77);
  EXPECT_EQ(Written(f.get()), expected);
}

// Records are read whole, into storage not filled first: every field holds
// its value from the file, and the slots a record does not use hold zeros.
TEST(ShapeChunks, RecordsHoldEachFieldAsOnFileAndZerosInUnusedSlots) {
  // Three descriptors with 4, 1 and 0 pairs: a full one, a partly filled one and an empty one. The
  // shorter ones come after the full one, so values left over from it would show.
  const std::string uvs = I32(3) + I32(4) + F32(0.5f) + F32(1) + F32(2) + F32(3) + F32(4) + F32(5) + F32(6) + F32(7) +
                          I32(1) + F32(-1) + F32(-2) + I32(0);
  // The polygons likewise have 3, 4 and 0 indices, with the empty one after the full one.
  auto f = ReadLof(Plain(Ck(
      "ULVSHAPE", Ck("SHPRAWVT", I32(1) + I32(-2) + I32(3) + I32(-4) + I32(5) + I32(-6)) +
                      Ck("SHPVNORM", F32(0.25f) + F32(-0.5f) + F32(0.75f) + F32(1) + F32(-1) + F32(2)) +
                      Ck("SHPPNORM", F32(3) + F32(-3) + F32(0.125f)) +
                      Ck("SHPPOLYS", Poly(5, 1, 0x20003, {7, 8, 9}) + Poly(6, 2, 4, {1, 2, 3, 4}) + Poly(7, 3, 5, {})) +
                      Ck("SHPUVCRD", uvs))));
  ASSERT_EQ(f->error_code, 0);
  const ShapeData& s = FirstShape(*f)->shape_data;
  ASSERT_EQ(s.points.size(), 2u);
  EXPECT_EQ(s.points[0].x, 1);
  EXPECT_EQ(s.points[0].z, 3);
  EXPECT_EQ(s.points[1].y, 5);
  EXPECT_EQ(s.points[1].z, -6);
  ASSERT_EQ(s.point_normals.size(), 2u);
  EXPECT_EQ(s.point_normals[0].y, -0.5f);
  EXPECT_EQ(s.point_normals[1].z, 2.0f);
  ASSERT_EQ(s.poly_normals.size(), 1u);
  EXPECT_EQ(s.poly_normals[0].x, 3.0f);
  EXPECT_EQ(s.poly_normals[0].z, 0.125f);
  // The fields stand in another order than the arguments of Poly: the vertex count comes before
  // the colour. The index list is padded with the zeros expected in unused slots, so the triangle
  // {7, 8, 9} is listed as {7, 8, 9, 0}.
  struct PolyCase {
    int32_t type, normal, verts;
    uint32_t colour;
    int32_t ind[4];
  } polys[] = {{5, 1, 3, 0x20003, {7, 8, 9, 0}}, {6, 2, 4, 4, {1, 2, 3, 4}}, {7, 3, 0, 5, {0, 0, 0, 0}}};
  ASSERT_EQ(s.polygons.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const ChunkPoly& p = s.polygons[i];
    EXPECT_EQ(p.type, polys[i].type) << i;
    EXPECT_EQ(p.normal_index, polys[i].normal) << i;
    EXPECT_EQ(p.colour, polys[i].colour) << i;
    EXPECT_EQ(p.num_verts, polys[i].verts) << i;
    // Goes through all four slots whatever num_verts says, because the unused ones are part of the
    // promise.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(p.vert_ind[k], polys[i].ind[k]) << i << " slot " << k;
  }
  // Elements without an initialiser are zero in C++, so one holds -1, -2 and six zeros, and none
  // holds eight zeros.
  const float quad[8] = {0.5f, 1, 2, 3, 4, 5, 6, 7}, one[8] = {-1, -2}, none[8] = {};
  const float* want[3] = {quad, one, none};
  ASSERT_EQ(s.uv_list.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s.uv_list[i].num_verts, i == 0 ? 4 : i == 1 ? 1 : 0) << i;
    // Maps the flat index to a pair and a side: k = 5 is uv[2][1], the second value of the third
    // pair.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(s.uv_list[i].uv[k / 2][k % 2], want[i][k]) << i << " value " << k;
  }
}

// Follows one complete fixture through the reader into the mesh, its header and a sub-shape. The
// numbers below repeat what LevelFixture writes, so a change there has to be carried over here.
TEST(ShapeChunks, MeshIsReadIntoTheShapeData) {
  auto f = ReadLof(LevelFixture());
  ASSERT_EQ(f->error_code, 0);
  Shape_Chunk* shape = FirstShape(*f);
  ASSERT_NE(shape, nullptr);
  const ShapeData& s = shape->shape_data;
  // The counts are fields of their own beside the vectors, so both are checked.
  EXPECT_EQ(s.num_points, 4);
  ASSERT_EQ(s.points.size(), 4u);
  EXPECT_EQ(s.points[1].x, 10);
  EXPECT_EQ(s.point_normals.size(), 4u);
  EXPECT_EQ(s.num_polys, 2);
  ASSERT_EQ(s.polygons.size(), 2u);
  EXPECT_EQ(s.polygons[0].num_verts, 3);
  EXPECT_EQ(s.polygons[1].num_verts, 4);
  EXPECT_EQ(s.polygons[1].vert_ind[3], 1);
  EXPECT_EQ(s.polygons[1].colour, 0x10001u);
  ASSERT_EQ(s.poly_normals.size(), 2u);
  EXPECT_EQ(s.poly_normals[1].z, 1.0f);
  EXPECT_EQ(s.num_uvs, 2);
  EXPECT_EQ(s.uv_list[1].num_verts, 4);
  EXPECT_EQ(s.num_texfiles, 2);
  EXPECT_EQ(s.texture_names[1], "bc");
  EXPECT_EQ(s.radius, 1.5f);
  EXPECT_EQ(s.max.y, 20);
  EXPECT_EQ(s.min.z, -30);
  EXPECT_EQ(s.centre.x, 5);
  EXPECT_STREQ(shape->GetShapeName(), "room");
  // Starts at a value the fixture does not use, so the 0 below must have been stored by GetFileId.
  int id = -5;
  ASSERT_TRUE(shape->GetFileId(id));
  EXPECT_EQ(id, 0);
  ASSERT_NE(shape->GetHeader(), nullptr);
  EXPECT_EQ(shape->GetHeader()->object_names.size(), 1u);
  auto* sub = dynamic_cast<Shape_Sub_Shape_Chunk*>(shape->FindChild("SUBSHAPE"));
  ASSERT_NE(sub, nullptr);
  // The sub-shape has a mesh of its own: one point here, against four in the shape that contains
  // it.
  EXPECT_EQ(sub->shape_data.num_points, 1);
  EXPECT_EQ(sub->shape_data.points[0].z, 3);
  EXPECT_EQ(sub->main_shape_slot, -1);
}

// Polygons of five indices, descriptors of more than four pairs and counts
// past the payload do not reach the mesh: the chunk stays raw and writes
// back unchanged.
TEST(ShapeChunks, MalformedGeometryIsKeptRaw) {
  // Each payload breaks one rule of its layout. "part of a polygon" has four bytes after a whole
  // record. "header names past the end" keeps the 80-byte length of a header without names, but
  // replaces the count at offset 76 with 2 although no names follow. The headers with 63 and 64
  // zero bytes stop one byte before the end of the fixed fields and just before the name count.
  struct Case {
    const char* name;
    std::string chunk;
  } cases[] = {
      {"five indices", Ck("SHPPOLYS", Poly(5, 0, 0, {0, 1, 2, 3, 4}))},
      {"part of a polygon", Ck("SHPPOLYS", Poly(5, 0, 0, {0, 1, 2}) + I32(1))},
      {"five pairs", Ck("SHPUVCRD", I32(1) + I32(5) + std::string(40, '\0'))},
      {"negative pairs", Ck("SHPUVCRD", I32(1) + I32(-1))},
      {"descriptors past the end", Ck("SHPUVCRD", I32(3) + I32(0))},
      {"names past the end", Ck("SHPTEXFN", I32(3) + std::string("a\0b\0", 4))},
      {"unterminated name", Ck("SHPTEXFN", I32(1) + "abcd")},
      {"points cut short", Ck("SHPRAWVT", Points(1) + I32(5))},
      {"header names past the end", ShapeHeader(0, 0, 0, {}).substr(0, 76) + I32(2)},
      {"header cut short", Ck("SHPHEAD1", I32(0) + I32(0))},
      {"header fields one byte short", Ck("SHPHEAD1", std::string(63, '\0'))},
      {"header without its name count", Ck("SHPHEAD1", std::string(64, '\0'))},
      {"centre cut short", Ck("SHPCENTR", I32(1))},
  };
  for (const Case& c : cases) {
    std::string chunk = c.chunk;
    // The size field is at offset 8 of the chunk header and counts the header too. Setting it from
    // the assembled string keeps the framing valid, so what gets refused is the payload and not
    // the chunk's length.
    PutI32(chunk, 8, int32_t(chunk.size()));
    std::string image = Plain(Ck("ULVSHAPE", chunk));
    auto f = ReadLof(image);
    // Bad geometry does not fail the file; just the chunk concerned falls back to raw.
    ASSERT_EQ(f->error_code, 0) << c.name;
    Shape_Chunk* shape = FirstShape(*f);
    ASSERT_NE(shape, nullptr) << c.name;
    ASSERT_NE(shape->children, nullptr) << c.name;
    EXPECT_TRUE(shape->children->IsRawChunk()) << c.name;
    // A chunk refused halfway must leave nothing in the mesh. The case with five pairs, for
    // example, has a valid descriptor count before the part that is refused.
    EXPECT_TRUE(shape->shape_data.polygons.empty() && shape->shape_data.uv_list.empty() &&
                shape->shape_data.points.empty() && shape->shape_data.texture_names.empty())
        << c.name;
    EXPECT_EQ(shape->shape_data.num_points, 0) << c.name;
    EXPECT_EQ(Written(f.get()), image) << c.name;
  }
}

// The fourth word of SHPCENTR is read as plain bits into centre_radius but written from the
// shape's radius, so the first save can change the file and the second cannot.
TEST(ShapeChunks, CentreIsWrittenWithTheShapeRadiusAndThenStays) {
  // The centre is the last chunk, which puts its radius word in the last four bytes of the image.
  std::string image = Plain(Ck("ULVSHAPE", ShapeHeader(0, 0, 0, {}) + Ck("SHPCENTR", I32(1) + I32(2) + I32(3) + I32(77))));
  auto f = ReadLof(image);
  ASSERT_EQ(f->error_code, 0);
  EXPECT_EQ(FirstShape(*f)->shape_data.centre_radius, 77u);
  std::string once = Written(f.get());
  std::string expected = image;
  // The 77 gives way to the float 1.5, the radius that ShapeHeader put in the header.
  expected.replace(image.size() - 4, 4, F32(1.5f));
  EXPECT_EQ(once, expected);
  // Both places now hold 1.5, so writing is stable from here on.
  EXPECT_EQ(Written(ReadLof(once).get()), once);

  // Under a container without a mesh the values are kept as read.
  std::string loose = Plain(Ck("DUMMYOBJ", Ck("SHPCENTR", I32(1) + I32(2) + I32(3) + I32(77))));
  EXPECT_EQ(Written(ReadLof(loose).get()), loose);
}

// CONSHAPE occurs in the registry as a parent but not as an identifier. The chunk itself is
// therefore raw, and the geometry inside it passes through as bytes without being parsed.
TEST(ShapeChunks, UnregisteredParentsKeepGeometryRaw) {
  std::string polys = Ck("SHPPOLYS", Poly(5, 0, 0, {0, 1, 2, 3, 4}));  // would not read typed
  // The SHPUVCRD announces nine descriptors and holds none, so it would not fit its layout either.
  // The three bytes under ANIMFRAM are less than one 12-byte point.
  std::string image = Plain(Ck("CONSHAPE", polys + Ck("SHPUVCRD", I32(9))) +
                            Ck("ANIMSEQU", Ck("ANIMFRAM", Ck("SHPRAWVT", "xyz"))));
  auto f = ReadLof(image);
  ASSERT_EQ(f->error_code, 0);
  EXPECT_TRUE(f->children->IsRawChunk());
  EXPECT_EQ(Written(f.get()), image);
}

TEST(ShapeChunks, SaveNumbersNewShapesAndRewritesTheirObjects) {
  // This counter is global and reading raises it, so ids left by other tests would change the
  // numbers expected below.
  MaxShapeFileId = 0;
  // The first shape has id 4 and version 2, the new one id -1 and version 7. Two objects refer to
  // id 4; the third refers to 99, which no shape here has.
  std::string image = Plain(Ck("ULVSHAPE", ShapeHeader(4, 0, 0, {"old"}, 2)) +
                            Ck("ULVSHAPE", ShapeHeader(-1, 0, 0, {}, 7)) +
                            Ck("ULOBJECT", ObjectHeader(0, 0, 4, "first")) +
                            Ck("ULOBJECT", ObjectHeader(0, 1, 4, "second")) +
                            Ck("ULOBJECT", ObjectHeader(0, 2, 99, "unlinked")));
  auto f = ReadLof(image);
  ASSERT_EQ(f->error_code, 0);
  EXPECT_EQ(MaxShapeFileId, 4);
  List<Shape_Chunk*> shapes;
  f->ListShapes(shapes);
  ASSERT_EQ(shapes.Count(), 2);
  Shape_Chunk* numbered = shapes.At(0);
  Shape_Chunk* fresh = shapes.At(1);
  // Linking goes by file id, so both objects with index 4 land on the first shape.
  EXPECT_EQ(numbered->ListUsingObjects().Count(), 2);
  EXPECT_EQ(fresh->ListUsingObjects().Count(), 0);

  // Move the second object to the new shape and delete the first: the save
  // must not reach the deleted object.
  Object_Chunk* second = f->GetObjectByIndex(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetShape(), numbered);
  // Linking to another shape also takes the object off its old shape's list. That list goes from
  // two to one here and to zero with the deletion below.
  EXPECT_EQ(second->LinkToShape(fresh), 1);
  delete f->GetObjectByIndex(0);
  EXPECT_EQ(numbered->ListUsingObjects().Count(), 0);

  // Numbers shapes without an id, raises versions and rewrites the links. The shape with -1 gets 4
  // + 1 = 5, and its object must then carry 5 as well, or the saved file would link it to the
  // wrong shape.
  f->PrepareForOutput();
  EXPECT_EQ(fresh->GetHeader()->file_id, 5);
  EXPECT_EQ(MaxShapeFileId, 5);
  EXPECT_EQ(fresh->GetHeader()->version, 8);
  EXPECT_EQ(numbered->GetHeader()->version, 3);
  EXPECT_EQ(second->GetHeader()->shape_index, 5);
  // The name lists are rebuilt from the objects linked now, so "old", which came from the file, is
  // gone from the first shape.
  ASSERT_EQ(fresh->GetHeader()->object_names.size(), 1u);
  EXPECT_EQ(fresh->GetHeader()->object_names[0], "second");
  EXPECT_TRUE(numbered->GetHeader()->object_names.empty());

  // A second save keeps the id.
  f->PrepareForOutput();
  // The id is no longer -1, so no new one is given, while the version rises again from 8 to 9.
  EXPECT_EQ(fresh->GetHeader()->file_id, 5);
  EXPECT_EQ(fresh->GetHeader()->version, 9);

  // Deleting a shape unlinks its users.
  delete fresh;
  // The object still belongs to the tree and outlives the shape, so its pointer must have been
  // cleared.
  EXPECT_EQ(second->GetShape(), nullptr);
}

// A shape built by hand has neither parent nor children. The methods that rely on its header must
// answer with 0 or null, and the null FILE shows that the answer comes before the file is needed.
TEST(ShapeChunks, ShapeWithoutHeader) {
  Shape_Chunk shape(nullptr);
  FILE* none = nullptr;
  EXPECT_EQ(shape.SameObjectInFile(none), 0);
  EXPECT_EQ(shape.GetHeaderId(), nullptr);
  EXPECT_EQ(shape.SetLockOwner("me"), nullptr);
  EXPECT_EQ(shape.ListUsingObjects().Count(), 0);
  EXPECT_EQ(shape.GetShapeName(), nullptr);
}

TEST(ShapeChunks, SameShapeInFileComparesFileIds) {
  kez_test::TempDir dir;
  std::string image = Plain(Ck("ULVSHAPE", ShapeHeader(6, 0, 0, {})));
  std::string path = dir / "s.lof";
  kez_test::WriteFile(path, image);
  auto f = ReadLof(image);
  Shape_Chunk* shape = FirstShape(*f);
  ASSERT_NE(shape, nullptr);
  EXPECT_STREQ(shape->GetHeaderId(), "SHPHEAD1");
  // The owner is cut to 16 characters: the 19 given lose their XYZ.
  EXPECT_STREQ(shape->SetLockOwner("0123456789abcdefXYZ"), "0123456789abcdef");
  // The file on disk keeps id 6 while the id in memory is changed, so the answer must be 1 for 6
  // and 0 for 7.
  for (int id : {6, 7}) {
    shape->GetHeader()->file_id = id;
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // The call receives nothing but the FILE, so the position is part of its input. Opening the
    // file anew on each pass gives both ids the same start.
    std::fseek(file, 12, SEEK_SET);
    EXPECT_EQ(shape->SameObjectInFile(file), id == 6 ? 1 : 0) << id;
    std::fclose(file);
  }
}

TEST(ShapeChunks, AssignCopiesDeeplyAndSelfAssignKeepsTheData) {
  auto f = ReadLof(LevelFixture());
  const ShapeData& src = FirstShape(*f)->shape_data;
  ShapeData copy;
  copy.Assign(src);
  EXPECT_EQ(copy.points.size(), 4u);
  EXPECT_EQ(copy.texture_names, src.texture_names);
  // Different storage means a later edit of the copy cannot reach the source.
  EXPECT_NE(copy.points.data(), src.points.data());
  // If Assign emptied its target before copying, this call would lose the data it is about to
  // read.
  copy.Assign(copy);
  EXPECT_EQ(copy.points.size(), 4u);
  EXPECT_EQ(copy.texture_names[0], "a");
  // Empties the arrays and resets their counts.
  copy.Clear();
  EXPECT_EQ(copy.num_points, 0);
  EXPECT_TRUE(copy.points.empty());
  EXPECT_EQ(copy.radius, 1.5f);  // kept by Clear
}

TEST(ShapeChunks, VectorAndNameOperations) {
  ChunkVector v{10, -10, 7};
  ChunkVector s = ChunkVector_Scale(v, 1.5);
  EXPECT_EQ(s.x, 15);
  EXPECT_EQ(s.y, -15);
  EXPECT_EQ(s.z, 10);  // 10.5 truncated toward zero
  // Products beyond int32 saturate; NaN gives 0.
  ChunkVector big{2000000000, -2000000000, 5};
  // 2000000000 * 10 is far beyond the int32 limit of 2147483647. Converting such a double, or NaN,
  // straight to an integer is undefined in C++, so the limits have to be applied before the
  // conversion.
  s = ChunkVector_Scale(big, 10.0);
  EXPECT_EQ(s.x, INT32_MAX);
  EXPECT_EQ(s.y, INT32_MIN);
  EXPECT_EQ(s.z, 50);
  EXPECT_EQ(ChunkVector_Scale(big, std::nan("")).x, 0);
  // Gives (9, -11, 6); adding v again below makes x 10 + 9 = 19.
  ChunkVector d = ChunkVector_Sub(v, ChunkVector{1, 1, 1});
  EXPECT_EQ(d.y, -11);
  EXPECT_EQ(ChunkVector_Add(v, d).x, 19);

  // Copies two int32 into the eight bytes, the first into bytes 0 to 3. memcpy does this whatever
  // the alignment of the byte array.
  auto name = [](int32_t a, int32_t b) {
    StrategyBlockName n;
    std::memcpy(n.bytes, &a, 4);
    std::memcpy(n.bytes + 4, &b, 4);
    return n;
  };
  StrategyBlockName neg = name(-1, 0), pos = name(1, 0), pos2 = name(1, 2), same = name(1, 2);
  // The function returns a reference to one of its arguments, so comparing addresses tells which
  // one was chosen. As unsigned words, -1 would be the larger.
  EXPECT_EQ(&StrategyBlockName_Min(neg, pos), &neg);  // signed words
  // The first words are equal, so the second ones decide: 0 is below 2.
  EXPECT_EQ(&StrategyBlockName_Min(pos2, pos), &pos);
  EXPECT_EQ(&StrategyBlockName_Min(pos2, same), &same);  // equal: the second
  EXPECT_TRUE(StrategyBlockName_Equal(pos2, same));
  EXPECT_FALSE(StrategyBlockName_Equal(pos, pos2));
}

}  // namespace
