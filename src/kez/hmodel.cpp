// The live side of hierarchical models: attaching a controller to a template
// tree, the section tree, searches, sequence queries and delta sequences.
#include "kez/hmodel.h"

#include <cstring>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/shapeanim.h"
#include "kez/bh_dispatch.h"
#include "kez/hmodel_surgery.h"
#include "kez/win95/shapenames.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "win95/mem.h"

// Builds a tree of live sections from a template tree and then answers questions about it, changes
// it and frees it. HModel_Attach resets a controller and has HModel_BuildSectionData allocate the
// sections, which find their owner through this global; HModel_Release undoes both the tree and
// the delta chain. Sections keep pointers into their templates, so the templates must outlive
// them. Sequence timers and delta timers are only set to their start and tested here, with 0 as
// the start and 0xFFFF as the last position. Most tree operations recurse from a section through
// FirstChild and NextSibling.
HModelController* HModel_CurrentController = nullptr;
// Goes up once for each section built or freed, so a changed value means that section pointers
// held from before may be stale.
uint32_t HModel_TreeEdits = 0;

static void ClearAfterTween(HModelController* c) {
  c->AfterTweenType = -1;
  c->AfterTweenSubtype = -1;
  c->AfterTweenLength = 65536;
  c->AfterTweenTimer = 0;
}

// Overwrites SectionRoot and Deltas without freeing them, so a controller already in use goes
// through HModel_Release first. Answers null for a null root or when the root section can't be
// allocated.
HModelSection* HModel_Attach(HModelController* controller, HModelSectionTemplate* root) {
  HModel_CurrentController = controller;
  // Clears the low 13 flag bits only; higher bits survive a new attachment.
  controller->Flags &= ~0x1FFFu;
  controller->Timer = 0;
  controller->LastPosition = {0, 0, 0};
  controller->Deltas = nullptr;
  controller->TemplateRoot = root;
  controller->SequenceLength = 65536;
  controller->SequenceSpeed = 65536;
  controller->FrameStamp = -1;
  controller->DrawStamp = -1;
  ClearAfterTween(controller);
  controller->SectionRoot = root ? HModel_BuildSectionData(root) : nullptr;
  if (controller->SectionRoot && (root->Flags & HTemplateFlag_Root)) controller->SectionRoot->Flags |= HSectionFlag_Root;
  return controller->SectionRoot;
}

// Recurses over the null-terminated Children list and answers null when there is no template or no
// memory. Each section takes HModel_CurrentController as its owner, so that must be set before a
// call from outside HModel_Attach.
HModelSection* HModel_BuildSectionData(HModelSectionTemplate* tmpl) {
  if (!tmpl) return nullptr;
  auto* s = static_cast<HModelSection*>(AllocMem(sizeof(HModelSection)));
  if (!s) return nullptr;
  ++HModel_TreeEdits;
  std::memset(s, 0, sizeof *s);
  // A template's shape name wins over its stored index.
  int index = tmpl->ShapeName ? get_shape_index_by_name(tmpl->ShapeName) : tmpl->ShapeIndex;
  s->ShapeIndex = index;
  s->Shape = index >= 0 ? GetShapeListEntry(index) : nullptr;
  // Keeps the pair in step: a section without a shape has index -1, whether the name lookup, the
  // index or the list entry failed.
  if (!s->Shape) s->ShapeIndex = -1;
  s->Template = tmpl;
  if (tmpl->Damage.Health <= 0) {
    // A raw 5, not 5 << 16: a tiny fraction of a point, yet above zero, so the section still
    // counts as alive. Armour and the rest stay zero from the memset. A template health of 10
    // takes the other branch and is stored as 655360.
    s->Health = 5;
  } else {
    s->Health = tmpl->Damage.Health << 16;
    s->Armour = tmpl->Damage.Armour << 16;
    s->Spare = tmpl->Damage.Spare;
    s->DamageKind = tmpl->Damage.DamageKind;
  }
  s->Controller = HModel_CurrentController;
  s->ForcedTimer = -1;
  if (s->Shape && s->Shape->AnimSequences && s->Shape->AnimSequences->NumSequences > 0) {
    s->ShapeAnim = static_cast<ShapeAnimControl*>(AllocMem(sizeof(ShapeAnimControl)));
    if (s->ShapeAnim) ShapeAnim_BindToShape(s->ShapeAnim, s->Shape);
  }
  // Needs Shape and ShapeIndex to be settled, since it builds the list from them.
  HModel_SetupTextureAnims(s);
  HModelSection* last = nullptr;
  for (HModelSectionTemplate** child = tmpl->Children; child && *child; ++child) {
    HModelSection* c = HModel_BuildSectionData(*child);
    // A child that can't be allocated is left out with everything below it; its siblings are still
    // linked.
    if (!c) continue;
    c->Parent = s;
    c->PrevSibling = last;
    if (last)
      last->NextSibling = c;
    else
      s->FirstChild = c;
    last = c;
  }
  return s;
}

