/*
 * Runs two kinds of level object: sounds placed at a point, and a countdown that ends in a blast.
 * Level set-up turns sound records into pooled templates, and Init copies a template into the
 * status block that later calls reach through SoundOf or TimerOf. For a sound, the On flag says
 * that it is wanted and Handle says whether it is playing; the frame update brings the two
 * together from the player's distance. Requests merely change the flag, or for the countdown
 * Running, apart from starting or halting a sound at once. The two tables at the end of their
 * sections give these functions to the dispatcher.
 */
#include "kez/bh_sound.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "chunkfile/soundchunks.h"
#include "engine/dblocks.h"
#include "engine/explosions.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_list.h"
#include "kez/damage.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/psndproj.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/win95/lofchildren.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/placements.h"
#include "platform/frametimer.h"
#include "win95/gamefiles.h"
#include "win95/mem.h"

namespace {

PlacedSoundStatus* SoundOf(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 52 ? static_cast<PlacedSoundStatus*>(sb->DataPtr) : nullptr;
}

// The player's distance to the point; a player without a body is out of every range.
int32_t PlayerDistance(const Vector& at) {
  if (!PlayerDisplayBlock) return INT32_MAX;
  return Vector_Distance(&PlayerDisplayBlock->Position, &at);
}

// The two option strings differ just in the l for looping and take the same two pointers in the
// same order. Volume and pitch need a handle, so they are set after the start and skipped when it
// gave none.
void StartSound(PlacedSoundStatus* s, bool loop) {
  const SoundPositionRecord where = {s->Position, {0, 0, 0}, s->InnerRange, s->OuterRange};
  GameSound_Start(s->Sound->Slot, loop ? "nelh" : "neh", &where, &s->Handle);
  if (s->Handle != -1) {
    GameSound_ChangeVolume(s->Handle, s->Volume);
    GameSound_ChangePitch(s->Handle, s->Pitch);
  }
}

void Halt(PlacedSoundStatus* s) {
  if (s->Handle != -1) GameSound_Halt(s->Handle);
}

// Reads through s->Sound, so the caller must have ruled out a null one. Case is ignored:
// "SIREN.WAV" matches too.
bool IsSiren(const PlacedSoundStatus* s) {
  const char* name = GameSounds[s->Sound->Slot].Name;
  return name && strcasecmp(name, "siren.wav") == 0;
}

void* PlacedSound_InitRow(StrategyBlock* sb, void* t) {
  return PlacedSound_Init(static_cast<const PlacedSoundTemplate*>(t), sb);
}

void PlacedSound_Request(StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) {
  if (Request_On(request))
    PlacedSound_OnRequestOn(sb);
  else
    PlacedSound_OnRequestOff(sb);
}

SelfDestructStatus* TimerOf(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 64 ? static_cast<SelfDestructStatus*>(sb->DataPtr) : nullptr;
}

void* SelfDestruct_InitRow(StrategyBlock* sb, void* t) {
  return SelfDestruct_Init(static_cast<const SelfDestructTemplate*>(t), sb);
}

// An off request pauses the countdown and keeps Timer: 30 seconds stopped after 10 go on from 20
// at the next on request.
void SelfDestruct_Request(StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) {
  if (SelfDestructStatus* s = TimerOf(sb)) s->Running = Request_On(request);
}

}  // namespace

loaded_sound* LevelSound_Get(const char* name) {
  if (!name || !*name) return nullptr;
  // A leading separator makes a path absolute, and a colon would allow a drive letter.
  if (name[0] == '/' || name[0] == '\\' || std::strchr(name, ':')) return nullptr;
  // No part of the name may climb out of the sound folder.
  for (const char* p = name; *p;) {
    // Measures the part up to the next separator of either kind. "fx/../a.wav" is refused at its
    // second part, while "fx/..a.wav" passes because that part is longer than two characters.
    const size_t n = std::strcspn(p, "/\\");
    if (n == 2 && p[0] == '.' && p[1] == '.') return nullptr;
    p += n;
    if (*p) ++p;
  }
  return GetLofSound(name);
}

Vector LevelScaledPoint(int32_t x, int32_t y, int32_t z) {
  return {TruncateToInt32(x * WorldScale), TruncateToInt32(y * WorldScale), TruncateToInt32(z * WorldScale)};
}

// --------------------------------------------------------------- placed sounds

