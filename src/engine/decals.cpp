/*
 * Places, grows, draws and saves surface decals, and turns the detail settings into the limits
 * they obey. Decal_Add applies the crowding rule and calls Decal_Place, which writes into a ring
 * where new decals replace old ones once the capacity is reached. Growing kinds get their corners
 * from Decals_Grow, so it has to run between placing and drawing. Model sections keep small rings
 * of their own in section space, converted to world space at each draw. Ring, level, laser and
 * section decals all end up in Decal_DrawQuad as a Decal record.
 */
#include "engine/decals.h"

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/effect_blocks.h"
#include "engine/module.h"
#include "engine/primitives.h"
#include "engine/vision_colours.h"
#include "kez/gameflow.h"
#include "kez/hits.h"
#include "kez/hmodel.h"
#include "kez/savegame.h"
#include "net/netmsg.h"
#include "platform/frametimer.h"
#include "platform/render_world.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

FixedDecal FixedDecals[MaxFixedDecals];
int32_t FixedDecalsNextFree;
int32_t NumFixedDecals;

// A row from texel coordinates, the sizes, growth, variants, mode and alpha,
// the colour of each vision mode and the flags.
static constexpr DecalDesc Row(int u0, int v0, int u1, int v1, int32_t minSize, int32_t maxSize, int32_t growth,
                               int32_t variants, int variantWidth, int32_t mode, uint8_t alpha, const VisionColours& rgb,
                               uint8_t flags) {
  // Texture coordinates are given in whole texels and stored as 16.16. The three empty braces are
  // the colour arrays, which SetVisionColours fills from the vision colours.
  DecalDesc row{u0 << 16, v0 << 16, u1 << 16, v1 << 16, minSize, maxSize, growth, variants, variantWidth << 16,
                mode, alpha, {}, {}, {}, flags};
  SetVisionColours(row, rgb);
  return row;
}

// The row number is the kind. Code below tests kinds by number and saved decals store it, so rows
// cannot be reordered freely.
const DecalDesc DecalDescTable[NumDecalKinds] = {
    Row(0, 0, 127, 95, 3000, 3000, 0, 0, 0, 1, 0x60, {0xFFFFFF, 0xFFFFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x000000}, 0),  // 0 large patch
    Row(0, 64, 63, 127, 20, 200, 200, 0, 0, 2, 0xFF, {0x808080, 0x808080, 0x808080, 0x808080, 0x808080, 0x000000}, 0),  // 1 scorch mark
    Row(224, 224, 255, 255, 32, 32, 0, 0, 0, 2, 0xFF, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x000000}, 0),  // 2 bullet hole
    Row(0, 224, 31, 255, 20, 400, 100, 3, 32, 4, 0x80, {0x00FF00, 0x00FF00, 0xC0FFC0, 0x00FFFF, 0xFF0000, 0x000000}, 2),  // 3 green splat
    Row(0, 64, 63, 127, 20, 400, 100, 0, 0, 4, 0x80, {0xFFFF00, 0xFFFF00, 0x00FF00, 0x808080, 0x808080, 0x000000}, 3),  // 4 yellow splat
    Row(0, 224, 31, 255, 20, 400, 100, 4, 32, 2, 0xFF, {0x40C0C0, 0x40C0C0, 0xFFC0FF, 0x007070, 0x007070, 0x000000}, 2),  // 5 red splat
    Row(0, 224, 31, 255, 20, 400, 100, 3, 32, 4, 0x80, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x000000}, 3),  // 6 white splat
    Row(0, 0, 63, 63, 20, 20, 0, 0, 0, 4, 0xFF, {0xFF0000, 0xFF0000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x000000}, 0),  // 7 laser dot
    Row(0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0x40, {0xFFFFC0, 0xFFFFC0, 0xFFFFC0, 0xFFFFC0, 0x000000, 0x000000}, 0),  // 8 empty
    Row(0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0x20, {0xFFFFC0, 0xFFFFC0, 0xFFFFC0, 0xFFFFC0, 0x000000, 0x000000}, 0),  // 9 empty
};

// These starting values equal what DetailLevels_Apply derives from the initial DetailLevels, so
// the two have to be changed together.
int32_t DecalRingCapacity = 1024;
uint32_t DetailFeatureBits = 0x1F;
Fixed ModelDetailFactor = 0x10000;
int32_t EffectSizeThreshold = 0;
int32_t ExplosionSmokeCounts[2] = {10, 5};

Decal DecalRing[MaxDecals];
int32_t DecalRingCount;
int32_t DecalRingNext;
DetailSettings DetailLevels = {3, 1, 1, 1, 3, 1};

