#pragma once
// Sprites.

class Chunk;

// Builds the sprite of a SPRIHEAD chunk into a main-shape-list slot; answers the slot.
int load_lof_sprite(Chunk* spriteHeader);
