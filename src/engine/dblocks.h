#pragma once
// Display-block, light-block and texture-animation pools.
#include <cstdint>

#include "win95/fixed.h"

struct DisplayBlock;
struct HModelController;
struct Module;
struct MorphControl;
struct SfxBlock;
struct ShapeAnimControl;
struct StrategyBlock;
struct TxAnimFrame;
struct TxAnimHeader;
struct TxAnimSequence;
struct ViewDescriptorBlock;
struct shapeheader;

// LightBlock flags.
enum : int32_t {
  LightFlag_Transient = 0x8,    // removed at the end of the frame
  LightFlag_NotPooled = 0x80,   // placed by level data; never returned to the pool
  LightFlag_FixedPosition = 0x100,
  LightFlag_Term40 = 0x40,      // the rest select lighting terms
  LightFlag_Term800 = 0x800,
  LightFlag_Term1000 = 0x1000,
  LightFlag_Term2000 = 0x2000,
};

// A dynamic or level light. Saved byte for byte inside light elements, so
// fifteen int32 words and no pointer.
struct LightBlock {
  int32_t Flags;
  int32_t Kind;
  Vector Position;
  Vector ObjectPosition;  // in the lit object's space
  Fixed Brightness;
  int32_t Range;
  Fixed BrightnessOverRange;
  Fixed Red, Green, Blue;
  Fixed FullBrightness;  // what switching and effects bring the brightness back to
};
static_assert(sizeof(LightBlock) == 60 && sizeof(LightBlock) == 15 * sizeof(int32_t));

// One animated polygon of one display block (or a control kept by object code).
struct TxAnimBlock {
  int32_t PolygonIndex;
  int32_t SequenceIndex;
  int32_t* CurrentSequence;  // the header's word that selects the sequence shown
  int32_t Flags;             // TxAnimFlag_*; TxAnim_StepControl adds 0x08..0x40
  int32_t Word;
  int32_t FrameCount;
  TxAnimFrame* Frames;
  Fixed Position;  // frame number in 16.16
  Fixed Length;    // frame count in 16.16
  Fixed Speed;     // frames per second in 16.16
  TxAnimSequence* Sequence;
  TxAnimBlock* Next;
};

// First flag word.
enum : int32_t {
  DBFlag_NotDrawn = 0x4,
  DBFlag_ShapeAttached = 0x80,
  DBFlag_ViewSpaceShape = 0x10000,
  DBFlag_FromMapBlock = 0x20000,
};
// Second flag word (while the fourth has DBFlag4_Visibility it holds the
// visibility level, 65536 fully visible).
enum : int32_t { DBFlag2_ShapeMarked = 0x8 };
// Third flag word.
enum : int32_t {
  DBFlag3_KeepsRoomActive = 0x1,
  DBFlag3_NoHeatFacing = 0x4,
  DBFlag3_IgnoreLights40 = 0x100,
};
// Fourth flag word.
enum : int32_t {
  DBFlag4_HeatSource = 0x1,
  DBFlag4_Visibility = 0x2,
  DBFlag4_Burning = 0x4,
};

constexpr int MaxLightsPerBlock = 50;

// Everything drawn in the world: a room's block, an object's, the player's.
struct DisplayBlock {
  int32_t ShapeIndex;
  SfxBlock* Sfx;
  shapeheader* ShapeHeader;
  const char* NameText;
  Vector Position;
  Euler Angles;
  Matrix Orientation;
  int32_t Flags;
  int32_t Flags2;
  int32_t Flags3;
  int32_t NumLights;
  LightBlock* Lights[MaxLightsPerBlock];
  Module* OwnerModule;
  Vector ViewPosition;
  ViewDescriptorBlock* Vdb;
  int32_t MapKind;
  int32_t Radius;
  int32_t MaxX, MinX, MaxY, MinY, MaxZ, MinZ;
  TxAnimBlock* TxAnims;
  uint32_t* VertexColours;
  MorphControl* Morph;
  StrategyBlock* Strategy;
  ShapeAnimControl* ShapeAnim;
  HModelController* HModel;
  int32_t Flags4;
};

constexpr int MaxDisplayBlocks = 750;
constexpr int MaxLightBlocks = 100;
constexpr int MaxTxAnimBlocks = 100;

// The active display blocks in allocation order, except that a freed
// block's place is taken by the last one.
extern DisplayBlock* ActiveDisplayBlocks[MaxDisplayBlocks];
extern int NumActiveDisplayBlocks;
// Counts every change to the active list (a block taken, freed, or the list
// reset), so a copy of part of it can tell when it is out of date.
extern uint32_t DisplayBlockListChanges;
// Counts every change to the lights a display block holds (one attached,
// removed, or a block's set cleared); with the count above it tells when a
// list of the active blocks' lights is out of date.
extern uint32_t DisplayBlockLightChanges;
// The local player's display block (made with the map objects).
extern DisplayBlock* PlayerDisplayBlock;

// Builds the engine pools at program start.
void InitialiseRenderer();
void InitialiseDisplayBlocks();
void InitialiseLightBlocks();
void InitialiseTxAnimBlocks();

// A zeroed block appended to the active list, or null when none is free.
DisplayBlock* DisplayBlock_Alloc();
// Gives a block and what hangs on it back; 0, or -1 for null or a block
// that is not active.
int DisplayBlock_Free(DisplayBlock* block);
// The strategy block a display block belongs to, or null.
StrategyBlock* DisplayBlock_StrategyBlock(const DisplayBlock* block);

// A zeroed light from the pool, or null.
LightBlock* LightBlock_Alloc();
// Stores the light (a zeroed pool light when null) in the block's first
// empty slot; null when the slots or the pool are full.
LightBlock* Light_AttachToDisplayBlock(DisplayBlock* block, LightBlock* light);
// A pooled light goes back to the pool whether or not the block holds it
// (once: a light already free stays free once); a held light leaves its slot.
void Light_RemoveFromDisplayBlock(LightBlock* light, DisplayBlock* block);
// The block holds no light from now on; the lights are not returned.
void DisplayBlock_ClearLights(DisplayBlock* block);
// Lights follow the block; brightness over range is recomputed.
void DisplayBlock_UpdateLights(DisplayBlock* block);
// Free pool lights (tests and diagnostics).
int LightBlock_NumFree();

// A zeroed texture-animation block from the pool, or null; and its return
// (blocks not from the pool, or already free, are ignored).
TxAnimBlock* TxAnimBlock_Alloc();
void TxAnimBlock_Free(TxAnimBlock* block);
int TxAnimBlock_NumFree();

// The texture-animation header of a polygon, or null when the shape does not
// exist, has no texture tables, or the polygon is not animated.
TxAnimHeader* GetTextureAnimationHeader(int shapeIndex, int polygonIndex);
// Fills the block from its sequence (polygon and sequence index already
// set); answers the sequence record, or null.
TxAnimSequence* TxAnimBlock_InitFromShape(TxAnimBlock* block, int shapeIndex);
// Steps the texture animations of a block and publishes each into the
// shape's shared records; just before the block is drawn.
void UpdateTextureAnimations(DisplayBlock* block);

// Flags TxAnim_StepControl sets at an end, left for the owning behaviour:
// which end the position is at now, and whether it stopped or wrapped.
enum : int32_t {
  TxAnimEnd_AtFirst = 0x8,
  TxAnimEnd_AtLast = 0x10,
  TxAnimEnd_Stopped = 0x20,
  TxAnimEnd_Wrapped = 0x40,
};
// Steps a control kept by object code outside any display block's list.
void TxAnim_StepControl(TxAnimBlock* control);