namespace {

// Saved and peer decals may carry any coordinates: sums wrap instead of overflowing.
int32_t AddWrap(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }

Vector Offset(const Vector& at, const Vector& by) { return {AddWrap(at.x, by.x), AddWrap(at.y, by.y), AddWrap(at.z, by.z)}; }

// A square of half-size g turned by angle (sine s, cosine c) in the plane,
// then by the orientation, around the centre.
void SquareCorners(int32_t g, Fixed s, Fixed c, const Matrix& orientation, const Vector& centre, Vector out[4]) {
  // At angle 0 (s = 0, c = 1.0) and g = 20 the corners are (-20,-20), (20,-20), (20,20) and
  // (-20,20), so the sides are 2g long. Their order runs around the square.
  const int32_t l = Fixed_Mul(-g, c), q = Fixed_Mul(-g, s);
  const int32_t cg = Fixed_Mul(c, g), sg = Fixed_Mul(s, g);
  const Vector square[4] = {{l - q, l + q, 0}, {cg - q, l + sg, 0}, {cg - sg, cg + sg, 0}, {l - sg, q + cg, 0}};
  for (int i = 0; i < 4; ++i) {
    Vector v;
    Vector_RotateInto(&square[i], &orientation, &v);
    out[i] = Offset(centre, v);
  }
}

bool ModuleOfLevel(int moduleIndex) { return moduleIndex >= 0 && moduleIndex < ModuleVisibilityCount; }

// The slot the next ring decal takes. An index left beyond a lowered
// capacity starts again at 0 rather than running off the ring.
Decal& TakeRingSlot() {
  // A capacity outside 1 to MaxDecals falls back to the whole ring, so the index below stays
  // within the array.
  const int32_t capacity = DecalRingCapacity < 1 || DecalRingCapacity > MaxDecals ? MaxDecals : DecalRingCapacity;
  if (DecalRingNext < 0 || DecalRingNext >= capacity) DecalRingNext = 0;
  Decal& d = DecalRing[DecalRingNext];
  // With capacity 16, slot 15 is followed by slot 0 and the count stays at 16. The slot still
  // holds its former decal, so the caller has to overwrite the whole record.
  if (++DecalRingNext >= capacity) DecalRingNext = 0;
  if (DecalRingCount < capacity) ++DecalRingCount;
  return d;
}

int32_t ClampedCount() {
  // The stored count is lowered too: after a drop from 1024 to 16 only slots 0 to 15 survive, and
  // raising the capacity later does not bring the others back.
  if (DecalRingCount > DecalRingCapacity) DecalRingCount = DecalRingCapacity;
  if (DecalRingCount > MaxDecals) DecalRingCount = MaxDecals;
  return DecalRingCount < 0 ? 0 : DecalRingCount;
}

// These are the kinds with several pictures side by side in the texture. Kind 4 has a single one
// and so gets no variant offset.
bool IsSplat(int kind) { return kind == 3 || kind == 5 || kind == 6; }

int32_t ViewerModuleIndex() { return ViewerModule ? ViewerModule->Index : -1; }

}  // namespace

int Decal_Place(int kind, const Vector* normal, const Vector* centre, int moduleIndex) {
  // Checked before a slot is taken, so a rejected decal does not cost the ring an older one.
  if (kind < 0 || kind >= NumDecalKinds || !normal || !centre || !ModuleOfLevel(moduleIndex)) return 0;
  const DecalDesc& desc = DecalDescTable[kind];
  // A full turn is 4096 steps; the mask keeps the random angle inside the sine and cosine tables.
  const Angle a = Random_Next() & 4095;
  const Fixed s = SineTable[a], c = CosineTable[a];
  Matrix orientation;
  MakeOrientationFromDirection(normal, &orientation);
  // Done here and not in Decal_Add, so a bullet hole placed for a peer gives sparks as well.
  if (kind == 2) Particles_MakeDecalSparks(&orientation, centre);
  Decal& d = TakeRingSlot();
  d = Decal{};
  d.Kind = kind;
  d.Centre = *centre;
  d.ModuleIndex = moduleIndex;
  if (desc.GrowthPerSecond != 0) {
    // The same four diagonals as in SquareCorners, normalised to length 1. A growing decal's Size
    // is therefore the distance from centre to corner, while a fixed decal's size is half a side.
    // Corners stay zero until Decals_Grow fills them.
    const Vector directions[4] = {{s - c, -(s + c), 0}, {s + c, s - c, 0}, {c - s, s + c, 0}, {-(s + c), c - s, 0}};
    for (int i = 0; i < 4; ++i) {
      Vector_RotateInto(&directions[i], &orientation, &d.Directions[i]);
      Vector_NormaliseFixed(&d.Directions[i]);
    }
    d.Size = desc.MinSize;
    // A maximum of 400 starts out as 100; Decal_Add raises it in steps when the spot gets crowded.
    d.MaxSize = (desc.Flags & DecalDescFlag_Enlarges) ? desc.MaxSize / 4 : desc.MaxSize;
  } else {
    d.Size = d.MaxSize = desc.MinSize;
    SquareCorners(desc.MinSize, s, c, orientation, *centre, d.Corners);
  }
  if (IsSplat(kind)) {
    const int32_t pick = Random_Next() & 1;
    // -0x8000 is -0.5 in 16.16. Below it the splat uses the picture at 64 or 96 texels and grows
    // from its minimum size; otherwise it uses the one at 0 or 32 and appears almost full size.
    if (normal->y < -0x8000) {
      d.VariantOffset = (64 + 32 * pick) << 16;
    } else {
      d.VariantOffset = (32 * pick) << 16;
      d.MaxSize = desc.MaxSize;
      // One below the maximum, so that Decals_Grow still handles it and lays out its corners. With
      // equal sizes it would be skipped and keep zero corners.
      d.Size = desc.MaxSize - 1;
    }
  }
  return 1;
}

