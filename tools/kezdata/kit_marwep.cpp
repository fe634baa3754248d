// The marine's weapons in the hands: kez_huds/marwep.lof ("MarineWeapons")
// with a hierarchy per weapon row, the shell, muzzle flash and pistol case
// shapes, and the grenade launcher's four drum shape sets; and the sounds
// of those weapons in the preload list; a save of the weapon globals.
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/hierchunks.h"
#include "kez/gameflow_services.h"
#include "kez/strategy.h"
#include "kez/weapon_state.h"
#include "kez/weapons_marine.h"
#include "kez/weapons_ozrak.h"
#include "kezdata.h"
#include "kit_levelobjects.h"
#include "kit_models.h"

namespace {

// One weapon's model: its body (the root) ahead of the camera, the camera
// root behind it, the muzzle at the front, and any parts of its own.
struct MarineHud {
  const char* hierarchy;
  uint32_t colour;
  int bodyLength;
  bool extraSequences;  // (10, 7..9) besides (10, 0..6)
  int strikeSubtypes[2];  // sequences whose stroke keyframe carries flag bit 0; -1 none
  std::vector<KitSection> parts;
};

std::vector<KitSection> Sections(const MarineHud& w) {
  std::vector<KitSection> parts = {{"Dum Flash", 0, 0, -20, w.bodyLength / 2 + 10, 4, 4, 4, 0.0f, 0xFFE080}};
  parts.insert(parts.end(), w.parts.begin(), w.parts.end());
  return Kit_HudWeaponSections(w.hierarchy, w.colour, w.bodyLength, parts);
}

const KitSection DrumRound(const char* name, int at) {
  return {name, 0, -KitHudHalfBody - 20, 40 - 25 * at, 0, 12, 12, 30, 0.0f, 0x806040};
}

const std::vector<MarineHud>& Weapons() {
  static const std::vector<MarineHud> rows = {
      {"Assault Rifle", 0x30C030, 600, false, {-1, -1}, {}},
      {"Auto Gun", 0xC0C030, 700, false, {-1, -1}, {}},
      {"Flamethrower", 0xE06020, 560, false, {-1, -1}, {}},
      {"Rocket Launcher", 0x3030E0, 900, false, {-1, -1}, {}},
      {"Grenade Launcher", 0xA030A0, 520, false, {1, -1},
       {DrumRound("bulletA", 0), DrumRound("bulletB", 1), DrumRound("bulletC", 2), DrumRound("bulletD", 3),
        DrumRound("bulletE", 4), DrumRound("bulletF", 5)}},
      {"Minigun", 0x30C0C0, 800, false, {-1, -1}, {}},
      {"Cudgel", 0xA07040, 500, false, {2, 6}, {}},
      {"Pistol", 0xE0E0E0, 260, true, {-1, -1}, {{"Dum R Pistol round", 0, 25, -30, 0, 6, 6, 10, 0.0f, 0xC0A040}}},
      {"SD", 0xE03070, 300, true, {-1, -1}, {}},
      {"Two pistol", 0xF0F0F0, 260, true, {-1, -1},
       {{"Two pistol L", 0, -260, 0, 0, KitHudHalfBody, KitHudHalfBody, 130, 0.05f, 0xF0F0F0},
        {"Dum Flash L", 3, 0, -20, 140, 4, 4, 4, 0.0f, 0xFFE080},
        {"Dum R Pistol round", 0, 25, -30, 0, 6, 6, 10, 0.0f, 0xC0A040},
        {"Dum L Pistol round", 3, -25, -30, 0, 6, 6, 10, 0.0f, 0xC0A040}}},
  };
  return rows;
}

// The shapes the weapon code names and the drum's four rounds.
const KitSection LooseShapes[] = {
    {"Shell", -1, 0, 0, 0, 40, 40, 60, 0.0f, 0x808080},
    {"Sntrymuz", -1, 0, 0, 0, 60, 60, 10, 0.0f, 0xFFE080},
    {"Pistol case", -1, 0, 0, 0, 5, 5, 12, 0.0f, 0xC0A040},
    {"grenade round", -1, 0, 0, 0, 12, 12, 30, 0.0f, 0x306030},
    {"flare round", -1, 0, 0, 0, 12, 12, 30, 0.0f, 0xE03030},
    {"frag round", -1, 0, 0, 0, 12, 12, 30, 0.0f, 0x303030},
    {"proxmine round", -1, 0, 0, 0, 12, 12, 30, 0.0f, 0x3030E0},
};
const char* const DrumSets[4][2] = {
    {"Grenade", "grenade round"}, {"Flare", "flare round"}, {"Frag", "frag round"}, {"Proxmine", "proxmine round"}};

const MarineHud* Current;

// Each sequence a small sway; the body's stroke keyframe flags the
// strike of a swing or the moment a reload fills the drum.
void WeaponSequences(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  const bool body = sec.parent < 0;
  const int last = Current->extraSequences ? 9 : 6;
  for (int sub = 0; sub <= last; ++sub) {
    ChunkKeyframe stroke = Kit_Key(sec, sec.swing, 32768);
    if (body && (sub == Current->strikeSubtypes[0] || sub == Current->strikeSubtypes[1])) stroke.flags = 1;
    char name[16];
    std::snprintf(name, sizeof name, "move %d", sub);
    Kit_AddSequence(seqs, 10, sub, name, 500, {Kit_Key(sec, 0, 0), stroke});
  }
}

}  // namespace

