/*
 * Keeps a pool of short-lived lights for explosions and other effects, and attaches effect lights
 * to display blocks. LightElement_New appends an element, and each LightElements_Update sets its
 * brightness, range and colour from its kind and remaining lifetime, then drops it once that
 * lifetime is used up. The live elements are the first NumLightElements of the array, in no
 * lasting order. Explosion lights also write the view shake angles.
 */
#include "engine/lights.h"

#include "engine/view.h"
#include "kez/player.h"
#include "kez/savegame.h"
#include "platform/frametimer.h"
#include "win95/random.h"
#include "win95/trig_tables.h"

Fixed LightScale = 65536;
LightElement LightElements[MaxLightElements];
int NumLightElements;
Angle ViewShakeAngles[3];

namespace {

// Kind, the 15 integers of WriteLight and Lifetime: 17 times 4 bytes.
constexpr int LightElementBytes = 68;
constexpr int LightElementsHeaderBytes = 12;
constexpr int LightElementsBlockType = 16;

void SetLight(LightBlock& l, int32_t flags, Fixed brightness, int32_t range, Fixed r, Fixed g, Fixed b) {
  l.Flags = flags;
  l.Kind = 2;
  l.Brightness = brightness;
  l.Range = range;
  l.Red = r;
  l.Green = g;
  l.Blue = b;
}

void SetColour(LightBlock& l, Fixed r, Fixed g, Fixed b) {
  l.Red = r;
  l.Green = g;
  l.Blue = b;
}

// Explosions near the living player shake the view.
void ShakeView(const LightElement& e) {
  if (!Player_IsAlive() || !Global_VDB_Ptr) return;
  Vector offset;
  Vector_Sub(&e.Light.Position, &Global_VDB_Ptr->ViewPosition, &offset);
  const int32_t d = Vector_ApproxLength(&offset);
  if (d >= 65536) return;
  // At distance 32768 with half the lifetime left, f is 64 / 2 = 32, so each angle falls in
  // -16..15, and a negative one wraps to 4080..4095.
  const int32_t f = (int32_t)(((int64_t)((65536 - d) >> 9) * e.Lifetime) >> 16);
  // f is a divisor below, so 0 must leave first; the angles then keep their values.
  if (f == 0) return;
  for (Angle& a : ViewShakeAngles) {
    a = Random_Next() % f - f / 2;
    if (a < 0) a += 4096;
  }
}

void StepElement(LightElement& e) {
  LightBlock& l = e.Light;
  const Fixed L = e.Lifetime;
  switch (e.Kind) {
    case 1:
      if (L == ONE_FIXED) {
        SetLight(l, 4, 0x40000, 15000, 0, 0xFF00, 0xFF00);
      } else {
        // The added 1 keeps the range above 0 for the division in LightElements_Update. Half the
        // lifetime gives brightness 16384 and range 7501.
        SetLight(l, 4, L / 2, (int32_t)(15000LL * L / 65536) + 1, 0xFF00, 0x7800, 0);
      }
      e.Lifetime -= 4 * FrameTime;
      break;
    case 3:
      // This light follows the player and its lifetime never falls, so it stays until the pool is
      // cleared.
      if (PlayerDisplayBlock) {
        l.Position = PlayerDisplayBlock->Position;
        l.Position.y -= 2200;
      }
      SetLight(l, 4, 0x8000, 10000, 65536, 65536, 65536);
      break;
    case 4:
      // Full strength until a quarter of the lifetime is left, then a fade that starts without a
      // jump: 32 * 16384 is 0x80000.
      if (4LL * L < 65536)
        SetLight(l, 4, 32 * L, (int32_t)(15000LL * 4 * L / 65536) + 1, 0xFF00, 0x7800, 0);
      else
        SetLight(l, 4, 0x80000, 15000, 0xFF00, 0x7800, 0);
      ShakeView(e);
      e.Lifetime -= FrameTime;
      break;
    case 5: {
      // Red starts at 49152, falls with the lifetime and reaches 0 when 16384 is left; the clamp
      // keeps it from going negative during that last quarter.
      const int64_t rest = 0x14000LL - L;
      const Fixed red = (Fixed)(65536 - (rest < 65536 ? rest : 65536));
      SetLight(l, 0x1004, red * 16, 15000, red, 65536, 65536);
      e.Lifetime -= FrameTime;
      break;
    }
    case 6:
      if (L == ONE_FIXED)
        SetLight(l, 0x1004, L, 4000, 65536, 65536, 65536);
      else
        SetLight(l, 0x1004, L, 4000, 0, L / 2, L);
      e.Lifetime -= 2 * FrameTime;
      break;
    case 9:
      // The first step lights it and leaves a lifetime of 1, so it survives until the next step
      // ends it.
      if (L == ONE_FIXED) {
        const int32_t E = ElapsedTimeUnits;
        SetLight(l, 4, 65536, 6000, 255 * (200 + E % 56), 120 * (200 + (E / 8) % 56), 0);
        e.Lifetime = 1;
      } else {
        e.Lifetime = 0;
      }
      break;
    default:  // 7 and 8 were filled when made
      break;
  }
}

// The lights that circle in front of the creature's camera.
void PlaceCameraLight(LightElement& e) {
  const int32_t E = ElapsedTimeUnits;
  Angle theta, phi;
  if (e.Kind == 7) {
    theta = E & 4095;
    phi = (E / 2) & 4095;
  } else {
    theta = (E / 3 - 2048) & 4095;
    phi = (E / 2 - 2048) & 4095;
  }
  // A circle of radius 200 across the view, between 30 and 130 in front of the camera.
  Vector offset{(int32_t)(((int64_t)SineTable[theta] * 200) >> 16), (int32_t)(((int64_t)CosineTable[theta] * 200) >> 16),
                (int32_t)(((int64_t)CosineTable[phi] * 50) >> 16) + 80};
  if (Global_VDB_Ptr) {
    // The transpose of a rotation is its inverse, so it turns the view-space offset into world
    // space; the camera position can only be added after that turn.
    Matrix toWorld = Global_VDB_Ptr->ViewMatrix;
    Matrix_Transpose(&toWorld);
    Vector_Rotate(&offset, &toWorld);
    Vector_Add(&Global_VDB_Ptr->ViewPosition, &offset);
  }
  e.Light.Position = offset;
  SetLight(e.Light, 4, 0x8000, 200, 65536, 65536, 65536);
  // The next update drops the element, so this light has to be made anew to stay.
  e.Lifetime = 0;
}

// ReadLight takes the fields in this same order; changing one alone would shift every later value.
void WriteLight(SaveWriter& w, const LightBlock& l) {
  for (int32_t v : {l.Flags, l.Kind, l.Position.x, l.Position.y, l.Position.z, l.ObjectPosition.x,
                    l.ObjectPosition.y, l.ObjectPosition.z, l.Brightness, l.Range, l.BrightnessOverRange, l.Red,
                    l.Green, l.Blue, l.FullBrightness})
    w.I32(v);
}

void ReadLight(SaveReader& r, LightBlock& l) {
  for (int32_t* v : {&l.Flags, &l.Kind, &l.Position.x, &l.Position.y, &l.Position.z, &l.ObjectPosition.x,
                     &l.ObjectPosition.y, &l.ObjectPosition.z, &l.Brightness, &l.Range, &l.BrightnessOverRange,
                     &l.Red, &l.Green, &l.Blue, &l.FullBrightness})
    *v = r.I32();
}

}  // namespace

