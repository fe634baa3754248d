/*
 * Runs two kinds of level object: emitters that throw out particles, and placed animated models
 * that play sounds and send requests at set moments. For emitters, the level set-up turns chunks
 * into templates and behaviour list entries; Init later builds the running state from a template,
 * and the frame update counts a timer down and emits while the module is visible. For models, Init
 * attaches the hierarchy and its first sequence, target names are resolved to objects, and the
 * frame update moves the model before it fires events and sound cues. Both keep pointers to the
 * template's sound records, not copies, so Init must clear what an earlier run left there. Load
 * fills in an object that already exists and must read fields in the order Save wrote them.
 */
#include "kez/bh_pargen.h"

#include <cstring>

#include "chunkfile/levelobjchunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/soundchunks.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "kez/PVisible.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_list.h"
#include "kez/bh_sound.h"
#include "kez/bh_track.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel_draw.h"
#include "kez/hmodel_save.h"
#include "kez/psndproj.h"
#include "kez/save_fields.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/lofchildren.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/objsetup.h"
#include "kez/win95/placements.h"
#include "platform/frametimer.h"
#include "win95/gamefiles.h"
#include "win95/mem.h"
#include "win95/random.h"

namespace {

// out = a x b, row vectors on the left.
Matrix Product(const Matrix& a, const Matrix& b) {
  Matrix out;
  // The factors go in swapped: Matrix_Multiply takes the one applied last first.
  Matrix_Multiply(&b, &a, &out);
  return out;
}

// Works on a copy, so the caller's matrix is unchanged. For a pure rotation the result is also the
// inverse, which ParticleGen_Init relies on.
Matrix Transposed(const Matrix& m) {
  Matrix t = m;
  Matrix_Transpose(&t);
  return t;
}

// Uniform range 0..65535, the scale that Probability is compared on.
int32_t Random16() { return Random_Next() & 0xffff; }


// The type check guards the cast: DataPtr has this layout only for type 67. Null for a null block
// or another type.
ParticleGeneratorStatus* GeneratorOf(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 67 ? static_cast<ParticleGeneratorStatus*>(sb->DataPtr) : nullptr;
}

void* ParticleGen_InitRow(StrategyBlock* sb, void* t) {
  return ParticleGen_Init(static_cast<const ParticleGeneratorTemplate*>(t), sb);
}

void ParticleGen_Request(StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) {
  ParticleGen_OnRequest(sb, Request_On(request));
}

// Makes one particle for each whole or part period the timer has fallen below zero, then leaves it
// at zero or above. With a period of 6553 and a timer of -16384 it passes -9831 and -3278 and ends
// at 3275, so three particles. A period of zero would never end the loop; Init keeps it at 1 or
// more.
void EmitStream(ParticleGeneratorStatus* g) {
  const int kind = ParticleGen_ParticleKind(g->Kind);
  while (g->Timer < 0) {
    g->Timer += g->Period;
    // Separate statements' worth of draws, one per axis: the sideways parts fall in -512..511, and
    // the forward part is Speed times a factor from 1 up to just under 1.25.
    const int32_t r1 = Random_Next(), r2 = Random_Next(), r3 = Random_Next();
    Vector v = {(r1 & 0x3ff) - 512, (r2 & 0x3ff) - 512,
                int32_t((int64_t(g->Speed) * ((r3 & 0x3fff) | 0x10000)) >> 16)};
    // The velocity is built in the generator's own frame, with z forward, and turned into the
    // world here.
    Vector_Rotate(&v, &g->Orientation);
    // Spread the frame's particles along their way, as if made through the frame.
    const int32_t along = FrameTime > 0 ? Random_Next() % FrameTime : 0;
    const Vector at = {g->Position.x + int32_t((int64_t(v.x) * along) >> 16),
                       g->Position.y + int32_t((int64_t(v.y) * along) >> 16),
                       g->Position.z + int32_t((int64_t(v.z) * along) >> 16)};
    Particle_Make(&at, &v, kind);
  }
}

// The generator's positioned sound, or null when it has none or its file
// cannot be had.
TrackSound* GeneratorSound(const KEZ_Particle_Generator_Chunk* chunk) {
  // The cast gives null both for no sound and for a sound chunk of another class, so one test of
  // loaded below covers a missing chunk and a missing file.
  auto* c = dynamic_cast<const Indexed_Sound_Chunk*>(chunk->GetSound());
  loaded_sound* loaded = c ? LevelSound_Get(c->file_name.c_str()) : nullptr;
  if (!loaded) return nullptr;
  auto* sound = LevelPoolArray<TrackSound>(1);
  // The file is looked up before this allocation, so a generator without a usable sound takes
  // nothing from the level pool.
  if (!sound) {
    AllocationFailed = 1;
    return nullptr;
  }
  sound->MinDistance = TruncateToInt32(c->inner_range * WorldScale);
  sound->MaxDistance = TruncateToInt32(c->outer_range * WorldScale);
  sound->Volume = c->values[0];
  sound->Pitch = c->values[1];
  sound->Sound = loaded;
  // -1 marks a record with no sound playing; Init sets it again for every object built from the
  // template.
  sound->Handle = -1;
  sound->Flags = (c->flags & 1) ? TrackSoundFlag_Looping : 0;
  return sound;
}

}  // namespace

