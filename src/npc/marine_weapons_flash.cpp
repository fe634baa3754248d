// Muzzle-flash objects: the human NPCs', the sentry gun's and the ghosts'.
#include "npc/marine_weapons.h"

#include "engine/dblocks.h"
#include "engine/lights.h"
#include "engine/trails.h"
#include "kez/blockgrid.h"
#include "kez/gameflow_services.h"

DisplayBlock* MuzzleFlash_Create(const Vector* position, const Matrix* orientation, int kind) {
  DisplayBlock* flash = Sfx_TakeWithDisplayBlock(kind);
  if (!flash) return nullptr;
  if (position) flash->Position = *position;
  if (orientation) flash->Orientation = *orientation;
  BlockGrid_Moved(flash);
  FLOW(Light_AddObjectEffect)(flash, LightEffect_MuzzleFlash);
  flash->Sfx->Toggle &= ~1;
  return flash;
}

void MuzzleFlash_Move(DisplayBlock* flash, const Vector* position, const Matrix* orientation) {
  if (!flash) return;
  if (position) flash->Position = *position;
  if (orientation) flash->Orientation = *orientation;
  BlockGrid_Moved(flash);
  // The flash's light lasts a frame; a flash still shown lights again.
  FLOW(Light_AddObjectEffect)(flash, LightEffect_MuzzleFlash);
}

void MuzzleFlash_Destroy(DisplayBlock* flash) {
  if (!flash) return;
  Sfx_ReturnBlock(flash->Sfx);
  flash->Sfx = nullptr;
  DisplayBlock_Free(flash);
}