void Lights_RemoveTransient() {
  // Both lists are walked from the end, so that a removal does not make the loops skip an entry.
  for (int b = NumActiveDisplayBlocks - 1; b >= 0; --b) {
    DisplayBlock* block = ActiveDisplayBlocks[b];
    for (int i = block->NumLights - 1; i >= 0; --i)
      if (block->Lights[i]->Flags & LightFlag_Transient) Light_RemoveFromDisplayBlock(block->Lights[i], block);
  }
}

void Light_AddObjectEffect(DisplayBlock* block, int effectKind) {
  LightBlock* l = Light_AttachToDisplayBlock(block, nullptr);
  if (!l) return;
  switch (effectKind) {
    case LightEffect_MuzzleFlash:
      // The brightness is drawn anew at each call, between 32769 and 65536, which makes the flash
      // flicker.
      SetLight(*l, 12, 0x10000 - (Random_Next() & 0x7FFF), 10000, 0xFF00, 0xE600, 0xC800);
      break;
    case LightEffect_Fire12:
      SetLight(*l, 12, 0x10000 - (Random_Next() & 0x7FFF), 10000, 0xFF00, 0x2000, 0);
      break;
    case LightEffect_Rocket:
      SetLight(*l, 5, 0xC000, 5000, 0xFF00, 0xFF00, 0x8000);
      break;
    case LightEffect_Grenade:
      SetLight(*l, 4, 0, 10000, 0xFF00, 0xC800, 0xFF00);
      break;
    case LightEffect_Bolt:
      SetLight(*l, 5, 0x4000, 10000, 0xC800, 0xFF00, 0xFF00);
      break;
    case LightEffect_Burning:
      SetLight(*l, 0x200C, 0x4064 - (Random_Next() & 0xFFF), 10000, 0xFF00, 0x6E00, 0x3200);
      break;
    default:
      l->Kind = 2;
      break;
  }
  l->Position = block->Position;
}

