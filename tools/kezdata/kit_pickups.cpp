// The temple hall's placed props and pickups: assault-rifle ammunition,
// health and armour for the marine and a field charge for the Vorrak on
// the route, and for every species a crate that breaks into planks and
// chips with a sound of its own, and two explosive barrels side by side.
#include <cstdio>
#include <cstring>

#include "chunkfile/animchunks.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/shapechunks.h"
#include "chunkfile/shapes_extra.h"
#include "chunkfile/smallchunks.h"
#include "chunkfile/stratchunks.h"
#include "kezdata.h"
#include "kit_levelobjects.h"
#include "kit_temple_layout.h"

namespace {

// OBJHEAD1: a placed object whose species marks say who gets it.
constexpr int32_t PlacedObject = 0x400, SpeciesMarked = 0x8000;
constexpr int32_t MarineMark = 0x800, VorrakMark = 0x2000, OzrakMark = 0x1000;
constexpr int32_t EverySpecies = MarineMark | VorrakMark | OzrakMark;
// Placed objects are numbered after everything else the level holds.
constexpr int32_t FirstObjectIndex = 200;
constexpr int32_t UntexturedPolygon = 2;

}  // namespace

void Kit_BoxMesh(Chunk_With_Children* container, int hx, int h, int hz, uint32_t colour) {
  ShapeData* s = ShapeDataOf(container);
  s->points = {{-hx, 0, -hz}, {hx, 0, -hz}, {hx, 0, hz}, {-hx, 0, hz},
               {-hx, -h, -hz}, {hx, -h, -hz}, {hx, -h, hz}, {-hx, -h, hz}};
  s->num_points = 8;
  const struct {
    int32_t v[4];
    ChunkVectorFloat normal;
  } faces[] = {{{4, 5, 6, 7}, {0, -1, 0}}, {{3, 2, 1, 0}, {0, 1, 0}},  {{0, 1, 5, 4}, {0, 0, -1}},
               {{2, 3, 7, 6}, {0, 0, 1}},  {{3, 0, 4, 7}, {-1, 0, 0}}, {{1, 2, 6, 5}, {1, 0, 0}}};
  for (const auto& f : faces) {
    ChunkPoly p;
    p.type = UntexturedPolygon;
    p.normal_index = int32_t(s->polygons.size());
    p.colour = colour;
    p.num_verts = 4;
    std::memcpy(p.vert_ind, f.v, sizeof p.vert_ind);
    s->polygons.push_back(p);
    s->poly_normals.push_back(f.normal);
  }
  s->num_polys = int32_t(s->polygons.size());
  s->max = {hx, 0, hz};
  s->min = {-hx, -h, -hz};
  s->centre = {0, -h / 2, 0};
  s->radius = float(hx + h + hz);
  new Shape_Vertex_Chunk(container);
  new Shape_Polygon_Chunk(container);
  new Shape_Polygon_Normal_Chunk(container);
}

