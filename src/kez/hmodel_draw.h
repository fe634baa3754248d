#pragma once
// Per-frame advancing, positioning and drawing of hierarchical models.

struct DisplayBlock;
struct HModelController;
struct StrategyBlock;

// Advances the model if it has not been this frame, positions every section
// from the display block and draws the visible ones.
void DOHMODEL(HModelController* controller, DisplayBlock* block);
// The same without drawing: section positions for aiming and hit tests.
void PROVEHMODEL(HModelController* controller, DisplayBlock* block);
// The same from the object's dynamics block, for an object out of view.
void PROVEHMODEL_FAR(HModelController* controller, StrategyBlock* sb);
// PROVEHMODEL of the block's controller, then the heat-vision capture points.
void HModel_ProveAndCapture(DisplayBlock* block);
// Keeps a model's sequences and keyframe events running without positioning it.
void HModel_AdvanceKeyframes(HModelController* controller);
