/*
 * Plays named sounds out of two tables: the loaded samples and the records of what is playing,
 * where a record's index is also its channel in the sound back end. GameSound_Start fills a record
 * and starts its channel, GameSound_Halt undoes both, and GameSound_FrameUpdate, once a frame,
 * ends finished sounds, updates positioned ones and applies the fade. A caller's handle holds the
 * record's index, and the record points back at the handle so that halting can set it to -1.
 * Saving writes sounds by name, and loading starts them again through GameSound_Start. Until
 * SoundSys_Start has succeeded, playing and changing sounds does nothing.
 */
#include "kez/gamesound.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

#include "frontend/cheatmodes.h"
#include "kez/player.h"
#include "kez/savegame.h"
#include "platform/frametimer.h"
#include "platform/mainloop.h"
#include "platform/music.h"
#include "platform/sound_openal.h"
#include "win95/logfile.h"
#include "win95/mem.h"

// An entry owns its Name, released with FreeMem. Instances counts the records playing it:
// GameSound_Start raises it and GameSound_Halt lowers it.
GameSoundEntry GameSounds[GAME_SOUND_COUNT];
ActiveSound ActiveSounds[ACTIVE_SOUND_COUNT];

int SoundSystemStarted;
int GameSoundsEnabled = 1;
// The share of SoundVolume let through, from 0 to ONE_FIXED. SoundFadeState moves it: 1 up, 2
// slowly down, 3 down, 0 at rest.
Fixed SoundFadeLevel = ONE_FIXED;
int SoundFadeState;
int SoundVolume = 127;
int AppliedMasterVolume = 127;
int NextSoundYOffset;

// The last "SOUND: " trace line, so that one is logged only when what is
// heard changes.
static std::string LastHeardLine;

// The 68 bytes are the block header and fifteen 4-byte words; the name with its terminator follows
// them.
enum : int { SAVE_BLOCK_SOUND = 19, SOUND_BLOCK_FIXED_BYTES = 68 };
// The low five flag bits are saved as they are. The attached bit exists only in the block and
// tells that the sound had a handle.
enum : uint32_t { SAVED_FLAG_BITS = 0x1F, SAVED_FLAG_ATTACHED = 0x20 };

// Lets callers pass a handle of -1 or one whose sound has ended. It cannot tell that a record has
// since been reused, which is why GameSound_Start also compares HandleVar.
static ActiveSound* RecordInUse(int record) {
  if (record < 0 || record >= ACTIVE_SOUND_COUNT) return nullptr;
  ActiveSound* r = &ActiveSounds[record];
  return r->SoundIndex == SOUND_NONE ? nullptr : r;
}

static GameSoundEntry* EntryOf(const ActiveSound& r) {
  return r.SoundIndex >= 0 && r.SoundIndex < GAME_SOUND_COUNT ? &GameSounds[r.SoundIndex] : nullptr;
}

// Back to the free template; the source stays bound to the record.
static void FreeRecord(ActiveSound& r) {
  uint32_t source = r.Source;
  r = ActiveSound{};
  r.SoundIndex = SOUND_NONE;
  r.Source = source;
}

// y less an offset, wrapping rather than overflowing on absurd values.
static int32_t Lowered(int32_t y, int32_t offset) { return (int32_t)((uint32_t)y - (uint32_t)offset); }

// Clears the tables without telling the back end or the handles, so nothing may be playing. The
// source is zeroed first because FreeRecord would carry it over.
static void ResetTables() {
  for (GameSoundEntry& e : GameSounds) {
    FreeMem(e.Name);
    e = GameSoundEntry{};
  }
  for (ActiveSound& r : ActiveSounds) {
    r.Source = 0;
    FreeRecord(r);
  }
}

// Every entry that holds anything goes through the back end, then is zeroed.
static void UnloadEntries() {
  for (int i = 0; i < GAME_SOUND_COUNT; i++) {
    GameSoundEntry& e = GameSounds[i];
    // The back end gets only the index, so the entry must still be whole here. Both callers halt
    // every sound first.
    if (e.Loaded || e.Name || e.Buffer) SoundBackend_UnloadSample(i);
    FreeMem(e.Name);
    e = GameSoundEntry{};
  }
}

void GameSound_ResetState() {
  ResetTables();
  SoundSystemStarted = 0;
  GameSoundsEnabled = 1;
  SoundFadeLevel = ONE_FIXED;
  SoundFadeState = 0;
  SoundVolume = 127;
  AppliedMasterVolume = 127;
  NextSoundYOffset = 0;
  LastHeardLine.clear();
}

