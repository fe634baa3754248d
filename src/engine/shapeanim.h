#pragma once
// Shape and texture animation, morphing, and the morph-aware polygon walker
// through which collision and line of sight read shapes.
#include <cstdint>

#include "engine/clip.h"
#include "win95/fixed.h"

struct DisplayBlock;

// ---- shape animation -----------------------------------------------------------

// One vertex frame: the points and polygon normals shown while it is current.
struct ShapeAnimFrame {
  Vector* Points;
  Vector* Normals;
};

// An entry of a shape's sequence table.
struct ShapeAnimSequence {
  int32_t Radius;
  int32_t MaxX, MaxY, MaxZ, MinX, MinY, MinZ;
  int32_t FrameCount;
  ShapeAnimFrame* Frames;
  Vector* VertexNormals;
};

// A shape's sequence table, shared by the shapes that use it.
struct ShapeAnimHeader {
  int32_t NumSequences;
  ShapeAnimSequence* Sequences;
  int32_t UseCount;
};

// ShapeAnimControl flags.
enum : int32_t {
  ShapeAnimFlag_Backwards = 0x2,
  ShapeAnimFlag_Stop = 0x4,      // stop at the end frame
  ShapeAnimFlag_Frozen = 0x8,    // in the queue: nothing queued
  ShapeAnimFlag_EndNow = 0x10,
  ShapeAnimFlag_StopSoon = 0x20,
  ShapeAnimFlag_Stepped = 0x40,  // a frame was passed
};
// ShapeAnimControl state bits.
enum : int32_t {
  ShapeAnimState_Finished = 1,
  ShapeAnimState_Running = 2,
};

// A start waiting for the current sequence to end.
struct ShapeAnimQueuedStart {
  Fixed FrameTime;
  int32_t SequenceIndex;
  int32_t StartFrame;
  int32_t EndFrame;
  int32_t Flags;  // ShapeAnimFlag_Frozen while nothing is queued
  ShapeAnimSequence* Sequence;
  int32_t CurrentFrame;
  Fixed Timer;
};

// The shape animation of one display block or model section.
struct ShapeAnimControl {
  Fixed FrameTime;  // seconds per frame
  int32_t SequenceIndex;
  int32_t StartFrame;
  int32_t EndFrame;
  int32_t Flags;
  ShapeAnimSequence* Sequence;
  int32_t CurrentFrame;
  Fixed Timer;  // counts down
  ShapeAnimQueuedStart Queued;
  int32_t State;
  ShapeAnimHeader* SequenceTable;
};

// ShapeAnimStartParams flags.
enum : int32_t {
  ShapeAnimStart_Whole = 0x1,
  ShapeAnimStart_Backwards = 0x2,
  ShapeAnimStart_Stop = 0x4,
};

struct ShapeAnimStartParams {
  Fixed FrameTime;
  int32_t SequenceIndex;
  int32_t StartFrame;
  int32_t EndFrame;
  int32_t Flags;
};

// Frame time 1/8 s, the whole sequence, forwards and looping.
void ShapeAnim_DefaultStartParams(ShapeAnimStartParams* params);
// Frozen, nothing queued, not running, on the shape's sequence table.
void ShapeAnim_BindToShape(ShapeAnimControl* control, const shapeheader* shape);
// Starts a sequence; answers 0 (and changes nothing) when the control has
// no such sequence, the sequence has no frames, or a given start or end
// frame lies outside it.
int ShapeAnim_Start(ShapeAnimControl* control, const ShapeAnimStartParams* params);
// ShapeAnim_Start on the block's control; the block takes the sequence's
// radius and extents.
int ShapeAnim_StartOnObject(DisplayBlock* block, const ShapeAnimStartParams* params);
// Advances frames while the timer is not above 0. A frame time below 1
// steps as 1, so the loop always ends.
void ShapeAnim_Step(ShapeAnimControl* control);
// Points the block's shape at the control's current frame.
void ShapeAnim_ApplyFrame(const ShapeAnimControl* control, DisplayBlock* block);
// One frame of the block's shape animation.
void ShapeAnim_UpdateObject(DisplayBlock* block);
// Steps every active display block's shape animation; once per normal frame.
void ShapeAnim_UpdateAll();

// ---- morphing ------------------------------------------------------------------

// A morph frame: the shapes shown at weight 0 and at weight 65535.
struct MorphFrame {
  int32_t FirstShape;
  int32_t SecondShape;
};

struct MorphFrameTable {
  int32_t NumFrames;
  Fixed NumFramesFixed;
  MorphFrame* Frames;
};

struct MorphHeader {
  int32_t Word;
  int32_t Values[2];
  MorphFrameTable* FrameTable;
};

