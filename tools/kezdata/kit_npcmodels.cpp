// The NPC model files of the demo data (kez_huds/, one per NPC kind, with
// the sections their section damage rows name, a walk and a stand sequence
// each, and the sequences their species' death and attack rows name), the
// two weapon model files that go with them, and the placed machines the
// levels name (the drop ship and two hunter ships), plus the drop ship the
// temple places.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "chunkfile/animchunks.h"
#include "chunkfile/chunkfile.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/shapechunks.h"
#include "kezdata.h"
#include "kit_levelobjects.h"
#include "kit_models.h"
#include "npc/npc_sequences.h"

namespace {

// A body with a head, two arms and two legs (and a tail when named), the
// names in this order: root, chest, neck, head, left upper arm, forearm,
// hand, right upper arm, forearm, hand, left thigh, shin, foot, right
// thigh, shin, foot, tail. Up is -y; the creature's origin is under its
// feet, so the root stands as high above it as the legs reach below.
struct BipedNames {
  const char* name[17];
};

constexpr int BipedParts = 17;

struct Biped {
  KitSection sections[BipedParts];
  int count;
};

Biped MakeBiped(const BipedNames& n, int percent, uint32_t skin, uint32_t body) {
  auto s = [percent](int v) { return v * percent / 100; };
  // name index, parent, offset, half extents, walk swing, colour
  const KitSection plan[BipedParts] = {
      {n.name[0], -1, 0, 0, 0, s(140), s(70), s(90), 0.0f, body},
      {n.name[1], 0, 0, s(-230), 0, s(160), s(150), s(100), 0.1f, body},
      {n.name[2], 1, 0, s(-180), 0, s(40), s(40), s(40), 0.0f, skin},
      {n.name[3], 2, 0, s(-120), 0, s(85), s(95), s(95), 0.0f, skin},
      {n.name[4], 1, s(-210), s(-80), 0, s(45), s(100), s(45), -0.5f, body},
      {n.name[5], 4, 0, s(200), 0, s(40), s(100), s(40), -0.3f, body},
      {n.name[6], 5, 0, s(150), 0, s(35), s(50), s(35), 0.0f, skin},
      {n.name[7], 1, s(210), s(-80), 0, s(45), s(100), s(45), 0.5f, body},
      {n.name[8], 7, 0, s(200), 0, s(40), s(100), s(40), -0.3f, body},
      {n.name[9], 8, 0, s(150), 0, s(35), s(50), s(35), 0.0f, skin},
      {n.name[10], 0, s(-85), s(170), 0, s(55), s(120), s(60), 0.6f, body},
      {n.name[11], 10, 0, s(230), 0, s(45), s(120), s(50), -0.4f, body},
      {n.name[12], 11, 0, s(150), s(40), s(45), s(30), s(90), 0.2f, skin},
      {n.name[13], 0, s(85), s(170), 0, s(55), s(120), s(60), -0.6f, body},
      {n.name[14], 13, 0, s(230), 0, s(45), s(120), s(50), 0.4f, body},
      {n.name[15], 14, 0, s(150), s(40), s(45), s(30), s(90), -0.2f, skin},
      {n.name[16], 0, 0, s(40), s(-200), s(30), s(30), s(150), 0.3f, body},
  };
  Biped b{};
  b.count = n.name[16] ? BipedParts : BipedParts - 1;
  for (int i = 0; i < b.count; ++i) b.sections[i] = plan[i];
  // Thigh, shin and foot down to the sole: the root goes that far up.
  b.sections[0].y = -(plan[10].y + plan[11].y + plan[12].y + plan[12].hy);
  return b;
}

// Walk (W, WSub): a stride each way, the body bobbing up 40 at mid-stride
// and the left foot's landing a footstep (frame flag 1); stand (S, SSub):
// one pose.
template <int W, int S, int WSub = 0, int SSub = 0>
void WalkAndStand(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  ChunkKeyframe stride = Kit_Key(sec, sec.swing, 32768);
  if (sec.parent < 0) stride.y -= 40;
  if (std::strstr(sec.name, "foot") && sec.swing > 0) stride.flags = 1;
  Kit_AddSequence(seqs, W, WSub, "walk", 1000, {Kit_Key(sec, -sec.swing, 0), stride});
  Kit_AddSequence(seqs, S, SSub, "stand", 2000, {Kit_Key(sec, 0, 0)});
}

// The (type, subtype) pairs of rows, each once, in table order.
void AddPair(int type, int subtype, std::vector<std::pair<int, int>>& out) {
  const std::pair<int, int> p = {type, subtype};
  if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
}
template <class Row>
void AddPairs(const Row* table, std::vector<std::pair<int, int>>& out) {
  for (const Row* r = table; r->SequenceType >= 0; ++r) AddPair(r->SequenceType, r->SequenceSubtype, out);
}

// The species whose tables name sequences of their models.
enum class Species { OzrakFamily, Human, Vorrak, Mekrax };

void SpeciesTables(Species species, std::vector<std::pair<int, int>>& deaths, std::vector<std::pair<int, int>>& strikes) {
  switch (species) {
    case Species::OzrakFamily:
      AddPairs(OzrakDeathTable, deaths);
      AddPairs(OzrakAttackTable, strikes);
      AddPair(OzrakSpecialStrike.SequenceType, OzrakSpecialStrike.SequenceSubtype, strikes);
      break;
    case Species::Human: AddPairs(MarineDeathTable, deaths); break;
    case Species::Vorrak:
      AddPairs(VorrakDeathTable, deaths);
      AddPairs(VorrakBladeAttackTable, strikes);
      AddPairs(VorrakStaffAttackTable, strikes);
      break;
    case Species::Mekrax: AddPairs(MekraxDeathTable, deaths); break;
  }
}

// A walk and a stand, then every death and strike its species' rows name.
template <int W, int S, Species Sp, int WSub = 0, int SSub = 0>
void SpeciesSequences(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  WalkAndStand<W, S, WSub, SSub>(seqs, sec);
  std::vector<std::pair<int, int>> deaths, strikes;
  SpeciesTables(Sp, deaths, strikes);
  for (const auto& [type, subtype] : deaths) Kit_AddDeathSequence(seqs, sec, type, subtype);
  for (const auto& [type, subtype] : strikes) Kit_AddStrikeSequence(seqs, sec, type, subtype);
}

// The Ozrak family's moves beyond the walk (0, 0) and stand (2, 0): the
// jump (0, 3); the wall crawl (1, 0) and floor crawls (1, 13), (1, 14);
// taunts (2, 15), (2, 33..35) and crouched (3, 10); the dormant pose
// (2, 22) and the waking (2, 23); the hit reactions (2, 36/37) and
// crouched (3, 8/9); the crouch (3, 0).
void OzrakFamilySequences(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  SpeciesSequences<0, 2, Species::OzrakFamily>(seqs, sec);
  auto stride = [&](int type, int subtype, const char* name, int ms, float swing) {
    Kit_AddSequence(seqs, type, subtype, name, ms, {Kit_Key(sec, -swing, 0), Kit_Key(sec, swing, 32768)});
  };
  auto pose = [&](int type, int subtype, const char* name, float angle) {
    Kit_AddSequence(seqs, type, subtype, name, 1000, {Kit_Key(sec, angle, 0)});
  };
  stride(0, 3, "jump", 500, 0.8f * sec.swing);
  for (int crawl : {0, 13, 14}) stride(1, crawl, "crawl", 1000, 0.5f * sec.swing);
  for (int taunt : {15, 33, 34, 35}) stride(2, taunt, "taunt", 1500, 1.2f * sec.swing);
  stride(3, 10, "taunt", 1500, 0.6f * sec.swing);
  pose(2, 22, "dormant", sec.parent < 0 ? 0.6f : 0.8f * sec.swing);
  Kit_AddSequence(seqs, 2, 23, "wake", 1500,
                  {Kit_Key(sec, sec.parent < 0 ? 0.6f : 0.8f * sec.swing, 0), Kit_Key(sec, 0, 65535)});
  // The hit reactions play as deltas, added to the pose under them: turns
  // only, no offsets, or each section would be pushed out by its own.
  auto delta = [&](int type, int subtype, float swing) {
    ChunkKeyframe from = Kit_Key(sec, -swing, 0), to = Kit_Key(sec, swing, 32768);
    from.x = from.y = from.z = to.x = to.y = to.z = 0;
    Kit_AddSequence(seqs, type, subtype, "hit", 500, {from, to});
  };
  for (int hit : {36, 37}) delta(2, hit, hit == 36 ? 0.4f : -0.4f);
  for (int hit : {8, 9}) delta(3, hit, hit == 8 ? 0.4f : -0.4f);
  pose(3, 0, "crouch", sec.parent < 0 ? 0.4f : 0.6f * sec.swing);
  // What another player's Ozrak plays beyond these: the run (0, 2), the
  // attacks, the elevation deltas (2, 17) and (3, 6), the crouched moves.
  Kit_AddMissingSequences(seqs, sec,
                          {{0, 2}, {2, 2}, {2, 3}, {2, 17}, {2, 20}, {2, 21}, {2, 24}, {2, 25}, {2, 31}, {2, 32},
                           {3, 2}, {3, 3}, {3, 4}, {3, 6}});
}

// A machine's one sequence (type 0, subtype 0): its moving parts rock.
// Each rock to one side carries keyframe flag 1 (frame flags bit 1).
void Rocking(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  ChunkKeyframe rock = Kit_Key(sec, sec.swing, 21845);
  rock.flags = 2;
  Kit_AddSequence(seqs, 0, 0, "idle", 4000, {Kit_Key(sec, 0, 0), rock, Kit_Key(sec, -sec.swing, 43690)});
}

}  // namespace

