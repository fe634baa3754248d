// The human NPCs' model files armed: hnpcmarine.lof and hnpc_civvie.lof
// gain a hierarchy for each weapon their soldiers, civilians and androids
// carry (the body with the weapon's gun, muzzle and clip sections in the
// right hand), the fighting sequences the marine code plays on the body's
// root (firing and panic sequences with keyframe markers 1..4, reloads with
// markers 2, 0, 1, the throw with one marker, the aiming deltas swinging
// through their range), and alternate sets carrying voices 0..2.
#include <cstring>
#include <strings.h>
#include <vector>

#include "chunkfile/chunkfile.h"
#include "kit_models.h"

namespace {

// A part's parent: the right hand, the gun, or the left hand.
constexpr int OnHand = -3, OnGun = -4, OnLeftHand = -5;

// Every weapon section of both files, each shaped once.
const KitSection Parts[] = {
    {"assault rifle", OnHand, 0, 40, 160, 25, 35, 220, 0.0f, 0x303030},
    {"flamer", OnHand, 0, 40, 160, 35, 35, 200, 0.0f, 0x604020},
    {"auto gun", OnHand, 0, 40, 160, 40, 45, 240, 0.0f, 0x404048},
    {"Ramok Tube", OnHand, 0, -60, 120, 45, 45, 300, 0.0f, 0x305030},
    {"gren stock", OnHand, 0, 40, 160, 35, 40, 200, 0.0f, 0x403828},
    {"mini gun", OnHand, 0, 40, 180, 55, 55, 260, 0.0f, 0x505050},
    {"Skeeter Tube", OnHand, 0, -60, 120, 40, 40, 260, 0.0f, 0x203850},
    {"shot gun", OnHand, 0, 40, 160, 20, 30, 240, 0.0f, 0x402010},
    {"pulse mag", OnGun, 0, 60, 0, 20, 40, 30, 0.0f, 0x202020},
    {"flamer mag", OnGun, 0, 60, -60, 40, 40, 40, 0.0f, 0x806020},
    {"smart mag", OnGun, 0, 70, -40, 30, 40, 40, 0.0f, 0x202020},
    {"Ramok", OnGun, 0, 0, -320, 40, 40, 40, 0.0f, 0x204020},
    {"gren mag", OnGun, 0, 60, 0, 30, 30, 30, 0.0f, 0x202020},
    {"mini mag", OnGun, 0, 80, -60, 40, 50, 50, 0.0f, 0x202020},
    {"Skeeter", OnGun, 0, 0, -280, 35, 35, 35, 0.0f, 0x102840},
    {"flame canaster", OnHand, 0, 60, -60, 40, 60, 40, 0.0f, 0x806020},
    {"dum flash", OnHand, 0, 40, 420, 8, 8, 8, 0.0f, 0xFFE080},
    {"dum flame", OnHand, 0, -60, 440, 8, 8, 8, 0.0f, 0xFFE080},
    {"dum L flash", OnLeftHand, 0, 40, 200, 8, 8, 8, 0.0f, 0xFFE080},
    {"flash dummy", OnHand, 0, 40, 420, 8, 8, 8, 0.0f, 0xFFE080},
    {"bottle", OnHand, 0, 20, 60, 25, 60, 25, 0.0f, 0x208020},
};
constexpr int PartCount = int(sizeof Parts / sizeof Parts[0]);

struct Armed {
  const char* hierarchy;
  const char* parts[4];  // the gun first when it has its own section
};

const Armed MarineRows[] = {
    {"marine with assault rifle", {"assault rifle", "dum flash", "pulse mag"}},
    {"marine with flame thrower", {"flamer", "dum flash", "flamer mag"}},
    {"marine with auto gun", {"auto gun", "dum flash", "smart mag"}},
    {"marine with Ramok", {"Ramok Tube", "dum flame", "dum flash", "Ramok"}},
    {"marine + grenade launcher", {"gren stock", "dum flash", "gren mag"}},
    {"Marine with Mini Gun", {"mini gun", "dum flash", "mini mag"}},
    {"PISTOL", {"dum flash"}},
    {"Two Pistol", {"dum flash", "dum L flash"}},
    {"skeeter", {"Skeeter Tube", "dum flash", "Skeeter"}},
};

const Armed CivilianRows[] = {
    {"male_shotgun", {"shot gun", "flash dummy"}},
    {"male_pistol", {"flash dummy"}},
    {"male_flamer", {"flash dummy", "flame canaster"}},
    {"male_unarmed", {}},
    {"male_bottle", {"bottle"}},
    {"Android shotgun", {"shot gun", "flash dummy"}},
    {"Android Shotgun Special", {"flash dummy"}},
    {"Android Pistol Special", {"flash dummy"}},
    {"Android template", {}},
};

struct HumanFile {
  const char* fileName;
  const char* bodyHierarchy;  // the plain body: the template for burning and dying
  const char* rightHand;
  const char* leftHand;
  const Armed* rows;
  int rowCount;
};

const HumanFile Files[] = {
    {"hnpcmarine", "Template", "Rpalm", "Lpalm", MarineRows, int(sizeof MarineRows / sizeof MarineRows[0])},
    {"hnpc_civvie", "TEMPLATE", "right palm", "left palm", CivilianRows,
     int(sizeof CivilianRows / sizeof CivilianRows[0])},
};

// What the file being written was armed with.
struct Arming {
  const HumanFile* file = nullptr;
  std::vector<KitSection>* sections = nullptr;
  int bodyCount = 0;
  KitModel model{};
  void (*bodySequences)(Object_Animation_Sequences_Chunk*, const KitSection&) = nullptr;
} Current;

// Keyframes of the root turned through the angles, evenly spaced, with the
// flags on the keys (a marker each).
void AddMarked(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec, int type, int subtype,
               const std::vector<float>& angles, const std::vector<uint32_t>& flags) {
  std::vector<ChunkKeyframe> keys;
  const int n = int(angles.size());
  for (int i = 0; i < n; ++i) {
    ChunkKeyframe k = Kit_Key(sec, angles[size_t(i)], i * (65536 / n));
    if (size_t(i) < flags.size()) k.flags = int32_t(flags[size_t(i)]);
    keys.push_back(k);
  }
  Kit_AddSequence(seqs, type, subtype, "fight", 1000, keys);
}

bool IsReload(int type, int subtype) { return type == 7 && (subtype == 45 || subtype == 53); }
bool IsAimDelta(int type, int subtype) {
  return (type == 7 && (subtype == 4 || subtype == 41 || subtype == 33)) || (type == 8 && subtype == 4);
}

void AddFightSequences(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  std::vector<std::pair<int, int>> keys;
  for (int s : {6, 9, 10, 11, 12}) keys.push_back({5, s});
  keys.push_back({6, 0});
  for (int s = 1; s <= 53; ++s)
    if (s != 5 && s != 20 && (s <= 34 || s >= 40)) keys.push_back({7, s});
  for (int s : {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15}) keys.push_back({8, s});
  for (auto [type, subtype] : keys) {
    if (IsReload(type, subtype))
      AddMarked(seqs, sec, type, subtype, {0, 0.1f, 0.2f, 0.1f, 0}, {0, 4, 1, 2, 0});
    else if (type == 7 && subtype == 21)
      AddMarked(seqs, sec, type, subtype, {0, -0.2f, 0.1f}, {0, 1, 0});
    else if (IsAimDelta(type, subtype))
      AddMarked(seqs, sec, type, subtype, {-0.6f, 0.6f}, {});
    else if (type == 7 || type == 8)
      AddMarked(seqs, sec, type, subtype, {0, 0.05f, 0, 0.05f, 0}, {0, 2, 4, 8, 16});
    else
      AddMarked(seqs, sec, type, subtype, {0.3f, -0.3f}, {});
  }
}

void HumanSequences(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  if (Current.bodySequences) Current.bodySequences(seqs, sec);
  if (sec.parent == -1) AddFightSequences(seqs, sec);
}

int IndexOf(const std::vector<KitSection>& sections, const char* name) {
  for (size_t i = 0; i < sections.size(); ++i)
    if (std::strcmp(sections[i].name, name) == 0) return int(i);
  return -1;
}

const KitSection* PartNamed(const char* name) {
  for (const KitSection& p : Parts)
    if (std::strcmp(p.name, name) == 0) return &p;
  return nullptr;
}

// The body, then the row's parts hung from the hands and the gun.
std::vector<KitSection> RowSections(const Armed& row) {
  std::vector<KitSection> s(Current.sections->begin(), Current.sections->begin() + Current.bodyCount);
  const int right = IndexOf(s, Current.file->rightHand), left = IndexOf(s, Current.file->leftHand);
  int gun = right;
  for (const char* name : row.parts) {
    const KitSection* p = name ? PartNamed(name) : nullptr;
    if (!p) continue;
    KitSection part = *p;
    part.parent = p->parent == OnGun ? gun : p->parent == OnLeftHand ? left : right;
    if (part.parent < 0) part.parent = 0;
    s.push_back(part);
    if (p->parent == OnHand && std::strncmp(p->name, "dum", 3) != 0 && std::strcmp(p->name, "flash dummy") != 0)
      gun = int(s.size()) - 1;
  }
  return s;
}

void AddHierarchy(File_Chunk* root, const char* name, const std::vector<KitSection>& sections) {
  KitModel model = Current.model;
  model.sections = sections.data();
  model.count = int(sections.size());
  auto* h = new Object_Hierarchy_Chunk(root);
  (new Object_Hierarchy_Name_Chunk(h))->hierarchy_name = name;
  Kit_AddSectionTree(h, model);
}

// Alternate sets: the marine's helmeted head in collection 1, and three
// collections carrying the voices 0, 1 and 2.
void AddVoices(File_Chunk* root) {
  const bool marine = Current.model.replacement != nullptr;
  if (!marine) {
    auto* set = new Object_Hierarchy_Alternate_Shape_Set_Chunk(root);
    set->set_number = 1;
    set->shape_set_name = "plain";
  }
  for (int voice = 0; voice < 3; ++voice) {
    auto* collection = new Hierarchy_Shape_Set_Collection_Chunk(root);
    collection->collection_number = 2 + voice;
    collection->collection_name = "voice";
    collection->set_numbers = {1};
    collection->values[0] = voice;
  }
}

bool AddRowHierarchies(File_Chunk* root, Chunk_With_Children*, const std::string&) {
  for (int i = 0; i < Current.file->rowCount; ++i) {
    const Armed& row = Current.file->rows[i];
    AddHierarchy(root, row.hierarchy, RowSections(row));
  }
  AddVoices(root);
  return true;
}

}  // namespace

void Kit_ArmHumanModel(KitModel* model, std::vector<KitSection>* sections) {
  const HumanFile* file = nullptr;
  for (const HumanFile& f : Files)
    if (strcasecmp(f.fileName, model->fileName) == 0) file = &f;
  if (!file) return;
  Current = Arming{};
  Current.file = file;
  Current.sections = sections;
  Current.bodyCount = int(sections->size());
  Current.bodySequences = model->addSequences;
  // The parts are shaped with the body but hang from nothing in it: each
  // armed hierarchy hangs its own.
  for (int i = 0; i < PartCount; ++i) {
    KitSection part = Parts[i];
    part.parent = -2;
    sections->push_back(part);
  }
  model->sections = sections->data();
  model->count = int(sections->size());
  model->addSequences = HumanSequences;
  model->hierarchyName = file->bodyHierarchy;
  model->templateHierarchy = nullptr;
  model->finish = AddRowHierarchies;
  Current.model = *model;
}
