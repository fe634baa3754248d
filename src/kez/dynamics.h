#pragma once
// Per-frame dynamics and collision reports.

// Moves every object with a dynamics block and a display block; once per game frame.
void Dynamics_UpdateAll();
