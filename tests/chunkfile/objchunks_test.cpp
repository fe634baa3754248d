// Object and module chunks: headers filling the object's record, the
// object identifier, module and project data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "chunkfile/chunkfile.h"
#include "chunkfile/modulechunks.h"
#include "chunkfile/objchunks.h"
#include "support/level_builder.h"
#include "support/lof_builder.h"
#include "test_support.h"

using namespace lofb;

namespace {

// Turns pairs of hex digits into bytes, so "e2fc" gives 0xE2 and 0xFC. Zero bytes are kept, as an
// identifier may end in one; a single digit left at the end is ignored.
std::string Bytes(const char* hex) {
  std::string s;
  for (const char* p = hex; p[0] && p[1]; p += 2) s.push_back(char(std::stoi(std::string(p, 2), nullptr, 16)));
  return s;
}

std::string Id(const StrategyBlockName& n) { return std::string(n.bytes, 8); }

std::string Quat(float a, float b, float c, float d) { return F32(a) + F32(b) + F32(c) + F32(d); }

TEST(ObjectChunks, TypedLeavesRoundTripWithTheirSizes) {
  struct Case {
    const char* name;
    const char* parent;
    std::string chunk;
    // Length with the 12-byte chunk header. An object header has 60 bytes of fixed fields and a
    // name padded with its terminator to a multiple of four: three characters give 12 + 60 + 4 =
    // 76, four give 80, and 51, the longest name the record holds, gives 124.
    int64_t size;
  } cases[] = {
      {"header, empty name", "ULOBJECT", ObjectHeader(0, 1, 2, ""), 76},
      {"header, 3 characters", "ULOBJECT", ObjectHeader(0x400, 1, 2, "abc"), 76},
      {"header, 4 characters", "ULOBJECT", ObjectHeader(0x700101, 1, 2, "abcd"), 80},
      {"header, 51 characters", "ULOBJECT", ObjectHeader(0, 1, 2, std::string(51, 'n')), 124},
      {"header outside an object", "OBJPRJDT", ObjectHeader(0, 1, 2, "loose"), 80},
      {"visible modules, none", "MODULEDT", Ck("VMDARRAY", I32(0)), 16},
      {"visible modules", "MODULEDT", Ck("VMDARRAY", I32(2) + I32(4) + I32(0) + I32(1) + I32(2) + I32(5) + I32(-1) +
                                                       I32(3) + I32(4)),
       48},
      {"adjacent modules", "MODULEDT",
       Ck("ADJMDLEP", I32(2) + I32(1) + I32(10) + I32(20) + I32(30) + I32(0) + I32(2) + I32(-1) + I32(-2) +
                          I32(-3) + I32(1)),
       56},
      {"module flags", "MODULEDT", Ck("MODFLAGS", I32(1) + I32(2)), 20},
      {"module zone", "MODULEDT", Ck("MODZONE", I32(3) + I32(4)), 20},
      {"module acoustics", "MODULEDT", Ck("MODACOUS", I32(2) + F32(0.75f) + I32(9)), 24},
      {"map block", "OBJPRJDT", Ck("MAPBLOCK", std::string(20, 'm') + "name" + std::string(96, '\0') + std::string(84, '\x07')),
       216},
      {"strategy", "OBJPRJDT", Ck("STRATEGY", "st" + std::string(18, '\0') + std::string(100, 'x') + I32(5)), 136},
      {"converted track", "ULOBJECT",
       Ck("OBJTRAK2", I32(2) + std::string(152, '\x04') + I32(int32_t(0x80000001u)) + I32(6)), 24 + 152},
      {"empty track", "ULOBJECT", Ck("OBJTRAK2", I32(0) + I32(int32_t(0x80000000u)) + I32(0)), 24},
      {"track sound", "ULOBJECT", Ck("TRAKSOUN", std::string(24, '\x01') + Text("hum")), 40},
      {"alternate locations", "ULOBJECT", Ck("ALTLOCAT", I32(7) + I32(8) + I32(2) + std::string(72, '\x09')), 96},
      {"notes", "OBINTDT", Ck("OBJNOTES", "12345678"), 20},
  };
  for (const Case& c : cases) ExpectTypedRoundTrip(Plain(Ck(c.parent, c.chunk)), c.size, c.name);
}

// A header made without a parent has no record of its own until it reads
// one, and writes an empty one meanwhile.
TEST(ObjectChunks, AHeaderWithoutAParentWritesAnEmptyRecord) {
  Object_Header_Chunk loose(nullptr);
  EXPECT_EQ(loose.record, nullptr);
  loose.shape_index = 3;
  // The caller owns the array MakeBuffer returns; chunk_size, read after the call, gives its
  // length.
  std::unique_ptr<char[]> block(loose.MakeBuffer());
  ASSERT_NE(block, nullptr);
  // The 56 zero bytes stand for the empty record and the other fields ahead of the shape index.
  // The 3 set above shows that the header's own field is written even with no record.
  EXPECT_EQ(std::string(block.get(), size_t(loose.chunk_size)),
            Ck("OBJHEAD1", std::string(16 + 4 + 12 + 16 + 4 + 4, '\0') + I32(3) + Text("")));
}

TEST(ObjectChunks, HeaderFillsTheRecord) {
  auto f = ReadLof(Plain(Ck("ULOBJECT", ObjectHeader(0x501, 7, 3, std::string(60, 'q')))));
  ASSERT_EQ(f->error_code, 0);
  Object_Chunk* o = f->GetObjectByIndex(7);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->record.location.y, -200);
  EXPECT_EQ(o->record.orientation.w, 1.0f);
  EXPECT_EQ(o->record.orientation.y, -0.5f);
  EXPECT_EQ(o->record.index, 7);
  // The header's flags 0x501 reach the record as 0x100; the other bits stay out of this field.
  EXPECT_EQ(o->record.flag, 0x100);
  EXPECT_EQ(std::string(o->record.name), std::string(51, 'q'));  // cut at 51
  EXPECT_EQ(o->module_number, -1);
  EXPECT_EQ(o->external_lock, 1);
  int shapeIndex = 0;
  ASSERT_TRUE(o->GetShapeIndex(shapeIndex));
  EXPECT_EQ(shapeIndex, 3);
  EXPECT_STREQ(o->GetHeaderId(), "OBJHEAD1");
  EXPECT_EQ(f->GetObjectByIndex(8), nullptr);

