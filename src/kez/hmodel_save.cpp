// Model save blocks: the controller, its delta sequences and every live
// section, written field by field and read back onto an attached model.
#include "kez/hmodel_save.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/dblocks.h"
#include "engine/effect_blocks.h"
#include "kez/hmodel.h"
#include "kez/hmodel_surgery.h"
#include "kez/save_fields.h"
#include "kez/savegame.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/shapenames.h"
#include "platform/debugtext.h"

namespace {

// A missing name is written as empty text and compared as empty text on loading, so the two match.
const char* TextOr(const char* text) { return text ? text : ""; }

void WriteQuat(SaveWriter& w, const Quat& q) {
  w.I32(q.w);
  w.I32(q.x);
  w.I32(q.y);
  w.I32(q.z);
}

// The components have to be read in the order in which WriteQuat puts them: w, x, y, z.
Quat ReadQuat(SaveReader& r) {
  Quat q;
  q.w = r.I32();
  q.x = r.I32();
  q.y = r.I32();
  q.z = r.I32();
  return q;
}

// The NUL-terminated text starting at offset, when it ends inside the
// block; its length in *length.
const char* TextInBlock(const uint8_t* block, int32_t size, int32_t offset, int32_t* length) {
  if (offset < 0 || offset >= size) return nullptr;
  // The search for the NUL is limited to the bytes left in the block, so text that runs past the
  // end is refused instead of being read beyond it.
  const void* end = std::memchr(block + offset, 0, (size_t)(size - offset));
  if (!end) return nullptr;
  *length = (int32_t)(static_cast<const uint8_t*>(end) - (block + offset));
  return reinterpret_cast<const char*>(block + offset);
}

// The time at which the section's current keyframe starts.
int32_t KeyframeStartTime(const HModelSection* s) {
  // Pointers cannot be saved, so the current keyframe is stored as the sum of the durations before
  // it: with 100, 200 and 300, the third is stored as 300. RestoreSection walks the same durations
  // to find it.
  if (!s->Sequence || !s->Keyframe) return 0;
  int32_t time = 0;
  for (const HModelKeyframe* k = s->Sequence->FirstKeyframe; k && k != s->Keyframe; k = k->Next) {
    // The walk ends at the last keyframe even when the current one was not met, since the list may
    // link round to its start.
    if (k == s->Sequence->LastKeyframe || (k->Flags & KeyframeFlag_Last)) break;
    time += k->Duration;
  }
  return time;
}

void WriteSectionBlock(const HModelSection* s) {
  SaveWriter w(nullptr, 0);
  if (!EffectBlock_Open(HModelBlock_Section, HModelSectionBlockBytes, &w)) return;
  // The id comes first because HModel_LoadSectionBlocks reads it, at offset 8, to decide whether
  // the block belongs to the section at hand. A section without a template is written as -1.
  w.I32(s->Template ? s->Template->SectionId : -1);
  w.Vec(s->LocalOffset);
  w.Vec(s->WorldPosition);
  w.Vec(s->PrevWorldPosition);
  SaveWrite_Matrix(w, s->LocalOrientation);
  SaveWrite_Matrix(w, s->WorldOrientation);
  w.I32(s->Health);
  w.I32(s->Armour);
  w.I32(s->Spare);
  w.I32(s->DamageKind);
  w.I32(s->KeyframeStart);
  w.I32(s->ForcedTimer);
  w.I32(s->PrevTimer);
  w.I32(s->BloodTimer);
  w.U32(s->Flags);
  // The sequence is stored by its key, which RestoreSection looks up in the template.
  w.I32(s->Sequence ? s->Sequence->Key : 0);
  w.I32(KeyframeStartTime(s));
  w.I32(s->ReplacementSet);
}

// The count sets both the size of the block and the number of records written, so it is held
// within the ring of decals.
int32_t DecalCount(const HModelSection* s) { return std::clamp<int32_t>(s->NumDecals, 0, SectionDecalRing); }

void WriteDecalsBlock(const HModelSection* s) {
  const int32_t count = DecalCount(s);
  SaveWriter w(nullptr, 0);
  if (!EffectBlock_Open(HModelBlock_Decals, HModelDecalsHeaderBytes + HModelDecalBytes * count, &w)) return;
  w.I32(count);
  w.I32(s->NextDecal);
  for (int32_t i = 0; i < count; ++i) {
    const SectionDecal& d = s->Decals[i];
    w.I32(d.Kind);
    for (const Vector& v : d.Corners) w.Vec(v);
    w.Vec(d.Centre);
  }
}

void WriteTweenBlock(const HModelSection* s) {
  SaveWriter w(nullptr, 0);
  if (!EffectBlock_Open(HModelBlock_Tween, HModelTweenBlockBytes, &w)) return;
  w.Vec(s->TweenStartOffset);
  w.Vec(s->TweenTargetOffset);
  w.Vec(s->TweenOffsetDelta);
  WriteQuat(w, s->TweenStartQuat);
  WriteQuat(w, s->TweenTargetQuat);
  w.I32(s->TweenAngle);
  w.I32(s->TweenCosecant);
  w.I32(s->TweenSpeed);
  w.I32(s->TweenFlags & 1);
}

int32_t IdOf(const HModelSection* s) { return s->Template ? s->Template->SectionId : -1; }

// Relinks the children of s in ascending id order (stable).
void SortChildren(HModelSection* s) {
  std::vector<HModelSection*> children;
  // The links are copied out first because relinking overwrites the very pointers that the walk
  // follows.
  for (HModelSection* c = s->FirstChild; c; c = c->NextSibling) children.push_back(c);
  if (children.size() < 2) return;
  // The edit count goes up only when there are at least two children to relink.
  ++HModel_TreeEdits;
  std::stable_sort(children.begin(), children.end(),
                   [](const HModelSection* a, const HModelSection* b) { return IdOf(a) < IdOf(b); });
  HModelSection* prev = nullptr;
  for (HModelSection* c : children) {
    c->PrevSibling = prev;
    if (prev)
      prev->NextSibling = c;
    else
      s->FirstChild = c;
    prev = c;
  }
  prev->NextSibling = nullptr;
}

// ---- loading sections ------------------------------------------------------------

// The section after s in depth-first order within root's tree, not
// entering s's children when skipChildren.
HModelSection* NextInWalk(HModelSection* s, HModelSection* root, bool skipChildren) {
  // Pre-order: children first, then the next sibling of the section or of its nearest ancestor
  // that has one. The climb stops at root, so the walk does not leave its tree.
  if (!skipChildren && s->FirstChild) return s->FirstChild;
  for (HModelSection* at = s; at && at != root; at = at->Parent)
    if (at->NextSibling) return at->NextSibling;
  return nullptr;
}

// The shape a section shows: its replacement in the saved set, else its template's.
int32_t ShapeIndexFor(const HModelSection* s) {
  const HModelSectionTemplate* t = s->Template;
  if (!t) return s->ShapeIndex;
  // ReplacementSet must already hold its saved value, since it decides which replacement is found.
  if (const ShapeReplacement* r = FindReplacedShapeDetails(t->FileName, s->ReplacementSet, t->SectionName))
    return r->ShapeIndex;
  return t->ShapeName ? get_shape_index_by_name(t->ShapeName) : t->ShapeIndex;
}

void SetShape(HModelSection* s, int32_t index) {
  // An unchanged shape returns early and keeps its texture animations as they are. An index with
  // no entry in the list ends up as -1 with a null shape.
  if (index == s->ShapeIndex) return;
  s->ShapeIndex = index;
  s->Shape = index >= 0 ? GetShapeListEntry(index) : nullptr;
  if (!s->Shape) s->ShapeIndex = -1;
  HModel_SetupTextureAnims(s);
}

// A block 7 whose count, index, size and kinds are sound; else ignored.
void LoadDecals(HModelSection* s, const uint8_t* block) {
  int32_t count = 0;
  SaveReader r = EffectBlock_Records(block, HModelDecalsHeaderBytes, HModelDecalBytes, &count);
  if (count < 0 || count > SectionDecalRing) return;
  // The ring's next index follows the count.
  const int32_t next = SaveReader(block + 12, 4).I32();
  if (next < 0 || next >= SectionDecalRing) return;
  // The records are read into a local array and copied only when all kinds are in range, so a bad
  // record halfway leaves the section's decals as they were.
  SectionDecal decals[SectionDecalRing];
  for (int32_t i = 0; i < count; ++i) {
    SectionDecal& d = decals[i];
    d.Kind = r.I32();
    for (Vector& v : d.Corners) v = r.Vec();
    d.Centre = r.Vec();
    if (d.Kind < 0 || d.Kind >= NumDecalKinds) return;
  }
  std::copy(decals, decals + count, s->Decals);
  s->NumDecals = count;
  s->NextDecal = next;
}

void LoadTween(HModelSection* s, const uint8_t* block) {
  if (EffectBlock_Size(block) != HModelTweenBlockBytes) return;
  SaveReader r(block + SaveBlockHeaderBytes, HModelTweenBlockBytes - SaveBlockHeaderBytes);
  s->TweenStartOffset = r.Vec();
  s->TweenTargetOffset = r.Vec();
  s->TweenOffsetDelta = r.Vec();
  s->TweenStartQuat = ReadQuat(r);
  s->TweenTargetQuat = ReadQuat(r);
  s->TweenAngle = r.I32();
  s->TweenCosecant = r.I32();
  s->TweenSpeed = r.I32();
  // Only the lowest bit is saved, so the other tween flags keep their present values.
  s->TweenFlags = (s->TweenFlags & ~1) | (r.I32() & 1);
}

void RestoreSection(HModelSection* s, const uint8_t* block) {
  // Reading starts at 12, after the header and the section id that HModel_LoadSectionBlocks has
  // already compared. The order of the reads must stay that of WriteSectionBlock.
  SaveReader r(block + 12, HModelSectionBlockBytes - 12);
  s->LocalOffset = r.Vec();
  s->WorldPosition = r.Vec();
  s->PrevWorldPosition = r.Vec();
  s->LocalOrientation = SaveRead_Matrix(r);
  s->WorldOrientation = SaveRead_Matrix(r);
  s->Health = r.I32();
  s->Armour = r.I32();
  s->Spare = r.I32();
  s->DamageKind = r.I32();
  s->KeyframeStart = r.I32();
  s->ForcedTimer = r.I32();
  s->PrevTimer = r.I32();
  s->BloodTimer = r.I32();
  s->Flags = r.U32();
  const int32_t key = r.I32();
  int32_t start = r.I32();
  s->ReplacementSet = r.I32();
  SetShape(s, ShapeIndexFor(s));

  // Decals come before the tween, as they were written. A section saved without one of these
  // blocks has that state cleared, so nothing is left over from before the load.
  if (const uint8_t* decals = SaveBlock_TakeNext(HModelBlock_Decals)) {
    LoadDecals(s, decals);
  } else {
    s->NumDecals = 0;
    s->NextDecal = 0;
  }
  if (const uint8_t* tween = SaveBlock_TakeNext(HModelBlock_Tween))
    LoadTween(s, tween);
  else
    s->TweenFlags &= ~1;

  HModelSequence* seq = nullptr;
  if (const HModelSectionTemplate* t = s->Template) {
    for (int i = 0; i < t->NumSequences && t->Sequences && !seq; ++i)
      if (t->Sequences[i].Key == key) seq = &t->Sequences[i];
    // A key that the template does not have falls back on its first sequence.
    if (!seq && t->NumSequences > 0) seq = t->Sequences;
  }
  s->Sequence = seq;
  HModelKeyframe* k = seq ? seq->FirstKeyframe : nullptr;
  // Durations are taken off the saved start time: with 100, 200 and 300, a start of 300 leaves
  // 200, then 0, and stops at the third keyframe. The other tests keep the walk from passing the
  // end of the list.
  while (k && start >= k->Duration && k != seq->LastKeyframe && !(k->Flags & KeyframeFlag_Last) && k->Next) {
    start -= k->Duration;
    k = k->Next;
  }
  s->Keyframe = k;
}

// A block 6 of the right size with the blocks 7 and 8 that go with it; null when none is next.
const uint8_t* TakeSectionBlock(bool* stop) {
  int32_t size = 0;
  const uint8_t* block = SaveBlock_TakeNext(HModelBlock_Section, &size);
  *stop = block && size != HModelSectionBlockBytes;
  return *stop ? nullptr : block;
}

void SkipTrailingBlocks() {
  // The order matters here too: the tween block follows the decals block when a section has both.
  SaveBlock_TakeNext(HModelBlock_Decals);
  SaveBlock_TakeNext(HModelBlock_Tween);
}

}  // namespace

