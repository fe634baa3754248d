/*
 * Hands out display blocks, lights and texture-animation blocks from three fixed pools and keeps
 * the active display blocks packed in one array. InitialiseRenderer fills the pools first; after
 * that a display block is taken, gathers lights and animations, and releases what hangs on it when
 * freed. Two counters rise as the active list and the held lights change, so a cached list can be
 * checked against them. Animations are filled from a shape's sequence record, advanced by
 * FrameTime and written back to that shared record before drawing.
 */
#include "engine/dblocks.h"

#include "engine/block_pool.h"
#include "engine/clip.h"
#include "engine/lights.h"
#include "engine/shapeanim.h"
#include "engine/shapelist.h"
#include "platform/debugtext.h"
#include "engine/trails.h"
#include "engine/vertexlight.h"
#include "engine/view.h"
#include "kez/strategy.h"
#include "platform/frametimer.h"

DisplayBlock* ActiveDisplayBlocks[MaxDisplayBlocks];
int NumActiveDisplayBlocks;
uint32_t DisplayBlockListChanges;
uint32_t DisplayBlockLightChanges;
DisplayBlock* PlayerDisplayBlock;

static BlockPool<DisplayBlock, MaxDisplayBlocks> DisplayBlockPool;
static BlockPool<LightBlock, MaxLightBlocks> LightBlockPool;
static BlockPool<TxAnimBlock, MaxTxAnimBlocks> TxAnimBlockPool;

void InitialiseRenderer() {
  InitialiseDisplayBlocks();
  StrategyBlock_InitPool();
  InitialiseTxAnimBlocks();
  InitialiseLightBlocks();
  InitialiseVDBs();
  VertexLightCache_Reset();
}

void InitialiseDisplayBlocks() {
  // The list is dropped without freeing its blocks one by one, so their lights and animations are
  // not returned here; those pools need refilling too, as InitialiseRenderer does.
  NumActiveDisplayBlocks = 0;
  ++DisplayBlockListChanges;
  DisplayBlockPool.Fill();
}

void InitialiseLightBlocks() { LightBlockPool.Fill(); }

void InitialiseTxAnimBlocks() { TxAnimBlockPool.Fill(); }

// ---- display blocks -------------------------------------------------------------

DisplayBlock* DisplayBlock_Alloc() {
  DisplayBlock* block = DisplayBlockPool.Take();
  // No bounds check is needed: the array has as many places as the pool has blocks.
  if (block) ActiveDisplayBlocks[NumActiveDisplayBlocks++] = block;
  ++DisplayBlockListChanges;
  return block;
}

int DisplayBlock_Free(DisplayBlock* block) {
  // Nothing is released until the block is found on the active list, so freeing it twice cannot
  // give its lights back twice.
  if (!ActiveList_Remove(ActiveDisplayBlocks, NumActiveDisplayBlocks, block)) return -1;
  ++DisplayBlockListChanges;

  Vdb_Free(block->Vdb);
  // Removal fills a gap with the last light, so counting down keeps the indices still to visit
  // valid.
  for (int i = block->NumLights - 1; i >= 0; --i) Light_RemoveFromDisplayBlock(block->Lights[i], block);
  // An object's own texture-animation blocks are its behaviour's to return.
  if (!block->Strategy) {
    for (TxAnimBlock* t = block->TxAnims; t;) {
      TxAnimBlock* next = t->Next;
      TxAnimBlock_Free(t);
      t = next;
    }
    block->TxAnims = nullptr;
  }
  Sfx_ReturnBlock(block->Sfx);
  DisplayBlockPool.Return(block);
  return 0;
}

StrategyBlock* DisplayBlock_StrategyBlock(const DisplayBlock* block) { return block ? block->Strategy : nullptr; }

// ---- lights ----------------------------------------------------------------------

LightBlock* LightBlock_Alloc() { return LightBlockPool.Take(); }

int LightBlock_NumFree() { return LightBlockPool.NumFree(); }

LightBlock* Light_AttachToDisplayBlock(DisplayBlock* block, LightBlock* light) {
  // The slot test comes before the allocation; otherwise a full block would take a pool light that
  // nothing holds.
  if (!block || block->NumLights >= MaxLightsPerBlock) return nullptr;
  if (!light) light = LightBlock_Alloc();
  if (!light) return nullptr;
  block->Lights[block->NumLights++] = light;
  ++DisplayBlockLightChanges;
  return light;
}

void Light_RemoveFromDisplayBlock(LightBlock* light, DisplayBlock* block) {
  if (!light) return;
  if (!(light->Flags & LightFlag_NotPooled)) LightBlockPool.Return(light);
  if (!block) return;
  for (int i = 0; i < block->NumLights; ++i) {
    if (block->Lights[i] != light) continue;
    // With five lights, removing index 1 moves index 4 there and leaves a count of 4, so the order
    // of lights is not kept.
    block->Lights[i] = block->Lights[--block->NumLights];
    block->Lights[block->NumLights] = nullptr;
    ++DisplayBlockLightChanges;
    return;
  }
}

