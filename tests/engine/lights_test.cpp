// Object effect lights, light elements, the view shake and save block 16.
#include "engine/lights.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/view.h"
#include "kez/player.h"
#include "kez/savegame.h"
#include "platform/frametimer.h"
#include "support/engine_reset.h"
#include "win95/random.h"

namespace {

using engine_test::EngineTest;
using Lights = EngineTest;

// One expected preset. Brightness has two bounds because kinds 1, 2 and 8 are checked against a
// span rather than one value; equal bounds, as for kinds 3, 4 and 7, pin it exactly.
struct EffectRow {
  int kind;
  int32_t flags;
  Fixed brightnessMin, brightnessMax;
  int32_t range;
  Fixed red, green, blue;
};

TEST_F(Lights, ObjectEffectsTakeThePresetsOfTheirKind) {
  const EffectRow rows[] = {
      {1, 12, 0x10000 - 0x7FFF, 0x10000, 10000, 0xFF00, 0xE600, 0xC800},
      {2, 12, 0x10000 - 0x7FFF, 0x10000, 10000, 0xFF00, 0x2000, 0},
      {3, 5, 0xC000, 0xC000, 5000, 0xFF00, 0xFF00, 0x8000},
      {4, 4, 0, 0, 10000, 0xFF00, 0xC800, 0xFF00},
      {7, 5, 0x4000, 0x4000, 10000, 0xC800, 0xFF00, 0xFF00},
      {8, 0x200C, 0x4064 - 0xFFF, 0x4064, 10000, 0xFF00, 0x6E00, 0x3200},
  };
  for (const EffectRow& row : rows) {
    SCOPED_TRACE(row.kind);
    // A fresh block for each row keeps the new light at index 0 and the count at 1.
    DisplayBlock* block = DisplayBlock_Alloc();
    Light_AddObjectEffect(block, row.kind);
    ASSERT_EQ(block->NumLights, 1);
    const LightBlock* l = block->Lights[0];
    EXPECT_EQ(l->Kind, 2);
    EXPECT_EQ(l->Flags, row.flags);
    EXPECT_GE(l->Brightness, row.brightnessMin);
    EXPECT_LE(l->Brightness, row.brightnessMax);
    EXPECT_EQ(l->Range, row.range);
    EXPECT_EQ(l->Red, row.red);
    EXPECT_EQ(l->Green, row.green);
    EXPECT_EQ(l->Blue, row.blue);
  }
}

// The flags in the preset table tell the two sorts apart: 12 and 0x200C both contain bit 8, while
// kind 3's flags, 5, do not.
TEST_F(Lights, RemoveTransientTakesOnlyFlaggedLightsBackToThePool) {
  DisplayBlock* a = DisplayBlock_Alloc();
  DisplayBlock* b = DisplayBlock_Alloc();
  // Counted before any light is added: four are then taken and three come back, so the pool must
  // end exactly one short.
  const int free = LightBlock_NumFree();
  Light_AddObjectEffect(a, 1);  // transient
  Light_AddObjectEffect(a, 3);
  Light_AddObjectEffect(a, 8);  // transient
  Light_AddObjectEffect(b, 2);  // transient
  Lights_RemoveTransient();
  ASSERT_EQ(a->NumLights, 1);
  EXPECT_EQ(a->Lights[0]->Flags, 5);
  EXPECT_EQ(b->NumLights, 0);
  EXPECT_EQ(LightBlock_NumFree(), free - 1);
}

TEST_F(Lights, ElementsLiveAsLongAsTheirKindSays) {
  const Vector at{1, 2, 3};
  // Kinds 7 and 8 light the frame they are made in; 9 lights two updates.
  for (int kind : {7, 8, 9}) {
    SCOPED_TRACE(kind);
    LightElements_Clear();
    LightElement_New(&at, kind);
    int updates = 0;
    // The cap of 10 turns an element that never expires into a failed expectation instead of an
    // endless loop.
    while (NumLightElements > 0 && updates < 10) {
      LightElements_Update();
      ++updates;
    }
    EXPECT_EQ(updates, kind == 9 ? 2 : 1);
  }
  // Kind 1 burns blue-white first, then fades orange over a quarter second.
  FrameTime = 4096;
  LightElements_Clear();
  LightElement_New(&at, 1);
  LightElements_Update();
  EXPECT_EQ(LightElements[0].Light.Brightness, 0x40000);
  EXPECT_EQ(LightElements[0].Light.Red, 0);
  EXPECT_EQ(LightElements[0].Lifetime, 65536 - 4 * 4096);
  LightElements_Update();
  // Brightness comes from the lifetime left by the first update, before this update's own step:
  // 65536 - 16384 = 49152, halved to 24576. The range scales by the same remainder, 49152 / 65536
  // = 3/4, giving 11251 with the added 1.
  EXPECT_EQ(LightElements[0].Light.Brightness, (65536 - 4 * 4096) / 2);
  EXPECT_EQ(LightElements[0].Light.Range, 15000 * 3 / 4 + 1);
  EXPECT_EQ(LightElements[0].Light.Red, 0xFF00);
  EXPECT_EQ(LightElements[0].Light.BrightnessOverRange, Fixed_Div(24576, 11251));
}

TEST_F(Lights, AnElementMovedIntoAFreedSlotIsUpdatedOnceInThatPass) {
  const Vector at{0, 0, 0};
  LightElement_New(&at, 7);  // gone at this update
  LightElement_New(&at, 6);
  LightElement_New(&at, 6);
  // A distinct lifetime makes the last element recognisable after it has moved.
  LightElements[2].Lifetime = 30000;
  FrameTime = 1000;
  LightElements_Update();
  ASSERT_EQ(NumLightElements, 2);
  // The last element took slot 0 and went down by exactly one step.
  EXPECT_EQ(LightElements[0].Lifetime, 30000 - 2000);
  EXPECT_EQ(LightElements[1].Lifetime, 65536 - 2000);
  // Half of 30000, the lifetime before the step, so the colour is worked out ahead of the
  // decrement.
  EXPECT_EQ(LightElements[0].Light.Green, 15000);
}

TEST_F(Lights, TheTableTakesFiveHundredElements) {
  const Vector at{0, 0, 0};
  // One element more than the table holds; the surplus one must be dropped without raising the
  // count.
  for (int i = 0; i < MaxLightElements + 1; ++i) LightElement_New(&at, 3);
  EXPECT_EQ(NumLightElements, MaxLightElements);
}

class LightShake : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    vdb = Vdb_Alloc();
    Global_VDB_Ptr = vdb;
    status.Status = PlayerStatus_Alive;
    PlayerStatusPtr = &status;
  }
  // A kind-4 element dist units from the view in x, one update.
  void Explode(int32_t dist) {
    // Elements from earlier calls stay in the table and are updated again along with the new one.
    const Vector at{dist, 0, 0};
    LightElement_New(&at, 4);
    LightElements_Update();
  }
  ViewDescriptorBlock* vdb = nullptr;
  PlayerStatus status{};
};