void Decal_Add(int kind, const Vector* normal, const Vector* centre, int moduleIndex) {
  if (kind < 0 || kind >= NumDecalKinds || !normal || !centre) return;
  const DecalDesc& desc = DecalDescTable[kind];
  // 64 bits wide, so the box limits below cannot overflow for a centre near the ends of the int32
  // range.
  const int64_t reach = desc.MaxSize;
  Decal* near[4];
  int found = 0;
  const int32_t count = ClampedCount();
  for (int32_t i = 0; i < count && found < 4; ++i) {
    Decal& d = DecalRing[i];
    if (d.Kind != kind) continue;
    auto inside = [reach](int32_t v, int32_t at) { return v > at - reach && v < at + reach; };
    if (inside(d.Centre.x, centre->x) && inside(d.Centre.y, centre->y) && inside(d.Centre.z, centre->z))
      near[found++] = &d;
  }
  // Four decals of this kind within reach on all three axes mean no new one is placed, and nothing
  // is sent to peers.
  if (found == 4) {
    if (!(desc.Flags & DecalDescFlag_Enlarges)) return;
    for (Decal* d : near) {
      // For a maximum of 400, a neighbour goes from 100 to 200, 300 and 400 over successive hits.
      // One without room for another 100 is set to the maximum and the next is tried; if none has
      // room the hit leaves no mark.
      if ((int64_t)d->MaxSize + 100 <= desc.MaxSize) {
        d->MaxSize += 100;
        return;
      }
      d->MaxSize = desc.MaxSize;
    }
    return;
  }
  if (!Decal_Place(kind, normal, centre, moduleIndex)) return;
  // Reported only after a successful placement. A peer's decal goes straight to Decal_Place and so
  // is not sent out again.
  if (Kez.NetworkMode != 0 && NetGame.SendDecals && (kind == 1 || kind == 2))
    NetMsg_AddDecal(kind, normal, centre, moduleIndex);
}

void Decals_Grow() {
  const int32_t count = ClampedCount();
  for (int32_t i = 0; i < count; ++i) {
    Decal& d = DecalRing[i];
    if (d.Kind < 0 || d.Kind >= NumDecalKinds) continue;
    const int32_t growth = DecalDescTable[d.Kind].GrowthPerSecond;
    // Finished decals are skipped and keep the corners from their last growth step.
    if (growth == 0 || d.Size >= d.MaxSize) continue;
    // FrameTime is in 16.16 seconds: growth 200 over a frame of 0x800 (1/32 s) adds 6, the
    // fraction being dropped. The 64-bit product cannot overflow.
    const int64_t size = (int64_t)d.Size + ((int64_t)growth * FrameTime >> 16);
    d.Size = size > d.MaxSize ? d.MaxSize : (int32_t)size;
    for (int k = 0; k < 4; ++k) {
      const Vector step{Fixed_Mul(d.Directions[k].x, d.Size), Fixed_Mul(d.Directions[k].y, d.Size),
                        Fixed_Mul(d.Directions[k].z, d.Size)};
      // Corners are worked out afresh from the centre each time, so rounding errors do not build
      // up over the frames.
      d.Corners[k] = Offset(d.Centre, step);
    }
  }
}

void Decals_Clear() {
  DecalRingCount = 0;
  DecalRingNext = 0;
}

