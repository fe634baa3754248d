#pragma once
// Ghost animation, weapons, sounds, corpses and the mirrored self model.

// Releases the mirror model's hierarchy.
void MirrorSelf_Release();
// 1 for the demo levels.
int IsDemoLevel();
// Builds the player's mirror model at level start.
void MirrorSelf_Setup();
// Draws the local player's own model reflected in the mirror.
void MirrorSelf_Draw();