  // The cut name is written as it is held, and then stays.
  std::string once = Written(f.get());
  // Offset 20 holds the length of the object chunk, after 12 bytes of file header and the chunk's
  // eight-character id. The sum is the object's own 12-byte header, the header chunk's 12 + 60,
  // and the cut name of 51 with its terminator.
  EXPECT_EQ(GetI32(once, 20), 12 + 72 + 52);
  EXPECT_EQ(Written(ReadLof(once).get()), once);
}

TEST(ObjectChunks, ObjectWithoutHeader) {
  // An object without children must still answer its accessors: those that need the header return
  // null, and LinkToShape returns 0.
  auto f = ReadLof(Plain(Ck("ULOBJECT", "")));
  Object_Chunk* o = dynamic_cast<Object_Chunk*>(f->children);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetHeader(), nullptr);
  EXPECT_EQ(o->GetShape(), nullptr);
  EXPECT_EQ(o->GetHeaderId(), nullptr);
  EXPECT_EQ(o->SetLockOwner("x"), nullptr);
  EXPECT_EQ(o->GetIndex(), 0);  // the zeroed record's index
  EXPECT_EQ(o->external_lock, 0);
  Shape_Chunk shape(nullptr);
  EXPECT_EQ(o->LinkToShape(&shape), 0);
}

TEST(ObjectChunks, IdentifierFromTheEnvironmentNameAndTheObjectName) {
  struct Case {
    const char* name;
    std::string env;
    const char* object;
    // Eight bytes, the last one zero. The environment has to supply a name: without an ULVENVDT,
    // or with one that lacks a LOFFNAME, the identifier is eight zeros.
    std::string id;
  } cases[] = {
      {"ab + cd", Ck("ULVENVDT", Ck("LOFFNAME", Text("ab"))), "cd", Bytes("e2fc714c4727ee00")},
      {"long environment name", Ck("ULVENVDT", Ck("LOFFNAME", Text(std::string(200, 'x')))), "door",
       Bytes("8a7cc6d0ee069b00")},
      {"no environment", "", "cd", std::string(8, '\0')},
      {"environment without name", Ck("ULVENVDT", Header("ENDTHEAD", 0, "", 1)), "cd", std::string(8, '\0')},
  };
  for (const Case& c : cases) {
    auto f = ReadLof(Plain(c.env + Ck("ULOBJECT", ObjectHeader(0, 0, 0, c.object))));
    ASSERT_EQ(f->error_code, 0) << c.name;
    Object_Chunk* o = f->GetObjectByIndex(0);
    ASSERT_NE(o, nullptr) << c.name;
    EXPECT_EQ(Id(o->ObjectId()), c.id) << c.name;
    EXPECT_EQ(Id(o->ComputeObjectId()), c.id) << c.name;
  }
}

