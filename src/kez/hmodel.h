#pragma once
// Hierarchical models: the loaded templates, sequences and keyframes, and
// the live controller and section tree of one model instance.
#include <cstddef>
#include <cstdint>

#include "engine/decals.h"
#include "kez/gamesound.h"
#include "win95/fixed.h"

struct HModelDelta;
struct HModelSection;
struct HModelSectionTemplate;
struct ShapeAnimControl;
struct TxAnimBlock;
struct shapeheader;

// HModelController flags.
enum : uint32_t {
  HModelFlag_Playing = 0x1,
  HModelFlag_Backwards = 0x2,
  HModelFlag_Looped = 0x4,
  HModelFlag_Tweening = 0x8,
  HModelFlag_TweenFinished = 0x10,
  HModelFlag_LoopAfterTween = 0x20,
  HModelFlag_StopAfterTween = 0x40,
  HModelFlag_TweenWithDeltas = 0x80,
  HModelFlag_NoBleeding = 0x100,
  HModelFlag_RootTimerZero = 0x200,
  HModelFlag_RootOffsetZero = 0x400,
  HModelFlag_RootIdentity = 0x800,
  HModelFlag_NoKeyframeSounds = 0x1000,
};

// The playback state of one model, embedded in the object that owns it.
struct HModelController {
  Fixed SequenceLength;  // seconds
  Fixed SequenceSpeed;   // 65536 / length
  int32_t SequenceType;
  int32_t SequenceSubtype;
  int32_t Timer;       // 0..0xFFFF; 0x10000 a tween that has run its course
  int32_t FrameStamp;  // frame counter of the last positioning pass
  int32_t DrawStamp;   // frame counter of the last pass that drew a section
  Vector LastPosition;
  uint32_t KeyframeFlags;
  HModelDelta* Deltas;
  HModelSectionTemplate* TemplateRoot;
  HModelSection* SectionRoot;
  int32_t AfterTweenType;
  int32_t AfterTweenSubtype;
  int32_t AfterTweenLength;
  int32_t AfterTweenTimer;
  uint32_t Flags;
};

// HModelSection flags.
enum : uint32_t {
  HSectionFlag_Root = 0x1,
  HSectionFlag_Severed = 0x2,
  HSectionFlag_Hidden = 0x4,
  HSectionFlag_CutOff = 0x8,
  HSectionFlag_Drawn = 0x40000000,
  HSectionFlag_PositionValid = 0x80000000,
};

constexpr int SectionDecalRing = 16;

// A delta sequence's pose for one section at one timer. A held delta asks
// the same of every section each frame; the pose depends only on the
// template's sequence and the timer.
struct HModelDeltaPose {
  const HModelSectionTemplate* Template;  // null for an empty slot
  int32_t Key;
  int32_t Timer;
  Vector Offset;
  Quat Orientation;
};
constexpr int SectionDeltaPoses = 2;

// A section's last orientation made from a base and delta turns, with them.
constexpr int SectionKeptTurns = 2;
struct HModelKeptOrientation {
  int32_t Count;  // turns + 1; 0 for none kept
  Quat Base;
  Quat Turns[SectionKeptTurns];
  Matrix Orientation;
};

// One section of one model instance.
struct HModelSection {
  int32_t ShapeIndex;  // -1 for none
  shapeheader* Shape;
  Vector LocalOffset;
  Vector WorldPosition;
  Vector PrevWorldPosition;
  Vector ViewPosition;
  Matrix LocalOrientation;
  Matrix WorldOrientation;
  Fixed Health;
  Fixed Armour;
  int32_t Spare;
  int32_t DamageKind;
  HModelController* Controller;
  ShapeAnimControl* ShapeAnim;
  TxAnimBlock* TxAnims;
  HModelSectionTemplate* Template;
  struct HModelSequence* Sequence;
  // A key this template has no sequence of, found by a search (its first
  // sequence plays for it); null template for none.
  const HModelSectionTemplate* FirstOnlyTemplate;
  int32_t FirstOnlyKey;
  struct HModelKeyframe* Keyframe;
  int32_t KeyframeStart;
  int32_t ForcedTimer;  // -1 for none
  int32_t PrevTimer;
  Fixed BloodTimer;
  uint32_t Flags;
  HModelSection* FirstChild;
  HModelSection* PrevSibling;
  HModelSection* Parent;
  HModelSection* NextSibling;
  SectionDecal Decals[SectionDecalRing];
  int32_t NumDecals;
  int32_t NextDecal;
  int32_t ReplacementSet;
  Vector TweenStartOffset;
  Vector TweenTargetOffset;
  Vector TweenOffsetDelta;
  Quat TweenStartQuat;
  Quat TweenTargetQuat;
  Angle TweenAngle;
  Fixed TweenCosecant;
  Fixed TweenSpeed;
  int32_t TweenFlags;
  float PositionRemainder[3];
  // The poses of the controller's first deltas, by their place in the chain.
  HModelDeltaPose DeltaPoses[SectionDeltaPoses];
  HModelKeptOrientation KeptOrientation;
};

