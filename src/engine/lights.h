#pragma once
// Lights and light elements.

// Removes every transient light (flag 8) from the display blocks; at the
// end of every drawn frame.
void Lights_RemoveTransient();
