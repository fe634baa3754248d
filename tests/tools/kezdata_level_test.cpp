// The demo level that `kezdata make` writes, read back through the game's reader.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/modulechunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"
#include "test_support.h"

namespace {

template <class T>
T* Child(const Chunk_With_Children* c, const char* id) {
  return c ? dynamic_cast<T*>(c->FindChild(id)) : nullptr;
}

TEST(KezdataLevel, TempleIsAPackedLevelOfLinkedRooms) {
  kez_test::TempDir dir;
  ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", dir.path()}).exitStatus, 0);
  std::string bytes = kez_test::ReadFile(dir / "kez_lofs/temple.lof");
  RegisterAllChunkCreators();
  File_Chunk f(bytes.data(), bytes.size());
  ASSERT_EQ(f.error_code, 0);
  EXPECT_TRUE(f.WasPacked());

  auto* env = Child<Environment_Data_Chunk>(&f, "ULVENVDT");
  ASSERT_NE(env, nullptr);
  auto* name = Child<LOF_Name_Chunk>(env, "LOFFNAME");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->name, "temple");

  List<Object_Chunk*> objects;
  List<Shape_Chunk*> shapes;
  f.ListObjects(objects);
  f.ListShapes(shapes);
  ASSERT_GE(objects.Count(), 3);
  EXPECT_EQ(shapes.Count(), objects.Count());
  std::set<std::string> ids;
  for (int i = 0; i < objects.Count(); ++i) {
    Object_Chunk* o = objects.At(i);
    SCOPED_TRACE(o->record.name);
    ASSERT_NE(o->GetHeader(), nullptr);
    EXPECT_EQ(o->GetHeader()->flags & 0x400, 0);  // a module
    EXPECT_EQ(f.GetObjectByIndex(o->record.index), o);
    ids.insert(std::string(o->record.ID.bytes, 8));

    // Its shape: linked by file id, named after it, textured quads.
    Shape_Chunk* s = o->GetShape();
    ASSERT_NE(s, nullptr);
    int fileId = -1;
    ASSERT_TRUE(s->GetFileId(fileId));
    EXPECT_EQ(fileId, o->GetHeader()->shape_index);
    ASSERT_EQ(s->ListUsingObjects().Count(), 1);
    EXPECT_EQ(s->GetHeader()->object_names, std::vector<std::string>{o->record.name});
    const ShapeData& d = s->shape_data;
    EXPECT_EQ(d.num_points, int(d.points.size()));
    EXPECT_EQ(d.point_normals.size(), d.points.size());
    ASSERT_GE(d.num_polys, 4);
    EXPECT_EQ(d.poly_normals.size(), d.polygons.size());
    for (const ChunkPoly& p : d.polygons) {
      EXPECT_EQ(p.type, 5);
      EXPECT_EQ(p.num_verts, 4);
      EXPECT_LT(int(p.colour & 0x7FFF), d.num_texfiles);
      EXPECT_LT(int(p.colour >> 16), d.num_uvs);
      for (int v = 0; v < 4; ++v) EXPECT_LT(p.vert_ind[v], d.num_points);
    }

    // Module data: it sees itself; every neighbour is a real object with an entry point on its wall.
    auto* md = Child<Object_Module_Data_Chunk>(o, "MODULEDT");
    auto* vis = Child<VModule_Array_Chunk>(md, "VMDARRAY");
    auto* adj = Child<Adjacent_Module_Entry_Points_Chunk>(md, "ADJMDLEP");
    ASSERT_NE(vis, nullptr);
    ASSERT_NE(adj, nullptr);
    bool self = false;
    for (const VModuleArrayEntry& e : vis->modules) self |= e.object_index == o->record.index;
    EXPECT_TRUE(self);
    ASSERT_GE(adj->adjacent_modules.Count(), 1);
    for (int k = 0; k < adj->adjacent_modules.Count(); ++k) {
      const Adjacent_Module& a = adj->adjacent_modules.At(k);
      EXPECT_NE(f.GetObjectByIndex(a.object_index), nullptr);
      EXPECT_TRUE(a.entry_point.x == d.max.x || a.entry_point.x == d.min.x);
    }
    auto* map = Child<Map_Block_Chunk>(Child<Object_Project_Data_Chunk>(o, "OBJPRJDT"), "MAPBLOCK");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(std::string(map->short_name), o->record.name);
  }
  // Identifiers from the level name and distinct object names.
  EXPECT_EQ(ids.size(), size_t(objects.Count()));
  EXPECT_EQ(ids.count(std::string(8, '\0')), 0u);
}

}  // namespace