// The sound a keyframe plays: where, then which and how.
struct HModelKeyframeSound {
  SoundPositionRecord Position;
  int32_t SoundIndex;
  int32_t Pitch;
  int32_t Volume;
};

// HModelKeyframe flags (bits 0..11 the slerp angle to the next keyframe).
enum : uint16_t {
  KeyframeFlag_AngleMask = 0x0FFF,
  KeyframeFlag_NegateNext = 0x1000,
  KeyframeFlag_Events = 0x2000,
  KeyframeFlag_Packed = 0x4000,  // position stored divided by 16
  KeyframeFlag_Last = 0x8000,
};

// A keyframe of one section in one sequence; the last one's next is the first.
struct HModelKeyframe {
  int16_t X, Y, Z;
  int16_t QX, QY, QZ, QW;  // half the Quat components
  uint16_t Duration;       // timer units; a sequence's add up to 65536
  HModelKeyframe* Next;
  int32_t DurationScale;   // sum of the durations / this one
  uint16_t Flags;
  uint32_t FrameFlags;     // ORed into the controller's KeyframeFlags
  HModelKeyframeSound* Sound;
};

struct HModelSequence {
  int32_t Key;  // type + subtype x 65536
  HModelKeyframe* FirstKeyframe;
  HModelKeyframe* LastKeyframe;
  Fixed Length;  // natural length in seconds
};

// The damage values of a template section.
struct HModelDamage {
  int32_t Health;
  int32_t Armour;
  int32_t Spare;
  int32_t DamageKind;
};

// A loaded section of a hierarchy.
struct HModelSectionTemplate {
  int32_t ShapeIndex;
  shapeheader* Shape;
  char* ShapeName;
  char* SectionName;
  char* SecondName;  // used with the section damage table
  char* HierarchyName;
  char* FileName;
  HModelSectionTemplate** Children;  // null-ended
  int32_t NumSequences;
  HModelSequence* Sequences;
  HModelDamage Damage;
  Vector BleedDirection;
  uint32_t Flags;
  int32_t SectionId;  // depth-first, 0 for the root
};

// HModelDelta flags.
enum : int32_t {
  DeltaFlag_Looped = 0x1,
  DeltaFlag_Playing = 0x2,
  DeltaFlag_Active = 0x4,
};

// A named additive sequence layered on a controller.
struct HModelDelta {
  char* Name;
  int32_t Timer;  // 0..0xFFFF
  int32_t PrevTimer;
  int32_t Type;
  int32_t Subtype;
  Fixed Length;
  Fixed Speed;
  int32_t Flags;
  HModelDelta* Next;
  HModelController* Owner;
};
static_assert(sizeof(HModelDelta) == 56);

// ---- the model core ------------------------------------------------------------

// The controller of the model last attached; read by diagnostics.
extern HModelController* HModel_CurrentController;

// Sets the controller up for a template tree and builds its sections; answers
// the root section (null when it could not be allocated).
HModelSection* HModel_Attach(HModelController* controller, HModelSectionTemplate* root);
// One section per template below and including this one, children in order.
HModelSection* HModel_BuildSectionData(HModelSectionTemplate* tmpl);
// Frees the sections and the delta sequences.
void HModel_Release(HModelController* controller);
void HModel_FreeSections(HModelSection* section);

// Depth first, parent before children, exact names; null when none.
HModelSection* HModel_FindSectionByName(HModelSection* root, const char* name);
HModelSection* HModel_FindSectionById(HModelSection* root, int id);
HModelSectionTemplate* HModel_FindTemplateByName(HModelSectionTemplate* tmpl, const char* name);
HModelSectionTemplate* HModel_SearchTemplateByName(HModelSectionTemplate* tmpl, const char* name);
HModelSectionTemplate* HModel_FindTemplateById(HModelSectionTemplate* tmpl, int id);
// The first section with a shape whose world position lies within its shape's radius of the point.
HModelSection* HModel_FindSectionAtPoint(HModelController* controller, const Vector* point);
int HModel_SectionWithinDepth(HModelController* controller, HModelSection* section, int depth);

int32_t HModel_SequenceKey(int type, int subtype);
// The template's sequence of that key, else its first; null for a template without sequences.
HModelSequence* HModel_FindSequence(int type, int subtype, const HModelSectionTemplate* tmpl);
int HModel_HasSequence(const HModelController* controller, int type, int subtype);
int HModel_TemplateHasSequence(const HModelSectionTemplate* tmpl, int type, int subtype);
int HModel_SequenceFinished(const HModelController* controller);
// The natural length of the root's sequence, 65536 when it is below 1.
Fixed HModel_NaturalLength(const HModelSectionTemplate* root, int type, int subtype);
void HModel_SetSequenceLength(HModelController* controller, Fixed length);
void HModel_ScaleSequenceLength(HModelController* controller, Fixed factor);

HModelDelta* HModel_AddDeltaSequence(HModelController* controller, const char* name, int type, int subtype,
                                     Fixed length);
