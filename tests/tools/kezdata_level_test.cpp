// The demo level that `kezdata make` writes, read back through the game's reader.
#include <algorithm>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chunkfile/animchunks.h"
#include "chunkfile/bmpnames.h"
#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/lightchunks.h"
#include "chunkfile/modulechunks.h"
#include "chunkfile/navchunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"
#include "chunkfile/soundchunks.h"
#include "chunkfile/stratchunks.h"
#include "test_support.h"

namespace {

template <class T>
T* Child(const Chunk_With_Children* c, const char* id) {
  return c ? dynamic_cast<T*>(c->FindChild(id)) : nullptr;
}

template <class T>
std::vector<T*> Children(const Chunk_With_Children* c, const char* id) {
  std::vector<T*> out;
  if (!c) return out;
  List<Chunk*> found;
  c->ListChildren(id, found);
  for (int i = 0; i < found.Count(); ++i) out.push_back(dynamic_cast<T*>(found.At(i)));
  return out;
}

// Runs `kezdata make` into dir and reads back one of the LOF files it wrote.
std::unique_ptr<File_Chunk> MakeAndRead(const kez_test::TempDir& dir, const char* file = "kez_lofs/temple.lof") {
  if (!std::ifstream(dir / "kez_lofs/temple.lof"))
    EXPECT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"make", dir.path()}).exitStatus, 0);
  RegisterAllChunkCreators();
  std::string bytes = kez_test::ReadFile(dir / file);
  return std::make_unique<File_Chunk>(bytes.data(), bytes.size());
}

// The demo data `kezdata make` writes, with its temple read back.
class KezdataLevel : public ::testing::Test {
 protected:
  void SetUp() override {
    temple = MakeAndRead(dir);
    ASSERT_EQ(temple->error_code, 0);
  }
  kez_test::TempDir dir;
  std::unique_ptr<File_Chunk> temple;
};

TEST_F(KezdataLevel, TempleIsAPackedLevelOfLinkedRooms) {
  File_Chunk& f = *temple;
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
  std::set<std::string> ids;
  for (int i = 0; i < objects.Count(); ++i) {
    Object_Chunk* o = objects.At(i);
    SCOPED_TRACE(o->record.name);
    ASSERT_NE(o->GetHeader(), nullptr);
    EXPECT_EQ(f.GetObjectByIndex(o->record.index), o);
    ids.insert(std::string(o->ObjectId().bytes, 8));
    if (o->GetHeader()->flags & 0x400) continue;  // a placed object, not a module

    // Its shape: linked by file id, named after it, textured quads.
    Shape_Chunk* s = o->GetShape();
    ASSERT_NE(s, nullptr);
    int fileId = -1;
    ASSERT_TRUE(s->GetFileId(fileId));
    EXPECT_EQ(fileId, o->GetHeader()->shape_index);
    ASSERT_EQ(s->ListUsingObjects().Count(), 1);
    const auto& names = s->GetHeader()->object_names;
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], o->record.name);
    const ShapeData& d = s->shape_data;
    EXPECT_EQ(d.num_points, int(d.points.size()));
    EXPECT_EQ(d.point_normals.size(), d.points.size());
    ASSERT_GE(d.num_polys, 4);
    EXPECT_EQ(d.poly_normals.size(), d.polygons.size());
    int screenPolygons = 0;
    for (const ChunkPoly& p : d.polygons) {
      EXPECT_EQ(p.type, 5);
      EXPECT_EQ(p.num_verts, 4);
      EXPECT_LT(int(p.colour >> 16), d.num_uvs);
      for (int v = 0; v < 4; ++v) EXPECT_LT(p.vert_ind[v], d.num_points);
      // Images are numbered from 1 in the catalogue and in the shape's list alike.
      const int image = int(p.colour & 0x7FFF);
      ASSERT_GE(image, 1);
      ASSERT_LE(image, d.num_texfiles);
      screenPolygons += d.texture_names[image - 1].view().find("FMVs") != std::string_view::npos;
    }
    EXPECT_EQ(screenPolygons, std::string(o->record.name) == "shrine" ? 1 : 0) << "the shrine's video screen";

    // Module data: it sees itself; every neighbour is a real object.
    auto* md = Child<Object_Module_Data_Chunk>(o, "MODULEDT");
    auto* vis = Child<VModule_Array_Chunk>(md, "VMDARRAY");
    auto* adj = Child<Adjacent_Module_Entry_Points_Chunk>(md, "ADJMDLEP");
    ASSERT_NE(vis, nullptr);
    ASSERT_NE(adj, nullptr);
    bool self = false;
    for (const VModuleArrayEntry& e : vis->modules) self |= e.object_index == o->record.index;
    EXPECT_TRUE(self);
    ASSERT_GE(int(adj->adjacent_modules.size()), 1);
    for (int k = 0; k < int(adj->adjacent_modules.size()); ++k)
      EXPECT_NE(f.GetObjectByIndex(adj->adjacent_modules[size_t(k)].object_index), nullptr);
    auto* map = Child<Map_Block_Chunk>(Child<Object_Project_Data_Chunk>(o, "OBJPRJDT"), "MAPBLOCK");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(std::string(map->short_name), o->record.name);
  }
  // Identifiers from the level name and distinct object names.
  EXPECT_EQ(ids.size(), size_t(objects.Count()));
  EXPECT_EQ(ids.count(std::string(8, '\0')), 0u);
}

