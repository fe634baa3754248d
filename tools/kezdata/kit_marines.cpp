// The human NPCs' model files armed: hnpcmarine.lof and hnpc_civvie.lof
// gain a hierarchy for each weapon their soldiers, civilians and androids
// carry (the body with the weapon's gun, muzzle and clip sections in the
// right hand), the fighting sequences the marine code plays on the body's
// root (firing and panic sequences with keyframe markers 1..4, reloads with
// markers 2, 0, 1, the throw with one marker, the aiming deltas swinging
// through their range), alternate sets carrying voices 0..2, and the
// faces the head shows.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "chunkfile/chunkfile.h"
#include "kezdata.h"
#include "kit_levelobjects.h"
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
    {"cudgel", OnHand, 0, 40, 160, 20, 20, 250, 0.0f, 0x604020},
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
    // What the other players' figures carry beyond the soldiers' rows.
    {"marine with RAMOK", {"Ramok Tube", "dum flame", "dum flash", "Ramok"}},
    {"Cudgel", {"cudgel"}},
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
bool IsAimDelta(int type, int subtype) { return (type == 7 && subtype == 41) || (type == 8 && subtype == 4); }

// The sequences the code layers on top of the pose as deltas: the
// elevation, the minigun's spin and the hit's jolt.
bool IsDelta(int type, int subtype) { return type == 7 && (subtype == 4 || subtype == 16 || subtype == 33); }

// A delta adds its keys' offsets and turns to every section's pose, so
// every section carries it, with no offset, and only the part it moves
// turns: the elevation tips the chest from straight up (timer 0) through
// level to straight down, the minigun turns its barrel a whole turn, the
// hit jolts the body. No two keys are a quarter turn or more apart, so
// each slerp takes the short way.
void AddDeltas(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  auto turn = [](bool moves, float angle, bool aboutZ, int32_t time) {
    ChunkKeyframe k;
    k.time = time;
    if (moves) {
      (aboutZ ? k.qz : k.qx) = std::sin(angle / 2);
      k.qw = std::cos(angle / 2);
    }
    return k;
  };
  constexpr float Quarter = 1.5707963f, Third = 2.0943951f;
  const bool chest = std::strcmp(sec.name, "chest") == 0, barrel = std::strcmp(sec.name, "mini gun") == 0,
             root = sec.parent == -1;
  Kit_AddSequence(seqs, 7, 4, "Elevation", 1000,
                  {turn(chest, Quarter, false, 0), turn(chest, 0, false, 32768), turn(chest, -Quarter, false, 65535)});
  Kit_AddSequence(seqs, 7, 33, "Minigun", 1000,
                  {turn(barrel, 0, true, 0), turn(barrel, Third, true, 21845), turn(barrel, 2 * Third, true, 43690),
                   turn(barrel, 3 * Third, true, 65535)});
  Kit_AddSequence(seqs, 7, 16, "HitDelta", 1000,
                  {turn(root, 0, false, 0), turn(root, 0.15f, false, 32768), turn(root, 0, false, 65535)});
}

std::vector<std::pair<int, int>> FightPairs() {
  std::vector<std::pair<int, int>> keys;
  for (int s : {6, 9, 10, 11, 12}) keys.push_back({5, s});
  keys.push_back({6, 0});
  for (int s = 1; s <= 53; ++s)
    if (s != 5 && s != 20 && (s <= 34 || s >= 40)) keys.push_back({7, s});
  for (int s : {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15}) keys.push_back({8, s});
  return keys;
}

