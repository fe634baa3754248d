// Hierarchies and keyframes, shape animation sequences and special shapes.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "chunkfile/animchunks.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/hierchunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"
#include "chunkfile/shapes_extra.h"
#include "support/level_builder.h"
#include "support/lof_builder.h"
#include "support/model_builder.h"

using namespace lofb;

namespace {

TEST(HierarchyChunks, TypedLeavesRoundTripWithTheirSizes) {
  struct Case {
    const char* name;
    std::string chunk;
    // Leading counts decide most of these sizes: section data with count 2 has two more integers,
    // so 12 + 4 + 8 + 8 = 32, and the sequence header's count of 1 covers the 77, so 12 + 20 + 8 =
    // 40. In the all-sequences chunk each sequence starts with its frame count, and just the first
    // has a keyframe after it.
    int64_t size;
  } cases[] = {
      {"section data, n 2, 4-char name", Ck("OBJHIERD", Ints({2, 7, 8}) + Text("abcd")), 32},
      {"section data, empty", Ck("OBJHIERD", Ints({0}) + Text("")), 20},
      {"model name, 3 chars", Ck("OBHIERNM", Text("abc")), 16},
      {"model name, empty", Ck("OBHIERNM", Text("")), 16},
      {"bounding box", Ck("HIERBBOX", Ints({-1, -2, -3, 4, 5, 6})), 36},
      {"degradation", Ck("HIDEGDIS", Ints({3, 100, 200, 300})), 28},
      {"alternate set", Ck("OBHALTSH", I32(5) + Text("abc") + I32(2) + Text("hd") + Text("helmet") + Text("") +
                                           Text("x") + Ints({1, 2, 3, 4})),
       60},
      {"set collection", Ck("HSETCOLL", I32(1) + Text("ab") + Ints({2, 3, 4, 9, 10})), 40},
      {"sequence header", Ck("OBASEQHD", Ints({0, 5, 2, 1, 77}) + Text("walk")), 40},
      {"sequence time", Ck("OBASEQTM", I32(1500)), 16},
      {"sequence speed", Ck("OBASEQSP", Ints({1, 2, 3})), 24},
      {"sequence flags", Ck("OBASEQFL", I32(8)), 16},
      {"keyframe", Ck("OBASEQFR", Float32(0.5f) + Float32(-0.5f) + Float32(0.25f) + Float32(1) + Ints({10, 20, 30, 32768, 1, -1, 1, 9})),
       60},
      {"all sequences", Ck("OBANALLS", I32(2) + Ints({1, 3, 4, 800}) + Keyframe(1, 5, 0, 0) + Ints({0, 6, 7, 100})),
       84},
      {"anim centre", Ck("ANSHCEN2", Ints({1, 2, 3, 4, 5})), 32},
      {"not in bounds", Ck("PNOTINBB", Ints({4, 7, 0, 0})), 28},
      {"texture animation", Ck("TEXTANIM", Ints({1, 6, 0, 1, 3, 1, 9}) + Ints({2, int32_t(0x80000000), 2, 0, 0}) +
                                              Ints({11, 12}) + std::string(2 * 3 * 8, '\x01')),
       116},
      {"fragment data", Ck("FRAGDATA", Ints({3, 0, 0, 1})), 28},
      {"fragment location", Ck("FRAGLOCN", Ints({1, 2, 3, 4, 5, 6, 7})), 40},
      {"fragment type", Ck("SHPFRGTP", Text("glass") + Ints({1, 2})), 28},
      {"external file name", Ck("SHPEXTFN", Ints({1, 2, 3}) + Text("other.lof")), 36},
      {"external object", Ck("EXTOBJNM", I32(1) + Text("door")), 24},
      {"preprocessed", Ck("SHPPRPRO", Ints({2, 9, 100, 101, 1, 55})), 36},
      {"poly change", Ck("SHPPCINF", Ints({4, 1, 7, 8, 9})), 32},
      {"console type", Ck("CONSTYPE", I32(3)), 16},
  };
  // The false argument says that the leaf must be typed, not raw. Each leaf is read inside
  // OBJCHIER, whichever family it belongs to.
  for (const Case& c : cases) ExpectLeafRoundTrip("OBJCHIER", c.chunk, false, c.size, c.name);
}

TEST(HierarchyChunks, AnimDataSizeFollowsItsOwnPadRule) {
  // Names of 0 to 7 characters cross both points where the size steps up: 36 bytes for 0 and 1, 40
  // for 2 to 5, 44 for 6 and 7. Text() would step at 4 characters instead, so sharing its padding
  // here would give wrong sizes.
  for (int n = 0; n <= 7; ++n) {
    std::string name(size_t(n), 'q');
    std::string image = Plain(Ck("ANIMSEQU", Ck("ANISEQDT", AnimData(4, name))));
    auto f = ReadLof(image);
    ASSERT_EQ(f->error_code, 0) << n;
    auto* seq = dynamic_cast<Anim_Shape_Sequence_Chunk*>(f->children);
    // A sequence with its data chunk and no frames is still valid and typed, which lets this test
    // do without geometry.
    ASSERT_NE(seq, nullptr) << n;
    EXPECT_EQ(seq->children->ComputeSize(), (n + 38) & ~3) << n;
    EXPECT_EQ(seq->sequence.name, name);
    EXPECT_EQ(seq->sequence.sequence_number, 4);
    EXPECT_EQ(Written(f.get()), image) << n;
  }
}

// Builds one hierarchy with a nested section, two sequences that each lack a part the other has,
// and an alternate shape set, then reaches each through the lookup methods. The lookups must stay
// on their own level: "body" belongs to the outer hierarchy and "head" to the nested one.
TEST(HierarchyChunks, FieldsAndLookups) {
  auto f = ReadLof(Plain(Ck(
      "OBJCHIER",
      Ck("OBHIERNM", Text("ozrak")) + Ck("OBJHIERD", Ints({0}) + Text("body")) +
          Ck("OBANSEQS", Ck("OBANSEQC", Ck("OBASEQHD", Ints({0, 5, 2, 0}) + Text("")) +
                                            Ck("OBASEQFR", FrameRecord(1, 1, {0})) +
                                            Ck("OBASEQFR", FrameRecord(2, 0, {0}))) +
                             Ck("OBANSEQC", Ck("OBASEQTM", I32(700)))) +
          Ck("OBJCHIER", Ck("OBJHIERD", Ints({0}) + Text("head"))) +
          Ck("OBHALTSH", I32(5) + Text("abc") + I32(1) + Text("head") + Text("helmet") + Ints({1, 2, 3, 4})))));
  ASSERT_EQ(f->error_code, 0);
  auto* h = dynamic_cast<Object_Hierarchy_Chunk*>(f->children);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->GetNameChunk(), nullptr);
  EXPECT_EQ(h->GetNameChunk()->hierarchy_name, "ozrak");
  ASSERT_NE(h->GetData(), nullptr);
  EXPECT_EQ(h->GetData()->object_name, "body");
  // The name is kept even when it cannot be linked, so a null object is a normal state that users
  // of the section must handle.
  EXPECT_EQ(h->GetData()->object, nullptr);  // no object of that name in the file
  List<Object_Hierarchy_Chunk*> sections;
  h->ListChildHierarchies(sections);
  ASSERT_EQ(sections.Count(), 1);
  EXPECT_EQ(sections.First()->GetData()->object_name, "head");

