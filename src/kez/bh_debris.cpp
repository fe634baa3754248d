#include "kez/bh_debris.h"

#include "engine/module.h"

void ObjectTemplate_SetShapeByName(MapBlock* description, const char* shapeName) {
  // stand-in: no shape names are loaded yet.
  if (!description) return;
  description->Type = 0;
  description->ShapeIndex = -1;
}

void FloatingProp_CreateForLevel() {
  // stand-in
}

void Explosion_MakeDebrisPiece(const Vector* point, const Vector* direction) {
  // stand-in: no debris objects yet.
}

DisplayBlock* Debris_FragmentHierarchy(StrategyBlock* owner, HModelSection* section, const Vector* position,
                                       const Matrix* orientation, uint32_t* detachResult, int impulseShift) {
  // stand-in: no fragment objects yet.
  return nullptr;
}

void Debris_BlowApartSection(StrategyBlock* owner, HModelSection* section, const Vector* direction, uint32_t* flags) {
  // stand-in: nothing bursts yet; only the template bits are reported.
  if (flags && section && section->Template) *flags |= section->Template->Flags & 0x3ff0002;
}

void Debris_FragmentObject(StrategyBlock*) {
  // stand-in
}
