// The Vorrak's and the Ozrak's weapons in the hands: kez_huds/vorr_hud.lof
// ("vorr_HUD": the arm "Template" and its "wrist blade" and "wrist display"
// sets, the pistol, speargun, disc and staff) and kez_huds/ozrak_hud.lof
// ("ozrak_HUD": claws, tail and jaws), each hierarchy with its "Camera
// Root", a colour of its own and keyframe marks where the weapon acts.
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/hierchunks.h"
#include "kezdata.h"
#include "kit_levelobjects.h"
#include "kit_models.h"

namespace {

// One hierarchy: its body (the root) ahead of the camera, the camera root
// behind it, and its own parts.
struct AlienHud {
  const char* hierarchy;
  const char* root;  // the three arm sets share theirs, so that a swap keeps it
  uint32_t colour;
  int bodyLength;
  std::vector<int> subsequences;
  std::vector<KitSection> parts;
};

// The keyframe marks of one subsequence: pairs of (time, flags).
using Marks = std::vector<std::pair<int32_t, int32_t>>;

struct HudFile {
  const char* fileName;  // the name the file gives itself
  const char* path;
  int sequenceType;
  std::vector<AlienHud> huds;
  Marks (*marks)(int subsequence);
  std::vector<KitSection> looseShapes;
};

std::vector<KitSection> Sections(const AlienHud& h) {
  return Kit_HudWeaponSections(h.root, h.colour, h.bodyLength, h.parts);
}

std::vector<int> Range(int first, int last) {
  std::vector<int> r;
  for (int n = first; n <= last; ++n) r.push_back(n);
  return r;
}

// The Vorrak: bit 0 at strikes, throws and the heal's start, bit 1 at the
// heal itself, and bits 0..5 on the six stages of the wrist blade's wind-up.
Marks VorrakMarks(int sub) {
  switch (sub) {
    case 4:
    case 7:
    case 12:
    case 13:
    case 14:
    case 15:
      return {{32768, 1}};
    case 5:
      return {{21845, 1}, {43690, 2}};
    case 10:
      return {{9362, 1}, {18724, 2}, {28086, 4}, {37448, 8}, {46810, 16}, {56172, 32}};
    default:
      return {};
  }
}

// The Ozrak: bit 0 at each swipe's and the tail's strike, bits 0 and 1 at
// the jaws' two bites.
Marks OzrakMarks(int sub) {
  switch (sub) {
    case 13:
      return {{21845, 1}, {43690, 2}};
    case 6:
    case 7:
    case 11:
    case 12:
      return {};
    default:
      return {{32768, 1}};
  }
}

const HudFile* CurrentFile;
const AlienHud* CurrentHud;

// Each subsequence a small sway; the body's keyframes carry the marks.
void HudSequences(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  const bool body = sec.parent < 0;
  for (int sub : CurrentHud->subsequences) {
    std::vector<ChunkKeyframe> keys = {Kit_Key(sec, 0, 0)};
    Marks marks = CurrentFile->marks(sub);
    if (marks.empty()) marks = {{32768, 0}};
    for (size_t i = 0; i < marks.size(); ++i) {
      ChunkKeyframe k = Kit_Key(sec, i % 2 ? -sec.swing : sec.swing, marks[i].first);
      if (body) k.flags = marks[i].second;
      keys.push_back(k);
    }
    char name[16];
    std::snprintf(name, sizeof name, "move %d", sub);
    Kit_AddSequence(seqs, CurrentFile->sequenceType, sub, name, 500, keys);
  }
}

bool WriteHudFile(const std::string& dir, const HudFile& file) {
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
  for (const AlienHud& h : file.huds) models.push_back(Sections(h));
  for (const auto& m : models)
    for (const KitSection& sec : m) add(sec);
  for (const KitSection& sec : file.looseShapes) add(sec);
  std::string image = Kit_RawChunk("ULVINFF2", body);
  auto root = std::make_unique<File_Chunk>(image.data(), image.size());
  if (root->error_code != 0) return false;
  auto* env = new Environment_Data_Chunk(root.get());
  new Environment_Data_Header_Chunk(env);
  (new LOF_Name_Chunk(env))->name = file.fileName;
  Kit_AddLevelBitmapCatalogue(env, images.Names(), images.Flags());
  CurrentFile = &file;
  for (size_t i = 0; i < models.size(); ++i) {
    CurrentHud = &file.huds[i];
    const KitModel model = {models[i].data(), int(models[i].size()), file.fileName, CurrentHud->hierarchy,
                            file.path, HudSequences};
    auto* hierarchy = new Object_Hierarchy_Chunk(root.get());
    (new Object_Hierarchy_Name_Chunk(hierarchy))->hierarchy_name = CurrentHud->hierarchy;
    Kit_AddSectionTree(hierarchy, model);
  }
  const std::string path = dir + "/" + file.path;
  if (!Kit_WriteFile(path, "", 0) || !root->WritePackedFile(path.c_str())) {
    std::fprintf(stderr, "kezdata: cannot write %s\n", path.c_str());
    return false;
  }
  return images.Write(dir);
}

const KitSection Shell = {"Shell", -1, 0, 0, 0, 40, 40, 60, 0.0f, 0x808080};
const KitSection DumFlash = {"dum flash", 0, 0, -20, 200, 4, 4, 4, 0.0f, 0xFFE080};
const KitSection BarDisplay = {"Dum bar display", 0, 0, -60, 0, 20, 8, 60, 0.0f, 0x40FFFF};

const HudFile& VorrakFile() {
  static const HudFile file = {
      "vorr_HUD",
      "kez_huds/vorr_hud.lof",
      9,
      {
          {"Template", "arm", 0x8040C0, 500, Range(0, 15), {BarDisplay}},
          {"wrist blade", "arm", 0x8040C0, 500, Range(0, 15),
           {BarDisplay, {"blade", 0, 0, 0, 330, 8, 30, 90, 0.0f, 0xE0E0F0}}},
          {"wrist display", "arm", 0x8040C0, 500, Range(0, 15),
           {BarDisplay, {"display", 0, 0, -70, 100, 40, 10, 40, 0.0f, 0x20E0A0}}},
          {"pistol", "pistol", 0xC03030, 300, Range(0, 15), {DumFlash}},
          {"Speargun", "Speargun", 0x30A0C0, 700, Range(0, 15), {{"dum flash", 0, 0, -20, 360, 4, 4, 4, 0.0f, 0xFFE080}}},
          {"disk", "hand", 0xD0D040, 300, Range(0, 15), {{"disk", 0, 0, -40, 120, 80, 10, 80, 0.0f, 0xF0F060}}},
          {"staff", "staff", 0xA07030, 400, Range(0, 15),
           {{"Staff ROOT", 0, 0, -40, 150, 20, 20, 20, 0.0f, 0xA07030},
            {"Staff R blade", 0, 400, -40, 150, 150, 15, 30, 0.0f, 0xE0E0E0},
            {"Staff L blade", 0, -400, -40, 150, 150, 15, 30, 0.0f, 0xE0E0E0}}},
      },
      VorrakMarks,
      {Shell},
  };
  return file;
}

const HudFile& OzrakFile() {
  static const HudFile file = {
      "ozrak_HUD",
      "kez_huds/ozrak_hud.lof",
      20,
      {
          {"claws", "claws", 0x30A030, 400, {0, 1, 2, 3, 4, 5, 9, 10},
           {{"claw L", 0, -260, 0, 0, 30, 30, 200, 0.1f, 0x50D050}}},
          {"tail", "tail", 0x206060, 900, {6, 7, 8, 11, 12}, {{"tail tip", 0, 0, 0, 480, 20, 20, 60, 0.0f, 0x40A0A0}}},
          {"eat", "eat", 0xB02020, 300, {13}, {{"jaw", 0, 0, 60, 100, 60, 20, 80, 0.2f, 0xE04040}}},
      },
      OzrakMarks,
      {Shell, {"claw", -1, 0, 0, 0, 30, 30, 120, 0.0f, 0x50D050}},
  };
  return file;
}

}  // namespace

bool Kit_WriteAlienHuds(const std::string& dir) { return WriteHudFile(dir, VorrakFile()) && WriteHudFile(dir, OzrakFile()); }
