// Shapes into the main shape list: slots, texture numbers, merging, points
// placed at an object, morph frames; shape names, fragment types and
// animation sequences.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "chunkfile/animchunks.h"
#include "chunkfile/shapes_extra.h"
#include "chunkfile/smallchunks.h"
#include "engine/clip.h"
#include "engine/shapeanim.h"
#include "engine/shapelist.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/shapeload.h"
#include "kez/win95/shapenames.h"
#include "support/level_fixture.h"
#include "win95/levelpool.h"
#include "win95/mem.h"

using namespace kez_test;

namespace {

class ShapeLoad : public ::testing::Test {
 protected:
  // With both counters at -1 the first slot handed out is ShapeListBuiltInSlots. The handle
  // borrows the tree through a raw pointer; file stays its owner.
  void SetUp() override {
    ShapeList_Reset();
    MainShapeListFirstFree = MainShapeListUsed = -1;
    WorldScale = 1.0;
    file = NewLevelTree();
    handle.FileChunk = file.get();
  }
  // Also called by hand in the middle of the texture test, so it must stand being run twice: the
  // image table is set to null after its delete, and deleting null does nothing.
  void TearDown() override {
    ClearShapeNameTables();
    FreeShapeFragmentTypes();
    handle.ShapeIndices.Empty();
    delete[] handle.ImageIndexTable;
    handle.ImageIndexTable = nullptr;
    handle.FileChunk = nullptr;
    ShapeList_Reset();
    MainShapeListFirstFree = MainShapeListUsed = -1;
    LevelPool_FreeAll();
    WorldScale = 1.0;
  }
  // Image slots 100 + t for t = 0..count.
  void GiveImages(int count) {
    handle.MaxBitmapIndex = count;
    // One entry more than count, because the texture number equal to MaxBitmapIndex is itself
    // valid.
    handle.ImageIndexTable = new int32_t[size_t(count) + 1];
    for (int t = 0; t <= count; ++t) handle.ImageIndexTable[t] = 100 + t;
  }
  // Two triangles (0, 1, 2) and (2, 1, 3) of one square in the plane y = 0.
  Shape_Chunk* Square(int32_t kind, uint32_t colour0, uint32_t colour1) {
    Shape_Chunk* shape = AddShape(file.get(), 0, 4);
    ShapeData& d = shape->shape_data;
    d.points = {{0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {100, 0, 100}};
    // The high half of a colour word picks the UV descriptor and the low half the texture number.
    // A polygon has room for four indices; with a count of 3 the last 0 is padding.
    d.polygons = {{kind, 0, 0, colour0, 3, {0, 1, 2, 0}}, {kind, 1, 0, colour1, 3, {2, 1, 3, 0}}};
    d.num_polys = 2;
    d.poly_normals = {{0, -1, 0}, {0, -1, 0}};
    // Both lists agree on the shared edge, with point 1 at (64, 0) and point 2 at (0, 64), so the
    // two triangles can be merged unless a test alters one of them.
    ChunkUVList uv0{3, {{0, 0}, {64, 0}, {0, 64}, {0, 0}}};
    ChunkUVList uv1{3, {{0, 64}, {64, 0}, {64, 64}, {0, 0}}};
    d.uv_list = {uv0, uv1};
    d.num_uvs = 2;
    return shape;
  }
  // Keeps the whole result in last, for tests that need the slot number or the morph data, and
  // returns null when no shape was loaded.
  shapeheader* Load(Shape_Chunk* shape, int32_t flags = 0, const ChunkVector* origin = nullptr) {
    last = load_lof_shape(&handle, shape, flags, origin);
    return last.MainShapeIndex >= 0 ? MainShapeList[last.MainShapeIndex] : nullptr;
  }

  std::unique_ptr<File_Chunk> file;
  LofHandle handle;
  ShapeLoadResult last{};
};

TEST_F(ShapeLoad, FreeingTheLastSlotWalksDownAMiddleOneOnlyMovesTheSearchStart) {
  int a = ShapeList_AllocSlot(), b = ShapeList_AllocSlot(), c = ShapeList_AllocSlot();
  EXPECT_EQ(a, ShapeListBuiltInSlots);
  // The pointer is never followed; it only has to differ from the marker and from null for the
  // slot to count as taken.
  for (int s : {a, b, c}) MainShapeList[s] = &FreeShapeSlotMarker + 1;  // anything but the marker
  ShapeList_FreeSlot(b);
  // MainShapeListUsed is one past the last slot in use. Freeing b in the middle leaves it alone
  // and puts the marker in the slot.
  EXPECT_EQ(MainShapeListUsed, c + 1);
  EXPECT_EQ(MainShapeListFirstFree, b);
  EXPECT_EQ(MainShapeList[b], &FreeShapeSlotMarker);
  EXPECT_EQ(ShapeList_AllocSlot(), b);
  MainShapeList[b] = &FreeShapeSlotMarker;  // free again, by hand
  ShapeList_FreeSlot(c);
  // Freeing the last slot walks down over slots that already hold the marker, so b goes with c,
  // and both become null instead of marked.
  EXPECT_EQ(MainShapeListUsed, a + 1);  // c and b gone
  EXPECT_EQ(MainShapeList[b], nullptr);
  EXPECT_EQ(MainShapeList[c], nullptr);
  EXPECT_EQ(ShapeList_AllocSlot(), b);
}

// A list freed and made anew (as the model tests do between files) starts
// at its first size again while the slot count runs on past it: the next
// slot grows the list until it holds it.
TEST_F(ShapeLoad, ASlotPastAListMadeAnewGrowsTheListToHoldIt) {
  // Two growth steps past the first size, so growing the list just once would not make room for
  // the slot.
  const int past = ShapeListInitialSlots + 2 * ShapeListGrowth;
  MainShapeListFirstFree = MainShapeListUsed = past;
  ShapeList_Init();
  EXPECT_EQ(ShapeList_AllocSlot(), past);
  EXPECT_GT(MainShapeListCapacity, MainShapeListUsed);
  // The entry after the last used slot must exist and be null, which is why the capacity has to be
  // greater than the used count and not merely equal.
  EXPECT_EQ(MainShapeList[MainShapeListUsed], nullptr);
}

TEST_F(ShapeLoad, TextureNumbersUpToTheImageCountAreAcceptedOthersBecomeKind14) {
  struct Case {
    bool table;
    uint32_t colour;
    bool textured;
  } cases[] = {
      {true, (1u << 16) | 3, true},   // t equal to the count
      {true, (1u << 16) | 4, false},  // one above
      {false, 0, false},              // no table at all
      {true, 0xFFFF0000u | 1, false}, // descriptor -1
      {true, (2u << 16) | 1, false},  // no such descriptor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    // Each case starts from a fresh list and handle; an image table left from the case before
    // would spoil the one that wants no table.
    TearDown();
    SetUp();
    if (c.table) GiveImages(3);
    // Square has the UV descriptors 0 and 1, so descriptor 2 is the first that does not exist.
    shapeheader* shape = Load(Square(5, c.colour, c.colour));
    ASSERT_TRUE(shape);
    const PolygonItem* item = shape->Items[0];
    if (c.textured) {
      EXPECT_EQ(item->PolyType, 24 + 1);  // finalised: a textured polygon of a solid shape
      // The descriptor stays in the high half while texture 3 is replaced by its image slot, 100 +
      // 3.
      EXPECT_EQ(item->Colour, (1 << 16) + 103);
      const int32_t* uv = static_cast<const int32_t*>(shape->UVTables[1]);
      // The first corner of descriptor 1 is (0, 64) and that of descriptor 0 is (0, 0), so 64 here
      // shows that the right list was converted.
      EXPECT_EQ(uv[1], 64);
    } else {
      EXPECT_EQ(item->PolyType, 14);
      EXPECT_TRUE(item->PolyFlags & 0x2);
      EXPECT_EQ(item->Colour, -1);
    }
  }
}

TEST_F(ShapeLoad, AnOriginMattersOnlyAtAScaleOtherThanOne) {
  // Point and origin are both at x = 1. At scale 1.5 the point comes out as 2; at scale 1.0 it
  // stays at 1, as if no origin had been given.
  for (auto [scale, expected] : {std::pair{1.5, 2}, {1.0, 1}}) {
    WorldScale = scale;
    Shape_Chunk* shape = AddShape(file.get(), 0, 1);
    shape->shape_data.points = {{1, 0, 0}};
    ChunkVector origin{1, 0, 0};
    shapeheader* h = Load(shape, 0, &origin);
    EXPECT_EQ((*h->Points)[0].x, expected) << scale;
  }
}

TEST_F(ShapeLoad, TrianglesSharingAnEdgeBecomeOneQuadUnlessTheirCoordinatesDiffer) {
  GiveImages(3);
  for (bool equal : {true, false}) {
    SCOPED_TRACE(equal);
    // Both triangles use texture 2, with descriptors 0 and 1. The merge list below names a partner
    // for each polygon: 0 names 1 and 1 names 0.
    Shape_Chunk* shape = Square(5, (0u << 16) | 2, (1u << 16) | 2);
    // Corner 1 of the second triangle is the shared point 1. With u at 65 against 64 in the first
    // triangle, the edge no longer matches and both triangles stay.
    if (!equal) shape->shape_data.uv_list[1].uv[1][0] = 65;
    (new Shape_Merge_Data_Chunk(shape))->merge = {1, 0};
    shapeheader* h = Load(shape);
    ASSERT_EQ(h->NumItems, equal ? 1 : 2);
    if (equal) {
      const PolygonItem* quad = h->Items[0];
      // The partner's own point 3 goes in between 1 and 2, so the corners 0, 1, 3, 2 run round the
      // square, and -1 ends the list.
      EXPECT_EQ(quad->Vertices[0], 0);
      EXPECT_EQ(quad->Vertices[1], 1);
      EXPECT_EQ(quad->Vertices[2], 3);
      EXPECT_EQ(quad->Vertices[3], 2);
      EXPECT_EQ(quad->Vertices[4], -1);
      // Coordinates are stored as u, v pairs in corner order, so entries 4 and 5 belong to the
      // third corner, point 3.
      const int32_t* uv = static_cast<const int32_t*>(h->UVTables[0]);
      EXPECT_EQ(uv[4], 64);  // the partner's corner (64, 64)
      EXPECT_EQ(uv[5], 64);
    }
    // The chunk's own data is left as it was.
    EXPECT_EQ(shape->shape_data.polygons.size(), 2u);
  }
}

TEST_F(ShapeLoad, BadPartnersStayTrianglesAndBadIndicesDropThePolygons) {
  // Polygon 0 names 1 as its partner but 1 names nobody, and a pair is made only when both agree.
  Shape_Chunk* notMutual = Square(2, 7, 7);
  (new Shape_Merge_Data_Chunk(notMutual))->merge = {1, -1};
  EXPECT_EQ(Load(notMutual)->NumItems, 2);
  // Partner 9 lies outside the two polygons and must be ignored, not used as an index.
  Shape_Chunk* outside = Square(2, 7, 7);
  (new Shape_Merge_Data_Chunk(outside))->merge = {9, 0};
  EXPECT_EQ(Load(outside)->NumItems, 2);
  Shape_Chunk* badVertex = Square(2, 7, 7);
  // Four points allow the indices 0 to 3. One index of 4 drops both polygons, not just the bad
  // one, while the shape still loads with its points.
  badVertex->shape_data.polygons[1].vert_ind[2] = 4;
  shapeheader* h = Load(badVertex);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->NumItems, 0);
  EXPECT_EQ(h->NumPoints, 4);
}

// Makes a sub shape without polygons. Its points all lie at (5, 5, 5), which no point of Square
// does, so a test can tell whose points a loaded shape has.
Shape_Sub_Shape_Chunk* AddSubShape(Chunk_With_Children* parent, int points) {
  auto* sub = new Shape_Sub_Shape_Chunk(parent);
  sub->shape_data.points.assign(size_t(points), ChunkVector{5, 5, 5});
  return sub;
}

TEST_F(ShapeLoad, MorphFramesShareTheMainShapesPolygonsAndANegativeFlagWordLoadsNone) {
  for (int32_t flags : {0, -1}) {
    SCOPED_TRACE(flags);
    Shape_Chunk* shape = Square(2, 7, 7);
    auto* morph = new Shape_Morphing_Data_Chunk(shape);
    Shape_Sub_Shape_Chunk* target = AddSubShape(morph, 4);
    auto* frames = new Shape_Morphing_Frame_Data_Chunk(morph);
    frames->a = 3;
    // The one frame goes from the main shape to the target, so the main shape must turn up as
    // FirstShape without being loaded a second time.
    frames->frames = {{nullptr, shape, target, nullptr, 0}};
    int before = handle.ShapeIndices.Count();
    shapeheader* main = Load(shape, flags);
    if (flags < 0) {
      EXPECT_EQ(last.Morph, nullptr);
      // With a negative flag word the handle gains just the main shape's slot and none for the
      // morph target.
      EXPECT_EQ(handle.ShapeIndices.Count(), before + 1);
      continue;
    }
    ASSERT_TRUE(last.Morph);
    EXPECT_EQ(last.Morph->Values[0], 3);
    MorphFrame f = last.Morph->FrameTable->Frames[0];
    EXPECT_EQ(f.FirstShape, last.MainShapeIndex);
    EXPECT_EQ(last.FirstShapeIndex, f.FirstShape);
    shapeheader* second = MainShapeList[f.SecondShape];
    // Items, UV tables and normals are the same pointers as in the main shape, so they must not be
    // freed once for each shape. The points are the second shape's own.
    EXPECT_EQ(second->Items, main->Items);
    EXPECT_EQ(second->UVTables, main->UVTables);
    EXPECT_EQ(second->Normals, main->Normals);
    EXPECT_EQ(second->NumItems, main->NumItems);
    EXPECT_NE(second->Points, main->Points);
    EXPECT_EQ((*second->Points)[0].x, 5);
    // The fixture does not free the morph data. The innermost block goes first, because each
    // pointer is read out of the block freed after it.
    FreeMem(last.Morph->FrameTable->Frames);
    FreeMem(last.Morph->FrameTable);
    FreeMem(last.Morph);
  }
}

// ---- names and fragment types ------------------------------------------------------------------

TEST_F(ShapeLoad, NamesIgnoreCaseShareABucketAndTheFirstEnteredWins) {
  // Both spellings must fall into the same bucket, or a lookup in another case would search the
  // wrong one.
  EXPECT_EQ(ShapeTable_NameBucket("door"), 52);
  EXPECT_EQ(ShapeTable_NameBucket("DOOR"), 52);
  shapeheader a{}, b{};
  ShapeInMSLList.AddTail(new ShapeInMSL(&a, "DOOR", 20));
  ShapeInMSLList.AddTail(new ShapeInMSL(&b, "door", 21));
  EXPECT_EQ(get_shape_index_by_name("Door"), 20);
  EXPECT_EQ(get_shape_index_by_name("window"), -1);
  // Taking the first entry out of the hash tables uncovers the second of the same name, so a later
  // duplicate is kept and not thrown away when it is added.
  ShapeInMSLList.At(0)->RemoveFromHashTables();
  EXPECT_EQ(get_shape_index_by_name("door"), 21);
}

TEST_F(ShapeLoad, ShapesOfAPlacedObjectAndExternalFilesAreNamedOthersAreNot) {
  Shape_Chunk* placed = Square(2, 7, 7);
  Object_Chunk* object = AddObject(file.get(), placed, 0, 0x400);
  std::strcpy(object->record.name, "crate");
  Shape_Chunk* module = Square(2, 7, 7);
  AddObject(file.get(), module, 1, 0);
  // The condition runs Load first, so last already holds the result for this shape when its index
  // is read.
  int crate = Load(placed) ? last.MainShapeIndex : -1;
  Load(module);
  EXPECT_EQ(get_shape_index_by_name("CRATE"), crate);
  EXPECT_EQ(ShapeInMSLList.Count(), 1);
  // Unloading the file's shapes must take their names away too, or a lookup would return a slot
  // that is no longer theirs.
  unload_lof_shapes(&handle);
  EXPECT_EQ(get_shape_index_by_name("crate"), -1);
  EXPECT_EQ(ShapeInMSLList.Count(), 0);
}

// Builds a fragment type chunk under env, with a name and one member chunk for each pair of shape
// name and count. The chunks attach themselves to the parent they are given.
Chunk_With_Children* FragmentTypeChunk(Chunk_With_Children* env, const char* name,
                                       std::initializer_list<std::pair<const char*, int>> members) {
  auto* type = new Fragment_Type_Chunk(env);
  (new Fragment_Type_Data_Chunk(type))->name = name;
  for (auto [shape, count] : members) {
    auto* m = new Fragment_Type_Shape_Chunk(type);
    m->name = shape;
    m->count = count;
  }
  return type;
}

TEST_F(ShapeLoad, AFragmentTypeIsBuiltOnceAndLateJoinersShareIt) {
  shapeheader early{}, late{}, piece{};
  ShapeInMSLList.AddTail(new ShapeInMSL(&piece, "shard", 40));
  // This shape joins before any chunk has described the type, so its Fragments can be filled in
  // only when the chunk is loaded below.
  AddShapeToFragmentType(&early, "Glass");
  Chunk_With_Children* env = EnvironmentOf(file.get());
  load_lof_fragment_type(FragmentTypeChunk(env, "GLASS", {{"missing", 2}, {"Shard", 3}}));
  ASSERT_TRUE(early.Fragments);
  const ShapeFragmentEntry* e = early.Fragments->Entries;
  // The member called missing has no shape and is skipped without leaving a gap: Shard becomes
  // entry 0, and an entry with -1 in both fields ends the list.
  EXPECT_EQ(e[0].ShapeIndex, 40);
  EXPECT_EQ(e[0].Count, 3);
  EXPECT_EQ(e[1].ShapeIndex, -1);
  EXPECT_EQ(e[1].Count, -1);
  // The record exists by now, so a late joiner gets the same pointer at once.
  AddShapeToFragmentType(&late, "glass");
  EXPECT_EQ(late.Fragments, early.Fragments);
  // A second chunk of the name builds nothing new.
  ShapeFragments* first = early.Fragments;
  load_lof_fragment_type(FragmentTypeChunk(env, "glass", {{"shard", 9}}));
  EXPECT_EQ(early.Fragments, first);

  shapeheader lonely{};
  AddShapeToFragmentType(&lonely, "dust");
  // None of the members can be found, yet the shape still gets a record, which holds nothing but
  // the end entry.
  load_lof_fragment_type(FragmentTypeChunk(env, "dust", {{"nothing", 1}}));
  ASSERT_TRUE(lonely.Fragments);
  EXPECT_EQ(lonely.Fragments->Entries[0].ShapeIndex, -1);
}

TEST_F(ShapeLoad, AShapeNamingAFragmentTypeBuildsNoRecordOfItsOwn) {
  Shape_Chunk* shape = Square(2, 7, 7);
  auto* fragments = new Shape_Fragments_Chunk(shape);
  (new Shape_Fragment_Type_Chunk(fragments))->frag_type_name = "metal";
  // This sub shape would become a fragment if the shape did not name a type. The count of 1 below
  // shows that it was given no slot.
  AddSubShape(fragments, 3);
  shapeheader* h = Load(shape);
  EXPECT_EQ(h->Fragments, nullptr);
  EXPECT_EQ(handle.ShapeIndices.Count(), 1);
  ASSERT_EQ(FragmentTypeList.Count(), 1);
  // The shape is entered under the type's name and waits there, since no chunk describing that
  // type has been loaded.
  EXPECT_EQ(FragmentTypeList.At(0)->Shapes.At(0), h);
}

TEST_F(ShapeLoad, FragmentSubShapesGetSlotsCountsAndScaledLocations) {
  WorldScale = 2.0;
  Shape_Chunk* shape = Square(2, 7, 7);
  auto* fragments = new Shape_Fragments_Chunk(shape);
  Shape_Sub_Shape_Chunk* one = AddSubShape(fragments, 3);
  (new Shape_Fragments_Data_Chunk(one))->values[0] = 4;
  auto* at = new Shape_Fragment_Location_Chunk(one);
  at->values[0] = 3;
  at->values[2] = -5;
  AddSubShape(fragments, 3);
  shapeheader* h = Load(shape);
  ASSERT_TRUE(h->Fragments);
  const ShapeFragmentEntry* e = h->Fragments->Entries;
  // Index 0 of the handle's list is the main shape, so the first fragment is at 1.
  EXPECT_EQ(e[0].ShapeIndex, handle.ShapeIndices.At(1));
  EXPECT_EQ(e[0].Count, 4);
  // Locations are multiplied by the world scale of 2: 3 becomes 6 and -5 becomes -10.
  EXPECT_EQ(e[0].X, 6);
  EXPECT_EQ(e[0].Z, -10);
  // The second sub shape has no data chunk, and its count falls back to 1.
  EXPECT_EQ(e[1].Count, 1);
  EXPECT_EQ(e[2].ShapeIndex, -1);
}

// ---- animation sequences --------------------------------------------------------------------

Anim_Shape_Sequence_Chunk* AddSequence(Shape_Chunk* shape, int number, ChunkVector max, ChunkVector min,
                                       std::vector<ChunkVectorFloat> normals) {
  // Adds a sequence of two frames. The first has the four points that Square needs, all at (7, 8,
  // 9); the second has flag 4 set and must be left out by the loader.
  auto* seq = new Anim_Shape_Sequence_Chunk(shape);
  seq->sequence.sequence_number = number;
  seq->sequence.max_x = max.x, seq->sequence.max_y = max.y, seq->sequence.max_z = max.z;
  seq->sequence.min_x = min.x, seq->sequence.min_y = min.y, seq->sequence.min_z = min.z;
  auto frame = std::make_unique<ChunkAnimFrame>();
  frame->points.assign(4, ChunkVector{7, 8, 9});
  frame->polygon_normals = std::move(normals);
  seq->sequence.frames.push_back(std::move(frame));
  auto dropped = std::make_unique<ChunkAnimFrame>();
  dropped->flags = 4;
  seq->sequence.frames.push_back(std::move(dropped));
  return seq;
}

TEST_F(ShapeLoad, SequenceGapsStayEmptyAndTheRadiusComesFromTheLargestExtents) {
  Shape_Chunk* shape = Square(2, 7, 7);
  // The radius uses the larger size on each axis, here 30, 40 and 0: the root of 900 + 1600 is 50.
  AddSequence(shape, 0, {30, 40, 0}, {-10, -20, 0}, {});
  AddSequence(shape, 2, {1, 1, 1}, {0, 0, 0}, {});
  shapeheader* h = Load(shape);
  ShapeAnimHeader* anim = h->AnimSequences;
  ASSERT_TRUE(anim);
  // The highest sequence number is 2, so the table has three entries. Number 1 was not given and
  // stays with no frames and a null pointer.
  ASSERT_EQ(anim->NumSequences, 3);
  EXPECT_EQ(anim->UseCount, 1);
  EXPECT_EQ(anim->Sequences[0].Radius, 50);
  EXPECT_EQ(anim->Sequences[0].FrameCount, 1);  // the flagged frame is dropped
  EXPECT_EQ(anim->Sequences[1].FrameCount, 0);
  EXPECT_EQ(anim->Sequences[1].Frames, nullptr);
  // The shape's points are those of the first frame of sequence 0, not the square's own, so y
  // reads 8.
  EXPECT_EQ(*h->Points, anim->Sequences[0].Frames[0].Points);
  EXPECT_EQ((*h->Points)[0].y, 8);
}

TEST_F(ShapeLoad, OfTwoMergedPolygonsTheLaterNormalStays) {
  Shape_Chunk* shape = Square(2, 7, 7);
  (new Shape_Merge_Data_Chunk(shape))->merge = {1, 0};
  // One normal for each polygon of the chunk. After merging, both belong to item 0 and the second
  // overwrites the first; its z of 1 is stored as 65536.
  AddSequence(shape, 0, {}, {}, {{1, 0, 0}, {0, 0, 1}});
  shapeheader* h = Load(shape);
  ASSERT_EQ(h->NumItems, 1);
  const Vector& n = h->AnimSequences->Sequences[0].Frames[0].Normals[0];
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.z, 65536);
}

TEST_F(ShapeLoad, AlternateTexturingsShareTheSequences) {
  Shape_Chunk* shape = Square(2, 7, 7);
  AddSequence(shape, 0, {}, {}, {});
  auto* alternates = new Anim_Shape_Alternate_Texturing_Chunk(shape);
  AddSubShape(alternates, 4);
  shapeheader* h = Load(shape);
  ASSERT_EQ(handle.ShapeIndices.Count(), 2);
  shapeheader* alt = MainShapeList[handle.ShapeIndices.At(1)];
  EXPECT_EQ(alt->AnimSequences, h->AnimSequences);
  // Both shapes hold the same header, and the use count of 2 records that, so the header must
  // outlive the first of them to be released.
  EXPECT_EQ(h->AnimSequences->UseCount, 2);
  EXPECT_EQ(*alt->Points, *h->Points);
}

}  // namespace