// Unknown kinds give -1. ParticleGen_Update calls EmitStream for kinds 1 to 3 only, so -1 does not
// reach Particle_Make from there.
int ParticleGen_ParticleKind(int generatorKind) {
  switch (generatorKind) {
    case 0: return 20;
    case 1: return 10;
    case 2: return 8;
    case 3: return 38;
    default: return -1;
  }
}

// Builds the running state from a level template, which must outlive the object because the sound
// record is shared with it. Returns null on missing arguments or when memory runs out.
void* ParticleGen_Init(const ParticleGeneratorTemplate* t, StrategyBlock* sb) {
  if (!t || !sb) return nullptr;
  auto* g = static_cast<ParticleGeneratorStatus*>(AllocMem(sizeof(ParticleGeneratorStatus)));
  if (!g) {
    AllocationFailed = 1;
    return nullptr;
  }
  *g = ParticleGeneratorStatus{};
  g->BehaviourType = 67;
  sb->Name = t->Name;
  g->Position = t->Position;
  g->Orientation = t->Orientation;
  g->Kind = t->Kind;
  g->Sound = t->Sound;
  // The floor of 1 protects the modulo in ParticleGen_Update and the loop in EmitStream. The timer
  // starts at a full period, so nothing is emitted at once.
  g->Timer = g->Period = t->Period > 0 ? t->Period : 1;
  g->Probability = t->Probability;
  g->Speed = t->Speed;
  g->Flags = t->Active & 1;
  if (g->Sound) {
    // The record may still hold the handle and sounding flag of the object made before a restart;
    // both are set afresh from the template's starting state.
    g->Sound->Handle = -1;
    g->Sound->Flags = (g->Sound->Flags & ~TrackSoundFlag_Sounding) | ((g->Flags & 1) ? TrackSoundFlag_Sounding : 0);
  }
  sb->containingModule = FLOW(Module_FindContaining)(&g->Position, nullptr);
  // The parent must already exist and have a dynamics block at this point. Otherwise the generator
  // keeps the fixed place from its template.
  StrategyBlock* parent = StrategyBlockName_IsZero(t->ParentName) ? nullptr : StrategyBlock_FindByName(t->ParentName);
  if (parent && parent->DynPtr) {
    g->Parent = parent;
    // Position and orientation are stored relative to the parent by undoing its rotation.
    // ParticleGen_Update applies the parent's current rotation to them, so an unmoved parent gives
    // back the template's placement, apart from rounding.
    const Matrix back = Transposed(parent->DynPtr->Orientation);
    Vector offset;
    Vector_Sub(&g->Position, &parent->DynPtr->Position, &offset);
    Vector_Rotate(&offset, &back);
    g->ParentOffset = offset;
    g->RelativeOrientation = Product(g->Orientation, back);
  }
  return g;
}

