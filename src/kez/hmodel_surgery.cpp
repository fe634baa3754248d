// Model surgery: moving subtrees to new controllers, random severing and
// destruction, and matching a live tree to another template tree.
#include "kez/hmodel_surgery.h"

#include <cstring>

#include "engine/dblocks.h"
#include "kez/bh_debris.h"
#include "kez/hmodel.h"
#include "kez/hmodel_draw.h"
#include "win95/mem.h"
#include "win95/random.h"

// Edits live section trees in place, driven by template trees whose sections are matched by name.
// Changes to links or templates raise HModel_TreeEdits, so a section remembered from an earlier
// search is known to be stale. Removal first sends a section through this pointer when debris is
// wanted, then unlinks it and frees its subtree. Severing leaves the section in place as a hidden
// stump, while a copy becomes the root of another controller's tree.
DisplayBlock* (*HModel_FragmentHierarchy)(StrategyBlock*, HModelSection*, const Vector*, const Matrix*, uint32_t*,
                                          int) = Debris_FragmentHierarchy;

namespace {

// A null name matches nothing, not even another null name, so unnamed sections are never paired.
bool NameIs(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

const char* SectionName(const HModelSection* s) { return s->Template ? s->Template->SectionName : nullptr; }

// A null list and a list holding only its terminator both count as no children.
bool HasChildren(const HModelSectionTemplate* t) { return t && t->Children && t->Children[0]; }

HModelSectionTemplate* ChildTemplateNamed(const HModelSectionTemplate* t, const char* name) {
  if (!t || !t->Children) return nullptr;
  for (HModelSectionTemplate** c = t->Children; *c; ++c)
    if (NameIs((*c)->SectionName, name)) return *c;
  return nullptr;
}

// Looks at direct children only, and the first of two equal names wins.
HModelSection* LiveChildNamed(HModelSection* s, const char* name) {
  for (HModelSection* c = s->FirstChild; c; c = c->NextSibling)
    if (NameIs(SectionName(c), name)) return c;
  return nullptr;
}

void Unlink(HModelSection* s) {
  ++HModel_TreeEdits;
  // A section without a previous sibling is its parent's first child, so the parent's link moves
  // on instead; a root has neither and changes nothing.
  if (s->PrevSibling)
    s->PrevSibling->NextSibling = s->NextSibling;
  else if (s->Parent && s->Parent->FirstChild == s)
    s->Parent->FirstChild = s->NextSibling;
  if (s->NextSibling) s->NextSibling->PrevSibling = s->PrevSibling;
  s->Parent = s->PrevSibling = s->NextSibling = nullptr;
}

// Sends the section flying first when asked, then takes it out of the tree.
void Remove(StrategyBlock* object, HModelSection* s, int asDebris) {
  // The debris is made while the section still exists, because the next call frees it.
  if (asDebris) HModel_FragmentHierarchy(object, s, &s->WorldPosition, &s->WorldOrientation, nullptr, 2);
  HModel_RemoveSection(s);
}

void RemoveAllChildren(StrategyBlock* object, HModelSection* s, int asDebris) {
  while (s->FirstChild) Remove(object, s->FirstChild, asDebris);
}

// A live subtree made from a template under the live section, started on
// the controller's sequence and placed at once at its pose for timer 0.
void MakeChild(StrategyBlock* object, HModelController* controller, HModelSection* parent,
               HModelSectionTemplate* tmpl) {
  HModelSection* child = HModel_BuildSectionData(tmpl);
  if (!child) return;
  ++HModel_TreeEdits;
  // The child goes in at the head of the list, so children made one after another end up in
  // reverse template order.
  child->Parent = parent;
  child->NextSibling = parent->FirstChild;
  if (parent->FirstChild) parent->FirstChild->PrevSibling = child;
  parent->FirstChild = child;
  HModel_StartSectionsOnSequence(child, controller->SequenceType, controller->SequenceSubtype,
                                 controller->SequenceLength);
  // The pass bleeds for this object, not for whichever model was positioned last.
  HModel_DiagStrategy = object;
  HModel_DiagController = controller;
  HModel_DiagBlock = nullptr;
  PROCESS_SECTION(controller, child, &parent->WorldPosition, &parent->WorldOrientation, 0,
                  controller->SequenceType, controller->SequenceSubtype, 0);
}

void Sever(StrategyBlock* object, HModelSection* s, Fixed chance) {
  DisplayBlock* piece = HModel_FragmentHierarchy(object, s, &s->WorldPosition, &s->WorldOrientation, nullptr, 4);
  if (!piece || !piece->HModel) return;
  HModelSection* root = piece->HModel->SectionRoot;
  // The severed piece may break up further, unless its root's template has
  // HTemplateFlag_KeepsSections.
  if (root && !(root->Template && (root->Template->Flags & HTemplateFlag_KeepsSections)))
    HModel_SeverRandomSectionsRecursive(object, root, chance);
}

}  // namespace

void HModel_RemoveSection(HModelSection* section) {
  if (!section) return;
  // Unlinking comes before freeing, so no parent or sibling is left pointing at freed memory.
  Unlink(section);
  HModel_FreeSections(section);
}

uint32_t HModel_DetachSubtree(HModelController* c, HModelSection* s) {
  if (!c || !s) return 0;
  // The copy is allocated before anything is changed, so a failure leaves both the controller and
  // the section as they were.
  auto* n = static_cast<HModelSection*>(AllocMem(sizeof(HModelSection)));
  if (!n) return 0;
  ++HModel_TreeEdits;
  HModel_CurrentController = c;
  c->SequenceLength = 65536;
  c->SequenceSpeed = 65536;
  c->Flags &= ~0x7u;
  c->Timer = 0;
  c->FrameStamp = -1;
  c->DrawStamp = -1;
  // The section still points at its old controller here; the 0x1100 bits are inherited from it,
  // and cleared when there is none.
  if (s->Controller)
    c->Flags = (c->Flags & ~0x1100u) | (s->Controller->Flags & 0x1100u);
  else
    c->Flags &= ~0x1107u;
  c->AfterTweenTimer = 0;
  c->Flags &= ~0xE00u;
  c->Deltas = nullptr;
  c->KeyframeFlags = 0;

  std::memcpy(n, s, sizeof *n);
  // The animation records go with the copy: the stump is never drawn again,
  // and two sections must not free one record.
  s->TxAnims = nullptr;
  s->ShapeAnim = nullptr;
  n->Parent = n->PrevSibling = n->NextSibling = nullptr;
  // The children move to the copy: their parent links must follow, and the stump must lose its
  // list, or two sections would own one subtree.
  for (HModelSection* child = n->FirstChild; child; child = child->NextSibling) child->Parent = n;
  s->FirstChild = nullptr;

  n->Flags = (s->Flags & ~HSectionFlag_PositionValid) | HSectionFlag_Severed;
  n->BloodTimer = 0;
  s->Flags |= HSectionFlag_Hidden | HSectionFlag_CutOff;
  s->BloodTimer = 0;

  c->SectionRoot = n;
  c->TemplateRoot = n->Template;
  // Runs last, because it walks the finished tree under its new root.
  return HModel_ReownSubtree(c, n);
}

void HModel_SeverRandomSectionsRecursive(StrategyBlock* object, HModelSection* section, Fixed chance) {
  if (!section || (section->Flags & HSectionFlag_CutOff)) return;
  for (HModelSection* child = section->FirstChild; child;) {
    // A severed child stays in place as a stump, so its sibling link holds.
    HModelSection* next = child->NextSibling;
    if (!(child->Flags & HSectionFlag_CutOff)) {
      const bool keep = child->Template && (child->Template->Flags & HTemplateFlag_NeverSevered);
      // A protected child uses up no random draw. With chance 16384, draws 0 to 16383 sever, a
      // quarter of them; 0 never severs and 65536 always does. A child that stays on is searched
      // further down.
      if (keep || (Random_Next2() & 0xFFFF) >= chance)
        HModel_SeverRandomSectionsRecursive(object, child, chance);
      else
        Sever(object, child, chance);
    }
    child = next;
  }
}

void HModel_SeverRandomSections(StrategyBlock* object, HModelSection* section, Fixed chance) {
  if (!section) return;
  HModel_SeverRandomSectionsRecursive(object, section, chance);
  // The section's own draw comes after its children's, so what is left of the subtree goes with
  // it.
  if ((Random_Next2() & 0xFFFF) < chance) Sever(object, section, chance);
}

void HModel_ZeroRandomHealthRecursive(HModelSection* section, Fixed chance) {
  if (!section || (section->Flags & HSectionFlag_CutOff)) return;
  for (HModelSection* child = section->FirstChild; child; child = child->NextSibling) {
    if (child->Flags & HSectionFlag_CutOff) continue;
    if ((Random_Next2() & 0xFFFF) < chance) child->Health = 0;
    // Descends whether or not the child was hit, so each section below has its own draw.
    HModel_ZeroRandomHealthRecursive(child, chance);
  }
}

// The starting section keeps its health; only those below it are drawn for.
void HModel_ZeroRandomHealth(HModelSection* section, Fixed chance) { HModel_ZeroRandomHealthRecursive(section, chance); }

void HModel_SwapShapeSetRecursive(StrategyBlock* object, HModelController* controller, HModelSection* live,
                                  HModelSectionTemplate* n, HModelSectionTemplate* o, int asDebris, int addNew,
                                  int regrow) {
  if (!live || !n || !o) return;
  const bool newHas = HasChildren(n), oldHas = HasChildren(o);
  if (newHas && oldHas) {
    for (HModelSectionTemplate** nc = n->Children; *nc; ++nc) {
      HModelSectionTemplate* oc = ChildTemplateNamed(o, (*nc)->SectionName);
      HModelSection* lc = LiveChildNamed(live, (*nc)->SectionName);
      if (oc && lc) {
        lc->Template = *nc;
        ++HModel_TreeEdits;
        HModel_SwapShapeSetRecursive(object, controller, lc, *nc, oc, asDebris, addNew, regrow);
      } else if (oc ? regrow : addNew) {
        MakeChild(object, controller, live, *nc);
      }
    }
    // The second pass removes what only the old set names; live children named by neither set are
    // left alone.
    for (HModelSectionTemplate** oc = o->Children; *oc; ++oc) {
      if (ChildTemplateNamed(n, (*oc)->SectionName)) continue;
      if (HModelSection* lc = LiveChildNamed(live, (*oc)->SectionName)) Remove(object, lc, asDebris);
    }
  } else if (newHas) {
    if (addNew)
      for (HModelSectionTemplate** nc = n->Children; *nc; ++nc) MakeChild(object, controller, live, *nc);
  } else if (oldHas) {
    RemoveAllChildren(object, live, asDebris);
  }
}

void HModel_SwapShapeSet(StrategyBlock* object, HModelController* controller, HModelSectionTemplate* newRoot,
                         int asDebris, int addNew, int regrow) {
  if (!controller || !controller->SectionRoot || !newRoot) return;
  HModel_CurrentController = controller;
  HModelSection* root = controller->SectionRoot;
  // The old template is read before the root is given the new one, since the recursion compares
  // the two.
  HModelSectionTemplate* oldRoot = root->Template;
  root->Template = newRoot;
  ++HModel_TreeEdits;
  HModel_SwapShapeSetRecursive(object, controller, root, newRoot, oldRoot, asDebris, addNew, regrow);
  controller->TemplateRoot = newRoot;
}

void HModel_RemoveMissingSectionsRecursive(StrategyBlock* object, HModelSection* live,
                                           HModelSectionTemplate* newTemplate, int asDebris) {
  if (!live || !newTemplate) return;
  if (!HasChildren(newTemplate)) {
    RemoveAllChildren(object, live, asDebris);
    return;
  }
  for (HModelSection* child = live->FirstChild; child;) {
    // Taken before the call, because Remove frees the child and its links.
    HModelSection* next = child->NextSibling;
    if (HModelSectionTemplate* match = ChildTemplateNamed(newTemplate, SectionName(child)))
      HModel_RemoveMissingSectionsRecursive(object, child, match, asDebris);
    else
      Remove(object, child, asDebris);
    child = next;
  }
}

void HModel_RemoveMissingSections(StrategyBlock* object, HModelController* controller,
                                  HModelSectionTemplate* newRoot, int asDebris) {
  if (!controller || !controller->SectionRoot) return;
  HModel_RemoveMissingSectionsRecursive(object, controller->SectionRoot, newRoot, asDebris);
}
