// Strategy chunks: every block layout by type code, the conversions of
// older forms, and blocks that do not fit their layout.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "chunkfile/chunkfile.h"
#include "chunkfile/stratchunks.h"
#include "support/lof_builder.h"

using namespace lofb;

namespace {

// Keeps the low eight bits, so Byte(250) writes the single byte 0xFA.
std::string Byte(int v) { return std::string(1, char(v)); }
// Passes the bits through unchanged: -3 is written as 0xFFFD.
std::string I16(int16_t v) { return U16(uint16_t(v)); }
// The top bit of a flags word marks a block already in the current form. Blocks that have it are
// read as they stand; the older forms below get it when they are converted.
constexpr int32_t Current = int32_t(0x80000000u);

// Puts the 12-byte header before a body: the type code, then value1 = -5 and value2 = 77, which
// the tests look for after reading.
std::string Block(int32_t code, const std::string& body) { return I32(code) + I32(-5) + I32(77) + body; }
// Two more words stand between the chunk header and the block. The chunk is therefore 12 + 8 = 20
// bytes longer than its block.
std::string Strat(const std::string& block) { return Ck("KEZSTRAT", I32(3) + I32(4) + block); }

// The first chunk under the file root.
Chunk* First(File_Chunk* f) { return f->children; }

// Gives null when the first chunk stayed raw. The strategy belongs to its chunk, so the result is
// valid just as long as the file is.
KezStrat* StrategyOf(File_Chunk* f) {
  auto* c = dynamic_cast<KEZ_Strategy_Chunk*>(First(f));
  return c ? c->Strategy.get() : nullptr;
}

// Every code with a class of its own (and one without) reads into its
// class, keeps its size and writes back byte for byte.
TEST(StrategyChunks, EveryCodeReadsIntoItsClassAndWritesBack) {
  // Two targets of a name and a word, one link, then the V word and the flags. The body takes 16 +
  // 4 + 24 + 4 + 8 + 8 = 64 bytes, 76 with the header. The flags carry the current mark, since
  // without it the block would be converted and could not come back byte for byte.
  const std::string multi = Ints({1, 2, 3, 4}) + I32(2) + B8('a') + I32(9) + B8('b') + I32(8) + I32(1) + B8('c') +
                            I32(0) + I32(Current | 5);
  const std::string track = I32(2) + Ints({1, 2}) + I32(1) + B8('t') + B8('u') + Ints({3, 4}) + I32(0) + Ints({5, 6});
  const std::string bin = Ints({1, 2, 3, 4}) + B8('s') + I32(5);
  // The fourth word has the current mark, which keeps the 5, the 6 and the name after them from
  // being cleared on reading.
  const std::string simple = Ints({1, 2, 3, Current | 4, 5, 6}) + B8('q');
  const std::string pivot = Ints({1, 2}) + B8('p') + Ints({3, 4}) + B8('r') + I32(5) + B8('s') + I32(6);
  // The body leaves out the 12-byte header but the size includes it: for code 50 that is 12 + 4 +
  // 1 + 1 + 2 = 20. Codes 53 and 2002 share a class. Codes 71 and 55 have none of their own and
  // end up in MiscStrategy, which keeps the bytes.
  struct Case {
    int32_t code;
    std::string body;
    int64_t size;
    const std::type_info& type;
  } cases[] = {
      {50, I32(1) + Byte(2) + Byte(250) + I16(-3), 20, typeid(DoorStrategy)},
      {51, I32(2) + B8('a') + B8('b') + B8('c') + B8('d') + B8('e') + Ints({1, 2}) + I32(1) + B8('f') + B8('g') +
               B8('h') + I32(3) + I32(4),
       56 + 16 + 28, typeid(LiftStrategy)},
      {52, bin, 40, typeid(BinSwitchStrategy)},
      {53, "", 12, typeid(TableStrategy)},
      {54, Ints({1, 2, 3, 4, 5, 6}), 36, typeid(PlatLiftStrategy)},
      {59, B8('x') + Ints({1, 2}), 28, typeid(SwitchDoorStrategy)},
      {61, bin + I32(2) + B8('m') + B8('n'), 44 + 16, typeid(LinkSwitchStrategy)},
      {62, simple, 44, typeid(SimpleStrategy)},
      {63, Ints({1, 2, 3}), 24, typeid(ConsoleStrategy)},
      {64, Ints({1, 2, 3, 4, 5, 6, 7, 8, 9}), 48, typeid(LightingStrategy)},
      {66, multi, 44 + 24 + 8, typeid(MultiSwitchStrategy)},
      {67, B8('t') + Ints({1, 2, 3}), 32, typeid(TeleportStrategy)},
      {68, multi + B8('v') + I32(1) + B8('w') + Ints({2, 3, 4}), 76 + 24 + 8, typeid(AreaSwitchStrategy)},
      {69, Ints({1, 2}) + B8('e') + Ints({3, 4, 5, 6}), 44, typeid(EnemyStrategy)},
      {70, Ints({1, 2, 3, 4, 5}) + I32(1) + B8('a') + I32(6) + I32(2) + B8('b') + I32(7) + B8('c') + I32(8) +
               Ints({9, 10}),
       48 + 12 + 24, typeid(MissionObjectiveStrategy)},
      {72, track, 24 + 24 + 16, typeid(TrackStrategy)},
      {73, Ints({1, 2, 3}), 24, typeid(TextMessageStrategy)},
      {75, Ints({1, 2, 3, 4}), 28, typeid(FanStrategy)},
      {76, track, 24 + 24 + 16, typeid(HierarchyStrategy)},
      {77, B8('a') + I32(1) + B8('b') + Ints({2, 3, 4, 5}), 48, typeid(DeathVolumeStrategy)},
      {78, Ints({1, 2, 3, 4, 5}), 32, typeid(SelfDestructStrategy)},
      {79, Ints({1, 2, 3, 4, 5, 6, 7, 8}), 44, typeid(GeneratorStrategy)},
      {80, track + Ints({7, 8}) + B8('d'), 24 + 24 + 16 + 16, typeid(TrackDestructStrategy)},
      {1000, I32(1) + B8('a') + B8('b') + Ints({Current | 2, 3, 4, 5}), 48, typeid(SwingDoorStrategy)},
      {1001, Ints({1, 2, 3, 4}) + Byte(5) + I16(-6) + Byte(7) + Ints({8, 9, 10}), 44, typeid(PlacedBombStrategy)},
      {1002, B8('k') + Ints({1, 2, 3, 4}) + std::string(8, '\0'), 44, typeid(Q7SwitchStrategy)},
      {1003, simple + B8('z') + Ints({1, 2, 3, 4, 5, 6}), 76, typeid(Q7SimpleStrategy)},
      {2000, Ints({1, 2}) + "wxyz" + B8('a') + B8('b') + Ints({3, 4, 5, 6}), 56, typeid(TomberInanimateStrategy)},
      {2001, Ints({1, 2, 3, 4, 5, 6}), 36, typeid(TomberPickupStrategy)},
      {2002, "", 12, typeid(TableStrategy)},
      {2003, B8('a') + I32(1) + B8('b') + I32(2) + B8('c') + Ints({3, 4, 5, 6}), 60,
       typeid(TomberTriggerVolumeStrategy)},
      {2005, "abcd" + B8('e') + Ints({1, 2}), 32, typeid(TomberChestStrategy)},
      {2006, B8('a') + I32(1) + B8('b') + Ints({1, 2, 3, 4, 5, 6, 7, 8}), 64, typeid(TomberAlterCameraRangeStrategy)},
      {2007, pivot, 60, typeid(TomberPivotObjectStrategy)},
      {71, "raw bytes!!!", 24, typeid(MiscStrategy)},
      {55, "", 12, typeid(MiscStrategy)},
  };
  for (const Case& c : cases) {
    std::string block = Block(c.code, c.body);
    // Checks the hand-written body first, so a slip in the table is not mistaken for a fault in
    // the reader.
    ASSERT_EQ(int64_t(block.size()), c.size) << c.code;  // the fixture itself
    std::string image = Plain(Strat(block));
    auto f = ReadLof(image);
    ASSERT_EQ(f->error_code, 0) << c.code;
    KezStrat* s = StrategyOf(f.get());
    ASSERT_NE(s, nullptr) << c.code;
    // typeid compares the exact class, where a dynamic_cast would also accept a derived one. It
    // throws on a dereferenced null pointer, hence the assertion before it.
    EXPECT_EQ(typeid(*s), c.type) << c.code;
    EXPECT_EQ(s->type_code, c.code);
    EXPECT_EQ(s->value1, -5) << c.code;
    EXPECT_EQ(s->value2, 77) << c.code;
    EXPECT_EQ(s->GetSerialisedSize(), c.size) << c.code;
    EXPECT_EQ(First(f.get())->ComputeSize(), 20 + c.size) << c.code;
    EXPECT_EQ(Written(f.get()), image) << c.code;
  }
}

// Older forms are converted on reading; the converted block reads back
// unchanged.
TEST(StrategyChunks, ConversionsAreFixedPoints) {
  // Three targets whose words all hold 7. With V equal to 2, conversion sets the word of the
  // target at index 2 to 1 and the others to 0, then clears V, so the choice moves from V into the
  // targets.
  const std::string targets = I32(3) + B8('a') + I32(7) + B8('b') + I32(7) + B8('c') + I32(7);
  const std::string targetsNow = I32(3) + B8('a') + I32(0) + B8('b') + I32(0) + B8('c') + I32(1);
  const std::string links = I32(1) + B8('l');
  // The part of an area switch that follows the multi-switch layout; conversion leaves it alone.
  const std::string area = B8('v') + I32(1) + B8('w') + Ints({2, 3, 4});
  // The 24 body bytes shared by codes 2004 and 2007. Conversion changes the code and appends 24
  // zero bytes, which gives 12 + 24 + 24 = 60, the size of a 2007 block.
  const std::string pivotHead = Ints({1, 2}) + B8('p') + Ints({3, 4});
  // Conversion can also clear what it replaces: the simple forms lose their last two words and a
  // name, and the swing door's first word goes from 9 to 0.
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"multi-switch, N 3, V 2", Block(66, Ints({1, 2, 3, 4}) + targets + links + I32(2) + I32(0x10)),
       Block(66, Ints({1, 2, 3, 4}) + targetsNow + links + I32(0) + I32(Current | 0x10))},
      {"area switch", Block(68, Ints({1, 2, 3, 4}) + targets + links + I32(2) + I32(0) + area),
       Block(68, Ints({1, 2, 3, 4}) + targetsNow + links + I32(0) + I32(Current) + area)},
      {"simple", Block(62, Ints({1, 2, 3, 4, 5, 6}) + B8('q')),
       Block(62, Ints({1, 2, 3, Current | 4, 0, 0}) + std::string(8, '\0'))},
      {"Q7 simple", Block(1003, Ints({1, 2, 3, 4, 5, 6}) + B8('q') + B8('z') + Ints({1, 2, 3, 4, 5, 6})),
       Block(1003, Ints({1, 2, 3, Current | 4, 0, 0}) + std::string(8, '\0') + B8('z') + Ints({1, 2, 3, 4, 5, 6}))},
      {"swing door", Block(1000, I32(9) + B8('a') + B8('b') + Ints({2, 3, 4, 5})),
       Block(1000, I32(0) + B8('a') + B8('b') + Ints({Current | 2, 3, 4, 5}))},
      {"pivot 2004 -> 2007", Block(2004, pivotHead), Block(2007, pivotHead + std::string(24, '\0'))},
      {"Q7 switch reserved bytes", Block(1002, B8('k') + Ints({1, 2, 3, 4}) + B8('r')),
       Block(1002, B8('k') + Ints({1, 2, 3, 4}) + std::string(8, '\0'))},
  };
  // Reads the old form and expects the new one, then reads the new one and expects no change.
  // Without the second half, a block converted again at each save would go unnoticed.
  for (const Case& c : cases) {
    auto f = ReadLof(Plain(Strat(c.in)));
    ASSERT_EQ(f->error_code, 0) << c.name;
    EXPECT_EQ(Written(f.get()), Plain(Strat(c.out))) << c.name;
    auto g = ReadLof(Plain(Strat(c.out)));
    EXPECT_EQ(Written(g.get()), Plain(Strat(c.out))) << c.name;
  }

  auto f = ReadLof(Plain(Strat(cases[0].in)));
  auto* m = dynamic_cast<MultiSwitchStrategy*>(StrategyOf(f.get()));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->fields[MultiSwitchStrategy::TargetsField].records.size(), 3u);
  // Record 2 is the third target and item 1 is the word after its name.
  EXPECT_EQ(m->fields[MultiSwitchStrategy::TargetsField].records[2][1].value, 1);
  EXPECT_EQ(m->Int(MultiSwitchStrategy::VField), 0);
}