// Follows the carrier first, then counts the timer, then emits. The order matters: particles,
// light and sound all use the position worked out in this same call.
void ParticleGen_Update(StrategyBlock* sb) {
  ParticleGeneratorStatus* g = GeneratorOf(sb);
  if (!g) return;
  if (g->Parent) {
    // A lost carrier switches the generator off for good reason of position: there is nothing left
    // to derive it from. The return also skips this frame's emission.
    if ((g->Parent->ObjectFlags & ObFlag_DestroyedName) || !g->Parent->DynPtr) {
      g->Flags &= ~1u;
      if (g->Sound) TrackSound_Stop(g->Sound);
      return;
    }
    const DynBlock* carrier = g->Parent->DynPtr;
    g->Orientation = Product(g->RelativeOrientation, carrier->Orientation);
    Vector offset = g->ParentOffset;
    Vector_Rotate(&offset, &carrier->Orientation);
    g->Position = {carrier->Position.x + offset.x, carrier->Position.y + offset.y, carrier->Position.z + offset.z};
    // The module comes from the carrier, which saves a search and keeps the visibility test below
    // in step with the movement.
    sb->containingModule = g->Parent->containingModule;
  }
  // Comes after the carrier block, so a generator that is switched off still moves along and is in
  // the right place when switched on.
  if (!(g->Flags & 1)) return;
  g->Timer -= FrameTime;
  // The sound is kept up to date before the visibility test, so it goes on following the generator
  // when its module is out of view.
  if (g->Sound) TrackSound_Update(g->Sound, &g->Position);
  if (!sb->containingModule) sb->containingModule = FLOW(Module_FindContaining)(&g->Position, nullptr);
  if (Module_VisibilityByte(sb->containingModule) != 0) {
    switch (g->Kind) {
      case 0:
        // At most one burst per call, however far the timer has run down. A Probability of 30000
        // passes for rolls 0..30000, about 46 in 100; 65535 or more passes every time.
        if (g->Timer < 0 && g->Probability >= Random16()) {
          for (int i = 0; i < 15; ++i) {
            const int32_t r1 = Random_Next(), r2 = Random_Next(), r3 = Random_Next();
            // Sideways parts lie in -1024..1023 and the forward part in 0..2047, so a burst fills
            // a cone-like spread ahead of the generator and does not depend on Speed.
            Vector v = {(r1 & 0x7ff) - 1024, (r2 & 0x7ff) - 1024, r3 & 0x7ff};
            Vector_Rotate(&v, &g->Orientation);
            Particle_Make(&g->Position, &v, 20);
          }
          FLOW(LightElement_New)(&g->Position, 6);
          // A looping sound is started by ParticleGen_OnRequest instead; restarting it at each
          // burst would break the loop.
          if (g->Sound && !(g->Sound->Flags & TrackSoundFlag_Looping)) TrackSound_Start(g->Sound, &g->Position);
        }
        break;
      case 3:
        FLOW(LightElement_New)(&g->Position, 9);
        EmitStream(g);
        break;
      case 1:
      case 2:
        EmitStream(g);
        break;
      default:
        break;
    }
  }
  // Folds a timer that is still negative back into 1..Period: after a failed roll, a burst, or
  // time spent out of view. With a period of 6553, -16384 leaves a remainder of -3278 and becomes
  // 3275. Without this a stream coming back into view would release all its missed particles at
  // once.
  if (g->Timer < 0) g->Timer = g->Timer % g->Period + g->Period;
}

// Switches emission on or off. The timer is left alone, so a generator resumes its countdown where
// it stopped.
void ParticleGen_OnRequest(StrategyBlock* sb, int on) {
  ParticleGeneratorStatus* g = GeneratorOf(sb);
  if (!g) return;
  if (on) {
    // A generator whose carrier is gone stays off.
    if (g->Parent && (g->Parent->ObjectFlags & ObFlag_DestroyedName)) return;
    g->Flags |= 1;
    // Only looping sounds begin here; a one-shot sound waits for the next burst.
    if (g->Sound && (g->Sound->Flags & TrackSoundFlag_Looping)) TrackSound_Start(g->Sound, &g->Position);
  } else {
    g->Flags &= ~1u;
    if (g->Sound) TrackSound_Stop(g->Sound);
  }
}

