#pragma once
// Sprites: camera-facing pictures with animated actions seen from several
// directions, as shapes of the main shape list.

class Chunk;
class Chunk_With_Children;
struct shapeheader;

// Builds the sprite of a SPRIHEAD chunk into a main-shape-list slot; answers
// the slot, or -1 (no slot kept) when the header lacks a required child.
int load_lof_sprite(Chunk* spriteHeader);
// Builds the sprite shape into *slot; 1 when built, 0 when the header lacks
// SPRITEPC, SPRISIZE or SPRBMPSC (nothing is built then).
int load_lof_sprite_data(shapeheader** slot, Chunk_With_Children* spriteHeader, int slotIndex);
