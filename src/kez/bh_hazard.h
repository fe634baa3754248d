#pragma once
// Death volumes, fans, power cables and pheromone sources.

// The level set-up, while the level file is copied.
void SetupPowerCables();
