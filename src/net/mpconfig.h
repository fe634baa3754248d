#pragma once
// Multiplayer configuration, address files and custom levels.

// Adds the custom levels of kez_lofs/custom/ to the level lists.
void CustomLevels_BuildList();
