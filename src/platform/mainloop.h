#pragma once
// The program's spine: command line, start-up, the menus and level loops,
// teardown and shut-down.

// Command-line flags, set once before start-up.
extern int WantFullscreen;
extern int SoundEnabled;
extern int MusicEnabled;
extern int JoystickEnabled;
extern int DebugMode;
extern const char* DataPathOption;
extern int XrEnabled;
extern int VrDiagnostics;

// Display state of the menus (0) or a level (1), set by the menu screen mode.
extern int InGameDisplay;
extern int VideoModeType;
extern int MouseInputEnabled;

enum class CommandLineAction { Run, Help, Version };

// Applies the options in order; stops at -h or -v, whose text is then due.
CommandLineAction Main_ParseCommandLine(int argc, char** argv);
// Puts every flag back to its default (for tests).
void Main_ResetOptions();
void Main_PrintHelp();
// The three-line version text, each line ending in a newline.
const char* Main_VersionText();
void Main_PrintVersion();

void InitialiseSystem();
// The menu screen mode: 640x480 virtual screen, menu input.
void Main_EnterMenuScreenMode();

// Runs start-up, the menus loop and shut-down; answers main's status.
int KezMain(int argc, char** argv);
void Main_Startup(int argc, char** argv);
// One level from the menus' go to its teardown.
void Main_PlayLevel();
// The level loop, run while MainLoopRunning is set.
void Main_LevelLoop();
void Main_Shutdown();