void ParticleGen_Save(StrategyBlock* sb) {
  ParticleGeneratorStatus* g = GeneratorOf(sb);
  // Another type of object, or no room in the save, writes nothing at all.
  uint8_t* out = g ? SaveBlock_Reserve(ParticleGeneratorSaveBytes) : nullptr;
  if (!out) return;
  SaveWriter w(out, ParticleGeneratorSaveBytes);
  StrategySaveHeader_Write(w, sb, ParticleGeneratorSaveBytes);
  w.Vec(g->Position);
  SaveWrite_Matrix(w, g->Orientation);
  w.Vec(g->ParentOffset);
  SaveWrite_Matrix(w, g->RelativeOrientation);
  w.I32(g->Timer);
  // Bit 0 is the active flag and bit 1 the sounding flag of the shared sound record;
  // ParticleGen_Load takes them apart the same way.
  w.U32((g->Flags & 1) | (g->Sound && (g->Sound->Flags & TrackSoundFlag_Sounding) ? 2 : 0));
  // The playing sound is saved after the generator's own fields, and ParticleGen_Load asks for it
  // under the same condition and at the same point.
  if (g->Sound) GameSound_SaveAttached(&g->Sound->Handle);
}

// Restores only what changes during play. Kind, period, speed, probability and parent are not in
// the block; they stay as ParticleGen_Init set them.
void ParticleGen_Load(const uint8_t* block) {
  SaveReader r(block, ParticleGeneratorSaveBytes);
  StrategyBlock* sb = StrategySaveHeader_Read(r, ParticleGeneratorSaveBytes, 67);
  if (!sb) return;
  ParticleGeneratorStatus* g = GeneratorOf(sb);
  g->Position = r.Vec();
  g->Orientation = SaveRead_Matrix(r);
  g->ParentOffset = r.Vec();
  g->RelativeOrientation = SaveRead_Matrix(r);
  g->Timer = r.I32();
  const uint32_t flags = r.U32();
  g->Flags = flags & 1;
  if (g->Sound) {
    g->Sound->Flags = (g->Sound->Flags & ~TrackSoundFlag_Sounding) | ((flags & 2) ? TrackSoundFlag_Sounding : 0);
    GameSound_LoadAttached(&g->Sound->Handle);
  }
}

// Ends the sound only; its record belongs to the level pool.
void ParticleGen_Destroy(StrategyBlock* sb) {
  if (ParticleGeneratorStatus* g = GeneratorOf(sb); g && g->Sound) TrackSound_Stop(g->Sound);
}

// No ResolveTargets entry: ParticleGen_Init looks up the parent itself.
const BehaviourFunctions ParticleGeneratorBehaviour = {
    .Init = ParticleGen_InitRow,
    .Frame = ParticleGen_Update,
    .Request = ParticleGen_Request,
    .Destroy = ParticleGen_Destroy,
    .Save = ParticleGen_Save,
    .Load = ParticleGen_Load,
};

