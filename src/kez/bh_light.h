#pragma once
// Placed lights, module light effects and light sets.

// The level set-up, while the level file is copied.
void SetupLightSets();
