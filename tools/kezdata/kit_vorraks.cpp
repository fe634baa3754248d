// The Vorrak's model file, kez_huds/hnpcvorrak.lof ("hnpcvorrak"): the
// bare body "Template" and one hierarchy per weapon it carries, each the
// body with the weapon's parts, every one with the sequences the Vorrak
// plays: walk and run, crouched walk, stand, the aiming delta, drawing and
// holstering, hits, taunt, deaths, strikes and the self-destruct's arming.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chunkfile/chunk_registry.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/hierchunks.h"
#include "kezdata.h"
#include "kit_models.h"
#include "npc/npc_sequences.h"

namespace {

constexpr uint32_t Skin = 0x90A070, Hide = 0x405030;

// The body; "R shoulder" carries the right arm and the shoulder cannon.
const std::vector<KitSection> Body = {
    {"Pelvis", -1, 0, 0, 0, 168, 84, 108, 0.0f, Hide},
    {"chest", 0, 0, -276, 0, 192, 180, 120, 0.1f, Hide},
    {"neck", 1, 0, -216, 0, 48, 48, 48, 0.0f, Skin},
    {"head", 2, 0, -144, 0, 102, 114, 114, 0.0f, Skin},
    {"L bicep", 1, -252, -96, 0, 54, 120, 54, -0.5f, Hide},
    {"L forearm", 4, 0, 240, 0, 48, 120, 48, -0.3f, Hide},
    {"L hand palm", 5, 0, 180, 0, 42, 60, 42, 0.0f, Skin},
    {"R shoulder", 1, 252, -96, 0, 40, 40, 40, 0.0f, Hide},
    {"R bicep", 7, 0, 0, 0, 54, 120, 54, 0.5f, Hide},
    {"R forearm", 8, 0, 240, 0, 48, 120, 48, -0.3f, Hide},
    {"R hand palm", 9, 0, 180, 0, 42, 60, 42, 0.0f, Skin},
    {"L thi", 0, -102, 204, 0, 66, 144, 72, 0.6f, Hide},
    {"L shin", 11, 0, 276, 0, 54, 144, 60, -0.4f, Hide},
    {"L foot", 12, 0, 180, 48, 54, 36, 108, 0.2f, Skin},
    {"R thi", 0, 102, 204, 0, 66, 144, 72, -0.6f, Hide},
    {"R shin", 14, 0, 276, 0, 54, 144, 60, 0.4f, Hide},
    {"R foot", 15, 0, 180, 48, 54, 36, 108, -0.2f, Skin},
};
constexpr int RShoulder = 7, RForearm = 9, RPalm = 10;

// One hierarchy: its parts (parents below the body's count index the
// body, higher ones the parts before them) and the section its aim tilts.
struct Carried {
  const char* hierarchy;
  std::vector<KitSection> parts;
  const char* aims;
};

const int B = int(Body.size());

const std::vector<Carried>& Hierarchies() {
  static const std::vector<Carried> all = {
      {"Template", {}, "R shoulder"},
      {"vorr + pistol",
       {{"pistol", RPalm, 0, 80, 60, 20, 20, 80, 0.0f, 0xC03030}, {"dum flash", B, 0, 0, 100, 4, 4, 4, 0.0f, 0xFFE080}},
       "R shoulder"},
      {"vorr with wristblade", {{"wristblade", RForearm, 0, 120, 60, 8, 30, 90, 0.0f, 0xE0E0F0}}, "R shoulder"},
      {"vorr with Ion Cannon",
       {{"Ion cannon", RShoulder, 0, -90, 0, 40, 40, 120, 0.0f, 0x8080FF},
        {"dum flash", B, 0, 0, 160, 4, 4, 4, 0.0f, 0xFFE080}},
       "Ion cannon"},
      {"vorr with staff", {{"staff", RPalm, 0, 60, 0, 15, 15, 400, 0.0f, 0xA07030}}, "R shoulder"},
      {"healkit", {{"P cannon box", RPalm, 0, 60, 40, 40, 30, 40, 0.0f, 0x20E0A0}}, "R shoulder"},
      {"Speargun",
       {{"staff gun root", RPalm, 0, 60, 60, 15, 15, 150, 0.0f, 0x30A0C0},
        {"dum flash", B, 0, 0, 200, 4, 4, 4, 0.0f, 0xFFE080}},
       "R shoulder"},
      // Another player's Vorrak holding its disc: the disc shows in its hand.
      {"vorr with disk", {{"disk", RPalm, 0, 70, 60, 90, 10, 90, 0.0f, 0xD0D0E0}}, "R shoulder"},
  };
  return all;
}

std::vector<KitSection> Sections(const Carried& c) {
  std::vector<KitSection> out = Body;
  out.insert(out.end(), c.parts.begin(), c.parts.end());
  return out;
}

const Carried* Current;

// Every (type, subtype) the Vorrak plays, each once.
std::vector<std::pair<int, int>> Pairs() {
  // (11, 3), (12, 3), (13, 2) and (14, 4): another player's figure
  // running, crouched running, standing fire and aiming crouched.
  std::vector<std::pair<int, int>> out = {{0, 0}, {11, 0}, {11, 3}, {11, 8}, {12, 0}, {12, 3}, {13, 0}, {13, 1}, {13, 2}, {14, 4}};
  for (int sub = 3; sub <= 27; ++sub) out.push_back({13, sub});
  for (int sub : {0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 18}) out.push_back({14, sub});
  for (const DeathSequence* r = VorrakDeathTable; r->SequenceType >= 0; ++r)
    if (std::find(out.begin(), out.end(), std::pair{r->SequenceType, r->SequenceSubtype}) == out.end())
      out.push_back({r->SequenceType, r->SequenceSubtype});
  return out;
}

bool IsStrike(int type, int subtype) {
  for (const AttackSequence* table : {VorrakBladeAttackTable, VorrakStaffAttackTable})
    for (const AttackSequence* r = table; r->SequenceType >= 0; ++r)
      if (r->SequenceType == type && r->SequenceSubtype == subtype) return true;
  return false;
}

bool IsDeath(int type, int subtype) {
  for (const DeathSequence* r = VorrakDeathTable; r->SequenceType >= 0; ++r)
    if (r->SequenceType == type && r->SequenceSubtype == subtype) return true;
  return false;
}

void VorrakSequences(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  const bool root = sec.parent < 0;
  auto stride = [&](int type, int subtype, const char* name, int ms, float swing) {
    Kit_AddSequence(seqs, type, subtype, name, ms, {Kit_Key(sec, -swing, 0), Kit_Key(sec, swing, 32768)});
  };
  auto pose = [&](int type, int subtype, const char* name, float angle) {
    Kit_AddSequence(seqs, type, subtype, name, 1000, {Kit_Key(sec, angle, 0)});
  };
  for (const auto& [type, subtype] : Pairs()) {
    if (IsStrike(type, subtype)) {
      Kit_AddStrikeSequence(seqs, sec, type, subtype);
    } else if (IsDeath(type, subtype)) {
      Kit_AddDeathSequence(seqs, sec, type, subtype);
    } else if (type == 11 || type == 12) {
      stride(type, subtype, subtype == 8 ? "walk" : "run", subtype == 8 ? 2000 : 1000,
             type == 12 ? 0.5f * sec.swing : sec.swing);
    } else if ((type == 13 || type == 14) && subtype == 4) {
      // The aim: the aiming section from up (timer 0) through level to down.
      const float reach = std::string(sec.name) == Current->aims ? 0.8f : 0.0f;
      Kit_AddSequence(seqs, type, 4, "elevation", 1000, {Kit_Key(sec, -reach, 0), Kit_Key(sec, reach, 65535)});
    } else if (type == 14 && subtype == 17) {
      // Arming the device: its end (keyframe flag bit 0 on the root) starts the countdown.
      ChunkKeyframe end = Kit_Key(sec, 0.3f * sec.swing, 65535);
      if (root) end.flags = 1;
      Kit_AddSequence(seqs, 14, 17, "arm", 1500, {Kit_Key(sec, 0, 0), end});
    } else if ((type == 13 && (subtype == 5 || subtype == 22 || (subtype >= 6 && subtype <= 13))) ||
               (type == 14 && subtype >= 5 && subtype <= 13)) {
      stride(type, subtype, subtype == 5 ? "draw" : subtype == 22 ? "taunt" : "hit", subtype == 22 ? 1500 : 500,
             0.4f * (sec.swing ? sec.swing : 0.2f));
    } else {
      pose(type, subtype, type == 14 ? "crouch" : "stand", type == 14 && root ? 0.4f : 0.0f);
    }
  }
}

}  // namespace

