#pragma once
// The OpenAL back end.

// Sets the reverb environment back to none.
void SoundBackend_ResetEnvironment();
// Chooses the reverb environment and its mix (once per game frame).
void SoundBackend_SetEnvironment(unsigned environment, float mix);
