#pragma once
// Platform start-up.

struct PlatformEvent;

// Starts the windowing library, works out the usable video modes, reads the
// platform settings, opens the first controller and makes the menu surface.
// Answers 0, or -1 when the menu surface cannot be made.
int InitSDL();
// The event watch: the system's termination request stops the main loop.
void Platform_OnTerminating(void* user, const PlatformEvent* event);