void HModel_SetDeltaSequence(HModelDelta* delta, int type, int subtype, Fixed length);
void HModel_SetDeltaLength(HModelDelta* delta, Fixed length);
int HModel_DeltaFinished(const HModelDelta* delta);
HModelDelta* HModel_FindDeltaSequence(HModelController* controller, const char* name);
void HModel_RemoveNamedDelta(HModelController* controller, const char* name);
void HModel_FreeDeltaSequences(HModelController* controller);
void HModel_FreeDeltaChain(HModelDelta* delta);

void HModel_InvalidatePositions(HModelController* controller);
void HModel_ShiftSections(HModelSection* section, const Vector* offset);
uint32_t HModel_ReownSubtree(HModelController* controller, HModelSection* section);
void HModel_RegenerateSections(HModelController* controller, Fixed time);
int HModel_CutOffSection(HModelSection* section);
void HModel_SetupTextureAnims(HModelSection* section);

void HModel_UnpackKeyframeOffset(const HModelKeyframe* keyframe, Vector* out);
void HModel_PackKeyframeOffset(HModelKeyframe* keyframe, const Vector* offset);

// ---- templates and the section damage table -------------------------------------

// HModelSectionTemplate flags.
enum : uint32_t {
  HTemplateFlag_Vital = 0x2,
  HTemplateFlag_Root = 0x4,
  HTemplateFlag_BleedsObjectKind = 0x8,
  HTemplateFlag_BleedsKind1 = 0x10,
  HTemplateFlag_BleedsKind0 = 0x20,
  HTemplateFlag_Sparks = 0x40,
  HTemplateFlag_KeepsSections = 0x80,
  HTemplateFlag_HeatPoint = 0x200,
  HTemplateFlag_HeatSource = 0x600,
  HTemplateFlag_NeverSevered = 0x800,
  HTemplateFlag_BodyParts = 0x3FF0000,
};

struct SectionDamageTemplate {
  const char* ModelName;
  const char* SectionName;
  const char* const* ExtraNames;  // null-ended, or null
  int32_t Health;
  int32_t Armour;
  int32_t Spare;
  int32_t DamageKind;
  uint32_t Flags;
  int32_t Spare2;
};

// The rows in order, ended by a row whose model name is null.
extern const SectionDamageTemplate SectionDamageTable[];
extern const int SectionDamageTableRows;

const SectionDamageTemplate* SectionDamageTable_Find(const char* model, const char* section, const char* extra);
// Shapes, damage values, ids, slerp data and bleed directions of a whole tree.
void HModel_PrepareTemplate(HModelSectionTemplate* root, const char* fileName);

// ---- playback --------------------------------------------------------------------

void Quat_PackToKeyframe(const Quat* q, int16_t out[4]);  // x, y, z, w
void Quat_UnpackFromKeyframe(const HModelKeyframe* keyframe, Quat* out);
Fixed Quat_Dot(const Quat* a, const Quat* b);
void Quat_Multiply(const Quat* a, const Quat* b, Quat* out);
void Quat_Normalise(Quat* q);
void Quat_FromMatrix(const Matrix* m, Quat* out);

void HModel_SetSequence(HModelController* controller, int type, int subtype, Fixed length);
void HModel_TweenToSequence(HModelController* controller, Fixed tweenTime, int type, int subtype, Fixed lengthAfter,
                            int loopAfter);
void HModel_TweenToSequenceReversed(HModelController* controller, Fixed tweenTime, int type, int subtype,
                                    Fixed lengthAfter, int loopAfter);
void HModel_TweenToSequenceAt(HModelController* controller, Fixed tweenTime, int type, int subtype,
                              Fixed lengthAfter, int32_t startTimer, int loopAfter);

void HModel_AdvanceTimers(HModelController* controller);
void HModel_StartSectionsOnSequence(HModelSection* section, int type, int subtype, Fixed length);
void HModel_SetupTween(HModelSection* section, int type, int subtype, Fixed tweenTime, int toLast);
void HModel_SetupTweenAt(HModelSection* section, int type, int subtype, Fixed tweenTime, int32_t timer);
void HModel_UpdateTweenTarget(HModelController* controller, HModelSection* section, int withDeltas);
int32_t HModel_StepKeyframes(HModelController* controller, HModelSection* section, HModelKeyframe* first,
                             int32_t timer);
void NEW_ANALYSE_KEYFRAME_DATA(HModelController* controller, HModelSection* section, HModelKeyframe* first,
                               int32_t timer, Vector* offset, Matrix* orientation);
void HModel_EvaluateDelta(HModelSection* section, HModelDelta* delta, Vector* offset, Quat* out);
void HModel_SlerpKeyframes(const HModelKeyframe* keyframe, int32_t fraction, Quat* out);
void HModel_SlerpTween(const HModelSection* section, int32_t fraction, Quat* out);
void HModel_PlayKeyframeSound(HModelKeyframeSound* sound, const Vector* position);

// ---- diagnostics -----------------------------------------------------------------

// A component outside -999999..999999.
bool HModel_OutOfRange(const Vector* v);
// The section's name, the controller's sequence, timer and tween flags.
void HModel_WriteSectionDiagnostics(const HModelSection* section);