// ------------------------------------------------------------- life cycle

void SoundSys_Start() {
  if (SoundSystemStarted || BackendOpen) return;
  ResetTables();
  if (!SoundBackend_Open()) return;
  SoundSystemStarted = 1;
  GameSound_FullVolume();
}

void SoundSys_Shutdown() {
  // The music's source and buffers belong to the context closed here.
  Music_Shutdown();
  // Must precede clearing SoundSystemStarted, as halting does nothing once that is 0.
  GameSound_HaltAll();
  UnloadEntries();
  SoundBackend_Close();
  SoundSystemStarted = 0;
}

int SoundSys_IsStarted() { return SoundSystemStarted; }

void GameSound_UnloadAll() {
  GameSound_HaltAll();
  UnloadEntries();
}

// ------------------------------------------------------------------- play

void GameSound_Start(int index, const char* options, ...) {
  // The height offset belongs to this request whether or not it plays.
  int32_t yOffset = NextSoundYOffset;
  NextSoundYOffset = 0;
  if (!GameSoundsEnabled || !SoundSystemStarted || index < 0 || index >= GAME_SOUND_COUNT) return;
  GameSoundEntry& entry = GameSounds[index];
  // A request refused here leaves the caller's handle as it was.
  if (!entry.Loaded || entry.Instances >= MAX_SOUND_INSTANCES) return;

  const Vector* point = nullptr;
  const SoundPositionRecord* position = nullptr;
  int32_t* handle = nullptr;
  int priority = 0;
  uint32_t flags = 0;
  int pitch = entry.PitchOffset;
  int volume = entry.Volume;
  va_list ap;
  va_start(ap, options);
  // Letters that take an argument read it in the order they appear, so the arguments must follow
  // the string's order: "evpP" needs a handle, a volume, a pitch and one more int. Unknown letters
  // are skipped and take nothing. If both d and n are given, the point wins.
  for (const char* c = options ? options : ""; *c; c++) {
    switch (*c) {
      case 'd': point = va_arg(ap, const Vector*); break;
      case 'n': position = va_arg(ap, const SoundPositionRecord*); break;
      case 'e': handle = va_arg(ap, int32_t*); break;
      case 'h': priority = 1; break;
      case 'l': flags |= SOUND_FLAG_LOOP, priority = 1; break;
      case 'm': flags |= SOUND_FLAG_MARK; break;
      case 'r': flags |= SOUND_FLAG_NO_REVERB; break;
      case 'p': pitch = std::clamp(va_arg(ap, int), -SOUND_PITCH_LIMIT, (int)SOUND_PITCH_LIMIT); break;
      // The value is unused but must be read, or the next letter would get the wrong argument.
      case 'P': (void)va_arg(ap, int); break;
      case 'v': volume = std::clamp(va_arg(ap, int), 0, 127); break;
      default: break;
    }
  }
  va_end(ap);
  // A loop nobody can stop is never started.
  if ((flags & SOUND_FLAG_LOOP) && !handle) return;

  // A handle still naming its own playing sound passes to the new one: the
  // old sound lets go of it, so its end cannot clear the handle of the new
  // one. A one-shot plays out on its own; a loop, which nothing could stop
  // any more, is halted.
  if (handle) {
    ActiveSound* old = RecordInUse(*handle);
    if (old && old->HandleVar == handle) {
      if (old->Flags & SOUND_FLAG_LOOP)
        GameSound_Halt(*handle);
      else
        old->HandleVar = nullptr;
    }
  }

  int chosen = -1;
  for (int i = 0; i < ACTIVE_SOUNDS_IN_USE && chosen < 0; i++)
    if (ActiveSounds[i].SoundIndex == SOUND_NONE) chosen = i;
  // With no free record, the first one of lower priority is halted and taken over. Equal priority
  // is not enough, so an ordinary request never displaces a sound, while an h or l request can
  // displace an ordinary one.
  for (int i = 0; i < ACTIVE_SOUNDS_IN_USE && chosen < 0; i++)
    if (ActiveSounds[i].Priority < priority) {
      GameSound_Halt(i);
      chosen = i;
    }
  if (chosen < 0) return;

  ActiveSound& r = ActiveSounds[chosen];
  r.SoundIndex = index;
  r.Volume = volume;
  r.Pitch = pitch;
  r.Priority = priority;
  r.HandleVar = handle;
  r.Flags = flags;
  r.YOffset = yOffset;
  if (point) {
    r.Position = SoundPositionRecord{*point, {0, 0, 0}, 0, 32000};
  } else if (position) {
    r.Position = *position;
  } else {
    r.Position = SoundPositionRecord{};
  }
  if (point || position) {
    // The offset also stays in YOffset, so that GameSound_MoveTo can apply it to later points: y
    // 1000 with offset 200 is kept as 800.
    r.Position.Position.y = Lowered(r.Position.Position.y, yOffset);
    r.Flags |= SOUND_FLAG_POSITIONED;
  }
  SoundBackend_PlayChannel(chosen);
  entry.Instances += 1;
  if (handle) *handle = chosen;
}

