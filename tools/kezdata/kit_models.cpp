// Model files of the demo data: kez_huds/ozrak.lof, a small hierarchical
// model, and kez_huds/hnpcmarine.lof, the marine NPC with its standing and
// running sequences. Each section is a box-shaped shape with the placed object that
// names it; the hierarchy nests the sections and carries two keyframe
// sequences, and its environment data names the file. Shapes and objects
// are written as bytes of their own here; the rest through the chunk classes; the file through the program's
// packed save. Also the one-line descriptions lof-dump prints for the
// hierarchy chunks.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chunkfile/animchunks.h"
#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/hierchunks.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/shapechunks.h"
#include "kezdata.h"
#include "kit_models.h"

namespace {


const KitSection OzrakSections[] = {
    {"pelvis", -1, 0, 0, 0, 200, 120, 150, 0.0f},
    {"chest", 0, 0, 350, 0, 260, 220, 160, 0.1f},
    {"head", 1, 0, 330, 0, 110, 120, 120, -0.2f},
    {"right arm", 1, 320, 150, 0, 70, 220, 70, 0.6f},
};
constexpr int OzrakSectionCount = int(sizeof OzrakSections / sizeof OzrakSections[0]);

// The name the model file gives itself (its LOFFNAME).
const char* const OzrakFileName = "ozrak";

// Sequence type and subtypes of the two sequences.
constexpr int32_t OzrakSequenceType = 5;
constexpr int32_t StandSubtype = 0, WalkSubtype = 1;

void PutWord(std::string& s, int32_t v) {
  uint32_t u = uint32_t(v);
  char b[4] = {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
  s.append(b, 4);
}

void PutFloat(std::string& s, float f) {
  int32_t v;
  std::memcpy(&v, &f, 4);
  PutWord(s, v);
}

// A text, its NUL and zeros up to a multiple of 4.
void PutText(std::string& s, const std::string& t) {
  s += t;
  s.append(4 - t.size() % 4, '\0');
}

std::string RawChunk(const char* id, const std::string& payload) {
  std::string s(id, std::strlen(id));
  s.resize(8, '\0');
  PutWord(s, int32_t(12 + payload.size()));
  return s + payload;
}

// The box of a section, seen from outside: 8 points, 6 quads; textured
// with an image of the catalogue when image is above 0, each face the whole
// picture, each corner's normal pointing out through it.
std::string SectionShape(const KitSection& sec, int fileId, int image) {
  const int hx = sec.hx, hy = sec.hy, hz = sec.hz;
  const int points[8][3] = {{-hx, -hy, -hz}, {hx, -hy, -hz}, {hx, hy, -hz}, {-hx, hy, -hz},
                            {-hx, -hy, hz},  {hx, -hy, hz},  {hx, hy, hz},  {-hx, hy, hz}};
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
  std::string header;
  PutWord(header, 0);
  header.append(16, '\0');
  PutWord(header, fileId);
  PutWord(header, 8);
  PutWord(header, 6);
  PutFloat(header, float(std::sqrt(double(hx) * hx + double(hy) * hy + double(hz) * hz)));
  for (int e : {hx, -hx, hy, -hy, hz, -hz}) PutWord(header, e);
  PutWord(header, 1);  // version
  PutWord(header, 1);  // one user
  PutText(header, sec.name);
  std::string verts, vnorms, polys, pnorms, uvs;
  for (const auto& p : points) {
    for (int c : p) PutWord(verts, c);
    const double length = std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
    for (int c : p) PutFloat(vnorms, length > 0 ? float(c / length) : 0.0f);
  }
  PutWord(uvs, 6);
  constexpr float Edge = float(KitHudImageTexels - 1);
  for (int q = 0; q < 6; ++q) {
    PutWord(polys, image > 0 ? 5 : 2);  // textured or untextured, lit
    PutWord(polys, q);                  // normal index
    PutWord(polys, 0);                  // flags
    // A textured face names its image and, above, its texture coordinates.
    PutWord(polys, image > 0 ? int32_t(image | q << 16) : int32_t(sec.colour));
    for (int v : quads[q]) PutWord(polys, v);
    PutWord(polys, -1);
    for (float n : normals[q]) PutFloat(pnorms, n);
    PutWord(uvs, 4);
    for (float c : {0.0f, 0.0f, Edge, 0.0f, Edge, Edge, 0.0f, Edge}) PutFloat(uvs, c);
  }
  std::string name;
  PutText(name, sec.name);
  std::string chunks = RawChunk("SHPHEAD1", header) + RawChunk("SHPRAWVT", verts);
  if (image > 0) chunks += RawChunk("SHPVNORM", vnorms);
  chunks += RawChunk("SHPPOLYS", polys) + RawChunk("SHPPNORM", pnorms);
  if (image > 0) chunks += RawChunk("SHPUVCRD", uvs);
  return RawChunk("ULVSHAPE", chunks + RawChunk("SHPFNAME", name));
}

// The object that names a section's shape.
std::string SectionObject(const KitSection& sec, int index, int shapeFileId) {
  std::string h;
  PutWord(h, 0x400);  // a placed object, not a room: its shape is named after it
  h.append(16, '\0');
  for (int c : {sec.x, sec.y, sec.z}) PutWord(h, c);
  for (float q : {0.0f, 0.0f, 0.0f, 1.0f}) PutFloat(h, q);
  PutWord(h, index);
  PutWord(h, 1);  // version
  PutWord(h, shapeFileId);
  PutText(h, sec.name);
  return RawChunk("ULOBJECT", RawChunk("OBJHEAD1", h));
}

}  // namespace

ChunkKeyframe Kit_Key(const KitSection& sec, float angle, int32_t time) {
  ChunkKeyframe k;
  k.qx = std::sin(angle / 2);
  k.qw = std::cos(angle / 2);
  k.x = sec.x;
  k.y = sec.y;
  k.z = sec.z;
  k.time = time;
  return k;
}

void Kit_AddSequence(Object_Animation_Sequences_Chunk* seqs, int32_t type, int32_t subtype, const char* name, int32_t ms,
                 const std::vector<ChunkKeyframe>& keys) {
  auto* seq = new Object_Animation_Sequence_Chunk(seqs);
  auto* header = new Object_Animation_Sequence_Header_Chunk(seq);
  header->sequence_type = type;
  header->sub_sequence = subtype;
  header->sequence_name = name;
  (new Object_Animation_Sequence_Time_Chunk(seq))->sequence_time = ms;
  for (size_t i = 0; i < keys.size(); ++i) {
    auto* f = new Object_Animation_Sequence_Frame_Chunk(seq);
    f->frame = keys[i];
    f->frame_number = int32_t(i);
  }
}

namespace {


void OzrakSequences(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  Kit_AddSequence(seqs, OzrakSequenceType, StandSubtype, "stand", 2000, {Kit_Key(sec, 0, 0), Kit_Key(sec, 0.05f * sec.swing, 32768)});
  Kit_AddSequence(seqs, OzrakSequenceType, WalkSubtype, "walk", 1000,
              {Kit_Key(sec, 0, 0), Kit_Key(sec, sec.swing, 21845), Kit_Key(sec, -sec.swing, 43690)});
}

Object_Hierarchy_Chunk* AddSection(Chunk_With_Children* parent, const KitModel& model, int i) {
  const KitSection& sec = model.sections[i];
  auto* h = new Object_Hierarchy_Chunk(parent);
  (new Object_Hierarchy_Data_Chunk(h))->object_name = sec.name;
  auto* box = new Hierarchy_Bounding_Box_Chunk(h);
  box->corner1 = {-sec.hx, -sec.hy, -sec.hz};
  box->corner2 = {sec.hx, sec.hy, sec.hz};
  model.addSequences(new Object_Animation_Sequences_Chunk(h), sec);
  for (int c = 0; c < model.count; ++c)
    if (model.sections[c].parent == i) AddSection(h, model, c);
  return h;
}

// The marine: its sections named as its rows of the section damage
// table, each a box of its own colour; the legs, arms and chest carry the
// running swing.
const KitSection MarineSections[] = {
    {"pelvis", -1, 0, 0, 0, 150, 70, 90, 0.0f, 0x404080},
    {"Lthigh", 0, -85, 170, 0, 55, 120, 60, 0.7f, 0x2060A0},
    {"Lshin", 1, 0, 230, 0, 45, 120, 50, -0.6f, 0x3080C0},
    {"Lfoot", 2, 0, 150, 40, 45, 30, 90, 0.2f, 0x202020},
    {"Rthigh", 0, 85, 170, 0, 55, 120, 60, -0.7f, 0xA06020},
    {"Rshin", 4, 0, 230, 0, 45, 120, 50, 0.6f, 0xC08030},
    {"Rfoot", 5, 0, 150, 40, 45, 30, 90, -0.2f, 0x202020},
    {"chest", 0, 0, -240, 0, 170, 160, 100, 0.1f, 0x208040},
    {"neck", 7, 0, -190, 0, 40, 40, 40, 0.0f, 0xC0A080},
    {"head", 8, 0, -120, 0, 85, 95, 95, 0.0f, 0xE0C0A0},
    {"Lbicep", 7, -220, -80, 0, 45, 100, 45, -0.6f, 0x30A050},
    {"Lforearm", 10, 0, 200, 0, 40, 100, 40, -0.3f, 0x40C060},
    {"Lpalm", 11, 0, 150, 0, 35, 50, 35, 0.0f, 0xC0A080},
    {"Rbicep", 7, 220, -80, 0, 45, 100, 45, 0.6f, 0x30A050},
    {"Rforearm", 13, 0, 200, 0, 40, 100, 40, -0.3f, 0x40C060},
    {"Rpalm", 14, 0, 150, 0, 35, 50, 35, 0.0f, 0xC0A080},
    // The small parts the hit lists and damage rows name: pouches on the
    // thighs, two fingers and two thumbs a hand, shoulder pads, the light
    // pack on the back, the neck guard and the helm.
    {"Lpouch", 1, -65, 0, 0, 20, 35, 30, 0.0f, 0x505030},
    {"Rpouch", 4, 65, 0, 0, 20, 35, 30, 0.0f, 0x505030},
    {"L1fingers", 12, -15, 65, 0, 10, 25, 10, 0.0f, 0xC0A080},
    {"L2fingers", 12, 15, 65, 0, 10, 25, 10, 0.0f, 0xC0A080},
    {"L1thumb", 12, 0, 40, 40, 8, 20, 8, 0.0f, 0xC0A080},
    {"L2thumb", 20, 0, 0, 25, 8, 8, 15, 0.0f, 0xC0A080},
    {"R1fingers", 15, -15, 65, 0, 10, 25, 10, 0.0f, 0xC0A080},
    {"R2fingers", 15, 15, 65, 0, 10, 25, 10, 0.0f, 0xC0A080},
    {"R1thumb", 15, 0, 40, 40, 8, 20, 8, 0.0f, 0xC0A080},
    {"R2thumb", 24, 0, 0, 25, 8, 8, 15, 0.0f, 0xC0A080},
    {"Lpad", 10, -10, -70, 0, 55, 25, 55, 0.0f, 0x306030},
    {"Rpad", 13, 10, -70, 0, 55, 25, 55, 0.0f, 0x306030},
    {"light pack", 7, 0, -150, -130, 100, 60, 30, 0.0f, 0x404040},
    {"neck guard", 8, 0, 0, -45, 50, 30, 10, 0.0f, 0x306030},
    {"helm", 9, 0, -60, 0, 95, 40, 100, 0.0f, 0x306030},
};
constexpr int MarineSectionCount = int(sizeof MarineSections / sizeof MarineSections[0]);

// The marine's sequences: standing (7, 0), one pose; running (5, 0), a
// stride each way. The left foot's landing carries frame flag 1 (a footstep).
// Then the deaths its death table names.
void MarineSequences(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  Kit_AddSequence(seqs, 7, 0, "stand", 2000, {Kit_Key(sec, 0, 0)});
  ChunkKeyframe stride = Kit_Key(sec, sec.swing, 32768);
  if (std::strcmp(sec.name, "Lfoot") == 0) stride.flags = 1;
  Kit_AddSequence(seqs, 5, 0, "run", 800, {Kit_Key(sec, -sec.swing, 0), stride});
  Kit_AddMarineDeathSequences(seqs, sec);
}

const KitModel OzrakModel = {OzrakSections, OzrakSectionCount, OzrakFileName, "ozrak", "kez_huds/ozrak.lof",
                             OzrakSequences};
// The marine's helmeted head: the shape of its alternate set.
const KitSection MarineHelmet = {"helmet", -1, 0, 0, 0, 100, 110, 110, 0.0f, 0x306030};

const KitModel MarineModel = {MarineSections, MarineSectionCount, "hnpcmarine", "marine with assault rifle",
                              "kez_huds/hnpcmarine.lof", MarineSequences, "head", &MarineHelmet, "Template"};

// Set 1 "helmeted" gives the section the replacement's shape; collection 1
// holds that set.
void AddAlternateShapeSet(File_Chunk* root, const KitModel& model) {
  auto* set = new Object_Hierarchy_Alternate_Shape_Set_Chunk(root);
  set->set_number = 1;
  set->shape_set_name = "helmeted";
  set->replaced_shapes.push_back({model.replacedSection, model.replacement->name});
  auto* collection = new Hierarchy_Shape_Set_Collection_Chunk(root);
  collection->collection_number = 1;
  collection->collection_name = "helmeted";
  collection->set_numbers = {1};
}

}  // namespace

bool Kit_WriteHierarchyModel(const std::string& dir, const KitModel& model) {
  RegisterAllChunkCreators();
  std::string body;
  for (int i = 0; i < model.count; ++i) {
    const int picture = model.sectionImage ? model.sectionImage(model.sections[i]) : 0;
    body += SectionShape(model.sections[i], i, picture) + SectionObject(model.sections[i], i, i);
  }
  if (model.replacement)
    body += SectionShape(*model.replacement, model.count, 0) + SectionObject(*model.replacement, model.count, model.count);
  std::string image = RawChunk("ULVINFF2", body);
  auto root = std::make_unique<File_Chunk>(image.data(), image.size());
  if (root->error_code != 0) {
    std::fprintf(stderr, "kezdata: the model's shapes do not read back (%d)\n", root->error_code);
    return false;
  }
  // The environment data names the file: the hierarchy store is looked up by it.
  auto* env = new Environment_Data_Chunk(root.get());
  new Environment_Data_Header_Chunk(env);
  (new LOF_Name_Chunk(env))->name = model.fileName;
  auto* hierarchy = new Object_Hierarchy_Chunk(root.get());
  (new Object_Hierarchy_Name_Chunk(hierarchy))->hierarchy_name = model.hierarchyName;
  AddSection(hierarchy, model, 0);
  if (model.templateHierarchy) {
    auto* tmpl = new Object_Hierarchy_Chunk(root.get());
    (new Object_Hierarchy_Name_Chunk(tmpl))->hierarchy_name = model.templateHierarchy;
    AddSection(tmpl, model, 0);
  }
  if (model.replacement) AddAlternateShapeSet(root.get(), model);
  if (model.finish && !model.finish(root.get(), env, dir)) return false;
  std::string path = dir + "/" + model.path;
  if (!Kit_WriteFile(path, "", 0) || !root->WritePackedFile(path.c_str())) {
    std::fprintf(stderr, "kezdata: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

Shape_Chunk* Kit_SectionShapeOf(File_Chunk* root, int section) {
  int shapes = 0;
  for (Chunk* c = root->children; c; c = c->next)
    if (auto* shape = dynamic_cast<Shape_Chunk*>(c); shape && shapes++ == section) return shape;
  return nullptr;
}

void Kit_AnimateFace(Shape_Chunk* shape, int face, const std::vector<std::vector<int32_t>>& sequences, bool held) {
  constexpr int Edge = KitHudImageTexels - 1;
  auto* anim = new Animation_Chunk(shape);
  Texture_Animation_Entry e;
  e.polygon = face;
  e.num_vertices = 4;
  e.flags = held ? 1 : 0;
  for (const std::vector<int32_t>& pictures : sequences) {
    Texture_Animation_Sequence s;
    s.flags = int32_t(0x80000000u);
    s.image_indices = pictures;
    for (size_t f = 0; f < pictures.size(); ++f) s.uvs.insert(s.uvs.end(), {0, 0, Edge, 0, Edge, Edge, 0, Edge});
    e.sequences.push_back(s);
  }
  anim->entries.push_back(e);
}

std::string Kit_RawChunk(const char* id, const std::string& payload) { return RawChunk(id, payload); }
std::string Kit_SectionShape(const KitSection& sec, int fileId, int image) { return SectionShape(sec, fileId, image); }
std::string Kit_SectionObject(const KitSection& sec, int index, int shapeFileId) {
  return SectionObject(sec, index, shapeFileId);
}
void Kit_AddSectionTree(Chunk_With_Children* parent, const KitModel& model) { AddSection(parent, model, 0); }

bool Kit_WriteOzrakModel(const std::string& dir) { return Kit_WriteHierarchyModel(dir, OzrakModel); }

bool Kit_WriteMarineModel(const std::string& dir) {
  std::vector<KitSection> sections(MarineSections, MarineSections + MarineSectionCount);
  KitModel model = MarineModel;
  Kit_ArmHumanModel(&model, &sections);
  return Kit_WriteHierarchyModel(dir, model);
}

std::string Kit_DescribeChunk(const Chunk* c) {
  char line[160];
  if (auto* n = dynamic_cast<const Object_Hierarchy_Name_Chunk*>(c))
    return " \"" + n->hierarchy_name + "\"";
  if (auto* d = dynamic_cast<const Object_Hierarchy_Data_Chunk*>(c))
    return " section \"" + d->object_name + "\"" + (d->object ? " linked" : "");
  if (auto* h = dynamic_cast<const Object_Animation_Sequence_Header_Chunk*>(c)) {
    std::snprintf(line, sizeof line, " sequence %d/%d", h->sequence_type, h->sub_sequence);
    return line + (h->sequence_name.empty() ? std::string() : " \"" + h->sequence_name + "\"");
  }
  if (auto* t = dynamic_cast<const Object_Animation_Sequence_Time_Chunk*>(c)) {
    std::snprintf(line, sizeof line, " %d ms", t->sequence_time);
    return line;
  }
  if (auto* f = dynamic_cast<const Object_Animation_Sequence_Frame_Chunk*>(c)) {
    std::snprintf(line, sizeof line, " keyframe %d at %d", f->frame_number, f->frame.time);
    return line;
  }
  if (auto* p = dynamic_cast<const Placed_Hierarchy_Data_Chunk*>(c)) {
    std::snprintf(line, sizeof line, " placed model row %d at %d,%d,%d", p->model_index, p->location[0],
                  p->location[1], p->location[2]);
    return line + (p->name.empty() ? std::string() : " \"" + p->name + "\"");
  }
  if (auto* q = dynamic_cast<const Placed_Hierarchy_Sequence_Chunk*>(c)) {
    std::snprintf(line, sizeof line, " sequence %d: %d/%d %d ms flags %d", q->index, q->sequence_type,
                  q->sub_sequence, q->time_ms, q->flags);
    return line;
  }
  if (auto* a = dynamic_cast<const Object_Animation_All_Sequence_Chunk*>(c)) {
    std::snprintf(line, sizeof line, " %zu sequences", a->sequences.size());
    return line;
  }
  return std::string();
}

std::vector<KitSection> Kit_HudWeaponSections(const char* root, uint32_t colour, int bodyLength,
                                              const std::vector<KitSection>& parts) {
  const int half = bodyLength / 2;
  std::vector<KitSection> s = {
      {root, -1, 0, 0, 0, KitHudHalfBody, KitHudHalfBody, half, 0.05f, colour},
      // The view sits behind and above the body: it shows in the lower
      // right of the screen.
      {"Camera Root", 0, -110, -120, -half - 260, 1, 1, 1, 0.0f, colour},
  };
  for (KitSection part : parts) {
    if (part.parent < 0) part.parent = 0;
    s.push_back(part);
  }
  return s;
}