// Frees the section and all below it, but doesn't unlink it from its parent or siblings. Whoever
// frees part of a tree must detach that part first.
void HModel_FreeSections(HModelSection* section) {
  if (!section) return;
  ++HModel_TreeEdits;
  FreeMem(section->ShapeAnim);
  FreeTxAnimList(section->TxAnims);
  for (HModelSection* c = section->FirstChild; c;) {
    // The link has to be read before the child that holds it is freed.
    HModelSection* next = c->NextSibling;
    HModel_FreeSections(c);
    c = next;
  }
  FreeMem(section);
}

// Leaves the controller itself to its owner. With both pointers nulled, a second call finds
// nothing to free.
void HModel_Release(HModelController* controller) {
  HModel_FreeSections(controller->SectionRoot);
  HModel_FreeDeltaSequences(controller);
  controller->SectionRoot = nullptr;
  controller->Deltas = nullptr;
}

// ---- searches ---------------------------------------------------------------------

// The first letters compared inline: a search by name passes most of a
// model's sections on them, and the ghosts search for theirs every frame.
static bool NameIs(const char* a, const char* b) { return a && b && a[0] == b[0] && std::strcmp(a, b) == 0; }

// Depth first, the section itself before its children, so with duplicate names the first in that
// order is found. The names compared are those of the templates.
HModelSection* HModel_FindSectionByName(HModelSection* root, const char* name) {
  if (!root || !name) return nullptr;
  if (root->Template && NameIs(root->Template->SectionName, name)) return root;
  for (HModelSection* c = root->FirstChild; c; c = c->NextSibling)
    if (HModelSection* found = HModel_FindSectionByName(c, name)) return found;
  return nullptr;
}

HModelSection* HModel_FindSectionById(HModelSection* root, int id) {
  if (!root) return nullptr;
  if (root->Template && root->Template->SectionId == id) return root;
  for (HModelSection* c = root->FirstChild; c; c = c->NextSibling)
    if (HModelSection* found = HModel_FindSectionById(c, id)) return found;
  return nullptr;
}

HModelSectionTemplate* HModel_FindTemplateByName(HModelSectionTemplate* tmpl, const char* name) {
  if (!tmpl || !name) return nullptr;
  if (NameIs(tmpl->SectionName, name)) return tmpl;
  for (HModelSectionTemplate** c = tmpl->Children; c && *c; ++c)
    if (HModelSectionTemplate* found = HModel_FindTemplateByName(*c, name)) return found;
  return nullptr;
}

HModelSectionTemplate* HModel_SearchTemplateByName(HModelSectionTemplate* tmpl, const char* name) {
  return HModel_FindTemplateByName(tmpl, name);
}

HModelSectionTemplate* HModel_FindTemplateById(HModelSectionTemplate* tmpl, int id) {
  if (!tmpl) return nullptr;
  if (tmpl->SectionId == id) return tmpl;
  for (HModelSectionTemplate** c = tmpl->Children; c && *c; ++c)
    if (HModelSectionTemplate* found = HModel_FindTemplateById(*c, id)) return found;
  return nullptr;
}

// Answers the first section in tree order whose bounding radius holds the point, not the nearest:
// a parent wins over a child that also contains it. It relies on WorldPosition being up to date,
// and the distance is approximate.
static HModelSection* SectionAtPoint(HModelSection* s, const Vector* point) {
  if (s->Shape) {
    Vector d;
    Vector_Sub(point, &s->WorldPosition, &d);
    if (Vector_ApproxLength(&d) < s->Shape->Radius) return s;
  }
  for (HModelSection* c = s->FirstChild; c; c = c->NextSibling)
    if (HModelSection* found = SectionAtPoint(c, point)) return found;
  return nullptr;
}