// Makes one template and one behaviour list entry per generator chunk that has data. It must run
// before CreateBehaviourObjects, which builds from that list. Running out of pool memory ends the
// loop and keeps the entries already added.
void SetupParticleGenerators() {
  List<KEZ_Particle_Generator_Chunk*> generators;
  LofChildrenOf(LevelSpecialObjects(), "PARGENER", generators);
  for (int i = 0; i < generators.Count(); ++i) {
    KEZ_Particle_Generator_Chunk* chunk = generators.At(i);
    const KEZ_Particle_Generator_Data_Chunk* d = chunk->GetData();
    if (!d) continue;
    auto* t = LevelPoolArray<ParticleGeneratorTemplate>(1);
    if (!t) {
      AllocationFailed = 1;
      return;
    }
    t->Position = LevelScaledPoint(d->location[0], d->location[1], d->location[2]);
    // The ids are eight raw bytes, not text, so they are copied whole without looking for a
    // terminator.
    std::memcpy(t->Name.bytes, d->ID, 8);
    std::memcpy(t->ParentName.bytes, d->parent_id, 8);
    t->Kind = d->kind;
    // Hundredths to 16.16 fixed point: 250 becomes 163840, which is 2.5. The 64-bit product keeps
    // large values from overflowing before the division.
    t->Speed = int32_t(int64_t(d->shorts[1]) * 65536 / 100);
    t->Probability = d->shorts[2] * 10;
    // The same field means two things. For bursts it is an interval in tenths, so 25 gives 163840;
    // for streams it is a rate, so 20 gives 65536 / 20 = 3276 between particles.
    if (t->Kind == 0) {
      // An interval of 0 would leave no period to take the timer modulo.
      t->Period = int32_t(int64_t(d->shorts[0]) * 65536 / 10);
      if (t->Period <= 0) t->Period = 1;
    } else {
      // Rates of 0 and 1 both give 65536, which also avoids a division by zero.
      t->Period = 65536 / (d->shorts[0] > 1 ? d->shorts[0] : 1);
    }
    // The chunk's bit means the opposite of Active: when set, the generator starts switched off.
    t->Active = (d->flags & 1) ? 0 : 1;
    const Quat q = ChunkQuat_ToFixed(
        ChunkQuat{d->orientation[0], d->orientation[1], d->orientation[2], d->orientation[3]});
    Matrix_FromQuat(&q, &t->Orientation);
    t->Sound = GeneratorSound(chunk);
    AddToBehaviourList(d->name.empty() ? nullptr : LevelPoolText(d->name.c_str()), t->Name, 67, t, 0,
                       chunk->GetAlternateLocations(), 0);
  }
}

// ------------------------------------------------------------ placed hierarchies

