#pragma once
// Hierarchical model files of the demo data: each section a box-shaped
// shape with the placed object that names it, nested as the hierarchy's
// sections, with the keyframe sequences each model's table makes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "chunkfile/hierchunks.h"

class File_Chunk;
class Shape_Chunk;

struct KitSection {
  const char* name;
  int parent;           // index into the table, -1 for the root
  int x, y, z;          // offset from the parent section
  int hx, hy, hz;       // half extents of the section's box
  float swing;          // rotation about x in the walk sequence, radians
  uint32_t colour = 0x808080;
};

// A model file: its sections (the root first) and how each section's
// sequences are made.
struct KitModel {
  const KitSection* sections;
  int count;
  const char* fileName;       // the LOFFNAME the file gives itself
  const char* hierarchyName;
  const char* path;           // under the data directory
  void (*addSequences)(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec);
  // An alternate shape set (number 1, in collection 1) whose shape, a
  // placed object of its own, replaces this section's; none when null.
  const char* replacedSection = nullptr;
  const KitSection* replacement = nullptr;
  // A second hierarchy of the same sections and sequences under this name
  // (the species' template a corpse's death row may name); none when null.
  const char* templateHierarchy = nullptr;
  // The image of the file's catalogue a section's faces are textured with,
  // 0 for none (every section untextured when null).
  int (*sectionImage)(const KitSection& sec) = nullptr;
  // Last touches before the file is written (its catalogue, texture
  // animations, the pictures they name); the section shapes are the root's
  // shapes in section order. A false answer fails the file.
  bool (*finish)(File_Chunk* root, Chunk_With_Children* environment, const std::string& dir) = nullptr;
};

// Sequences of an NPC's section: a death (two keyframes, the last held) and
// a strike (five keyframes, strikes on keyframe flags bits 1, 2 and 3 of the
// root, the end of the combination on bit 0 of its last). The marine's
// deaths are those its death table names.
void Kit_AddDeathSequence(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec, int type, int subtype);
void Kit_AddStrikeSequence(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec, int type, int subtype);
void Kit_AddMarineDeathSequences(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec);
// The pairs the section's sequences lack, for the code tables of the other
// players' figures: a stride for the moving types (running, crawling),
// else one pose.
void Kit_AddMissingSequences(Object_Animation_Sequences_Chunk* seqs, const KitSection& sec,
                             const std::vector<std::pair<int, int>>& pairs);

// A keyframe of the section turned by angle (radians) about x at time.
ChunkKeyframe Kit_Key(const KitSection& sec, float angle, int32_t time);
void Kit_AddSequence(Object_Animation_Sequences_Chunk* seqs, int32_t type, int32_t subtype, const char* name,
                     int32_t ms, const std::vector<ChunkKeyframe>& keys);
// The pieces of a model file, for files of several hierarchies: a chunk of
// raw bytes, a section's box shape and the placed object naming it, and the
// model's sections nested under parent from its root.
std::string Kit_RawChunk(const char* id, const std::string& payload);
// With an image number the faces are textured (lit per vertex) with that
// image of the file's catalogue, KitHudImageTexels square; 0 leaves them
// untextured in the section's colour.
std::string Kit_SectionShape(const KitSection& sec, int fileId, int image = 0);
std::string Kit_SectionObject(const KitSection& sec, int index, int shapeFileId);
void Kit_AddSectionTree(Chunk_With_Children* parent, const KitModel& model);
// The sections of a weapon held in view: its body (the root, half a body
// wide) ahead of the camera, the camera root behind and above it, then the
// given sections (a parent below 0 hangs from the body).
constexpr int KitHudHalfBody = 45;
std::vector<KitSection> Kit_HudWeaponSections(const char* root, uint32_t colour, int bodyLength,
                                              const std::vector<KitSection>& parts);
// The weapons' colour images (kit_hud_colours.cpp): Number gives a colour's
// number in the file's catalogue, Names and Flags the catalogue's entries,
// Write the pictures.
constexpr int KitHudImageTexels = 8;
class KitHudColourImages {
 public:
  int Number(uint32_t colour);
  std::vector<std::string> Names() const;
  std::vector<int32_t> Flags() const;
  bool Write(const std::string& dir) const;

 private:
  std::vector<uint32_t> colours;
};
// The shape of the model's section number section, among the root's shapes
// (in section order); null when there is none.
Shape_Chunk* Kit_SectionShapeOf(File_Chunk* root, int section);
// The box face looking along +z (the model's front) of a section's shape.
constexpr int KitFrontFace = 1;
// A texture animation on one face of the shape: each sequence's frames the
// pictures (of the file's catalogue) it names, each covering the whole face,
// no closing copy of the first; running at no speed unless held still.
void Kit_AnimateFace(Shape_Chunk* shape, int face, const std::vector<std::vector<int32_t>>& sequences, bool held);
// Writes the model file (packed) under the data directory.
bool Kit_WriteHierarchyModel(const std::string& dir, const KitModel& model);
// Arms a human model file (hnpcmarine, hnpc_civvie; others are left as
// they are): the weapons' sections join the shapes, the plain body becomes
// the file's template hierarchy and the armed hierarchies follow it. The
// sections stay the caller's until the file is written.
void Kit_ArmHumanModel(KitModel* model, std::vector<KitSection>* sections);

// The thrown discs (kit_projectiles.cpp).
extern const KitModel KitDiscModel;
extern const KitModel KitSkeeterDiscModel;
// The sentry gun's "gun" model (kit_plift_sentry.cpp).
extern const KitModel KitSentryModel;