// A block that does not fit its layout is kept as it is, and the chunk
// still writes back unchanged.
TEST(StrategyChunks, BlocksOutsideTheirLayoutStayRaw) {
  // A layout has to use up its block exactly, so both missing and left-over bytes are refused.
  // Counts are refused when negative or larger than the rest of the block can hold. A count of
  // 0x10000000 also tests the arithmetic: at 16 bytes an item the total is 2^32, which wraps to 0
  // in 32 bits.
  struct Case {
    const char* name;
    std::string block;
  } cases[] = {
      {"lift count past the end", Block(51, I32(1000) + B8('a'))},
      {"negative target count", Block(66, Ints({1, 2, 3, 4}) + I32(-1) + I32(0) + I32(0) + I32(0))},
      {"track items past the end", Block(72, I32(1) + Ints({1, 2}) + I32(0x10000000) + Ints({0, 0}))},
      {"door cut short", Block(50, I32(1))},
      {"door with bytes left over", Block(50, I32(1) + Byte(2) + Byte(3) + I16(4) + I32(5))},
      {"2004 cut short", Block(2004, Ints({1, 2}))},
  };
  for (const Case& c : cases) {
    std::string image = Plain(Strat(c.block));
    auto f = ReadLof(image);
    ASSERT_EQ(f->error_code, 0) << c.name;
    KezStrat* s = StrategyOf(f.get());
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_NE(dynamic_cast<MiscStrategy*>(s), nullptr) << c.name;
    EXPECT_EQ(Written(f.get()), image) << c.name;
  }

  // A block kept raw keeps its code, but gives no typed class to read.
  for (const Case& c : cases) {
    auto f = ReadLof(Plain(Strat(c.block)));
    KezStrat* s = StrategyOf(f.get());
    ASSERT_NE(s, nullptr) << c.name;
    // The code comes back as stored. Even the short 2004 block keeps 2004, because the change to
    // 2007 belongs to a conversion that did not happen.
    EXPECT_EQ(s->type_code, GetI32(c.block, 0)) << c.name;
    EXPECT_EQ(StrategyAs<TableStrategy>(s), nullptr) << c.name;
    // StrategyAs goes by the class of the object and not by its code: two of the cases have code
    // 50 and still give null.
    EXPECT_EQ(StrategyAs<DoorStrategy>(s), nullptr) << c.name;
  }
  // The same code with a body that fits, to show that StrategyAs does find the class when the
  // block was read typed.
  auto door = ReadLof(Plain(Strat(Block(50, I32(1) + Byte(2) + Byte(3) + I16(4)))));
  const KezStrat* typed = StrategyOf(door.get());
  ASSERT_NE(StrategyAs<DoorStrategy>(typed), nullptr);
  EXPECT_EQ(StrategyAs<DoorStrategy>(typed)->Int(0), 1);
  EXPECT_EQ(StrategyAs<LiftStrategy>(typed), nullptr);

  // Fewer than the 12 header bytes: the chunk itself stays raw.
  std::string shortBlock = Plain(Ck("KEZSTRAT", Ints({1, 2, 50, 0})));
  // After the chunk's own two words just 8 bytes remain, too few for a block header, so there is
  // no strategy object to hold them.
  auto f = ReadLof(shortBlock);
  ASSERT_EQ(f->error_code, 0);
  EXPECT_TRUE(First(f.get())->IsRawChunk());
  EXPECT_EQ(Written(f.get()), shortBlock);
}

