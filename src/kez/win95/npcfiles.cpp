/*
 * Decides which creature models a level needs and brings LoadedNPCs into line with that.
 * LoadNPCsForLevel marks rows in NpcModelWanted from the game mode, the player's species and the
 * level's generators, then compares the marked files with those already loaded. It undoes the ones
 * no longer needed and loads only the new ones. The generators are read from the level file's
 * chunk tree, which is dropped before the models are loaded, so all marking has to be finished by
 * then. The voice banks follow from the same marks.
 */
#include "kez/win95/npcfiles.h"

#include <strings.h>

#include <cstring>
#include <new>
#include <string>

#include "chunkfile/chunkfile.h"
#include "chunkfile/levelobjchunks.h"
#include "chunkfile/stratchunks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/scream.h"
#include "kez/weapon_state.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/level_services.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/lofchildren.h"
#include "kez/win95/lofhandles.h"
#include "platform/mainloop.h"
#include "win95/fail.h"
#include "win95/gamefiles.h"

const char* const NpcModelFiles[NumNpcModelFiles] = {
    "hnpcmarine.lof", "hnpcozrak.lof",      "hnpcvorrak.lof", "hnpcclutcher.lof", "queen.lof",
    "hnpc_civvie.lof", "hnpcvorr_ozrak.lof", "hnpc_mekrax.lof", "hnpcwarden.lof",   "sentry.lof",
};
// The row numbers are the positions in NpcModelFiles, so the enum below, this array and the file
// table must keep one order.
int32_t NpcModelWanted[NumNpcModelFiles];
List<LoadedNPC*> LoadedNPCs;

