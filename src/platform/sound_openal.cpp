/*
 * Plays the game's sounds through OpenAL, with one source for each record of ActiveSounds and at
 * most one buffer for each entry of GameSounds. Loading parses a WAV image and uploads it to an
 * entry; playing attaches that entry's buffer to the record's source, then sets pitch, reverb
 * routing, gain and position before starting it. SoundBackend_Open must succeed first, as
 * BackendOpen guards the loading and playback calls; ReverbReady likewise guards the optional EFX
 * reverb. The listener stays at the origin and only turns, while distance is worked out here and
 * sent as gains and view-relative positions.
 */
#include "platform/sound_openal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/view.h"
#include "kez/gamesound.h"
#include "platform/frametimer.h"
#include "platform/mainloop.h"
#include "win95/ffstdio.h"
#include "win95/gamefiles.h"
#include "win95/logfile.h"
#include "win95/mem.h"

// ------------------------------------------------------------- entry points

static const SoundAlApi LibraryApi = {
    alcOpenDevice,  alcCloseDevice,  alcIsExtensionPresent, alcCreateContext, alcMakeContextCurrent,
    alcDestroyContext, alGetError,   alGetProcAddress,      alDistanceModel,  alListenerf,
    alListener3f,   alListenerfv,    alGenSources,          alDeleteSources,  alSourcef,
    alSource3f,     alSourcei,       alSource3i,            alGetSourcei,     alSourcePlay,
    alSourceStop,   alSourcePause,   alGenBuffers,          alDeleteBuffers,  alBufferData,
};

// A writable copy of the library's table. The calls in this code go through it, so single entries
// can be replaced and later restored from SoundAl_Library().
SoundAlApi SoundAl = LibraryApi;
const SoundAlApi& SoundAl_Library() { return LibraryApi; }

// The pointers stay null until SoundBackend_InitReverb has found the whole set, which is why
// closing tests them before use.
SoundEfxApi SoundEfx;

// The EFX entry points by name, in the order of SoundEfxApi.
static const struct {
  const char* Name;
  // Where the function pointer sits in SoundEfxApi, so that one loop can fill the whole structure.
  size_t Offset;
} EfxEntryPoints[] = {
    {"alGenEffects", offsetof(SoundEfxApi, GenEffects)},
    {"alDeleteEffects", offsetof(SoundEfxApi, DeleteEffects)},
    {"alEffecti", offsetof(SoundEfxApi, Effecti)},
    {"alEffectf", offsetof(SoundEfxApi, Effectf)},
    {"alEffectfv", offsetof(SoundEfxApi, Effectfv)},
    {"alGenAuxiliaryEffectSlots", offsetof(SoundEfxApi, GenAuxiliaryEffectSlots)},
    {"alDeleteAuxiliaryEffectSlots", offsetof(SoundEfxApi, DeleteAuxiliaryEffectSlots)},
    {"alAuxiliaryEffectSloti", offsetof(SoundEfxApi, AuxiliaryEffectSloti)},
    {"alAuxiliaryEffectSlotf", offsetof(SoundEfxApi, AuxiliaryEffectSlotf)},
    {"alGenFilters", offsetof(SoundEfxApi, GenFilters)},
    {"alDeleteFilters", offsetof(SoundEfxApi, DeleteFilters)},
    {"alFilteri", offsetof(SoundEfxApi, Filteri)},
    {"alFilterf", offsetof(SoundEfxApi, Filterf)},
};
// Compares the rows with the number of pointers the structure has room for, so a member added
// without its row here stops the build instead of staying null.
static_assert(sizeof EfxEntryPoints / sizeof EfxEntryPoints[0] == sizeof(SoundEfxApi) / sizeof(void*));

// ------------------------------------------------------------------- state

static ALCdevice* Device;
// Set and cleared together with Device; a failed open leaves both null.
static ALCcontext* Context;

int BackendOpen;
int ReverbReady;
// Chooses which family of parameters SoundBackend_ApplyReverbPreset writes, since the effect
// accepts only those of its own type.
int EaxReverbInUse;
ALuint ReverbEffect, ReverbSlot, ReverbFilter;
unsigned CurrentReverbEnvironment = REVERB_ENVIRONMENT_NONE;
// The reverb level asked for, 0 to 1. It is kept while the setting is off, so that turning reverb
// on again can bring the level back.
float ReverbMix;
// The last gain written to the slot. -1 can never equal a real send, which lies in 0 to 1, so the
// first update is not skipped.
float AppliedReverbSend = -1.0f;
int AppliedSendMode = -1;
// The setting whose strength is built into the loaded preset; a change of setting therefore means
// loading the preset again.
int AppliedPresetMode = -1;
// 0, 1 and 2 pick a strength for the preset, and 3 turns the send off.
int ReverbMode;
int32_t DopplerShift = 1;

// ------------------------------------------------------------------ tables

const float SoundGainTable[128] = {
    0.00001f,  0.000011f, 0.000056f, 0.000146f, 0.000287f, 0.000486f, 0.000748f, 0.001076f, 0.001474f, 0.001945f,
    0.002495f, 0.003122f, 0.003837f, 0.004629f, 0.005514f, 0.006494f, 0.00756f,  0.00872f,  0.009977f, 0.011337f,
    0.012794f, 0.014355f, 0.016014f, 0.017783f, 0.019656f, 0.021652f, 0.023741f, 0.025942f, 0.028281f, 0.030726f,
    0.033266f, 0.035934f, 0.038726f, 0.041639f, 0.044668f, 0.047863f, 0.051168f, 0.054576f, 0.058076f, 0.061731f,
    0.065539f, 0.069502f, 0.073536f, 0.077714f, 0.08213f,  0.086596f, 0.091201f, 0.09594f,  0.100809f, 0.105803f,
    0.110917f, 0.116279f, 0.121759f, 0.12735f,  0.133045f, 0.138995f, 0.144877f, 0.151182f, 0.157398f, 0.16387f,
    0.170608f, 0.177419f, 0.184289f, 0.191426f, 0.198609f, 0.206063f, 0.21355f,  0.221309f, 0.229087f, 0.237137f,
    0.245188f, 0.253805f, 0.26212f,  0.270707f, 0.279576f, 0.288735f, 0.297852f, 0.307256f, 0.316592f, 0.326212f,
    0.336124f, 0.345939f, 0.356451f, 0.366438f, 0.377138f, 0.387704f, 0.398566f, 0.409732f, 0.420727f, 0.432016f,
    0.443609f, 0.455512f, 0.467197f, 0.479181f, 0.491473f, 0.504081f, 0.516416f, 0.529663f, 0.542625f, 0.555265f,
    0.568853f, 0.582103f, 0.596348f, 0.610239f, 0.623735f, 0.638263f, 0.652379f, 0.667575f, 0.682339f, 0.696626f,
    0.712033f, 0.72778f,  0.743019f, 0.758578f, 0.774462f, 0.790679f, 0.807235f, 0.824138f, 0.840427f, 0.857038f,
    0.873977f, 0.891251f, 0.908866f, 0.92683f,  0.945148f, 0.96272f,  0.980618f, 1.0f,
};