TEST(StrategyChunks, ExternalStrategiesTypeOnlyCodes50To54) {
  // Codes 50 and 53 are typed in both kinds of chunk. Codes 61 and 62 have classes under KEZSTRAT
  // but must stay raw here.
  for (int32_t code : {50, 53, 61, 62}) {
    std::string block = code == 50 ? Block(50, I32(1) + Byte(2) + Byte(3) + I16(4))
                        : code == 61 ? Block(61, Ints({1, 2, 3, 4}) + B8('s') + I32(5) + I32(0))
                        : code == 62 ? Block(62, Ints({1, 2, 3, 4, 5, 6}) + B8('q'))
                                     : Block(53, "");
    std::string image = Plain(Ck("KEZEXSTR", B8('e') + Ints({1, 2, 3}) + block));
    auto f = ReadLof(image);
    ASSERT_EQ(f->error_code, 0) << code;
    auto* c = dynamic_cast<KEZ_External_Strategy_Chunk*>(First(f.get()));
    ASSERT_NE(c, nullptr) << code;
    EXPECT_EQ(dynamic_cast<MiscStrategy*>(c->Strategy.get()) != nullptr, code > 54) << code;
    // 32 is the 12-byte chunk header, the 8-byte name and three words.
    EXPECT_EQ(c->ComputeSize(), 32 + int64_t(block.size())) << code;
    // Unconverted: code 62 is held raw here, so even its older form stays.
    EXPECT_EQ(Written(f.get()), image) << code;
  }
}