namespace {

Shape_Chunk* AddBoxShape(File_Chunk* root, const char* name, int hx, int h, int hz, uint32_t colour) {
  auto* shape = new Shape_Chunk(root);
  new Shape_Header_Chunk(shape);
  Kit_BoxMesh(shape, hx, h, hz, colour);
  (new Shape_Name_Chunk(shape))->name = name;
  return shape;
}

// The crate's fragment table: pieces of two shapes, each scattered over the
// crate's box (no location of their own), and the sound of it breaking.
void AddCrateFragments(Shape_Chunk* crate) {
  auto* fragments = new Shape_Fragments_Chunk(crate);
  const struct {
    int hx, h, hz, count;
    uint32_t colour;
  } pieces[] = {{120, 20, 40, 4, 0x8a6a3a}, {40, 40, 40, 3, 0x6a4a2a}};
  int id = 1;
  for (const auto& p : pieces) {
    auto* sub = new Shape_Sub_Shape_Chunk(fragments);
    (new Shape_Sub_Shape_Header_Chunk(sub))->sub_shape_id = id++;
    Kit_BoxMesh(sub, p.hx, p.h, p.hz, p.colour);
    (new Shape_Fragments_Data_Chunk(sub))->values[0] = p.count;
  }
  auto* sound = new Fragment_Type_Sound_Chunk(fragments);
  sound->values[0] = 1000;  // inner range
  sound->values[1] = 8000;  // outer range
  sound->values[2] = 110;   // volume
  sound->values[3] = 0;     // pitch
  sound->name = KitTempleBellSound;
}

// An inanimate object's strategy (code 62): its kind and subtype, strength
// (21 or more indestructible) and explosion kind (0 none).
void SetPropStrategy(Object_Chunk* object, int32_t kind, int32_t subtype, int32_t strength, int32_t explosionKind) {
  if (auto* simple = dynamic_cast<SimpleStrategy*>(Kit_AddObjectStrategy(object, 62))) {
    simple->value1 = strength;
    simple->fields[0].value = kind;
    simple->fields[1].value = subtype;
    simple->fields[2].value = 50;  // mass
    simple->fields[3].value = int32_t(0x80000000u | uint32_t(explosionKind) << 4);
  }
}

struct KitProp {
  const char* name;
  Shape_Chunk* shape;
  int x, z;  // in the hall, from the middle of its floor
  int32_t marks;
  int32_t kind, subtype, strength, explosionKind;
};

// A prop of the hall; marks say which species get it.
void AddHallProp(File_Chunk* root, const ChunkVector& hall, const KitProp& p, int32_t index) {
  Object_Chunk* object =
      Kit_AddPlacedObject(root, p.shape, p.name, {hall.x + p.x, hall.y, hall.z + p.z}, SpeciesMarked | p.marks, index);
  SetPropStrategy(object, p.kind, p.subtype, p.strength, p.explosionKind);
}

}  // namespace

void Kit_AddProp(File_Chunk* root, Shape_Chunk* shape, const char* name, const ChunkVector& at, int32_t kind,
                 int32_t strength, int32_t index) {
  SetPropStrategy(Kit_AddPlacedObject(root, shape, name, at, SpeciesMarked | EverySpecies, index), kind, 0, strength, 0);
}

Object_Chunk* Kit_AddPlacedObject(File_Chunk* root, Shape_Chunk* shape, const char* name, const ChunkVector& at,
                                  int32_t flags, int32_t index) {
  auto* object = new Object_Chunk(root);
  object->record.location = at;
  object->record.orientation = {0, 0, 0, 1};
  object->record.index = index;
  std::snprintf(object->record.name, sizeof object->record.name, "%s", name);
  (new Object_Header_Chunk(object))->flags = PlacedObject | flags;
  object->LinkToShape(shape);
  new Object_Project_Data_Chunk(object);
  object->ComputeObjectId();
  return object;
}

TableStrategy* Kit_AddObjectStrategy(Object_Chunk* object, int32_t code) {
  auto* project = dynamic_cast<Chunk_With_Children*>(object->FindChild("OBJPRJDT"));
  if (!project) return nullptr;
  auto* strategy = new KEZ_Strategy_Chunk(project);
  strategy->Strategy = MakeStrategy(code);
  return dynamic_cast<TableStrategy*>(strategy->Strategy.get());
}

Shape_Chunk* Kit_AddBoxShape(File_Chunk* root, const char* name, int hx, int h, int hz, uint32_t colour) {
  return AddBoxShape(root, name, hx, h, hz, colour);
}

void Kit_NameUnplacedShape(Shape_Chunk* shape, const char* name) {
  // The loader names a shape no object uses after its external-file name.
  (new LOF_Name_Chunk(new Shape_External_File_Chunk(shape)))->name = name;
}