void Decals_Draw() {
  RenderWorld.Render_DecalOffsetOn();
  const int32_t count = ClampedCount();
  for (int32_t i = 0; i < count; ++i) Decal_DrawQuad(&DecalRing[i]);
  const int32_t fixedCount = NumFixedDecals < 0 ? 0 : NumFixedDecals > MaxFixedDecals ? MaxFixedDecals : NumFixedDecals;
  for (int32_t i = 0; i < fixedCount; ++i) {
    const FixedDecal& f = FixedDecals[i];
    // Level decals are tested against the drawn modules here; ring decals are handed on without
    // this test.
    if (!Module_IndexDrawn(f.ModuleIndex)) continue;
    // Fields that a level decal does not have, such as Centre and Size, stay zero in this
    // temporary record.
    Decal d{};
    d.Kind = f.Kind;
    for (int k = 0; k < 4; ++k) d.Corners[k] = f.Corners[k];
    d.ModuleIndex = f.ModuleIndex;
    d.VariantOffset = f.VariantOffset;
    Decal_DrawQuad(&d);
  }
}

void LaserSight_DrawDots(const LaserDot dots[3]) {
  if (!ViewerModule || !dots) return;
  for (int i = 0; i < 3; ++i) {
    Matrix orientation;
    MakeOrientationFromDirection(&dots[i].Normal, &orientation);
    Decal d{};
    d.Kind = 7;
    d.Centre = dots[i].Position;
    d.ModuleIndex = ViewerModule->Index;
    // Sine 0 and cosine 1 mean no random turn, so a dot does not spin from frame to frame. The
    // dots are built for each call and do not use up ring slots.
    SquareCorners(20, 0, ONE_FIXED, orientation, dots[i].Position, d.Corners);
    Decal_DrawQuad(&d);
  }
}

void SectionDecal_Add(const Vector* point, HModelSection* section, const Vector* direction) {
  if (!(DetailFeatureBits & 0x4) || !point || !section || !direction) return;
  const uint32_t flags = section->Template ? section->Template->Flags : 0;
  // The first matching flag wins: 0x28 gives kind 5, not 3. A section without a template or any of
  // these flags gets a bullet hole.
  const int kind = (flags & 0x8) ? 5 : (flags & 0x20) ? 3 : (flags & 0x10) ? 4 : 2;
  const Angle a = Random_Next() & 4095;
  Matrix toSection = section->WorldOrientation;
  // The transpose of a rotation is its inverse, so this matrix takes world directions into the
  // section's space. Stored that way, the decal follows the section as it moves.
  Matrix_Transpose(&toSection);
  Vector localDirection;
  Vector_RotateInto(direction, &toSection, &localDirection);
  Vector_NormaliseFixed(&localDirection);
  Matrix orientation;
  MakeOrientationFromDirection(&localDirection, &orientation);
  Vector relative;
  Vector_Sub(point, &section->WorldPosition, &relative);
  // The index is brought back into range before use, as it would otherwise address memory outside
  // the section's ring.
  if (section->NextDecal < 0 || section->NextDecal >= SectionDecalRing) section->NextDecal = 0;
  SectionDecal& d = section->Decals[section->NextDecal];
  d.Kind = kind;
  Vector_RotateInto(&relative, &toSection, &d.Centre);
  SquareCorners(40, SineTable[a], CosineTable[a], orientation, d.Centre, d.Corners);
  section->NextDecal = (section->NextDecal + 1) % SectionDecalRing;
  if (section->NumDecals < SectionDecalRing) ++section->NumDecals;
}

void SectionDecals_Draw(DisplayBlock* block, HModelSection* section) {
  // Only the outermost call can need the root; the recursion below passes existing children.
  if (!section && block && block->HModel) section = block->HModel->SectionRoot;
  if (!section) return;
  // A hidden section skips its own decals only; its children are still visited below.
  if (!(section->Flags & HSectionFlag_Hidden) && section->Shape) {
    const int32_t count = section->NumDecals < 0 ? 0 : section->NumDecals > SectionDecalRing ? SectionDecalRing
                                                                                              : section->NumDecals;
    for (int32_t i = 0; i < count; ++i) {
      const SectionDecal& s = section->Decals[i];
      Decal d{};
      d.Kind = s.Kind;
      for (int k = 0; k < 4; ++k) {
        Vector v;
        // Undoes the conversion made in SectionDecal_Add: rotate by the section's current
        // orientation, then add its world position.
        Vector_RotateInto(&s.Corners[k], &section->WorldOrientation, &v);
        d.Corners[k] = Offset(section->WorldPosition, v);
      }
      Vector_RotateInto(&s.Centre, &section->WorldOrientation, &d.Centre);
      d.Centre = Offset(section->WorldPosition, d.Centre);
      // Section decals store no module, so the viewer's is used, or -1 when there is none.
      d.ModuleIndex = ViewerModuleIndex();
      Decal_DrawQuad(&d);
    }
  }
  for (HModelSection* c = section->FirstChild; c; c = c->NextSibling) SectionDecals_Draw(block, c);
}