  auto* seqs = dynamic_cast<Object_Animation_Sequences_Chunk*>(h->FindChild("OBANSEQS"));
  ASSERT_NE(seqs, nullptr);
  List<Chunk*> list;
  seqs->ListSequences(list);
  ASSERT_EQ(list.Count(), 2);
  auto* first = dynamic_cast<Object_Animation_Sequence_Chunk*>(list.At(0));
  auto* second = dynamic_cast<Object_Animation_Sequence_Chunk*>(list.At(1));
  ASSERT_TRUE(first && second);
  // The first sequence has no OBASEQTM chunk, and a missing time reads as 0, the same as a stored
  // 0 would.
  EXPECT_EQ(first->GetTime(), 0);
  EXPECT_EQ(second->GetTime(), 700);
  ASSERT_NE(first->GetHeader(), nullptr);
  EXPECT_EQ(first->GetHeader()->sequence_type, 5);
  EXPECT_EQ(first->GetHeader()->sub_sequence, 2);
  // The second sequence has just a time chunk, so its header is null.
  EXPECT_EQ(second->GetHeader(), nullptr);
  List<Object_Animation_Sequence_Frame_Chunk*> frames;
  first->ListFrames(frames);
  // The frame list holds the two OBASEQFR chunks and leaves out the OBASEQHD that stands before
  // them.
  ASSERT_EQ(frames.Count(), 2);
  EXPECT_EQ(frames.At(0)->frame_number, 1);
  EXPECT_EQ(frames.At(0)->frame.x, 1);

