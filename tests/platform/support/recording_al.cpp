/*
 * Stands in for OpenAL and its EFX extension, so that sound code can be tested without a device.
 * Install puts a table of fake functions in SoundAl; calls made through it change one shared
 * state, and many also add a line of text to its call list. Tests read that state through Al and
 * SourceOf, and can set its fields beforehand to make chosen calls fail. Nothing is mixed or
 * timed: a source changes its play state only when a call, or the test itself, changes it.
 * Uninstall shuts the sound system down and puts the real library back.
 */
#include "recording_al.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/view.h"
#include "kez/gamesound.h"
#include "platform/mainloop.h"
#include "platform/sound_openal.h"

namespace recording_al {

static State TheState;
// Only the addresses of these two are used, as non-null device and context handles.
static char DeviceToken, ContextToken;

State& Al() { return TheState; }

// Goes from a record of the game's ActiveSounds table to the fake source it holds. The subscript
// adds a default source if that name isn't in the map, so a deleted source reads as a fresh one.
Source& SourceOf(int record) { return TheState.Sources[ActiveSounds[record].Source]; }

static void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Adds one formatted line to the call list; text beyond 159 characters is cut off.
static void Note(const char* format, ...) {
  char line[160];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  TheState.Calls.push_back(line);
}

static void Fail(ALenum error) {
  // As in OpenAL, the first error is kept and later ones are dropped until GetError reads and
  // clears it.
  if (TheState.Error == AL_NO_ERROR) TheState.Error = error;
}

// A source that exists, or null after noting the error OpenAL would give.
static Source* Find(ALuint name) {
  auto it = TheState.Sources.find(name);
  if (it != TheState.Sources.end()) return &it->second;
  Fail(AL_INVALID_NAME);
  return nullptr;
}

// ---------------------------------------------------------------- ALC, AL

static ALCdevice* OpenDevice(const ALCchar*) {
  Note("open device");
  if (TheState.FailOpen) return nullptr;
  TheState.DeviceOpen = true;
  return reinterpret_cast<ALCdevice*>(&DeviceToken);
}
static ALCboolean CloseDevice(ALCdevice*) {
  Note("close device");
  TheState.DeviceOpen = false;
  return ALC_TRUE;
}
static ALCboolean IsExtensionPresent(ALCdevice*, const ALCchar* name) {
  return !std::strcmp(name, "ALC_EXT_EFX") && !TheState.NoEfx;
}
static ALCcontext* CreateContext(ALCdevice*, const ALCint* attributes) {
  std::string list;
  // The attributes are key and value pairs ended by a zero key: {ALC_FREQUENCY, 44100, 0} is noted
  // as "create context 4103=44100".
  for (const ALCint* a = attributes; a && *a; a += 2) list += " " + std::to_string(a[0]) + "=" + std::to_string(a[1]);
  Note("create context%s", list.c_str());
  return reinterpret_cast<ALCcontext*>(&ContextToken);
}
static ALCboolean MakeContextCurrent(ALCcontext* context) {
  TheState.ContextCurrent = context != nullptr;
  return ALC_TRUE;
}
static void DestroyContext(ALCcontext*) { Note("destroy context"); }
static ALenum GetError() {
  ALenum e = TheState.Error;
  TheState.Error = AL_NO_ERROR;
  return e;
}
static void DistanceModel(ALenum model) { TheState.DistanceModel = model; }
static void Listenerf(ALenum param, ALfloat value) {
  if (param == AL_GAIN) TheState.ListenerGain = value;
  Note("listener gain %g", value);
}
static void Listener3f(ALenum, ALfloat, ALfloat, ALfloat) {}
static void Listenerfv(ALenum param, const ALfloat* values) {
  // The error is only noted; an orientation passed in the same call is still stored.
  if (TheState.FailListener) Fail(AL_INVALID_OPERATION);
  if (param == AL_ORIENTATION) std::memcpy(TheState.Orientation, values, sizeof TheState.Orientation);
}
static void GenSources(ALsizei n, ALuint* names) {
  for (ALsizei i = 0; i < n; i++) {
    // The count is a budget over all calls: at 2, two more sources are made and the third gets
    // AL_OUT_OF_MEMORY. A negative count sets no limit.
    if (TheState.SourcesBeforeFailure == 0) {
      Fail(AL_OUT_OF_MEMORY);
      return;
    }
    if (TheState.SourcesBeforeFailure > 0) TheState.SourcesBeforeFailure--;
    // Sources, buffers, effects, slots and filters draw names from the same counter, so a name of
    // one kind can't be mistaken for another's.
    names[i] = TheState.NextName++;
    TheState.Sources[names[i]];
  }
}
static void DeleteSources(ALsizei n, const ALuint* names) {
  for (ALsizei i = 0; i < n; i++) TheState.Sources.erase(names[i]);
}
static void Sourcef(ALuint name, ALenum param, ALfloat value) {
  Source* s = Find(name);
  if (!s) return;
  // The comma keeps the assignment and the note under the same condition.
  if (param == AL_GAIN) s->Gain = value, Note("gain %u %g", name, value);
  if (param == AL_PITCH) s->Pitch = value, Note("pitch %u %g", name, value);
  if (param == AL_REFERENCE_DISTANCE) s->ReferenceDistance = value;
}
static void Source3f(ALuint name, ALenum param, ALfloat x, ALfloat y, ALfloat z) {
  Source* s = Find(name);
  if (s && param == AL_POSITION) s->Position[0] = x, s->Position[1] = y, s->Position[2] = z;
}
static void Sourcei(ALuint name, ALenum param, ALint value) {
  Source* s = Find(name);
  if (!s) return;
  switch (param) {
    case AL_BUFFER: s->Buffer = (ALuint)value; break;
    case AL_LOOPING: s->Looping = value != 0; break;
    case AL_SOURCE_RELATIVE: s->Relative = value != 0; break;
    case AL_DIRECT_FILTER:
      s->DirectFilter = (ALuint)value;
      // The gain is copied when the filter is attached, as EFX does, so a later change to the
      // filter reaches the source only when it is attached again. Filter 0 means none and gives
      // full gain.
      s->DirectFilterGain = value ? TheState.Filters[(ALuint)value][AL_LOWPASS_GAIN] : 1.0f;
      Note("direct filter %u %g", name, s->DirectFilterGain);
      break;
    default: break;
  }
}
static void Source3i(ALuint name, ALenum param, ALint a, ALint, ALint) {
  Source* s = Find(name);
  if (s && param == AL_AUXILIARY_SEND_FILTER) s->AuxSlot = a;
}
static void GetSourcei(ALuint name, ALenum param, ALint* value) {
  Source* s = Find(name);
  // For an unknown name the caller's value is left as it was.
  if (s && param == AL_SOURCE_STATE) *value = s->State;
}
static void SourcePlay(ALuint name) {
  Source* s = Find(name);
  if (!s) return;
  // A source without samples stops at once, as OpenAL's does.
  s->State = s->Buffer ? AL_PLAYING : AL_STOPPED;
  Note("play %u", name);
}
static void SourceStop(ALuint name) {
  if (Source* s = Find(name)) s->State = AL_STOPPED;
  Note("stop %u", name);
}
static void SourcePause(ALuint name) {
  Source* s = Find(name);
  // Pausing affects only a playing source; a stopped one stays stopped.
  if (s && s->State == AL_PLAYING) s->State = AL_PAUSED;
  Note("pause %u", name);
}
static void GenBuffers(ALsizei n, ALuint* names) {
  for (ALsizei i = 0; i < n; i++) TheState.Buffers[names[i] = TheState.NextName++];
}
static void DeleteBuffers(ALsizei n, const ALuint* names) {
  for (ALsizei i = 0; i < n; i++) TheState.Buffers.erase(names[i]);
}
// Keeps the format, size and rate but not the samples, which are never read.
static void BufferData(ALuint name, ALenum format, const ALvoid*, ALsizei size, ALsizei frequency) {
  auto it = TheState.Buffers.find(name);
  if (it == TheState.Buffers.end() || size < 0 || frequency <= 0) return Fail(AL_INVALID_VALUE);
  it->second = {format, size, frequency};
}

// -------------------------------------------------------------------- EFX

static void GenObjects(ALsizei n, ALuint* names, bool effect, bool slot) {
  // Shared by the three EFX kinds; with neither flag set the object is a filter. A new slot starts
  // with gain 1 and no effect.
  for (ALsizei i = 0; i < n; i++) {
    if (TheState.FailEffectObjects) return Fail(AL_OUT_OF_MEMORY);
    names[i] = TheState.NextName++;
    if (effect) TheState.Effects[names[i]];
    if (slot) TheState.Slots[names[i]] = {1.0f, 0};
    if (!effect && !slot) TheState.Filters[names[i]];
  }
}
static void GenEffects(ALsizei n, ALuint* names) { GenObjects(n, names, true, false); }
static void DeleteEffects(ALsizei n, const ALuint* names) {
  for (ALsizei i = 0; i < n; i++) TheState.Effects.erase(names[i]);
}
static void Effecti(ALuint name, ALenum param, ALint value) {
  Effect& e = TheState.Effects[name];
  if (param == AL_EFFECT_TYPE) {
    if ((value == AL_EFFECT_EAXREVERB && TheState.FailEaxReverb) ||
        (value == AL_EFFECT_REVERB && TheState.FailStandardReverb))
      return Fail(AL_INVALID_VALUE);
    // Setting the type starts the effect afresh, dropping earlier parameters and their order. A
    // refused type returns before this and leaves the effect as it was.
    e = Effect{value, {}, {}, {}};
    return;
  }
  // Order lists parameters as they were set, integers and floats together, so tests can check the
  // sequence.
  e.Order.push_back(param);
  e.Integers[param] = value;
}
static void Effectf(ALuint name, ALenum param, ALfloat value) {
  Effect& e = TheState.Effects[name];
  e.Order.push_back(param);
  e.Values[param] = value;
}
// Only the first component of a vector is kept.
static void Effectfv(ALuint name, ALenum param, const ALfloat* values) { Effectf(name, param, values[0]); }
static void GenSlots(ALsizei n, ALuint* names) { GenObjects(n, names, false, true); }
static void DeleteSlots(ALsizei n, const ALuint* names) {
  for (ALsizei i = 0; i < n; i++) TheState.Slots.erase(names[i]);
}
static void Sloti(ALuint name, ALenum param, ALint value) {
  if (param == AL_EFFECTSLOT_EFFECT) TheState.Slots[name].second = value;
}
static void Slotf(ALuint name, ALenum param, ALfloat value) {
  if (param == AL_EFFECTSLOT_GAIN) TheState.Slots[name].first = value;
  Note("slot gain %g", value);
}
static void GenFilters(ALsizei n, ALuint* names) { GenObjects(n, names, false, false); }
static void DeleteFilters(ALsizei n, const ALuint* names) {
  for (ALsizei i = 0; i < n; i++) TheState.Filters.erase(names[i]);
}
static void Filteri(ALuint name, ALenum param, ALint value) {
  if (param == AL_FILTER_TYPE && value == AL_FILTER_LOWPASS && TheState.FailLowpass) return Fail(AL_INVALID_VALUE);
  // Integer parameters are stored as floats because both setters share one map.
  TheState.Filters[name][param] = (float)value;
}
static void Filterf(ALuint name, ALenum param, ALfloat value) { TheState.Filters[name][param] = value; }

static void* GetProcAddress(const ALchar* name) {
  static const std::pair<const char*, void*> entries[] = {
      {"alGenEffects", (void*)GenEffects},
      {"alDeleteEffects", (void*)DeleteEffects},
      {"alEffecti", (void*)Effecti},
      {"alEffectf", (void*)Effectf},
      {"alEffectfv", (void*)Effectfv},
      {"alGenAuxiliaryEffectSlots", (void*)GenSlots},
      {"alDeleteAuxiliaryEffectSlots", (void*)DeleteSlots},
      {"alAuxiliaryEffectSloti", (void*)Sloti},
      {"alAuxiliaryEffectSlotf", (void*)Slotf},
      {"alGenFilters", (void*)GenFilters},
      {"alDeleteFilters", (void*)DeleteFilters},
      {"alFilteri", (void*)Filteri},
      {"alFilterf", (void*)Filterf},
  };
  // Hides one chosen function, as a driver lacking it would.
  if (TheState.MissingEntryPoint == name) return nullptr;
  for (const auto& e : entries)
    if (!std::strcmp(e.first, name)) return e.second;
  return nullptr;
}

// Filled by position, so the order must match the members of SoundAlApi.
static const SoundAlApi FakeApi = {
    OpenDevice, CloseDevice, IsExtensionPresent, CreateContext, MakeContextCurrent, DestroyContext, GetError,
    GetProcAddress, DistanceModel, Listenerf, Listener3f, Listenerfv, GenSources, DeleteSources, Sourcef,
    Source3f, Sourcei, Source3i, GetSourcei, SourcePlay, SourceStop, SourcePause, GenBuffers, DeleteBuffers,
    BufferData,
};

static void SoundStartValues() {
  GameSound_ResetState();
  SoundEnabled = 1;
  ReverbMode = 0;
  Global_VDB_Ptr = nullptr;
}

void Install() {
  // Clears the calls, objects and failure settings of the previous test, so failures must be set
  // up after Install.
  TheState = State{};
  SoundAl = FakeApi;
  SoundStartValues();
}

void Uninstall() {
  // Must run while the fake is still in place: its handles and names mean nothing to the real
  // library. The state isn't cleared here, so the shutdown's calls can still be read.
  SoundSys_Shutdown();
  SoundAl = SoundAl_Library();
  SoundStartValues();
}

}  // namespace recording_al
