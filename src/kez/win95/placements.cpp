/*
 * Turns the level file's placement chunks into run-time data: the player start, the NPC paths and
 * the placed hierarchies with their sounds, sequences and events. The set-ups start from the
 * SPECLOBJ chunk of LevelLofHandle, so that handle must be set first, and WorldScale must already
 * be the level's. Tables are sized by the highest index in the file and live in the level pool; a
 * refused table is left out and the rest goes on. For hierarchies, the row's model file is loaded
 * first, then a template is filled and handed to the behaviour list.
 */
#include "kez/win95/placements.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "chunkfile/chunkfile.h"
#include "chunkfile/envchunks.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/objchunks.h"
#include "chunkfile/soundchunks.h"
#include "chunkfile/stratchunks.h"
#include "kez/bh_list.h"
#include "kez/psndproj.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/lofchildren.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/modulesetup.h"
#include "kez/win95/objsetup.h"
#include "win95/fail.h"
#include "win95/gamefiles.h"
#include "win95/levelpool.h"

Vector PlayerStartPosition;
// 65536 is 1.0 in Fixed, so this is the identity matrix, the same value SetupPlayerStart falls
// back to.
Matrix PlayerStartMatrix = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
AIPath* AIPaths;
int NumAIPaths;

PlacedHierarchyFile PlacedHierarchyFiles[NumPlacedHierarchyFiles] = {
    {"dropship", "dropship", nullptr},
    {"huntership", "huntership", nullptr},
    {"hunterskiff", "hunterskiff", nullptr},
};

Chunk_With_Children* LevelSpecialObjects() {
  return LevelLofHandle ? LofChildOf<Chunk_With_Children>(LevelLofHandle->EnvironmentData, "SPECLOBJ") : nullptr;
}

