// The temple's room acoustics, sprite and fragment type: a shrine with its
// own reverb, a will-o'-wisp seen from four directions (the back two
// mirrored) and stone fragments made of wisps; and for the level-copy
// corpus a plaque of two triangles merged into a quad that morphs into a
// taller one.
#include <cstring>

#include "chunkfile/chunkfile.h"
#include "chunkfile/animchunks.h"
#include "chunkfile/lockable.h"
#include "chunkfile/modulechunks.h"
#include "chunkfile/shapes_extra.h"
#include "chunkfile/smallchunks.h"
#include "chunkfile/spritechunks.h"
#include "kit_levelobjects.h"

namespace {

void AddWisp(File_Chunk* root) {
  auto* sprites = new AllSprites_Chunk(root);
  new AllSprites_Header_Chunk(sprites);
  auto* header = new Sprite_Header_Chunk(sprites);
  (new LOF_Name_Chunk(header))->name = KitTempleSpriteName;
  auto* pc = new PC_Sprite_Chunk(header);
  auto* action = new Sprite_Action_Chunk(pc);
  action->directions = 4;
  action->pictures = 1;
  action->frame_count = 2;
  action->flags = 1;  // the back directions mirror the front ones
  action->frame_time = 250;
  for (int d = 0; d < 4; ++d)
    for (int f = 0; f < 2; ++f) {
      int32_t u = 32 * f, v = 32 * d;
      const int32_t record[SpriteFrameWords] = {0, u + 16, v + 16, u, v, u + 31, v, u + 31, v + 31, u, v + 31};
      action->frames.insert(action->frames.end(), record, record + SpriteFrameWords);
    }
  auto* size = new Sprite_Size_Chunk(header);
  size->scale = 1.0;
  size->half_width = 250;
  size->half_height = 250;
  size->radius = 360;
  auto* scales = new Sprite_Bitmap_Scale_Chunk(header);
  float scale = 16.0f;
  int32_t word;
  std::memcpy(&word, &scale, 4);
  scales->scales = {word};
}

// Shapes naming the type break into wisps.
void AddStoneFragments(Chunk_With_Children* env, Shape_Chunk* breaking) {
  auto* type = new Fragment_Type_Chunk(env);
  (new Fragment_Type_Data_Chunk(type))->name = KitTempleFragmentType;
  auto* member = new Fragment_Type_Shape_Chunk(type);
  member->name = KitTempleSpriteName;
  member->count = 3;
  if (!breaking) return;
  auto* fragments = new Shape_Fragments_Chunk(breaking);
  (new Shape_Fragment_Type_Chunk(fragments))->frag_type_name = KitTempleFragmentType;
}

// The mesh of a plaque of height h: two triangles with their own normals.
void PlaqueMesh(Chunk_With_Children* container, int h) {
  ShapeData* s = ShapeDataOf(container);
  s->points = {{0, 0, 0}, {400, 0, 0}, {0, -h, 0}, {400, -h, 0}};
  s->num_points = 4;
  ChunkPoly first, second;
  first.type = second.type = 2;
  first.colour = second.colour = 0x808080;
  first.num_verts = second.num_verts = 3;
  first.normal_index = 0;
  second.normal_index = 1;
  const int32_t a[4] = {0, 1, 2, 0}, b[4] = {2, 1, 3, 0};
  std::memcpy(first.vert_ind, a, sizeof a);
  std::memcpy(second.vert_ind, b, sizeof b);
  s->polygons = {first, second};
  s->num_polys = 2;
  s->poly_normals = {{0, 0, -1}, {0, 0, -1}};
  s->max = {400, 0, 0};
  s->min = {0, -h, 0};
  s->radius = float(h + 400);
  new Shape_Vertex_Chunk(container);
  new Shape_Polygon_Chunk(container);
  new Shape_Polygon_Normal_Chunk(container);
}

}  // namespace

void Kit_AddCorpusPlaque(File_Chunk* root) {
  auto* shape = new Shape_Chunk(root);
  new Shape_Header_Chunk(shape);
  PlaqueMesh(shape, 300);
  (new Shape_Name_Chunk(shape))->name = "plaque";
  (new Shape_Merge_Data_Chunk(shape))->merge = {1, 0};
  auto* morph = new Shape_Morphing_Data_Chunk(shape);
  auto* taller = new Shape_Sub_Shape_Chunk(morph);
  (new Shape_Sub_Shape_Header_Chunk(taller))->sub_shape_id = 1;
  PlaqueMesh(taller, 600);
  auto* frames = new Shape_Morphing_Frame_Data_Chunk(morph);
  frames->frames = {{nullptr, shape, taller, nullptr, 0}};
}

void Kit_AddTempleExtras(File_Chunk* root, Chunk_With_Children* env, Object_Chunk* shrine) {
  if (auto* data = dynamic_cast<Chunk_With_Children*>(shrine->FindChild("MODULEDT"))) {
    auto* acoustics = new Module_Acoustics_Chunk(data);
    acoustics->env_index = KitShrineReverbEnvironment;
    acoustics->reverb = 0.5f;
  }
  AddWisp(root);
  AddStoneFragments(env, shrine->GetShape());
}
