#pragma once
// The network test start: KEZ_NET_START names a game to host or join, and
// the menus' first entry makes the calls a player's choices would make,
// then starts the level; the next entry ends the program.
//   "host CONFIG SPECIES PLAYERS NAME"  host with a saved configuration and
//                                      wait until PLAYERS slots are filled
//   "lan SPECIES NAME"                  join the first game the browse finds
//   "join ADDRESS SPECIES NAME"         join the game at a typed address
//   "code CODE SPECIES NAME"            join an internet game by its code
// SPECIES is marine, vorrak or ozrak.
#include <string>

enum class NetAutostartKind { Host, Lan, Join, Code };

struct NetAutostartPlan {
  NetAutostartKind Kind = NetAutostartKind::Lan;
  std::string Config;   // host
  int Character = 0;    // the menus' character choice: 0 marine, 1 Vorrak, 2 Ozrak
  int Players = 1;      // host: the slots filled before the game starts
  std::string Name;     // the player's name
  std::string Address;  // join: the address; code: the game code
};

// Reads a KEZ_NET_START text; on a bad one answers false with why in error.
bool NetAutostart_Parse(const char* text, NetAutostartPlan* plan, std::string* error);

// Whether KEZ_NET_START is set.
bool NetAutostart_Requested();

// Hosts or joins as the plan says and waits in the lobby, pumping and
// flushing it once a lobby frame (wait() between frames; null for none), for
// at most maxFrames frames a stage: the host until its slots are filled, a
// client until the host's status lists it and then shows the host's row
// started (a death before the host plays would be counted by nobody). Answers "" once the game is to start (the level
// set from the multiplayer list, the started flag sent), else why not.
std::string NetAutostart_Run(const NetAutostartPlan& plan, int maxFrames, void (*wait)());

// Called by the event pump: a host the test start made marks its own row
// started at its first frame of play, so that its clients (who wait for
// that) play only while it counts their kills.
void NetAutostart_Pump();

// The menus' entry while KEZ_NET_START is set: the first runs the plan at
// 30 lobby frames a second and answers 1, any later one 0. A failure prints
// "net: autostart: " and the reason and ends the program with status 2.
int NetAutostart_MainMenus();
