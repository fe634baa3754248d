#pragma once
// Hierarchical models built in memory for the model tests: a template tree
// of named sections, each with its sequences of keyframes, linked as the
// level loader links them (the last keyframe flagged and pointing back to
// the first). The fixture owns every record it hands out.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kez/hmodel.h"

namespace kez_test {

struct KeySpec {
  Vector position{0, 0, 0};
  // A rotation of angle (Angle units) about axis (0 x, 1 y, 2 z).
  int axis = 0;
  Angle angle = 0;
  uint16_t duration = 0;
  uint32_t frameFlags = 0;
  HModelKeyframeSound* sound = nullptr;
};

struct SeqSpec {
  int type = 0, subtype = 0;
  Fixed length = 65536;
  std::vector<KeySpec> keys;
};

struct SectionSpec {
  std::string name;
  int parent = -1;  // index of an earlier section, -1 for the root
  std::vector<SeqSpec> sequences;
  shapeheader* shape = nullptr;
  int shapeIndex = -1;
  uint32_t flags = 0;
  HModelDamage damage{10, 5, 0, 1};
};

class ModelTemplates {
 public:
  explicit ModelTemplates(const std::vector<SectionSpec>& sections);
  HModelSectionTemplate* root() { return templates_[0].get(); }
  HModelSectionTemplate* section(int i) { return templates_[i].get(); }
  HModelKeyframe* keyframe(int section, int sequence, int key);

 private:
  std::vector<std::unique_ptr<HModelSectionTemplate>> templates_;
  std::deque<std::vector<HModelSectionTemplate*>> children_;
  std::deque<std::vector<HModelSequence>> sequences_;
  std::deque<std::vector<HModelKeyframe>> keyframes_;
  std::deque<std::string> names_;
  std::vector<std::vector<std::vector<HModelKeyframe*>>> index_;
};

// A keyframe quaternion as stored: half the unit quaternion of the rotation.
void SetKeyRotation(HModelKeyframe* k, int axis, Angle angle);

// A plain walk: a root "pelvis" with "Lthigh" -> "Lshin" and "Rthigh"
// below, with sequence (5, 0) of two keyframes (halves of the timer) whose
// thighs swing by 256 about x and back, and (7, 0) of one keyframe.
std::vector<SectionSpec> WalkingLegs();

// The kit marine's sixteen sections (names and parents as the kit writes
// them), each with a standing pose (7, 0) and a run (5, 0) of two
// keyframes at different offsets; without the named section and its
// subtree when one is given.
std::vector<SectionSpec> MarineSections(const char* without = nullptr);
// Ids, flags and damage of the marine's rows of the section damage table,
// and the hierarchy and file names a save refers to.
void PrepareMarine(ModelTemplates& model);
extern const char* const MarineHierarchyName;
extern const char* const MarineFileName;

// A model controller attached to the templates, released when destroyed.
struct AttachedModel {
  explicit AttachedModel(HModelSectionTemplate* root) { HModel_Attach(&controller, root); }
  ~AttachedModel() { HModel_Release(&controller); }
  HModelSection* Section(const char* name) { return HModel_FindSectionByName(controller.SectionRoot, name); }
  HModelController controller{};
};

}  // namespace kez_test
