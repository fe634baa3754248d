#pragma once
// Particle generators and placed hierarchies.

// The level set-up, while the level file is copied.
void SetupParticleGenerators();
