#pragma once
// Hierarchical models: the loaded templates, sequences and keyframes, and
// the live controller and section tree of one model instance.
#include <cstddef>
#include <cstdint>

#include "engine/decals.h"
#include "win95/fixed.h"

struct HModelDelta;
struct HModelKeyframeSound;  // a sound-system position record, then sound index, pitch, volume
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
