#pragma once
// Sound files, the preload list and sounds loaded by name.

// Preloads the sounds listed in fastfile/common.ffl.
void LoadSounds();