namespace {

int32_t Scale(int32_t v) { return TruncateToInt32(v * WorldScale); }

// A cue time as a value of the model's timer.
int32_t TimerValue(float f) {
  // Written as !(f > 0) so that a NaN gives 0 along with zero and negative times. The upper limit
  // is tested before the cast, since casting a float beyond int32_t is undefined; 70000.0 gives
  // 65536 and 12.9 gives 12.
  if (!(f > 0)) return 0;
  return f >= 65536.0f ? 65536 : int32_t(f);
}

// The highest index of the chunks + 1; chunks with a negative index are
// left out, as the tables start at 0.
template <class T, class F>
int64_t TableSize(const List<T*>& chunks, F index) {
  // Kept in 64 bits so that an index of INT32_MAX does not overflow at the + 1. Indices 0, 2 and 5
  // give 6 entries, with 1, 3 and 4 as gaps the caller must mark; no usable chunk gives 0.
  int64_t highest = -1;
  for (int i = 0; i < chunks.Count(); ++i)
    if (index(chunks.At(i)) > highest) highest = index(chunks.At(i));
  return highest + 1;
}

int32_t LittleWord(const char* bytes) {
  // Goes through unsigned bytes so that a byte of 0x80 or more does not spread its sign into the
  // others. Bytes 01 02 00 00 give 513, at whatever alignment the record has.
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

// Must run before SetupSequences, whose cues point into this table and are checked against
// NumSounds.
void SetupSounds(Placed_Hierarchy_Chunk* chunk, PlacedHierarchyTemplate* t) {
  List<Indexed_Sound_Chunk*> sounds;
  LofChildrenOf(chunk, "INDSOUND", sounds);
  const int64_t n = TableSize(sounds, [](Indexed_Sound_Chunk* c) { return int64_t(c->index); });
  t->Sounds = LevelPoolArray<PlacedHierarchySound>(n);
  if (!t->Sounds) return;
  t->NumSounds = int32_t(n);
  // The handles of the gaps are set too, so an index without a chunk also reads as not playing.
  // When two chunks share an index, the later one overwrites the earlier.
  for (int64_t i = 0; i < n; ++i) t->Sounds[i].Handle = -1;
  for (int i = 0; i < sounds.Count(); ++i) {
    Indexed_Sound_Chunk* c = sounds.At(i);
    if (c->index < 0) continue;
    PlacedHierarchySound& s = t->Sounds[c->index];
    s.InnerRange = Scale(c->inner_range);
    s.OuterRange = Scale(c->outer_range);
    s.Volume = c->values[0];
    s.Pitch = c->values[1];
    s.Sound = c->file_name.empty() ? nullptr : GetLofSound(c->file_name.c_str());
    // Only the loop bit is taken from the file; bit 1 is run-time state and must start clear.
    s.Flags = uint32_t(c->flags) & 1;
  }
}

void SetupSequences(Placed_Hierarchy_Chunk* chunk, PlacedHierarchyTemplate* t) {
  List<Placed_Hierarchy_Sequence_Chunk*> seqs;
  LofChildrenOf(chunk, "PLHISEQU", seqs);
  const int64_t n = TableSize(seqs, [](Placed_Hierarchy_Sequence_Chunk* c) { return int64_t(c->index); });
  t->Sequences = LevelPoolArray<PlacedHierarchySequence>(n);
  if (!t->Sequences) return;
  t->NumSequences = int32_t(n);
  // Marks every slot as undefined first; the slots that have a chunk get their real type below.
  for (int64_t i = 0; i < n; ++i) t->Sequences[i].Type = -1;
  // The first slot is the default start, even if the file does not define index 0. A sequence
  // flagged as the starting one replaces it below, and the last one flagged wins.
  t->InitialSequence = &t->Sequences[0];
  for (int i = 0; i < seqs.Count(); ++i) {
    Placed_Hierarchy_Sequence_Chunk* c = seqs.At(i);
    if (c->index < 0) continue;
    PlacedHierarchySequence& s = t->Sequences[c->index];
    s.Type = c->sequence_type;
    s.Subtype = c->sub_sequence;
    // Milliseconds to Fixed seconds: 1500 becomes 1500 * 65536 / 1000 = 98304, which is 1.5. The
    // result is held to the int32_t range because casting a double outside it is undefined.
    const double length = double(float(c->time_ms)) * 65536.0 / 1000.0;
    s.Length = length >= INT32_MAX ? INT32_MAX : length <= INT32_MIN ? INT32_MIN : Fixed(length);
    s.Flags = uint32_t(c->flags) & 1;
    s.Cues = LevelPoolArray<PlacedHierarchyCue>(int64_t(c->sound_times.size()));
    // The count is set only when the cue array exists, so after a refusal the loop below has to
    // find the pool's zero in NumCues.
    if (s.Cues) s.NumCues = int32_t(c->sound_times.size());
    for (int k = 0; k < s.NumCues; ++k) {
      const Placed_Hierarchy_Sound_Time& cue = c->sound_times[size_t(k)];
      s.Cues[k].StartTime = TimerValue(cue.values[0]);
      s.Cues[k].EndTime = TimerValue(cue.values[1]);
      if (cue.sound_index >= 0 && cue.sound_index < t->NumSounds) s.Cues[k].Sound = &t->Sounds[cue.sound_index];
    }
    if (c->flags & Placed_Hierarchy_Sequence_Chunk::StartingSequence) t->InitialSequence = &s;
  }
}

// Events from the hierarchy strategy: each record's keyframe flag and its
// targets {name, request word, a further word}.
void SetupEvents(Placed_Hierarchy_Chunk* chunk, PlacedHierarchyTemplate* t) {
  // A chunk without a hierarchy strategy, or one whose strategy has no fields, simply has no
  // events.
  auto* strat = LofChildOf<KEZ_Strategy_Chunk>(chunk, "KEZSTRAT");
  auto* hierarchy = strat ? StrategyAs<HierarchyStrategy>(strat->Strategy.get()) : nullptr;
  if (!hierarchy || hierarchy->fields.empty()) return;
  const std::vector<std::vector<StratItem>>& records = hierarchy->fields[0].records;
  t->Events = LevelPoolArray<PlacedHierarchyEvent>(int64_t(records.size()));
  if (!t->Events) return;
  t->NumEvents = int32_t(records.size());
  for (size_t e = 0; e < records.size(); ++e) {
    const std::vector<StratItem>& record = records[e];
    PlacedHierarchyEvent& event = t->Events[e];
    // The keyframe number becomes one bit: 3 gives 8. The & 31 keeps the shift defined, so 33
    // gives the same bit as 1, and an empty record counts as keyframe 0.
    event.KeyframeMask = int32_t(1u << ((record.empty() ? 0 : record[0].value) & 31));
    // The targets are the record's third item. A shorter record keeps its keyframe bit and has no
    // targets.
    if (record.size() < 3) continue;
    const std::vector<std::vector<StratItem>>& targets = record[2].records;
    event.Targets = LevelPoolArray<PlacedHierarchyTarget>(int64_t(targets.size()));
    if (!event.Targets) continue;
    event.NumTargets = int32_t(targets.size());
    for (size_t k = 0; k < targets.size(); ++k) {
      if (targets[k].size() < 2) continue;
      // The name is 8 raw bytes, not a null-ended string. The next item's 8 bytes are two
      // little-endian words, the request and then the further word.
      std::memcpy(&event.Targets[k].Name, targets[k][0].bytes, 8);
      event.Targets[k].Request = LittleWord(targets[k][1].bytes);
      event.Targets[k].Word = LittleWord(targets[k][1].bytes + 4);
    }
  }
}

}  // namespace

// ------------------------------------------------------------ player start

void SetupPlayerStart() {
  // The defaults are written first, so a level without a KEZSTART chunk does not inherit the
  // previous level's start.
  PlayerStartPosition = {0, 0, 0};
  PlayerStartMatrix = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  auto* start = LofChildOf<KEZ_Player_Start_Chunk>(LevelSpecialObjects(), "KEZSTART");
  if (!start) return;
  PlayerStartPosition = {Scale(start->location[0]), Scale(start->location[1]), Scale(start->location[2])};
  // The orientation is already a Fixed matrix and is copied as it is; only the location takes the
  // world scale.
  const int32_t* m = start->orientation;
  PlayerStartMatrix = {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]};
}