TEST_F(LightShake, NearExplosionsShakeTheViewAndNegativeAnglesWrap) {
  // f = (65536 >> 9) * 65536 >> 16 = 128 at the view; find a seed whose first
  // angle comes out at -3.
  uint32_t seed = 1;
  for (;; ++seed) {
    Random_InitFromTicks(seed);
    if (Random_Next() % 128 - 64 == -3) break;
  }
  // The search has already used up a draw, so the seed is set again to predict the three angles in
  // index order. With f = 128 each lies between -64 and 63, and negative ones wrap by adding 4096.
  Random_InitFromTicks(seed);
  std::vector<int32_t> expected;
  for (int i = 0; i < 3; ++i) {
    int32_t a = Random_Next() % 128 - 64;
    expected.push_back(a < 0 ? a + 4096 : a);
  }
  // Rewinds to the same seed so the engine sees the predicted sequence. This holds only while
  // creating and updating a kind-4 element draws nothing before the angles.
  Random_InitFromTicks(seed);
  Explode(0);
  EXPECT_EQ(ViewShakeAngles[0], 4093);
  EXPECT_EQ(ViewShakeAngles[1], expected[1]);
  EXPECT_EQ(ViewShakeAngles[2], expected[2]);
}

TEST_F(LightShake, NoShakeFromAfarOrForTheDead) {
  // Marker values: an untouched angle keeps its number, whereas a reset to 0 would show up.
  ViewShakeAngles[0] = 7, ViewShakeAngles[1] = 8, ViewShakeAngles[2] = 9;
  Explode(65536);
  Explode(65537);
  status.Status = 0;
  Explode(0);
  EXPECT_EQ(ViewShakeAngles[0], 7);
  EXPECT_EQ(ViewShakeAngles[1], 8);
  EXPECT_EQ(ViewShakeAngles[2], 9);
  status.Status = PlayerStatus_Alive;
  // Drops the element left at distance 0, which could otherwise shake the view now that the player
  // is alive again.
  LightElements_Clear();
  // (65536 - 65535) >> 9 is 0, and a remainder by f = 0 is undefined in C++, so this distance must
  // be skipped although it is below 65536.
  Explode(65535);  // f = 0: nothing either
  EXPECT_EQ(ViewShakeAngles[0], 7);
}