void* PlacedSound_Init(const PlacedSoundTemplate* t, StrategyBlock* sb) {
  if (!t || !sb) return nullptr;
  auto* s = static_cast<PlacedSoundStatus*>(AllocMem(sizeof(PlacedSoundStatus)));
  char* name = t->FileName ? static_cast<char*>(AllocMem(std::strlen(t->FileName) + 1)) : nullptr;
  if (!s || (t->FileName && !name)) {
    FreeMem(s);
    FreeMem(name);
    AllocationFailed = 1;
    return nullptr;
  }
  *s = *t;
  if (name) std::strcpy(name, t->FileName);
  // The structure copy brought over the template's pointer, whose text belongs to the level pool.
  // Destroy frees this field, so it must hold the status block's own copy.
  s->FileName = name;
  s->Handle = -1;
  s->FirstFrame = 1;
  s->Flags = t->Flags & (PlacedSound_On | PlacedSound_Loop);
  return s;
}

void PlacedSound_Update(StrategyBlock* sb) {
  PlacedSoundStatus* s = SoundOf(sb);
  if (!s || !s->Sound) return;
  const bool loop = s->Flags & PlacedSound_Loop;
  if (s->FirstFrame && PlayerDisplayBlock) {
    // Starting needs a distance below OuterRange and halting one above it, so at exactly
    // OuterRange nothing changes.
    if ((s->Flags & PlacedSound_On) && PlayerDistance(s->Position) < s->OuterRange) StartSound(s, loop);
    s->FirstFrame = 0;
  }
  if (!(s->Flags & PlacedSound_On)) return;
  // Out of range a loop keeps On and starts again when the player returns. A one-shot loses On, so
  // it stays silent until another on request.
  if (PlayerDistance(s->Position) > s->OuterRange) {
    Halt(s);
    if (!loop) s->Flags &= ~PlacedSound_On;
    return;
  }
  // Wanted and in range but not playing: a loop is started again, while a one-shot has ended and
  // drops On so that a new request can start it.
  if (s->Handle == -1) {
    if (loop)
      StartSound(s, true);
    else
      s->Flags &= ~PlacedSound_On;
  }
  if (Kez.SelfDestructCountdown != -1 && s->Handle != -1 && IsSiren(s)) {
    // The level is stored in Volume as well, so a siren that StartSound restarts later keeps it.
    s->Volume = Kez.SelfDestructCountdown < 0xa0000 ? 127 : 90;
    GameSound_ChangeVolume(s->Handle, s->Volume);
  }
}

void PlacedSound_OnRequestOn(StrategyBlock* sb) {
  PlacedSoundStatus* s = SoundOf(sb);
  if (!s || !s->Sound || (s->Flags & PlacedSound_On)) return;
  // Out of range the request still sets On below: a loop then waits for the player, and the next
  // update drops a one-shot.
  if (PlayerDistance(s->Position) < s->OuterRange) StartSound(s, s->Flags & PlacedSound_Loop);
  s->Flags |= PlacedSound_On;
}

void PlacedSound_OnRequestOff(StrategyBlock* sb) {
  PlacedSoundStatus* s = SoundOf(sb);
  if (!s || !(s->Flags & PlacedSound_On)) return;
  s->Flags &= ~PlacedSound_On;
  Halt(s);
}

void PlacedSound_Destroy(StrategyBlock* sb) {
  PlacedSoundStatus* s = SoundOf(sb);
  if (!s) return;
  Halt(s);
  // The name is the one allocation freed here; the status block itself is left alone.
  FreeMem(s->FileName);
  s->FileName = nullptr;
}

void PlacedSound_Save(StrategyBlock* sb) {
  PlacedSoundStatus* s = SoundOf(sb);
  uint8_t* out = s ? SaveBlock_Reserve(PlacedSoundSaveBytes) : nullptr;
  if (!out) return;
  SaveWriter w(out, PlacedSoundSaveBytes);
  StrategySaveHeader_Write(w, sb, PlacedSoundSaveBytes);
  // Of the flags just On is saved; looping, ranges and pitch come from the level again. The
  // attached sound follows, and Load must read in the same order.
  w.I32(s->Flags & PlacedSound_On);
  GameSound_SaveAttached(&s->Handle);
}

void PlacedSound_Load(const uint8_t* block) {
  SaveReader r(block, PlacedSoundSaveBytes);
  StrategyBlock* sb = StrategySaveHeader_Read(r, PlacedSoundSaveBytes, 52);
  if (!sb) return;
  PlacedSoundStatus* s = SoundOf(sb);
  // Keeps the first-frame step of the update from starting the sound a second time over the
  // restored one.
  s->FirstFrame = 0;
  s->Flags = (s->Flags & ~PlacedSound_On) | (r.I32() & PlacedSound_On);
  GameSound_LoadAttached(&s->Handle);
}

const BehaviourFunctions PlacedSoundBehaviour = {
    .Init = PlacedSound_InitRow,
    .Frame = PlacedSound_Update,
    .Request = PlacedSound_Request,
    .Destroy = PlacedSound_Destroy,
    .Save = PlacedSound_Save,
    .Load = PlacedSound_Load,
};

