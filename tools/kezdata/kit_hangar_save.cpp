// A save of the kit's hangar in play for the save reader's corpus: the
// queen carrying one of her crates half way up her climb out of the pit.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/hmodel.h"
#include "kez/strategy.h"
#include "kez/win95/level_services.h"
#include "kez/win95/levelnames.h"
#include "kez/win95/npcfiles.h"
#include "kezdata.h"
#include "kit_temple_stage.h"
#include "npc/bh_ais.h"
#include "npc/bh_queen.h"
#include "win95/gamefiles.h"

// Stages one moment of the queen's fight and returns it as the bytes of a save, or an empty string
// if any step fails. It writes a throwaway game directory, loads the hangar from it, forces the
// queen's state by hand, saves, then undoes its changes to the global game state and deletes the
// directory. The order matters, since the world must still be loaded when the save is taken.
bool Kit_WriteTempleLevel(const std::string& dir);
bool Kit_WriteOzrakModel(const std::string& dir);
bool Kit_WriteFastFiles(const std::string& dir);
bool Kit_WriteNpcModels(const std::string& dir);
bool Kit_WriteHudFiles(const std::string& dir);

std::string Kit_HangarQueenSave() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec) / "kezdata-hangar-XXXXXX";
  std::string pattern = dir.string();
  // mkdtemp replaces the X's in place, so from here on pattern names the real directory.
  if (ec || !mkdtemp(pattern.data())) return {};
  std::string file;
  // The hangar, the files its load reads and the start-up markers.
  if (Kit_WriteTempleLevel(pattern) && Kit_WriteOzrakModel(pattern) && Kit_WriteHangarLevel(pattern) &&
      Kit_WriteFastFiles(pattern) && Kit_WriteNpcModels(pattern) &&
      Kit_WriteHudFiles(pattern)) {
    InitGameDirectories("kezdata", pattern.c_str());
    // Copied before the world is reset, and put back once the level is unloaded.
    const GameState saved = Kez;
    KitTemple_ResetWorld();
    Level.LoadNPCsForLevel = LoadNPCsForLevel;
    std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", QueenAirlockLevel);
    StrategyBlock* player = KitLevel_Load(QueenAirlockLevel) ? KitTemple_MakeObjects() : nullptr;
    StrategyBlock* queen = nullptr;
    // With no player, because the load failed, the loop does not run; queen stays null and only
    // the clean-up below is done.
    for (int i = 0; player && i < NumActiveStrategyBlocks; ++i)
      if (ActiveStrategyBlocks[i]->BehaviourType == 5) queen = ActiveStrategyBlocks[i];
    auto* q = queen ? static_cast<QueenStatus*>(queen->DataPtr) : nullptr;
    if (q) {
      Queen_FindLevelObjects();
      if (QueenLevel.ObjectCount > 0) {
        // The manoeuvre and target are filled in first, so that the queen is already fetching this
        // crate when she picks it up.
        q->Manoeuvre = QueenManoeuvre_FetchObject;
        q->ObjectIndex = 0;
        q->Target = QueenLevel.Objects[0];
        Queen_PickUpObject(queen);
      }
      q->Movement = QueenMove_Climbing;
      q->MovementPhase = 1;
      q->AirlockExit = 1;
      q->ClimbStart = queen->DynPtr->Position;
      HModel_SetSequence(&q->Model, 19, 18, HModel_NaturalLength(q->Model.TemplateRoot, 19, 18));
      // Set after HModel_SetSequence, so this value stands whatever that call leaves in the timer.
      q->Model.Timer = 30000;
      file = Kit_SaveFileOfWorld();
    }
    KitTemple_ClearObjects();
    KillFarModuleLocs();
    KitTemple_Unload();
    UnloadAllNPCs();
    CurrentLevelName[0] = 0;
    QueenLevel = {};
    // Not 0, which would read as a search that found no objects.
    QueenLevel.ObjectCount = -1;
    Kez = saved;
    Flow_ResetServices();
    Level_ResetServices();
  }
  // Runs even when a file could not be written; passing ec keeps a failed removal from throwing.
  std::filesystem::remove_all(pattern, ec);
  return file;
}