namespace {

// Null unless the block is of type 59, whose DataPtr has this layout.
PlacedHierarchyStatus* HierarchyOf(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 59 ? static_cast<PlacedHierarchyStatus*>(sb->DataPtr) : nullptr;
}

// With no player or no position the distance is the largest possible, so callers treat the sound
// as out of range.
int32_t PlayerDistanceTo(const Vector* at) {
  if (!PlayerDisplayBlock || !at) return INT32_MAX;
  return Vector_Distance(&PlayerDisplayBlock->Position, at);
}

// Clearing bit 1 is what lets RunCues start the sound again the next time its range is entered.
void StopSound(PlacedHierarchySound* sound) {
  if (sound->Handle != -1) GameSound_Halt(sound->Handle);
  sound->Flags &= ~2u;
}

// Sets the sequence and marks it as playing. Looped is set or cleared explicitly, since the model
// still carries the flag of the sequence before.
void StartSequence(PlacedHierarchyStatus* h, PlacedHierarchySequence* seq) {
  h->Current = seq;
  HModel_SetSequence(&h->Model, seq->Type, seq->Subtype, seq->Length);
  h->Model.Flags |= HModelFlag_Playing;
  if (seq->Flags & 1)
    h->Model.Flags |= HModelFlag_Looped;
  else
    h->Model.Flags &= ~HModelFlag_Looped;
}

// Needs a non-null SoundPosition; the frame update checks it before RunCues. Bit 0 of the sound
// picks the format with the extra l. The sound code gets the address of Handle, so the record must
// stay in place while the sound plays.
void StartCueSound(PlacedHierarchyStatus* h, PlacedHierarchySound* sound) {
  const SoundPositionRecord where = {*h->SoundPosition, {0, 0, 0}, sound->InnerRange, sound->OuterRange};
  GameSound_Start(sound->Sound->Slot, (sound->Flags & 1) ? "nvpel" : "nvpe", &where, sound->Volume, sound->Pitch,
                  &sound->Handle);
}

// Matches the current sequence's cues against the model's timer. A cue covers its start time but
// not its end time: with 0 and 32768, a timer of 32768 is already outside and stops the sound.
void RunCues(PlacedHierarchyStatus* h) {
  const PlacedHierarchySequence* seq = h->Current;
  for (int i = 0; i < seq->NumCues && seq->Cues; ++i) {
    const PlacedHierarchyCue& cue = seq->Cues[i];
    PlacedHierarchySound* sound = cue.Sound;
    if (!sound || !sound->Sound) continue;
    const int32_t t = h->Model.Timer;
    if (t < cue.StartTime || t >= cue.EndTime) {
      StopSound(sound);
      continue;
    }
    const bool inRange = PlayerDistanceTo(h->SoundPosition) <= sound->OuterRange;
    if (!(sound->Flags & 2)) {
      // Once per pass through the range: the flag stays set until the range is left.
      if (inRange) StartCueSound(h, sound);
      // Set even when the player is too far away to hear it, so a sound without bit 0 whose start
      // was missed is not played late in the same pass.
      sound->Flags |= 2;
    } else if (sound->Handle != -1) {
      // Out of range the sound is halted but bit 1 stays set. RunCues does not reset the handle
      // itself; the restart below depends on it reading -1 again.
      if (!inRange) {
        GameSound_Halt(sound->Handle);
      } else {
        const SoundPositionRecord where = {*h->SoundPosition, {0, 0, 0}, sound->InnerRange, sound->OuterRange};
        GameSound_SetPositionRecord(sound->Handle, &where);
      }
    } else if ((sound->Flags & 1) && inRange) {
      StartCueSound(h, sound);
    }
  }
}

void* PlacedHierarchy_InitRow(StrategyBlock* sb, void* t) {
  return PlacedHierarchy_Init(static_cast<const PlacedHierarchyTemplate*>(t), sb);
}

void PlacedHierarchy_Request(StrategyBlock* sb, BehaviourRequest request, StrategyBlock*) {
  PlacedHierarchy_OnRequest(sb, Request_On(request), Request_Extra(request));
}

// Turns target names into object pointers, so it must run once all the objects exist. The event
// tables are shared with the template and outlive the objects, so this is needed again after each
// restart to replace the old pointers.
void PlacedHierarchy_ResolveTargets(StrategyBlock* sb) {
  PlacedHierarchyStatus* h = HierarchyOf(sb);
  if (!h) return;
  for (int i = 0; i < h->NumEvents && h->Events; ++i)
    for (int j = 0; j < h->Events[i].NumTargets && h->Events[i].Targets; ++j)
      h->Events[i].Targets[j].Object = StrategyBlock_FindByName(h->Events[i].Targets[j].Name);
}

}  // namespace

void* PlacedHierarchy_Init(const PlacedHierarchyTemplate* t, StrategyBlock* sb) {
  if (!t || !sb) return nullptr;
  auto* h = static_cast<PlacedHierarchyStatus*>(AllocMem(sizeof(PlacedHierarchyStatus)));
  if (!h) {
    AllocationFailed = 1;
    return nullptr;
  }
  *h = PlacedHierarchyStatus{};
  h->BehaviourType = 59;
  sb->ShapeIndex = 0;
  sb->Name = t->Name;
  // Previous and current placement are set alike, so the first frame sees no movement.
  if (DynBlock* d = sb->DynPtr) {
    d->Position = d->PrevPosition = t->Position;
    d->Angles = t->Orientation;
    Matrix_FromEuler(&t->Orientation, &d->Orientation);
    d->PrevOrientation = d->Orientation;
  }
  // The tables are pointed to, not copied; changes to the sounds and event targets are made in the
  // template's own records.
  h->NumSequences = t->NumSequences;
  h->Sequences = t->Sequences;
  h->NumSounds = t->NumSounds;
  h->Sounds = t->Sounds;
  h->NumEvents = t->NumEvents;
  h->Events = t->Events;
  // A restart builds the object again from the same tables.
  for (int i = 0; i < h->NumSounds && h->Sounds; ++i) h->Sounds[i].Handle = -1, h->Sounds[i].Flags &= ~2u;
  if (HModelSectionTemplate* root = GetHierarchyByName(t->FileName, t->HierarchyName)) HModel_Attach(&h->Model, root);
  if (PlacedHierarchySequence* first = t->InitialSequence; first && h->Model.SectionRoot) {
    StartSequence(h, first);
    // The sequence is set up even when it should not play yet, which gives the model its sequence
    // and lets a later request for it simply resume.
    if (!(t->PlayAtStart & 1)) h->Model.Flags &= ~HModelFlag_Playing;
  }
  // Looks for a section named SoundSource, then the root, then the object's own position. The
  // pointer leads into the live data, so sounds follow the movement, and it is valid only as long
  // as the model is.
  HModelSection* source = h->Model.SectionRoot ? HModel_FindSectionByName(h->Model.SectionRoot, "SoundSource") : nullptr;
  if (!source) source = h->Model.SectionRoot;
  h->SoundPosition = source ? &source->WorldPosition : (sb->DynPtr ? &sb->DynPtr->Position : nullptr);
  return h;
}