void HModel_WriteSectionSaveBlocks(HModelSection* s) {
  if (!s) return;
  WriteSectionBlock(s);
  if (s->NumDecals != 0) WriteDecalsBlock(s);
  if (s->TweenFlags & 1) WriteTweenBlock(s);
  // Children are written in ascending id order, which the loader needs, as it decides by comparing
  // ids whether a section or a block is the one without a partner. Sorting changes the live tree
  // as well as the file.
  SortChildren(s);
  for (HModelSection* c = s->FirstChild; c; c = c->NextSibling) HModel_WriteSectionSaveBlocks(c);
}

void HModel_WriteSaveBlocks(HModelController* c) {
  if (!c || !c->TemplateRoot) return;
  const HModelSectionTemplate* root = c->TemplateRoot;
  const char* hierarchy = TextOr(root->HierarchyName);
  const char* file = TextOr(root->FileName);
  // Both lengths include the NUL, by which TextInBlock finds the end of each name on loading.
  const size_t texts = std::strlen(hierarchy) + 1 + std::strlen(file) + 1;
  // Names come from loaded files; a block must still fit its size field.
  if (texts > (size_t)INT32_MAX - HModelControllerFixedBytes) return;
  if (SaveWriter w(nullptr, 0);
      EffectBlock_Open(HModelBlock_Controller, HModelControllerFixedBytes + (int64_t)texts, &w)) {
    // The size of the fixed part is stored as the first field; HModel_LoadState refuses a block in
    // which it differs.
    w.I32(HModelControllerFixedBytes);
    w.I32(c->SequenceLength);
    w.I32(c->SequenceSpeed);
    w.I32(c->SequenceType);
    w.I32(c->SequenceSubtype);
    w.I32(c->Timer);
    w.I32(c->FrameStamp);
    w.Vec(c->LastPosition);
    w.U32(c->KeyframeFlags);
    w.I32(c->AfterTweenType);
    w.I32(c->AfterTweenSubtype);
    w.I32(c->AfterTweenLength);
    w.I32(c->AfterTweenTimer);
    w.U32(c->Flags & 0x1FFFu);
    w.I32(root->SectionId);
    w.Raw(hierarchy, std::strlen(hierarchy) + 1);
    w.Raw(file, std::strlen(file) + 1);
  }
  for (const HModelDelta* d = c->Deltas; d; d = d->Next) {
    const char* name = TextOr(d->Name);
    const size_t length = std::strlen(name);
    SaveWriter w(nullptr, 0);
    // A delta whose block cannot be opened is left out and the others are still written.
    if (!EffectBlock_Open(HModelBlock_Delta, HModelDeltaFixedBytes + (int64_t)length + 1, &w)) continue;
    w.I32(d->Timer);
    w.I32(d->PrevTimer);
    w.I32(d->Type);
    w.I32(d->Subtype);
    w.I32(d->Length);
    w.I32(d->Speed);
    w.I32(d->Flags & 0x7);
    w.Raw(name, length + 1);
  }
  HModel_WriteSectionSaveBlocks(c->SectionRoot);
}

