/*
 * Makes loose pieces from broken objects and severed model parts, along with floating props, and
 * runs them and the flame bursts each frame. Creating a piece means taking display and strategy
 * blocks, attaching its data and dynamics, and undoing the work if a block cannot be had. A model
 * fragment, type 23, owns a ModelFragmentStatus with its own model, while the plainer pieces carry
 * just a lifetime; LifetimeOf hides that difference from the shared Debris_PieceFrame. Pieces that
 * break again pass on the kind and remaining time of their source. The save functions write fields
 * in the order in which their load functions read them, and the tables at the end tie all this to
 * the behaviour types.
 */
#include "kez/bh_debris.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "engine/trails.h"
#include "frontend/cheatmodes.h"
#include "kez/bh_corpse.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_inanimate.h"
#include "npc/npc_access.h"
#include "kez/dynblocks.h"
#include "kez/dynamics.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel_draw.h"
#include "kez/hmodel_save.h"
#include "kez/hmodel_surgery.h"
#include "npc/marine_weapons.h"
#include "kez/player.h"
#include "kez/projectiles.h"
#include "kez/psndproj.h"
#include "kez/savegame.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/levelnames.h"
#include "kez/win95/shapenames.h"
#include "platform/debugtext.h"
#include "platform/frametimer.h"
#include "win95/logfile.h"
#include "win95/mem.h"
#include "win95/random.h"

namespace {

constexpr int MaxDisplayBlocksForDebris = 745;
constexpr int MaxObjectsForDebris = 995;
// Marks a fragment that lands silently: Debris_PieceFrame compares against this value and does not
// start it as a sound.
constexpr int32_t NoBounceSound = 802;
constexpr int MetalBounceSound = 156;

// The object is built with T{}, so fields without a default of their own start at zero. Null means
// the memory could not be had.
template <typename T>
T* NewData() {
  void* p = AllocMem(sizeof(T));
  return p ? new (p) T{} : nullptr;
}

// A display block of the shape at the point, made as the level's objects are.
DisplayBlock* MakeShapeBlock(int shapeIndex, const Vector& at) {
  static MapBlock pieceTemplate;
  // The one static description serves every call, so it is reset first; otherwise a field from the
  // previous shape would carry over.
  pieceTemplate = MapBlock{};
  pieceTemplate.ShapeIndex = shapeIndex;
  pieceTemplate.Position = at;
  Module descriptor = {};
  descriptor.Map = &pieceTemplate;
  descriptor.WorldPosition = at;
  DisplayBlock* block = FLOW(MakeModuleObject)(&descriptor);
  // The descriptor is a local that ends with this function, so the block must not keep a pointer
  // to it.
  if (block) block->OwnerModule = nullptr;
  return block;
}

// Previous and current values are set alike, so a new piece does not seem to have moved in its
// first frame. The display block may be null for objects that have none yet.
void SetOrientation(DisplayBlock* db, DynBlock* dyn, const Vector& at, const Matrix& m, const Euler& e) {
  dyn->Position = dyn->PrevPosition = at;
  dyn->Orientation = dyn->PrevOrientation = m;
  dyn->Angles = dyn->PrevAngles = e;
  if (db) {
    db->Position = at;
    db->Orientation = m;
    db->Angles = e;
  }
}

// Gives 0 to 2^bits - 1. The spins made below as RandomBits(11) * 4 - 4092 therefore run from
// -4092 to 4096.
int32_t RandomBits(int bits) { return Random_Next() & ((1 << bits) - 1); }

// A zero vector has no direction to normalise, so it is returned unchanged.
Vector UnitOf(const Vector& v) {
  Vector u = v;
  if (u.x || u.y || u.z) Vector_NormaliseFixed(&u);
  return u;
}

// A new object of a debris type linked to the block; its lifetime data.
StrategyBlock* TakePiece(DisplayBlock* block, int type) {
  StrategyBlock* sb = StrategyBlock_TakeLinked(nullptr, nullptr, block);
  if (!sb) return nullptr;
  sb->BehaviourType = type;
  StrategyBlock_NewName(sb);
  return sb;
}

// Gives a string even when a link in the chain is null, so that callers can pass the result
// straight to strcmp.
const char* TemplateName(const HModelSection* s) {
  return s && s->Template && s->Template->SectionName ? s->Template->SectionName : "";
}

}  // namespace

// The limits themselves still pass: at 745 active display blocks one more piece is allowed, at 746
// none.
int Debris_LimitsAllow() {
  return NumActiveDisplayBlocks <= MaxDisplayBlocksForDebris && NumActiveStrategyBlocks <= MaxObjectsForDebris;
}

void ObjectTemplate_SetShapeByName(MapBlock* description, const char* shapeName) {
  if (!description) return;
  description->Type = 0;
  description->ShapeIndex = shapeName ? get_shape_index_by_name(shapeName) : -1;
}

// Picks one of five sounds, 99 to 103. The unsigned cast keeps the remainder from going negative.
void Debris_PlayBreakSound(const Vector* point) { GameSound_Start(99 + int(uint32_t(Random_Next()) % 5), "d", point); }

// ------------------------------------------------------------ shape fragments

