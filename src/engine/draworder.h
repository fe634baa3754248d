#pragma once
// Module draw order and object drawing.

struct DisplayBlock;
struct ViewDescriptorBlock;

// Draws the frame's render list (OnScreenBlocks).
void RenderVisibleModules(ViewDescriptorBlock* vdb);
// Draws one display block through the polygon pipeline.
void RenderDisplayBlock(DisplayBlock* block, ViewDescriptorBlock* vdb);
// Draws one model section (a temporary display block) with the first active
// view, and again reflected while the mirror is on.
void RenderSectionWithMirror(DisplayBlock* block);