// The morph of a door or other changing room. A frame's first shape is
// the closed form, its second the open one; Position runs from 0 (open) to
// 1.0 (closed) and the weight follows it (weight = 1.0 - position, at most
// 65535), so a door set up closed at position 1.0 shows its closed shape.
enum : int32_t { MorphMode_Closing = 5, MorphMode_Opening = 7 };
struct MorphControl {
  uint16_t Weight;      // 0 the first shape, 65535 the second
  uint16_t FrameIndex;  // into the header's frames
  MorphHeader* Header;
  Fixed Position;
  int32_t Mode;   // MorphMode_Closing or MorphMode_Opening
  Fixed Speed;    // of Position, per second
  int32_t Finished;  // 1 once Position reached its mode's end
};

// Start morphing towards closed or open at speed (Fixed per second).
void MorphCtrl_Close(MorphControl* ctrl, Fixed speed);
void MorphCtrl_Open(MorphControl* ctrl, Fixed speed);
// Moves Position by speed x FrameTime towards its mode's end, sets
// Finished there, and sets the weight from the position.
void MorphCtrl_Update(MorphControl* ctrl);

// The answer of MorphControl_GetFrames.
struct MorphFrames {
  int32_t Weight;
  int32_t OneMinusWeight;
  int32_t FirstShape;
  int32_t SecondShape;
  shapeheader* FirstHeader;
  shapeheader* SecondHeader;
};

// Fills out from the block's morph control; answers 0 (out zeroed) when the
// block has none or its frame does not exist.
int MorphControl_GetFrames(MorphFrames* out, const DisplayBlock* block);
// One component of a morphed point or normal.
int32_t Morph_Blend(int32_t a, int32_t b, int32_t weight);

// ---- texture animation -----------------------------------------------------------

// TxAnimSequence and TxAnimBlock flags.
enum : int32_t {
  TxAnimFlag_Running = 0x1,
  TxAnimFlag_Backwards = 0x2,
  TxAnimFlag_Stop = 0x4,         // stop at the ends instead of wrapping
  TxAnimFlag_Interpolate = 0x8,  // blend texture coordinates between frames
};

// The most texture-coordinate pairs TxAnim_ComputeUVs writes (one a vertex).
constexpr int TxAnimMaxUVPairs = 4;

// One frame of a texture animation. Sprite shapes (ShapeFlag_SpriteViews)
// hold one coordinate list and one image per view; behind its four u, v
// pairs a sprite view keeps the x, y of its four vertices.
struct TxAnimFrame {
  int32_t Word;
  Fixed Scale;
  Fixed ScaleCentreU, ScaleCentreV;
  Angle Rotation;
  Fixed RotationCentreU, RotationCentreV;
  int32_t NumUVs;  // pairs of 16.16 texels
  union {
    int32_t* UVs;
    int32_t** ViewUVs;
  };
  union {
    int32_t Image;
    int32_t* ViewImages;
  };
};

struct TxAnimSequence {
  int32_t Flags;
  int32_t Word;
  int32_t NumFrames;
  TxAnimFrame* Frames;
  Fixed Position;  // frame number in 16.16
  Fixed Length;    // frame count in 16.16
  Fixed Speed;     // frames per second in 16.16
  int32_t Spare;
  int32_t NumViews;        // sprites: views per frame
  int32_t ElevationShift;  // sprites: the view index from the viewing angles
  int32_t AzimuthShift;
};

// The texture-animation header of an animated polygon group.
struct TxAnimHeader {
  int32_t CurrentSequence;
  int32_t NumSequences;
  TxAnimSequence** Sequences;
};

// The coordinates of an animated polygon for its current frame, into out
// (up to TxAnimMaxUVPairs u, v pairs); the polygon's image index becomes the
// frame's. block is the object drawn (its shape says whether it is a sprite
// with views); answers the number of pairs written.
int TxAnim_ComputeUVs(TxAnimHeader* header, int32_t* out, PolygonItem* polygon, const DisplayBlock* block);
// The view index of a sprite seen from the current view (Global_VDB_Ptr).
int SpriteFrame_SelectByViewAngle(const TxAnimSequence* sequence, const DisplayBlock* block);
// The view index for the viewer's position relative to the object, in the
// object's space.
int SpriteFrame_ViewIndex(const TxAnimSequence* sequence, Vector relative);

// ---- polygon walker ---------------------------------------------------------------

// Select a shape's current points and normals and its first polygon;
// answer the number of polygons (0 for a missing shape).
int Shape_SetupPoints(int shapeIndex);
int Shape_SetupMorphedPoints(const DisplayBlock* block);
void Shape_NextPolygonItem();
// The current polygon, or null past the last one.
PolygonItem* Shape_CurrentPolygonItem();
void Shape_CurrentPolygonNormal(Vector* out);
// The current polygon's points; answers 3 or 4 (0 when there is no current
// polygon or it names a point the shape does not have).
int Shape_CurrentPolygonVertices(Vector* out);
// Shape_CurrentPolygonVertices, and when it answers 3 or 4 also
// Shape_CurrentPolygonNormal, in one step.
int Shape_CurrentPolygonPlane(Vector* corners, Vector* normal);
int32_t PolygonItem_GetFlags(const PolygonItem* polygon);

// The walker's state back to nothing selected (tests).
void ShapeWalker_Reset();
