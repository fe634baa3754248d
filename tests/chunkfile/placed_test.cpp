// Lights, sounds, sprites, camera origins, waypoints and AI-module links.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chunkfile/chunkfile.h"
#include "chunkfile/lightchunks.h"
#include "chunkfile/navchunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/soundchunks.h"
#include "chunkfile/spritechunks.h"
#include "support/level_builder.h"
#include "support/lof_builder.h"
#include "support/model_builder.h"

using namespace lofb;

namespace {

// Sets s to exactly n bytes: a shorter string gets NULs at its end, and a longer one would be cut,
// so n must cover the text. The sound cases use it to end a payload on a multiple of four: 40
// bytes of integers, "speaker" and two NULs make 49, padded to 52.
std::string PadTo(std::string s, size_t n) {
  s.resize(n, '\0');
  return s;
}

// Builds a WAYPOINT payload: the count, then one entry per flag word. The second argument to
// Waypoint rises from 0 with the entries, so they are not all alike. The total is 4 + 52 * n
// bytes, which the offsets in the group test rely on.
std::string Waypoints(std::initializer_list<int32_t> flags) {
  std::string s = I32(int32_t(flags.size()));
  int v = 0;
  for (int32_t f : flags) s += Waypoint(f, v++);
  return s;
}

// A row passes when its payload is used up exactly by the typed reader and written back the same.
// The set names with a NUL inside guard against treating the eight-byte field as a C string, which
// would lose "CDEFG". The LITSCALE floats are whole numbers because fractions do not survive that
// chunk's integer fields.
TEST(PlacedChunks, TypedLeavesRoundTripWithTheirSizes) {
  struct Case {
    const char* name;
    std::string chunk;
    // Size of the whole chunk, its 12-byte header included: LTSETHDR has 8 name bytes and a 4-byte
    // count, so 12 + 12 = 24.
    int64_t size;
  } cases[] = {
      {"light set header", Ck("LTSETHDR", std::string("NORMALLT") + I32(3)), 24},
      {"light set name holding a NUL", Ck("LTSETHDR", std::string("AB\0CDEFG", 8) + I32(3)), 24},
      {"ambience", Ck("AMBIENCE", I32(40)), 16},
      {"light", Ck("STDLIGHT", Counting(-5, 21)), 96},
      {"light scale", Ck("LITSCALE", Ints({1, 2}) + Float32(2) + Float32(-7) + I32(3) + Float32(0) + Float32(65536) + Ints({4, 5, 6, 7})),
       56},
      {"placed light", Ck("PLOBJLIT", Counting(100, 15) + Ints({1, 42})), 80},
      {"vertex intensities", Ck("SHPVTINT", std::string("NORMAL\0\0", 8) + Ints({0, 2, 7, 8})), 36},
      {"vertex intensities, set name holding a NUL", Ck("SHPVTINT", std::string("AB\0CDEFG", 8) + Ints({0, 0})), 28},
      {"indexed sound", Ck("INDSOUND", I32(3) + Text("boom") + Counting(10, 5) + Ints({1, 9})), 52},
      {"indexed sound, no name", Ck("INDSOUND", I32(3) + Text("") + Counting(10, 5) + Ints({0})), 44},
      {"placed sound", Ck("SOUNDOB2", Counting(1, 10) + "speaker" + '\0' + "hum.wav" + '\0'), 68},
      {"placed sound, no file", Ck("SOUNDOB2", PadTo(Counting(1, 10) + "speaker" + '\0' + '\0', 52)), 64},
      {"placed sound, empty names", Ck("SOUNDOB2", PadTo(Counting(1, 10), 44)), 56},
      {"sound extra name", Ck("SOUNDNAM", Text("abc")), 16},
      {"sprite action", Ck("SPRACTIO", Ints({1, 1, 2, 1, 1, 80}) + Counting(0, 22)), 124},
      {"sprite centres", Ck("SPRBMPCE", Ints({1, 5, 6, 7, 8, 9})), 36},
      {"sprite scales", Ck("SPRBMPSC", I32(2) + Float32(1.5f) + Float32(0.25f)), 24},
      {"sprite extent", Ck("SPREXTEN", Float64(-1.5) + Float64(1.5) + Float64(-2) + Float64(2) + Ints({0, 1})), 52},
      {"sprite size", Ck("SPRISIZE", Float64(1) + Float64(300) + Float64(150) + Ints({400, 1})), 44},
      {"sprite version", Ck("SPRITVER", I32(2)), 16},
      {"camera origin", Ck("CAMORIGN", Counting(7, 15)), 72},
      {"waypoints", Ck("WAYPOINT", I32(1) + Counting(1, 9) + Ints({0, 0, 1, 4, 5, 1}) + Text("abc") + I32(3)), 84},
      {"waypoints, none", Ck("WAYPOINT", I32(0)), 16},
      {"waypoints with the two trailing values", Ck("WAYPOINT", I32(0) + Ints({7, 8})), 24},
      {"AI master", Ck("AIMODMAS", ""), 12},
      {"AI slave", Ck("AIMODSLA", I32(4)), 16},
  };
  for (const Case& c : cases) ExpectLeafRoundTrip("LIGHTSET", c.chunk, false, c.size, c.name);
}

// In the file the groups are told apart by a flag bit on an entry; in memory, by two counts over
// one vector. The last marked entry starts the second group, so {0, mark, 0, mark, 0} splits into
// 3 and 2. With no mark, all entries belong to the first group.
TEST(PlacedChunks, WaypointGroupsFromTheSecondGroupMark) {
  const int32_t mark = 0x40000000;
  struct Case {
    const char* name;
    std::string payload;
    int first, second;
    // Index of the entry that starts the second group, which is also the one entry expected to
    // carry the mark in the output.
    int secondStart;  // -1: no second group
    bool same;        // written back unchanged
  } cases[] = {
      {"entry 3 marked", Waypoints({0, 1, 2, mark | 5, 0}), 3, 2, 3, true},
      {"entry 0 marked", Waypoints({mark, 0, 0, 0, 0}), 0, 5, 0, true},
      {"none marked", Waypoints({0, 0, 0}), 3, 0, -1, true},
      {"two marked, the last counts", Waypoints({0, mark, 0, mark, 0}), 3, 2, 3, false},
      {"trailing values kept", Waypoints({0, mark}) + Ints({77, 78}), 1, 1, 1, true},
  };
  for (const Case& c : cases) {
    std::string image = Plain(Ck("WAYPOINT", c.payload));
    auto f = ReadLof(image);
    ASSERT_EQ(f->error_code, 0) << c.name;
    auto* w = dynamic_cast<Module_Waypoint_Chunk*>(f->children);
    ASSERT_NE(w, nullptr) << c.name;
    EXPECT_EQ(w->first_group_count, c.first) << c.name;
    EXPECT_EQ(w->second_group_count, c.second) << c.name;
    // An empty group is given as a null pointer, not as a pointer to the start of the vector. With
    // entry 0 marked the first group is empty, though the vector holds five entries.
    EXPECT_EQ(w->FirstGroup(), c.first ? w->waypoints.data() : nullptr) << c.name;
    EXPECT_EQ(w->SecondGroup(), c.secondStart < 0 ? nullptr : w->waypoints.data() + c.secondStart) << c.name;
    for (size_t i = 0; i < w->waypoints.size(); ++i) {
      EXPECT_EQ(w->waypoints[i].index, int(i));
      // The mark is taken out of the flags on reading, from an earlier, overruled mark too. Code
      // that changes the grouping has to change the counts, since the flags in memory no longer
      // show it.
      EXPECT_EQ(w->waypoints[i].flags & mark, 0) << c.name;
    }
    std::string out = Written(f.get());
    // With two marks the earlier one is gone after reading, so the output cannot equal the input,
    // and that row is left to the check of the marks below.
    if (c.same) {
      EXPECT_EQ(out, image) << c.name;
    }
    // The mark is written on the first entry of the second group and nowhere else.
    for (size_t i = 0; i < w->waypoints.size(); ++i) {
      // Skips the 12-byte file header, the 12-byte chunk header and the 4-byte count, then i
      // entries of 52 bytes, and lands on the flags after the 36 bytes of three points. For entry
      // 1 that is 28 + 52 + 36 = 116. The fixed step of 52 holds only for entries without links or
      // named values.
      int32_t flags = GetI32(out, 12 + 12 + 4 + i * 52 + 36);
      // A secondStart of -1 matches no index, so a module without a second group must be written
      // with no mark at all.
      EXPECT_EQ((flags & mark) != 0, int(i) == c.secondStart) << c.name << " entry " << i;
    }
  }
}

TEST(PlacedChunks, WaypointFieldsAndTheGroupLimit) {
  // After nine coordinates the integers read: flags 0x10, value 6, two links (4, 5) and (8, 9),
  // then a count of two named values. A link is an index followed by its flags. The second value
  // has an empty name, which still takes up four bytes before its number.
  auto f = ReadLof(Plain(Ck("WAYPOINT", I32(1) + Counting(1, 9) + Ints({0x10, 6, 2, 4, 5, 8, 9, 2}) + Text("abcd") +
                                            I32(3) + Text("") + I32(-1))));
  auto* w = dynamic_cast<Module_Waypoint_Chunk*>(f->children);
  ASSERT_NE(w, nullptr);
  const ChunkWaypoint& wp = w->waypoints[0];
  EXPECT_EQ(wp.point.x, 1);
  EXPECT_EQ(wp.corner2.z, 9);
  EXPECT_EQ(wp.flags, 0x10);
  EXPECT_EQ(wp.value, 6);
  ASSERT_EQ(wp.links.size(), 2u);
  EXPECT_EQ(wp.links[1].index, 8);
  EXPECT_EQ(wp.links[1].flags, 9);
  ASSERT_EQ(wp.values.size(), 2u);
  EXPECT_EQ(wp.values[0].name, "abcd");
  EXPECT_EQ(wp.values[0].value, 3);
  EXPECT_EQ(wp.values[1].value, -1);

  // The group counts are 16-bit: a module of 32768 waypoints is not taken.
  std::string many = I32(32768);
  // All 32768 entries are really there, so the payload matches its count and nothing but the
  // limit, one past the signed 16-bit maximum of 32767, can keep the chunk raw. The file itself
  // still reads without error.
  for (int i = 0; i < 32768; ++i) many += Waypoint(0, 0);
  std::string image = Plain(Ck("WAYPOINT", many));
  auto g = ReadLof(image);
  ASSERT_EQ(g->error_code, 0);
  EXPECT_TRUE(g->children->IsRawChunk());
  EXPECT_EQ(Written(g.get()), image);
}

// Fractions are cut toward zero: 2.75 becomes 2 and -3.5 becomes -3, where rounding down would
// give -4. A float too large for the field, such as 1e20, is held at INT32_MAX, because converting
// it directly is undefined in C++. What is written afterwards is the integer turned back into a
// float.
TEST(PlacedChunks, LightScaleFloatsAreHeldAsIntegers) {
  auto f = ReadLof(Plain(Ck("LITSCALE", Ints({1, 2}) + Float32(2.75f) + Float32(-3.5f) + I32(3) + Float32(1e20f) +
                                            Float32(0.99f) + Ints({4, 5, 6, 7}))));
  auto* s = dynamic_cast<Light_Scale_Chunk*>(f->children);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->scales1[0], 2);
  EXPECT_EQ(s->scales1[1], -3);
  EXPECT_EQ(s->scales2[0], INT32_MAX);
  EXPECT_EQ(s->scales2[1], 0);
  std::string out = Written(s);
  // Written is given the chunk here and not the file, so offsets start at the chunk header: 12 + 8
  // bytes of integers puts the first pair at 20. The count at 28 and the first float of the second
  // pair at 32 put the last one at 36.
  EXPECT_EQ(out.substr(20, 8), Float32(2.0f) + Float32(-3.0f));
  EXPECT_EQ(out.substr(36, 4), Float32(0.0f));
}

