#pragma once
// Ghost animation, weapons, sounds, corpses and the mirrored self model.

// Releases the mirror model's hierarchy.
void MirrorSelf_Release();
