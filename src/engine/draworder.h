#pragma once
// Module draw order and object drawing.
#include <cstdint>

#include "win95/fixed.h"

struct DisplayBlock;
struct HModelController;
struct HModelSection;
struct ShapeInstruction;
struct StrategyBlock;
struct ViewDescriptorBlock;

constexpr int MaxVisibleModules = 400;
constexpr int32_t ModuleIndexNone = 2147483647;
// The key of a room that holds the view.
constexpr int32_t ViewerInsideKey = -1073741824;

// A visible room with its key (its box distance from the player).
struct ModuleEntry {
  DisplayBlock* Block;
  int32_t Key;
};
// An object with the index of the sorted room it is drawn after.
struct ObjectEntry {
  DisplayBlock* Block;
  int32_t ModuleIndex;
};
// The last module pass: rooms nearest first, and the objects.
extern ModuleEntry SortedModules[MaxVisibleModules];
extern int NumSortedModules;
extern ObjectEntry ObjectEntries[750];
extern int NumObjectEntries;

// Set while a reflected copy is drawn; light collection mirrors lights then.
extern int MirroredDrawing;

// 0 off, bit 0 the rooms, bit 1 the objects in wireframe (WIREFRAMEMODE).
extern int32_t WireframeMode;

// Filled for each model object before its sections are drawn.
struct ModelCentreRecord {
  Vector ViewPosition;
  int32_t BoxBottomY;  // world y of the bottom of the dynamics box
};
extern ModelCentreRecord ModelCentre;

// The object-to-view rotation of the block being drawn, as angles (sprites).
extern Euler ObjectViewEuler;

// Draws the frame's render list (OnScreenBlocks), rooms farthest first, each
// followed by its objects.
void RenderVisibleModules(ViewDescriptorBlock* vdb);
// Draws one display block through the polygon pipeline.
void RenderDisplayBlock(DisplayBlock* block, ViewDescriptorBlock* vdb);
// The same through the first active view.
void RenderDisplayBlock_GlobalView(DisplayBlock* block);
// Draws one model section (a temporary display block).
void RenderSectionDisplayBlock(DisplayBlock* block, ViewDescriptorBlock* vdb);
// Draws one model section with the first active view, and again reflected
// while the mirror is on.
void RenderSectionWithMirror(DisplayBlock* block);

// Fill TransformedVertices from the transform record {0, count, points} of
// the current shape and block.
void TransformShapeVertices(const ShapeInstruction* record);
// How many of a turned shape's points TransformShapeVertices takes at once;
// every width gives the same vertices. The widest the processor has unless
// a test asks for another.
enum class ShapePointWidth { One, Two, Four };
ShapePointWidth ShapePoints_Widest();
extern ShapePointWidth ShapePointsAtOnce;
void TransformMorphedVertices(const ShapeInstruction* record);

// The creature's view: a glow around the sections of a model, in the colour
// of its kind.
void HModel_DrawKindGlow(DisplayBlock* block);
void HModelSection_DrawGlow(HModelController* controller, HModelSection* section, uint32_t colour);
// The glow colour of an object (alpha in the top byte), or 0 for none.
uint32_t KindGlowColour(const StrategyBlock* sb);
