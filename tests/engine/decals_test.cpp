// World decals, section decals, detail levels and save block 13.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "engine/clip.h"
#include "engine/decals.h"
#include "engine/shapelist.h"
#include "engine/module.h"
#include "engine/primitives.h"
#include "engine/view.h"
#include "kez/hmodel.h"
#include "kez/savegame.h"
#include "platform/frametimer.h"
#include "support/engine_reset.h"
#include "support/recording_emitter.h"
#include "support/screen_view.h"
#include "win95/random.h"
#include "le_bytes.h"

using namespace engine_test;

namespace {

// World y grows downwards, so the normal of a floor points along negative y. Both normals are unit
// vectors in 16.16.
const Vector Floor{0, -65536, 0};
const Vector Wall{65536, 0, 0};

class Decals : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Rooms 0 to 3 exist for these tests: placement checks a room index against this count.
    ModuleVisibilityCount = 4;
    // A bullet hole's angle comes from the random generator, so a fixed seed keeps the runs
    // repeatable.
    Random_InitFromTicks(1234);
  }
  void TearDown() override {
    ModuleVisibilityCount = 0;
    SaveBuffer_Empty();
    SaveLoad_SetBuffer(nullptr, 0);
    EngineTest::TearDown();
  }
  // Returns the slot just written, one before the write index. Adding the capacity before the
  // modulo turns an index of 0 into the last slot instead of -1. The reference points into the
  // ring, so it shows later growth and is overwritten once the ring comes round again.
  static Decal& Place(int kind, Vector normal, Vector at) {
    EXPECT_EQ(Decal_Place(kind, &normal, &at, 1), 1);
    return DecalRing[(DecalRingNext + DecalRingCapacity - 1) % DecalRingCapacity];
  }
  // Decal_Add returns no result that is checked here, so the tests read the ring to see what
  // became of the decal.
  static void Add(int kind, Vector normal, Vector at) { Decal_Add(kind, &normal, &at, 1); }
  static void Grow(int steps) {
    for (int i = 0; i < steps; ++i) Decals_Grow();
  }
};

