#pragma once
// The Vorrak player's grappling hook.

// Lays out the rope's points from the player to the hook and hands them to
// the renderer's rope; every frame while the hook is out.
void Grapple_BuildRope();
// The Vorrak's hook key: fires the hook, or lets go of it.
void Grapple_Toggle();
// While the hook is anchored, pulls the player toward it; every frame.
void Grapple_PullPlayer();
// Lets go of the hook (death, respawn).
void Grapple_Release();
// Clears the hook and finds its shape; at the start of each level.
void Grapple_ResetForLevel();