// 2^(i/1536) for the fraction of an octave left after whole octaves.
static const float* PitchTable() {
  // One octave is 1536 pitch steps, so entry 768, half an octave, holds about 1.4142.
  static float table[1536];
  // A static initialiser runs once, on the first call, and the language makes other threads wait
  // for it.
  static const bool made = [] {
    for (int i = 0; i < 1536; i++) table[i] = (float)std::pow(2.0, i / 1536.0);
    return true;
  }();
  (void)made;
  return table;
}

const ReverbEnvironment ReverbEnvironments[REVERB_ENVIRONMENT_COUNT] = {
    {EFX_REVERB_PRESET_GENERIC, 0.5f, 1.493f, 0.5f},
    {EFX_REVERB_PRESET_PADDEDCELL, 0.25f, 0.1f, 0.0f},
    {EFX_REVERB_PRESET_ROOM, 0.417f, 0.4f, 0.666f},
    {EFX_REVERB_PRESET_BATHROOM, 0.653f, 1.499f, 0.166f},
    {EFX_REVERB_PRESET_LIVINGROOM, 0.208f, 0.478f, 0.0f},
    {EFX_REVERB_PRESET_STONEROOM, 0.5f, 2.309f, 0.888f},
    {EFX_REVERB_PRESET_AUDITORIUM, 0.403f, 4.279f, 0.5f},
    {EFX_REVERB_PRESET_CONCERTHALL, 0.5f, 3.961f, 0.5f},
    {EFX_REVERB_PRESET_CAVE, 0.5f, 2.886f, 1.304f},
    {EFX_REVERB_PRESET_ARENA, 0.361f, 7.284f, 0.332f},
    {EFX_REVERB_PRESET_HANGAR, 0.5f, 10.0f, 0.3f},
    {EFX_REVERB_PRESET_CARPETEDHALLWAY, 0.153f, 0.259f, 2.0f},
    {EFX_REVERB_PRESET_HALLWAY, 0.361f, 1.493f, 0.0f},
    {EFX_REVERB_PRESET_STONECORRIDOR, 0.444f, 2.697f, 0.638f},
    {EFX_REVERB_PRESET_ALLEY, 0.25f, 1.752f, 0.776f},
    {EFX_REVERB_PRESET_FOREST, 0.111f, 3.145f, 0.472f},
    {EFX_REVERB_PRESET_CITY, 0.111f, 2.767f, 0.224f},
    {EFX_REVERB_PRESET_MOUNTAINS, 0.194f, 7.841f, 0.472f},
    {EFX_REVERB_PRESET_QUARRY, 1.0f, 1.499f, 0.5f},
    {EFX_REVERB_PRESET_PLAIN, 0.097f, 2.767f, 0.224f},
    {EFX_REVERB_PRESET_PARKINGLOT, 0.208f, 1.652f, 1.5f},
    {EFX_REVERB_PRESET_SEWERPIPE, 0.652f, 2.886f, 0.25f},
    {EFX_REVERB_PRESET_UNDERWATER, 1.0f, 1.499f, 0.0f},
    {EFX_REVERB_PRESET_DRUGGED, 0.875f, 8.392f, 1.388f},
    {EFX_REVERB_PRESET_DIZZY, 0.139f, 17.234f, 0.666f},
    {EFX_REVERB_PRESET_PSYCHOTIC, 0.486f, 7.563f, 0.806f},
    // No late reverberation.
    {EFX_REVERB_PRESET_PLAIN, 0.0f, 0.1f, 0.5f},
};

// ----------------------------------------------------------------- helpers

static ActiveSound* RecordAt(int record) {
  // Record numbers come from callers, so one out of range gives null, which the callers here treat
  // as nothing to do.
  return record >= 0 && record < ACTIVE_SOUND_COUNT ? &ActiveSounds[record] : nullptr;
}

// Null when the record's SoundIndex names no entry, so a record without a sound can be passed in.
static GameSoundEntry* EntryOf(const ActiveSound& r) {
  return r.SoundIndex >= 0 && r.SoundIndex < GAME_SOUND_COUNT ? &GameSounds[r.SoundIndex] : nullptr;
}

static GameSoundEntry* EntryAt(int index) {
  return index >= 0 && index < GAME_SOUND_COUNT ? &GameSounds[index] : nullptr;
}

// A NaN fails both comparisons and comes back unchanged.
static float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Keeps the index inside the 128 gains: -5 reads entry 0 and 200 reads entry 127.
static int VolumeIndex(int volume) { return volume < 0 ? 0 : volume > 127 ? 127 : volume; }

// Reading the error also clears it.
static bool AlFailed() { return SoundAl.GetError() != AL_NO_ERROR; }

// The reverb setting as the preset and the send use it: 0..3, anything else 0.
static int ReverbSetting() { return ReverbMode >= 0 && ReverbMode <= 3 ? ReverbMode : 0; }

// Built byte by byte, so neither the alignment of p nor the machine's byte order matters. The top
// byte is made unsigned before the shift to keep it out of a sign bit.
static uint32_t ReadLE32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
static uint16_t ReadLE16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// A NUL-terminated copy from AllocMem, or null.
static char* CopyText(const char* text, size_t length) {
  // The extra byte is the terminator. Only the text itself is copied below, so the copy relies on
  // AllocMem handing out zeroed memory.
  char* copy = (char*)AllocMem(length + 1);
  if (copy) std::memcpy(copy, text, length);
  return copy;
}

// The old name is freed before the copy is made, so text must not point into e.Name. If the
// allocation fails, the entry is left with a null name.
static void SetEntryName(GameSoundEntry& e, const char* text, size_t length) {
  FreeMem(e.Name);
  e.Name = CopyText(text, length);
}

// Stops and detaches every source playing the entry, then deletes its buffer.
static void ReleaseBuffer(int index) {
  GameSoundEntry* e = EntryAt(index);
  if (!BackendOpen || !e) return;
  // OpenAL refuses to delete a buffer that a source still holds, so the records using it have to
  // let go first.
  for (ActiveSound& r : ActiveSounds) {
    if (r.SoundIndex != index) continue;
    // The stop must come before the detach, because a playing or paused source does not accept a
    // change of buffer.
    SoundAl.SourceStop(r.Source);
    SoundAl.Sourcei(r.Source, AL_BUFFER, 0);
  }
  if (e->Buffer) {
    SoundAl.DeleteBuffers(1, &e->Buffer);
    e->Buffer = 0;
  }
}

// ------------------------------------------------------------ open, close