// ------------------------------------------------------------------ paths

void SetupPaths() {
  // Cleared before any return, so that no pointer into an earlier level's pool stays behind.
  NumAIPaths = 0;
  AIPaths = nullptr;
  Chunk_With_Children* special = LevelSpecialObjects();
  if (!special) return;
  List<KEZ_Path_Chunk*> paths;
  LofChildrenOf(special, "KEZPATH2", paths);
  const int64_t n = TableSize(paths, [](KEZ_Path_Chunk* c) { return int64_t(c->path_number); });
  AIPaths = LevelPoolArray<AIPath>(n);
  if (!AIPaths) return;
  NumAIPaths = int(n);
  File_Chunk* file = LevelLofHandle->FileChunk;
  for (int i = 0; i < paths.Count(); ++i) {
    KEZ_Path_Chunk* c = paths.At(i);
    const int64_t points = int64_t(c->points.size());
    if (c->path_number < 0 || points <= 0) continue;
    const bool backAndForth = c->flags & KEZ_Path_Chunk::BackAndForth;
    // A path walked there and back repeats its inner points only: 4 points need 2 * 4 - 2 = 6
    // slots. For 1 point that formula gives 0, so the plain count is the least room taken.
    const int64_t room = backAndForth && 2 * points - 2 > points ? 2 * points - 2 : points;
    auto** steps = LevelPoolArray<AIModule*>(room);
    if (!steps) continue;
    int32_t count = 0;
    for (const KEZ_Path_Point& point : c->points) {
      AIModule* ai = ModuleSetup_AIModuleOf(file ? file->GetObjectByIndex(point.module_index) : nullptr);
      // Points without an AI module are dropped, and neighbouring points in the same AI module
      // become one step. This can only shorten the path, so the room above still suffices.
      if (!ai || (count > 0 && steps[count - 1] == ai)) continue;
      steps[count++] = ai;
    }
    // Appends the way back without either end, so that no module comes twice in a row when the
    // path repeats: A B C D becomes A B C D C B. With fewer than three steps nothing is added.
    if (backAndForth)
      for (int32_t s = count - 2; s >= 1; --s) steps[count++] = steps[s];
    AIPaths[c->path_number] = {count, steps};
  }
}

int GetAdjacentAIModuleSlot(int pathNumber, int objectIndex) {
  if (pathNumber < 0 || pathNumber >= NumAIPaths || !AIPaths || !LevelLofHandle || !LevelLofHandle->FileChunk)
    return -1;
  // Goes from the file's object to its AI module, because paths hold AI modules. On a
  // there-and-back path a module can fill two slots, and the search returns the one on the way
  // out.
  AIModule* ai = ModuleSetup_AIModuleOf(LevelLofHandle->FileChunk->GetObjectByIndex(objectIndex));
  if (!ai) return -1;
  const AIPath& path = AIPaths[pathNumber];
  for (int i = 0; i < path.NumModules; ++i)
    if (path.Modules[i] == ai) return i;
  return -1;
}