// A read object's identifier is computed when first asked for, whichever
// object of the file is asked first, from the file's plain and packed forms
// alike; one set or computed before that stands, and a made object has none.
TEST(ObjectChunks, IdentifierIsComputedWhenAskedFor) {
  const std::string env = Ck("ULVENVDT", Ck("LOFFNAME", Text("ab")));
  const std::string objects = Ck("ULOBJECT", ObjectHeader(0, 0, 0, "cd")) + Ck("ULOBJECT", ObjectHeader(0, 1, 0, "door"));
  StrategyBlockName mark;
  std::memcpy(mark.bytes, "12345678", 8);
  for (bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed" : "plain");
    const std::string image = packed ? Packed(Plain(env + objects)) : Plain(env + objects);
    auto f = ReadLof(image);
    ASSERT_EQ(f->error_code, 0);
    Object_Chunk* first = f->GetObjectByIndex(0);
    Object_Chunk* second = f->GetObjectByIndex(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The second object is asked first, so a value that depended on the order of asking would show
    // in the checks below.
    const std::string secondId = Id(second->ObjectId());
    EXPECT_EQ(Id(first->ObjectId()), Bytes("e2fc714c4727ee00"));
    EXPECT_NE(secondId, Id(first->ObjectId()));
    EXPECT_EQ(Id(second->ComputeObjectId()), secondId);

    // A fresh read is needed, because the identifiers in f have been computed by now and the mark
    // must be set before the first request.
    auto g = ReadLof(image);
    g->GetObjectByIndex(1)->SetObjectId(mark);
    EXPECT_EQ(Id(g->GetObjectByIndex(1)->ObjectId()), "12345678");
    EXPECT_EQ(Id(g->GetObjectByIndex(0)->ObjectId()), Bytes("e2fc714c4727ee00"));

    // The new object goes under f, whose environment supplies "ab". ObjectId still gives zeros, as
    // it computes on request just for objects that were read; ComputeObjectId does the work when
    // called directly.
    auto* made = new Object_Chunk(f.get());
    std::snprintf(made->record.name, sizeof made->record.name, "cd");
    EXPECT_EQ(Id(made->ObjectId()), std::string(8, '\0'));
    EXPECT_EQ(Id(made->ComputeObjectId()), Bytes("e2fc714c4727ee00"));
  }
}

TEST(ObjectChunks, TrackIsConvertedOnce) {
  // One point is two quaternions and 44 further bytes, 76 in total.
  std::string point = Quat(1, 2, 3, 4) + Quat(5, 6, 7, 8) + std::string(44, '\x02');
  std::string image = Plain(Ck("ULOBJECT", Ck("OBJTRAK2", I32(1) + point + I32(5) + I32(9))));
  auto f = ReadLof(image);
  ASSERT_EQ(f->error_code, 0);
  auto* track = dynamic_cast<Object_Track_Chunk2*>(static_cast<Chunk_With_Children*>(f->children)->children);
  ASSERT_NE(track, nullptr);
  // Conversion turns (a, b, c, d) into (-d, a, b, -c), so 1, 2, 3, 4 becomes -4, 1, 2, -3; the 44
  // bytes after the quaternions stay as they are.
  std::string converted = Quat(-4, 1, 2, -3) + Quat(-8, 5, 6, -7) + std::string(44, '\x02');
  std::string once = Written(f.get());
  // The top bit marks a converted track and is added to the flags already there, 5 becoming
  // 0x80000005. Without it the next read would convert the saved values a second time.
  EXPECT_EQ(once, Plain(Ck("ULOBJECT", Ck("OBJTRAK2", I32(1) + converted + I32(int32_t(0x80000005u)) + I32(9)))));
  EXPECT_EQ(Written(ReadLof(once).get()), once);
}

TEST(ObjectChunks, MalformedPayloadsAreKeptRaw) {
  struct Case {
    const char* name;
    // Payloads that are too short or that claim more than they hold. With 0x10000000 points of 76
    // bytes the product exceeds 32 bits, so the count has to be checked without wrapping. For the
    // header, the 60 fixed bytes are not enough alone: a name with its terminator must follow.
    std::string chunk;
  } cases[] = {
      {"header cut short", Ck("OBJHEAD1", std::string(40, '\0'))},
      {"header name unterminated", Ck("OBJHEAD1", std::string(60, '\0') + "abcd")},
      {"header without its name", Ck("OBJHEAD1", std::string(60, '\0'))},
      {"header fields one byte short", Ck("OBJHEAD1", std::string(59, '\0'))},
      {"visible modules past the end", Ck("VMDARRAY", I32(2) + std::string(16, '\0'))},
      {"visible modules negative", Ck("VMDARRAY", I32(-1))},
      {"adjacent modules past the end", Ck("ADJMDLEP", I32(0x7FFFFFFF) + std::string(20, '\0'))},
      {"track without its trailer", Ck("OBJTRAK2", I32(1) + std::string(76, '\0'))},
      {"track count huge", Ck("OBJTRAK2", I32(0x10000000) + I32(0) + I32(0))},
      {"alternate locations past the end", Ck("ALTLOCAT", I32(0) + I32(0) + I32(3) + std::string(36, '\0'))},
      {"track sound without name", Ck("TRAKSOUN", std::string(24, '\0'))},
      {"map block cut short", Ck("MAPBLOCK", std::string(200, '\0'))},
      {"strategy cut short", Ck("STRATEGY", std::string(120, '\0'))},
      {"module flags cut short", Ck("MODFLAGS", I32(1))},
  };
  for (const Case& c : cases) {
    std::string image = Plain(Ck("ULOBJECT", Ck("MODULEDT", c.chunk)));
    auto f = ReadLof(image);
    ASSERT_EQ(f->error_code, 0) << c.name;
    auto* module = static_cast<Chunk_With_Children*>(static_cast<Chunk_With_Children*>(f->children)->children);
    ASSERT_NE(module->children, nullptr) << c.name;
    // One bad payload leaves the rest of the file readable, and keeping its bytes lets the save
    // reproduce them exactly.
    EXPECT_TRUE(module->children->IsRawChunk()) << c.name;
    EXPECT_EQ(Written(f.get()), image) << c.name;
  }
}

TEST(ObjectChunks, ModuleDataFields) {
  auto f = ReadLof(LevelFixture());
  ASSERT_EQ(f->error_code, 0);
  Object_Chunk* room = f->GetObjectByIndex(0);
  ASSERT_NE(room, nullptr);
  auto* md = dynamic_cast<Object_Module_Data_Chunk*>(room->FindChild("MODULEDT"));
  ASSERT_NE(md, nullptr);
  auto* adj = dynamic_cast<Adjacent_Module_Entry_Points_Chunk*>(md->FindChild("ADJMDLEP"));
  ASSERT_NE(adj, nullptr);
  ASSERT_EQ(adj->adjacent_modules.size(), 1u);
  EXPECT_EQ(adj->adjacent_modules[0].object_index, 1);
  EXPECT_EQ(adj->adjacent_modules[0].entry_point.x, 5);
  EXPECT_EQ(adj->adjacent_modules[0].flags, 0);
  auto* pd = dynamic_cast<Chunk_With_Children*>(room->FindChild("OBJPRJDT"));
  ASSERT_NE(pd, nullptr);
  auto* map = dynamic_cast<Map_Block_Chunk*>(pd->FindChild("MAPBLOCK"));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(std::string(map->short_name), std::string(20, 'a'));
  // The chunk's last 84 bytes are read as 21 four-byte values, so four bytes of 1 come out as
  // 0x01010101.
  EXPECT_EQ(map->values.size(), 21u);
  EXPECT_EQ(map->values[1], 0x01010101);
  auto* acoustics = dynamic_cast<Module_Acoustics_Chunk*>(md->FindChild("MODACOUS"));
  ASSERT_NE(acoustics, nullptr);
  EXPECT_EQ(acoustics->env_index, -1);
  // Compared as pointers: the object refers to the file's own shape chunk and does not hold a
  // copy.
  EXPECT_EQ(room->GetShape(), dynamic_cast<Shape_Chunk*>(f->FindChild("ULVSHAPE")));
  Object_Chunk* door = f->GetObjectByIndex(1);
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->GetShape(), nullptr);  // shape index -1
  EXPECT_EQ(door->GetHeader()->flags & 0x400, 0x400);
}

