#pragma once
// Platform start-up and the platform keys of config.cfg.

// Starts the windowing library, reads the platform settings, builds the
// video-mode table and the menu surface. Answers 0, or -1 on failure.
int InitSDL();
