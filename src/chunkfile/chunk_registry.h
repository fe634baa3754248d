#pragma once
// The creator registry: identifier (optionally restricted to one parent
// identifier) -> the function that builds the matching chunk class.
// Registration is an explicit call at start-up (RegisterAllChunkCreators).
#include <cstdint>

#include "win95/hash_templ.h"

class Chunk;
class Chunk_With_Children;

// Builds the chunk for raw (its header inside the file image) as the last
// child of parent; null only when memory ran out.
typedef Chunk* (*ChunkCreator)(Chunk_With_Children* parent, const char* raw);

struct LofRegEntry {
  uint32_t id_lo, id_hi;
  uint32_t parent_lo, parent_hi;  // both 0: valid under any parent
  ChunkCreator creator;
};

uint32_t HashFunction(const LofRegEntry& entry);

// The identifier as two little-endian words of its zero-padded 8 bytes;
// null gives 0, 0.
void ChunkIdWords(const char* id, uint32_t& lo, uint32_t& hi);

// Null until the first registration.
extern HashTable<LofRegEntry>* ChunkRegistry;

// Adds a registration at the head of its bucket; parentId null = any parent.
const LofRegEntry* RegisterChunkCreator(const char* id, const char* parentId, ChunkCreator creator);

// The creator registered for id under a container with identifier
// parentId, or null (the chunk is then kept raw).
ChunkCreator FindChunkCreator(const char* id, const char* parentId);

// Registers every chunk class of the library; later calls do nothing.
void RegisterAllChunkCreators();

// The registrations of each family of chunk classes (register_all.cpp calls them).
void RegisterFileChunkCreators();
void RegisterLockableChunkCreators();
void RegisterSmallChunkCreators();