void Debris_FragmentObject(StrategyBlock* sb) {
  if (!sb || !Debris_LimitsAllow() || !sb->DynPtr || !sb->DisplayPtr || sb->ShapeIndex < 0) return;
  const shapeheader* shape = GetShapeListEntry(sb->ShapeIndex);
  const ShapeFragments* frags = shape ? shape->Fragments : nullptr;
  // Copied once, so all the pieces start from the same point.
  const Vector at = sb->DynPtr->Position;
  // A shape with its own sound entry plays that one, or nothing when its slot is negative. The
  // general sound 86 is for shapes without an entry.
  if (frags && frags->Sound) {
    const ShapeFragmentSound* s = frags->Sound;
    if (s->Sound && s->Sound->Slot >= 0) {
      SoundPositionRecord where = {};
      where.Position = at;
      where.InnerRange = s->NearDistance;
      where.OuterRange = s->FarDistance;
      GameSound_Start(s->Sound->Slot, "nvp", &where, s->Volume, s->Pitch);
    }
  } else {
    GameSound_Start(86, "d", &at);
  }
  if (!frags || !frags->Entries) return;
  const DynBlock& owner = *sb->DynPtr;
  // The list ends at the first entry whose shape index is below 1, and each entry yields Count
  // pieces.
  for (const ShapeFragmentEntry* e = frags->Entries; e->ShapeIndex >= 1; ++e) {
    for (int n = 0; n < e->Count; ++n) {
      Vector offset = {e->X, e->Y, e->Z};
      if (!offset.x && !offset.y && !offset.z) {
        // No offset: anywhere in the broken shape's box.
        auto within = [](int32_t lo, int32_t hi) {
          // The upper edge is left out: a box from -100 to 100 has a span of 200 and gives -100 to
          // 99. A flat box gives its lower edge, which also avoids a remainder by zero.
          const int32_t span = hi - lo;
          return span > 0 ? lo + int32_t(uint32_t(Random_Next()) % uint32_t(span)) : lo;
        };
        offset = {within(shape->MinX, shape->MaxX), within(shape->MinY, shape->MaxY),
                  within(shape->MinZ, shape->MaxZ)};
      }
      DisplayBlock* block = MakeShapeBlock(e->ShapeIndex, at);
      // Running out of blocks ends the whole break-up; the pieces already made stay.
      if (!block) return;
      StrategyBlock* piece = StrategyBlock_TakeLinked(nullptr, nullptr, block);
      if (!piece) {
        DisplayBlock_Free(block);
        return;
      }
      piece->BehaviourType = 26;
      piece->ShapeIndex = e->ShapeIndex;
      StrategyBlock_NewName(piece);
      // A random bit gives the piece either about 3 seconds (0x2ffff) or about 1 (0xffff).
      auto* lifetime = static_cast<Fixed*>(AllocMem(sizeof(Fixed)));
      piece->DynPtr = lifetime ? FLOW(DynBlock_Take)(DynTemplate_DebrisNoCollision) : nullptr;
      if (!lifetime || !piece->DynPtr) {
        // The lifetime is not in DataPtr yet, so it has to be freed separately from the object.
        FreeMem(lifetime);
        StrategyBlock_Destroy(piece);
        return;
      }
      *lifetime = (Random_Next() & 1) ? 0x2ffff : 0xffff;
      piece->DataPtr = lifetime;
      Vector turned;
      // Offsets are stored in the shape's own axes, so they are turned with the object to put each
      // piece where it sat on it.
      Vector_RotateInto(&offset, &owner.Orientation, &turned);
      const Vector where = {at.x + turned.x, at.y + turned.y, at.z + turned.z};
      SetOrientation(block, piece->DynPtr, where, owner.Orientation, owner.Angles);
      const Vector unit = UnitOf(offset);
      // The divisor runs from 5 to 9, so a unit x of 65536 gives an impulse between 13107 and
      // 7281. The y part is random, from 0 down to -4092.
      piece->DynPtr->Impulse = {unit.x / (5 + int32_t(uint32_t(Random_Next()) % 5)), -RandomBits(10) * 4,
                                unit.z / (5 + int32_t(uint32_t(Random_Next()) % 5))};
      piece->DynPtr->Spin = {RandomBits(11) * 4 - 4092, RandomBits(11) * 4 - 4092, RandomBits(11) * 4 - 4092};
      const shapeheader* pieceShape = GetShapeListEntry(e->ShapeIndex);
      // Only a shape of exactly one item keeps the template's collision shape; all others, and a
      // missing shape, collide as a box.
      if (!pieceShape || pieceShape->NumItems != 1) piece->DynPtr->Shape = DynShape_Box;
    }
  }
}

// Gives an object with a lifetime and dynamics but no position, module or display block. The
// caller must place it, as Explosion_MakeDebrisPiece does.
StrategyBlock* Debris_TakePiece(const char* shapeName, int dynTemplate, Fixed lifetime) {
  MapBlock shape = {};
  FLOW(ObjectTemplate_SetShapeByName)(&shape, shapeName);
  StrategyBlock* sb = StrategyBlock_Take();
  if (!sb) return nullptr;
  sb->BehaviourType = 26;
  StrategyBlock_NewName(sb);
  auto* left = static_cast<Fixed*>(AllocMem(sizeof(Fixed)));
  sb->DataPtr = left;
  sb->DynPtr = left ? FLOW(DynBlock_Take)(dynTemplate) : nullptr;
  if (!left || !sb->DynPtr) {
    StrategyBlock_Destroy(sb);
    return nullptr;
  }
  *left = lifetime;
  sb->ShapeIndex = shape.ShapeIndex;
  return sb;
}