HModelSection* HModel_FindSectionAtPoint(HModelController* controller, const Vector* point) {
  if (!controller || !point || !controller->SectionRoot) return nullptr;
  return SectionAtPoint(controller->SectionRoot, point);
}

// The root is level 0, so depth 1 accepts the root and its direct children. The controller is only
// tested for null; the level comes from the Parent links.
int HModel_SectionWithinDepth(HModelController* controller, HModelSection* section, int depth) {
  if (!controller || !section) return 0;
  int level = 0;
  for (HModelSection* s = section; s->Parent; s = s->Parent) ++level;
  return level <= depth ? 1 : 0;
}

// ---- sequences --------------------------------------------------------------------

// Saved models carry any type word: the key wraps rather than overflows.
int32_t HModel_SequenceKey(int type, int subtype) {
  // Type 3 with subtype 2 gives 0x20003. A type wider than 16 bits runs into the subtype: 0x10003
  // with subtype 1 gives the same key.
  return (int32_t)((uint32_t)type + ((uint32_t)subtype << 16));
}

HModelSequence* HModel_FindSequence(int type, int subtype, const HModelSectionTemplate* tmpl) {
  // A hand-made file may give a section no sequences: it then has none to play.
  if (!tmpl || tmpl->NumSequences < 1 || !tmpl->Sequences) return nullptr;
  const int32_t key = HModel_SequenceKey(type, subtype);
  for (int i = 0; i < tmpl->NumSequences; ++i)
    if (tmpl->Sequences[i].Key == key) return &tmpl->Sequences[i];
  // An unknown pair falls back to the first sequence, so a result doesn't prove that the pair
  // exists; HModel_TemplateHasSequence tests for that.
  return &tmpl->Sequences[0];
}

int HModel_TemplateHasSequence(const HModelSectionTemplate* tmpl, int type, int subtype) {
  if (!tmpl || !tmpl->Sequences) return 0;
  const int32_t key = HModel_SequenceKey(type, subtype);
  for (int i = 0; i < tmpl->NumSequences; ++i)
    if (tmpl->Sequences[i].Key == key) return 1;
  return 0;
}

int HModel_HasSequence(const HModelController* controller, int type, int subtype) {
  return controller ? HModel_TemplateHasSequence(controller->TemplateRoot, type, subtype) : 0;
}

// A tweening or looped sequence never counts as finished. Played backwards, the end is timer 0
// instead of 0xFFFF.
int HModel_SequenceFinished(const HModelController* c) {
  if (c->Flags & (HModelFlag_Tweening | HModelFlag_TweenFinished | HModelFlag_Looped)) return 0;
  if (c->Flags & HModelFlag_Backwards) return c->Timer == 0;
  return c->Timer == 0xFFFF;
}

// Speed is the reciprocal of length in 16.16: a length of 131072 (2.0) gives a speed of 32768
// (0.5).
void HModel_SetSequenceLength(HModelController* controller, Fixed length) {
  controller->SequenceLength = length;
  controller->SequenceSpeed = Fixed_Div(65536, length);
}

// Falls back to 65536 (1.0) when there is no sequence or its length is below 1, which keeps the
// result fit to divide by.
Fixed HModel_NaturalLength(const HModelSectionTemplate* root, int type, int subtype) {
  const HModelSequence* seq = HModel_FindSequence(type, subtype, root);
  return seq && seq->Length >= 1 ? seq->Length : 65536;
}

// Scales the template's length, not the current one, so repeated calls don't compound. A factor of
// 32768 halves the natural length and doubles the speed.
void HModel_ScaleSequenceLength(HModelController* controller, Fixed factor) {
  Fixed natural = HModel_NaturalLength(controller->TemplateRoot, controller->SequenceType, controller->SequenceSubtype);
  HModel_SetSequenceLength(controller, Fixed_Mul(factor, natural));
}

// ---- delta sequences --------------------------------------------------------------