// ------------------------------------------------------- placed hierarchies

PlacedHierarchyTemplate* MakePlacedHierarchyTemplate(Placed_Hierarchy_Chunk* chunk, const char* fileName,
                                                     const char* hierarchyName) {
  Placed_Hierarchy_Data_Chunk* data = chunk ? chunk->GetData() : nullptr;
  if (!data) return nullptr;
  auto* t = LevelPoolArray<PlacedHierarchyTemplate>(1);
  if (!t) return nullptr;
  // Sounds come before sequences, because the cues are linked to the sound table as they are read.
  SetupSounds(chunk, t);
  SetupSequences(chunk, t);
  SetupEvents(chunk, t);
  std::memcpy(&t->Name, data->ID, 8);
  t->Position = {Scale(data->location[0]), Scale(data->location[1]), Scale(data->location[2])};
  const float* q = data->orientation;
  const Quat rotation = ChunkQuat_ToFixed(ChunkQuat{q[0], q[1], q[2], q[3]});
  Matrix m;
  Matrix_FromQuat(&rotation, &m);
  Matrix_ToEuler(&m, &t->Orientation);
  // Both strings are kept as pointers, so they must outlive the template. LoadPlacedHierarchies
  // passes the literals of the file table.
  t->FileName = fileName;
  t->HierarchyName = hierarchyName;
  return t;
}

void SetupPlacedHierarchies(Placed_Hierarchy_Chunk* chunk, const char* fileName, const char* hierarchyName) {
  PlacedHierarchyTemplate* t = MakePlacedHierarchyTemplate(chunk, fileName, hierarchyName);
  if (t) AddToBehaviourList(nullptr, t->Name, BehaviourType_PlacedHierarchy, t, 0, nullptr, 0);
}

// Loads and copies a row's model file once; a missing file is noted and
// left out, and the placed model then finds no hierarchy.
static void LoadPlacedHierarchyFile(PlacedHierarchyFile& row) {
  char path[128];
  std::snprintf(path, sizeof path, "kez_huds/%s.lof", row.FileName);
  // After a missing file row.Handle stays null, so the next placement that names this row looks
  // for the file again.
  if (!(GameFile_GetAttributes(path, FILELOC_DATA) & FILEATTR_EXISTS)) {
    dx_line_log(__LINE__, "placements");
    dx_strf_log("Placed hierarchy file %s missing\n", path);
    return;
  }
  // The model file has its own sound folder and scale; the level's come back.
  const char* soundDirectory = CurrentSoundDirectory;
  // The scale must be restored before the placement is set up, as its position and sound ranges
  // are in the level's scale and not the model file's.
  const double scale = WorldScale;
  row.Handle = load_lof_non_env(path);
  CopyLofDataToEngine(row.Handle, LofCopy_HudFile | LofCopy_Hierarchies | LofCopy_KeepFastFiles, 0, 0);
  unload_lof_file_chunk(row.Handle);
  CurrentSoundDirectory = soundDirectory;
  WorldScale = scale;
}

void LoadPlacedHierarchies() {
  Chunk_With_Children* special = LevelSpecialObjects();
  if (!special) return;
  List<Placed_Hierarchy_Chunk*> placed;
  LofChildrenOf(special, "PLACHIER", placed);
  for (int i = 0; i < placed.Count(); ++i) {
    Placed_Hierarchy_Data_Chunk* data = placed.At(i)->GetData();
    // The index comes from the file and picks a row of the table, so a placement out of range is
    // skipped.
    if (!data || data->model_index < 0 || data->model_index >= NumPlacedHierarchyFiles) continue;
    PlacedHierarchyFile& row = PlacedHierarchyFiles[data->model_index];
    // Placements that share a row share one loaded model file. The behaviour entry is made even
    // when the file could not be loaded.
    if (!row.Handle) LoadPlacedHierarchyFile(row);
    SetupPlacedHierarchies(placed.At(i), row.FileName, row.HierarchyName);
  }
}