void HModel_LoadDeltaBlock(const uint8_t* block, HModelController* c) {
  if (!block || !c) return;
  const int32_t size = EffectBlock_Size(block);
  int32_t length = 0;
  const char* name = TextInBlock(block, size, HModelDeltaFixedBytes, &length);
  // The name must end exactly at the block's end.
  if (!name || size != HModelDeltaFixedBytes + length + 1) return;
  SaveReader r(block + 8, HModelDeltaFixedBytes - 8);
  const int32_t timer = r.I32(), prevTimer = r.I32(), type = r.I32(), subtype = r.I32();
  const Fixed length32 = r.I32(), speed = r.I32();
  const int32_t flags = r.I32();
  // Deltas are matched by name. One already on the controller is overwritten in place, including
  // its type and subtype; a new one is made only when none has that name.
  HModelDelta* d = HModel_FindDeltaSequence(c, name);
  if (!d) {
    d = HModel_AddDeltaSequence(c, name, type, subtype, length32);
    if (!d) return;
    // Keep the saved order: the new delta goes to the end of the list.
    if (d->Next) {
      // Taking d out by moving the head to d->Next counts on the new delta standing first in the
      // list.
      c->Deltas = d->Next;
      HModelDelta* last = c->Deltas;
      while (last->Next) last = last->Next;
      last->Next = d;
      d->Next = nullptr;
    }
  }
  d->Timer = timer;
  d->PrevTimer = prevTimer;
  d->Speed = speed;
  d->Flags = (d->Flags & ~0x7) | (flags & 0x7);
  d->Type = type;
  d->Subtype = subtype;
  d->Length = length32;
}