TEST(PlacedChunks, LightAndSoundFields) {
  // Makes up the 21 integers of a STDLIGHT: 1 + 3 + 8 + 9. The fields checked below have values
  // that differ from their neighbours, so a reader that is off by one position is caught.
  std::string light = I32(0) + Ints({100, 200, 300}) + Counting(0, 8) + Ints({0, 5000, 0, 4000, 0x00FF8040, 1, 0x50, 0, 0});
  auto f = ReadLof(Plain(Ck("LIGHTSET", Ck("LTSETHDR", std::string("NORMALLT") + I32(0)) +
                                            Ck("STDLIGHT", light)) +
                         Ck("SOUNDOB2", Counting(1, 5) + Ints({127, 0, 2, 0, 0}) + "speaker" + '\0' + "hum.wav" + '\0') +
                         Ck("INDSOUND", I32(3) + Text("") + Counting(10, 5) + Ints({0}))));
  ASSERT_EQ(f->error_code, 0);
  auto* set = static_cast<Chunk_With_Children*>(f->children);
  auto* header = dynamic_cast<Light_Set_Header_Chunk*>(set->FindChild("LTSETHDR"));
  ASSERT_NE(header, nullptr);
  // The name fills all eight bytes and has no NUL in the file, so this comparison needs the member
  // to keep a terminator of its own after them.
  EXPECT_STREQ(header->light_set_name, "NORMALLT");
  auto* l = dynamic_cast<Light_Chunk*>(set->FindChild("STDLIGHT"));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->y, 200);
  EXPECT_EQ(l->brightness, 5000);
  EXPECT_EQ(l->range, 4000);
  EXPECT_EQ(l->colour, 0x00FF8040u);
  EXPECT_EQ(l->light_flags & LightFlag_InContainingModule, LightFlag_InContainingModule);
  EXPECT_EQ(l->assigned, 0);
  auto* s = dynamic_cast<Sound_Object_Chunk*>(f->FindChild("SOUNDOB2"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->object_name, "speaker");
  EXPECT_EQ(s->sound_name, "hum.wav");
  EXPECT_EQ(s->max_volume, 127);
  EXPECT_EQ(s->flags, 2);
  auto* ind = dynamic_cast<Indexed_Sound_Chunk*>(f->FindChild("INDSOUND"));
  ASSERT_NE(ind, nullptr);
  EXPECT_TRUE(ind->file_name.empty());
  EXPECT_EQ(ind->inner_range, 10);
  // Counting(10, 5) gives 10 to 14: the inner range is the first of the five and the flags are the
  // last. Finding both right shows that the empty name before them was skipped at its padded
  // length.
  EXPECT_EQ(ind->flags, 14);
}

