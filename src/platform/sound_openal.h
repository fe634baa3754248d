#pragma once
// The OpenAL back end: the device and context, one source per active-sound
// record, sample buffers made from RIFF WAVE images, volumes and pitches
// turned into gains and pitch ratios, the listener, and one EFX reverb (an
// auxiliary slot holding a reverb effect, and a low-pass filter on the
// direct path) driven from a table of 27 environments. Distances are
// attenuated by the game: OpenAL's distance model is off.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>

#include <cstddef>
#include <cstdint>

// The OpenAL entry points the back end calls. They start out as the
// library's own; tests put recording fakes in their place.
struct SoundAlApi {
  ALCdevice* (*OpenDevice)(const ALCchar* name);
  ALCboolean (*CloseDevice)(ALCdevice* device);
  ALCboolean (*IsDeviceExtensionPresent)(ALCdevice* device, const ALCchar* name);
  ALCcontext* (*CreateContext)(ALCdevice* device, const ALCint* attributes);
  ALCboolean (*MakeContextCurrent)(ALCcontext* context);
  void (*DestroyContext)(ALCcontext* context);
  ALenum (*GetError)();
  void* (*GetProcAddress)(const ALchar* name);
  void (*DistanceModel)(ALenum model);
  void (*Listenerf)(ALenum param, ALfloat value);
  void (*Listener3f)(ALenum param, ALfloat x, ALfloat y, ALfloat z);
  void (*Listenerfv)(ALenum param, const ALfloat* values);
  void (*GenSources)(ALsizei n, ALuint* sources);
  void (*DeleteSources)(ALsizei n, const ALuint* sources);
  void (*Sourcef)(ALuint source, ALenum param, ALfloat value);
  void (*Source3f)(ALuint source, ALenum param, ALfloat x, ALfloat y, ALfloat z);
  void (*Sourcei)(ALuint source, ALenum param, ALint value);
  void (*Source3i)(ALuint source, ALenum param, ALint a, ALint b, ALint c);
  void (*GetSourcei)(ALuint source, ALenum param, ALint* value);
  void (*SourcePlay)(ALuint source);
  void (*SourceStop)(ALuint source);
  void (*SourcePause)(ALuint source);
  void (*GenBuffers)(ALsizei n, ALuint* buffers);
  void (*DeleteBuffers)(ALsizei n, const ALuint* buffers);
  void (*BufferData)(ALuint buffer, ALenum format, const ALvoid* data, ALsizei size, ALsizei frequency);
};

// The table in use, and the library's own entries.
extern SoundAlApi SoundAl;
const SoundAlApi& SoundAl_Library();

// The 13 EFX entry points, fetched by name when the reverb is made.
struct SoundEfxApi {
  LPALGENEFFECTS GenEffects;
  LPALDELETEEFFECTS DeleteEffects;
  LPALEFFECTI Effecti;
  LPALEFFECTF Effectf;
  LPALEFFECTFV Effectfv;
  LPALGENAUXILIARYEFFECTSLOTS GenAuxiliaryEffectSlots;
  LPALDELETEAUXILIARYEFFECTSLOTS DeleteAuxiliaryEffectSlots;
  LPALAUXILIARYEFFECTSLOTI AuxiliaryEffectSloti;
  LPALAUXILIARYEFFECTSLOTF AuxiliaryEffectSlotf;
  LPALGENFILTERS GenFilters;
  LPALDELETEFILTERS DeleteFilters;
  LPALFILTERI Filteri;
  LPALFILTERF Filterf;
};
extern SoundEfxApi SoundEfx;

// Back-end state.
extern int BackendOpen;
extern int ReverbReady;
extern int EaxReverbInUse;
extern ALuint ReverbEffect, ReverbSlot, ReverbFilter;
extern unsigned CurrentReverbEnvironment;  // 0..26, 1000 for none
extern float ReverbMix;
extern float AppliedReverbSend;
extern int AppliedSendMode;
extern int AppliedPresetMode;
// 1 lets the listener update shift pitch with speed (DOPPLERSHIFT).
extern int32_t DopplerShift;
// The player's reverb setting: 0 normal, 1 strong, 2 stronger, 3 off; any other value counts as 0.
extern int ReverbMode;

enum : unsigned { REVERB_ENVIRONMENT_COUNT = 27, REVERB_ENVIRONMENT_NONE = 1000 };

// Volume 0..127 to gain: 10^(a/2000) for attenuations a from -10000 to 0.
extern const float SoundGainTable[128];

// One row of the reverb table: the EFX property set of the environment
// followed by its EAX 1.0 triple.
struct ReverbEnvironment {
  EFXEAXREVERBPROPERTIES Efx;
  float Volume;     // late reverb gain
  float DecayTime;  // seconds
  float Damping;    // decay high-frequency ratio
};
extern const ReverbEnvironment ReverbEnvironments[REVERB_ENVIRONMENT_COUNT];

// What the RIFF WAVE parser reads from the "fmt " chunk.
struct WavFormat {
  uint16_t FormatTag;
  uint16_t Channels;
  uint32_t SampleRate;
  uint32_t AverageBytesPerSecond;
  uint16_t BlockAlign;
  uint16_t BitsPerSample;
};

int SoundBackend_Open();
void SoundBackend_Close();
void SoundBackend_InitReverb();
void SoundBackend_SetEnvironment(unsigned environment, float mix);
void SoundBackend_ResetEnvironment();
void SoundBackend_UpdateReverbSend();
void SoundBackend_ApplyReverbPreset(unsigned environment);

// Loads the entry {NUL-terminated name, RIFF WAVE image} at entry into game
// sound index; answers the byte after the image, or null when the name or
// the image runs past end (nothing is loaded then).
const uint8_t* SoundBackend_LoadWavData(int index, const uint8_t* entry, const uint8_t* end);
// From a file of the data directory; 1 loaded, 0 not.
int SoundBackend_LoadWavFile(int index, const char* path);
// From the fast files; 1 loaded, 0 not found or unusable.
int SoundBackend_LoadWavMemory(int index, const char* path);
// Parses a RIFF WAVE image of size bytes; 1 with the format and the sample
// data (inside the image), 0 when it does not parse.
int SoundBackend_ParseWav(const uint8_t* image, size_t size, WavFormat* format, const uint8_t** data,
                          uint32_t* length);

void SoundBackend_ApplySamplePitch(int index);
int SoundBackend_PitchToRate(int rate, int fromPitch, int toPitch);
int SoundBackend_SetMasterVolume(int volume);
int SoundBackend_SetChannelVolume(int record, int volume);
int SoundBackend_SetChannelPitch(int record, int pitch);
int SoundBackend_PlayChannel(int record);
void SoundBackend_StopChannel(int record);
// 1 finished, 0 playing or paused, -1 an OpenAL error.
int SoundBackend_ChannelFinished(int record);
int SoundBackend_UpdateChannel3D(int record);
// The volume 0..127 the record is heard at where the listener stands: its
// own for a sound at the listener's head, by distance for a placed one, 0
// for one paused out of reach.
int SoundBackend_HeardVolume(int record);
void SoundBackend_UpdateListener();
float SoundBackend_VolumeToGain(int volume);
void SoundBackend_ReapplyPitches();
void SoundBackend_UnloadSample(int index);
