/*
 * Builds keyframed section trees in memory from plain specs, and supplies the specs of two
 * ready-made rigs. The ModelTemplates constructor copies each spec into storage it owns and wires
 * raw pointers between the records, so those pointers live only as long as the object. One pass
 * makes templates, sequences and keyframes; a second links children once every template exists.
 * WalkingLegs and MarineSections return specs only, and PrepareMarine then fills in a tree already
 * built.
 */
#include "model_fixture.h"

#include <cmath>
#include <iterator>

namespace kez_test {

// A full turn is 4096 units, so angle * pi / 4096 is already the half angle a quaternion needs.
// For 256 (22.5 degrees) the half angle is 11.25 degrees, giving a cosine of 64277 and a sine of
// 12785 in 16.16. A negative angle flips only the sine.
void SetKeyRotation(HModelKeyframe* k, int axis, Angle angle) {
  const double half = angle * 3.14159265358979323846 / 4096.0;
  Quat q{(Fixed)std::lround(std::cos(half) * 65536), 0, 0, 0};
  Fixed s = (Fixed)std::lround(std::sin(half) * 65536);
  if (axis == 0) q.x = s;
  if (axis == 1) q.y = s;
  if (axis == 2) q.z = s;
  int16_t packed[4];
  Quat_PackToKeyframe(&q, packed);
  k->QX = packed[0], k->QY = packed[1], k->QZ = packed[2], k->QW = packed[3];
}

ModelTemplates::ModelTemplates(const std::vector<SectionSpec>& sections) {
  for (const SectionSpec& sec : sections) {
    auto t = std::make_unique<HModelSectionTemplate>();
    // SectionName points into the stored string, so names_ has to be a deque: a growing vector
    // would move short strings and leave the pointer dangling.
    names_.push_back(sec.name);
    t->SectionName = names_.back().data();
    t->ShapeIndex = sec.shapeIndex;
    t->Shape = sec.shape;
    t->Flags = sec.flags;
    t->Damage = sec.damage;
    sequences_.emplace_back();
    std::vector<HModelSequence>& seqs = sequences_.back();
    index_.emplace_back();
    for (const SeqSpec& ss : sec.sequences) {
      // Sized in full before any address is taken, because Next, index_ and the sequence all keep
      // pointers to these elements.
      keyframes_.emplace_back(ss.keys.size());
      std::vector<HModelKeyframe>& keys = keyframes_.back();
      index_.back().emplace_back();
      for (size_t i = 0; i < keys.size(); ++i) {
        HModelKeyframe& k = keys[i];
        const KeySpec& ks = ss.keys[i];
        HModel_PackKeyframeOffset(&k, &ks.position);
        SetKeyRotation(&k, ks.axis, ks.angle);
        k.Duration = ks.duration;
        k.FrameFlags = ks.frameFlags;
        k.Sound = ks.sound;
        if (ks.frameFlags || ks.sound) k.Flags |= KeyframeFlag_Events;
        // The keys form a ring; a single key is its own successor.
        k.Next = i + 1 < keys.size() ? &keys[i + 1] : &keys[0];
        if (i + 1 == keys.size()) k.Flags |= KeyframeFlag_Last;
        index_.back().back().push_back(&k);
      }
      seqs.push_back({HModel_SequenceKey(ss.type, ss.subtype), keys.empty() ? nullptr : &keys.front(),
                      keys.empty() ? nullptr : &keys.back(), ss.length});
    }
    t->NumSequences = (int32_t)seqs.size();
    // Taken only after the last push_back, which may move the array.
    t->Sequences = seqs.empty() ? nullptr : seqs.data();
    templates_.push_back(std::move(t));
  }
  for (size_t i = 0; i < sections.size(); ++i) {
    children_.emplace_back();
    for (size_t c = 0; c < sections.size(); ++c)
      if (sections[c].parent == (int)i) children_.back().push_back(templates_[c].get());
    // The list ends in null even for a section without children, so walkers need no count.
    children_.back().push_back(nullptr);
    templates_[i]->Children = children_.back().data();
  }
}

HModelKeyframe* ModelTemplates::keyframe(int section, int sequence, int key) { return index_[section][sequence][key]; }

std::vector<SectionSpec> WalkingLegs() {
  auto legs = [](Vector at, Angle swing) {
    // Two halves of 32768 fill the length of 65536. The one-key pose uses 0xFFFF, the most a
    // 16-bit duration can hold.
    return std::vector<SeqSpec>{{5, 0, 65536, {{at, 0, swing, 32768}, {at, 0, -swing, 32768}}},
                                {7, 0, 65536, {{at, 0, 0, 0xFFFF}}}};
  };
  return {
      {"pelvis", -1, legs({0, -1000, 0}, 0)},
      {"Lthigh", 0, legs({-200, 0, 0}, 256)},
      {"Lshin", 1, legs({0, 400, 0}, 0)},
      {"Rthigh", 0, legs({200, 0, 0}, 256)},
  };
}

const char* const MarineHierarchyName = "marine with assault rifle";
const char* const MarineFileName = "hnpcmarine";

std::vector<SectionSpec> MarineSections(const char* without) {
  struct Row {
    const char* name;
    int parent;
    Vector at;
  };
  static const Row rows[] = {
      {"pelvis", -1, {0, 0, 0}},      {"Lthigh", 0, {-85, 170, 0}},   {"Lshin", 1, {0, 230, 0}},
      {"Lfoot", 2, {0, 150, 40}},     {"Rthigh", 0, {85, 170, 0}},    {"Rshin", 4, {0, 230, 0}},
      {"Rfoot", 5, {0, 150, 40}},     {"chest", 0, {0, -240, 0}},     {"neck", 7, {0, -190, 0}},
      {"head", 8, {0, -120, 0}},      {"Lbicep", 7, {-220, -80, 0}},  {"Lforearm", 10, {0, 200, 0}},
      {"Lpalm", 11, {0, 150, 0}},     {"Rbicep", 7, {220, -80, 0}},   {"Rforearm", 13, {0, 200, 0}},
      {"Rpalm", 14, {0, 150, 0}},
  };
  std::vector<SectionSpec> out;
  // Maps a row of the table to its place in the output, -1 while left out. Without "Lthigh",
  // Rthigh moves from row 4 to place 1, and Rshin's parent becomes 1.
  std::vector<int> index(std::size(rows), -1);
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    if (without && std::string(r.name) == without) continue;
    // Parents stand before their children in the table, so one pass drops a whole subtree: leaving
    // out "chest" keeps seven sections.
    if (r.parent >= 0 && index[r.parent] < 0) continue;
    const Vector moved{r.at.x, r.at.y, r.at.z + 5};
    index[i] = (int)out.size();
    out.push_back({r.name,
                   r.parent < 0 ? -1 : index[r.parent],
                   {{7, 0, 65536, {{r.at, 0, 0, 0xFFFF}}},
                    {5, 0, 65536, {{r.at, 0, 64, 32768}, {moved, 0, -64, 32768}}}}});
  }
  return out;
}

void PrepareMarine(ModelTemplates& model) {
  HModel_PrepareTemplate(model.root(), MarineFileName);
  std::vector<HModelSectionTemplate*> stack{model.root()};
  while (!stack.empty()) {
    HModelSectionTemplate* t = stack.back();
    stack.pop_back();
    // The casts only fit the char* fields; these are string constants and must not be written or
    // freed through them.
    t->HierarchyName = const_cast<char*>(MarineHierarchyName);
    t->FileName = const_cast<char*>(MarineFileName);
    for (HModelSectionTemplate** c = t->Children; c && *c; ++c) stack.push_back(*c);
  }
}

}  // namespace kez_test
