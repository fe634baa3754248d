#pragma once
// The loading bar.

// Animates the bar until the player continues, then frees its images.
void LoadingBar_WaitForContinue();