void GameSound_Halt(int record) {
  if (!SoundSystemStarted) return;
  ActiveSound* r = RecordInUse(record);
  if (!r) return;
  // The count and the handle are settled before FreeRecord wipes the fields that lead to them.
  if (GameSoundEntry* e = EntryOf(*r)) e->Instances -= 1;
  if (r->HandleVar) *r->HandleVar = -1;
  SoundBackend_StopChannel(record);
  FreeRecord(*r);
}

void GameSound_HaltAll() {
  if (!SoundSystemStarted) return;
  for (int i = 0; i < ACTIVE_SOUND_COUNT; i++) GameSound_Halt(i);
}

void GameSound_ChangeVolume(int record, int volume) {
  ActiveSound* r = SoundSystemStarted ? RecordInUse(record) : nullptr;
  if (!r || volume == r->Volume) return;
  r->Volume = std::clamp(volume, 0, 127);
  // A positioned sound's loudness also depends on where the listener is, so its whole 3D state is
  // worked out again.
  if (r->Flags & SOUND_FLAG_POSITIONED)
    SoundBackend_UpdateChannel3D(record);
  else
    SoundBackend_SetChannelVolume(record, r->Volume);
}

void GameSound_ChangePitch(int record, int pitch) {
  ActiveSound* r = SoundSystemStarted ? RecordInUse(record) : nullptr;
  if (!r || pitch == r->Pitch) return;
  r->Pitch = std::clamp(pitch, -SOUND_PITCH_LIMIT, (int)SOUND_PITCH_LIMIT);
  SoundBackend_SetChannelPitch(record, r->Pitch);
}

// Changes the record only; a positioned sound's channel follows at the next frame update.
void GameSound_MoveTo(int record, const Vector* point) {
  ActiveSound* r = SoundSystemStarted ? RecordInUse(record) : nullptr;
  if (!r || !point) return;
  r->Position.Position = *point;
  r->Position.Position.y = Lowered(point->y, r->YOffset);
}

// Takes the position as given, without subtracting YOffset.
void GameSound_SetPositionRecord(int record, const SoundPositionRecord* position) {
  ActiveSound* r = SoundSystemStarted ? RecordInUse(record) : nullptr;
  if (r && position) r->Position = *position;
}

void GameSound_SetNextYOffset(int offset) { NextSoundYOffset = offset; }

// The hint is tried first, which saves the search and picks the right one among entries of equal
// name. Otherwise the lowest loaded match is returned.
int GameSound_IndexOfName(const char* name, int hint) {
  if (!name) return SOUND_NONE;
  auto matches = [name](const GameSoundEntry& e) { return e.Loaded && e.Name && !std::strcmp(e.Name, name); };
  if (hint >= 0 && hint < GAME_SOUND_COUNT && matches(GameSounds[hint])) return hint;
  for (int i = 0; i < GAME_SOUND_COUNT; i++)
    if (matches(GameSounds[i])) return i;
  return SOUND_NONE;
}

// -------------------------------------------------------- per-frame update

// What the player hears this frame, for the traced runs of the tests: the
// master volume and every sound heard with its volume where the listener
// stands. The game's frames, not the device's real-time mixing, decide it.
static void LogHeardSounds() {
  std::string line = "SOUND: master " + std::to_string(AppliedMasterVolume);
  for (int i = 0; i < ACTIVE_SOUND_COUNT; i++) {
    const ActiveSound& r = ActiveSounds[i];
    const int volume = r.SoundIndex == SOUND_NONE ? 0 : SoundBackend_HeardVolume(i);
    if (volume <= 0) continue;
    const GameSoundEntry* e = EntryOf(r);
    line += ' ';
    line += e && e->Name ? e->Name : "#" + std::to_string(r.SoundIndex);
    line += ' ' + std::to_string(volume);
  }
  if (line == LastHeardLine) return;
  LastHeardLine = line;
  Log_Printf("%s", line.c_str());
}

