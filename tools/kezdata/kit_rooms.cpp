// The kit's rooms (kit_rooms.h).
#include "kit_rooms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "chunkfile/animchunks.h"
#include "chunkfile/chunk_registry.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/soundchunks.h"
#include "kezdata.h"
#include "kit_levelobjects.h"

namespace kit_rooms {

namespace {

// The colour word: image number in bits 0..14, texture-coordinate
// descriptor index in bits 16..31.
uint32_t PolygonColour(int image, int descriptor) { return uint32_t(image) | uint32_t(descriptor) << 16; }

// (p1 - p0) x (p2 - p0) dotted with the normal: positive when the points
// wind about it as the engine's polygons do.
double WindingAlong(const ChunkVector& p0, const ChunkVector& p1, const ChunkVector& p2, ChunkVectorFloat normal) {
  const double ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
  const double bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
  return (ay * bz - az * by) * normal.x + (az * bx - ax * bz) * normal.y + (ax * by - ay * bx) * normal.z;
}

// One textured quad with its normal and a square of texture coordinates
// laid from its first given vertex, wound as the engine winds polygons:
// (v1 - v0) x (v2 - v0) points along the normal, so that the edges of a
// floor run round it with the outside on their right (NPC steering finds
// its doorways so). Each point keeps its texture coordinates however the
// quad is wound.
void AddQuad(ShapeData& s, const int (&v)[4], ChunkVectorFloat normal, TempleTexture texture) {
  auto point = [&](int k) -> const ChunkVector& { return s.points[size_t(v[k])]; };
  // The quad's sides from its first vertex, in texels.
  auto length = [&](int a, int b) {
    const ChunkVector &p = point(a), &q = point(b);
    const float dx = float(q.x - p.x), dy = float(q.y - p.y), dz = float(q.z - p.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  const bool screen = texture == ScreenTexture;
  const float u = screen ? float(ScreenTexels) : length(0, 1) / TexelRepeat * TileTexels;
  const float w = screen ? float(ScreenTexels) : length(0, 3) / TexelRepeat * TileTexels;
  int order[4] = {0, 1, 2, 3};
  if (WindingAlong(point(0), point(1), point(2), normal) < 0) std::swap(order[1], order[3]);
  const float corners[4][2] = {{0, 0}, {u, 0}, {u, w}, {0, w}};
  const int index = int(s.polygons.size());
  ChunkPoly p;
  p.type = TexturedPolygon;
  p.normal_index = index;
  p.colour = PolygonColour(TextureNumber(texture), index);
  p.num_verts = 4;
  ChunkUVList uv;
  uv.num_verts = 4;
  for (int k = 0; k < 4; ++k) {
    p.vert_ind[k] = v[order[k]];
    uv.uv[k][0] = corners[order[k]][0];
    uv.uv[k][1] = corners[order[k]][1];
  }
  s.polygons.push_back(p);
  s.poly_normals.push_back(normal);
  s.uv_list.push_back(uv);
}

// A block's top and four sides, facing out of it.
void AddBlockFaces(ShapeData& s, const KitBlock& b) {
  const int first = int(s.points.size());
  const int top = -b.height;
  const ChunkVector corners[8] = {{b.x0, 0, b.z0},   {b.x1, 0, b.z0},   {b.x1, 0, b.z1},   {b.x0, 0, b.z1},
                                  {b.x0, top, b.z0}, {b.x1, top, b.z0}, {b.x1, top, b.z1}, {b.x0, top, b.z1}};
  for (const ChunkVector& c : corners) {
    s.points.push_back(c);
    s.point_normals.push_back({0, -1, 0});
  }
  s.num_points = int32_t(s.points.size());
  auto at = [first](int a, int b, int c, int d) {
    return std::array<int, 4>{first + a, first + b, first + c, first + d};
  };
  const struct {
    std::array<int, 4> v;
    ChunkVectorFloat normal;
  } faces[] = {
      {at(7, 6, 5, 4), {0, -1, 0}},  // top, facing up
      {at(4, 5, 1, 0), {0, 0, -1}},  // the side at z0
      {at(6, 7, 3, 2), {0, 0, 1}},   // the side at z1
      {at(7, 4, 0, 3), {-1, 0, 0}},  // the side at x0
      {at(5, 6, 2, 1), {1, 0, 0}},   // the side at x1
  };
  for (const auto& f : faces) {
    const int v[4] = {f.v[0], f.v[1], f.v[2], f.v[3]};
    AddQuad(s, v, f.normal, WallTexture);
  }
}

// A quad of four new points facing along normal, whatever order the
// points come in (AddQuad winds it). Its texture is laid from the points
// taken the way round in which (p1 - p0) x (p2 - p0) points against the
// normal, as the rooms have always shown it.
void AddFacingQuad(ShapeData& s, std::array<ChunkVector, 4> p, ChunkVectorFloat normal, TempleTexture texture) {
  if (WindingAlong(p[0], p[1], p[2], normal) > 0) std::swap(p[1], p[3]);
  const int first = int(s.points.size());
  for (const ChunkVector& c : p) {
    s.points.push_back(c);
    s.point_normals.push_back(normal);
  }
  const int v[4] = {first, first + 1, first + 2, first + 3};
  AddQuad(s, v, normal, texture);
}

ChunkVector WallPoint(const KitRoom& r, KitWall w, int u, int v) {
  const int hx = r.width / 2, hz = r.depth / 2;
  switch (w) {
    case BackWall: return {-hx + u, -v, -hz};
    case FrontWall: return {-hx + u, -v, hz};
    case LeftWall: return {-hx, -v, -hz + u};
    default: return {hx, -v, -hz + u};
  }
}

// A wall around its openings, facing into the room: between and beside the
// openings it reaches from floor to ceiling, over and under one it fills
// the rest of the height.
void AddWall(ShapeData& s, const KitRoom& r, KitWall w, TempleTexture texture) {
  static const ChunkVectorFloat Normals[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}};
  std::vector<KitHole> holes;
  for (const KitHole& h : r.holes)
    if (h.wall == w) holes.push_back(h);
  std::sort(holes.begin(), holes.end(), [](const KitHole& a, const KitHole& b) { return a.u0 < b.u0; });
  auto piece = [&](int u0, int u1, int v0, int v1) {
    if (u1 <= u0 || v1 <= v0) return;
    AddFacingQuad(s, {WallPoint(r, w, u0, v0), WallPoint(r, w, u1, v0), WallPoint(r, w, u1, v1), WallPoint(r, w, u0, v1)},
                  Normals[w], texture);
  };
  int u = 0;
  for (const KitHole& h : holes) {
    piece(u, h.u0, 0, r.height);
    piece(h.u0, h.u1, 0, h.v0);
    piece(h.u0, h.u1, h.v1, r.height);
    u = h.u1;
  }
  piece(u, (w == BackWall || w == FrontWall) ? r.width : r.depth, 0, r.height);
}

}  // namespace

// A box seen from inside: floor, ceiling and the walls around their
// openings. Every face's normal points into the room, so the inside faces
// the viewer.
void BuildRoomShape(ShapeData& s, const KitRoom& r) {
  const int hx = r.width / 2, hz = r.depth / 2, top = -r.height;
  const ChunkVector corners[8] = {{-hx, 0, -hz},   {hx, 0, -hz},   {hx, 0, hz},   {-hx, 0, hz},
                                  {-hx, top, -hz}, {hx, top, -hz}, {hx, top, hz}, {-hx, top, hz}};
  s.points.assign(corners, corners + 8);
  s.num_points = 8;
  const ChunkVector middle = {0, top / 2, 0};
  float radius = 0;
  for (const ChunkVector& p : corners) {
    // Vertex normals point at the room's middle.
    float dx = float(middle.x - p.x), dy = float(middle.y - p.y), dz = float(middle.z - p.z);
    float nl = std::sqrt(dx * dx + dy * dy + dz * dz);
    s.point_normals.push_back({dx / nl, dy / nl, dz / nl});
    radius = std::max(radius, std::sqrt(float(p.x) * p.x + float(p.y) * p.y + float(p.z) * p.z));
  }
  s.radius = radius;
  s.max = {hx, 0, hz};
  s.min = {-hx, top, -hz};
  s.centre = middle;
  const int floor[4] = {3, 2, 1, 0}, ceiling[4] = {4, 5, 6, 7};
  if (!r.noFloor) AddQuad(s, floor, {0, -1, 0}, FloorTexture);
  if (!r.sky) AddQuad(s, ceiling, {0, 1, 0}, CeilingTexture);
  AddWall(s, r, BackWall, r.backWallTexture);
  AddWall(s, r, FrontWall, WallTexture);
  AddWall(s, r, LeftWall, WallTexture);
  AddWall(s, r, RightWall, WallTexture);
  for (const KitBlock& b : r.blocks) AddBlockFaces(s, b);
  s.num_points = int32_t(s.points.size());
  s.num_polys = int32_t(s.polygons.size());
  s.num_uvs = int32_t(s.uv_list.size());
  for (const char* name : TempleTextureNames) s.texture_names.push_back(std::string(TempleImageFolder) + name);
  s.num_texfiles = int32_t(s.texture_names.size());
}

Shape_Chunk* AddRoomShape(File_Chunk* root, int fileId, const KitRoom& r) {
  auto* shape = new Shape_Chunk(root);
  BuildRoomShape(shape->shape_data, r);
  auto* header = new Shape_Header_Chunk(shape);
  header->file_id = fileId;
  new Shape_Vertex_Chunk(shape);
  new Shape_Vertex_Normal_Chunk(shape);
  new Shape_Polygon_Chunk(shape);
  new Shape_Polygon_Normal_Chunk(shape);
  new Shape_UV_Coord_Chunk(shape);
  new Shape_Texture_Filenames_Chunk(shape);
  (new Shape_Name_Chunk(shape))->name = r.name;
  new Shape_Centre_Chunk(shape);
  return shape;
}

// A neighbour's entry point at a point both modules hold.
Adjacent_Module EntryAt(int neighbour, const ChunkVector& at) {
  Adjacent_Module a;
  a.object_index = neighbour;
  a.entry_point = at;
  return a;
}

// A door is a module of its own: a slab filling its opening, which morphs
// into a strip under the opening's top (the lintel) as the door opens.
// Doorways run along x, lift doors along z.
KitRoom Doorway(const char* name) {
  constexpr int w = DoorwayWidth, h = DoorwayHeight;
  return {name, DoorwayDepth, h, w, WallTexture, {{-50, 50, -w / 2, w / 2, h}}, false,
          {{LeftWall, 0, w, 0, h}, {RightWall, 0, w, 0, h}}};
}

// The door's open form: the same mesh with the slab's four lower corners
// raised to the lintel. The slab is the shape's last block.
void AddDoorMorph(Shape_Chunk* shape, int height, int lintel) {
  auto* morph = new Shape_Morphing_Data_Chunk(shape);
  auto* open = new Shape_Sub_Shape_Chunk(morph);
  (new Shape_Sub_Shape_Header_Chunk(open))->sub_shape_id = 1;
  open->shape_data = shape->shape_data;
  const size_t slab = open->shape_data.points.size() - 8;
  for (size_t k = 0; k < 4; ++k) open->shape_data.points[slab + k].y = lintel - height;
  new Shape_Vertex_Chunk(open);
  new Shape_Vertex_Normal_Chunk(open);
  new Shape_Polygon_Chunk(open);
  new Shape_Polygon_Normal_Chunk(open);
  new Shape_UV_Coord_Chunk(open);
  new Shape_Texture_Filenames_Chunk(open);
  auto* frames = new Shape_Morphing_Frame_Data_Chunk(morph);
  frames->frames = {{nullptr, shape, open, nullptr, 0}};
}

std::unique_ptr<File_Chunk> NewLevelFile(const char* name, Chunk_With_Children** environment) {
  static const char empty[12] = {'U', 'L', 'V', 'I', 'N', 'F', 'F', '2', 12, 0, 0, 0};
  RegisterAllChunkCreators();
  auto root = std::make_unique<File_Chunk>(empty, sizeof empty);
  auto* env = new Environment_Data_Chunk(root.get());
  new Environment_Data_Header_Chunk(env);
  (new LOF_Name_Chunk(env))->name = name;
  new Environment_Scale_Chunk(env);
  auto* acoustics = new Environment_Acoustics_Chunk(env);
  acoustics->reverb = 2.0f;  // none
  (new Sound_Directory_Chunk(env))->directory = KitTempleSoundDirectory;
  auto* palette = new Environment_Palette_Chunk(env);
  for (int c = 0; c < 256; ++c) palette->pixel_data += std::string(3, char(c));
  palette->width = 256;
  std::vector<std::string> catalogue(std::begin(TempleTextureNames), std::end(TempleTextureNames));
  for (std::string& n : catalogue) n = std::string("kez\\") + TempleImageFolder + n;
  Kit_AddLevelBitmapCatalogue(env, catalogue, std::vector<int32_t>(catalogue.size(), TextureFromGraphicsFolder));
  *environment = env;
  return root;
}

bool WriteLevelFile(const std::string& dir, const char* name, File_Chunk& level) {
  const std::string path = dir + "/kez_lofs/" + name + ".lof";
  std::error_code ec;
  std::filesystem::create_directories(dir + "/kez_lofs", ec);
  if (!level.WritePackedFile(path.c_str())) {
    std::fprintf(stderr, "kezdata: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace kit_rooms