void Explosion_MakeDebrisPiece(const Vector* point, const Vector* velocity) {
  if (!point || !velocity) return;
  // The lifetime is about 4 seconds or about 2, by a random bit.
  StrategyBlock* sb = Debris_TakePiece("Shell", DynTemplate_LightDebris, (Random_Next() & 1) ? 0x3fffe : 0x1fffe);
  if (!sb) return;
  const Euler heading = {0, RandomBits(12), 0};
  Matrix m;
  Matrix_FromEuler(&heading, &m);
  SetOrientation(nullptr, sb->DynPtr, *point, m, heading);
  // The y impulse is -4000 or lower whichever way the blast went: a velocity of 800 or -800 both
  // give -200 - 4000 = -4200.
  sb->DynPtr->Impulse = {velocity->x / 4, -std::abs(velocity->y / 4) - 4000, velocity->z / 4};
  sb->DynPtr->Spin = {RandomBits(11) * 4 - 4092, RandomBits(11) * 4 - 4092, RandomBits(11) * 4 - 4092};
  sb->DynPtr->Elasticity = 0x4000;
  sb->NearFarManaged = 0;
  // Looked up before the display block is made, so a piece outside every module is dropped with
  // little to undo.
  sb->containingModule = FLOW(Module_FindContaining)(point, nullptr);
  if (!sb->containingModule) {
    StrategyBlock_Destroy(sb);
    return;
  }
  DisplayBlock* block = MakeShapeBlock(sb->ShapeIndex, *point);
  if (!block) {
    StrategyBlock_Destroy(sb);
    return;
  }
  // Debris_TakePiece made the object without a display block, so the two are linked by hand in
  // both directions and the flag saying it has none is cleared.
  sb->DisplayPtr = block;
  block->Strategy = sb;
  sb->ObjectFlags &= ~ObFlag_NoOwnDisplayBlock;
  block->Flags |= 1;
  block->Orientation = m;
  sb->Damage.Status |= 1;  // it burns
}

// ------------------------------------------------------------ model fragments