TEST_F(Decals, TheRingKeepsItsLatestDecalsUpToTheCapacity) {
  DetailLevels.Decals = 0;
  DetailLevels_Apply();
  // Each x encodes the order of placement, and steps of 1000 keep the holes too far apart to crowd
  // each other.
  for (int i = 0; i < 20; ++i) Place(2, Wall, {i * 1000, 0, 0});
  ASSERT_EQ(DecalRingCount, 16);
  std::vector<int> xs;
  for (int i = 0; i < 16; ++i) xs.push_back(DecalRing[i].Centre.x / 1000);
  // Decal i goes to slot i modulo 16, so decals 16 to 19 have replaced the four oldest in slots 0
  // to 3.
  EXPECT_EQ(xs, (std::vector<int>{16, 17, 18, 19, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST_F(Decals, ALoweredCapacityHidesTheSlotsBeyondItAndTheNextDecalWrapsInsideIt) {
  for (int i = 0; i < 40; ++i) Place(2, Wall, {i * 1000, 0, 0});
  ASSERT_EQ(DecalRingNext, 40);
  DetailLevels.Decals = 0;
  DetailLevels_Apply();
  // The count is read only after both the apply and one growth step, so the test does not settle
  // which of them brings it down from 40.
  Decals_Grow();
  EXPECT_EQ(DecalRingCount, 16);
  // The write index lies beyond the new capacity: the next decal starts again at slot 0.
  Place(2, Wall, {99000, 0, 0});
  EXPECT_EQ(DecalRing[0].Centre.x, 99000);
  EXPECT_EQ(DecalRingNext, 1);
  EXPECT_EQ(DecalRingCount, 16);
  EXPECT_EQ(DecalRing[16].Centre.x, 16000) << "slots beyond the capacity are left alone";
}

// A bullet hole starts with Size equal to MaxSize, so growth has nothing to do.
TEST_F(Decals, ABulletHoleIsFullSizeAtOnceAndNeverGrows) {
  const Decal& d = Place(2, Wall, {0, 0, 0});
  EXPECT_EQ(d.Size, 32);
  EXPECT_EQ(d.MaxSize, 32);
  const Decal before = d;
  // Five steps of a whole second each would finish any growth, so equal bytes mean the decal was
  // left untouched.
  FrameTime = 65536;
  Grow(5);
  EXPECT_EQ(std::memcmp(&before, &d, sizeof d), 0);
  // Size is half the side here, so a corner lies 32 times the square root of two from the centre,
  // about 45.
  for (const Vector& c : d.Corners) EXPECT_NEAR(Vector_Length(&c), 45, 1);
}

// Growing by 180 in 0.9 s is 200 units a second, or 20 for each step of 6554. Eight steps give 20
// + 160 = 180, the ninth reaches 200, and later steps are held there.
TEST_F(Decals, AScorchGrowsFrom20To200InNineTenthsOfASecond) {
  const Decal& d = Place(1, Wall, {0, 0, 0});
  EXPECT_EQ(d.Size, 20);
  EXPECT_EQ(d.MaxSize, 200);
  FrameTime = 6554;  // a tenth of a second
  Grow(8);
  EXPECT_EQ(d.Size, 180);
  Grow(1);
  EXPECT_EQ(d.Size, 200);
  // A scorch's corners lie at Size itself from the centre, unlike those of a bullet hole, which
  // lie at Size times the square root of two.
  for (const Vector& c : d.Corners) EXPECT_NEAR(Vector_Length(&c), 200, 2);
  Grow(3);
  EXPECT_EQ(d.Size, 200);
}

TEST_F(Decals, SplatsSpreadOnFloorsAndAppearWholeOnWalls) {
  struct Case {
    int kind;
    Vector normal;
    int size, max;
    std::vector<int> variants;  // texels
  };
  // Kinds 3, 5 and 6 depend on the surface: on a floor they start at 20 and spread to 100,
  // elsewhere they start one unit short of 400, and the two surfaces use different variants. Kind
  // 4 behaves the same on both and has a single variant.
  const Case cases[] = {
      {3, Floor, 20, 100, {64, 96}}, {5, Floor, 20, 100, {64, 96}}, {6, Floor, 20, 100, {64, 96}},
      {3, Wall, 399, 400, {0, 32}},  {5, Wall, 399, 400, {0, 32}},  {6, Wall, 399, 400, {0, 32}},
      {6, {0, -0x8000, 0}, 399, 400, {0, 32}},  // a slope is not a floor
      {4, Floor, 20, 100, {0}},      {4, Wall, 20, 100, {0}},
  };
  for (const Case& c : cases) {
    // Every case uses the same spot, so earlier decals are removed before they can crowd the next
    // one.
    Decals_Clear();
    const Decal& d = Place(c.kind, c.normal, {0, 0, 0});
    EXPECT_EQ(d.Size, c.size) << c.kind;
    EXPECT_EQ(d.MaxSize, c.max) << c.kind;
    // Where two variants are listed either may turn up, so the check accepts any of them.
    // VariantOffset holds texels in 16.16, hence the shift: 96 is stored as 96 << 16.
    bool known = false;
    for (int v : c.variants) known |= d.VariantOffset == v << 16;
    EXPECT_TRUE(known) << c.kind << " variant " << (d.VariantOffset >> 16);
  }
  Decals_Clear();
  const Decal& wall = Place(5, Wall, {0, 0, 0});
  // A single step completes a wall splat, which starts at 399.
  Grow(1);
  EXPECT_EQ(wall.Size, 400);
}

TEST_F(Decals, ACrowdedSplatEnlargesTheFirstNeighbourThatStaysWithinTheKindsMaximum) {
  const int maxima[] = {400, 350, 300, 200};
  // Place gives a reference into the ring, so each neighbour can be given a maximum of its own.
  // All four lie within 15 units of the decal added next.
  for (int i = 0; i < 4; ++i) Place(5, Floor, {i * 10, 0, 0}).MaxSize = maxima[i];
  Add(5, Floor, {5, 0, 0});
  // Four neighbours of the kind already fill the spot, so the fifth splat takes no slot of its
  // own.
  EXPECT_EQ(DecalRingCount, 4);
  EXPECT_EQ(DecalRing[0].MaxSize, 400);
  EXPECT_EQ(DecalRing[1].MaxSize, 400);
  EXPECT_EQ(DecalRing[2].MaxSize, 400);
  EXPECT_EQ(DecalRing[3].MaxSize, 200);
}

// Four neighbours are enough to refuse a bullet hole. In the second half only three count: the one
// at x 32 lies on the edge of the box, which is outside, and the scorch is of another kind. The
// new hole is therefore placed, making 3 + 1 + 1 + 1 = 6.
TEST_F(Decals, CrowdingCountsOnlyNeighboursOfTheKindStrictlyInsideTheBox) {
  for (int i = 0; i < 4; ++i) Place(2, Wall, {i, 0, 0});
  Add(2, Wall, {0, 0, 0});
  EXPECT_EQ(DecalRingCount, 4) << "a fifth bullet hole is dropped";
  Decals_Clear();
  for (int i = 0; i < 3; ++i) Place(2, Wall, {i, 0, 0});
  Place(2, Wall, {32, 0, 0});  // on the box's edge
  Place(1, Wall, {1, 0, 0});   // another kind
  Add(2, Wall, {0, 0, 0});
  EXPECT_EQ(DecalRingCount, 6);
}

TEST_F(Decals, ABulletHoleAtAngleZeroIsAnAxisAlignedSquare) {
  // A seed whose first draw gives the angle 0.
  uint32_t seed = 0;
  // The low 12 bits of the draw are the angle, so about one seed in 4096 will do and the search is
  // short.
  for (;; ++seed) {
    Random_InitFromTicks(seed);
    if ((Random_Next() & 4095) == 0) break;
  }
  // Seeded again because the search has already used up the draw that the placement needs as its
  // first.
  Random_InitFromTicks(seed);
  const Decal& d = Place(2, {0, 0, 65536}, {1000, 2000, 3000});
  // With no rotation the corners are exactly 32 either side of the centre: 1000 - 32 = 968 and
  // 2000 + 32 = 2032. The normal runs along z, so z stays at 3000.
  const Vector expected[4] = {{968, 1968, 3000}, {1032, 1968, 3000}, {1032, 2032, 3000}, {968, 2032, 3000}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.Corners[i].x, expected[i].x) << i;
    EXPECT_EQ(d.Corners[i].y, expected[i].y) << i;
    EXPECT_EQ(d.Corners[i].z, expected[i].z) << i;
  }
}

TEST_F(Decals, KindsAndRoomsOutsideTheTablesAreDropped) {
  // One good decal goes in first, so that a refused one which moved the write index or the count
  // would be noticed.
  Place(2, Wall, {0, 0, 0});
  const Vector at{0, 0, 0};
  struct Case {
    int kind, module;
  } cases[] = {{10, 1}, {-1, 1}, {2, -1}, {2, 4}, {2, 1 << 30}};
  // Kinds 0 to 9 and rooms 0 to 3 are valid, so 10 and 4 are the first values past each end. Both
  // entry points have to refuse them, since either can be called directly.
  for (const Case& c : cases) {
    EXPECT_EQ(Decal_Place(c.kind, &Wall, &at, c.module), 0) << c.kind << " " << c.module;
    Decal_Add(c.kind, &Wall, &at, c.module);
  }
  EXPECT_EQ(DecalRingCount, 1);
  EXPECT_EQ(DecalRingNext, 1);
}

TEST_F(Decals, ASectionKeepsItsSixteenLatestDecalsOfTheKindItsTemplateBleeds) {
  HModelSectionTemplate tmpl{};
  HModelSection section{};
  section.Template = &tmpl;
  section.WorldOrientation = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  section.WorldPosition = {100, 0, 0};
  const Vector dir{0, 0, 65536};
  const struct {
    uint32_t flags;
    // The order of the tests matters where two flags are set: 0x8 wins over 0x20, giving kind 5,
    // and 0x20 wins over 0x10, giving kind 3.
    int kind;
  } kinds[] = {{0x8 | 0x20, 5}, {0x20 | 0x10, 3}, {0x10, 4}, {0x40, 2}};
  for (const auto& k : kinds) {
    tmpl.Flags = k.flags;
    section.NumDecals = section.NextDecal = 0;
    const Vector p{110, 0, 0};
    SectionDecal_Add(&p, &section, &dir);
    EXPECT_EQ(section.Decals[0].Kind, k.kind) << k.flags;
    // Decals are stored relative to their section so that they can move with it: 110 less the
    // section's x of 100 is 10, the orientation being the identity.
    EXPECT_EQ(section.Decals[0].Centre.x, 10);
  }
  section.NumDecals = section.NextDecal = 0;
  // The points are one unit apart, yet all of them are taken: sections do not apply the crowding
  // rule of Decal_Add. The last four of the 20 replace slots 0 to 3, so slot 0 holds decal 16 and
  // slot 4 still holds decal 4.
  for (int i = 0; i < 20; ++i) {
    const Vector p{100 + i, 0, 0};
    SectionDecal_Add(&p, &section, &dir);
  }
  EXPECT_EQ(section.NumDecals, 16);
  EXPECT_EQ(section.NextDecal, 4);
  EXPECT_EQ(section.Decals[0].Centre.x, 16);
  EXPECT_EQ(section.Decals[4].Centre.x, 4);
  // Bit 0x4 of the feature bits switches section decals on. An accepted decal would have moved
  // NextDecal to 5.
  DetailFeatureBits &= ~0x4u;
  const Vector p{500, 0, 0};
  SectionDecal_Add(&p, &section, &dir);
  EXPECT_EQ(section.NextDecal, 4) << "section decals are off";
}

TEST_F(Decals, DetailLevelsSetTheirGlobals) {
  struct Case {
    DetailSettings settings;
    int32_t capacity;
    Fixed modelFactor;
    uint32_t bits;  // with the unrelated bit 0x20 set before
    int32_t threshold, large, small;
  };
  // A last setting of 1 brings bits 0x11, a threshold of 0 and the larger smoke counts, while 0
  // and 2 give the other set. The final row is out of range: a decal level of 7 falls back to the
  // capacity of 16 and a model level of 7 to the factor that level 0 has.
  const Case cases[] = {
      {{0, 0, 0, 0, 1, 1}, 16, 0x40000, 0x31, 0, 10, 5},
      {{1, 1, 0, 0, 2, 0}, 128, 0x20000, 0x22, 300, 5, 2},
      {{2, 0, 1, 0, 3, 2}, 512, 0x10000, 0x24, 300, 5, 2},
      {{3, 0, 0, 1, 0, 1}, 1024, 0x800000, 0x39, 0, 10, 5},
      {{7, 3, 2, 2, 7, 0}, 16, 0x800000, 0x22, 300, 5, 2},
  };
  for (const Case& c : cases) {
    // All the low bits start set, so a feature that is off shows only if the apply clears its bit,
    // and 0x20 shows that other bits are kept.
    DetailFeatureBits = 0x3F;
    DetailLevels = c.settings;
    DetailLevels_Apply();
    EXPECT_EQ(DecalRingCapacity, c.capacity) << c.settings.Decals;
    EXPECT_EQ(ModelDetailFactor, c.modelFactor) << c.settings.Models;
    EXPECT_EQ(DetailFeatureBits, c.bits) << c.settings.Decals;
    EXPECT_EQ(EffectSizeThreshold, c.threshold);
    EXPECT_EQ(ExplosionSmokeCounts[0], c.large);
    EXPECT_EQ(ExplosionSmokeCounts[1], c.small);
  }
  // SetMin and SetMax take effect at once, with no separate apply. Between them they clear and set
  // the five bits of 0x1F.
  DetailLevels_SetMin();
  EXPECT_EQ(DecalRingCapacity, 16);
  EXPECT_EQ(DetailFeatureBits & 0x1F, 0u);
  DetailLevels_SetMax();
  EXPECT_EQ(DecalRingCapacity, 1024);
  EXPECT_EQ(ModelDetailFactor, 0x10000);
  EXPECT_EQ(DetailFeatureBits & 0x1F, 0x1Fu);
}

// ---- save block 13 ----------------------------------------------------------------

std::vector<uint8_t> SavedRing() {
  // Emptied first so that the bytes returned are those of this one block.
  SaveBuffer_Empty();
  Decals_SaveBlock();
  // Copied out because the next save reuses the buffer.
  return std::vector<uint8_t>(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
}

void LoadRing(std::vector<uint8_t>& bytes) {
  // Blocks are read in place from the vector, so the loader is detached again before the caller
  // can change or free it.
  SaveLoad_SetBuffer(bytes.data(), bytes.size());
  while (const uint8_t* block = SaveBlock_TakeNext(DecalBlockType)) Decals_LoadBlock(block);
  SaveLoad_SetBuffer(nullptr, 0);
}

using kez_test::PutI32;

TEST_F(Decals, TheRingRoundTripsThroughBlock13) {
  EXPECT_TRUE(SavedRing().empty()) << "an empty ring writes nothing";
  Place(1, Wall, {10, 20, 30});
  Place(5, Floor, {-10, 0, 7});
  Grow(2);
  std::vector<uint8_t> bytes = SavedRing();
  // A 12-byte header holds type, size and count, each little-endian, and a record of 128 bytes
  // follows for each decal. The total of 268 is 0x10C, which gives the size bytes 12, 1, 0, 0
  // below.
  ASSERT_EQ(bytes.size(), 12u + 2 * 128);
  const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 12);
  EXPECT_EQ(head, (std::vector<uint8_t>{13, 0, 0, 0, 12, 1, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(bytes[12 + 112], 1) << "module index at offset 112";
  Decals_Clear();
  LoadRing(bytes);
  EXPECT_EQ(DecalRingCount, 2);
  // Saving the loaded ring again compares all the saved bytes at once, with no need to name the
  // fields.
  EXPECT_EQ(SavedRing(), bytes);
}

TEST_F(Decals, Block13DropsBadRecordsAndIgnoresBadSizes) {
  Place(1, Wall, {10, 20, 30});
  Place(2, Wall, {5000, 20, 30});
  const std::vector<uint8_t> good = SavedRing();
  struct Case {
    const char* what;
    // Byte offset into the saved block: 4 is the size, 8 the count, and the records start at 12
    // and 12 + 128, with the kind first and the module at 112.
    size_t at;
    int32_t value;
    int32_t expectedCount;
  };
  // A bad record costs only itself, leaving 1 of 2, while a size that disagrees with the count
  // rejects the whole block. The last count is chosen so that 0x2000002 * 128 is 2^32 + 256: in 32
  // bits it wraps to the 256 bytes really present, so the check has to be made without overflow.
  const Case cases[] = {
      {"kind 10", 12, 10, 1},
      {"kind -1", 12 + 128, -1, 1},
      {"module 4", 12 + 112, 4, 1},
      {"module -1", 12 + 128 + 112, -1, 1},
      {"size one short", 4, 12 + 256 - 1, 0},
      {"count 0", 8, 0, 0},
      {"count that wraps the size", 8, 0x2000002, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    PutI32(bytes, c.at, c.value);
    Decals_Clear();
    LoadRing(bytes);
    EXPECT_EQ(DecalRingCount, c.expectedCount) << c.what;
  }
  std::vector<uint8_t> headerOnly{13, 0, 0, 0, 8, 0, 0, 0};  // its count would lie past the block
  Decals_Clear();
  LoadRing(headerOnly);
  EXPECT_EQ(DecalRingCount, 0);
}

// ---- drawing ----------------------------------------------------------------------

class DecalDrawing : public ScreenViewTest {
 protected:
  // The global points at an array on the finished test's stack, so it is cleared before the base
  // class tears down.
  void TearDown() override {
    ModuleVisibility = nullptr;  // the test's own array
    ModuleVisibilityCount = 0;
    ScreenViewTest::TearDown();
  }
};

TEST_F(DecalDrawing, RingAndFixedDecalsOfVisibleRoomsAreDrawnAfterTheOffsetIsOn) {
  // Being active is not enough: only room 1, which is marked visible, has its decals drawn.
  uint8_t visibility[2] = {ModuleVis_Active, ModuleVis_Visible};
  ModuleVisibility = visibility;
  ModuleVisibilityCount = 2;
  LookFrom({0, 0, 0});
  const Vector facing{0, 0, -65536};
  const Vector near{0, 0, 2000}, other{300, 0, 2000};
  ASSERT_EQ(Decal_Place(2, &facing, &near, 1), 1);
  ASSERT_EQ(Decal_Place(2, &facing, &other, 0), 1);
  // The fixed decal is of kind 1 and the ring decals of kind 2, so the recorded calls show which
  // is which: ring first, then fixed.
  FixedDecals[0] = FixedDecal{1, {{-50, -50, 2500}, {50, -50, 2500}, {50, 50, 2500}, {-50, 50, 2500}}, 1, 0};
  FixedDecals[1] = FixedDecals[0];
  FixedDecals[1].ModuleIndex = 0;
  NumFixedDecals = 2;
  RecordingEmitter rec;
  Decals_Draw();
  const std::vector<Emitted>& calls = rec.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].emitter, Emitter::DecalOffsetOn);
  EXPECT_EQ(calls[1].emitter, Emitter::Decal);
  EXPECT_EQ(calls[1].decal.Kind, 2);
  EXPECT_EQ(calls[2].emitter, Emitter::Decal);
  EXPECT_EQ(calls[2].decal.Kind, 1);
}

// Within a drawn room a decal wholly in view is drawn as its four corners
// in view space, one across the view's edges is clipped to them, and one
// wholly beside or behind the view is not drawn.
TEST_F(DecalDrawing, ADecalIsDrawnWholeClippedOrNotAtAllByWhereItLiesInTheView) {
  uint8_t visibility[1] = {ModuleVis_Visible};
  ModuleVisibility = visibility;
  ModuleVisibilityCount = 1;
  LookFrom({0, 0, 0});
  // One square per case. The normal frustum accepts x and y up to the depth z, so at z 2500 a
  // centre at x -4000 is outside it. The wide one takes that square whole, but not one at y 20000.
  struct Case {
    const char* what;
    Vector centre;
    int32_t half;  // of the square's side
    int32_t lean;  // the first two corners this much nearer, the others farther
    int drawn;     // 0 none, 4 whole, -1 clipped
    int frustum = 0;  // SetFrustumClipMode's
  };
  const Case cases[] = {
      {"ahead", {100, -50, 2500}, 50, 0, 4},
      {"across both sides", {0, 0, 2500}, 20000, 0, -1},
      {"across the near plane", {0, 0, 0}, 50, 200, -1},
      {"wholly left", {-20000, 0, 2500}, 50, 0, 0},
      {"wholly above", {0, -20000, 2500}, 50, 0, 0},
      {"behind", {0, 0, -2500}, 50, 0, 0},
      {"left, outside the normal frustum", {-4000, 0, 2500}, 50, 0, 0},
      {"left, inside the wide frustum", {-4000, 0, 2500}, 50, 0, 4, 1},
      {"below, outside the wide frustum too", {0, 20000, 2500}, 50, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFrustumClipMode(c.frustum);
    const Vector& o = c.centre;
    // With a centre at z 0 and a lean of 200 the corners lie at -200 and 200, which puts the
    // square across the near plane.
    const int32_t h = c.half, n = o.z - c.lean, f = o.z + c.lean;
    FixedDecals[0] =
        FixedDecal{2, {{o.x - h, o.y - h, n}, {o.x + h, o.y - h, n}, {o.x + h, o.y + h, f}, {o.x - h, o.y + h, f}}, 0, 0};
    NumFixedDecals = 1;
    RecordingEmitter rec;
    Decals_Draw();
    std::vector<Emitted> decals;
    // The recorder also holds the call that turns the offset on, so only the decal calls are kept.
    for (const Emitted& e : rec.calls())
      if (e.emitter == Emitter::Decal) decals.push_back(e);
    if (c.drawn == 0) {
      EXPECT_TRUE(decals.empty());
      continue;
    }
    ASSERT_EQ(decals.size(), 1u);
    const std::vector<ClipVertex>& v = decals[0].vertices;
    // A whole decal must match the plain transform exactly, corner by corner and in order; a
    // clipped one is only checked for lying within the planes.
    if (c.drawn == 4) {
      ASSERT_EQ(v.size(), 4u);
      for (int i = 0; i < 4; ++i) {
        Vector want = FixedDecals[0].Corners[i];
        TransformPointToView(&want);
        EXPECT_EQ(v[i].X, want.x);
        EXPECT_EQ(v[i].Y, want.y);
        EXPECT_EQ(v[i].Z, want.z);
      }
    } else {
      EXPECT_GE(v.size(), 3u);
      for (const ClipVertex& p : v) {
        EXPECT_GT(p.Z, 3);
        EXPECT_LE(std::abs(p.X), p.Z + 1);  // the crossing's z truncates
        EXPECT_LE(std::abs(p.Y), p.Z + 1);
      }
    }
  }
  // The clip mode and the fixed decals are globals, so both are put back for later tests.
  SetFrustumClipMode(0);
  NumFixedDecals = 0;
}

// Any decal, under any view transform and frustum, is drawn as its corners
// moved into view one at a time and classified by the frustum's outcodes
// give it: the same vertices, or none. The transforms' eighths and halves
// land many coordinates on a rounding tie; far corners (past 2^28 in view)
// and a frustum with outcodes of its own take the plain path.
TEST_F(DecalDrawing, ADecalIsDrawnAsItsCornersTransformedOneByOneAndClassifiedSay) {
  uint8_t visibility[1] = {ModuleVis_Visible};
  ModuleVisibility = visibility;
  ModuleVisibilityCount = 1;
  std::mt19937 random(4242);
  auto in = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  // An outcode has a bit for each plane the point is inside of. This one fails only the near
  // plane, and moves it to z 100.
  auto ownOutcode = [](const Vector* v) { return v->z > 100 ? int(Outcode_Inside) : Outcode_Inside & ~Outcode_Near; };
  int answers[3] = {};
  for (int frustum = 0; frustum < 3; ++frustum) {
    SetFrustumClipMode(frustum);
    // Set after the mode call, so that the test's own outcode is the one in force.
    if (frustum == 2) FrustumClip.Outcode = ownOutcode;
    for (int round = 0; round < 3000; ++round) {
      float* rows[3] = {ViewTransformRows.X, ViewTransformRows.Y, ViewTransformRows.Z};
      for (float* row : rows) {
        // Matrix entries run from -2 to 2 in eighths and offsets from -2000 to 2000 in halves. The
        // rows need not form a rotation, as only agreement between the two paths matters.
        for (int k = 0; k < 3; ++k) row[k] = in(-16, 16) / 8.0f;
        row[3] = in(-4000, 4000) / 2.0f;
      }
      if (round % 3 == 0) ViewTransformRows.Z[2] = 1.0f;  // most of the quads ahead
      const int32_t reach = round % 50 == 0 ? 1 << 28 : 8000;
      Decal d{};
      d.Kind = 2, d.VariantOffset = in(0, 3) << 16;
      const Vector centre{in(-reach, reach), in(-reach, reach), in(-reach, reach)};
      const int32_t size = round % 2 ? 300 : 8000;  // the large ones often cross a plane
      for (Vector& c : d.Corners) c = {centre.x + in(-size, size), centre.y + in(-size, size), centre.z + in(-size, size)};
      Vector view[4];
      for (int i = 0; i < 4; ++i) view[i] = View_PointToView(d.Corners[i]);
      const int answer = ClipPoints_Classify(view, 4);
      ++answers[answer];
      // The expected polygon is built by hand through the global clip buffers and copied out
      // before the decal is drawn, since drawing may use the same buffers. It stays empty for a
      // rejected quad.
      std::vector<ClipVertex> want;
      if (answer != Clip_Reject) {
        const DecalDesc& desc = DecalDescTable[d.Kind];
        // The corners run round the texture as (U0,V0), (U1,V0), (U1,V1), (U0,V1). The variant
        // shifts U alone.
        const int32_t u[4] = {desc.U0, desc.U1, desc.U1, desc.U0}, v[4] = {desc.V0, desc.V0, desc.V1, desc.V1};
        for (int i = 0; i < 4; ++i) {
          // Cleared first, because the colour fields are compared as well and the clipper may
          // carry over what they held.
          ClipInputBuffer[i] = ClipVertex{};
          ClipInputBuffer[i].X = view[i].x, ClipInputBuffer[i].Y = view[i].y, ClipInputBuffer[i].Z = view[i].z;
          ClipInputBuffer[i].U = d.VariantOffset + u[i], ClipInputBuffer[i].V = v[i];
        }
        // The clipper takes its vertex count from this global and leaves the clipped count in it.
        ClipVertexCount = 4;
        if (answer == Clip_Inside)
          want.assign(ClipInputBuffer, ClipInputBuffer + 4);
        else if (ClipPolygon_Chain(true))
          want.assign(ClipOutputBuffer, ClipOutputBuffer + ClipVertexCount);
      }
      RecordingEmitter rec;
      Decal_DrawQuad(&d);
      std::vector<ClipVertex> got;
      for (const Emitted& e : rec.calls())
        if (e.emitter == Emitter::Decal) got = e.vertices;
      ASSERT_EQ(got.size(), want.size()) << "frustum " << frustum << " round " << round << " answer " << answer;
      auto fields = [](const ClipVertex& v) {
        return std::vector<int32_t>{v.X, v.Y, v.Z, v.U, v.V, v.R, v.G, v.B, v.A, v.SpecularR, v.SpecularG, v.SpecularB};
      };
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(fields(got[i]), fields(want[i])) << "frustum " << frustum << " round " << round << " vertex " << i;
    }
  }
  // Each answer came up often.
  for (const int n : answers) EXPECT_GT(n, 1000);
  SetFrustumClipMode(0);
}

// With the mirror on, a decal is drawn again as its reflection in the
// mirror's plane (x to -11192 - x), after itself.
TEST_F(DecalDrawing, AMirroredDecalIsDrawnAgainAsItsReflection) {
  uint8_t visibility[1] = {ModuleVis_Visible};
  ModuleVisibility = visibility;
  ModuleVisibilityCount = 1;
  // The plane lies at half of -11192, which is x -5596. A decal centred near -5796 is 200 to the
  // left of it, and its reflection near -5396 is 200 to the right.
  LookFrom({-5596, 0, 0});  // the mirror's plane through the view
  // Reduces each emitted polygon to position and texture coordinates, one list per call, so that
  // the number and order of the draws are compared too.
  auto drawn = [](const Decal& d) {
    RecordingEmitter rec;
    Decal_DrawQuad(&d);
    std::vector<std::vector<int32_t>> polygons;
    for (const Emitted& e : rec.calls()) {
      polygons.emplace_back();
      for (const ClipVertex& v : e.vertices) polygons.back().insert(polygons.back().end(), {v.X, v.Y, v.Z, v.U, v.V});
    }
    return polygons;
  };
  for (const int32_t x : {-5796, -8096}) {  // wholly in view, and across its left edge (the reflection its right)
    SCOPED_TRACE(x);
    Decal d{};
    d.Kind = 2;
    // The corners differ in depth and are not centred on x, so a reflection that confused their
    // order would not match by chance.
    d.Corners[0] = {x - 150, -50, 2400}, d.Corners[1] = {x + 50, -50, 2500};
    d.Corners[2] = {x + 50, 50, 2500}, d.Corners[3] = {x - 150, 50, 2600};
    Decal reflected = d;
    // Corners keep their order and texture coordinates; only x changes.
    for (Vector& c : reflected.Corners) c.x = -11192 - c.x;
    std::vector<std::vector<int32_t>> want = drawn(d);
    // Both expected polygons are recorded with the mirror off: the decal as it is, then its
    // reflection drawn as an ordinary decal.
    for (auto& p : drawn(reflected)) want.push_back(p);
    ASSERT_EQ(want.size(), 2u);
    MirrorActive = 1;
    EXPECT_EQ(drawn(d), want);
    MirrorActive = 0;
  }
}

TEST_F(DecalDrawing, SectionDecalsFollowTheirSectionAndSkipHiddenOnes) {
  uint8_t visibility[2] = {ModuleVis_Active, ModuleVis_Visible};
  ModuleVisibility = visibility;
  ModuleVisibilityCount = 2;
  Module viewer{};
  // The section is drawn with a null first argument, and the decal then carries the viewer's room,
  // 1, which is visible.
  viewer.Index = 1;
  ViewerModule = &viewer;
  LookFrom({0, 0, 0});
  shapeheader shape{};
  HModelSection root{}, hidden{};
  root.Shape = hidden.Shape = &shape;
  root.FirstChild = &hidden;
  hidden.Parent = &root;
  hidden.Flags = HSectionFlag_Hidden;
  // The root turned a quarter about y and placed 3000 ahead.
  root.WorldOrientation = {0, 0, -65536, 0, 65536, 0, 65536, 0, 0};
  root.WorldPosition = {0, 0, 3000};
  hidden.WorldOrientation = root.WorldOrientation;
  // The square lies in the section's own yz plane. The quarter turn takes local z to world x, so
  // the corner at z -40 comes out at x -40, with depth 3000 from the section's position.
  const SectionDecal d{4, {{0, -40, -40}, {0, -40, 40}, {0, 40, 40}, {0, 40, -40}}, {0, 0, 0}};
  root.Decals[0] = hidden.Decals[0] = d;
  root.NumDecals = hidden.NumDecals = 1;
  RecordingEmitter rec;
  SectionDecals_Draw(nullptr, &root);
  // The viewer is a local variable, so the global is cleared before it goes out of scope.
  ViewerModule = nullptr;
  const std::vector<Emitted>& calls = rec.calls();
  // Exactly one call: the hidden child's decal is skipped, and no offset call comes first as it
  // does in Decals_Draw.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].decal.Kind, 4);
  EXPECT_EQ(calls[0].decal.ModuleIndex, 1);
  EXPECT_EQ(calls[0].decal.Corners[0].x, -40);
  EXPECT_EQ(calls[0].decal.Corners[0].z, 3000);
  EXPECT_EQ(calls[0].decal.Corners[1].x, 40);
}

}  // namespace