void PlacedHierarchy_Update(StrategyBlock* sb) {
  PlacedHierarchyStatus* h = HierarchyOf(sb);
  if (!h || !h->Model.SectionRoot) return;
  // The model is processed even when nothing plays; the far variant does it without a display
  // block.
  if (sb->DisplayPtr)
    PROVEHMODEL(&h->Model, sb->DisplayPtr);
  else
    PROVEHMODEL_FAR(&h->Model, sb);
  if (!(h->Model.Flags & HModelFlag_Playing) || !h->Current) return;
  // Must come after the model calls above, which work on the controller these flags are read from.
  // An event fires when its mask shares a bit with them: mask 4 fires on flags 6 but not on 3.
  if (const uint32_t keyframes = h->Model.KeyframeFlags) {
    for (int i = 0; i < h->NumEvents && h->Events; ++i) {
      const PlacedHierarchyEvent& e = h->Events[i];
      if (!(uint32_t(e.KeyframeMask) & keyframes)) continue;
      for (int j = 0; j < e.NumTargets && e.Targets; ++j)
        Behaviour_SendRequest(e.Targets[j].Object, e.Targets[j].Request, nullptr);
    }
  }
  if (h->SoundPosition) RunCues(h);
}

// Also pauses the animation. Current is kept, so an on request for the same sequence can resume
// it.
void PlacedHierarchy_StopSounds(StrategyBlock* sb) {
  PlacedHierarchyStatus* h = HierarchyOf(sb);
  if (!h) return;
  h->Model.Flags &= ~HModelFlag_Playing;
  for (int i = 0; i < h->NumSounds && h->Sounds; ++i) StopSound(&h->Sounds[i]);
}

void PlacedHierarchy_OnRequest(StrategyBlock* sb, int on, int32_t extra) {
  PlacedHierarchyStatus* h = HierarchyOf(sb);
  if (!h) return;
  if (!on) {
    PlacedHierarchy_StopSounds(sb);
    return;
  }
  // Bits 7..14 of extra hold the sequence index: 384 gives 3. The mask keeps it in 0..255, so only
  // the upper bound needs checking.
  const int index = (extra >> 7) & 0xff;
  // An index past the table names no sequence.
  if (index >= h->NumSequences || !h->Sequences || !h->Model.SectionRoot) return;
  PlacedHierarchySequence* seq = &h->Sequences[index];
  // Asking for the current sequence resumes it from where it stopped instead of starting it over.
  if (seq == h->Current) {
    h->Model.Flags |= HModelFlag_Playing;
    return;
  }
  // Must precede StartSequence: it clears the Playing flag that StartSequence sets, and silences
  // sounds the new sequence's cues may not cover.
  PlacedHierarchy_StopSounds(sb);
  StartSequence(h, seq);
}

// Gives the object a display block and hands it the model. The model is processed at once, so it
// need not wait for the next frame update. Without a display block the object stays as it was.
void PlacedHierarchy_MakeNear(StrategyBlock* sb) {
  PlacedHierarchyStatus* h = HierarchyOf(sb);
  if (!h) return;
  Object_MakeDisplayBlock(sb);
  if (!sb->DisplayPtr) return;
  sb->DisplayPtr->HModel = &h->Model;
  if (h->Model.SectionRoot) PROVEHMODEL(&h->Model, sb->DisplayPtr);
}