TEST(StrategyChunks, VirtualObjects) {
  // The length is given because a string built from the literal alone would end at its first zero
  // byte, after one character.
  std::string id = std::string("\x01\x00\x02\x00\x03\x00\x04\x05", 8);  // zero bytes inside
  // Name lengths of 0, 4 and 6 exercise the padding of the text field, including an empty name.
  for (const std::string& name : {std::string(), std::string("door"), std::string("lift_a")}) {
    std::string props = Ck("VOBJPROP", B8('v') + Ints({1, 2}) + Text(name) + id + Ints({3, 4}));
    std::string image = Plain(Ck("VIOBJECT", Strat(Block(53, "")) + props));
    auto f = ReadLof(image);
    ASSERT_EQ(f->error_code, 0);
    auto* v = dynamic_cast<Virtual_Object_Chunk*>(First(f.get()));
    ASSERT_NE(v, nullptr);
    auto* p = dynamic_cast<Virtual_Object_Properties_Chunk*>(v->FindChild("VOBJPROP"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->name, name);
    // Compares all eight bytes, zeros included, which a comparison as C strings would cut short.
    EXPECT_EQ(std::string(p->ID, 8), id);
    // The fixed part is 12 for the chunk header, 8 for the first name, 8 for two words, 8 for the
    // ID and 8 for the last two words, 44 together. The padded text comes on top.
    EXPECT_EQ(p->ComputeSize(), 44 + PaddedTextLength(int64_t(name.size())));
    EXPECT_EQ(Written(f.get()), image);
  }
}

// Blocks made without a file have counts of zero, so their size is that of the fixed fields: 56
// for the lift, to which the fixture above adds 16 and 28 for its records.
TEST(StrategyChunks, NewStrategiesStartZero) {
  std::unique_ptr<KezStrat> lift = MakeStrategy(51);
  EXPECT_NE(dynamic_cast<LiftStrategy*>(lift.get()), nullptr);
  EXPECT_EQ(lift->GetSerialisedSize(), 56);
  // The old pivot code cannot be created; asking for it gives the form that reading would convert
  // it to.
  EXPECT_EQ(MakeStrategy(2004)->type_code, 2007);
  EXPECT_NE(dynamic_cast<MiscStrategy*>(MakeStrategy(74).get()), nullptr);
  // A code without a class has no payload to begin with, so just the 12 header bytes remain.
  EXPECT_EQ(MakeStrategy(74)->GetSerialisedSize(), 12);
}

}  // namespace