// ---- save block 16 ----------------------------------------------------------------

class LightSave : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SaveBuffer_Empty();
  }
  void TearDown() override {
    SaveBuffer_Empty();
    EngineTest::TearDown();
  }
  // Returns a copy, so the bytes outlast a later SaveBuffer_Empty. It takes the whole buffer,
  // hence the block starts at byte 0 only if the buffer was empty before saving.
  static std::vector<uint8_t> Saved() { return {SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used()}; }
  // Writes v low byte first whatever the host's byte order; -56 becomes C8 FF FF FF.
  static void Put(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
  }
  // Both kinds survive the single update, which leaves computed light values in the records to be
  // saved.
  void MakeTwo() {
    const Vector a{10, -20, 30}, b{-4, 5, 6};
    LightElement_New(&a, 4);
    LightElement_New(&b, 9);
    LightElements_Update();
    // A recognisable pattern that the round trip has to carry through unchanged.
    LightElements[1].Light.FullBrightness = 0x12345678;
  }
};

TEST_F(LightSave, NoBlockWithoutElements) {
  LightElements_Save();
  EXPECT_EQ(SaveBuffer_Used(), 0u);
}

TEST_F(LightSave, RoundTripIsByteExact) {
  MakeTwo();
  LightElements_Save();
  const std::vector<uint8_t> first = Saved();
  ASSERT_EQ(first.size(), 12u + 2 * 68);
  // Type, size, count, then the first record's kind and flags.
  const uint8_t head[] = {16, 0, 0, 0, 148, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0};
  // The size field, 148, counts the 12-byte header as well as the two 68-byte records.
  EXPECT_EQ(std::memcmp(first.data(), head, sizeof head), 0);
  std::vector<LightElement> before(LightElements, LightElements + NumLightElements);
  // Loading appends to the table, so it has to be empty for the records to return to slots 0 and
  // 1.
  LightElements_Clear();
  LightElements_Load(first.data());
  ASSERT_EQ(NumLightElements, 2);
  EXPECT_EQ(std::memcmp(LightElements, before.data(), sizeof(LightElement) * 2), 0);
  SaveBuffer_Empty();
  LightElements_Save();
  EXPECT_EQ(Saved(), first);
}

TEST_F(LightSave, MalformedBlocksAreIgnored) {
  MakeTwo();
  LightElements_Save();
  const std::vector<uint8_t> good = Saved();
  // The last two cases and "count 0" satisfy size = 12 + 68 * count in 32-bit arithmetic, so
  // comparing sizes alone would accept them; the count needs its own range check. For -1 the sum
  // is -56.
  struct Case {
    const char* name;
    int32_t size, count;
  };
  // 12 + 68 * (2^30 + 1) is 80 in 32 bits.
  const Case cases[] = {
      {"size one short", 147, 2}, {"size one over", 149, 2}, {"count 0", 12, 0}, {"size under a header", 8, 0},
      {"count wrapping to the size", 80, 0x40000001}, {"negative count", 12 - 68, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the header fields at bytes 4 and 8 change; the records behind them stay valid, so the
    // refusal must come from the header.
    std::vector<uint8_t> bad = good;
    Put(bad, 4, c.size);
    Put(bad, 8, c.count);
    LightElements_Clear();
    LightElements_Load(bad.data());
    EXPECT_EQ(NumLightElements, 0);
  }
}

TEST_F(LightSave, LoadingStopsAtAFullTable) {
  MakeTwo();
  LightElements_Save();
  const std::vector<uint8_t> block = Saved();
  LightElements_Clear();
  const Vector at{0, 0, 0};
  // Leaves a single free slot for a block of two records.
  for (int i = 0; i < MaxLightElements - 1; ++i) LightElement_New(&at, 3);
  LightElements_Load(block.data());
  EXPECT_EQ(NumLightElements, MaxLightElements);
  // The first saved record, kind 4, gets the last slot and the kind-9 record is dropped: a block
  // that does not fit is loaded in part, not refused.
  EXPECT_EQ(LightElements[MaxLightElements - 1].Kind, 4);
}

}  // namespace
