// The kit's effect images (the particle atlas, the cloud, the tongue strip)
// and the temple's shrine, open to the sky.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/modulechunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"
#include "engine/particles.h"
#include "test_support.h"

namespace {

using kez_test::LittleEndian;

class KitEffects : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", dir.path()}).exitStatus, 0); }
  kez_test::TempDir dir;
};

// An 8-bit BMP: its size and the palette index of a texel (rows bottom first).
struct Bmp {
  std::string bytes;
  uint32_t Width() const { return LittleEndian(bytes, 18, 4); }
  uint32_t Height() const { return LittleEndian(bytes, 22, 4); }
  uint8_t At(uint32_t x, uint32_t y) const {
    const uint32_t stride = (Width() + 3) & ~3u;
    return uint8_t(bytes[LittleEndian(bytes, 10, 4) + (Height() - 1 - y) * stride + x]);
  }
};

TEST_F(KitEffects, ImagesHaveTheirSizesAndSoftShapesInTheKindRectangles) {
  const Bmp atlas{kez_test::ReadFile(dir / "graphics/Common/partclfx.RIM")};
  const Bmp cloud{kez_test::ReadFile(dir / "graphics/Common/cloudy.RIM")};
  const Bmp tongue{kez_test::ReadFile(dir / "graphics/HUDs/Ozrak/OzrakTongue.RIM")};
  for (const Bmp* b : {&atlas, &cloud, &tongue}) ASSERT_EQ(b->bytes.substr(0, 2), "BM");
  EXPECT_EQ(atlas.Width(), 256u);
  EXPECT_GE(tongue.Width(), 128u);
  EXPECT_GE(tongue.Height(), 256u);
  for (int kind = 0; kind < NumParticleKinds; ++kind) {
    const ParticleDesc& d = ParticleDescTable[kind];
    const uint32_t u = uint32_t((d.U0 + d.U1) >> 17), v = uint32_t((d.V0 + d.V1) >> 17);
    EXPECT_GT(atlas.At(u, v), 50) << "kind " << kind;
  }
  EXPECT_GT(atlas.At(224, 32), 100) << "the flare and star rectangle";
  // The cloud is noise: no two rows alike.
  int differing = 0;
  for (uint32_t x = 0; x < cloud.Width(); ++x) differing += cloud.At(x, 0) != cloud.At(x, 64);
  EXPECT_GT(differing, 0);
}

TEST_F(KitEffects, TheShrineIsOpenToTheSky) {
  RegisterAllChunkCreators();
  const std::string bytes = kez_test::ReadFile(dir / "kez_lofs/temple.lof");
  File_Chunk temple(bytes.data(), bytes.size());
  ASSERT_EQ(temple.error_code, 0);
  List<Object_Chunk*> objects;
  temple.ListObjects(objects);
  int rooms = 0;
  for (int i = 0; i < objects.Count(); ++i) {
    Object_Chunk* o = objects.At(i);
    if (o->GetHeader()->flags & 0x400) continue;  // a placed object, not a room
    const std::string name = o->record.name;
    SCOPED_TRACE(name);
    const bool sky = name == "shrine";
    auto* data = dynamic_cast<Chunk_With_Children*>(o->FindChild("MODULEDT"));
    ASSERT_NE(data, nullptr);
    auto* flags = dynamic_cast<Module_Flag_Chunk*>(data->FindChild("MODFLAGS"));
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->value1, sky ? 0x20000000 : 0);
    const ShapeData& s = o->GetShape()->shape_data;
    const bool ceiling = std::any_of(s.polygons.begin(), s.polygons.end(), [&](const ChunkPoly& p) {
      return std::all_of(p.vert_ind, p.vert_ind + p.num_verts, [&](int v) { return s.points[size_t(v)].y == s.min.y; });
    });
    EXPECT_EQ(ceiling, !sky);
    ++rooms;
  }
  EXPECT_EQ(rooms, 9);  // three rooms, two doors, two lift cars and their doors
}

}  // namespace
