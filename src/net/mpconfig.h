#pragma once
// Multiplayer configuration, address files and custom levels.

// Adds the custom levels of kez_lofs/custom/ to the level lists.
void CustomLevels_BuildList();
// The bare name of a custom row of a level list (list kind 0 multiplayer,
// 4 co-op), or "" for a built-in row; the text lives until the next call.
const char* CustomLevels_GetBareName(int row, int listKind);
