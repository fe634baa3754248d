#pragma once
// The behaviour dispatch hub.

// Turns the stored target names of all objects into object references.
void Behaviours_ResolveTargetNames();