// Saved blocks and live sections are walked side by side, both depth first with ids ascending.
// With blocks 1, 2 and 4 against sections 1, 2, 3 and 4, section 3 is below block 4 and is
// removed; section 4 then matches.
void HModel_LoadSectionBlocks(HModelSection* root) {
  if (!root) return;
  bool stop = false;
  const uint8_t* block = TakeSectionBlock(&stop);
  HModelSection* s = root;
  while (s) {
    if (!block) {
      // A block of the wrong size ends the load, and the sections not yet reached stay as they
      // are. Running out of blocks is different: it means that those sections were gone.
      if (stop) return;
      // No more sections were saved: the rest of the walk was lost before saving.
      HModelSection* next = NextInWalk(s, root, s != root);
      if (s != root) HModel_RemoveSection(s);
      s = next;
      continue;
    }
    const int32_t saved = SaveReader(block + 8, 4).I32();
    const int32_t id = IdOf(s);
    if (id < saved) {
      // The section had gone when the game was saved. The root stays, so
      // the controller keeps a tree.
      HModelSection* next = NextInWalk(s, root, s != root);
      if (s != root) HModel_RemoveSection(s);
      s = next;
      continue;
    }
    if (id > saved) {
      // A saved section with no live partner is dropped together with its decals and tween, which
      // would otherwise stand in the way of the next section block.
      SkipTrailingBlocks();
      block = TakeSectionBlock(&stop);
      continue;
    }
    // RestoreSection also takes the decals and tween blocks that follow, so the next block in line
    // is again a section.
    RestoreSection(s, block);
    s = NextInWalk(s, root, false);
    block = TakeSectionBlock(&stop);
  }
  // Blocks of sections the live tree no longer has.
  while (block) {
    SkipTrailingBlocks();
    block = TakeSectionBlock(&stop);
  }
}

