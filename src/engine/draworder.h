#pragma once
// Module draw order and object drawing.

struct DisplayBlock;
struct ViewDescriptorBlock;

// Draws the frame's render list (OnScreenBlocks).
void RenderVisibleModules(ViewDescriptorBlock* vdb);
// Draws one display block through the polygon pipeline.
void RenderDisplayBlock(DisplayBlock* block, ViewDescriptorBlock* vdb);
