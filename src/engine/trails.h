#pragma once
// Trails, ripples, rain and special-effect blocks.

struct SfxBlock;

// Gives a special-effect block back to its pool; null is ignored.
void Sfx_ReturnBlock(SfxBlock* block);
