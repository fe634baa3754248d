#pragma once
// Platform start-up.

struct PlatformEvent;

// Starts the windowing library, works out the usable video modes, reads the
// platform settings, opens the first controller and makes the menu surface.
// Answers 0, or -1 when the menu surface cannot be made.
int InitSDL();
// The application identifier given to the windowing library.
extern const char* const AppIdentifier;
// The event watch: the system's termination request stops the main loop.
// It may run on any thread; it only records the request.
void Platform_OnTerminating(void* user, const PlatformEvent* event);
// Whether a termination was requested since the last call (the request is
// taken). The level loop asks once per pump and clears MainLoopRunning.
bool Platform_TakeTerminationRequest();
