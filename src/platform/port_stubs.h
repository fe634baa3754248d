#pragma once
// Calls of the old display layer that the port keeps as reports only, and
// the VERSION console command.

void ATRemoveSurface(void* surface);
void ATRemoveTexture(void* texture);
void UnlockSurface();
void CheckWireFrameMode(int mode);

// Shows the version text as an on-screen message.
void VersionCommand();