// ---- save block 13 ------------------------------------------------------------------

void Decals_SaveBlock() {
  const int32_t count = ClampedCount();
  SaveWriter w(nullptr, 0);
  if (!EffectBlock_Begin(DecalBlockType, DecalBlockHeaderBytes, DecalRecordBytes, count, &w)) return;
  for (int32_t i = 0; i < count; ++i) {
    const Decal& d = DecalRing[i];
    // The fields add up to 32 words, the 128 bytes of DecalRecordBytes. Decals_LoadBlock reads
    // them in this same order, so both have to change together.
    w.I32(d.Kind);
    for (const Vector& v : d.Corners) w.Vec(v);
    for (const Vector& v : d.Directions) w.Vec(v);
    w.Vec(d.Centre);
    w.I32(d.ModuleIndex);
    w.I32(d.Size);
    w.I32(d.MaxSize);
    w.I32(d.VariantOffset);
  }
}

void Decals_LoadBlock(const uint8_t* block) {
  int32_t count = 0;
  SaveReader r = EffectBlock_Records(block, DecalBlockHeaderBytes, DecalRecordBytes, &count);
  for (int32_t i = 0; i < count; ++i) {
    Decal d;
    // The whole record is read before it is judged, so skipping a bad one leaves the reader at the
    // start of the next.
    d.Kind = r.I32();
    for (Vector& v : d.Corners) v = r.Vec();
    for (Vector& v : d.Directions) v = r.Vec();
    d.Centre = r.Vec();
    d.ModuleIndex = r.I32();
    d.Size = r.I32();
    d.MaxSize = r.I32();
    d.VariantOffset = r.I32();
    // A kind or room outside the level's tables would be read past them when drawn.
    if (d.Kind < 0 || d.Kind >= NumDecalKinds || !ModuleOfLevel(d.ModuleIndex)) continue;
    // Records are added to what the ring already holds. If there are more than the capacity, later
    // ones overwrite earlier ones: of 200 records at capacity 128, the last 128 remain.
    TakeRingSlot() = d;
  }
}

// ---- detail levels ------------------------------------------------------------------

void DetailLevels_Apply() {
  const DetailSettings& s = DetailLevels;
  // A lower capacity does not touch the ring here; surplus decals go when ClampedCount next runs.
  DecalRingCapacity = s.Decals == 1 ? 128 : s.Decals == 2 ? 512 : s.Decals == 3 ? 1024 : 16;
  // Clears bits 0x2, 0x4 and 0x8 so each switch below can set its own again. Bits 0x1 and 0x10 are
  // decided together by the Effects setting.
  uint32_t bits = DetailFeatureBits & ~0xEu;
  if (s.Glows & 1) bits |= 0x2;
  if (s.SectionDecals & 1) bits |= 0x4;
  if (s.ExplosionContact & 1) bits |= 0x8;
  // The factor is 1.0 at the highest setting, then 2.0 and 4.0, and 128.0 for 0 or any other
  // value.
  ModelDetailFactor = s.Models == 1 ? 0x40000 : s.Models == 2 ? 0x20000 : s.Models == 3 ? 0x10000 : 0x800000;
  if (s.Effects == 1) {
    EffectSizeThreshold = 0;
    bits |= 0x11;
    ExplosionSmokeCounts[0] = 10;
    ExplosionSmokeCounts[1] = 5;
  } else {
    EffectSizeThreshold = 300;
    bits &= ~0x11u;
    ExplosionSmokeCounts[0] = 5;
    ExplosionSmokeCounts[1] = 2;
  }
  DetailFeatureBits = bits;
}

void DetailLevels_SetMax() {
  DetailLevels = {3, 1, 1, 1, 3, 1};
  DetailLevels_Apply();
}

void DetailLevels_SetMin() {
  DetailLevels = {0, 0, 0, 0, 0, 0};
  DetailLevels_Apply();
}

void Paintball_StoreDecal() {}
void Paintball_UndoDecal() {}
void Paintball_CycleKind() {}
void Paintball_CycleSubIndex() {}
void Paintball_Resize() {}
void Paintball_Rotate() {}
void Paintball_Randomise() {}
void Paintball_DrawPreview() {}
