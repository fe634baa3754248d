#pragma once
// The Vorrak player's grappling hook.

// Lays out the rope's points from the player to the hook and hands them to
// the renderer's rope; every frame while the hook is out.
void Grapple_BuildRope();