void AddFightSequences(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  for (auto [type, subtype] : FightPairs()) {
    if (IsDelta(type, subtype)) continue;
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

// What another player's marine plays beyond the soldiers' keys, on every
// section: running (5) and crouched running (6) with their firing and
// elevation, standing (7) and crouched (8) poses, and the hit reactions
// standing (7, 12..19) and crouched (8, 5..12).
std::vector<std::pair<int, int>> FigurePairs() {
  std::vector<std::pair<int, int>> pairs = {{5, 3},  {5, 4},  {5, 13}, {6, 0},  {6, 4},  {6, 5},  {7, 2},
                                            {7, 3},  {7, 4},  {7, 16}, {7, 20}, {7, 31}, {7, 40}, {7, 41},
                                            {8, 0},  {8, 3},  {8, 4},  {8, 13}, {8, 16}, {8, 17}};
  for (int hit = 12; hit <= 19; ++hit) pairs.push_back({7, hit});
  for (int hit = 5; hit <= 12; ++hit) pairs.push_back({8, hit});
  // The root's fighting keys stand for the whole figure, as they do for the soldiers.
  const std::vector<std::pair<int, int>> fight = FightPairs();
  std::erase_if(pairs, [&](const std::pair<int, int>& p) { return std::find(fight.begin(), fight.end(), p) != fight.end(); });
  return pairs;
}

void HumanSequences(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  if (Current.bodySequences) Current.bodySequences(seqs, sec);
  if (sec.parent == -1) AddFightSequences(seqs, sec);
  AddDeltas(seqs, sec);
  if (Current.file == &Files[0]) Kit_AddMissingSequences(seqs, sec, FigurePairs());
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

// The marine's slot skins: the chest and pelvis of the figure of slot
// k - 1 (k 9: no slot) each in one bright colour no level shows, set k + 1
// in collection k beside whatever the collection holds (the helmet, a
// voice).
constexpr int SkinCount = 9;
const char* const ChestSkins[SkinCount] = {"chest skin 1", "chest skin 2", "chest skin 3", "chest skin 4", "chest skin 5",
                                           "chest skin 6", "chest skin 7", "chest skin 8", "chest skin 9"};
const char* const PelvisSkins[SkinCount] = {"pelvis skin 1", "pelvis skin 2", "pelvis skin 3",
                                            "pelvis skin 4", "pelvis skin 5", "pelvis skin 6",
                                            "pelvis skin 7", "pelvis skin 8", "pelvis skin 9"};
constexpr uint32_t SkinColours[SkinCount][2] = {{0xFF00FF, 0x800080}, {0x00FFFF, 0x008080}, {0xFFFF00, 0x808000},
                                                {0xFF0080, 0x800040}, {0x80FF00, 0x408000}, {0x0080FF, 0x004080},
                                                {0xFF8000, 0x804000}, {0x00FF80, 0x008040}, {0x8000FF, 0x400080}};

// The skins' shapes, hung from nothing, after the body's.
void AddSkinShapes(std::vector<KitSection>* sections) {
  const int chest = IndexOf(*sections, "chest"), pelvis = IndexOf(*sections, "pelvis");
  if (chest < 0 || pelvis < 0) return;
  for (int k = 0; k < SkinCount; ++k) {
    KitSection c = (*sections)[size_t(chest)], p = (*sections)[size_t(pelvis)];
    c.name = ChestSkins[k], c.colour = SkinColours[k][0], c.parent = -2;
    p.name = PelvisSkins[k], p.colour = SkinColours[k][1], p.parent = -2;
    sections->push_back(c);
    sections->push_back(p);
  }
}

void AddSkins(File_Chunk* root) {
  List<Chunk*> present;
  root->ListChildren("HSETCOLL", present);
  for (int k = 1; k <= SkinCount; ++k) {
    auto* set = new Object_Hierarchy_Alternate_Shape_Set_Chunk(root);
    set->set_number = k + 1;
    set->shape_set_name = "skin " + std::to_string(k);
    set->replaced_shapes.push_back({"chest", ChestSkins[k - 1]});
    set->replaced_shapes.push_back({"pelvis", PelvisSkins[k - 1]});
    Hierarchy_Shape_Set_Collection_Chunk* collection = nullptr;
    for (int i = 0; i < present.Count(); ++i)
      if (auto* c = static_cast<Hierarchy_Shape_Set_Collection_Chunk*>(present.At(i)); c->collection_number == k)
        collection = c;
    if (!collection) {
      collection = new Hierarchy_Shape_Set_Collection_Chunk(root);
      collection->collection_number = k;
      collection->collection_name = set->shape_set_name;
    }
    collection->set_numbers.push_back(k + 1);
  }
}

// The faces the code shows on the head's front, a frame each of one held
// texture animation: calm, alert, pain, each blinking, taunting, aiming.
// The head is textured with the calm face, catalogue picture 1.
constexpr uint32_t FaceColours[] = {0xD0A080, 0xE0C040, 0xE04040, 0x806040,
                                    0x807020, 0x802020, 0x40C040, 0x4060E0};

// The file's pictures: the faces, then (for the marine) the slot skins,
// each a texture of its colour. The game draws an untextured section in its
// light alone, whatever its colour: only a textured one shows a skin.
KitHudColourImages FileImages() {
  KitHudColourImages images;
  for (uint32_t colour : FaceColours) images.Number(colour);
  if (Current.file == &Files[0])
    for (const auto& skin : SkinColours)
      for (uint32_t colour : skin) images.Number(colour);
  return images;
}

int SectionImage(const KitSection& sec) {
  if (std::strcmp(sec.name, "head") == 0) return 1;
  if (Current.file != &Files[0]) return 0;
  for (int k = 0; k < SkinCount; ++k) {
    if (std::strcmp(sec.name, ChestSkins[k]) == 0) return FileImages().Number(SkinColours[k][0]);
    if (std::strcmp(sec.name, PelvisSkins[k]) == 0) return FileImages().Number(SkinColours[k][1]);
  }
  return 0;
}

bool AddFaces(File_Chunk* root, Chunk_With_Children* environment, const std::string& dir) {
  KitHudColourImages images = FileImages();
  std::vector<int32_t> frames;
  for (uint32_t colour : FaceColours) frames.push_back(images.Number(colour));
  Kit_AddLevelBitmapCatalogue(environment, images.Names(), images.Flags());
  Shape_Chunk* head = Kit_SectionShapeOf(root, IndexOf(*Current.sections, "head"));
  if (!head) return false;
  Kit_AnimateFace(head, KitFrontFace, {frames}, true);
  return images.Write(dir);
}

bool AddRowHierarchies(File_Chunk* root, Chunk_With_Children* environment, const std::string& dir) {
  for (int i = 0; i < Current.file->rowCount; ++i) {
    const Armed& row = Current.file->rows[i];
    AddHierarchy(root, row.hierarchy, RowSections(row));
  }
  AddVoices(root);
  if (Current.file == &Files[0]) AddSkins(root);
  return AddFaces(root, environment, dir);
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
  if (file == &Files[0]) AddSkinShapes(sections);
  model->sections = sections->data();
  model->count = int(sections->size());
  model->addSequences = HumanSequences;
  model->hierarchyName = file->bodyHierarchy;
  model->templateHierarchy = nullptr;
  model->finish = AddRowHierarchies;
  model->sectionImage = SectionImage;
  Current.model = *model;
}