void Kit_AddDeathSequence(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec, int type, int subtype) {
  // The body pitches back and sinks, the limbs go slack; the last keyframe
  // holds. A root standing on its legs above the origin comes down to lie
  // on the floor, its box's depth (mostly its z extent once pitched) above it.
  ChunkKeyframe fallen = Kit_Key(sec, sec.parent < 0 ? -1.3f : 0.5f * sec.swing, 65535);
  if (sec.parent < 0) fallen.y = sec.y < 0 ? -std::max(sec.hy, sec.hz) : fallen.y + 300;
  Kit_AddSequence(seqs, type, subtype, "death", 1500, {Kit_Key(sec, 0, 0), fallen});
}

void Kit_AddStrikeSequence(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec, int type, int subtype) {
  // Three blows, each a strike keyframe (frame flags bits 1, 2 and 3) on the
  // root, and the end of the combination (bit 0) on its last keyframe.
  ChunkKeyframe keys[5] = {Kit_Key(sec, 0, 0), Kit_Key(sec, sec.swing, 16384), Kit_Key(sec, -sec.swing, 32768),
                           Kit_Key(sec, sec.swing, 49152), Kit_Key(sec, 0, 65535)};
  if (sec.parent < 0) keys[1].flags = 2, keys[2].flags = 4, keys[3].flags = 8, keys[4].flags = 1;
  Kit_AddSequence(seqs, type, subtype, "strike", 1000, {keys[0], keys[1], keys[2], keys[3], keys[4]});
}

