// A LOF image copied into the engine as a level file, then torn down: the
// copy reads counts, flags, object indices and decal entries from the file.
#include <cstddef>
#include <cstdint>

#include "chunkfile/chunkfile.h"
#include "engine/decals.h"
#include "engine/shapelist.h"
#include "npc/bh_ais.h"
#include "kez/win95/level_services.h"
#include "kez/win95/lofcopy.h"
#include "kez/win95/lofhandles.h"
#include "kez/win95/npcfiles.h"
#include "kez/win95/shapenames.h"
#include "win95/levelpool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No window: the bar is not drawn.
  Level.LoadingBar_SetPosition = [](int) {};
  auto* handle = new LofHandle;
  handle->FileChunk = new File_Chunk(data, size);
  if (handle->FileChunk->error_code == 0)
    handle->EnvironmentData = dynamic_cast<Chunk_With_Children*>(handle->FileChunk->FindChild("ULVENVDT"));
  else
    unload_lof_file_chunk(handle);
  CopyLofDataToEngine(handle, LofCopy_LevelFile, 1800, 1200);
  unload_lof(handle);
  UnloadPlacedHierarchyFiles();
  UnloadAllNPCs();
  // What the copy made that outlives the file goes with the level.
  FreeShapeFragmentTypes();
  ClearShapeNameTables();
  KillFarModuleLocs();
  ReleaseLevelImages();
  LevelPool_FreeAll();
  NumFixedDecals = FixedDecalsNextFree = 0;
  return 0;
}