// Each module sees itself and, through each door, what lies behind it: the
// door's entry is a branch past those modules, whose target is the label
// (the entry's place) where the list goes on.
TEST_F(KezdataLevel, DoorsAreBranchesPastTheModulesBehindThem) {
  File_Chunk& f = *temple;
  List<Object_Chunk*> objects;
  f.ListObjects(objects);
  std::map<std::string, int> index;
  for (int i = 0; i < objects.Count(); ++i) index[objects.At(i)->record.name] = objects.At(i)->record.index;
  struct Case {
    const char* module;
    std::vector<std::pair<const char*, int>> entries;  // module seen, branch target (0: none)
  } cases[] = {
      {"hall",
       {{"hall", 0}, {"door_a", 3}, {"entrance", 0}, {"door_b", 5}, {"shrine", 0}, {"ldoor_lo", 7},
        {"lift_low", 0}, {"ldoor_hi", 9}, {"lift_high", 0}}},
      {"shrine",
       {{"shrine", 0}, {"door_b", 9}, {"hall", 0}, {"door_a", 5}, {"entrance", 0}, {"ldoor_lo", 7},
        {"lift_low", 0}, {"ldoor_hi", 9}, {"lift_high", 0}}},
      // A door sees both its sides, shut or open.
      {"door_a",
       {{"door_a", 0}, {"entrance", 0}, {"hall", 0}, {"door_b", 5}, {"shrine", 0}, {"ldoor_lo", 7},
        {"lift_low", 0}, {"ldoor_hi", 9}, {"lift_high", 0}}},
      {"lift_low",
       {{"lift_low", 0}, {"ldoor_lo", 9}, {"hall", 0}, {"door_a", 5}, {"entrance", 0}, {"door_b", 7},
        {"shrine", 0}, {"ldoor_hi", 9}, {"lift_high", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    Object_Chunk* o = f.GetObjectByIndex(index.at(c.module));
    ASSERT_NE(o, nullptr);
    auto* vis = Child<VModule_Array_Chunk>(Child<Object_Module_Data_Chunk>(o, "MODULEDT"), "VMDARRAY");
    ASSERT_NE(vis, nullptr);
    ASSERT_EQ(vis->modules.size(), c.entries.size());
    for (size_t k = 0; k < c.entries.size(); ++k) {
      EXPECT_EQ(vis->modules[k].object_index, index.at(c.entries[k].first)) << k;
      EXPECT_EQ(vis->modules[k].branch, c.entries[k].second) << k;
    }
  }
}

// A door's open form moves only its slab: four corners rise to under the
// doorway's top, the rest of the mesh stays.
TEST_F(KezdataLevel, DoorsMorphTheirSlabIntoTheLintel) {
  File_Chunk& f = *temple;
  struct Case {
    int index;
    const char* name;
    int raisedTo;
  } cases[] = {{3, "door_a", -2200}, {4, "door_b", -2200}, {7, "ldoor_lo", -2050}, {8, "ldoor_hi", -2050}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Object_Chunk* o = f.GetObjectByIndex(c.index);
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->record.name, c.name);
    auto* morph = Child<Chunk_With_Children>(o->GetShape(), "SHPMORPH");
    ASSERT_NE(morph, nullptr);
    auto* frames = Child<Shape_Morphing_Frame_Data_Chunk>(morph, "FRMMORPH");
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->frames.size(), 1u);
    EXPECT_EQ(frames->frames[0].start_shape, o->GetShape());
    ShapeData* open = ShapeDataOf(frames->frames[0].end_sub_shape);
    ASSERT_NE(open, nullptr);
    const ShapeData& shut = o->GetShape()->shape_data;
    ASSERT_EQ(open->points.size(), shut.points.size());
    int moved = 0;
    for (size_t k = 0; k < shut.points.size(); ++k) {
      if (open->points[k].y == shut.points[k].y) continue;
      ++moved;
      EXPECT_EQ(shut.points[k].y, 0) << k;
      EXPECT_EQ(open->points[k].y, c.raisedTo) << k;
      EXPECT_EQ(open->points[k].x, shut.points[k].x) << k;
    }
    EXPECT_EQ(moved, 4);
  }
}

// Everything beside the rooms comes back as the typed chunks the level loader looks for.
TEST_F(KezdataLevel, TempleHoldsItsLevelObjectsAsTypedChunks) {
  File_Chunk& f = *temple;
  auto* env = Child<Environment_Data_Chunk>(&f, "ULVENVDT");
  ASSERT_NE(env, nullptr);

  auto* bmps = Child<Global_BMP_Name_Chunk>(env, "BMPNAMES");
  ASSERT_NE(bmps, nullptr);
  ASSERT_EQ(bmps->bmps.size(), 4u);
  // Every image, the video screen too, is a texture of the graphics folder.
  EXPECT_EQ(bmps->bmps[0].filename, "kez\\temple\\floor.bmp");
  EXPECT_EQ(bmps->bmps[0].index, 1);
  EXPECT_EQ(bmps->bmps[0].flags, 0x1000000);
  EXPECT_EQ(bmps->bmps[3].filename, "kez\\temple\\FMVs\\shrine.bmp");
  EXPECT_EQ(bmps->bmps[3].flags, 0x1000000);

  auto* lights = Child<Light_Set_Chunk>(env, "LIGHTSET");
  auto* lightHeader = Child<Light_Set_Header_Chunk>(lights, "LTSETHDR");
  ASSERT_NE(lightHeader, nullptr);
  EXPECT_STREQ(lightHeader->light_set_name, "NORMALLT");
  auto stdLights = Children<Light_Chunk>(lights, "STDLIGHT");
  ASSERT_EQ(stdLights.size(), 3u);
  for (Light_Chunk* l : stdLights) ASSERT_NE(l, nullptr);

  auto* special = Child<Special_Objects_Chunk>(env, "SPECLOBJ");
  ASSERT_NE(special, nullptr);
  EXPECT_NE(Child<KEZ_Player_Start_Chunk>(special, "KEZSTART"), nullptr);
  EXPECT_NE(Child<KEZ_Generator_Chunk>(special, "KEZGENER"), nullptr);
  EXPECT_NE(Child<Global_Generator_Data_Chunk>(special, "GLOGENDC"), nullptr);
  EXPECT_NE(Child<KEZ_Particle_Generator_Chunk>(special, "PARGENER"), nullptr);
  auto* path = Child<KEZ_Path_Chunk>(special, "KEZPATH2");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->points.size(), 3u);
  // Virtual objects: two objectives, two area switches, a text message, a
  // death volume and a self-destruct timer.
  std::multiset<int32_t> virtualCodes;
  for (Virtual_Object_Chunk* v : Children<Virtual_Object_Chunk>(special, "VIOBJECT")) {
    auto* s = Child<KEZ_Strategy_Chunk>(v, "KEZSTRAT");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->Strategy, nullptr);
    virtualCodes.insert(s->Strategy->type_code);
  }
  EXPECT_EQ(virtualCodes, (std::multiset<int32_t>{68, 68, 70, 70, 73, 77, 78}));
  auto sounds = Children<Sound_Object_Chunk>(special, "SOUNDOB2");
  ASSERT_EQ(sounds.size(), 3u);
  for (Sound_Object_Chunk* s : sounds) {
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->sound_name.empty());
  }

  // Waypoints in the rooms.
  for (int i = 0; i < 3; ++i) {
    Object_Chunk* o = f.GetObjectByIndex(i);
    ASSERT_NE(o, nullptr);
    auto* wp = Child<Module_Waypoint_Chunk>(Child<Object_Module_Data_Chunk>(o, "MODULEDT"), "WAYPOINT");
    ASSERT_NE(wp, nullptr);
    EXPECT_EQ(wp->waypoints.size(), 2u);
    EXPECT_EQ(wp->first_group_count, 2);
  }
  // The doors' strategies (flags, opening byte) and the two lift stations,
  // each naming its door and the other station; lift_high is current.
  auto strategyOf = [&](int i) -> TableStrategy* {
    auto* s = Child<KEZ_Strategy_Chunk>(Child<Object_Project_Data_Chunk>(f.GetObjectByIndex(i), "OBJPRJDT"), "KEZSTRAT");
    return s ? dynamic_cast<TableStrategy*>(s->Strategy.get()) : nullptr;
  };
  auto id = [&](int i) { return std::string(f.GetObjectByIndex(i)->ObjectId().bytes, 8); };
  const struct {
    int module;
    int32_t flags, opening;
  } doors[] = {{3, 0x12, 5}, {4, 0x3, 0}, {7, 0x8, 0}, {8, 0xC, 0}};
  for (const auto& d : doors) {
    SCOPED_TRACE(d.module);
    auto* door = dynamic_cast<DoorStrategy*>(strategyOf(d.module));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->Int(0), d.flags);
    EXPECT_EQ(door->Int(1), d.opening);
  }
  const struct {
    int module, door, other, index, current;
  } stations[] = {{5, 7, 6, 0, 0}, {6, 8, 5, 1, 1}};
  for (const auto& st : stations) {
    SCOPED_TRACE(st.module);
    auto* lift = dynamic_cast<LiftStrategy*>(strategyOf(st.module));
    ASSERT_NE(lift, nullptr);
    ASSERT_EQ(lift->fields[0].records.size(), 1u);
    EXPECT_EQ(std::string(lift->fields[0].records[0][0].bytes, 8), id(st.other));
    EXPECT_EQ(std::string(lift->Bytes(1), 8), id(st.door));
    EXPECT_EQ(std::string(lift->Bytes(2), 8), std::string(8, '\0'));  // no release objects
    EXPECT_EQ(lift->Int(5), st.index);
    EXPECT_EQ(lift->Int(7), st.current);
  }

  // The dump lists them all, none raw.
  auto dump = kez_test::RunProcess(KEZ_KEZDATA_EXE, {"lof-dump", dir / "kez_lofs/temple.lof"});
  ASSERT_EQ(dump.exitStatus, 0);
  for (const char* id : {"BMPNAMES", "STDLIGHT", "KEZSTART", "KEZPATH2", "KEZGENER", "VIOBJECT", "SOUNDOB2",
                         "KEZSTRAT", "WAYPOINT"})
    EXPECT_NE(dump.out.find(id), std::string::npos) << id;
  EXPECT_EQ(dump.out.find(" raw"), std::string::npos);
}