void Kit_AddMarineDeathSequences(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  std::vector<std::pair<int, int>> deaths, strikes;
  SpeciesTables(Species::Human, deaths, strikes);
  for (const auto& [type, subtype] : deaths) Kit_AddDeathSequence(seqs, sec, type, subtype);
}

void Kit_AddMissingSequences(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec,
                             const std::vector<std::pair<int, int>>& pairs) {
  List<Chunk*> present;
  seqs->ListChildren("OBANSEQC", present);
  std::vector<std::pair<int, int>> have;
  for (int i = 0; i < present.Count(); ++i)
    if (auto* h = static_cast<Object_Animation_Sequence_Chunk*>(present.At(i))->GetHeader())
      have.push_back({h->sequence_type, h->sub_sequence});
  for (const auto& [type, subtype] : pairs) {
    if (std::find(have.begin(), have.end(), std::pair<int, int>{type, subtype}) != have.end()) continue;
    have.push_back({type, subtype});
    // Each pose leans a little by its subtype, so that they look apart.
    const float lean = 0.02f * float(subtype % 8) * (sec.parent < 0 ? 1.0f : sec.swing);
    const bool moving = type == 0 || type == 1 || type == 5 || type == 6 || type == 11 || type == 12;
    if (moving)
      Kit_AddSequence(seqs, type, subtype, "move", 1000, {Kit_Key(sec, -sec.swing, 0), Kit_Key(sec, sec.swing, 32768)});
    else
      Kit_AddSequence(seqs, type, subtype, "pose", 1000, {Kit_Key(sec, lean, 0)});
  }
}

