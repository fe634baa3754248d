#include "kez/win95/shapenames.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "chunkfile/animchunks.h"
#include "chunkfile/shapechunks.h"
#include "chunkfile/smallchunks.h"
#include "engine/clip.h"
#include "engine/shapeanim.h"
#include "engine/shapelist.h"
#include "kez/win95/lofcopy.h"
#include "win95/levelpool.h"

// ---- names --------------------------------------------------------------------------------

ShapeInMSL::ShapeInMSL(shapeheader* shape, const char* name, int32_t index) : Index(index), Shape(shape) {
  Name.AssignText(name ? name : "");
  AddToHashTables();
}

static const char* NameText(const ShapeInMSL* entry) { return const_cast<ByteString&>(entry->Name).CStr(); }

void ShapeInMSL::AddToHashTables() {
  if (Index != -1) ShapeTableByIndex[ShapeTable_IndexBucket(Index)].AddTail(this);
  ShapeTableByPointer[ShapeTable_PointerBucket(Shape)].AddTail(this);
  ShapeTableByName[ShapeTable_NameBucket(NameText(this))].AddTail(this);
  InTables = 1;
}

void ShapeInMSL::RemoveFromHashTables() {
  if (Index != -1) ShapeTableByIndex[ShapeTable_IndexBucket(Index)].Remove(this);
  ShapeTableByPointer[ShapeTable_PointerBucket(Shape)].Remove(this);
  ShapeTableByName[ShapeTable_NameBucket(NameText(this))].Remove(this);
  InTables = 0;
}

ShapeInMSL* FindShapeInMSLByName(const char* name) {
  if (!name) return nullptr;
  List<ShapeInMSL*>& bucket = ShapeTableByName[ShapeTable_NameBucket(name)];
  for (int i = 0; i < bucket.Count(); ++i)
    if (strcasecmp(NameText(bucket.At(i)), name) == 0) return bucket.At(i);
  return nullptr;
}

int get_shape_index_by_name(const char* name) {
  ShapeInMSL* entry = FindShapeInMSLByName(name);
  return entry ? entry->Index : -1;
}

void ClearShapeNameTables() {
  for (int b = 0; b < ShapeTableBuckets; ++b) {
    ShapeTableByIndex[b].Empty();
    ShapeTableByPointer[b].Empty();
    ShapeTableByName[b].Empty();
  }
  for (int i = 0; i < ShapeInMSLList.Count(); ++i) delete ShapeInMSLList.At(i);
  ShapeInMSLList.Empty();
}

// ---- fragment types --------------------------------------------------------------------------

Shape_Fragment_Type::Shape_Fragment_Type(const char* name) { Name.AssignText(name ? name : ""); }

void Shape_Fragment_Type::AddShape(shapeheader* shape) {
  Shapes.AddTail(shape);
  if (Table && shape) shape->Fragments = Table;
}

static Shape_Fragment_Type* FindFragmentType(const char* name) {
  for (int i = 0; i < FragmentTypeList.Count(); ++i) {
    Shape_Fragment_Type* type = FragmentTypeList.At(i);
    if (strcasecmp(type->Name.CStr(), name) == 0) return type;
  }
  return nullptr;
}

void AddShapeToFragmentType(shapeheader* shape, const char* typeName) {
  if (!typeName) return;
  if (Shape_Fragment_Type* type = FindFragmentType(typeName)) {
    type->AddShape(shape);
    return;
  }
  auto* type = new Shape_Fragment_Type(typeName);
  type->AddShape(shape);
  FragmentTypeList.AddTail(type);
}

ShapeFragmentSound* MakeFragmentSound(const Fragment_Type_Sound_Chunk* chunk) {
  auto* sound = static_cast<ShapeFragmentSound*>(LevelPool_Alloc(sizeof(ShapeFragmentSound)));
  if (!sound) return nullptr;
  sound->NearDistance = TruncateToInt32(chunk->values[0] * WorldScale);
  sound->FarDistance = TruncateToInt32(chunk->values[1] * WorldScale);
  sound->Volume = chunk->values[2];
  sound->Pitch = chunk->values[3];
  sound->Sound = GetLofSound(chunk->name.c_str());
  return sound;
}

