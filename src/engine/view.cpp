#include "engine/view.h"

#include "engine/block_pool.h"

ViewDescriptorBlock* ActiveVDBs[MaxVDBs];
int NumActiveVDBs;
ViewDescriptorBlock* Global_VDB_Ptr;

static BlockPool<ViewDescriptorBlock, MaxVDBs> VdbPool;

void InitialiseVDBs() {
  NumActiveVDBs = 0;
  for (ViewDescriptorBlock*& vdb : ActiveVDBs) vdb = nullptr;
  VdbPool.Fill();
}

ViewDescriptorBlock* Vdb_PoolTake() { return VdbPool.Take(); }

ViewDescriptorBlock* Vdb_Alloc() {
  if (NumActiveVDBs >= MaxVDBs) return nullptr;
  ViewDescriptorBlock* vdb = Vdb_PoolTake();
  if (!vdb) return nullptr;
  int id = 0;
  for (int i = 0; i < NumActiveVDBs; ++i)
    if (ActiveVDBs[i]->Id + 1 > id) id = ActiveVDBs[i]->Id + 1;
  vdb->Id = id;
  ActiveVDBs[NumActiveVDBs++] = vdb;
  return vdb;
}

int Vdb_Free(ViewDescriptorBlock* vdb) {
  if (!ActiveList_Remove(ActiveVDBs, NumActiveVDBs, vdb)) return -1;
  VdbPool.Return(vdb);
  return 0;
}

int Vdb_Setup(ViewDescriptorBlock* vdb, int32_t flags, int32_t word, int32_t screenKind, int32_t centreX,
              int32_t centreY, int32_t scaleX, int32_t scaleY, int32_t xWord, int32_t clipLeft,
              int32_t clipRight, int32_t clipTop, int32_t clipBottom, Fixed ambient) {
  // stand-in
  (void)screenKind, (void)centreX, (void)centreY, (void)scaleX, (void)scaleY, (void)xWord;
  (void)clipLeft, (void)clipRight, (void)clipTop, (void)clipBottom;
  if (!vdb) return 0;
  vdb->Flags = flags;
  vdb->Word = word;
  vdb->Ambient = ambient;
  vdb->NearDistance = 64;
  return 1;
}

void RenderPlayerView() {
  // stand-in
}

Fixed LeanScale = ONE_FIXED;