void SetupSoundObjects() {
  List<Sound_Object_Chunk*> sounds;
  LofChildrenOf(LevelSpecialObjects(), "SOUNDOB2", sounds);
  for (int i = 0; i < sounds.Count(); ++i) {
    const Sound_Object_Chunk* c = sounds.At(i);
    auto* t = LevelPoolArray<PlacedSoundTemplate>(1);
    if (!t) {
      AllocationFailed = 1;
      return;
    }
    t->Position = LevelScaledPoint(c->x, c->y, c->z);
    t->InnerRange = TruncateToInt32(c->inner_range * WorldScale);
    t->OuterRange = TruncateToInt32(c->outer_range * WorldScale);
    t->Volume = c->max_volume;
    t->Pitch = c->pitch;
    t->Handle = -1;
    // The file's bits mean the opposite of the status flags: bit 0 set starts the sound off, bit 1
    // set stops it looping. File flags 0 give On and Loop, 3 give neither.
    t->Flags = ((c->flags & 1) ? 0u : uint32_t(PlacedSound_On)) | ((c->flags & 2) ? 0u : uint32_t(PlacedSound_Loop));
    t->FileName = c->sound_name.empty() ? nullptr : LevelPoolText(c->sound_name.c_str());
    // A null result is kept: the update and the on request both ignore an object without a sound.
    t->Sound = LevelSound_Get(t->FileName);
    StrategyBlockName name;
    c->ComputeObjectId(reinterpret_cast<uint8_t*>(name.bytes));
    AddToBehaviourList(c->object_name.c_str(), name, 52, t, -1, nullptr, 0);
  }
}

// ---------------------------------------------------------- self-destruct timer

void* SelfDestruct_Init(const SelfDestructTemplate* t, StrategyBlock* sb) {
  if (!t || !sb) return nullptr;
  auto* s = static_cast<SelfDestructStatus*>(AllocMem(sizeof(SelfDestructStatus)));
  if (!s) {
    AllocationFailed = 1;
    return nullptr;
  }
  // Running starts at 0 below, so the time does not pass until an on request.
  sb->Name = t->Name;
  *s = {64, t->Time, 0};
  return s;
}

void SelfDestruct_Update(StrategyBlock* sb) {
  SelfDestructStatus* s = TimerOf(sb);
  if (!s || !s->Running) return;
  s->Timer -= FrameTime;
  if (s->Timer > 0) return;
  if (PlayerDisplayBlock) {
    const Vector at = PlayerDisplayBlock->Position;
    GameSound_Start(85, "d", &at);
    Explosion_Make(&at, 1);
    // The player's object burns: its damage status, not PlayerStatus.
    if (PlayerDisplayBlock->Strategy) PlayerDisplayBlock->Strategy->Damage.Status |= 1;
  }
  const Vector down = {0, -ONE_FIXED, 0};
  // Damage may take objects out of the list during the walk. Going backwards with the count
  // checked again skips indexes that have dropped off the end: if the count falls to 3 while i is
  // 4, index 3 is passed over and the walk goes on at 2.
  for (int i = NumActiveStrategyBlocks - 1; i >= 0; --i) {
    if (i >= NumActiveStrategyBlocks) continue;
    StrategyBlock* victim = ActiveStrategyBlocks[i];
    if (victim->BehaviourType >= 1 && victim->BehaviourType <= 11)
      FLOW(Damage_ToObject)(victim, &DestroyDamageProfile, ONE_FIXED, &down);
  }
  // Without this the blast would repeat on every update, as Timer stays at or below zero.
  s->Running = 0;
}

void SelfDestruct_Save(StrategyBlock* sb) {
  SelfDestructStatus* s = TimerOf(sb);
  uint8_t* out = s ? SaveBlock_Reserve(SelfDestructSaveBytes) : nullptr;
  if (!out) return;
  SaveWriter w(out, SelfDestructSaveBytes);
  StrategySaveHeader_Write(w, sb, SelfDestructSaveBytes);
  w.I32(s->Timer);
  w.I32(s->Running);
}

void SelfDestruct_Load(const uint8_t* block) {
  SaveReader r(block, SelfDestructSaveBytes);
  StrategyBlock* sb = StrategySaveHeader_Read(r, SelfDestructSaveBytes, 64);
  if (!sb) return;
  SelfDestructStatus* s = TimerOf(sb);
  s->Timer = r.I32();
  s->Running = r.I32() ? 1 : 0;
}

const BehaviourFunctions SelfDestructBehaviour = {
    .Init = SelfDestruct_InitRow,
    .Frame = SelfDestruct_Update,
    .Request = SelfDestruct_Request,
    .Save = SelfDestruct_Save,
    .Load = SelfDestruct_Load,
};
