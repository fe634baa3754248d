/*
 * Reports old display-layer calls on stderr without touching the surface or texture passed;
 * wire-frame mode 0 stays silent, and the version text goes to the HUD.
 */
#include "platform/port_stubs.h"

#include <cstdio>

#include "kez/hud.h"
#include "platform/mainloop.h"

void ATRemoveSurface(void* surface) { std::fprintf(stderr, "ATRemoveSurface(%p)\n", surface); }

void ATRemoveTexture(void* texture) { std::fprintf(stderr, "ATRemoveTexture(%p)\n", texture); }

void UnlockSurface() { std::fputs("UnlockSurface()\n", stderr); }

void CheckWireFrameMode(int mode) {
  if (mode != 0) std::fprintf(stderr, "CheckWireFrameMode(%d)\n", mode);
}

void VersionCommand() { Hud_ShowMessage(Main_VersionText()); }