static void SetDeltaLengthFrom(HModelDelta* delta, Fixed length) {
  // A negative length asks for the natural length of the delta's sequence, looked up in the
  // owner's root template.
  if (length < 0) {
    const HModelSectionTemplate* root = delta->Owner ? delta->Owner->TemplateRoot : nullptr;
    length = HModel_NaturalLength(root, delta->Type, delta->Subtype);
  }
  HModel_SetDeltaLength(delta, length);
}

// The delta owns a copy of the name, and a null name is stored as an empty one. It starts active
// but not playing, so HModel_DeltaFinished answers 1 until the playing flag is set.
HModelDelta* HModel_AddDeltaSequence(HModelController* controller, const char* name, int type, int subtype,
                                     Fixed length) {
  auto* d = static_cast<HModelDelta*>(AllocMem(sizeof(HModelDelta)));
  if (!d) return nullptr;
  const char* text = name ? name : "";
  d->Name = static_cast<char*>(AllocMem(std::strlen(text) + 1));
  if (!d->Name) {
    FreeMem(d);
    return nullptr;
  }
  std::strcpy(d->Name, text);
  d->Flags = DeltaFlag_Active;
  d->Timer = 0;
  d->PrevTimer = -1;
  d->Type = type;
  d->Subtype = subtype;
  d->Owner = controller;
  // Owner, Type and Subtype must be set by now, because a negative length is resolved from them.
  SetDeltaLengthFrom(d, length);
  // New deltas go to the head, so of two with one name the later is found and removed first.
  d->Next = controller->Deltas;
  controller->Deltas = d;
  return d;
}

// Stops and rewinds the delta but leaves its active flag alone; the caller has to start it again.
void HModel_SetDeltaSequence(HModelDelta* delta, int type, int subtype, Fixed length) {
  delta->Flags &= ~(DeltaFlag_Looped | DeltaFlag_Playing);
  delta->Type = type;
  delta->Subtype = subtype;
  delta->Timer = 0;
  SetDeltaLengthFrom(delta, length);
}

void HModel_SetDeltaLength(HModelDelta* delta, Fixed length) {
  delta->Length = length;
  // Zero length gets speed 0 rather than a division by zero.
  delta->Speed = length == 0 ? 0 : Fixed_Div(65536, length);
}

int HModel_DeltaFinished(const HModelDelta* delta) {
  if (delta->Flags & DeltaFlag_Looped) return 0;
  if ((delta->Flags & DeltaFlag_Playing) && (delta->Flags & DeltaFlag_Active)) return delta->Timer == 0xFFFF;
  return 1;
}

HModelDelta* HModel_FindDeltaSequence(HModelController* controller, const char* name) {
  for (HModelDelta* d = controller->Deltas; d; d = d->Next)
    if (NameIs(d->Name, name)) return d;
  return nullptr;
}

static void FreeDelta(HModelDelta* d) {
  FreeMem(d->Name);
  FreeMem(d);
}

void HModel_RemoveNamedDelta(HModelController* controller, const char* name) {
  // Walks the links rather than the nodes, so removing the head needs no special case.
  for (HModelDelta** link = &controller->Deltas; *link; link = &(*link)->Next) {
    if (NameIs((*link)->Name, name)) {
      HModelDelta* d = *link;
      *link = d->Next;
      FreeDelta(d);
      return;
    }
  }
}

void HModel_FreeDeltaChain(HModelDelta* delta) {
  while (delta) {
    HModelDelta* next = delta->Next;
    FreeDelta(delta);
    delta = next;
  }
}

void HModel_FreeDeltaSequences(HModelController* controller) {
  HModel_FreeDeltaChain(controller->Deltas);
  controller->Deltas = nullptr;
}

// ---- other operations -------------------------------------------------------------

static void ClearValid(HModelSection* s) {
  s->Flags &= ~HSectionFlag_PositionValid;
  for (HModelSection* c = s->FirstChild; c; c = c->NextSibling) ClearValid(c);
}

void HModel_InvalidatePositions(HModelController* controller) {
  if (controller->SectionRoot) ClearValid(controller->SectionRoot);
}

