#pragma once
// Save blocks of hierarchical models: 5 controller, 9 delta sequence,
// 6 section, 7 section decals, 8 section tween.
#include <cstdint>

struct HModelController;
struct HModelSection;

enum : int32_t {
  HModelBlock_Controller = 5,
  HModelBlock_Section = 6,
  HModelBlock_Decals = 7,
  HModelBlock_Tween = 8,
  HModelBlock_Delta = 9,
};
constexpr int32_t HModelControllerFixedBytes = 76;
constexpr int32_t HModelDeltaFixedBytes = 36;
constexpr int32_t HModelSectionBlockBytes = 168;
constexpr int32_t HModelDecalsHeaderBytes = 16;
constexpr int32_t HModelDecalBytes = 64;
constexpr int32_t HModelTweenBlockBytes = 92;

// Block 5, a block 9 per delta, then the sections' blocks; nothing for a
// null controller or one without a template.
void HModel_WriteSaveBlocks(HModelController* controller);
// Block 6, 7 (with decals) and 8 (while tweening) of the section, then its
// children in ascending id order (the live links are put in that order).
void HModel_WriteSectionSaveBlocks(HModelSection* section);

// Restores a controller from its block 5 and takes the delta and section
// blocks that follow. A malformed block, or one naming a hierarchy that is
// not loaded, leaves the controller as it was.
void HModel_LoadState(const uint8_t* block, HModelController* controller);
void HModel_LoadDeltaBlock(const uint8_t* block, HModelController* controller);
// Takes the section blocks for the live tree below root: live sections
// without a block are removed (the root stays), blocks without a section
// are skipped.
void HModel_LoadSectionBlocks(HModelSection* root);