void Shape_Fragment_Type::Setup(Chunk_With_Children* fragmentType) {
  if (Table) return;
  auto* table = static_cast<ShapeFragments*>(LevelPool_Alloc(sizeof(ShapeFragments)));
  int listed = fragmentType->CountChildren("FRGTYPSC");
  auto* entries = static_cast<ShapeFragmentEntry*>(LevelPool_Alloc(size_t(listed + 1) * sizeof(ShapeFragmentEntry)));
  if (!table || !entries) return;
  int n = 0;
  for (Chunk* c = fragmentType->children; c; c = c->next) {
    auto* member = c->HasId("FRGTYPSC") ? dynamic_cast<Fragment_Type_Shape_Chunk*>(c) : nullptr;
    if (!member) continue;
    ShapeInMSL* entry = FindShapeInMSLByName(member->name.c_str());
    if (entry && entry->Index != -1) entries[n++] = {entry->Index, member->count, 0, 0, 0};
  }
  entries[n] = {-1, -1, 0, 0, 0};
  table->Entries = entries;
  if (auto* sound = dynamic_cast<Fragment_Type_Sound_Chunk*>(fragmentType->FindChild("FRGSOUND")))
    table->Sound = MakeFragmentSound(sound);
  Table = table;
  for (int i = 0; i < Shapes.Count(); ++i)
    if (Shapes.At(i)) Shapes.At(i)->Fragments = table;
}

void load_lof_fragment_type(Chunk* fragmentType) {
  auto* chunk = dynamic_cast<Fragment_Type_Chunk*>(fragmentType);
  const char* name = chunk ? chunk->GetData() : nullptr;
  if (!name) return;
  if (Shape_Fragment_Type* type = FindFragmentType(name)) type->Setup(chunk);
}

void FreeShapeFragmentTypes() {
  for (int i = 0; i < FragmentTypeList.Count(); ++i) delete FragmentTypeList.At(i);
  FragmentTypeList.Empty();
}

// ---- animation sequences -----------------------------------------------------------------

void MergePartners(const Shape_Merge_Data_Chunk* merge, int count, int32_t* partners) {
  for (int i = 0; i < count; ++i) {
    int32_t q = merge && size_t(i) < merge->merge.size() ? merge->merge[size_t(i)] : -1;
    // A partner outside the polygons, the polygon itself or one that does
    // not name it back is no partner.
    bool mutual = q >= 0 && q < count && q != i && size_t(q) < merge->merge.size() && merge->merge[size_t(q)] == i;
    partners[i] = mutual ? q : -1;
  }
}

void NumberMergedPolygons(Chunk_With_Children* shapeChunk, const shapeheader* shape, Shape_Merge_Data_Chunk* merge,
                          int32_t* numbers, int count) {
  std::vector<int32_t> partners(size_t(count > 0 ? count : 0));
  MergePartners(merge, count, partners.data());
  int32_t c = 0;
  for (int i = 0; i < count; ++i) {
    int32_t q = partners[size_t(i)];
    if (q < 0) {
      numbers[i] = c++;
    } else if (q > i) {
      bool quad = shape && c < shape->NumItems && shape->Items && shape->Items[c]->Vertices[3] != -1;
      numbers[i] = c;
      numbers[q] = quad ? c : c + 1;
      c += quad ? 1 : 2;
    }
  }
  (void)shapeChunk;
}

static Vector FixedVector(const ChunkVectorFloat& v) {
  return {TruncateToInt32(v.x * 65536.0), TruncateToInt32(v.y * 65536.0), TruncateToInt32(v.z * 65536.0)};
}

// Sequence numbers above this are not taken from a file.
constexpr int32_t MaxSequenceNumber = 4095;