// Moves the stored world positions of the whole subtree by one offset, leaving the PositionValid
// flags as they are.
void HModel_ShiftSections(HModelSection* section, const Vector* offset) {
  if (!section) return;
  Vector_Add(offset, &section->WorldPosition);
  for (HModelSection* c = section->FirstChild; c; c = c->NextSibling) HModel_ShiftSections(c, offset);
}

// Hands a subtree to another controller and gathers the masked template flag bits found in it, for
// the caller to use. The tree links aren't touched.
uint32_t HModel_ReownSubtree(HModelController* controller, HModelSection* section) {
  if (!section) return 0;
  section->Controller = controller;
  uint32_t bits = section->Template ? section->Template->Flags & 0x3FF0002u : 0;
  for (HModelSection* c = section->FirstChild; c; c = c->NextSibling) bits |= HModel_ReownSubtree(controller, c);
  return bits;
}

static void Regenerate(HModelSection* s, Fixed time) {
  // Sections at zero health are skipped, so destroyed ones don't grow back.
  if (s->Health > 0 && s->Template) {
    const int32_t full = s->Template->Damage.Health;
    // Restores the full health over the given time. With full 100, FrameTime 1024 and time 655360,
    // a frame adds 10240, or 0.156 of a point, and 640 frames add 100.
    s->Health += Fixed_Div(full * FrameTime, time);
    if (s->Health > (full << 16)) s->Health = full << 16;
  }
  for (HModelSection* c = s->FirstChild; c; c = c->NextSibling) Regenerate(c, time);
}

void HModel_RegenerateSections(HModelController* controller, Fixed time) {
  if (controller->SectionRoot) Regenerate(controller->SectionRoot, time);
}

static bool HideBelow(HModelSection* s) {
  bool vital = false;
  for (HModelSection* c = s->FirstChild; c; c = c->NextSibling) {
    c->Flags |= HSectionFlag_Hidden;
    if (c->Template && (c->Template->Flags & HTemplateFlag_Vital)) vital = true;
    // The recursion must run even once vital is known, since it also does the hiding.
    if (HideBelow(c)) vital = true;
  }
  return vital;
}

// Answers 1 if the section or, on the first cut, anything below it is vital. Descendants are
// hidden but not marked as cut off themselves.
int HModel_CutOffSection(HModelSection* section) {
  section->Flags |= HSectionFlag_Hidden;
  bool vital = section->Template && (section->Template->Flags & HTemplateFlag_Vital);
  // On a section already cut off the walk is skipped, so a repeat reports only the section's own
  // vital flag.
  if (!(section->Flags & HSectionFlag_CutOff) && HideBelow(section)) vital = true;
  section->Flags |= HSectionFlag_CutOff;
  section->BloodTimer = 0;
  return vital ? 1 : 0;
}

// Also serves after a change of shape, as the old list is freed before the new one is made.
void HModel_SetupTextureAnims(HModelSection* section) {
  FreeTxAnimList(section->TxAnims);
  section->TxAnims = section->Shape ? MakeTxAnimList(section->ShapeIndex) : nullptr;
}

// ---- keyframe offsets -------------------------------------------------------------

void HModel_UnpackKeyframeOffset(const HModelKeyframe* k, Vector* out) {
  // Packed offsets are stored in units of 16.
  const int scale = (k->Flags & KeyframeFlag_Packed) ? 16 : 1;
  *out = {k->X * scale, k->Y * scale, k->Z * scale};
}

void HModel_PackKeyframeOffset(HModelKeyframe* k, const Vector* v) {
  auto fits = [](int32_t c) { return c >= -32768 && c <= 32767; };
  // One flag covers all three components, so a single large one packs the others too.
  if (fits(v->x) && fits(v->y) && fits(v->z)) {
    k->X = (int16_t)v->x;
    k->Y = (int16_t)v->y;
    k->Z = (int16_t)v->z;
    k->Flags &= ~KeyframeFlag_Packed;
  } else {
    // Drops the low four bits: 40007 is stored as 2500 and unpacks to 40000, and a 7 beside it
    // becomes 0. Components must lie within -524288..524287, or the cast to 16 bits loses their
    // top bits.
    k->X = (int16_t)(v->x >> 4);
    k->Y = (int16_t)(v->y >> 4);
    k->Z = (int16_t)(v->z >> 4);
    k->Flags |= KeyframeFlag_Packed;
  }
}