void GameSound_FrameUpdate() {
  if (!SoundSystemStarted) return;
  for (int i = 0; i < ACTIVE_SOUND_COUNT; i++) {
    ActiveSound& r = ActiveSounds[i];
    if (r.SoundIndex == SOUND_NONE) continue;
    // A sound paused for distance is not asked whether it has finished, so it keeps its record and
    // handle.
    if (!(r.Flags & SOUND_FLAG_PAUSED_FAR) && SoundBackend_ChannelFinished(i) != 0)
      GameSound_Halt(i);
    else if (r.Flags & SOUND_FLAG_POSITIONED)
      SoundBackend_UpdateChannel3D(i);
  }

  switch (SoundFadeState) {
    case 1:
      // FrameTime is 65536 per second, so fading in takes two seconds, the slow fade out eight and
      // the quick one a second.
      SoundFadeLevel += FrameTime / 2;
      if (SoundFadeLevel > ONE_FIXED) SoundFadeLevel = ONE_FIXED, SoundFadeState = 0;
      break;
    case 2:
    case 3:
      SoundFadeLevel -= SoundFadeState == 2 ? FrameTime / 8 : FrameTime;
      if (SoundFadeLevel < 0) SoundFadeLevel = 0, SoundFadeState = 0;
      break;
    default: break;
  }

  // Volume 127 at half fade, 32768, gives 63. The test is repeated after clamping so that an
  // out-of-range volume does not send the same value every frame.
  int master = (int)(((int64_t)SoundVolume * SoundFadeLevel) >> 16);
  if (master != AppliedMasterVolume) {
    master = std::clamp(master, 0, 127);
    if (master != AppliedMasterVolume) {
      AppliedMasterVolume = master;
      SoundBackend_SetMasterVolume(master);
    }
  }

  Music_ApplyVolume();
  Music_Update();
  SoundBackend_UpdateListener();
  if (ActiveCheatMode == 12 || ActiveCheatMode == 13 || DebugMode) SoundBackend_ReapplyPitches();
  if (PlayerTraceEnabled) LogHeardSounds();
}

// Starts from silence whatever the level was; the fades out go on from the present level.
void GameSound_FadeIn() {
  SoundFadeLevel = 0;
  SoundFadeState = 1;
}

void GameSound_FadeOutSlow() { SoundFadeState = 2; }

void GameSound_FadeOut() { SoundFadeState = 3; }

void GameSound_FullVolume() {
  SoundFadeLevel = ONE_FIXED;
  SoundFadeState = 0;
}

// ----------------------------------------------------------- save block 19

// The record a save names: in use and playing a named entry.
static const ActiveSound* SavableRecord(int record) {
  const ActiveSound* r = RecordInUse(record);
  const GameSoundEntry* e = r ? EntryOf(*r) : nullptr;
  return e && e->Name ? r : nullptr;
}

static void WriteEmptyBlock() {
  // A header alone stands for no sound. GameSound_SaveAttached writes it so that each handle still
  // has a block to take on loading, and RestartFromBlock drops it as too short.
  if (uint8_t* out = SaveBlock_Reserve(SaveBlockHeaderBytes))
    SaveWriter(out, SaveBlockHeaderBytes).Header(SAVE_BLOCK_SOUND, SaveBlockHeaderBytes);
}

static void WriteSoundBlock(const ActiveSound& r, bool attached) {
  const char* name = GameSounds[r.SoundIndex].Name;
  size_t length = std::strlen(name);
  // A sound named "door" takes 4 + 1 + 68 = 73 bytes.
  int32_t size = (int32_t)length + 1 + SOUND_BLOCK_FIXED_BYTES;
  uint8_t* out = SaveBlock_Reserve(size);
  if (!out) return;
  SaveWriter w(out, (size_t)size);
  w.Header(SAVE_BLOCK_SOUND, size);
  w.I32((int32_t)length + 1);
  w.I32(r.SoundIndex);
  w.I32(r.Priority);
  w.I32(r.Volume * 128 / 96);
  w.I32(r.Pitch);
  w.U32((r.Flags & SAVED_FLAG_BITS) | (attached ? (uint32_t)SAVED_FLAG_ATTACHED : 0u));
  const SoundPositionRecord& p = r.Position;
  for (int32_t v : {p.Position.x, p.Position.y, p.Position.z, p.Reserved[0], p.Reserved[1], p.Reserved[2],
                    p.InnerRange, p.OuterRange})
    w.I32(v);
  // Read back on loading as the P argument, which GameSound_Start discards.
  w.I32(0);
  w.Raw(name, length + 1);
}