TEST(PlacedChunks, PlatformSpritesReadActionsAndKeepOtherChildren) {
  std::string action = Ck("SPRACTIO", Ints({7, 2, 1, 1, 1, 80}) + Counting(100, 22));
  std::string other = Ck("SPRXXXXX", "abcdefgh");
  // The three counts multiply to 2^48, which is 0 in 32 bits. A product that wrapped would ask for
  // no data and seem to fit this payload, which ends right after the six integers.
  std::string bad = Ck("SPRACTIO", Ints({7, 0x10000, 0x10000, 0x10000, 0, 0}));
  std::string image = Plain(Ck("SPRIHEAD", Ck("SPRITEPC", action + other + bad) + Ck("SPRITVER", I32(1))) +
                            Ck("SPRITEPC", action));
  auto f = ReadLof(image);
  ASSERT_EQ(f->error_code, 0);
  auto* head = dynamic_cast<Sprite_Header_Chunk*>(f->children);
  ASSERT_NE(head, nullptr);
  auto* pc = dynamic_cast<PC_Sprite_Chunk*>(head->children);
  ASSERT_NE(pc, nullptr);
  auto* act = dynamic_cast<Sprite_Action_Chunk*>(pc->children);
  ASSERT_NE(act, nullptr);
  EXPECT_EQ(act->action, 7);
  EXPECT_EQ(act->directions, 2);
  ASSERT_NE(act->Frame(1, 0, 0), nullptr);
  // The 22 integers cover two directions, 11 to a frame, so direction 1 starts at 100 + 11 = 111.
  // Directions count from 0, which makes 2 out of range and its frame null.
  EXPECT_EQ(act->Frame(1, 0, 0)[0], 111);
  EXPECT_EQ(act->Frame(2, 0, 0), nullptr);
  EXPECT_TRUE(act->next->IsRawChunk());
  EXPECT_TRUE(act->next->next->IsRawChunk());
  // Outside a sprite header the platform chunk is not read.
  EXPECT_TRUE(head->next->IsRawChunk());
  EXPECT_EQ(Written(f.get()), image);

  // A child that does not fit the platform chunk fails the file, as containers do.
  std::string broken = Plain(Ck("SPRIHEAD", Ck("SPRITEPC", action + "12345")));
  // The five bytes after the action are fewer than the 12 of a chunk header, so they cannot be
  // kept as a raw child the way an unknown or malformed one is.
  EXPECT_EQ(ReadLof(broken)->error_code, -2);
}

