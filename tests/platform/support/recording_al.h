#pragma once
// A recording OpenAL for the sound tests: the back end's entry-point table
// pointed at fakes that keep the state a real device would (sources,
// buffers, the EFX effect, slot and filter) and note every call, with
// switches that make chosen calls fail.
#include <AL/al.h>
#include <AL/efx.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace recording_al {

struct Source {
  ALint State = AL_INITIAL;
  ALuint Buffer = 0;
  bool Looping = false;
  bool Relative = false;
  float Gain = 1.0f;
  float Pitch = 1.0f;
  float ReferenceDistance = 1.0f;
  float Position[3] = {};
  ALuint DirectFilter = 0;
  float DirectFilterGain = 1.0f;  // the filter's gain when it was attached (EFX copies it)
  ALint AuxSlot = -1;             // -1: never set
};

struct Buffer {
  ALenum Format = 0;
  ALsizei Size = 0;
  ALsizei Frequency = 0;
};

struct Effect {
  ALint Type = AL_EFFECT_NULL;
  std::vector<ALenum> Order;  // parameters in the order they arrived since the type was set
  std::map<ALenum, float> Values;
  std::map<ALenum, int> Integers;
};

struct State {
  // Switches.
  bool FailOpen = false;
  bool NoEfx = false;
  std::string MissingEntryPoint;  // GetProcAddress answers null for it
  bool FailEffectObjects = false;
  bool FailLowpass = false;
  bool FailEaxReverb = false;
  bool FailStandardReverb = false;
  bool FailListener = false;
  int SourcesBeforeFailure = -1;  // -1: no limit

  // What was made and set.
  bool DeviceOpen = false;
  bool ContextCurrent = false;
  float ListenerGain = 1.0f;
  float Orientation[6] = {};
  ALenum DistanceModel = AL_INVERSE_DISTANCE_CLAMPED;
  std::map<ALuint, Source> Sources;
  std::map<ALuint, Buffer> Buffers;
  std::map<ALuint, Effect> Effects;
  std::map<ALuint, std::pair<float, ALint>> Slots;  // gain, effect attached
  std::map<ALuint, std::map<ALenum, float>> Filters;
  std::vector<std::string> Calls;
  ALenum Error = AL_NO_ERROR;
  ALuint NextName = 1;
};

// The fake's state; Install() starts it afresh.
State& Al();
// Points the back end at the fakes with a fresh state; the sound system is
// at its start values (not started, sound switched on, reverb setting 0).
void Install();
// Shuts the sound system down, puts its start values back and gives the
// back end the library's own OpenAL again.
void Uninstall();

// The source of an active-sound record.
Source& SourceOf(int record);

}  // namespace recording_al