static bool FillSequence(ShapeAnimSequence* record, const ChunkAnimSequence& seq, const ChunkVector& centre,
                         const shapeheader* shape, const std::vector<int32_t>& numbers) {
  auto scaled = [](int32_t value, int32_t c) { return TruncateToInt32((double(value) - c) * WorldScale); };
  record->MaxX = scaled(seq.max_x, centre.x);
  record->MaxY = scaled(seq.max_y, centre.y);
  record->MaxZ = scaled(seq.max_z, centre.z);
  record->MinX = scaled(seq.min_x, centre.x);
  record->MinY = scaled(seq.min_y, centre.y);
  record->MinZ = scaled(seq.min_z, centre.z);
  double sum = 0;
  for (auto [a, b] : {std::pair{record->MaxX, record->MinX}, {record->MaxY, record->MinY}, {record->MaxZ, record->MinZ}}) {
    double m = std::max(std::fabs(double(a)), std::fabs(double(b)));
    sum += m * m;
  }
  record->Radius = TruncateToInt32(std::sqrt(sum));
  size_t points = size_t(shape->NumPoints), items = size_t(shape->NumItems);
  record->VertexNormals = static_cast<Vector*>(LevelPool_Alloc((points ? points : 1) * sizeof(Vector)));
  record->Frames = static_cast<ShapeAnimFrame*>(LevelPool_Alloc(seq.frames.size() * sizeof(ShapeAnimFrame)));
  if (!record->VertexNormals || !record->Frames) return false;
  for (size_t p = 0; p < points && p < seq.point_normals.size(); ++p)
    record->VertexNormals[p] = FixedVector(seq.point_normals[p]);
  for (size_t f = 0; f < seq.frames.size(); ++f) {
    const ChunkAnimFrame& frame = *seq.frames[f];
    auto* framePoints = static_cast<Vector*>(LevelPool_Alloc((points ? points : 1) * sizeof(Vector)));
    auto* frameNormals = static_cast<Vector*>(LevelPool_Alloc((items ? items : 1) * sizeof(Vector)));
    if (!framePoints || !frameNormals) return false;
    for (size_t p = 0; p < points && p < frame.points.size(); ++p)
      framePoints[p] = {scaled(frame.points[p].x, centre.x), scaled(frame.points[p].y, centre.y),
                        scaled(frame.points[p].z, centre.z)};
    // Of two polygons merged into one item, the later one's normal stays.
    for (size_t i = 0; i < frame.polygon_normals.size() && i < numbers.size(); ++i)
      if (numbers[i] >= 0 && size_t(numbers[i]) < items) frameNormals[numbers[i]] = FixedVector(frame.polygon_normals[i]);
    record->Frames[f] = {framePoints, frameNormals};
  }
  record->FrameCount = int32_t(seq.frames.size());
  return true;
}

void load_lof_anim_sequences(Chunk_With_Children* shapeChunk, shapeheader* shape, Shape_Merge_Data_Chunk* merge) {
  if (!shapeChunk || !shape) return;
  ShapeData* data = ShapeDataOf(shapeChunk);
  int polygons = data ? int(data->polygons.size()) : 0;
  std::vector<int32_t> numbers(size_t(polygons), -1);
  if (merge)
    NumberMergedPolygons(shapeChunk, shape, merge, numbers.data(), polygons);
  else
    for (int i = 0; i < polygons; ++i) numbers[size_t(i)] = i;

  ChunkVector centre;
  if (auto* c = dynamic_cast<Anim_Shape_Centre_Chunk*>(shapeChunk->FindChild("ANSHCEN2"))) centre = c->centre;

  std::vector<Anim_Shape_Sequence_Chunk*> sequences;
  int32_t count = 0;
  for (Chunk* c = shapeChunk->children; c; c = c->next) {
    auto* s = c->HasId("ANIMSEQU") ? dynamic_cast<Anim_Shape_Sequence_Chunk*>(c) : nullptr;
    if (!s || s->sequence.sequence_number < 0 || s->sequence.sequence_number > MaxSequenceNumber) continue;
    sequences.push_back(s);
    count = std::max(count, s->sequence.sequence_number + 1);
  }
  if (sequences.empty()) return;
  auto* header = static_cast<ShapeAnimHeader*>(LevelPool_Alloc(sizeof(ShapeAnimHeader)));
  auto* records = static_cast<ShapeAnimSequence*>(LevelPool_Alloc(size_t(count) * sizeof(ShapeAnimSequence)));
  if (!header || !records) return;
  header->NumSequences = count;
  header->Sequences = records;
  header->UseCount = 1;
  shape->AnimSequences = header;
  for (Anim_Shape_Sequence_Chunk* s : sequences) {
    s->RemoveFlaggedFrames();
    if (s->sequence.frames.empty()) continue;
    ShapeAnimSequence* record = &records[s->sequence.sequence_number];
    *record = ShapeAnimSequence{};
    if (!FillSequence(record, s->sequence, centre, shape, numbers)) *record = ShapeAnimSequence{};
  }
  for (int32_t i = 0; i < count; ++i)
    if (records[i].FrameCount > 0) {
      if (shape->Points) *shape->Points = records[i].Frames[0].Points;
      if (shape->Normals) *shape->Normals = records[i].Frames[0].Normals;
      if (shape->VertexNormals) *shape->VertexNormals = records[i].VertexNormals;
      break;
    }
}