namespace {

// The sequence a flying piece plays by the kind of creature it came from.
void TweenForOwnerKind(HModelController* c, int kind, HModelSection* section) {
  // Callers pass 0 when they found no matching template, which lands in the default sequence along
  // with every kind that has no case here.
  switch (kind) {
    case 4:
      Ozrak_PlayDismemberVoice(section ? &section->WorldPosition : nullptr);
      HModel_TweenToSequence(c, 0x4000, 2, 26, HModel_NaturalLength(c->TemplateRoot, 2, 26), 1);
      break;
    case 7:
      HModel_TweenToSequence(c, 0x4000, 13, 29, HModel_NaturalLength(c->TemplateRoot, 13, 29), 1);
      break;
    case 9:
      if (section) Debris_PlayBreakSound(&section->WorldPosition);
      HModel_TweenToSequence(c, 0x4000, 7, 39, HModel_NaturalLength(c->TemplateRoot, 7, 39), 1);
      break;
    default:
      HModel_TweenToSequence(c, 2 * ONE_FIXED, 0, 1, ONE_FIXED, 0);
      break;
  }
}

// The face a severed head shows; a shape without that sequence keeps its own.
void ShowHeadSequence(HModelSection* head, int sequence) {
  for (TxAnimBlock* b = head->TxAnims; b; b = b->Next) {
    const int32_t was = b->SequenceIndex;
    // The lookup takes the index from the block, so the new one must be stored before it is known
    // to exist. If that fails, the old index goes back and is set up again.
    b->SequenceIndex = sequence;
    if (TxAnimSequence* shown = TxAnimBlock_InitFromShape(b, head->ShapeIndex)) {
      b->Sequence = shown;
    } else {
      b->SequenceIndex = was;
      TxAnimBlock_InitFromShape(b, head->ShapeIndex);
    }
  }
}

void SetBounceSound(ModelFragmentStatus* f, DynBlock* dyn, const HModelSection* section, bool fromSentry,
                    DisplayBlock* block) {
  const char* name = TemplateName(section);
  // Later settings win: silence first, then metal for sentry parts, then the section's name, so a
  // "pulse mag" is silent even when it comes from a sentry.
  f->BounceSound = NoBounceSound;
  if (fromSentry) f->BounceSound = MetalBounceSound;
  if (!std::strcmp(name, "Ramok")) {
    f->BounceSound = MetalBounceSound;
    dyn->Elasticity = 8192;
  } else if (!std::strcmp(name, "gren stock") || !std::strcmp(name, "flamer") || !std::strcmp(name, "mini gun") ||
             !std::strcmp(name, "flame thrower")) {
    f->BounceSound = MetalBounceSound;
  } else if (!std::strcmp(name, "spring one")) {
    f->BounceSound = MetalBounceSound;
    if (f->Model.SectionRoot) {
      // The root's turn moves to the display block and the root becomes the identity, so that the
      // turn is not applied twice.
      block->Orientation = f->Model.SectionRoot->WorldOrientation;
      f->Model.SectionRoot->WorldOrientation = Matrix{ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
    }
    f->Model.Flags = (f->Model.Flags | HModelFlag_RootIdentity) & ~HModelFlag_Playing;
  } else if (!std::strcmp(name, "pulse mag")) {
    f->BounceSound = NoBounceSound;
    dyn->Elasticity = 0x8000;
  }
}

}  // namespace

DisplayBlock* Debris_FragmentHierarchy(StrategyBlock* owner, HModelSection* section, const Vector* position,
                                       const Matrix* orientation, uint32_t* detachResult, int impulseShift) {
  if (!section || !position || !orientation || !Debris_LimitsAllow()) return nullptr;
  // A position more than a million units out on any axis is refused before any block is taken.
  for (int32_t v : {position->x, position->y, position->z})
    if (v < -1000000 || v > 1000000) return nullptr;
  // A visible bottle flies off through its own path and never becomes a debris object, so the
  // caller gets null although something was launched.
  if (!std::strcmp(TemplateName(section), "bottle") && !(section->Flags & HSectionFlag_Hidden)) {
    FlyingSection_Launch(section, orientation);
    return nullptr;
  }
  MapBlock shell = {};
  FLOW(ObjectTemplate_SetShapeByName)(&shell, "Shell");
  // The object needs a display block before its model exists, so the block is made from the
  // "Shell" shape and linked to the model's controller further down.
  DisplayBlock* block = MakeShapeBlock(shell.ShapeIndex, *position);
  if (!block) return nullptr;
  StrategyBlock* sb = StrategyBlock_TakeLinked(nullptr, nullptr, block);
  if (!sb) {
    DisplayBlock_Free(block);
    return nullptr;
  }
  sb->BehaviourType = 23;
  StrategyBlock_NewName(sb);
  auto* f = NewData<ModelFragmentStatus>();
  sb->DataPtr = f;
  sb->DynPtr = f ? FLOW(DynBlock_Take)(DynTemplate_LightDebris) : nullptr;
  if (!f || !sb->DynPtr) {
    StrategyBlock_Destroy(sb);
    return nullptr;
  }
  f->Lifetime = 8 * ONE_FIXED;
  if (section->Template && (section->Template->Flags & 0x2000)) f->Weight = 0x8000;
  if (owner && Object_BloodKind(owner) == 3) f->Synthetic = 1;
  // Detaching changes the owner's model, so it waits until the blocks and data are certain. Before
  // this point a failure leaves the section where it was.
  const uint32_t moved = HModel_DetachSubtree(&f->Model, section);
  if (detachResult) *detachResult |= moved;
  // A part torn from a burning owner goes on burning.
  if (owner && (owner->Damage.Status & 1)) sb->Damage.Status |= 1;

  HModelController* c = &f->Model;
  const int ownerType = owner ? owner->BehaviourType : 0;
  int kind = ownerType;
  bool fromSentry = false;
  // Settles which creature the piece counts as, how long it lasts and which sequence it plays.
  // Shape swaps come before the sequence starts, because its length is looked up in the model's
  // current template.
  switch (ownerType) {
    case 4:
      kind = 4;
      // Reads the first word of the owner's data, so it depends on that field staying first.
      if (const auto* o = static_cast<const int32_t*>(owner->DataPtr)) f->OwnerSubKind = *o;
      TweenForOwnerKind(c, 4, c->SectionRoot);
      break;
    case 7:
      kind = 7;
      f->Lifetime = 16 * ONE_FIXED;
      if (HModelSectionTemplate* root = GetHierarchyByName("hnpcvorrak", "Template");
          root && HModel_FindTemplateByName(root, TemplateName(c->SectionRoot))) {
        HModel_SwapShapeSet(sb, c, HModel_FindTemplateByName(root, TemplateName(c->SectionRoot)), 0, 0, 0);
        TweenForOwnerKind(c, 7, c->SectionRoot);
      } else {
        TweenForOwnerKind(c, 0, c->SectionRoot);
      }
      // The sequence has just been set up, and clearing this flag keeps the piece from playing it.
      c->Flags &= ~HModelFlag_Playing;
      break;
    case 9: {
      kind = 9;
      f->Lifetime = 16 * ONE_FIXED;
      const MarineWeapon* weapon = Npc_MarineWeapon(owner);
      HModelSectionTemplate* own = weapon ? GetHierarchyByName(weapon->ModelFile, weapon->Hierarchy) : nullptr;
      // The weapon's own hierarchy may lack the severed section; then the piece keeps its shapes
      // and takes the default sequence.
      HModelSectionTemplate* match = own ? HModel_FindTemplateByName(own, TemplateName(c->SectionRoot)) : nullptr;
      if (match) {
        HModel_SwapShapeSet(sb, c, match, 0, 0, 0);
        TweenForOwnerKind(c, 9, c->SectionRoot);
      } else {
        TweenForOwnerKind(c, 0, c->SectionRoot);
      }
      if (HModelSection* head = c->SectionRoot ? HModel_FindSectionByName(c->SectionRoot, "head") : nullptr)
        ShowHeadSequence(head, 4);
      if (owner->DataPtr) f->OwnerSubKind = Npc_MarineVariant(owner);
      break;
    }
    case 23:
      // A piece of a piece inherits the remaining time, so breaking it again does not prolong it:
      // with 3 seconds left of 8, the new part gets 3.
      if (const auto* old = static_cast<const ModelFragmentStatus*>(owner->DataPtr)) {
        kind = old->OwnerKind;
        f->OwnerSubKind = old->OwnerSubKind;
        f->Lifetime = old->Lifetime;
      }
      TweenForOwnerKind(c, kind, c->SectionRoot);
      break;
    case 57:
      // A corpse remembers the kind of creature it was. Kinds 1 to 3 have no case in
      // TweenForOwnerKind and so use its default.
      if (const auto* corpse = static_cast<const CorpseStatus*>(owner->DataPtr)) {
        kind = corpse->Kind;
        f->OwnerSubKind = corpse->SubKind;
        f->Lifetime = corpse->Lifetime;
      }
      TweenForOwnerKind(c, kind, c->SectionRoot);
      break;
    default:
      fromSentry = ownerType == 59;
      TweenForOwnerKind(c, 0, c->SectionRoot);
      break;
  }
  f->OwnerKind = kind;
  // The human kind goes with the piece: the owner word is otherwise unused.
  f->OwnerWord = LevelStats_HumanKindOf(owner);
  c->Flags |= HModelFlag_RootTimerZero | HModelFlag_RootOffsetZero;

  block->Position = *position;
  block->Orientation = Matrix{ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
  block->HModel = c;
  DynBlock* dyn = sb->DynPtr;
  dyn->Position = dyn->PrevPosition = *position;
  dyn->Orientation = dyn->PrevOrientation = *orientation;
  dyn->Velocity = {};
  dyn->Mass = 50;
  dyn->Spin = {RandomBits(11) - 1024, RandomBits(11) - 1024, RandomBits(11) - 1024};
  // Keeps the push away from zero. With split 512, low 612 and high 412, a random 0 to 512 gives
  // -612 to -100, and 513 to 1023 gives 101 to 611. A shift of 2 then makes it four times as
  // strong.
  auto side = [impulseShift](int32_t r, int32_t split, int32_t low, int32_t high) {
    return (r <= split ? r - low : r - high) << impulseShift;
  };
  const int32_t rx = RandomBits(10), ry = RandomBits(10), rz = RandomBits(10);
  // The y split at 768 makes about three in four pushes negative, from -868 to -100, and the rest
  // 101 to 355, before the shift.
  dyn->Impulse = {side(rx, 512, 612, 412), side(ry, 768, 868, 668), side(rz, 512, 612, 412)};
  // Must follow the setting of block->Orientation above, since the "spring one" case replaces it.
  SetBounceSound(f, dyn, c->SectionRoot, fromSentry, block);
  PROVEHMODEL(c, block);
  return block;
}

void Debris_BlowApartSection(StrategyBlock* owner, HModelSection* section, const Vector* direction, uint32_t* flags) {
  if (!section || !section->Template) return;
  const uint32_t tflags = section->Template->Flags;
  // -1 means no burst. The template's flag bits are tried from the lowest up and the first one set
  // decides; bit 0x08 asks the owner, so without an owner there is no burst.
  int blood = -1;
  if (tflags & 0x08)
    blood = owner ? Object_BloodKind(owner) : -1;
  else if (tflags & 0x10)
    blood = 1;
  else if (tflags & 0x20)
    blood = 0;
  else if (tflags & 0x40)
    blood = 20;
  // Children fly off as fragments of their own before the section itself is dealt with. A section
  // already cut off skips this step.
  if (!(section->Flags & HSectionFlag_CutOff)) {
    for (HModelSection* child = section->FirstChild; child;) {
      // Read ahead of the call, because detaching the child takes it out of the list being walked.
      HModelSection* next = child->NextSibling;
      uint32_t moved = 0;
      Debris_FragmentHierarchy(owner, child, &child->WorldPosition, &child->WorldOrientation, &moved, 2);
      if (flags) *flags |= moved;
      child = next;
    }
  }
  if (blood >= 0 && blood != 40) {
    Vector at = section->WorldPosition;
    if (direction) at = {at.x + direction->x, at.y + direction->y, at.z + direction->z};
    Particles_MakeBurst(&at, 0, &at, ActiveCheatMode == 4 ? 500 : 100, blood);
  }
  // Reports bit 1 and bits 16 to 25 of the template's flags to the caller, added to whatever the
  // children reported.
  if (flags) *flags |= tflags & 0x3ff0002;
  section->Flags |= 0xc;
}

// ------------------------------------------------------------ floating props

void FloatingProp_CreateForLevel() {
  if (strcasecmp(CurrentLevelName, "invasion_a") != 0) return;
  MapBlock props = {};
  FLOW(ObjectTemplate_SetShapeByName)(&props, "ciggies");
  for (int i = 0; i < 6; ++i) {
    StrategyBlock* sb = StrategyBlock_Take();
    // Running out of objects ends the loop, while a prop that falls outside every module is
    // dropped alone and the next one is still tried.
    if (!sb) return;
    sb->BehaviourType = 58;
    StrategyBlock_NewName(sb);
    sb->DynPtr = FLOW(DynBlock_Take)(DynTemplate_Bouncing);
    if (!sb->DynPtr) {
      StrategyBlock_Destroy(sb);
      return;
    }
    // x falls between 21803 and 29994 and z between 32416 and 40607. The height is only a start,
    // as FloatingProp_Update sets y from the water each frame.
    const Vector at = {21803 + RandomBits(13), -35491, 40607 - RandomBits(13)};
    const Euler heading = {0, RandomBits(12), 0};
    Matrix m;
    Matrix_FromEuler(&heading, &m);
    SetOrientation(nullptr, sb->DynPtr, at, m, heading);
    sb->DynPtr->Flags = (sb->DynPtr->Flags & ~DynFlag_Gravity) | DynFlag_FloatingOnWater;
    sb->DynPtr->Velocity = {};
    sb->DynPtr->Impulse.y = 0;
    sb->DynPtr->Elasticity = 0;
    sb->ShapeIndex = props.ShapeIndex;
    sb->NearFarManaged = 1;
    sb->containingModule = FLOW(Module_FindContaining)(&at, nullptr);
    if (!sb->containingModule) StrategyBlock_Destroy(sb);
  }
}

int32_t Debris_WaterHeight() {
  static const struct {
    const char* name;
    int32_t height;
  } levels[] = {{"e3demosp", 3300}, {"e3demo", 3300},  {"invasion_a", -35800}, {"genshd1", 2656},
                {"fall", 12925},    {"fall_m", 12925}, {"derelict", 32000}};
  // Level names are compared without regard to case, and a level not in the table gets height 0.
  for (const auto& l : levels)
    if (!strcasecmp(CurrentLevelName, l.name)) return l.height;
  return 0;
}

void FloatingProp_Update(StrategyBlock* sb) {
  if (!sb->DisplayPtr || !sb->DynPtr) return;
  DynBlock* d = sb->DynPtr;
  const int32_t x = d->Position.x, z = d->Position.z;
  const int32_t a = Ripple_HeightAt(x, z);
  // Pushes towards the neighbour with the larger height value, if it is above the centre's. With
  // 10 at the centre, 4 on the low side and 16 on the high side, the result is 6 << 8 = 1536;
  // swapped, it is -1536. Two smaller neighbours give 0.
  auto push = [a](int32_t lo, int32_t hi) {
    const int32_t l = lo - a, r = hi - a;
    if (r < l) return l > 0 ? -l << 8 : 0;
    return r > 0 ? r << 8 : 0;
  };
  d->Impulse.x = push(Ripple_HeightAt(x - 50, z), Ripple_HeightAt(x + 50, z));
  d->Impulse.z = push(Ripple_HeightAt(x, z - 50), Ripple_HeightAt(x, z + 50));
  d->Impulse.y = 0;
  d->Position.y = a + Debris_WaterHeight();
  // Dividing by 256 undoes the shift in push, so the tilt follows the bare height difference: 1536
  // gives 6.
  d->Spin.x = d->Impulse.x / 256;
  d->Spin.z = d->Impulse.z / 256;
  // The turn fades by the frame's share of a second, then gains a small push from the waves and a
  // random part, and is held within 8192 either way.
  int32_t y = d->Spin.y - Fixed_Mul(d->Spin.y, FrameTime);
  y += (d->Impulse.x + d->Impulse.z + (Random_Next() & 0xff) - 128) / 16;
  d->Spin.y = y < -8192 ? -8192 : y > 8192 ? 8192 : y;
  Dynamics_ApplySpin(d);
}

// ---------------------------------------------------------------- per frame

namespace {

// Every type other than 23 must keep a bare Fixed as its data, or this cast would read something
// else as the lifetime.
Fixed* LifetimeOf(StrategyBlock* sb) {
  if (sb->BehaviourType == 23) {
    auto* f = static_cast<ModelFragmentStatus*>(sb->DataPtr);
    return f ? &f->Lifetime : nullptr;
  }
  return static_cast<Fixed*>(sb->DataPtr);
}

void HotTouch(StrategyBlock* obstacle, Fixed multiplier) {
  // Only the player's own object is hurt; other obstacles and null are passed over.
  if (!obstacle || obstacle != Dynamics_PlayerObject()) return;
  // Held to 0 to 3 because it indexes the damage profiles.
  const int diff = Kez.Difficulty < 0 ? 0 : Kez.Difficulty > 3 ? 3 : Kez.Difficulty;
  FLOW(Damage_ToObject)(obstacle, &AmmoTemplates[26].Profiles[diff], multiplier, nullptr);
}

}  // namespace

void Debris_PieceFrame(StrategyBlock* sb) {
  Fixed* lifetime = LifetimeOf(sb);
  if (!lifetime) return;
  // Only a negative lifetime ends the piece, so one that reaches exactly 0 gets another frame.
  if (*lifetime < 0) {
    // A state line for test runs of the game (KEZ_TRACE_PLAYER).
    if (PlayerTraceEnabled && sb->BehaviourType == 26) Log_Printf("PIECE: gone");
    StrategyBlock_MarkDestroyed(sb);
    return;
  }
  if (sb->DisplayPtr) {
    sb->DisplayPtr->Flags |= 2;
    sb->DisplayPtr->Flags2 = *lifetime / 2;
  }
  *lifetime -= FrameTime;
  DynBlock* d = sb->DynPtr;
  if (d) {
    // In the air the spin is applied each frame. On the ground types 23 and 24 lose it for good,
    // while type 26 keeps the value but is not turned until it leaves the ground.
    if (d->Flags & DynFlag_OnGround) {
      if (sb->BehaviourType == 23 || sb->BehaviourType == 24) d->Spin = {};
    } else {
      Dynamics_ApplySpin(d);
    }
  }
  if (sb->BehaviourType == 24 && d)
    for (CollisionReport* r = d->Reports; r; r = r->Next) HotTouch(r->Obstacle, ONE_FIXED);
  if (sb->BehaviourType == 23) {
    auto* f = static_cast<ModelFragmentStatus*>(sb->DataPtr);
    // A fragment that began with 8 seconds stops bleeding after 2, and one that began with 16
    // after 10.
    if (f->Lifetime < 6 * ONE_FIXED) f->Model.Flags |= HModelFlag_NoBleeding;
    if (!d) return;
    // Bounced limits the sound to once per contact: it is set at the first report without an
    // obstacle object and cleared in a frame with no reports at all.
    if (!d->Reports) f->Bounced = 0;
    for (CollisionReport* r = d->Reports; r; r = r->Next) {
      if (!r->Obstacle && !f->Bounced) {
        if (f->BounceSound != NoBounceSound)
          GameSound_Start(f->BounceSound, "dp", &d->Position, int(RandomBits(9)) - 255);
        f->Bounced = 1;
      }
      const HModelSection* root = f->Model.SectionRoot;
      if (root && root->Template && (root->Template->Flags & 0x10)) HotTouch(r->Obstacle, ONE_FIXED);
    }
  }
}

void FlameBurst_Update(StrategyBlock* sb) {
  auto* f = static_cast<FlameBurstStatus*>(sb->DataPtr);
  if (!f) return;
  // The timer counts upwards, and the burst ends once it has passed 2 seconds (0x20000).
  if (f->Timer < 0 || f->Timer > 0x20000) {
    StrategyBlock_MarkDestroyed(sb);
    return;
  }
  // Shifting the timer right by 15 counts half seconds: at 0x14000, or 1.25 seconds, it gives 2
  // flames due. The loop makes up for several at once after a long frame.
  f->Timer += FrameTime;
  DynBlock* d = sb->DynPtr;
  const Vector at = d ? d->Position : sb->DisplayPtr ? sb->DisplayPtr->Position : Vector{};
  const Vector still = {};
  // A flame every 0.5 s of its life.
  while ((f->Timer >> 15) > f->ParticleCount) {
    Particle_Make(&at, &still, 8);
    ++f->ParticleCount;
  }
  // Scaling by the frame time makes the harm depend on how long the contact lasts and not on the
  // frame rate.
  if (d)
    for (CollisionReport* r = d->Reports; r; r = r->Next) HotTouch(r->Obstacle, FrameTime);
}

// ------------------------------------------------------------------- saves

namespace {

// The three words of a shape a saved fragment must match.
void ShapeSignature(const shapeheader* s, int32_t out[3]) {
  out[0] = s->NumPoints;
  out[1] = s->NumItems;
  out[2] = s->Radius;
}

}  // namespace

void Fragment_Save(StrategyBlock* sb) {
  auto* lifetime = static_cast<Fixed*>(sb->DataPtr);
  const shapeheader* shape = sb->ShapeIndex >= 0 ? GetShapeListEntry(sb->ShapeIndex) : nullptr;
  // Without its shape no signature can be written, and Fragment_Load would have nothing to
  // compare, so such a piece is left out of the save.
  if (!lifetime || !sb->DynPtr || !shape) return;
  uint8_t* at = SaveBlock_Reserve(FragmentSaveBytes);
  if (!at) return;
  SaveWriter w(at, FragmentSaveBytes);
  StrategySaveHeader_Write(w, sb, FragmentSaveBytes);
  w.I32(*lifetime);
  w.I32(sb->DisplayPtr ? sb->DisplayPtr->Flags & 1 : 0);
  w.I32(sb->ShapeIndex);
  int32_t sig[3];
  ShapeSignature(shape, sig);
  for (int32_t v : sig) w.I32(v);
  ObjectDamage_Write(w, sb);
  DynBlock_WriteImage(w, *sb->DynPtr);
}

void Fragment_Load(const uint8_t* block) {
  SaveReader r(block, FragmentSaveBytes);
  r.Skip(4);
  // Loaded fragments count against the debris limits too and are dropped when the level is full.
  if (r.I32() != FragmentSaveBytes || !Debris_LimitsAllow()) return;
  r.Skip(12);
  const Fixed lifetime = r.I32();
  const int32_t flag = r.I32() & 1;
  const int32_t shapeIndex = r.I32();
  // Values in a braced list are evaluated from left to right, so the three reads keep the order of
  // the file.
  int32_t saved[3] = {r.I32(), r.I32(), r.I32()};
  const shapeheader* shape = shapeIndex >= 0 ? GetShapeListEntry(shapeIndex) : nullptr;
  if (!shape) return;
  int32_t live[3];
  ShapeSignature(shape, live);
  // A shape index can name a different shape in another set of shapes, so the piece is made only
  // if its point count, item count and radius agree.
  if (std::memcmp(saved, live, sizeof live)) return;
  StrategyBlock values = {};
  ObjectDamage_Read(r, &values);
  DynBlock image;
  if (!DynBlock_ReadImage(r, &image) || !r.Ok()) return;
  DisplayBlock* db = MakeShapeBlock(shapeIndex, image.Position);
  if (!db) return;
  // A shape fragment gets a fresh name, which is why the saved one was skipped above;
  // ModelFragment_Load keeps its own.
  StrategyBlock* sb = TakePiece(db, 26);
  if (!sb) {
    DisplayBlock_Free(db);
    return;
  }
  auto* life = static_cast<Fixed*>(AllocMem(sizeof(Fixed)));
  sb->DataPtr = life;
  sb->DynPtr = life ? FLOW(DynBlock_Take)(DynTemplate_DebrisNoCollision) : nullptr;
  if (!life || !sb->DynPtr) {
    StrategyBlock_Destroy(sb);
    return;
  }
  *life = lifetime;
  if (flag) db->Flags |= 1;
  sb->ShapeIndex = shapeIndex;
  *sb->DynPtr = image;
  sb->Integrity = values.Integrity;
  sb->Damage = values.Damage;
}

void ModelFragment_Save(StrategyBlock* sb) {
  auto* f = static_cast<ModelFragmentStatus*>(sb->DataPtr);
  if (!f || !sb->DynPtr) return;
  uint8_t* at = SaveBlock_Reserve(ModelFragmentSaveBytes);
  if (!at) return;
  SaveWriter w(at, ModelFragmentSaveBytes);
  StrategySaveHeader_Write(w, sb, ModelFragmentSaveBytes);
  // ModelFragment_Load reads these eight values back in the same order, so a change here must be
  // made there too.
  for (int32_t v : {f->Lifetime, f->Spare, f->Weight, f->Synthetic, f->OwnerKind, f->OwnerSubKind, f->OwnerWord,
                    f->BounceSound})
    w.I32(v);
  ObjectDamage_Write(w, sb);
  DynBlock_WriteImage(w, *sb->DynPtr);
  HModel_WriteSaveBlocks(&f->Model);
}

void ModelFragment_Load(const uint8_t* block) {
  SaveReader r(block, ModelFragmentSaveBytes);
  r.Skip(4);
  if (r.I32() != ModelFragmentSaveBytes) return;
  StrategyBlockName name;
  std::memcpy(&name, block + 12, sizeof name);
  r.Skip(12);
  // Fields that are not in the save keep their defaults, so a loaded fragment starts with Bounced
  // cleared.
  ModelFragmentStatus saved{};
  for (int32_t* v : {&saved.Lifetime, &saved.Spare, &saved.Weight, &saved.Synthetic, &saved.OwnerKind,
                     &saved.OwnerSubKind, &saved.OwnerWord, &saved.BounceSound})
    *v = r.I32();
  StrategyBlock values = {};
  ObjectDamage_Read(r, &values);
  DynBlock image;
  if (!DynBlock_ReadImage(r, &image) || !r.Ok()) return;
  MapBlock shell = {};
  FLOW(ObjectTemplate_SetShapeByName)(&shell, "Shell");
  DisplayBlock* db = MakeShapeBlock(shell.ShapeIndex, image.Position);
  if (!db) return;
  StrategyBlock* sb = StrategyBlock_TakeLinked(nullptr, nullptr, db);
  if (!sb) {
    DisplayBlock_Free(db);
    return;
  }
  sb->BehaviourType = 23;
  sb->Name = name;
  auto* f = NewData<ModelFragmentStatus>();
  sb->DataPtr = f;
  sb->DynPtr = f ? FLOW(DynBlock_Take)(DynTemplate_LightDebris) : nullptr;
  if (!f || !sb->DynPtr) {
    StrategyBlock_Destroy(sb);
    return;
  }
  *f = saved;
  *sb->DynPtr = image;
  sb->Integrity = values.Integrity;
  sb->Damage = values.Damage;
  db->HModel = &f->Model;
  // The model is loaded after the copy from saved, which would otherwise wipe it. It takes the
  // next controller block, the one ModelFragment_Save wrote behind this record.
  if (const uint8_t* model = SaveBlock_TakeNext(HModelBlock_Controller)) HModel_LoadState(model, &f->Model);
}

namespace {

void ModelFragment_Destroy(StrategyBlock* sb) {
  if (auto* f = static_cast<ModelFragmentStatus*>(sb->DataPtr)) {
    // The display block lets go of the model before the release, as it does not own it.
    if (sb->DisplayPtr) sb->DisplayPtr->HModel = nullptr;
    HModel_Release(&f->Model);
  }
}

// Hands out a pointer to Weight itself, so the caller can change the value in place. The root is
// optional.
Fixed* ModelFragment_PendingLoss(StrategyBlock* sb, HModelSection** root) {
  auto* f = static_cast<ModelFragmentStatus*>(sb->DataPtr);
  if (!f) return nullptr;
  if (root) *root = f->Model.SectionRoot;
  return &f->Weight;
}

}  // namespace

// The tables that share Debris_PieceFrame are told apart there by behaviour type. Another type
// using it needs a bare Fixed as its data or a case of its own in LifetimeOf.
const BehaviourFunctions DebrisPieceBehaviour = {
    .Frame = Debris_PieceFrame,
};
const BehaviourFunctions ShapeFragmentBehaviour = {
    .Frame = Debris_PieceFrame,
    .Save = Fragment_Save,
    .Load = Fragment_Load,
};
const BehaviourFunctions ModelFragmentBehaviour = {
    .Frame = Debris_PieceFrame,
    .Destroy = ModelFragment_Destroy,
    .Save = ModelFragment_Save,
    .Load = ModelFragment_Load,
    .PendingSectionLoss = ModelFragment_PendingLoss,
};
const BehaviourFunctions FlameBurstBehaviour = {
    .Frame = FlameBurst_Update,
};
const BehaviourFunctions FloatingPropBehaviour = {
    .Frame = FloatingProp_Update,
};