void LightElement_New(const Vector* point, int kind) {
  if (NumLightElements >= MaxLightElements || !point) return;
  LightElement& e = LightElements[NumLightElements++];
  e = LightElement{};
  e.Kind = kind;
  e.Light.Position = *point;
  e.Lifetime = ONE_FIXED;
  // For these kinds the given point is replaced by a place worked out from the camera.
  if (kind == 7 || kind == 8) PlaceCameraLight(e);
}

void LightElements_Update() {
  for (int i = 0; i < NumLightElements;) {
    LightElement& e = LightElements[i];
    StepElement(e);
    // Must follow StepElement, which has just set the brightness and range for this frame.
    e.Light.BrightnessOverRange = Fixed_Div(Fixed_Mul(e.Light.Brightness, LightScale), e.Light.Range);
    if (e.Lifetime > 0) {
      ++i;
      continue;
    }
    // The last element fills the gap and is handled next.
    LightElements[i] = LightElements[--NumLightElements];
  }
}

void LightElements_Clear() { NumLightElements = 0; }

void LightElements_Save() {
  if (NumLightElements <= 0) return;
  const int size = LightElementsHeaderBytes + LightElementBytes * NumLightElements;
  uint8_t* bytes = SaveBlock_Reserve(size);
  if (!bytes) return;
  SaveWriter w(bytes, (size_t)size);
  w.Header(LightElementsBlockType, size);
  w.I32(NumLightElements);
  for (int i = 0; i < NumLightElements; ++i) {
    w.I32(LightElements[i].Kind);
    WriteLight(w, LightElements[i].Light);
    w.I32(LightElements[i].Lifetime);
  }
}

void LightElements_Load(const uint8_t* block) {
  if (!block) return;
  SaveReader header(block, SaveBlockHeaderBytes);
  header.I32();
  const int32_t size = header.I32();
  if (size < LightElementsHeaderBytes) return;
  const int32_t count = SaveReader(block + SaveBlockHeaderBytes, 4).I32();
  // A count from the file: the product must not wrap into a size that fits.
  if (count <= 0 || (int64_t)size != LightElementsHeaderBytes + (int64_t)LightElementBytes * count) return;
  SaveReader r(block + LightElementsHeaderBytes, (size_t)size - LightElementsHeaderBytes);
  // Loaded elements are added behind those already in the pool, and the ones that no longer fit
  // are left out.
  for (int32_t i = 0; i < count && NumLightElements < MaxLightElements; ++i) {
    LightElement& e = LightElements[NumLightElements++];
    e.Kind = r.I32();
    ReadLight(r, e.Light);
    e.Lifetime = r.I32();
  }
}
