#pragma once
// The OpenAL back end.

// Sets the reverb environment back to none.
void SoundBackend_ResetEnvironment();
