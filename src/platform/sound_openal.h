#pragma once
// The OpenAL back end.

// Sets the reverb environment back to none.
void SoundBackend_ResetEnvironment();

// The gain of a volume 0..127 (clamped) from the back end's fixed table.
float SoundBackend_VolumeToGain(int volume);