namespace {

enum : int { Marine = 0, Ozrak = 1, Vorrak = 2, Clutcher = 3, Queen = 4, Civilian = 5, Vorrozrak = 6, Mekrax = 7,
             Warden = 8, Sentry = 9 };

// SetupGenerators leaves generators with this bit out as well, so they call for no model.
constexpr uint32_t GeneratorNotNpc = 0x40000000;  // kind 0: a network start place, no creature
constexpr int EnemyStrategyCode = 69;
constexpr int NpcBarStart = 3000, NpcBarSpan = 2000;

char* CopyText(const char* text) {
  size_t n = std::strlen(text) + 1;
  char* copy = new (std::nothrow) char[n];
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

bool SinglePlayer() { return Kez.NetworkMode == 0; }

// The row of the species a player of that species sees itself as.
int PlayerRow() {
  // Species numbers and model rows are different orders: species 1 is row 2 and species 2 is row
  // 1.
  switch (Kez.PlayerSpecies) {
    case 0: return Marine;
    case 1: return Vorrak;
    case 2: return Ozrak;
    default: return -1;
  }
}

// Whether the generator's extra data holds an enemy strategy with mission word 3.
bool HasMissionThreeStrategy(const KEZ_Generator_Chunk* generator) {
  Chunk_With_Children* extra = generator->FindExtraData();
  for (Chunk* c = extra ? extra->children : nullptr; c; c = c->next) {
    auto* strat = c->HasId("KEZSTRAT") ? dynamic_cast<KEZ_Strategy_Chunk*>(c) : nullptr;
    const auto* enemy = strat ? StrategyAs<EnemyStrategy>(strat->Strategy.get()) : nullptr;
    if (enemy && enemy->type_code == EnemyStrategyCode && enemy->Int(0) == 3) return true;
  }
  return false;
}

// Kind 0: the weights of the extended settings, else the default kind.
void WantGeneratorRows(const KEZ_Generator_Chunk* generator, int defaultRow) {
  if (generator->flags & GeneratorNotNpc) return;
  // The words tested here are the weights AddGenerator copies, where word w becomes Weights[w -
  // 1]. The two readings must agree, or a generator could choose a creature whose model was not
  // loaded.
  const KEZ_Generator_Extended_Settings_Chunk* settings = generator->GetExtendedSettings();
  bool any = false;
  if (settings) {
    auto want = [&](int row) {
      NpcModelWanted[row] = 1;
      any = true;
    };
    auto weight = [&](int word) { return settings->BlockWord(word) != 0; };
    // Outside single player the marine and civilian weights are passed over. A generator with only
    // those weights then falls back to the default row.
    if (SinglePlayer()) {
      for (int w : {1, 2, 3, 4, 5, 6, 15})
        if (weight(w)) want(Marine);
      for (int w = 7; w <= 11; ++w)
        if (weight(w)) want(Civilian);
    }
    if (weight(12)) want(Ozrak);
    if (weight(13)) want(Vorrozrak);
    if (weight(14)) want(Warden);
  }
  if (!any) NpcModelWanted[defaultRow] = 1;
}

// Kind 7: the marine or civilian model by setting byte B.
void WantHumanRows(const KEZ_Generator_Chunk* generator) {
  // The settings listed as civilian are those that MarineKindFromSetting turns into kinds 6 to 10
  // and 12. A setting added there needs its place here too.
  switch (generator->bytes[1]) {
    case 0: case 5: case 10: case 20: case 50: case 60: case 70:
      NpcModelWanted[Marine] = 1;
      // A marine with this mission needs the civilian model beside its own.
      if (HasMissionThreeStrategy(generator)) NpcModelWanted[Civilian] = 1;
      break;
    case 30: case 31: case 32: case 40: case 41: case 80: case 90: case 91: case 100: case 110: case 120:
      NpcModelWanted[Civilian] = 1;
      break;
    default:
      NpcModelWanted[Marine] = 1;
      break;
  }
}

void WantRowsOfGenerators(Chunk_With_Children* environment, int defaultRow) {
  auto* special = LofChildOf<Chunk_With_Children>(environment, "SPECLOBJ");
  for (Chunk* c = special ? special->children : nullptr; c; c = c->next) {
    auto* g = c->HasId("KEZGENER") ? dynamic_cast<KEZ_Generator_Chunk*>(c) : nullptr;
    if (!g) continue;
    const bool single = SinglePlayer();
    switch (g->kind) {
      case 0: WantGeneratorRows(g, defaultRow); break;
      case 1: NpcModelWanted[Ozrak] = 1; break;
      // Or-ing keeps a mark set by an earlier rule; a plain assignment would clear it in a network
      // game.
      case 2: NpcModelWanted[Vorrak] |= single; break;
      case 3: NpcModelWanted[Clutcher] |= single; break;
      case 4: NpcModelWanted[Mekrax] |= single; break;
      case 5: NpcModelWanted[Vorrozrak] = 1; break;
      case 6: NpcModelWanted[Queen] |= single; break;
      case 7: if (single) WantHumanRows(g); break;
      case 8: NpcModelWanted[Warden] = 1; break;
      case 9: NpcModelWanted[Sentry] |= single; break;
      default: break;
    }
  }
}

bool SameName(const LoadedNPC* a, const LoadedNPC* b) {
  // Upper and lower case count as equal, and a record without a name matches only another without
  // one.
  return strcasecmp(a->Name ? a->Name : "", b->Name ? b->Name : "") == 0;
}

bool DataFileExists(const char* path) {
  return path && (GameFile_GetAttributes(path, FILELOC_DATA) & FILEATTR_EXISTS);
}

void LoadVoiceBanks() {
  // The player's own species needs its bank even when no such creature is in the level. Several
  // rows share a bank: civilians use the marine one, and Vorrozraks and wardens the Ozrak one.
  const int species = Kez.PlayerSpecies;
  if (NpcModelWanted[Marine] || NpcModelWanted[Civilian] || species == 0) VoiceBank_LoadMarine();
  if (NpcModelWanted[Vorrak] || species == 1) VoiceBank_LoadVorrak();
  if (NpcModelWanted[Ozrak] || NpcModelWanted[Vorrozrak] || NpcModelWanted[Warden] || species == 2)
    VoiceBank_LoadOzrak();
  if (NpcModelWanted[Queen]) VoiceBank_LoadQueen();
}

// Loads and copies one model file over its share of the bar. A file that is
// not there is noted and left out: the level plays without that model.
void LoadModelFile(LoadedNPC* npc, int i, int n) {
  // Each file gets an equal share of the span, with its copy reported over the second half. With 4
  // files, file 1 starts at 3500, u is 250 and the copy runs from 3750.
  const int bar = NpcBarStart + i * NpcBarSpan / n;
  LEVEL(LoadingBar_SetPosition)(bar);
  // Has to come before the load, which ends the program when the file can't be read.
  if (!DataFileExists(npc->Path)) {
    dx_line_log(__LINE__, "npcfiles");
    dx_strf_log("NPC model file %s missing\n", npc->Path ? npc->Path : "(none)");
    return;
  }
  npc->Handle = LoadNonEnvLofWithDataPath(npc->Path);
  if (!npc->Handle) return;
  const int u = NpcBarSpan / n / 2;
  LEVEL(LoadingBar_SetPosition)(bar + u);
  CopyLofDataToEngine(npc->Handle, LofCopy_HudFile | LofCopy_Hierarchies, bar + u, u);
  // Only the chunk tree goes. The handle must live on, since kez_undo_lof_load needs it to release
  // the shapes and hierarchies.
  unload_lof_file_chunk(npc->Handle);
}

}  // namespace

LoadedNPC::LoadedNPC(const char* name) {
  // An empty name leaves every pointer null, and the readers of Name and Path allow for that.
  if (!name || !*name) return;
  Name = CopyText(name);
  // Folders in the name are cut off, whichever separator they use: "x\queen.lof" becomes
  // "kez_huds/queen.lof".
  const char* last = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') last = p + 1;
  const std::string path = std::string("kez_huds/") + last;
  Path = CopyText(path.c_str());
}

LoadedNPC::~LoadedNPC() {
  // The handle is not released here; whoever deletes the record has to undo the load first.
  delete[] Name;
  delete[] Path;
}

void UnloadAllNPCs() {
  while (LoadedNPCs.Count()) {
    LoadedNPC* npc = LoadedNPCs.At(0);
    // Handle is null for a model whose file was absent, so it is tested first.
    if (npc->Handle) kez_undo_lof_load(npc->Handle);
    LoadedNPCs.Remove(npc);
    delete npc;
  }
  FreeAllHierarchyStores();
  VoiceBank_ForgetAll();
}

void LoadNPCsForLevel(LofHandle* level) {
  for (int32_t& wanted : NpcModelWanted) wanted = 0;
  if (DebugMode && SinglePlayer())
    for (int32_t& wanted : NpcModelWanted) wanted = 1;
  Chunk_With_Children* environment = level ? level->EnvironmentData : nullptr;
  auto* global = LofChildOf<Global_Generator_Data_Chunk>(environment, "GLOGENDC");
  // Matches the fallback weight in AddGenerator: mode 0 gives Ozraks and mode 1 marines.
  const int defaultRow = global && global->values[0] ? Marine : Ozrak;
  if (FLOW(IsDemoLevel)() && PlayerRow() >= 0) NpcModelWanted[PlayerRow()] = 1;
  // In a network game the models of all three player species are wanted, whatever the generators
  // say.
  if (!SinglePlayer()) NpcModelWanted[Marine] = NpcModelWanted[Ozrak] = NpcModelWanted[Vorrak] = 1;
  WantRowsOfGenerators(environment, defaultRow);

  List<LoadedNPC*> wanted;
  for (int row = 0; row < NumNpcModelFiles; ++row)
    if (NpcModelWanted[row])
      if (auto* npc = new (std::nothrow) LoadedNPC(NpcModelFiles[row])) wanted.AddTail(npc);
  if (Kez.PlayerSpecies == 1 || NpcModelWanted[Vorrak])
    if (auto* npc = new (std::nothrow) LoadedNPC("disk.lof")) wanted.AddTail(npc);
  if ((Kez.PlayerSpecies == 0 || NpcModelWanted[Marine]) && DataFileExists("kez_huds/mdisk.lof"))
    if (auto* npc = new (std::nothrow) LoadedNPC("mdisk.lof")) {
      wanted.AddTail(npc);
      PistolModelsLoaded = 1;
    }

  // Models already loaded and still wanted stay; the others go.
  for (int i = 0; i < LoadedNPCs.Count();) {
    LoadedNPC* loaded = LoadedNPCs.At(i);
    LoadedNPC* same = nullptr;
    for (int w = 0; w < wanted.Count() && !same; ++w)
      if (SameName(wanted.At(w), loaded)) same = wanted.At(w);
    // The fresh record is thrown away and the loaded one kept, so what remains in wanted is just
    // the files still to load.
    if (same) {
      wanted.Remove(same);
      delete same;
      ++i;
      continue;
    }
    if (loaded->Handle) kez_undo_lof_load(loaded->Handle);
    // The index stays put after a removal, because the next record moves into this place.
    LoadedNPCs.Remove(loaded);
    delete loaded;
  }

  // From here on environment and everything reached through it is gone. The rows and file names
  // needed below do not point into the tree.
  unload_lof_file_chunk(level);
  LoadVoiceBanks();

  const int n = wanted.Count();
  for (int i = 0; i < n; ++i) {
    LoadedNPC* npc = wanted.At(i);
    LoadModelFile(npc, i, n);
    // The record joins the list even when its file was absent, so the list owns every record made
    // here.
    LoadedNPCs.AddTail(npc);
  }
  LEVEL(LoadingBar_SetPosition)(5000);
  EnvironmentFileChunk = nullptr;
  // Empties the list without deleting its records, which now belong to LoadedNPCs.
  wanted.Empty();
}
