#pragma once
// The platform keys of config.cfg ("#VIDEOMODE", "#DESKTOPMIRROR",
// "#INTROMOVIES", "#MENUVIDEO", "#RELAY"), the relay setting and its status.
#include <cstdint>
#include <cstdio>

extern int DesktopMirror;        // 0..3
extern int IntroMovies;          // 0..1
extern int MenuBackgroundVideo;  // 0..1

// The relay server as host[:port]; empty for none (local network only).
extern char RelayServerName[48];
// 0 the built-in relay, 1 relay off, 2 the custom host.
extern int RelaySettingMode;
extern char RelayCustomHost[48];
extern char RelayNameAtSave[48];
extern const char* const DefaultRelayServer;

// Whether the line begins with the key (compared upper-cased) followed by a
// blank or a tab.
bool Config_IsVideoModeLine(const char* line);
bool Config_IsDesktopMirrorLine(const char* line);
bool Config_IsIntroMoviesLine(const char* line);
bool Config_IsMenuVideoLine(const char* line);
bool Config_IsRelayLine(const char* line);

// The row that config.cfg's last valid #VIDEOMODE line names, else the row
// in kez_tempvideo.cfg (0..28); -1 when neither gives one.
int Config_FindSavedVideoMode();
// Reads every platform key from config.cfg into its setting (start-up),
// and hands the relay to the network layer as Relay_ApplySetting does.
void Config_LoadPlatformSettings();

// The key writers: each writes its line when the setting is not the default,
// and nothing for a null file.
void Config_WriteVideoMode(FILE* file);
void Config_WriteDesktopMirror(FILE* file);
void Config_WriteIntroMovies(FILE* file);
void Config_WriteMenuVideo(FILE* file);
void Config_WriteRelay(FILE* file);

// Rewrites config.cfg with its other lines kept byte for byte and the
// platform lines appended; deletes kez_tempvideo.cfg. Answers false (old
// file untouched) when it could not be read or written.
bool Config_SavePlatformSettings();

// Takes the multiplayer options' relay choice into RelayServerName and
// hands it to the network layer (KEZ_RELAY, when set, goes there instead).
void Relay_ApplySetting();
// "Checking...", "Online (%d ms)", "No Answer", "Address Not Found" or "Off (LAN)".
const char* Relay_StatusText();

// What the relay status reads and calls, replaceable for tests.
struct RelayServices {
  uint64_t (*Now)();                          // milliseconds
  void (*StartProbe)(const char* name, int repeat);
  int (*ProbeStatus)(int* milliseconds);
  void (*SetServer)(const char* name);
};
extern RelayServices Relay;
// The real services back, and the settings and status memory at their defaults.
void Config_ResetPlatformSettings();