// A room's box in the world: its module's position plus its shape's extents.
struct WorldBox {
  ChunkVector min, max;
  bool Holds(const ChunkVector& p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
  }
};

WorldBox BoxOf(Object_Chunk* o) {
  const ShapeData& d = o->GetShape()->shape_data;
  const ChunkVector& at = o->record.location;
  return {{at.x + d.min.x, at.y + d.min.y, at.z + d.min.z}, {at.x + d.max.x, at.y + d.max.y, at.z + d.max.z}};
}

std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts(1);
  for (char c : path) {
    if (c == '\\' || c == '/')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// The temple as the engine and the level loader will read it: up is -y,
// every position is a world position, polygons name their images by the
// catalogue's numbers, catalogue names carry no folder, placed sounds sit
// inside the sound folder, and the model file names itself.
TEST_F(KezdataLevel, TempleReadsTheWayTheEngineWill) {
  File_Chunk& f = *temple;
  auto* env = Child<Environment_Data_Chunk>(&f, "ULVENVDT");
  auto* bmps = Child<Global_BMP_Name_Chunk>(env, "BMPNAMES");
  ASSERT_NE(bmps, nullptr);
  std::set<int> numbers;
  for (const BMP_Name& b : bmps->bmps) {
    numbers.insert(b.index);
    // Only a texture of the graphics folder carries a folder, its path there.
    if (b.flags & 0x1000000) {
      std::string path = b.filename;
      for (char& c : path)
        if (c == '\\') c = '/';
      EXPECT_TRUE(std::ifstream(dir / ("graphics/" + path)).good()) << b.filename;
    } else {
      EXPECT_EQ(b.filename.find_first_of("\\/"), std::string::npos) << b.filename;
    }
  }

  List<Object_Chunk*> objects;
  f.ListObjects(objects);
  std::vector<Object_Chunk*> rooms;
  for (int i = 0; i < objects.Count(); ++i)
    if (!(objects.At(i)->GetHeader()->flags & 0x400)) rooms.push_back(objects.At(i));
  // Three rooms, two doors, two lift cars and their doors.
  ASSERT_EQ(rooms.size(), 9u);
  auto InSomeRoom = [&](const ChunkVector& p) {
    for (Object_Chunk* o : rooms)
      if (BoxOf(o).Holds(p)) return true;
    return false;
  };
  for (Object_Chunk* o : rooms) {
    SCOPED_TRACE(o->record.name);
    const ShapeData& d = o->GetShape()->shape_data;
    // The floor at y 0, the ceiling above it at -height; every face looks into the room.
    EXPECT_EQ(d.max.y, 0);
    EXPECT_LT(d.min.y, -1000);
    bool floorFacesUp = false;
    for (size_t k = 0; k < d.polygons.size(); ++k) {
      const ChunkPoly& p = d.polygons[k];
      const ChunkVectorFloat& n = d.poly_normals[size_t(p.normal_index)];
      const ChunkVector& v = d.points[size_t(p.vert_ind[0])];
      // The room's own box is its first eight points; faces of blocks
      // standing in the room look out of the block, none down into the floor.
      const bool boxFace = std::all_of(p.vert_ind, p.vert_ind + 4, [](int i) { return i < 8; });
      float inward = (d.centre.x - v.x) * n.x + (d.centre.y - v.y) * n.y + (d.centre.z - v.z) * n.z;
      if (boxFace)
        EXPECT_GT(inward, 0) << "polygon " << k;
      else
        EXPECT_LE(n.y, 0) << "polygon " << k;
      floorFacesUp |= v.y == 0 && n.y < 0;
      EXPECT_EQ(numbers.count(int(p.colour & 0x7FFF)), 1u) << "polygon " << k;
    }
    EXPECT_TRUE(floorFacesUp);
    // The shapes list their images by their place under graphics/kez.
    for (const ChunkText& text : d.texture_names) {
      std::string name(text.view());
      for (char& c : name)
        if (c == '\\') c = '/';
      EXPECT_TRUE(std::ifstream(dir / ("graphics/kez/" + name)).good()) << name;
    }
    for (const ChunkVector& v : d.points) EXPECT_TRUE(v.y <= 0 && v.y >= d.min.y);

    // Entry points lie on the wall this room shares with the neighbour; waypoints inside the room.
    auto* md = Child<Object_Module_Data_Chunk>(o, "MODULEDT");
    auto* adj = Child<Adjacent_Module_Entry_Points_Chunk>(md, "ADJMDLEP");
    ASSERT_NE(adj, nullptr);
    for (int k = 0; k < int(adj->adjacent_modules.size()); ++k) {
      const Adjacent_Module& a = adj->adjacent_modules[size_t(k)];
      Object_Chunk* neighbour = f.GetObjectByIndex(a.object_index);
      ASSERT_NE(neighbour, nullptr);
      EXPECT_TRUE(BoxOf(o).Holds(a.entry_point));
      EXPECT_TRUE(BoxOf(neighbour).Holds(a.entry_point));
      EXPECT_LT(a.entry_point.y, 0);
    }
    auto* wp = Child<Module_Waypoint_Chunk>(md, "WAYPOINT");
    if (o->record.index >= 3) {
      EXPECT_EQ(wp, nullptr) << "only rooms have waypoints";
      continue;
    }
    ASSERT_NE(wp, nullptr);
    for (const ChunkWaypoint& w : wp->waypoints) {
      for (const ChunkVector& p : {w.point, w.corner1, w.corner2}) EXPECT_TRUE(BoxOf(o).Holds(p));
      EXPECT_TRUE((WorldBox{w.corner1, w.corner2}.Holds(w.point)));
      EXPECT_LT(w.corner1.y, w.corner2.y);
    }
  }

  // The player start and everything else placed lies inside a room.
  auto* special = Child<Special_Objects_Chunk>(env, "SPECLOBJ");
  auto* start = Child<KEZ_Player_Start_Chunk>(special, "KEZSTART");
  ASSERT_NE(start, nullptr);
  EXPECT_TRUE(InSomeRoom({start->location[0], start->location[1], start->location[2]}));
  auto* gen = Child<KEZ_Generator_Chunk>(special, "KEZGENER");
  ASSERT_NE(gen, nullptr);
  EXPECT_TRUE(InSomeRoom({gen->location[0], gen->location[1], gen->location[2]}));
  auto* fire = Child<KEZ_Particle_Generator_Chunk>(special, "PARGENER")->GetData();
  ASSERT_NE(fire, nullptr);
  EXPECT_TRUE(InSomeRoom({fire->location[0], fire->location[1], fire->location[2]}));
  for (Light_Chunk* l : Children<Light_Chunk>(Child<Light_Set_Chunk>(env, "LIGHTSET"), "STDLIGHT"))
    EXPECT_TRUE(InSomeRoom({l->x, l->y, l->z}));

  // Placed sounds: the sound folder joined with the name names no folder twice.
  auto* soundDir = Child<Sound_Directory_Chunk>(env, "SOUNDDIR");
  ASSERT_NE(soundDir, nullptr);
  auto sounds = Children<Sound_Object_Chunk>(special, "SOUNDOB2");
  ASSERT_EQ(sounds.size(), 3u);
  for (Sound_Object_Chunk* s : sounds) {
    EXPECT_TRUE(InSomeRoom({s->x, s->y, s->z})) << s->object_name;
    std::vector<std::string> parts = PathParts(soundDir->directory + "\\" + s->sound_name);
    EXPECT_EQ(parts.size(), 2u) << s->sound_name;
    EXPECT_EQ(std::set<std::string>(parts.begin(), parts.end()).size(), parts.size()) << s->sound_name;
    for (const std::string& part : parts) EXPECT_FALSE(part.empty()) << s->sound_name;
  }

  // The model file names itself.
  auto m = MakeAndRead(dir, "kez_huds/ozrak.lof");
  ASSERT_EQ(m->error_code, 0);
  auto* modelName = Child<LOF_Name_Chunk>(Child<Chunk_With_Children>(m.get(), "ULVENVDT"), "LOFFNAME");
  ASSERT_NE(modelName, nullptr);
  EXPECT_EQ(modelName->name, "ozrak");
}

// The entrance's vertex colours for the level's own light set, one a point.
TEST_F(KezdataLevel, TheEntranceCarriesItsOwnVertexColours) {
  Object_Chunk* entrance = temple->GetObjectByIndex(0);
  ASSERT_NE(entrance, nullptr);
  auto* colours = Child<Shape_Vertex_Intensities_Chunk>(entrance, "SHPVTINT");
  ASSERT_NE(colours, nullptr);
  EXPECT_EQ(std::string(colours->light_set_name, 8), "NORMALLT");
  ASSERT_NE(entrance->GetShape(), nullptr);
  EXPECT_EQ(int(colours->intensities.size()), entrance->GetShape()->shape_data.num_points);
}

// `kezdata hive` writes the hive with only the creatures named: the names
// of its generator chunks (level creatures and hive generators alike), and
// whether the hive's own settings come with them.
TEST(KezdataHive, WritesOnlyTheCreaturesNamed) {
  struct Case {
    std::vector<std::string> creatures;
    std::multiset<std::string> names;
    bool hiveSettings;
  } cases[] = {
      {{}, {}, false},
      {{"clutchers"}, {"lair_clutch", "lair_clutch_d"}, false},
      {{"mekrax", "generators"}, {"lairmekr", "hive_gen1", "hive_gen2"}, true},
      {{"ozraks"}, {"arena_ozrak", "corr_vorrozrak", "lair_warden", "lair_vorrozrak", "lair_sleeper"}, false},
      {{"queen"}, {"hivequeen"}, false},
      {{"missions"}, {"wanderer", "guard", "localguard", "noncombat", "pathfinder"}, false},
      {{"vorraks"}, {"vault_vorrak", "patrol_vorrak", "lair_vorrak"}, false},
      {{"vaultvorrak"}, {"vault_vorrak"}, false},
      {{"vaultvorrak", "vorraks"}, {"vault_vorrak", "patrol_vorrak", "lair_vorrak"}, false},
      {{"squad"}, {"sq_rifle", "sq_autogun", "sq_grenade", "sq_flamer", "sq_civvie", "sq_android"}, false},
  };
  RegisterAllChunkCreators();
  for (const Case& c : cases) {
    kez_test::TempDir dir;
    std::vector<std::string> args = {"hive", dir.path()};
    args.insert(args.end(), c.creatures.begin(), c.creatures.end());
    ASSERT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, args).exitStatus, 0) << args.size();
    const std::string bytes = kez_test::ReadFile(dir / "kez_lofs/hive.lof");
    File_Chunk f(bytes.data(), bytes.size());
    ASSERT_EQ(f.error_code, 0);
    auto* special = Child<Special_Objects_Chunk>(Child<Environment_Data_Chunk>(&f, "ULVENVDT"), "SPECLOBJ");
    ASSERT_NE(special, nullptr);
    std::multiset<std::string> names;
    for (KEZ_Generator_Chunk* g : Children<KEZ_Generator_Chunk>(special, "KEZGENER")) names.insert(g->name);
    EXPECT_EQ(names, c.names) << args.size();
    EXPECT_EQ(Child<Global_Generator_Data_Chunk>(special, "GLOGENDC") != nullptr, c.hiveSettings) << args.size();
    EXPECT_NE(Child<KEZ_Player_Start_Chunk>(special, "KEZSTART"), nullptr);
  }
  // A name it does not know writes nothing.
  kez_test::TempDir dir;
  EXPECT_EQ(kez_test::RunProcess(KEZ_KEZDATA_EXE, {"hive", dir.path(), "clutchers", "queens"}).exitStatus, 2);
  EXPECT_FALSE(std::ifstream(dir / "kez_lofs/hive.lof"));
}

}  // namespace