  auto* alt = dynamic_cast<Object_Hierarchy_Alternate_Shape_Set_Chunk*>(h->FindChild("OBHALTSH"));
  ASSERT_NE(alt, nullptr);
  ASSERT_EQ(alt->replaced_shapes.size(), 1u);
  EXPECT_EQ(alt->replaced_shapes[0].section_name, "head");
  EXPECT_EQ(alt->replaced_shapes[0].replacing_object_name, "helmet");
  // The four integers come after a variable number of names, so a wrong step over the padded names
  // would show up here.
  EXPECT_EQ(alt->values[3], 4);
}

// Bytes of a sequence of two frames stored in the order given.
std::string TwoFrameSequence(int32_t firstNumber, int32_t secondNumber, bool secondHasNormals = true) {
  // Both frames have two points and one normal, since the frames of a sequence describe the same
  // geometry. The names "one" and "two" follow the stored order, so tests can tell it from the
  // order of the frame numbers.
  std::string f1 = Ck("ANIFRADT", AnimData(firstNumber, "one")) + Ck("SHPRAWVT", Ints({1, 2, 3, 4, 5, 6})) +
                   Ck("SHPPNORM", Float32(0) + Float32(0) + Float32(1));
  std::string f2 = Ck("ANIFRADT", AnimData(secondNumber, "two", 4)) + Ck("SHPRAWVT", Ints({7, 8, 9, 10, 11, 12}));
  // Leaving the normals out makes a sequence that cannot be built, which the raw test below relies
  // on.
  if (secondHasNormals) f2 += Ck("SHPPNORM", Float32(0) + Float32(1) + Float32(0));
  return Ck("ANIMSEQU", Ck("ANISEQDT", AnimData(2, "run")) + Ck("ANIMFRAM", f1) + Ck("ANIMFRAM", f2));
}

TEST(AnimationChunks, FramesArePlacedByTheirNumber) {
  // The frame stored first has number 1 and the one stored second has number 0, so placing frames
  // by position would swap the names checked below.
  std::string image = Plain(TwoFrameSequence(1, 0));
  auto f = ReadLof(image);
  ASSERT_EQ(f->error_code, 0);
  auto* seq = dynamic_cast<Anim_Shape_Sequence_Chunk*>(f->children);
  ASSERT_NE(seq, nullptr);
  const ChunkAnimSequence& s = seq->sequence;
  ASSERT_EQ(s.NumFrames(), 2);
  EXPECT_EQ(s.frames[0]->name, "two");
  EXPECT_EQ(s.frames[0]->flags, 4);
  ASSERT_EQ(s.frames[0]->points.size(), 2u);
  // The second point of "two" is 10, 11, 12, so z is 12 when the raw integers are split into
  // triples in x, y, z order.
  EXPECT_EQ(s.frames[0]->points[1].z, 12);
  EXPECT_EQ(s.frames[0]->polygon_normals[0].y, 1.0f);
  EXPECT_EQ(s.frames[1]->name, "one");
  EXPECT_EQ(s.frames[1]->points[0].x, 1);
  // The frames array is ordered by number while the chunks keep their file order, so the save
  // gives back the original bytes.
  EXPECT_EQ(Written(f.get()), image);
  // Outside a shape the flagged frame stays.
  seq->RemoveFlaggedFrames();
  // Frame "two" has flag 4 but the sequence stands directly in the file, and removal takes effect
  // just under a shape or sub-shape.
  EXPECT_EQ(seq->sequence.NumFrames(), 2);
}

// A frame of one point list and one normal per polygon.
std::string AnimFrame(int32_t number, const std::string& name, int32_t flags, const std::string& points,
                      int polygons) {
  std::string normals;
  // One normal of three floats is written per polygon, so a count of 0 gives an empty SHPPNORM,
  // which is still present and valid.
  for (int i = 0; i < polygons; ++i) normals += Float32(0) + Float32(0) + Float32(1);
  return Ck("ANIMFRAM", Ck("ANIFRADT", AnimData(number, name, flags)) + Ck("SHPRAWVT", points) +
                            Ck("SHPPNORM", normals));
}

