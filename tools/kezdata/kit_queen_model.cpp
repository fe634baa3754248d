// The queen's model file (kez_huds/queen.lof, hierarchy "Template"): a
// giant body with a tail and a chain of fingers on each hand (the one that
// holds what she carries among them), and her sequences: stands and
// closing steps on either foot (15, 17), taunts and hisses (16, 18), her
// swipes and hit reactions as deltas (17, 5..10) and her moves (19). Her
// walks mark each footfall on a keyframe: bit 0 the left foot, bit 1 the
// right. Walk lengths are long: her walking states scale them down.
#include <string>
#include <vector>

#include "chunkfile/hierchunks.h"
#include "kezdata.h"
#include "kit_models.h"

namespace {

constexpr uint32_t Skin = 0x282830, Body = 0x181820;

// name, parent, offset, half extents, walk swing, colour. Up is -y.
const KitSection QueenBody[] = {
    {"pelvis", -1, 0, -1250, 0, 310, 150, 200, 0.0f, Body},  // her feet on the floor
    {"chest", 0, 0, -500, 0, 350, 330, 220, 0.1f, Body},
    {"neck", 1, 0, -400, 0, 90, 90, 90, 0.0f, Skin},
    {"face", 2, 0, -260, 100, 190, 210, 360, 0.0f, Skin},
    {"left bicep", 1, -460, -180, 0, 100, 220, 100, -0.5f, Body},
    {"left fore arm", 4, 0, 440, 0, 90, 220, 90, -0.3f, Body},
    {"left hand", 5, 0, 330, 0, 80, 110, 80, 0.0f, Skin},
    {"right bicep", 1, 460, -180, 0, 100, 220, 100, 0.5f, Body},
    {"right fore arm", 7, 0, 440, 0, 90, 220, 90, -0.3f, Body},
    {"right hand", 8, 0, 330, 0, 80, 110, 80, 0.0f, Skin},
    {"left thigh", 0, -190, 370, 0, 120, 260, 130, 0.6f, Body},
    {"left shin", 10, 0, 500, 0, 100, 260, 110, -0.4f, Body},
    {"left foot", 11, 0, 330, 90, 100, 70, 200, 0.2f, Skin},
    {"right thigh", 0, 190, 370, 0, 120, 260, 130, -0.6f, Body},
    {"right shin", 13, 0, 500, 0, 100, 260, 110, 0.4f, Body},
    {"right foot", 14, 0, 330, 90, 100, 70, 200, -0.2f, Skin},
    {"l00 tail", 0, 0, 90, -440, 70, 70, 330, 0.3f, Body},
};
constexpr int BodyParts = int(sizeof QueenBody / sizeof QueenBody[0]);
constexpr int LeftHand = 6, RightHand = 9;

// Each hand's six finger joints, one below the other.
std::vector<KitSection> QueenSections() {
  std::vector<KitSection> s(QueenBody, QueenBody + BodyParts);
  static const char* const right[6] = {"r fing", "rr fing", "rrr fing", "rrrr fing", "rrrrr fing", "rrrrrr fing"};
  static const char* const left[6] = {"l fing", "ll fing", "lll fing", "llll fing", "lllll fing", "llllll fing"};
  for (int side = 0; side < 2; ++side) {
    int parent = side == 0 ? RightHand : LeftHand;
    for (int k = 0; k < 6; ++k) {
      s.push_back({(side == 0 ? right : left)[k], parent, 0, k == 0 ? 120 : 60, 0, 25, 30, 25, 0.1f, Skin});
      parent = int(s.size()) - 1;
    }
  }
  return s;
}

// A walk of two strides: the right foot lands at its start, the left half way.
void Walk(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec, int type, int subtype, int ms) {
  ChunkKeyframe right = Kit_Key(sec, sec.swing, 0), left = Kit_Key(sec, -sec.swing, 32768);
  if (sec.parent < 0) right.flags = 2, left.flags = 1;
  Kit_AddSequence(seqs, type, subtype, "walk", ms, {right, left});
}

void Pose(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec, int type, int subtype, int ms, float lean) {
  Kit_AddSequence(seqs, type, subtype, "pose", ms, {Kit_Key(sec, 0, 0), Kit_Key(sec, lean * sec.swing, 32768)});
}

void QueenSequences(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  for (int type : {15, 17}) {
    Pose(seqs, sec, type, 0, 2000, 0.05f);
    Walk(seqs, sec, type, 1, 5000);
  }
  for (int type : {16, 18}) {
    Pose(seqs, sec, type, 0, 1500, 0.3f);   // hiss
    Pose(seqs, sec, type, 1, 2000, 0.6f);   // taunt
  }
  for (int subtype : {5, 6, 7, 8, 9, 10}) Kit_AddStrikeSequence(seqs, sec, 17, subtype);
  Kit_AddDeathSequence(seqs, sec, 19, 1);
  Pose(seqs, sec, 19, 3, 1200, 1.0f);  // butt
  Walk(seqs, sec, 19, 4, 20000);       // butt charge
  Walk(seqs, sec, 19, 5, 10000);       // come to point
  Walk(seqs, sec, 19, 7, 16000);       // charge, swiping
  Walk(seqs, sec, 19, 16, 16000);      // charge
  Pose(seqs, sec, 19, 17, 1500, -0.8f);  // stunned
  Pose(seqs, sec, 19, 18, 4000, 0.7f);   // climbing out
}

}  // namespace

bool Kit_WriteQueenModel(const std::string& dir) {
  static const std::vector<KitSection> sections = QueenSections();
  const KitModel model{sections.data(), int(sections.size()), "queen", "Template", "kez_huds/queen.lof",
                       QueenSequences};
  return Kit_WriteHierarchyModel(dir, model);
}