int SoundBackend_Open() {
  // Opening twice is harmless: the second call reports success and leaves sources and reverb as
  // they are.
  if (BackendOpen) return 1;
  CurrentReverbEnvironment = REVERB_ENVIRONMENT_NONE;
  ReverbMix = 0;
  BackendOpen = 0;
  if (!SoundEnabled) return 0;

  Device = SoundAl.OpenDevice(nullptr);
  if (!Device) return 0;
  // One auxiliary send is enough, as each source feeds the single reverb slot through send 0. It
  // is requested only where the device has the EFX extension, which defines that attribute.
  const ALCint withSends[] = {ALC_FREQUENCY, 44100, ALC_SYNC, 0, ALC_MAX_AUXILIARY_SENDS, 1, 0};
  const ALCint plain[] = {ALC_FREQUENCY, 44100, ALC_SYNC, 0, 0};
  bool efx = SoundAl.IsDeviceExtensionPresent(Device, "ALC_EXT_EFX");
  Context = SoundAl.CreateContext(Device, efx ? withSends : plain);
  // Failure of either step undoes what was made, context before device, so that a later open
  // starts afresh.
  if (!Context || !SoundAl.MakeContextCurrent(Context)) {
    if (Context) SoundAl.DestroyContext(Context);
    SoundAl.CloseDevice(Device);
    Context = nullptr;
    Device = nullptr;
    return 0;
  }

  // Forward is +z and up is -y, so y grows downwards in the game's space.
  // SoundBackend_UpdateListener yields the same six numbers for an identity matrix.
  const ALfloat orientation[6] = {0, 0, 1, 0, -1, 0};
  SoundAl.Listenerf(AL_GAIN, 1.0f);
  // The listener is never moved from here; SoundBackend_UpdateChannel3D subtracts the view
  // position from each source instead.
  SoundAl.Listener3f(AL_POSITION, 0, 0, 0);
  SoundAl.Listener3f(AL_VELOCITY, 0, 0, 0);
  SoundAl.Listenerfv(AL_ORIENTATION, orientation);
  // Turns off OpenAL's own attenuation. The fall-off comes from DistanceVolume, and a second one
  // on top would make distant sounds too quiet.
  SoundAl.DistanceModel(AL_NONE);
  SoundBackend_InitReverb();
  // An error still pending at this point ends the process, whereas a missing device or context
  // only makes the open return 0.
  if (AlFailed()) {
    std::fputs("alListenerfv() error = ...\n", stderr);
    std::exit(1);
  }

  bool generationFailed = false;
  for (ActiveSound& r : ActiveSounds) {
    r.Source = 0;
    // After the first failure no more sources are requested. The remaining records keep source 0,
    // and the backend still opens with the voices it obtained.
    if (!generationFailed) {
      ALuint source = 0;
      SoundAl.GenSources(1, &source);
      if (AlFailed())
        generationFailed = true;
      else
        r.Source = source;
    }
    std::fill(std::begin(r.SentPosition), std::end(r.SentPosition), 0.0f);
    std::fill(std::begin(r.Velocity), std::end(r.Velocity), 0.0f);
    if (!r.Source) continue;
    SoundAl.Sourcef(r.Source, AL_PITCH, 1.0f);
    SoundAl.Sourcef(r.Source, AL_GAIN, 1.0f);
    SoundAl.Source3f(r.Source, AL_POSITION, r.SentPosition[0], r.SentPosition[1], r.SentPosition[2]);
    SoundAl.Source3f(r.Source, AL_VELOCITY, r.Velocity[0], r.Velocity[1], r.Velocity[2]);
    SoundAl.Sourcef(r.Source, AL_ROLLOFF_FACTOR, 0.01f);
    SoundAl.Sourcef(r.Source, AL_REFERENCE_DISTANCE, 1.0f);
  }
  BackendOpen = 1;
  return 1;
}