bool Kit_WriteMarineWeapons(const std::string& dir) {
  RegisterAllChunkCreators();
  std::string body;
  std::set<std::string> written;
  KitHudColourImages images;
  int index = 0;
  auto add = [&](const KitSection& sec) {
    if (!written.insert(sec.name).second) return;
    body += Kit_SectionShape(sec, index, images.Number(sec.colour)) + Kit_SectionObject(sec, index, index);
    ++index;
  };
  std::vector<std::vector<KitSection>> models;
  for (const MarineHud& w : Weapons()) models.push_back(Sections(w));
  for (const auto& m : models)
    for (const KitSection& sec : m) add(sec);
  for (const KitSection& sec : LooseShapes) add(sec);
  std::string image = Kit_RawChunk("ULVINFF2", body);
  auto root = std::make_unique<File_Chunk>(image.data(), image.size());
  if (root->error_code != 0) return false;
  auto* env = new Environment_Data_Chunk(root.get());
  new Environment_Data_Header_Chunk(env);
  (new LOF_Name_Chunk(env))->name = "MarineWeapons";
  Kit_AddLevelBitmapCatalogue(env, images.Names(), images.Flags());
  for (size_t i = 0; i < models.size(); ++i) {
    Current = &Weapons()[i];
    const KitModel model = {models[i].data(), int(models[i].size()), "MarineWeapons", Current->hierarchy,
                            "kez_huds/marwep.lof", WeaponSequences};
    auto* hierarchy = new Object_Hierarchy_Chunk(root.get());
    (new Object_Hierarchy_Name_Chunk(hierarchy))->hierarchy_name = Current->hierarchy;
    Kit_AddSectionTree(hierarchy, model);
  }
  int setNumber = 1;
  for (const auto& drum : DrumSets) {
    auto* set = new Object_Hierarchy_Alternate_Shape_Set_Chunk(root.get());
    set->set_number = setNumber++;
    set->shape_set_name = drum[0];
    for (const char* round : {"bulletA", "bulletB", "bulletC", "bulletD", "bulletE", "bulletF"})
      set->replaced_shapes.push_back({round, drum[1]});
  }
  char* bytes = root->MakeBuffer();
  if (!bytes) return false;
  const bool ok = Kit_WriteFileAtomic(dir + "/kez_huds/marwep.lof", bytes, size_t(root->chunk_size));
  delete[] bytes;
  return ok && images.Write(dir);
}

// The marine weapons' sounds: shots, loops, clicks and swings.
std::string Kit_MarineWeaponSounds() {
  struct Row {
    int index;
    KitWav wav;
  };
  const KitWav shot = {22050, 16, 1, 0.12, 0, KitWave::Noise, true, 0.8};
  const KitWav loop = {22050, 16, 1, 0.50, 220, KitWave::Square, false, 0.5};
  const KitWav click = {22050, 8, 1, 0.05, 1500, KitWave::Square, true, 0.6};
  const Row rows[] = {
      {6, shot},   {7, loop},   {8, shot},   {39, loop},  {40, shot},  {41, loop},  {42, shot},  {69, shot},
      {72, shot},  {75, shot},  {76, loop},  {77, shot},  {78, shot},  {79, shot},  {80, shot},  {81, shot},
      {82, shot},  {87, click}, {88, click}, {97, click}, {111, shot}, {143, loop}, {144, shot}, {171, shot},
      {172, shot}, {173, shot}, {174, shot}, {185, click}, {189, click},
  };
  std::string list;
  for (const Row& r : rows) {
    char name[24];
    std::snprintf(name, sizeof name, "marwep%d.wav", r.index);
    list += char(r.index);
    list += '\0';
    list += name;
    list += '\0';
    list += Kit_WavImage(r.wav);
  }
  return list;
}

// A save whose weapon block is mid-fight: a blade combo, the minigun
// spinning, a cudgel swing under way and the camera offset of a raised
// weapon.
std::string Kit_PlayerWeaponsSave() {
  StrategyBlock_InitPool();
  Flow_ResetServices();
  PlayerWeapons_ResetGlobals();
  OzrakAttackPhase = 2;
  TailPoiseDamage = 7;
  PlayerAttackProfile = {{30, 5, 0, 0, 0, 0}, 0x3, 57};
  MinigunSpin = 12 * 65536;
  WeaponBurstCount = 3;
  MeleeAttackCode = 1;
  RightPistolNext = 1;
  HudCameraOffset = {110, 120, 560};
  std::string file = Kit_SaveFileOfWorld();
  PlayerWeapons_ResetGlobals();
  return file;
}
