/*
 * Turns the animation records of a shape's polygons into texture-animation lists and hangs them on
 * the shape's UV tables. BuildPolygonItems maps chunk polygons to shape items, then sends a record
 * down the triangle path or, where two triangles became one quad, the merged path. Both paths
 * gather frames in BuildList and hand the result to Install, which changes the shape only when a
 * complete list came back. Memory comes from the level pool. The shape's items and UV tables must
 * exist before the call, since the code looks them up and overwrites table entries.
 */
#include "kez/win95/shapeload_texanim.h"

#include <vector>

#include "chunkfile/animchunks.h"
#include "chunkfile/shapechunks.h"
#include "engine/clip.h"
#include "engine/shapeanim.h"
#include "kez/win95/shapenames.h"
#include "win95/levelpool.h"

namespace {

struct TexAnimContext {
  shapeheader* shape;
  int imageCount;
  const int32_t* imageTable;
  size_t uvTableCount;
};

bool TexturedKind(int32_t kind) { return (kind >= 5 && kind <= 7) || (kind >= 21 && kind <= 25); }

// Both ends of the range are valid, because the table holds one slot more than imageCount.
// Anything else answers -1.
int32_t ImageSlot(const TexAnimContext& c, int32_t number) {
  return c.imageTable && number >= 0 && number <= c.imageCount ? c.imageTable[number] : -1;
}

// The UVs of frame f of one vertex position of a record, as Fixed texels.
bool RecordUV(const Texture_Animation_Entry& e, const Texture_Animation_Sequence& s, size_t f, int position,
              int32_t* u, int32_t* v) {
  if (position < 0 || position >= e.num_vertices) return false;
  // UV pairs lie frame after frame. With three vertices, frame 2 and position 1 give (2 * 3 + 1) *
  // 2 = 14, so u is at 14 and v at 15.
  size_t at = (f * size_t(e.num_vertices) + size_t(position)) * 2;
  if (at + 1 >= s.uvs.size()) return false;
  *u = s.uvs[at] * 65536;
  *v = s.uvs[at + 1] * 65536;
  return true;
}

// Fills the quad positions of frame f: for each vertex of the record's
// polygon its position in the item. Answers false when a UV is missing.
using PositionMap = std::vector<std::pair<int, int>>;  // (record position, item position)

// A triangle needs one source. A merged quad needs two, the second supplying just the corner the
// first lacks.
struct Source {
  const Texture_Animation_Entry* entry;
  PositionMap map;
};

// One texture-animation list built from the sequences of the first source,
// each frame's UVs gathered from every source; null when the data lacks one.
TxAnimHeader* BuildList(const TexAnimContext& c, const std::vector<Source>& sources, int vertexCount) {
  const Texture_Animation_Entry& e = *sources[0].entry;
  size_t n = e.sequences.size();
  auto* header = static_cast<TxAnimHeader*>(LevelPool_Alloc(sizeof(TxAnimHeader)));
  // Room for at least one pointer, so a record without sequences does not ask the pool for zero
  // bytes.
  auto* list = static_cast<TxAnimSequence**>(LevelPool_Alloc((n ? n : 1) * sizeof(TxAnimSequence*)));
  if (!header || !list) return nullptr;
  for (size_t si = 0; si < n; ++si) {
    const Texture_Animation_Sequence& s = e.sequences[si];
    size_t chunkFrames = s.image_indices.size();
    if (chunkFrames == 0) return nullptr;
    // A clear top bit asks for a closing frame. Four chunk frames then become five with a Length
    // of 4.0; with the bit set they stay four with a Length of 3.0.
    bool closing = !(uint32_t(s.flags) & 0x80000000u);
    size_t frames = chunkFrames + (closing ? 1 : 0);
    auto* seq = static_cast<TxAnimSequence*>(LevelPool_Alloc(sizeof(TxAnimSequence)));
    auto* records = static_cast<TxAnimFrame*>(LevelPool_Alloc(frames * sizeof(TxAnimFrame)));
    if (!seq || !records) return nullptr;
    // Bit 0 is set when the record's own bit 0 is clear or the sequence already has it. The top
    // bit is dropped, having served its purpose above.
    seq->Flags = int32_t((uint32_t(s.flags) | ((e.flags & 1) ? 0u : 1u)) & 0x7FFFFFFFu);
    seq->NumFrames = int32_t(frames);
    seq->Frames = records;
    seq->Length = Fixed((int32_t(frames) - 1) * 65536);
    seq->Speed = s.value;
    seq->Spare = e.value;
    for (size_t f = 0; f < frames; ++f) {
      size_t from = f < chunkFrames ? f : 0;  // the closing frame repeats the first
      TxAnimFrame& frame = records[f];
      frame.Scale = 65536;
      frame.NumUVs = vertexCount;
      frame.UVs = static_cast<int32_t*>(LevelPool_Alloc(size_t(vertexCount) * 2 * sizeof(int32_t)));
      if (!frame.UVs) return nullptr;
      frame.Image = ImageSlot(c, s.image_indices[from]);
      for (const Source& src : sources) {
        // A further source must have the same sequence and frame as the first, or the whole list
        // is given up.
        if (si >= src.entry->sequences.size()) return nullptr;
        const Texture_Animation_Sequence& ss = src.entry->sequences[si];
        if (from >= ss.image_indices.size()) return nullptr;
        // UVs are stored by item position, so several sources can fill different corners of one
        // frame.
        for (auto [recordPos, itemPos] : src.map)
          if (!RecordUV(*src.entry, ss, from, recordPos, &frame.UVs[2 * itemPos], &frame.UVs[2 * itemPos + 1]))
            return nullptr;
      }
    }
    list[si] = seq;
  }
  header->CurrentSequence = 0;
  header->NumSequences = int32_t(n);
  header->Sequences = list;
  return header;
}

// The high half of Colour is the item's UV table index. The range check comes before the writes,
// so a null list or a bad index leaves item and table as they were.
void Install(const TexAnimContext& c, PolygonItem* item, TxAnimHeader* header) {
  if (!header) return;
  int32_t d = item->Colour >> 16;
  if (d < 0 || size_t(d) >= c.uvTableCount) return;
  c.shape->UVTables[d] = header;
  item->PolyFlags |= PolyFlag_TxAnim;
  item->Colour = d << 16;
}

// Answers null for a number out of range, an empty slot or an untextured item, so callers need
// just one test.
PolygonItem* ItemAt(const TexAnimContext& c, int32_t number) {
  if (number < 0 || number >= c.shape->NumItems || !c.shape->Items) return nullptr;
  PolygonItem* item = c.shape->Items[number];
  return item && TexturedKind(item->PolyType) ? item : nullptr;
}

void BuildPolygonItem(const TexAnimContext& c, const Texture_Animation_Entry& e, int32_t number) {
  PolygonItem* item = ItemAt(c, number);
  if (!item) return;
  // A triangle keeps its vertex order from record to item, hence the identity map.
  Source src{&e, {{0, 0}, {1, 1}, {2, 2}}};
  Install(c, item, BuildList(c, {src}, 3));
}

int PositionInItem(const PolygonItem* item, int32_t vertex) {
  for (int k = 0; k < 4; ++k)
    if (item->Vertices[k] == vertex) return k;
  return -1;
}

// A merged quad animated by both triangles' records.
void BuildMergedPolygonItem(const TexAnimContext& c, const Texture_Animation_Entry& first,
                            const Texture_Animation_Entry& second, const ChunkPoly& p, const ChunkPoly& q,
                            int32_t number) {
  // The list has a single Spare value, taken from the first record, so records that disagree
  // cannot share one.
  if (first.value != second.value) return;
  PolygonItem* item = ItemAt(c, number);
  // A fourth vertex of -1 marks a triangle, which has no corner for the second record.
  if (!item || item->Vertices[3] == -1) return;
  Source a{&first, {}};
  bool used[4] = {};
  for (int k = 0; k < 3; ++k) {
    int at = PositionInItem(item, p.vert_ind[k]);
    if (at < 0) return;
    a.map.push_back({k, at});
    used[at] = true;
  }
  // The corner the first triangle did not claim must come from the second. If the first covers 0,
  // 1 and 2, corner 3 takes its UVs from the place in q that holds the same vertex.
  int remaining = 0;
  while (remaining < 4 && used[remaining]) ++remaining;
  if (remaining == 4) return;
  int inQ = -1;
  for (int k = 0; k < 3; ++k)
    if (q.vert_ind[k] == item->Vertices[remaining]) inQ = k;
  if (inQ < 0) return;
  Source b{&second, {{inQ, remaining}}};
  Install(c, item, BuildList(c, {a, b}, 4));
}

}  // namespace