// Each failure leaves the reverb unavailable with no OpenAL error pending,
// so the check after the set-up does not take it for a fatal one.
void SoundBackend_InitReverb() {
  // Stays 0 on each early return below, which makes the other reverb functions do nothing and
  // playback go out dry.
  ReverbReady = 0;
  if (!Device) return;
  if (!SoundAl.IsDeviceExtensionPresent(Device, "ALC_EXT_EFX")) {
    Log_Printf("OPENAL: no ALC_EXT_EFX, environmental reverb unavailable");
    return;
  }
  // Collected in a local first, so a missing entry point leaves SoundEfx untouched rather than
  // half filled.
  SoundEfxApi fetched{};
  for (const auto& entry : EfxEntryPoints) {
    void* p = SoundAl.GetProcAddress(entry.Name);
    if (!p) {
      Log_Printf("OPENAL: EFX entry points missing, environmental reverb unavailable");
      return;
    }
    // Copies the pointer's bytes, since the members have differing function types and the lookup
    // answers a plain void pointer.
    std::memcpy(reinterpret_cast<char*>(&fetched) + entry.Offset, &p, sizeof p);
  }
  SoundEfx = fetched;

  // Discards any older error, so that the next check speaks only for the three objects created
  // here.
  AlFailed();
  ReverbEffect = ReverbSlot = ReverbFilter = 0;
  SoundEfx.GenEffects(1, &ReverbEffect);
  SoundEfx.GenAuxiliaryEffectSlots(1, &ReverbSlot);
  SoundEfx.GenFilters(1, &ReverbFilter);
  // OpenAL holds the first error until it is read, so one check covers all three calls.
  if (AlFailed()) {
    Log_Printf("OPENAL: could not create the reverb effect/slot");
    return;
  }
  SoundEfx.Filteri(ReverbFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
  // With the high-frequency gain at 1 the filter colours nothing and acts as a plain volume
  // control through AL_LOWPASS_GAIN, which is how SoundBackend_UpdateChannel3D uses it.
  SoundEfx.Filterf(ReverbFilter, AL_LOWPASS_GAINHF, 1.0f);
  if (AlFailed()) {
    Log_Printf("OPENAL: no lowpass filter, environmental reverb unavailable");
    return;
  }
  SoundEfx.Effecti(ReverbEffect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
  // The check also clears the error of a refused type, so the result of trying the standard reverb
  // next can be told apart.
  EaxReverbInUse = !AlFailed();
  if (!EaxReverbInUse) {
    SoundEfx.Effecti(ReverbEffect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    if (AlFailed()) {
      Log_Printf("OPENAL: no reverb effect type, environmental reverb unavailable");
      return;
    }
  }
  // The slot starts silent, and stays so until SoundBackend_SetEnvironment gives it a mix.
  SoundEfx.AuxiliaryEffectSlotf(ReverbSlot, AL_EFFECTSLOT_GAIN, 0.0f);
  ReverbReady = 1;
  // The send value recorded next matches the slot's gain, but the impossible mode still forces the
  // next update to write it.
  AppliedSendMode = -1;
  AppliedReverbSend = 0;
  AppliedPresetMode = -1;
  ReverbMix = 0;
  Log_Printf("OPENAL: environmental reverb ready (%s)", EaxReverbInUse ? "EAX reverb" : "standard reverb");
}

void SoundBackend_Close() {
  if (!BackendOpen) return;
  // Sources go first: they hold on to buffers and to the reverb slot, and OpenAL does not delete a
  // slot that a source still feeds.
  for (ActiveSound& r : ActiveSounds) {
    if (!r.Source) continue;
    SoundAl.SourceStop(r.Source);
    SoundAl.Sourcei(r.Source, AL_BUFFER, 0);
    SoundAl.DeleteSources(1, &r.Source);
    r.Source = 0;
  }
  // Both tests are needed, because without EFX the function pointers are null as well as the
  // object names.
  if (ReverbSlot && SoundEfx.DeleteAuxiliaryEffectSlots) SoundEfx.DeleteAuxiliaryEffectSlots(1, &ReverbSlot);
  if (ReverbEffect && SoundEfx.DeleteEffects) SoundEfx.DeleteEffects(1, &ReverbEffect);
  if (ReverbFilter && SoundEfx.DeleteFilters) SoundEfx.DeleteFilters(1, &ReverbFilter);
  ReverbSlot = ReverbEffect = ReverbFilter = 0;
  ReverbReady = 0;
  // A context must no longer be current when it is destroyed, and the device can close only after
  // its contexts are gone.
  SoundAl.MakeContextCurrent(nullptr);
  SoundAl.DestroyContext(Context);
  SoundAl.CloseDevice(Device);
  Context = nullptr;
  Device = nullptr;
  BackendOpen = 0;
  Log_Printf("OPENAL: device closed");
}

// ------------------------------------------------------------------ reverb

void SoundBackend_SetEnvironment(unsigned environment, float mix) {
  if (!BackendOpen || !ReverbReady) return;
  // An unknown environment falls back to row 0, the generic one, rather than being refused.
  unsigned e = environment < REVERB_ENVIRONMENT_COUNT ? environment : 0;
  int setting = ReverbSetting();
  // Setting 3 (off) only takes the send away; the preset stays as it was.
  if (e != CurrentReverbEnvironment || (setting != 3 && setting != AppliedPresetMode)) {
    SoundBackend_ApplyReverbPreset(e);
    CurrentReverbEnvironment = e;
    Log_Printf("OPENAL: reverb environment %u, mix %.2f", e, mix);
  }
  // A mix outside 0 to 1 counts as full; a NaN fails both comparisons and ends up there too.
  ReverbMix = mix >= 0.0f && mix <= 1.0f ? mix : 1.0f;
  SoundBackend_UpdateReverbSend();
}

void SoundBackend_UpdateReverbSend() {
  if (!ReverbReady) return;
  int setting = ReverbSetting();
  float send = setting == 3 ? 0.0f : ReverbMix;
  // Called freely, this writes to OpenAL only on a change. The exact comparison of floats works
  // because the stored value is the very one sent before.
  if (send == AppliedReverbSend && setting == AppliedSendMode) return;
  SoundEfx.AuxiliaryEffectSlotf(ReverbSlot, AL_EFFECTSLOT_GAIN, send);
  AppliedReverbSend = send;
  AppliedSendMode = setting;
}

void SoundBackend_ResetEnvironment() {
  // Done even without reverb, so the remembered state is cleared in either case.
  CurrentReverbEnvironment = REVERB_ENVIRONMENT_NONE;
  ReverbMix = 0;
  if (!ReverbReady) return;
  SoundEfx.AuxiliaryEffectSloti(ReverbSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
  // With the mix at 0 this also brings the slot's gain down to 0, so detaching the effect and
  // silencing the slot go together.
  SoundBackend_UpdateReverbSend();
}

void SoundBackend_ApplyReverbPreset(unsigned environment) {
  if (!ReverbReady) return;
  const ReverbEnvironment& row = ReverbEnvironments[environment < REVERB_ENVIRONMENT_COUNT ? environment : 0];
  // A copy, so the changes below never reach the constant table, and applying a preset twice does
  // not compound its gain.
  EFXEAXREVERBPROPERTIES p = row.Efx;
  p.flLateReverbGain = Clamp(row.Volume, 0.0f, 10.0f);
  // Values outside the range OpenAL allows would be refused and leave the previous preset's value
  // in place, so they are limited first.
  p.flDecayTime = Clamp(row.DecayTime, 0.1f, 20.0f);
  p.flDecayHFRatio = Clamp(row.Damping, 0.1f, 2.0f);
  static const float strength[3] = {1.0f, 2.0f, 3.1623f};
  int setting = ReverbSetting();
  // Setting 1 doubles a preset gain of 0.3162 to 0.6324, and setting 2 brings it to nearly 1.0.
  // Setting 3 has no strength of its own and must not index the array.
  if (setting != 3) p.flGain = Clamp(p.flGain * strength[setting], 0.0f, 1.0f);
  // A preset loaded while reverb is off records 3 here, so turning reverb on again is seen as a
  // change and loads it at the right strength.
  AppliedPresetMode = setting;

  ALuint fx = ReverbEffect;
  // The standard reverb has no low-frequency, panning, echo or modulation parameters, so its
  // branch sets only what the two types share.
  if (EaxReverbInUse) {
    SoundEfx.Effectf(fx, AL_EAXREVERB_DENSITY, p.flDensity);
    SoundEfx.Effectf(fx, AL_EAXREVERB_DIFFUSION, p.flDiffusion);
    SoundEfx.Effectf(fx, AL_EAXREVERB_GAIN, p.flGain);
    SoundEfx.Effectf(fx, AL_EAXREVERB_GAINHF, p.flGainHF);
    SoundEfx.Effectf(fx, AL_EAXREVERB_GAINLF, p.flGainLF);
    SoundEfx.Effectf(fx, AL_EAXREVERB_DECAY_TIME, p.flDecayTime);
    SoundEfx.Effectf(fx, AL_EAXREVERB_DECAY_HFRATIO, p.flDecayHFRatio);
    SoundEfx.Effectf(fx, AL_EAXREVERB_DECAY_LFRATIO, p.flDecayLFRatio);
    SoundEfx.Effectf(fx, AL_EAXREVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
    SoundEfx.Effectf(fx, AL_EAXREVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
    SoundEfx.Effectfv(fx, AL_EAXREVERB_REFLECTIONS_PAN, p.flReflectionsPan);
    SoundEfx.Effectf(fx, AL_EAXREVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
    SoundEfx.Effectf(fx, AL_EAXREVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
    SoundEfx.Effectfv(fx, AL_EAXREVERB_LATE_REVERB_PAN, p.flLateReverbPan);
    SoundEfx.Effectf(fx, AL_EAXREVERB_ECHO_TIME, p.flEchoTime);
    SoundEfx.Effectf(fx, AL_EAXREVERB_ECHO_DEPTH, p.flEchoDepth);
    SoundEfx.Effectf(fx, AL_EAXREVERB_MODULATION_TIME, p.flModulationTime);
    SoundEfx.Effectf(fx, AL_EAXREVERB_MODULATION_DEPTH, p.flModulationDepth);
    SoundEfx.Effectf(fx, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
    SoundEfx.Effectf(fx, AL_EAXREVERB_HFREFERENCE, p.flHFReference);
    SoundEfx.Effectf(fx, AL_EAXREVERB_LFREFERENCE, p.flLFReference);
    SoundEfx.Effectf(fx, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
    SoundEfx.Effecti(fx, AL_EAXREVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
  } else {
    SoundEfx.Effectf(fx, AL_REVERB_DENSITY, p.flDensity);
    SoundEfx.Effectf(fx, AL_REVERB_DIFFUSION, p.flDiffusion);
    SoundEfx.Effectf(fx, AL_REVERB_GAIN, p.flGain);
    SoundEfx.Effectf(fx, AL_REVERB_GAINHF, p.flGainHF);
    SoundEfx.Effectf(fx, AL_REVERB_DECAY_TIME, p.flDecayTime);
    SoundEfx.Effectf(fx, AL_REVERB_DECAY_HFRATIO, p.flDecayHFRatio);
    SoundEfx.Effectf(fx, AL_REVERB_REFLECTIONS_GAIN, Clamp(p.flReflectionsGain, 0.0f, 3.16f));
    SoundEfx.Effectf(fx, AL_REVERB_REFLECTIONS_DELAY, p.flReflectionsDelay);
    SoundEfx.Effectf(fx, AL_REVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
    SoundEfx.Effectf(fx, AL_REVERB_LATE_REVERB_DELAY, p.flLateReverbDelay);
    SoundEfx.Effectf(fx, AL_REVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
    SoundEfx.Effectf(fx, AL_REVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
    SoundEfx.Effecti(fx, AL_REVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
  }
  // The slot copies the effect when it is attached: attach again so the values take.
  SoundEfx.AuxiliaryEffectSloti(ReverbSlot, AL_EFFECTSLOT_EFFECT, (ALint)fx);
}

// ------------------------------------------------------------- WAV images

int SoundBackend_ParseWav(const uint8_t* image, size_t size, WavFormat* format, const uint8_t** data,
                          uint32_t* length) {
  // Twelve bytes hold the RIFF tag, the size and the WAVE tag; the size is checked before any of
  // them is read.
  if (!image || size < 12 || std::memcmp(image, "RIFF", 4) || std::memcmp(image + 8, "WAVE", 4)) return 0;
  // The image must lie inside what we were given.
  uint64_t end = 8 + (uint64_t)ReadLE32(image + 4);
  // The RIFF size leaves out its own 8-byte header, so a size of 36 ends the image at 44. Bytes
  // beyond that end are ignored, and 64-bit sums keep a huge size from wrapping round.
  if (end > size) return 0;
  const uint8_t* fmt = nullptr;
  // Each turn needs 8 bytes for a chunk's tag and size. An uninteresting chunk that claims to run
  // past the end moves the position out of range and ends the search.
  for (uint64_t at = 12; at + 8 <= end;) {
    const uint8_t* chunk = image + at;
    uint64_t chunkSize = ReadLE32(chunk + 4);
    bool whole = at + 8 + chunkSize <= end;
    // The format has to be known before the samples are accepted, so a data chunk ahead of it is
    // stepped over like any other.
    if (!fmt) {
      if (!std::memcmp(chunk, "fmt ", 4)) {
        if (chunkSize < 16 || !whole) return 0;
        fmt = chunk + 8;
      }
    } else if (!std::memcmp(chunk, "data", 4)) {
      if (!whole) return 0;
      *format = {ReadLE16(fmt), ReadLE16(fmt + 2), ReadLE32(fmt + 4), ReadLE32(fmt + 8), ReadLE16(fmt + 12),
                 ReadLE16(fmt + 14)};
      *data = chunk + 8;
      *length = (uint32_t)chunkSize;
      // The answered data pointer lies inside the caller's image and is good only as long as that
      // memory is.
      return 1;
    }
    at += 8 + chunkSize;  // no pad byte after an odd size
  }
  return 0;
}

// A sample that cannot be used: its line on standard output, and the same
// reason with the sample's name in the log.
static int RefuseWav(const char* name, const char* reason) {
  // Always answers 0, so a caller can report and fail in one statement.
  std::printf("WAV DEBUG: %s\n", reason);
  Log_Printf("OPENAL: sample %s not loaded: %s", name, reason);
  return 0;
}

// Parses an image and uploads its samples into the entry's buffer; 1 on
// success. name is the sample's, for the log.
static int UploadWav(GameSoundEntry& entry, const uint8_t* image, size_t size, const char* name) {
  WavFormat f;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  if (!SoundBackend_ParseWav(image, size, &f, &data, &length)) return RefuseWav(name, "file didn't parse");
  // Tag 1 is uncompressed PCM, the only coding accepted here.
  if (f.FormatTag != 1) {
    char reason[40];
    std::snprintf(reason, sizeof reason, "got format tag %d", f.FormatTag);
    return RefuseWav(name, reason);
  }
  ALenum format;
  if (f.BitsPerSample == 8 || f.BitsPerSample == 16) {
    if (f.Channels != 1 && f.Channels != 2) return RefuseWav(name, "too many channels");
    bool mono = f.Channels == 1;
    format = f.BitsPerSample == 8 ? (mono ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8)
                                  : (mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
  } else {
    return RefuseWav(name, "bad bit setup");
  }
  // OpenAL takes whole sample frames only; a stray byte at the end is dropped.
  uint32_t frame = f.Channels * (f.BitsPerSample / 8u);
  // Sixteen-bit stereo has 4-byte frames, so 1003 bytes become 1000. The checks above rule out a
  // frame of 0.
  uint32_t usable = length - length % frame;
  // OpenAL takes both numbers as signed 32-bit values, so larger ones would turn negative.
  if (usable > INT32_MAX || f.SampleRate > INT32_MAX) return 0;

  ALuint buffer = 0;
  AlFailed();
  SoundAl.GenBuffers(1, &buffer);
  if (AlFailed()) return 0;
  // OpenAL copies the samples, so the caller may free the image as soon as this returns.
  SoundAl.BufferData(buffer, format, data, (ALsizei)usable, (ALsizei)f.SampleRate);
  if (AlFailed()) {
    SoundAl.DeleteBuffers(1, &buffer);
    return 0;
  }
  // An entry loaded again gives up its earlier sample, which nothing would
  // delete once its name is gone from the entry.
  ReleaseBuffer((int)(&entry - GameSounds));
  // The earlier buffer is given up only after the new upload has worked, so a failed load keeps
  // the old sound. Loaded is not touched here, yet SoundBackend_PlayChannel requires it.
  entry.Buffer = buffer;
  entry.Rate = (int32_t)f.SampleRate;
  // Seconds in 16.16 fixed point, taken from the header's byte rate: 22050 bytes at 11025 bytes a
  // second give 2.0, stored as 131072.
  entry.Length = Fixed_Div((int32_t)length, (int32_t)std::min<uint32_t>(f.AverageBytesPerSecond, INT32_MAX));
  if (entry.Length == 0) entry.Length = 1;
  return 1;
}

// Reads one item of a packed run, a NUL-terminated name followed directly by its WAV image, and
// answers where the next begins. Null means the run is exhausted or cut short, so a caller can
// walk it by passing the answer back in.
const uint8_t* SoundBackend_LoadWavData(int index, const uint8_t* entry, const uint8_t* end) {
  if (!entry || !end || entry >= end) return nullptr;
  const uint8_t* nul = (const uint8_t*)std::memchr(entry, 0, (size_t)(end - entry));
  if (!nul) return nullptr;
  const uint8_t* image = nul + 1;
  if (end - image < 8) return nullptr;
  uint64_t riffSize = ReadLE32(image + 4);
  // Compares sizes rather than forming a pointer first, so an oversized length cannot carry the
  // pointer past the end.
  if ((uint64_t)(end - image) - 8 < riffSize) return nullptr;
  const uint8_t* next = image + 8 + riffSize;

  GameSoundEntry* e = EntryAt(index);
  // The position still advances when sound is off or the index is out of range, so the walk
  // through the data does not stop.
  if (!BackendOpen || !e) return next;
  SetEntryName(*e, (const char*)entry, (size_t)(nul - entry));
  // A refused sample does not end the walk either. The entry has its new name by then, unlike in
  // the two loaders below, which set the name only after a successful upload.
  UploadWav(*e, image, (size_t)(next - image), (const char*)entry);
  return next;
}

int SoundBackend_LoadWavFile(int index, const char* path) {
  GameSoundEntry* e = EntryAt(index);
  if (!BackendOpen || !e || !path) return 0;
  size_t size = 0;
  uint8_t* bytes = (uint8_t*)LoadFileToMemory(path, &size);
  if (!bytes) return 0;
  int ok = UploadWav(*e, bytes, size, path);
  // Freed whether or not the upload worked, as the buffer has its own copy.
  FreeMem(bytes);
  if (!ok) return 0;
  // Only a backslash counts as a separator; a path without one becomes the name in full.
  const char* slash = std::strrchr(path, '\\');
  const char* name = slash ? slash + 1 : path;
  SetEntryName(*e, name, std::strlen(name));
  return 1;
}

// A sample that does not parse counts as not found, so it takes no slot.
int SoundBackend_LoadWavMemory(int index, const char* path) {
  GameSoundEntry* e = EntryAt(index);
  if (!BackendOpen || !e || !path) return 0;
  size_t size = 0;
  // The found bytes are only read and are not freed here, in contrast to the file loaded from disk
  // above.
  const uint8_t* bytes = (const uint8_t*)ffFindFile(path, &size);
  if (!bytes || !UploadWav(*e, bytes, size, path)) return 0;
  // Keeps the whole path as the name, where SoundBackend_LoadWavFile keeps just the last part.
  SetEntryName(*e, path, std::strlen(path));
  return 1;
}

// ------------------------------------------------------------------ pitch

void SoundBackend_ApplySamplePitch(int index) {
  GameSoundEntry* e = EntryAt(index);
  if (!e) return;
  e->PitchOffset = std::clamp(e->PitchOffset, -SOUND_PITCH_LIMIT, (int32_t)SOUND_PITCH_LIMIT);
  // Overwrites the rate, so a second call on the same load would shift it again. From here on Rate
  // already includes PitchOffset, and SoundBackend_SetChannelPitch counts on that.
  if (e->PitchOffset != 0) e->Rate = SoundBackend_PitchToRate(e->Rate, 0, e->PitchOffset);
}

// Scales a rate by 2 to the power of (toPitch - fromPitch) / 1536: 22050 raised by 768 steps gives
// 31183, and lowered by 1536 gives 11025. A bad fromPitch or a rate below 100 answers 0, while
// toPitch is merely limited.
int SoundBackend_PitchToRate(int rate, int fromPitch, int toPitch) {
  if (fromPitch < -SOUND_PITCH_LIMIT || fromPitch > SOUND_PITCH_LIMIT || rate < 100) return 0;
  int to = std::clamp(toPitch, -SOUND_PITCH_LIMIT, (int)SOUND_PITCH_LIMIT);
  const float* table = PitchTable();
  if (to > fromPitch) {
    int d = to - fromPitch;
    // Whole octaves are shifts and the rest comes from the table: 22050 raised by 2304 is doubled
    // to 44100, then multiplied to 62366. The 64-bit sum leaves room for the shift before the cap
    // of 100000.
    int64_t r = std::min<int64_t>((int64_t)rate << (d / 1536), 100000);
    if (d % 1536) r = std::min<int64_t>((int64_t)((float)r * table[d % 1536]), 100000);
    return (int)r;
  }
  int d = fromPitch - to;
  // The mirror of the way up, with a floor of 100. Equal pitches also come here and return the
  // rate unchanged.
  int r = std::max(rate >> (d / 1536), 100);
  if (d % 1536) r = std::max((int)((float)r / table[d % 1536]), 100);
  return r;
}

int SoundBackend_SetChannelPitch(int record, int pitch) {
  ActiveSound* r = RecordAt(record);
  if (!BackendOpen || !r || pitch < -SOUND_PITCH_LIMIT || pitch > SOUND_PITCH_LIMIT) return 0;
  GameSoundEntry* e = EntryOf(*r);
  // A sample that never uploaded has no rate to shift.
  if (!e || e->Rate <= 0) return 0;
  // A pitch is measured from the unshifted sample, so the entry's own offset is taken out first:
  // with an offset of 768, a pitch of 768 gives ratio 1. Pitch 0 instead means the entry's rate as
  // it stands.
  int rate = pitch == 0 ? e->Rate : SoundBackend_PitchToRate(e->Rate, e->PitchOffset, pitch);
  float ratio = (float)rate / (float)e->Rate;
  // Exactly one octave up still plays; anything higher stops the source and leaves the record's
  // Pitch as it was.
  if (ratio > 2.0f) {
    SoundAl.SourceStop(r->Source);
    return 0;
  }
  SoundAl.Sourcef(r->Source, AL_PITCH, ratio);
  r->Pitch = pitch;
  return 1;
}

void SoundBackend_ReapplyPitches() {
  if (!BackendOpen) return;
  for (int i = 0; i < ACTIVE_SOUND_COUNT; i++) {
    const ActiveSound& r = ActiveSounds[i];
    const GameSoundEntry* e = EntryOf(r);
    // A record whose pitch equals the entry's offset needs no shift and is passed over.
    if (e && r.Pitch != e->PitchOffset) SoundBackend_SetChannelPitch(i, r.Pitch);
  }
}

// ------------------------------------------------------------------ gains

float SoundBackend_VolumeToGain(int volume) { return SoundGainTable[VolumeIndex(volume)]; }

int SoundBackend_SetMasterVolume(int volume) {
  if (!BackendOpen) return 0;
  // The listener's gain scales the whole mix, so the sources' own gains need no change.
  SoundAl.Listenerf(AL_GAIN, SoundGainTable[VolumeIndex(volume)]);
  return 1;
}

int SoundBackend_SetChannelVolume(int record, int volume) {
  ActiveSound* r = RecordAt(record);
  if (!BackendOpen || !r) return 0;
  // Sets the source only and leaves the record's Volume alone, so for a placed sound the next
  // SoundBackend_UpdateChannel3D replaces this gain.
  SoundAl.Sourcef(r->Source, AL_GAIN, SoundGainTable[VolumeIndex(volume)]);
  return 1;
}

// --------------------------------------------------------------- channels

int SoundBackend_PlayChannel(int record) {
  ActiveSound* r = RecordAt(record);
  if (!BackendOpen || !r) return 0;
  GameSoundEntry* e = EntryOf(*r);
  if (!e || !e->Loaded) return 0;
  ALuint s = r->Source;
  // The source may still hold an earlier sound, and its buffer can be changed only once it has
  // stopped.
  SoundAl.SourceStop(s);
  // Restarts the clock that PlayedThrough uses under a fixed frame step.
  r->PlayedMs = 0;
  SoundAl.Sourcei(s, AL_BUFFER, (ALint)e->Buffer);
  SoundAl.Sourcei(s, AL_LOOPING, (r->Flags & SOUND_FLAG_LOOP) ? AL_TRUE : AL_FALSE);
  // A pitch the source cannot take (beyond an octave up, or a sample
  // without a rate) leaves it stopped rather than played at whatever pitch
  // it had last; the next frame update retires the record.
  const bool pitched = SoundBackend_SetChannelPitch(record, r->Pitch) != 0;
  if (ReverbReady && s) {
    ALint slot = (r->Flags & SOUND_FLAG_NO_REVERB) ? AL_EFFECTSLOT_NULL : (ALint)ReverbSlot;
    // Routing is set on each play because the source keeps what its last sound used; the null slot
    // keeps a dry sound out of the reverb.
    SoundAl.Source3i(s, AL_AUXILIARY_SEND_FILTER, slot, 0, AL_FILTER_NULL);
    // Removes a filter left by an earlier distant sound, which would otherwise muffle this one.
    SoundAl.Sourcei(s, AL_DIRECT_FILTER, AL_FILTER_NULL);
  }
  if (r->Flags & SOUND_FLAG_POSITIONED) {
    SoundAl.Sourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
    SoundAl.Sourcef(s, AL_REFERENCE_DISTANCE, (ALfloat)r->Position.InnerRange);
    // Gives the source its gain and position before it starts, so it is not heard first at the
    // last sound's place. It may also mark a far loop as paused, which the start below respects.
    SoundBackend_UpdateChannel3D(record);
  } else {
    // Relative to the listener and at zero offset, the sound does not shift as the view turns.
    SoundAl.Sourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
    SoundAl.Source3f(s, AL_POSITION, 0, 0, 0);
    SoundAl.Source3f(s, AL_VELOCITY, 0, 0, 0);
    // Sounds at the listener's head play at three quarters of their volume.
    r->Volume = r->Volume * 96 >> 7;
    // The reduced volume is stored in the record, 127 becoming 95, so SoundBackend_HeardVolume
    // reports what is really played.
    SoundAl.Sourcef(s, AL_GAIN, SoundGainTable[VolumeIndex(r->Volume)]);
  }
  // A loop that begins out of range is not started here; SoundBackend_UpdateChannel3D starts it
  // once the listener comes near enough.
  if (pitched && !(r->Flags & SOUND_FLAG_PAUSED_FAR)) SoundAl.SourcePlay(s);
  return 1;
}

void SoundBackend_StopChannel(int record) {
  ActiveSound* r = RecordAt(record);
  if (BackendOpen && r) SoundAl.SourceStop(r->Source);
}

// One more fixed frame of a sound's sample played, at its pitch; whether
// the sample is through.
static bool PlayedThrough(ActiveSound* r, int stepMs) {
  const GameSoundEntry* e = EntryOf(*r);
  // Without an entry or a rate no end could ever be reached, so the sound counts as through and
  // its record can be freed.
  if (!e || e->Rate <= 0) return true;
  const int rate = r->Pitch == 0 ? e->Rate : SoundBackend_PitchToRate(e->Rate, e->PitchOffset, r->Pitch);
  if (rate <= 0) return true;
  // Time runs at the pitched speed: a 16 ms frame of a sound raised by an octave uses up 32 ms of
  // its sample.
  r->PlayedMs = (int32_t)std::min<int64_t>(INT32_MAX, r->PlayedMs + (int64_t)stepMs * rate / e->Rate);
  // Compares milliseconds with 16.16 seconds by cross-multiplying, without rounding: a length of
  // 131072 is reached at exactly 2000 ms.
  return (int64_t)r->PlayedMs * 65536 >= (int64_t)e->Length * 1000;
}

// Answers 1 when the sound is over, 0 while it lasts and -1 when OpenAL cannot tell. Under a fixed
// step a call also moves the sound's clock on, so it belongs once in each frame for a record.
int SoundBackend_ChannelFinished(int record) {
  ActiveSound* r = RecordAt(record);
  if (!BackendOpen || !r) return 0;
  AlFailed();
  ALint state = AL_STOPPED;
  SoundAl.GetSourcei(r->Source, AL_SOURCE_STATE, &state);
  if (AlFailed()) return -1;
  // Under a fixed frame step a sound that played ends by the frames, not
  // by the device's real-time mixing: a voice's end steers the game (an
  // NPC's next cry draws its pitch from the game's random numbers), and a
  // run must go the same however fast the machine is.
  if (const int step = FrameTimer_FixedStepMs(); step > 0 && state != AL_INITIAL && !(r->Flags & SOUND_FLAG_LOOP))
    return PlayedThrough(r, step) ? 1 : 0;
  // A paused source is not finished, which lets a loop silenced by distance keep its record. One
  // that was never started counts as finished.
  return state == AL_PLAYING || state == AL_PAUSED ? 0 : 1;
}

// Without a view (the menus) the listener stands at the origin.
static Vector ListenerPosition() { return Global_VDB_Ptr ? Global_VDB_Ptr->ViewPosition : Vector{0, 0, 0}; }

static int64_t ListenerDistance(const ActiveSound& r, const Vector& view) {
  const Vector& p = r.Position.Position;
  // The differences are taken in double, so neither they nor their squares can overflow for points
  // far apart.
  double dx = (double)p.x - view.x, dy = (double)p.y - view.y, dz = (double)p.z - view.z;
  return std::llround(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// A placed sound's volume at distance d: its own inside the inner range,
// falling off linearly to nothing at the outer.
static int DistanceVolume(const ActiveSound& r, int64_t d) {
  int64_t inner = r.Position.InnerRange, outer = r.Position.OuterRange;
  // With an inner range of 1000, an outer of 5000 and volume 100, the answer is 100 at 900, 50 at
  // 3000 and 0 from 5000 on.
  if (d < inner) return std::min(r.Volume, 127);
  if (d >= outer) return 0;
  int64_t range = outer - inner;
  int volume = range > 0 ? (int)((double)(outer - d) / (double)range * r.Volume) : 0;
  return std::clamp(volume, 0, 127);
}

int SoundBackend_HeardVolume(int record) {
  const ActiveSound* r = RecordAt(record);
  // A loop paused for distance still has its record but is silent, so it reports 0 like an empty
  // record.
  if (!BackendOpen || !r || r->SoundIndex == SOUND_NONE || (r->Flags & SOUND_FLAG_PAUSED_FAR)) return 0;
  if (!(r->Flags & SOUND_FLAG_POSITIONED)) return VolumeIndex(r->Volume);
  return DistanceVolume(*r, ListenerDistance(*r, ListenerPosition()));
}

int SoundBackend_UpdateChannel3D(int record) {
  ActiveSound* r = RecordAt(record);
  if (!BackendOpen || !r || r->SoundIndex == SOUND_NONE) return 0;
  Vector view = ListenerPosition();
  const Vector& p = r->Position.Position;
  int64_t d = ListenerDistance(*r, view);
  int64_t outer = r->Position.OuterRange;
  ALuint s = r->Source;

  if (r->Flags & SOUND_FLAG_PAUSED_FAR) {
    // At 10000 or more beyond the outer range a paused sound stays paused, and its gain and
    // position are left alone; for an outer range of 5000 that means from 15000 on.
    if (d >= outer + 10000) return 1;
    SoundAl.Sourcei(s, AL_LOOPING, (r->Flags & SOUND_FLAG_LOOP) ? AL_TRUE : AL_FALSE);
    SoundAl.SourcePlay(s);
    r->Flags &= ~SOUND_FLAG_PAUSED_FAR;
  }

  int volume = std::min(r->Volume, 127);
  int distanceVolume = DistanceVolume(*r, d);
  // Only loops are paused. A sound that plays once runs on unheard, so that it reaches its end and
  // its record can be retired.
  if (d >= outer && (r->Flags & SOUND_FLAG_LOOP) && d < outer + 10000) {
    SoundAl.SourcePause(s);
    r->Flags |= SOUND_FLAG_PAUSED_FAR;
  }

  float g = SoundGainTable[distanceVolume];
  if (!ReverbReady) {
    SoundAl.Sourcef(s, AL_GAIN, g);
  } else {
    // A distant sound keeps its direct gain g but feeds the reverb louder.
    bool emphasised = false;
    // Only worth doing while the reverb can be heard. The volume tests also keep the division
    // below away from zero.
    if (AppliedReverbSend > 0 && !(r->Flags & SOUND_FLAG_NO_REVERB) && r->Volume > 0 && distanceVolume > 0) {
      float ratio = std::min(1.0f, (float)distanceVolume / (float)volume);
      // The square root lifts the quieter levels most: volume 100 heard at 25 has a ratio of 0.25,
      // so the reverb is fed at level 50.
      int e = (int)(std::sqrt(ratio) * (float)volume + 0.5f);
      e = std::max(std::min(e, 127), distanceVolume);
      float G = SoundGainTable[e];
      if (G > 0 && g < G) {
        SoundAl.Sourcef(s, AL_GAIN, G);
        // The source is raised to G for the send and the direct path is cut back to g. In the
        // example G is 0.110917 and g is 0.021652, a filter gain of about 0.195.
        SoundEfx.Filterf(ReverbFilter, AL_LOWPASS_GAIN, g / G);
        // OpenAL copies the filter's values when it is attached, so this must follow the change
        // above, and one filter can serve all the sources in turn.
        SoundAl.Sourcei(s, AL_DIRECT_FILTER, (ALint)ReverbFilter);
        emphasised = true;
      }
    }
    if (!emphasised) {
      SoundAl.Sourcef(s, AL_GAIN, g);
      // Takes off the filter of an earlier update, which would otherwise reduce the direct sound a
      // second time.
      SoundAl.Sourcei(s, AL_DIRECT_FILTER, AL_FILTER_NULL);
    }
  }

  // Beyond the outer range the source keeps its last position, since it is practically silent
  // there.
  if (d < outer) {
    r->SentPosition[0] = (float)((double)p.x - view.x);
    r->SentPosition[1] = (float)((double)p.y - view.y);
    r->SentPosition[2] = (float)((double)p.z - view.z);
    SoundAl.Source3f(s, AL_POSITION, r->SentPosition[0], r->SentPosition[1], r->SentPosition[2]);
  }
  return 1;
}

void SoundBackend_UpdateListener() {
  if (!BackendOpen || !Global_VDB_Ptr) return;
  const Matrix& m = Global_VDB_Ptr->ViewMatrix;
  // The matrix's third column is forward and its second points down, hence the minus signs for up.
  // Dividing by 65536 turns 16.16 fixed point into floats.
  const ALfloat orientation[6] = {m.m13 / 65536.0f,    m.m23 / 65536.0f,    m.m33 / 65536.0f,
                                  -(m.m12 / 65536.0f), -(m.m22 / 65536.0f), -(m.m32 / 65536.0f)};
  SoundAl.Listenerfv(AL_ORIENTATION, orientation);
}

void SoundBackend_UnloadSample(int index) {
  GameSoundEntry* e = EntryAt(index);
  if (!e) return;
  // Clearing Loaded makes SoundBackend_PlayChannel refuse the entry, and the zero rate makes pitch
  // changes refuse it too.
  e->Loaded = 0;
  e->Rate = 0;
  FreeMem(e->Name);
  e->Name = nullptr;
  // Does nothing while the backend is closed, though the name and the flags above are cleared even
  // then.
  ReleaseBuffer(index);
}