bool Kit_WriteVorrakModel(const std::string& dir) {
  RegisterAllChunkCreators();
  std::string body;
  std::set<std::string> written;
  int index = 0;
  for (const Carried& c : Hierarchies())
    for (const KitSection& sec : Sections(c)) {
      if (!written.insert(sec.name).second) continue;
      body += Kit_SectionShape(sec, index, 0) + Kit_SectionObject(sec, index, index);
      ++index;
    }
  std::string image = Kit_RawChunk("ULVINFF2", body);
  auto root = std::make_unique<File_Chunk>(image.data(), image.size());
  if (root->error_code != 0) return false;
  auto* env = new Environment_Data_Chunk(root.get());
  new Environment_Data_Header_Chunk(env);
  (new LOF_Name_Chunk(env))->name = "hnpcvorrak";
  for (const Carried& c : Hierarchies()) {
    Current = &c;
    const std::vector<KitSection> sections = Sections(c);
    const KitModel model = {sections.data(), int(sections.size()), "hnpcvorrak", c.hierarchy,
                            "kez_huds/hnpcvorrak.lof", VorrakSequences};
    auto* hierarchy = new Object_Hierarchy_Chunk(root.get());
    (new Object_Hierarchy_Name_Chunk(hierarchy))->hierarchy_name = c.hierarchy;
    Kit_AddSectionTree(hierarchy, model);
  }
  const std::string path = dir + "/kez_huds/hnpcvorrak.lof";
  if (!Kit_WriteFile(path, "", 0) || !root->WritePackedFile(path.c_str())) {
    std::fprintf(stderr, "kezdata: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}
