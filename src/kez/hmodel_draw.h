#pragma once
// Per-frame advancing, positioning and drawing of hierarchical models.
#include <cstdint>

#include "win95/fixed.h"

struct DisplayBlock;
struct HModelController;
struct HModelSection;
struct StrategyBlock;

// The object, controller and display block of the pass under way; read by
// the diagnostics (and the level of detail, which needs the object).
extern StrategyBlock* HModel_DiagStrategy;
extern HModelController* HModel_DiagController;
extern DisplayBlock* HModel_DiagBlock;

// Positions one section and its subtree below a parent at that position
// and orientation, at the given timer of sequence (type, subtype); draws
// them when draw is set.
void PROCESS_SECTION(HModelController* controller, HModelSection* section, const Vector* position,
                     const Matrix* orientation, int32_t timer, int type, int subtype, int draw);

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
// Appends the view-space positions of the heat capture sections (at most
// ten a model) to the heat points, children first.
void HModel_CaptureSectionPoints(HModelController* controller, HModelSection* section);
// Logs every section whose position lies out of range, from the object's
// dynamics position down.
void HModel_VerifyPositions(StrategyBlock* sb, HModelController* controller, const char* callCode);