void HModel_LoadState(const uint8_t* block, HModelController* c) {
  if (!block || !c) return;
  const int32_t size = EffectBlock_Size(block);
  // The sizes, names and template are all checked before the controller is touched, so a block
  // that is refused leaves the model as it was.
  if (size < HModelControllerFixedBytes) return;
  SaveReader r(block + 8, HModelControllerFixedBytes - 8);
  if (r.I32() != HModelControllerFixedBytes) return;
  int32_t hierarchyLength = 0, fileLength = 0;
  const char* hierarchy = TextInBlock(block, size, HModelControllerFixedBytes, &hierarchyLength);
  const char* file = hierarchy ? TextInBlock(block, size, HModelControllerFixedBytes + hierarchyLength + 1, &fileLength)
                               : nullptr;
  if (!file) return;
  // The root's id lies after the 8-byte header and sixteen 4-byte fields, 8 + 64 = 72. It is read
  // ahead of them because the right tree has to be attached first.
  SaveReader idReader(block + 72, 4);
  const int32_t savedId = idReader.I32();

  const HModelSectionTemplate* current = c->TemplateRoot;
  // When names and id agree, the attached tree is kept and its sections are restored in place.
  if (!current || std::strcmp(TextOr(current->HierarchyName), hierarchy) != 0 ||
      std::strcmp(TextOr(current->FileName), file) != 0 || current->SectionId != savedId) {
    HModelSectionTemplate* found = GetHierarchyByName(file, hierarchy);
    if (!found) return;
    if (found->SectionId != savedId) {
      // A severed piece: its subtree's template.
      HModelSectionTemplate* piece = nullptr;
      // The hierarchy's own root has just been ruled out by its id, so only the subtrees below it
      // are searched.
      for (HModelSectionTemplate** ch = found->Children; ch && *ch && !piece; ++ch)
        piece = HModel_FindTemplateById(*ch, savedId);
      if (!piece) return;
      found = piece;
    }
    HModel_Release(c);
    HModel_Attach(c, found);
  }

  // The fields are read after any new attach, so that the saved values are the ones that remain.
  // The reader already stands past the size field checked above.
  c->SequenceLength = r.I32();
  c->SequenceSpeed = r.I32();
  c->SequenceType = r.I32();
  c->SequenceSubtype = r.I32();
  c->Timer = r.I32();
  c->FrameStamp = r.I32();
  c->LastPosition = r.Vec();
  c->KeyframeFlags = r.U32();
  c->AfterTweenType = r.I32();
  c->AfterTweenSubtype = r.I32();
  c->AfterTweenLength = r.I32();
  c->AfterTweenTimer = r.I32();
  // Only the low 13 bits are saved; the higher ones keep the values they have on the live
  // controller.
  c->Flags = (c->Flags & ~0x1FFFu) | (r.U32() & 0x1FFFu);

  while (const uint8_t* delta = SaveBlock_TakeNext(HModelBlock_Delta)) HModel_LoadDeltaBlock(delta, c);
  // Sections come last because their blocks follow those of the deltas, in the order used by
  // HModel_WriteSaveBlocks.
  HModel_LoadSectionBlocks(c->SectionRoot);
}