namespace {

struct BipedFile {
  BipedNames names;
  int percent;
  uint32_t skin, body;
  const char* fileName;
  const char* hierarchyName;
  const char* path;
  void (*sequences)(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec);
};

const BipedFile BipedFiles[] = {
    {{{"abdom", "chest", "neck", "head", "left bicep", "left forearm", "left palm", "right bicep", "right forearm",
       "right palm", "left thigh", "left shin", "left foot", "right thigh", "right shin", "right foot", "l00 tail"}},
     110, 0x303840, 0x202028, "HNPCozrak", "ozrak", "kez_huds/hnpcozrak.lof", OzrakFamilySequences},
    {{{"stomach", "chest", "neck", "head", "male left bicep", "male left forearm", "left palm", "male right bicep",
       "male right forearm", "right palm", "male left thigh", "male left shin", "male left foot", "male right thigh",
       "male right shin", "male right foot", nullptr}},
     100, 0xC0A080, 0x806040, "hnpc_civvie", "TEMPLATE", "kez_huds/hnpc_civvie.lof",
     SpeciesSequences<5, 7, Species::Human>},
    {{{"arse", "chest", "neck", "head", "left bicep", "left forearm", "left hand", "right bicep", "right forearm",
       "right hand", "left thigh", "left shin", "left foot", "right thigh", "right shin", "right foot", "tail base"}},
     130, 0x404850, 0x303038, "hnpcvorr_ozrak", "TEMPLATE", "kez_huds/hnpcvorr_ozrak.lof", OzrakFamilySequences},
    {{{"abdom", "chest", "neck", "head", "left bicep", "left forearm", "left palm", "right bicep", "right forearm",
       "right palm", "left thigh", "left shin", "left foot", "right thigh", "right shin", "right foot", "l00 tail"}},
     140, 0x383028, 0x282018, "hnpcwarden", "Template", "kez_huds/hnpcwarden.lof", OzrakFamilySequences},
};

// The Mekrax: a pelvis standing above the origin on its feet, a chest
// carrying the neck and head, two gun arms, the gun and sight dummies and
// the LED. Its head is turned a quarter about y so that its eye looks ahead
// along its own -x (the head's sight dummy is turned back to face ahead).
const KitSection MekraxSections[] = {
    {"pelvis kestrow", -1, 0, -850, 0, 210, 105, 135, 0.0f, 0x505860},
    {"chest", 0, 0, -345, 0, 240, 225, 150, 0.0f, 0x505860},
    {"neck", 1, 0, -270, 0, 60, 60, 60, 0.0f, 0x707070},
    {"head", 2, 0, -180, 0, 130, 140, 140, 0.0f, 0x707070},
    {"left bicep", 1, -315, -120, 0, 70, 150, 70, 0.0f, 0x505860},
    {"left forearm", 4, 0, 300, 0, 60, 150, 60, 0.0f, 0x505860},
    {"right bicep", 1, 315, -120, 0, 70, 150, 70, 0.0f, 0x505860},
    {"right forearm", 6, 0, 300, 0, 60, 150, 60, 0.0f, 0x505860},
    {"flash dummy A", 5, 0, 220, 120, 10, 10, 10, 0.0f, 0xff2020},
    {"flash dummy B", 7, 0, 220, 120, 10, 10, 10, 0.0f, 0xff2020},
    {"flash dummy C", 5, 0, 180, 90, 8, 8, 8, 0.0f, 0xff2020},
    {"flash dummy D", 7, 0, 180, 90, 8, 8, 8, 0.0f, 0xff2020},
    {"flash dummyZ", 3, 0, 0, 0, 8, 8, 8, 0.0f, 0xff2020},
    {"led", 1, 0, -120, 155, 30, 30, 10, 0.0f, 0x300000},
    {"left foot", 0, -130, 800, 60, 70, 45, 135, 0.3f, 0x707070},
    {"right foot", 0, 130, 800, 60, 70, 45, 135, -0.3f, 0x707070},
};

constexpr float QuarterTurn = 1.5707963f;

// The key of the section turned by yaw about y (after its walk swing about x).
ChunkKeyframe MekraxKey(const KitSection& sec, float swing, int32_t time) {
  ChunkKeyframe k = Kit_Key(sec, swing, time);
  const float yaw = std::strcmp(sec.name, "head") == 0 ? QuarterTurn
                    : std::strcmp(sec.name, "flash dummyZ") == 0 ? -QuarterTurn
                                                                : 0.0f;
  if (yaw != 0.0f) {
    k.qx = 0;
    k.qy = std::sin(yaw / 2);
    k.qw = std::cos(yaw / 2);
  }
  return k;
}

// The aiming deltas. A delta adds its offset and turn to the pose, so its
// keys carry no offset and only the section it moves turns: pans about y,
// tilts about x (positive turns toward +x and upward), each key the angle,
// in Angle units, that its timer stands for. The head pans at the neck and
// tilts at the head, an arm pans at the bicep and tilts at the forearm, so
// each tilt turns about its panned axis. No two keys are a quarter turn
// or more apart, so each slerp takes the short way.
struct MekraxAim {
  int subtype;
  const char* section;
  bool pan;
  std::vector<std::pair<int32_t, int32_t>> keys;  // timer, angle
};
const MekraxAim MekraxAims[] = {
    {3, "neck", true, {{0, 1024}, {32768, 0}, {65535, -1024}}},
    {4, "head", false, {{0, -512}, {65535, 512}}},
    {5, "left bicep", true, {{0, 910}, {32768, 0}, {65535, -626}}},
    {6, "left forearm", false, {{0, -1024}, {32768, 0}, {65535, 1024}}},
    {10, "right bicep", true, {{0, -910}, {32768, 0}, {65535, 626}}},
    {11, "right forearm", false, {{0, -1024}, {32768, 0}, {65535, 1024}}},
    {15, "chest", true, {{0, -1195}, {32768, 0}, {65535, 1195}}},
};

void MekraxDeltas(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  for (const MekraxAim& aim : MekraxAims) {
    std::vector<ChunkKeyframe> keys;
    for (auto [timer, angle] : aim.keys) {
      ChunkKeyframe k;
      k.time = timer;
      if (std::strcmp(sec.name, aim.section) == 0) {
        const float half = float(angle) * 3.14159265f / 4096.0f;
        (aim.pan ? k.qy : k.qx) = std::sin(half);
        k.qw = std::cos(half);
      }
      keys.push_back(k);
    }
    Kit_AddSequence(seqs, 21, aim.subtype, "aim", 1000, keys);
  }
}

void MekraxSequences(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  // The walk: a stride each way, the right foot's landing on keyframe flag
  // bit 2, the left's on bit 3 (footsteps).
  ChunkKeyframe start = MekraxKey(sec, -sec.swing, 0), stride = MekraxKey(sec, sec.swing, 32768);
  if (std::strcmp(sec.name, "right foot") == 0) start.flags = 4;
  if (std::strcmp(sec.name, "left foot") == 0) stride.flags = 8;
  Kit_AddSequence(seqs, 21, 18, "walk", 1600, {start, stride});
  // Power up and down, inactive, stand and the two turns, a pose each; the
  // deaths (0, 1, 14, 19 and 20) are its death table's own, which lay it
  // down: a pose of the same pair, found first, would leave it standing.
  for (int subtype : {8, 9, 12, 13, 16, 17}) {
    // Powered down it slumps forward.
    const float slump = subtype == 12 && sec.parent < 0 ? 0.3f : 0.0f;
    Kit_AddSequence(seqs, 21, subtype, "pose", 1000, {MekraxKey(sec, slump, 0)});
  }
  MekraxDeltas(seqs, sec);
  std::vector<std::pair<int, int>> deaths, strikes;
  SpeciesTables(Species::Mekrax, deaths, strikes);
  for (const auto& [type, subtype] : deaths) Kit_AddDeathSequence(seqs, sec, type, subtype);
}

// The LED shows one of two pictures, dark and lit: catalogue images 1 and
// 2, each the still of its own sequence of the texture animation on the
// LED's front face (the Mekrax picks the sequence by its frame number).
constexpr uint32_t LedDark = 0x300000, LedLit = 0xff3030;

int MekraxSectionImage(const KitSection& sec) { return std::strcmp(sec.name, "led") == 0 ? 1 : 0; }

bool MekraxFinish(File_Chunk* root, Chunk_With_Children* environment, const std::string& dir) {
  KitHudColourImages images;
  images.Number(LedDark);
  images.Number(LedLit);
  Kit_AddLevelBitmapCatalogue(environment, images.Names(), images.Flags());
  int section = 0;
  while (std::strcmp(MekraxSections[section].name, "led") != 0) ++section;
  Shape_Chunk* led = Kit_SectionShapeOf(root, section);
  if (!led) return false;
  Kit_AnimateFace(led, KitFrontFace, {{1}, {2}}, false);
  return images.Write(dir);
}

// The clutcher: a body with a tail and a hand of fingers each side. The
// body hangs 300 behind the model's origin (-z): held on the player's face
// the origin rides 300 above the eye with the model's -z turned down, which
// puts the body over the middle of the view.
const KitSection ClutcherSections[] = {
    {"body", -1, 0, -150, -300, 120, 60, 120, 0.0f, 0x605040},
    {"l00 tail", 0, 0, 0, 160, 30, 30, 60, 0.5f, 0x504030},
    {"l01 tail", 1, 0, 0, 120, 25, 25, 60, -0.5f, 0x504030},
    {"left a1 finger", 0, -140, 40, -80, 15, 60, 15, 0.6f, 0x706050},
    {"right a1 finger", 0, 140, 40, -80, 15, 60, 15, -0.6f, 0x706050},
};

// The clutcher's moves, all of type 4 at their lengths in ms: wait (0),
// run (1, a skitter), die (2), the leap's wind-up (3), hold on (4), the
// other death (5) and the dormant curl (6).
void ClutcherSequences(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec) {
  auto stride = [&](int subtype, const char* name, int ms, float swing) {
    Kit_AddSequence(seqs, 4, subtype, name, ms, {Kit_Key(sec, -swing, 0), Kit_Key(sec, swing, 32768)});
  };
  auto pose = [&](int subtype, const char* name, int ms, float angle) {
    Kit_AddSequence(seqs, 4, subtype, name, ms, {Kit_Key(sec, angle, 0)});
  };
  pose(0, "wait", 1000, 0.0f);
  stride(1, "run", 667, sec.swing);
  pose(2, "die", 500, sec.parent < 0 ? 1.2f : 1.0f);
  pose(3, "windup", 1000, sec.parent < 0 ? -0.4f : 0.8f * sec.swing);
  stride(4, "hold", 1000, 0.4f * sec.swing);
  pose(5, "die", 500, sec.parent < 0 ? -1.2f : -1.0f);
  pose(6, "dormant", 2000, sec.parent < 0 ? 0.3f : 1.2f * sec.swing);
}

// The placed machines: a hull with two wings and a ramp or a turret.
const KitSection DropshipSections[] = {
    {"hull", -1, 0, 0, 0, 600, 250, 1400, 0.0f, 0x606870},
    {"left wing", 0, -900, 0, 200, 300, 40, 400, 0.15f, 0x505860},
    {"right wing", 0, 900, 0, 200, 300, 40, 400, -0.15f, 0x505860},
    {"ramp", 0, 0, 250, 1400, 500, 20, 300, 0.5f, 0x404850},
};
const KitSection HuntershipSections[] = {
    {"hull", -1, 0, 0, 0, 500, 300, 1200, 0.0f, 0x302828},
    {"left fin", 0, -700, -200, 600, 200, 250, 300, 0.2f, 0x402828},
    {"right fin", 0, 700, -200, 600, 200, 250, 300, -0.2f, 0x402828},
    {"turret", 0, 0, -350, -600, 150, 80, 150, 0.6f, 0x503030},
};
const KitSection SkiffSections[] = {
    {"hull", -1, 0, 0, 0, 300, 150, 700, 0.0f, 0x383030},
    {"left fin", 0, -400, -100, 300, 120, 150, 200, 0.3f, 0x483030},
    {"right fin", 0, 400, -100, 300, 120, 150, 200, -0.3f, 0x483030},
};

template <size_t N>
constexpr int Count(const KitSection (&)[N]) {
  return int(N);
}

const KitModel OtherModels[] = {
    {MekraxSections, Count(MekraxSections), "hnpc_mekrax", "mekrbasic", "kez_huds/hnpc_mekrax.lof", MekraxSequences,
     nullptr, nullptr, nullptr, MekraxSectionImage, MekraxFinish},
    {ClutcherSections, Count(ClutcherSections), "hnpcclutcher", "Template", "kez_huds/hnpcclutcher.lof",
     ClutcherSequences},
    KitSentryModel,
    KitDiscModel,
    KitSkeeterDiscModel,
    {DropshipSections, Count(DropshipSections), "dropship", "dropship", "kez_huds/dropship.lof", Rocking},
    {HuntershipSections, Count(HuntershipSections), "huntership", "huntership", "kez_huds/huntership.lof", Rocking},
    {SkiffSections, Count(SkiffSections), "hunterskiff", "hunterskiff", "kez_huds/hunterskiff.lof", Rocking},
};

void Name8(char out[8], const char* name) {
  std::memset(out, 0, 8);
  std::memcpy(out, name, strnlen(name, 8));
}

}  // namespace