void PlacedHierarchy_Destroy(StrategyBlock* sb) {
  PlacedHierarchyStatus* h = HierarchyOf(sb);
  if (!h) return;
  for (int i = 0; i < h->NumSounds && h->Sounds; ++i) StopSound(&h->Sounds[i]);
  // SoundPosition may point into the model, so nothing may read it after this.
  HModel_Release(&h->Model);
}

void PlacedHierarchy_Save(StrategyBlock* sb) {
  PlacedHierarchyStatus* h = HierarchyOf(sb);
  if (!h) return;
  const int count = h->Sounds ? h->NumSounds : 0;
  // The block grows with the sounds: three of them give 28 + 12 = 40 bytes. PlacedHierarchy_Load
  // works the count back out of the size.
  const int size = PlacedHierarchySaveBytes + 4 * count;
  uint8_t* out = SaveBlock_Reserve(size);
  if (!out) return;
  SaveWriter w(out, size);
  StrategySaveHeader_Write(w, sb, size);
  // Pointers mean nothing in a later run, so the sequence is stored as its index in the table, or
  // -1 for none.
  w.I32(h->Current && h->Sequences ? int32_t(h->Current - h->Sequences) : -1);
  w.I32(count);
  for (int i = 0; i < count; ++i) w.I32((h->Sounds[i].Flags & 2) ? 1 : 0);
  // The model's blocks and then the sounds follow the object's own block, and PlacedHierarchy_Load
  // takes them in that order.
  HModel_WriteSaveBlocks(&h->Model);
  for (int i = 0; i < count; ++i) GameSound_SaveAttached(&h->Sounds[i].Handle);
}

void PlacedHierarchy_Load(const uint8_t* block) {
  // The block's length varies, so its size is first read from the header's second word through a
  // small reader; the full reader is made only after the size has been checked.
  SaveReader head(block, 8);
  head.Skip(4);
  const int32_t size = head.I32();
  if (size < PlacedHierarchySaveBytes || (size - PlacedHierarchySaveBytes) % 4) return;
  SaveReader r(block, size_t(size));
  StrategyBlock* sb = StrategySaveHeader_Read(r, size, 59);
  if (!sb) return;
  PlacedHierarchyStatus* h = HierarchyOf(sb);
  const int32_t index = r.I32();
  const int32_t saved = r.I32();
  // The stored count must agree with the one the size implies: 40 bytes must mean three sounds.
  if (saved != (size - PlacedHierarchySaveBytes) / 4) return;
  // An index of -1 or one past the table leaves the sequence chosen by PlacedHierarchy_Init.
  if (index >= 0 && index < h->NumSequences && h->Sequences) h->Current = &h->Sequences[index];
  const int count = h->Sounds ? h->NumSounds : 0;
  // Reads every saved word, but applies only those that have a sound in the present table.
  for (int i = 0; i < saved; ++i) {
    const int32_t playing = r.I32();
    if (i < count) h->Sounds[i].Flags = (h->Sounds[i].Flags & ~2u) | (playing ? 2u : 0u);
  }
  if (const uint8_t* model = SaveBlock_TakeNext(HModelBlock_Controller)) HModel_LoadState(model, &h->Model);
  for (int i = 0; i < count; ++i) GameSound_LoadAttached(&h->Sounds[i].Handle);
}

// ResolveTargets is filled in here because events name other objects, which may not exist yet when
// Init runs.
const BehaviourFunctions PlacedHierarchyBehaviour = {
    .Init = PlacedHierarchy_InitRow,
    .Frame = PlacedHierarchy_Update,
    .Request = PlacedHierarchy_Request,
    .MakeNear = PlacedHierarchy_MakeNear,
    .Destroy = PlacedHierarchy_Destroy,
    .Save = PlacedHierarchy_Save,
    .Load = PlacedHierarchy_Load,
    .ResolveTargets = PlacedHierarchy_ResolveTargets,
};