void Kit_AddStillsFace(Shape_Chunk* shape, const std::vector<ChunkVector>& points, const ChunkVector& normal,
                       const std::vector<std::pair<int, int>>& uv, const std::vector<const char*>& images,
                       int stills) {
  constexpr int32_t TexturedPolygon = 5;
  ShapeData& s = shape->shape_data;
  const int first = int(s.points.size()), n = int(points.size());
  s.points.insert(s.points.end(), points.begin(), points.end());
  s.num_points = int32_t(s.points.size());
  ChunkPoly face;
  face.type = TexturedPolygon;
  face.normal_index = int32_t(s.poly_normals.size());
  face.colour = 1u | uint32_t(s.uv_list.size()) << 16;
  face.num_verts = n;
  int32_t v[4] = {};
  for (int k = 0; k < n && k < 4; ++k) v[k] = first + k;
  std::memcpy(face.vert_ind, v, sizeof v);
  const int polygon = int(s.polygons.size());
  s.polygons.push_back(face);
  s.num_polys = int32_t(s.polygons.size());
  s.poly_normals.push_back({float(normal.x), float(normal.y), float(normal.z)});
  ChunkUVList list;
  list.num_verts = n;
  float corners[4][2] = {};
  for (int k = 0; k < n && k < 4; ++k) {
    corners[k][0] = float(uv[k].first);
    corners[k][1] = float(uv[k].second);
  }
  std::memcpy(list.uv, corners, sizeof list.uv);
  s.uv_list.push_back(list);
  s.num_uvs = int32_t(s.uv_list.size());
  for (const char* image : images) s.texture_names.push_back(image);
  s.num_texfiles = int32_t(s.texture_names.size());
  new Shape_UV_Coord_Chunk(shape);
  new Shape_Texture_Filenames_Chunk(shape);
  auto* anim = new Animation_Chunk(shape);
  Texture_Animation_Entry e;
  e.polygon = polygon;
  e.num_vertices = n;
  for (int k = 0; k < stills; ++k) {
    Texture_Animation_Sequence seq;
    seq.flags = int32_t(0x80000000u);  // a still: no closing copy
    seq.image_indices = {k + 1};
    for (int c = 0; c < n; ++c) seq.uvs.insert(seq.uvs.end(), {uv[c].first, uv[c].second});
    e.sequences.push_back(seq);
  }
  anim->entries.push_back(e);
}

void Kit_AddTemplePickups(File_Chunk* root, const ChunkVector& hallFloorMiddle) {
  using namespace kit_temple;
  Shape_Chunk* ammo = AddBoxShape(root, "rifle_ammo", 120, 120, 80, 0x40a040);
  Shape_Chunk* health = AddBoxShape(root, "medikit", 150, 100, 150, 0xe0e0e0);
  Shape_Chunk* armour = AddBoxShape(root, "armour", 150, 150, 100, 0x4060c0);
  Shape_Chunk* charge = AddBoxShape(root, "field_charge", 100, 200, 100, 0x20c0e0);
  Shape_Chunk* crate = AddBoxShape(root, "crate", 300, 600, 300, 0x806030);
  AddCrateFragments(crate);
  // A shape each: a shape is known by the name of the first object using it.
  Shape_Chunk* barrelA = AddBoxShape(root, "barrel_a", 140, 500, 140, 0xc03020);
  Shape_Chunk* barrelB = AddBoxShape(root, "barrel_b", 140, 500, 140, 0xc03020);
  const int step = (PickupsX1 - PickupsX0) / 4;
  const int barrelZ = (CrateZ0 + CrateZ1) / 2;
  const KitProp props[] = {
      // Pickups: kind 3 ammunition (subtype 0 the assault rifle's), 4 health,
      // 5 armour, 15 field charge; strength 2 leaves them destructible.
      {"rifle_ammo", ammo, PickupsX0 + step, 0, MarineMark, 3, 0, 2, 0},
      {"medikit", health, PickupsX0 + 2 * step, 0, MarineMark, 4, 0, 2, 0},
      {"armour", armour, PickupsX0 + 3 * step, 0, MarineMark, 5, 0, 2, 0},
      {"field_charge", charge, PickupsX0 + 2 * step, 0, VorrakMark, 15, 0, 2, 0},
      // A crate that breaks (kind 0) and two barrels that explode (kind 1,
      // small explosions).
      {"crate", crate, CrateX0 + 300, barrelZ, EverySpecies, 0, 0, 1, 0},
      {"barrel_a", barrelA, CrateX1 - 450, barrelZ, EverySpecies, 1, 0, 2, 1},
      {"barrel_b", barrelB, CrateX1 - 150, barrelZ, EverySpecies, 1, 0, 2, 1},
  };
  int32_t index = FirstObjectIndex;
  for (const KitProp& p : props) AddHallProp(root, hallFloorMiddle, p, index++);
}
