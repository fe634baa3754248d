#pragma once
// Placed sounds and the self-destruct timer.

// The level set-up, while the level file is copied.
void SetupSoundObjects();
