#pragma once
// Shape names, fragment types and animation sequences.

class Chunk;

// Sets up the fragment type a FRAGTYPE chunk names.
void load_lof_fragment_type(Chunk* fragmentType);
void FreeShapeFragmentTypes();
// Empties the three name tables and frees every name entry.
void ClearShapeNameTables();