void DisplayBlock_ClearLights(DisplayBlock* block) {
  block->NumLights = 0;
  ++DisplayBlockLightChanges;
}

void DisplayBlock_UpdateLights(DisplayBlock* block) {
  for (int i = 0; i < block->NumLights; ++i) {
    LightBlock* light = block->Lights[i];
    if (!(light->Flags & LightFlag_FixedPosition)) light->Position = block->Position;
    // The range is divided in once here, so a change to Brightness or Range shows in
    // BrightnessOverRange only after the next call.
    light->BrightnessOverRange = Fixed_Div(Fixed_Mul(light->Brightness, LightScale), light->Range);
  }
}

// ---- texture animation -----------------------------------------------------------------

TxAnimBlock* TxAnimBlock_Alloc() { return TxAnimBlockPool.Take(); }

void TxAnimBlock_Free(TxAnimBlock* block) { TxAnimBlockPool.Return(block); }

int TxAnimBlock_NumFree() { return TxAnimBlockPool.NumFree(); }

TxAnimHeader* GetTextureAnimationHeader(int shapeIndex, int polygonIndex) {
  const shapeheader* shape = GetShapeListEntry(shapeIndex);
  if (!shape || !shape->UVTables || polygonIndex < 0 || polygonIndex >= shape->NumItems) return nullptr;
  const PolygonItem* item = shape->Items[polygonIndex];
  if (!(item->PolyFlags & PolyFlag_TxAnim)) return nullptr;
  // The upper half of Colour is the table index: 0x00050012 selects table 5. The unsigned cast
  // keeps a set top bit from making the index negative.
  return static_cast<TxAnimHeader*>(shape->UVTables[uint32_t(item->Colour) >> 16]);
}

TxAnimSequence* TxAnimBlock_InitFromShape(TxAnimBlock* block, int shapeIndex) {
  TxAnimHeader* header = GetTextureAnimationHeader(shapeIndex, block->PolygonIndex);
  // All checks precede the first write, so a failed call leaves the block as it was.
  if (!header || block->SequenceIndex < 0 || block->SequenceIndex >= header->NumSequences) return nullptr;
  TxAnimSequence* sequence = header->Sequences[block->SequenceIndex];
  if (!sequence) return nullptr;
  block->Flags = sequence->Flags;
  block->Word = sequence->Word;
  block->FrameCount = sequence->NumFrames;
  block->Frames = sequence->Frames;
  block->Position = sequence->Position;
  block->Length = sequence->Length;
  block->Speed = sequence->Speed;
  return sequence;
}

// Moves a position by step frames; at an end it stops (flag 4) or wraps.
// Answers which end was crossed: -1 the start, 1 the end, 0 none.
static int TxAnim_Advance(TxAnimBlock* t, Fixed step) {
  if (t->Flags & TxAnimFlag_Backwards) {
    t->Position -= step;
    if (t->Position >= 0) return 0;
    // Going backwards with length 0x80000, position 0x4000 and step 0x8000 gives -0x4000, which
    // wraps to 0x7C000. One length is added, so a step must not be longer than the sequence.
    t->Position = (t->Flags & TxAnimFlag_Stop) ? 0 : t->Position + t->Length;
    return -1;
  }
  t->Position += step;
  if (t->Position < t->Length) return 0;
  // The last frame is one 16.16 unit below the length.
  t->Position = (t->Flags & TxAnimFlag_Stop) ? t->Length - 1 : t->Position - t->Length;
  return 1;
}

void UpdateTextureAnimations(DisplayBlock* block) {
  for (TxAnimBlock* t = block->TxAnims; t; t = t->Next) {
    // Halted blocks do not move but still publish below, since another object with this shape may
    // have left its own frame in the record.
    if (t->Flags & TxAnimFlag_Running) TxAnim_Advance(t, Fixed_Mul(t->Speed, FrameTime));
    // The shape's records are shared by every object using it: publish
    // this object's state just before it is drawn.
    if (t->Sequence) t->Sequence->Position = t->Position;
    if (t->CurrentSequence) *t->CurrentSequence = t->SequenceIndex;
  }
}

void TxAnim_StepControl(TxAnimBlock* control) {
  if (!(control->Flags & TxAnimFlag_Running)) return;
  Fixed step = control->Speed == ONE_FIXED ? FrameTime : Fixed_Mul(control->Speed, FrameTime);
  bool stop = control->Flags & TxAnimFlag_Stop;
  int end = TxAnim_Advance(control, step);
  // A backward wrap lands near the last frame and a forward one near the first, hence the crossed
  // pairs. The bits are only added here and stay set until the owner clears them.
  if (end < 0) control->Flags |= stop ? TxAnimEnd_Stopped | TxAnimEnd_AtFirst : TxAnimEnd_Wrapped | TxAnimEnd_AtLast;
  if (end > 0) control->Flags |= stop ? TxAnimEnd_Stopped | TxAnimEnd_AtLast : TxAnimEnd_Wrapped | TxAnimEnd_AtFirst;
}