// Counts past the payload, or bytes left after the data (which a write
// would drop), keep the chunk raw.
TEST(PlacedChunks, CountsPastThePayloadOrBytesAfterTheDataKeepTheChunkRaw) {
  // The huge counts test the size arithmetic: 0x7FFFFFFF values of four bytes come to -4 in signed
  // 32 bits, which would pass a plain comparison with the bytes left. Other rows have negative
  // counts, names without their closing NUL, or data one integer too long. WAYPOINT may end in
  // exactly two extra integers, so one or three keep it raw.
  const std::string cases[] = {
      Ck("PLOBJLIT", Counting(100, 15) + I32(2)),
      Ck("SHPVTINT", std::string(8, 'n') + Ints({0, -1})),
      Ck("INDSOUND", I32(3) + "abc"),
      Ck("INDSOUND", I32(3) + Text("boom") + Counting(10, 5) + I32(0x7FFFFFFF)),
      Ck("SOUNDOB2", Counting(1, 10) + "speaker" + '\0' + "hum"),
      Ck("SOUNDNAM", "abcd"),
      Ck("SPRACTIO", Ints({7, 1, 1, 2, 0, 0}) + Counting(0, 11)),
      Ck("SPRACTIO", Ints({7, -1, 1, 1, 0, 0})),
      Ck("SPRBMPCE", Ints({0x10000000, 1})),
      Ck("SPRBMPSC", Ints({3, 1})),
      Ck("SPREXTEN", Float64(1)),
      Ck("CAMORIGN", Counting(7, 14)),
      Ck("WAYPOINT", I32(2) + Waypoint(0, 0)),
      Ck("WAYPOINT", I32(1) + Counting(1, 9) + Ints({0, 0, 5, 0})),
      Ck("WAYPOINT", I32(1) + Counting(1, 9) + Ints({0, 0, 0, 1}) + "abc"),
      Ck("WAYPOINT", I32(-1)),
      Ck("AIMODMAS", I32(1)),
      Ck("AIMODSLA", ""),
      Ck("LTSETHDR", "NORMAL"),
      Ck("STDLIGHT", Counting(-5, 22)),
      Ck("WAYPOINT", I32(0) + I32(7)),
      Ck("WAYPOINT", I32(0) + Ints({7, 8, 9})),
      Ck("AMBIENCE", Ints({40, 0})),
      Ck("SOUNDOB2", Counting(1, 10) + "speaker" + '\0' + "hum.wav" + '\0' + I32(1)),
  };
  // The first eight bytes of a chunk are its id, which labels a failure. Rows with the same id
  // share a label.
  for (const std::string& c : cases) ExpectLeafRoundTrip("LIGHTSET", c, true, 0, c.substr(0, 8));
}

}  // namespace