TEST(ObjectChunks, SameObjectInFileComparesNames) {
  kez_test::TempDir dir;
  std::string image = Plain(Ck("ULOBJECT", ObjectHeader(0, 0, 0, "lift")));
  std::string two = Plain(Ck("ULOBJECT", ObjectHeader(0, 0, 0, "lift") + ObjectHeader(0, 0, 0, "lift")));
  kez_test::WriteFile(dir / "one.lof", image);
  kez_test::WriteFile(dir / "two.lof", two);
  auto f = ReadLof(image);
  Object_Chunk* o = f->GetObjectByIndex(0);
  ASSERT_NE(o, nullptr);
  struct Case {
    const char* file;
    const char* name;
    // The name "lif" shows that names must match in full, not as a prefix. The file two.lof gives
    // 0 although both of its headers are named "lift", so a second header in the object rules out
    // a match.
    int same;
  } cases[] = {{"one.lof", "lift", 1}, {"one.lof", "lif", 0}, {"two.lof", "lift", 0}};
  for (const Case& c : cases) {
    // Renames the object in memory; the files on disk keep "lift".
    std::strcpy(o->record.name, c.name);
    FILE* file = std::fopen((dir / c.file).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // SameObjectInFile reads from the stream's current position, so the 12-byte file header is
    // passed first and the stream stands at the first chunk.
    std::fseek(file, 12, SEEK_SET);
    EXPECT_EQ(o->SameObjectInFile(file), c.same) << c.file << " " << c.name;
    std::fclose(file);
  }
}

// An object without a header has the zeroed record's index 0 and takes
// that slot of the table like any other: the later object of an index wins.
TEST(ObjectChunks, ObjectWithoutHeaderTakesIndexZero) {
  const std::string bare = Ck("ULOBJECT", Ck("OBJNOTES", "bare"));
  const std::string zero = Ck("ULOBJECT", ObjectHeader(0, 0, 0, "zero"));
  const std::string two = Ck("ULOBJECT", ObjectHeader(0, 2, 0, "two"));
  struct Case {
    const char* name;
    std::string objects;
    // Tells which object is expected at index 0. The two cases hold the same three objects and
    // differ in whether the bare one comes before or after "zero".
    bool bareAtZero;
  } cases[] = {{"bare last", zero + two + bare, true}, {"bare first", bare + two + zero, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = ReadLof(Plain(c.objects));
    ASSERT_EQ(f->error_code, 0);
    Object_Chunk* at0 = f->GetObjectByIndex(0);
    ASSERT_NE(at0, nullptr);
    EXPECT_EQ(at0->GetHeader() == nullptr, c.bareAtZero);
    EXPECT_NE(f->GetObjectByIndex(2), nullptr);
    // Index 1 is a gap below the highest index and 3 lies past it; both give null, so callers must
    // test the result.
    EXPECT_EQ(f->GetObjectByIndex(1), nullptr);
    EXPECT_EQ(f->GetObjectByIndex(3), nullptr);
  }
}

// The two operations on an adjacent-module record.
TEST(ObjectChunks, AdjacentModuleRecordClearAndCopy) {
  Adjacent_Module a;
  a.entry_point = {1, 2, 3};
  a.flags = 4;
  a.object_index = 5;
  Adjacent_Module b;
  // The destination is the first argument, and object_index is copied along with the entry point
  // and flags.
  Adjacent_Module_Copy(b, a);
  EXPECT_EQ(b.entry_point.z, 3);
  EXPECT_EQ(b.flags, 4);
  EXPECT_EQ(b.object_index, 5);
  // Clearing resets the entry point and flags alone, so code that reuses a record must set
  // object_index itself.
  Adjacent_Module_Clear(a);
  EXPECT_EQ(a.entry_point.x, 0);
  EXPECT_EQ(a.entry_point.y, 0);
  EXPECT_EQ(a.entry_point.z, 0);
  EXPECT_EQ(a.flags, 0);
  EXPECT_EQ(a.object_index, 5);  // the fifth word stays
}

TEST(ObjectChunks, SaveRaisesHeaderVersions) {
  auto f = ReadLof(Plain(Ck("ULOBJECT", ObjectHeader(0, 0, 0, "a", 4))));
  f->PrepareForOutput();
  // The version goes from 4 to 6 over the two calls, so preparing again without a save in between
  // still raises it.
  f->PrepareForOutput();
  EXPECT_EQ(f->GetObjectByIndex(0)->GetHeader()->version, 6);
  // The owner's name is held to 16 characters: of the 18 passed, "gh" is dropped.
  EXPECT_STREQ(f->GetObjectByIndex(0)->SetLockOwner("0123456789abcdefgh"), "0123456789abcdef");
}

}  // namespace