void GameSound_SaveAttached(const int32_t* handle) {
  const ActiveSound* r = handle ? SavableRecord(*handle) : nullptr;
  if (r)
    WriteSoundBlock(*r, true);
  else
    WriteEmptyBlock();
}

void GameSound_SaveLoose() {
  for (int i = 0; i < ACTIVE_SOUND_COUNT; i++) {
    const ActiveSound* r = SavableRecord(i);
    // Sounds with a handle are left to GameSound_SaveAttached, so none is written twice.
    if (r && !r->HandleVar) WriteSoundBlock(*r, false);
  }
}

// Restarts the sound of one block; handle is null for a loose sound.
static void RestartFromBlock(const uint8_t* block, int32_t size, int32_t* handle) {
  if (!block || size <= SOUND_BLOCK_FIXED_BYTES) return;
  SaveReader in(block, (size_t)size);
  in.Skip(SaveBlockHeaderBytes);
  int32_t nameBytes = in.I32();
  int32_t hint = in.I32();
  int32_t priority = in.I32();
  int32_t volume = in.I32();
  int32_t pitch = in.I32();
  uint32_t flags = in.U32();
  SoundPositionRecord position;
  position.Position.x = in.I32();
  position.Position.y = in.I32();
  position.Position.z = in.I32();
  for (int32_t& v : position.Reserved) v = in.I32();
  position.InnerRange = in.I32();
  position.OuterRange = in.I32();
  int32_t word = in.I32();
  // The name's length must account for the whole block, added in 64 bits so a huge value cannot
  // wrap, and the last byte must be 0 so the name ends inside it.
  if (!in.Ok() || (int64_t)nameBytes + SOUND_BLOCK_FIXED_BYTES != size || block[size - 1] != 0) return;
  // A sound that had a handle is not restarted without one.
  if (!handle && (flags & SAVED_FLAG_ATTACHED)) return;
  int index = GameSound_IndexOfName((const char*)block + SOUND_BLOCK_FIXED_BYTES, hint);
  if (index == SOUND_NONE) return;
  // The block keeps the record's volume x 128 / 96 (truncated); undo that
  // exactly. A head-relative sound is scaled to three quarters again when it
  // starts, so it starts at the least volume that scales back to the one it
  // had: saved and loaded any number of times, it keeps its volume.
  volume = (int32_t)(((int64_t)volume * 96 + 127) / 128);
  // A head-relative sound at 75 is saved as 100, comes back as 75 and is started at 100, of which
  // three quarters is 75 again.
  if (!(flags & SOUND_FLAG_POSITIONED)) volume = (int32_t)(((int64_t)volume * 128 + 95) / 96);

  // The longest string is evpP with l, m, r, h and n: nine letters and the terminator.
  char options[12];
  char* o = options;
  // These letters match the order of the arguments passed below. The n is appended last because
  // the position is the last argument, and it is simply left unread when n is absent.
  for (const char* c = handle ? "evpP" : "vpP"; *c; c++) *o++ = *c;
  if (handle && (flags & SOUND_FLAG_LOOP)) *o++ = 'l';
  if (flags & SOUND_FLAG_MARK) *o++ = 'm';
  if (flags & SOUND_FLAG_NO_REVERB) *o++ = 'r';
  if (priority == 1) *o++ = 'h';
  if (flags & SOUND_FLAG_POSITIONED) *o++ = 'n';
  *o = 0;
  if (handle)
    GameSound_Start(index, options, handle, (int)volume, (int)pitch, (int)word, &position);
  else
    GameSound_Start(index, options, (int)volume, (int)pitch, (int)word, &position);
}

void GameSound_LoadAttached(int32_t* handle) {
  int32_t size = 0;
  // The block is taken even for a null handle, so the next call gets its own.
  const uint8_t* block = SaveBlock_TakeNext(SAVE_BLOCK_SOUND, &size);
  if (block && handle) RestartFromBlock(block, size, handle);
}

void GameSound_LoadLoose(const uint8_t* block) {
  if (!block) return;
  // The block's size is the second word of its header, so at least 8 bytes must be readable here.
  int32_t size = SaveReader(block + 4, 4).I32();
  RestartFromBlock(block, size, nullptr);
}