// Under a shape, frames flagged 4 are dropped and the rest keep their order.
TEST(AnimationChunks, FlaggedFramesAreRemovedUnderAShape) {
  // Frame "d" has flags 4 | 1 = 5, so the test fails if removal compares the whole value with 4
  // instead of testing the bit.
  const std::string point = Ints({1, 2, 3});
  std::string sequence = Ck("ANIMSEQU", Ck("ANISEQDT", AnimData(0, "s")) + AnimFrame(0, "a", 0, point, 0) +
                                            AnimFrame(1, "b", 4, point, 0) + AnimFrame(2, "c", 0, point, 0) +
                                            AnimFrame(3, "d", 4 | 1, point, 0));
  // Both kinds of parent must count as a shape, or a sequence in a sub-shape would keep its
  // flagged frames.
  for (const char* parent : {"ULVSHAPE", "SUBSHAPE"}) {
    auto f = ReadLof(Plain(Ck(parent, sequence)));
    ASSERT_EQ(f->error_code, 0) << parent;
    auto* seq = dynamic_cast<Anim_Shape_Sequence_Chunk*>(static_cast<Chunk_With_Children*>(f->children)->children);
    ASSERT_NE(seq, nullptr) << parent;
    // Removal is a separate call on the sequence already read, and it works on the frames array
    // that the names are then collected from.
    seq->RemoveFlaggedFrames();
    std::vector<std::string> names;
    for (const auto& frame : seq->sequence.frames) names.push_back(frame->name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c"})) << parent;
  }
}

// The bounds of a sequence read from a file leave out the points of the
// polygons its shape's PNOTINBB lists, wherever that chunk stands.
TEST(AnimationChunks, PostInputUsesTheShapesPolygonListBeforeOrAfterTheSequence) {
  // Point 0 is far out and only polygon 0 uses it.
  const std::string points = Ints({1000, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3});
  // Polygon 0 uses points 0, 1, 2 and polygon 1 uses 1, 2, 3. Leaving polygon 0 out therefore
  // drops just point 0, as points 1 and 2 still count through polygon 1, and the largest x falls
  // from 1000 to 1.
  const std::string geometry = Ck("SHPRAWVT", points) +
                               Ck("SHPPOLYS", Poly(5, 0, 0, {0, 1, 2}) + Poly(5, 1, 0, {1, 2, 3}));
  // The frame has two normals to match the shape's two polygons.
  const std::string sequence =
      Ck("ANIMSEQU", Ck("ANISEQDT", AnimData(0, "s")) + AnimFrame(0, "f", 0, points, 2));
  // Names polygon 0 as the one to leave out of the bounds.
  const std::string list = Ck("PNOTINBB", Ints({0, 0, 0}));
  struct Case {
    const char* name;
    std::string shape;
    int32_t maxX;
  } cases[] = {
      {"no list", geometry + sequence, 1000},
      {"list before", geometry + list + sequence, 1},
      {"list after", geometry + sequence + list, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string image = Plain(Ck("ULVSHAPE", c.shape));
    auto f = ReadLof(image);
    ASSERT_EQ(f->error_code, 0);
    auto* shape = static_cast<Chunk_With_Children*>(f->children);
    auto* seq = dynamic_cast<Anim_Shape_Sequence_Chunk*>(shape->FindChild("ANIMSEQU"));
    ASSERT_NE(seq, nullptr);
    // The "list after" case passes only if the bounds are worked out once the whole shape has been
    // read; computing them as the sequence is met would still give 1000.
    EXPECT_EQ(seq->sequence.max_x, c.maxX);
    EXPECT_EQ(seq->sequence.max_z, 3);
    // Every point gets a normal, including point 0 when the list keeps it out of the bounds.
    EXPECT_EQ(seq->sequence.point_normals.size(), 4u);
    EXPECT_EQ(Written(f.get()), image);
  }
}

// Morph steps resolve their ends against the SHPMORPH's sub-shapes (and,
// under a shape, -1 against the shape); steps that do not resolve are
// dropped, and a save writes the steps from what they point at.
TEST(AnimationChunks, MorphStepsResolveDropAndRebuild) {
  // The id is the second integer of the sub-shape header; -1 marks a sub-shape that has no id yet.
  auto subShape = [](int32_t id) {
    return Ck("SUBSHAPE", Ck("SUBSHPHD", I32(0) + I32(id) + Ints({0, 0, 0, 0, 0, 0, 0, 0, 0})));
  };
  // Builds a SHPMORPH with sub-shapes 2, 5 and one unnumbered, then a step chunk of two leading
  // values, a count and triples of start, end and value.
  auto morph = [&](std::initializer_list<int32_t> triples) {
    std::string t;
    for (int32_t v : triples) t += I32(v);
    return Ck("SHPMORPH", subShape(2) + subShape(5) + subShape(-1) +
                              Ck("FRMMORPH", Ints({7, 8, int32_t(triples.size() / 3)}) + t));
  };
  struct Case {
    const char* name;
    const char* parent;
    std::string morph;
    // Under a shape, 5 to 9 and 3 to -1 are dropped because no sub-shape has id 9 or 3. Under a
    // sub-shape there is no shape for -1 to mean, so both steps using it go; the unnumbered
    // sub-shape, though its id is also -1, is not taken as a match.
    std::vector<int32_t> kept;  // the triples written back
  } cases[] = {
      {"under a shape", "ULVSHAPE", morph({-1, 2, 10, 2, 5, 11, 5, 9, 12, 3, -1, 13, 5, -1, 14}),
       {-1, 2, 10, 2, 5, 11, 5, -1, 14}},
      {"under a sub-shape", "SUBSHAPE", morph({-1, 2, 10, 2, 2, 11, 5, -1, 12}), {2, 2, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = ReadLof(Plain(Ck(c.parent, c.morph)));
    ASSERT_EQ(f->error_code, 0);
    auto* holder = static_cast<Chunk_With_Children*>(f->children);
    auto* m = dynamic_cast<Shape_Morphing_Data_Chunk*>(holder->FindChild("SHPMORPH"));
    ASSERT_NE(m, nullptr);
    auto* frames = dynamic_cast<Shape_Morphing_Frame_Data_Chunk*>(m->FindChild("FRMMORPH"));
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->frames.size(), c.kept.size() / 3);
    const a_frame& first = frames->frames[0];
    if (c.parent == std::string("ULVSHAPE")) {
      // Each end of a step is held in one of two pointers, one for the shape and one for a
      // sub-shape; here the start is the shape, so its sub-shape pointer stays null.
      EXPECT_EQ(first.start_shape, dynamic_cast<Shape_Chunk*>(holder));
      EXPECT_EQ(first.start_sub_shape, nullptr);
      EXPECT_EQ(first.end_sub_shape, m->children);  // the sub-shape of id 2
    }
    f->PrepareForOutput();
    std::string out = Written(frames);
    // The count is rebuilt from the steps that are left, 3 of 5 in the first case and 1 of 3 in
    // the second, while the two leading values pass through. The substr skips the 12-byte chunk
    // header.
    std::string expected = Ints({7, 8, int32_t(c.kept.size() / 3)});
    for (int32_t v : c.kept) expected += I32(v);
    EXPECT_EQ(out.substr(12), expected);
  }

  // A step to a sub-shape that had no id is written with the id the save gives it.
  auto f = ReadLof(Plain(Ck("ULVSHAPE", morph({}))));
  ASSERT_EQ(f->error_code, 0);
  auto* m = dynamic_cast<Chunk_With_Children*>(static_cast<Chunk_With_Children*>(f->children)->FindChild("SHPMORPH"));
  ASSERT_NE(m, nullptr);
  auto* frames = dynamic_cast<Shape_Morphing_Frame_Data_Chunk*>(m->FindChild("FRMMORPH"));
  ASSERT_NE(frames, nullptr);
  a_frame step;
  // The third child is the sub-shape without an id. The step points to the chunk itself and not to
  // an id, so it can be made before any id exists.
  step.start_sub_shape = static_cast<Chunk_With_Children*>(m->children->next->next);
  step.end_shape = dynamic_cast<Shape_Chunk*>(f->children);
  step.value = 3;
  frames->frames.push_back(step);
  // Preparing gives the unnumbered sub-shape the id 6, one above 5, and must come before the
  // write: the step would otherwise have no id to store. The shape end is written as -1.
  f->PrepareForOutput();
  EXPECT_EQ(Written(frames).substr(12), Ints({7, 8, 1, 6, -1, 3}));
}

TEST(AnimationChunks, SequenceThatCannotBeBuiltIsKeptRaw) {
  struct Case {
    const char* name;
    // Two frames must use the numbers 0 and 1 once each, so 0 with 2, 1 with 1 and -1 with 0 all
    // fail. Two integers cannot form a point of three, and a sequence without ANISEQDT has no data
    // to build on.
    std::string chunk;
  } cases[] = {
      {"number out of range", TwoFrameSequence(0, 2)},
      {"number used twice", TwoFrameSequence(1, 1)},
      {"negative number", TwoFrameSequence(-1, 0)},
      {"frame without normals", TwoFrameSequence(0, 1, false)},
      {"no sequence data", Ck("ANIMSEQU", Ck("ANIMFRAM", Ck("ANIFRADT", AnimData(0, ""))))},
      {"points not whole triples",
       Ck("ANIMSEQU", Ck("ANISEQDT", AnimData(2, "")) +
                          Ck("ANIMFRAM", Ck("ANIFRADT", AnimData(0, "")) + Ck("SHPRAWVT", Ints({1, 2})) +
                                             Ck("SHPPNORM", "")))},
  };
  for (const Case& c : cases) {
    std::string image = Plain(c.chunk + Ck("OBHIERNM", Text("after")));
    auto f = ReadLof(image);
    ASSERT_EQ(f->error_code, 0) << c.name;
    ASSERT_NE(f->children, nullptr) << c.name;
    // The whole ANIMSEQU is kept raw, not just the frame at fault, so no half-built sequence is
    // left for other code to use.
    EXPECT_TRUE(f->children->IsRawChunk()) << c.name;
    EXPECT_NE(f->FindChild("OBHIERNM"), nullptr) << c.name;
    EXPECT_EQ(Written(f.get()), image) << c.name;
  }
}

// Calls the calculation directly on a sequence made by hand, with no file involved, so that zero
// sums, missing normals, bad vertex numbers and empty bounds can each be set up exactly.
TEST(AnimationChunks, PointNormalsAndBounds) {
  ChunkAnimSequence s;
  for (int i = 0; i < 2; ++i) {
    auto fr = std::make_unique<ChunkAnimFrame>();
    // Point 0 moves from x = 10 in frame 0 to 11 in frame 1, so a maximum of 11 shows that the
    // bounds cover all frames and not just the first.
    fr->points = {{10 + i, 0, 0}, {0, -20, 0}, {0, 0, 5}, {3, 4, 0}};
    // Polygon 0 faces +z, polygon 1 -z; frame 1 has no normal for polygon 2.
    fr->polygon_normals = {{0, 0, 1}, {0, 0, -1}};
    if (i == 0) fr->polygon_normals.push_back({0, 1, 0});
    s.frames.push_back(std::move(fr));
  }
  // Point 0 is in both opposed polygons (zero sum); vertex 9 lies outside the shape.
  std::vector<std::vector<int32_t>> polys = {{0, 1, 2}, {0, 2, 3}, {3, 9}};
  // The 4 is the number of points in the shape, which makes vertex 9 invalid; it must be skipped,
  // not used as an index. A null list leaves no polygon out of the bounds.
  ComputeSequenceNormalsAndBounds(s, 4, polys, nullptr);
  ASSERT_EQ(s.point_normals.size(), 4u);
  struct Expect {
    float x, y, z;
  } normals[] = {{1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0.4472136f, -0.8944272f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(s.point_normals[size_t(i)].x, normals[i].x, 1e-6) << i;
    EXPECT_NEAR(s.point_normals[size_t(i)].y, normals[i].y, 1e-6) << i;
    EXPECT_NEAR(s.point_normals[size_t(i)].z, normals[i].z, 1e-6) << i;
  }
  EXPECT_EQ(s.min_x, 0);
  EXPECT_EQ(s.max_x, 11);
  EXPECT_EQ(s.min_y, -20);
  EXPECT_EQ(s.max_z, 5);
  // The radius is the largest distance from the origin, not from the middle of the bounds: point 1
  // at (0, -20, 0) gives 20.
  EXPECT_FLOAT_EQ(s.radius, 20.0f);

  // Only points of polygons outside the list count; polygon 0 listed leaves points 0, 2, 3.
  std::vector<int32_t> listed = {0};
  ComputeSequenceNormalsAndBounds(s, 4, {{0, 1, 2}, {0, 2, 3}}, &listed);
  // Point 1 was used by polygon 0 alone, so -20 goes. The same sequence object is used again,
  // which shows that each call starts its bounds afresh. The radius is now that of point 0 in
  // frame 1, 11.
  EXPECT_EQ(s.min_y, 0);
  EXPECT_FLOAT_EQ(s.radius, 11.0f);

  std::vector<int32_t> all = {0, 1};
  ComputeSequenceNormalsAndBounds(s, 4, {{0, 1, 2}, {0, 2, 3}}, &all);
  // With every polygon listed no point counts, and the bounds keep their starting values, with
  // minimum above maximum. Users must be ready for this inverted range.
  EXPECT_EQ(s.max_x, -2000000000);
  EXPECT_EQ(s.min_x, 2000000000);
  EXPECT_EQ(s.max_z, -2000000000);
  EXPECT_EQ(s.radius, 0.0f);
}

TEST(ExtraShapes, ExternalNamesAndHandOver) {
  auto f = ReadLof(Plain(Ck("SHPEXTFL", Ck("LOFFNAME", Text("other")) + Ck("EXTOBJNM", I32(0) + Text("door"))) +
                         Ck("SHPEXTFL", Ck("EXTOBJNM", I32(0) + Text("door"))) +
                         Ck("SHPEXTFL", Ck("LOFFNAME", Text("x"))) + Ck("SHPEXTFL", "") +
                         Ck("SHPPRPRO", Ints({2, 9, 100, 101, 0}))));
  ASSERT_EQ(f->error_code, 0);
  // The name joins object and file as object@file. A missing file name is replaced by *NotFound*,
  // a file name alone is returned as it is, and with neither the result is null.
  const char* expected[] = {"door@other", "door@*NotFound*", "x", nullptr};
  Chunk* c = f->children;
  for (const char* e : expected) {
    auto* ext = dynamic_cast<Shape_External_File_Chunk*>(c);
    ASSERT_NE(ext, nullptr);
    if (e)
      EXPECT_STREQ(ext->GetExternalName(), e);
    else
      EXPECT_EQ(ext->GetExternalName(), nullptr);
    // Steps through the siblings in file order, so after the four external files the pointer
    // stands on the SHPPRPRO chunk used below.
    c = c->next;
  }
  auto* pre = dynamic_cast<Shape_Preprocessed_Data_Chunk*>(c);
  ASSERT_NE(pre, nullptr);
  // TakeData hands the values over and leaves the chunk without them, so a second call gives an
  // empty vector.
  EXPECT_EQ(pre->TakeData(), (std::vector<int32_t>{100, 101}));
  EXPECT_TRUE(pre->TakeData().empty());
  // The size follows what is left: the chunk was 12 + 20 = 32 bytes, and losing two integers makes
  // it 24.
  EXPECT_EQ(pre->ComputeSize(), 24);
}

// Counts past the payload, or bytes left after the data (which a write
// would drop), keep the chunk raw.
TEST(HierarchyChunks, CountsPastThePayloadOrBytesAfterTheDataKeepTheChunkRaw) {
  // The huge counts guard against overflow: 0x40000000 extras of 4 bytes come to 2^32, which is 0
  // in 32-bit arithmetic and would pass a check against the payload. Other entries hold negative
  // counts, such as -1 for the section data, and text without its NUL. The last five parse in full
  // but have bytes left over.
  const std::string cases[] = {
      Ck("OBJHIERD", Ints({100, 1}) + Text("a")),
      Ck("OBJHIERD", Ints({-1}) + Text("a")),
      Ck("OBHIERNM", "abcd"),
      Ck("HIDEGDIS", Ints({0x7FFFFFFF})),
      Ck("OBHALTSH", I32(5) + Text("abc") + I32(3) + Text("a") + Text("b")),
      Ck("HSETCOLL", I32(1) + Text("ab") + Ints({1000, 1, 2})),
      Ck("OBASEQHD", Ints({0, 5, 2, 0x40000000}) + Text("")),
      Ck("OBASEQFR", FrameRecord(0, 0, {-1})),
      Ck("OBASEQFR", FrameRecord(0, 0, {2, 1})),
      Ck("OBANALLS", I32(1) + Ints({0x7FFFFFFF, 0, 0, 0})),
      Ck("OBANALLS", I32(2) + Ints({0, 0, 0, 0})),
      Ck("PNOTINBB", I32(1)),
      Ck("TEXTANIM", Ints({1, 0, 0, 1, 0x20000000, 0, 0}) + Ints({0, 0, 1000, 0, 0})),
      Ck("TEXTANIM", Ints({1, 0, 0, 0x7FFFFFFF, 3, 0, 0})),
      Ck("SHPPRPRO", Ints({-1, 0, 0})),
      Ck("SHPPRPRO", Ints({0, 0, 5})),
      Ck("SHPPCINF", Ints({0, 2, 1, 2, 3})),
      Ck("SHPFRGTP", Text("glass") + I32(1)),
      Ck("ANSHCEN2", Ints({1, 2, 3})),
      Ck("HIDEGDIS", Ints({1, 100, 7, 8})),
      Ck("OBHIERNM", Text("ab") + I32(5)),
      Ck("OBASEQTM", Ints({1500, 0})),
      Ck("SHPFRGTP", Text("glass") + Ints({1, 2, 3})),
      Ck("PNOTINBB", Ints({4, 7, 0, 0}) + "ab"),
  };
  // Here true asks for a raw chunk, and the first 8 bytes of the chunk, its id, serve as the name
  // shown on failure.
  for (const std::string& c : cases) ExpectLeafRoundTrip("OBJCHIER", c, true, 0, c.substr(0, 8));

}

// With two objects of the section's name, the section takes the first in the file.
TEST(HierarchyChunks, SectionDataLinksToTheFirstObjectOfItsName) {
  auto f = ReadLof(Plain(Ck("ULOBJECT", ObjectHeader(0x400, 1, 0, "other")) +
                         Ck("ULOBJECT", ObjectHeader(0x400, 2, 0, "torso")) +
                         Ck("ULOBJECT", ObjectHeader(0x400, 3, 0, "torso")) +
                         Ck("OBJCHIER", Ck("OBJHIERD", Ints({0}) + Text("torso")))));
  ASSERT_EQ(f->error_code, 0);
  auto* h = dynamic_cast<Object_Hierarchy_Chunk*>(f->last_child);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->GetData(), nullptr);
  // Objects 2 and 3 are both named torso and 2 comes first. Object 1 has another name, so simply
  // linking to the first object in the file would fail as well.
  EXPECT_EQ(h->GetData()->object, f->GetObjectByIndex(2));
  // Without this check the comparison above could pass with null on both sides.
  EXPECT_NE(f->GetObjectByIndex(2), nullptr);
}

// Before a save, morph sub-shapes without an id are numbered after the highest one.
TEST(AnimationChunks, UnnumberedSubShapesAreNumberedBeforeSaving) {
  auto subShape = [](int32_t id) {
    return Ck("SUBSHAPE", Ck("SUBSHPHD", I32(0) + I32(id) + Ints({0, 0, 0, 0, 0, 0, 0, 0, 0})));
  };
  struct Case {
    std::string subShapes;
    // The ids expected after preparing, in file order. With 3 as the highest, the unnumbered ones
    // become 4 and 5 and the 3 is left alone.
    std::vector<int32_t> ids;
  } cases[] = {
      {subShape(-1) + subShape(3) + subShape(-1), {4, 3, 5}},
      // No id is left after the largest: the sub-shape stays unnumbered.
      {subShape(INT32_MAX - 1) + subShape(-1) + subShape(-1), {INT32_MAX - 1, INT32_MAX, -1}},
  };
  for (const Case& c : cases) {
    auto f = ReadLof(Plain(Ck("ULVSHAPE", Ck("SHPMORPH", c.subShapes))));
    ASSERT_EQ(f->error_code, 0);
    auto* morph = dynamic_cast<Chunk_With_Children*>(static_cast<Chunk_With_Children*>(f->children)->FindChild("SHPMORPH"));
    ASSERT_NE(morph, nullptr);
    // Numbering is done by the SHPMORPH container itself, so preparing it directly is enough.
    morph->PrepareForOutput();
    std::vector<int32_t> ids;
    // The cast holds because each child built here is a SUBSHAPE container; a step chunk among
    // them would need a type check first.
    for (Chunk* k = morph->children; k; k = k->next) {
      auto* header = dynamic_cast<Shape_Sub_Shape_Header_Chunk*>(static_cast<Chunk_With_Children*>(k)->FindChild("SUBSHPHD"));
      ASSERT_NE(header, nullptr);
      ids.push_back(header->sub_shape_id);
    }
    EXPECT_EQ(ids, c.ids);
  }
}

}  // namespace