bool Kit_WriteNpcModels(const std::string& dir) {
  for (const BipedFile& f : BipedFiles) {
    const Biped body = MakeBiped(f.names, f.percent, f.skin, f.body);
    std::vector<KitSection> sections(body.sections, body.sections + body.count);
    KitModel model{body.sections, body.count, f.fileName, f.hierarchyName, f.path, f.sequences};
    Kit_ArmHumanModel(&model, &sections);
    if (!Kit_WriteHierarchyModel(dir, model)) return false;
  }
  for (const KitModel& model : OtherModels)
    if (!Kit_WriteHierarchyModel(dir, model)) return false;
  return Kit_WriteQueenModel(dir) && Kit_WriteVorrakModel(dir);
}

void Kit_AddPlacedDropship(Chunk_With_Children* specialObjects, const ChunkVector& at) {
  auto* placed = new Placed_Hierarchy_Chunk(specialObjects);
  auto* data = new Placed_Hierarchy_Data_Chunk(placed);
  data->name = "dropship";
  data->model_index = 0;
  data->location[0] = at.x;
  data->location[1] = at.y;
  data->location[2] = at.z;
  data->orientation[3] = 1.0f;
  Name8(data->ID, "dship001");
  auto* idle = new Placed_Hierarchy_Sequence_Chunk(placed);
  idle->index = 0;
  idle->time_ms = 4000;
  idle->flags = 1 | Placed_Hierarchy_Sequence_Chunk::StartingSequence;
}