void BuildPolygonItems(Chunk_With_Children* chunk, shapeheader* shape, Animation_Chunk* anim,
                       Shape_Merge_Data_Chunk* merge, int imageCount, const int32_t* imageTable) {
  ShapeData* data = ShapeDataOf(chunk);
  if (!shape || !anim || !data || !shape->UVTables) return;
  TexAnimContext c{shape, imageCount, imageTable, data->uv_list.size()};
  int count = int(data->polygons.size());
  // -1 means no item in numbers, which ItemAt rejects, and no partner in partners.
  std::vector<int32_t> numbers(size_t(count), -1), partners(size_t(count), -1);
  if (merge) {
    NumberMergedPolygons(chunk, shape, merge, numbers.data(), count);
    MergePartners(merge, count, partners.data());
  } else {
    for (int i = 0; i < count; ++i) numbers[size_t(i)] = i;
  }
  auto recordFor = [&](int32_t polygon) -> const Texture_Animation_Entry* {
    for (const Texture_Animation_Entry& e : anim->entries)
      if (e.polygon == polygon) return &e;
    return nullptr;
  };
  for (const Texture_Animation_Entry& e : anim->entries) {
    int32_t i = e.polygon;
    if (i < 0 || i >= count) continue;
    int32_t j = partners[size_t(i)];
    if (j < 0) {
      BuildPolygonItem(c, e, numbers[size_t(i)]);
      continue;
    }
    // A pair is handled once, from the record of its lower-numbered polygon.
    if (j < i) continue;
    // Partners may still be two separate items; they form one quad when both map to the same
    // number.
    bool merged = numbers[size_t(i)] == numbers[size_t(j)];
    const Texture_Animation_Entry* other = recordFor(j);
    if (!other) {
      // One record cannot give UVs for all four corners of a merged quad, so only an unmerged
      // triangle is built here.
      if (!merged) BuildPolygonItem(c, e, numbers[size_t(i)]);
    } else if (merged) {
      BuildMergedPolygonItem(c, e, *other, data->polygons[size_t(i)], data->polygons[size_t(j)], numbers[size_t(i)]);
    } else {
      BuildPolygonItem(c, e, numbers[size_t(i)]);
      BuildPolygonItem(c, *other, numbers[size_t(j)]);
    }
  }
  shape->Flags |= ShapeFlag_TxAnims;
}