namespace {

// A level file with an environment name and one placed sound.
std::string LevelWithSound(const std::string& level, const std::string& sound) {
  // The file name is left empty, hence two NULs after the sound's name. The size formula gives
  // whole words that hold 40 + name + 2 bytes: for "speaker", 7 + 54 = 61 is masked to 60, less 8
  // is 52, enough for 49.
  return Plain(Ck("ULVENVDT", Ck("LOFFNAME", Text(level))) +
               Ck("SOUNDOB2", PadTo(Counting(1, 10) + sound + '\0' + '\0', ((sound.size() + 54) & ~size_t(3)) - 8)));
}

TEST(PlacedChunks, PlacedSoundIdComesFromItsNameAlone) {
  const uint8_t speaker[8] = {0xf0, 0xdc, 0x81, 0xa8, 0xa9, 0x80, 0x33, 0x00};  // MD5("speaker"), 7 bytes
  struct Case {
    const char* level;
    const char* sound;
    bool same;
  } cases[] = {{"temple", "speaker", true}, {"hangar", "speaker", true}, {"temple", "speaker2", false}};
  for (const Case& c : cases) {
    auto f = ReadLof(LevelWithSound(c.level, c.sound));
    ASSERT_EQ(f->error_code, 0) << c.level;
    auto* s = dynamic_cast<Sound_Object_Chunk*>(f->FindChild("SOUNDOB2"));
    ASSERT_NE(s, nullptr) << c.level;
    // Left unset on purpose of the checks below: ComputeObjectId has to fill all eight bytes, the
    // last one with 0, whatever the name.
    uint8_t id[8];
    s->ComputeObjectId(id);
    EXPECT_EQ(std::memcmp(id, speaker, 8) == 0, c.same) << c.level << " " << c.sound;
    EXPECT_EQ(id[7], 0);
  }
}

// A slave module finds its master by the master object's index once the file is read.
TEST(PlacedChunks, AiSlaveLinksToItsMasterAfterReading) {
  // The second argument of ObjectHeader is the index that AIMODSLA refers to. The slave names 7,
  // the master; the stray names 8, which exists but has no AIMODMAS, so finding an object is not
  // enough to make a link.
  auto f = ReadLof(Plain(Ck("ULOBJECT", ObjectHeader(0, 7, 0, "master") + Ck("MODULEDT", Ck("AIMODMAS", ""))) +
                         Ck("ULOBJECT", ObjectHeader(0, 8, 1, "slave") + Ck("MODULEDT", Ck("AIMODSLA", I32(7)))) +
                         Ck("ULOBJECT", ObjectHeader(0, 9, 2, "stray") + Ck("MODULEDT", Ck("AIMODSLA", I32(8))))));
  ASSERT_EQ(f->error_code, 0);
  Object_Chunk* master = f->GetObjectByIndex(7);
  Object_Chunk* slave = f->GetObjectByIndex(8);
  Object_Chunk* stray = f->GetObjectByIndex(9);
  ASSERT_TRUE(master && slave && stray);
  // Looks inside an object's MODULEDT for the given child. The object must have a MODULEDT, as the
  // three here do, because the result of the first lookup is used unchecked.
  auto moduleChild = [](Object_Chunk* o, const char* id) {
    return static_cast<Chunk_With_Children*>(o->FindChild("MODULEDT"))->FindChild(id);
  };
  auto* mark = dynamic_cast<AI_Module_Master_Chunk*>(moduleChild(master, "AIMODMAS"));
  auto* link = dynamic_cast<AI_Module_Slave_Chunk*>(moduleChild(slave, "AIMODSLA"));
  auto* strayLink = dynamic_cast<AI_Module_Slave_Chunk*>(moduleChild(stray, "AIMODSLA"));
  ASSERT_TRUE(mark && link && strayLink);
  EXPECT_EQ(link->master_module, master);
  // The link runs both ways: the slave chunk points to the master object, and the master chunk
  // lists slave objects, not their chunks. A count of 1 also shows that the stray was not added.
  ASSERT_EQ(mark->modules.Count(), 1);
  EXPECT_EQ(mark->modules.First(), slave);
  // Its index names an object that is no master: no link.
  EXPECT_EQ(strayLink->master_module, nullptr);
}

}  // namespace
