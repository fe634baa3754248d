#pragma once
// A test player for network games: with KEZ_NET_AUTOPILOT=duel or face the
// event pump presses the keys a player would. It turns and looks up or
// down toward the nearest player ghost in line of sight (face at its drawn
// chest; duel a metre above its feet, and also walks at it and, once it has
// had every other player's ghost, fires); with none in sight it walks the
// temple run's route (face only once another player has entered); with one
// too near to aim at (players entering together can share a start) it steps
// aside, each DPID its own way; dead, it presses operate to respawn. It logs where
// each life begins ("BOT: playing from X Y Z"), a status line every five
// seconds, and the first time a ghost (for face, its drawn figure) stands
// in sight within 5 degrees of the view's centre, across and up, once the
// level shows unfaded on screen, "BOT: sighted DPID n"; face then takes a
// screenshot.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "win95/fixed.h"

struct DisplayBlock;
struct NetGhostData;

enum class NetAutopilotMode { Off, Duel, Face };

// Reads KEZ_NET_AUTOPILOT (unset or another value: off).
void NetAutopilot_LoadFromEnvironment();
void NetAutopilot_Use(NetAutopilotMode mode);
NetAutopilotMode NetAutopilot_Mode();

// One pump's keys, after the input script's; sets *screenshot when face
// has just sighted a player. Nothing outside a network game's level loop.
void NetAutopilot_Pump(int* screenshot);

// The DPIDs of the players whose ghosts it has sighted, in sighting order.
const std::vector<int>& NetAutopilot_Sighted();
// The DPIDs of the players whose ghosts it has seen in line of sight at
// any angle, in order.
const std::vector<int>& NetAutopilot_Seen();
// The DPIDs of the players whose ghosts or corpse ghosts stood in the level
// while it played, in order.
const std::vector<int>& NetAutopilot_Ghosts();

// A player ghost the autopilot might aim at: its owner's DPID and its
// squared distance from the view.
struct NetAutopilotCandidate {
  int Owner;
  int64_t Distance2;
};
// Of candidates (in the order the level holds them), the index of the
// nearest whose line of sight is clear (the first of equals), -1 for none;
// appends to seen, in candidates' order, each owner not in it whose line is
// clear. clear(i) is asked at most once a candidate: of the nearest ones up
// to the first clear, and of those whose owners are not yet seen.
int NetAutopilot_NearestClear(const std::vector<NetAutopilotCandidate>& candidates,
                              const std::function<bool(size_t)>& clear, std::vector<int>& seen);

// The key-table slots (-1 none) held to step out of a crowd: one of eight
// directions by DPID, so eight players on one start go eight ways.
void NetAutopilot_StepAsideSlots(int dpid, int slots[2]);

// Where a ghost's figure is drawn: its model's chest (else its root) as
// last positioned, moved along with the ghost since; the model's root need
// not stand at the ghost's feet. False before the model was first
// positioned.
bool NetAutopilot_DrawnAimPoint(const DisplayBlock* ghost, Vector* out);

// Whether a ghost stands for a player: its player ghost, or the corpse that
// ghost became. The corpse counts because the messages waiting when play
// begins are applied in one pump, which can make a player's ghost and kill
// it before the autopilot first looks.
bool NetAutopilot_ShowsAPlayer(const NetGhostData& g);

// Whether every player in the eight slots (DPID 0 empty) but the local one
// is among those met. A ghost is only made of a living player, so one
// killed before a slow loader entered would never be met there: duel holds
// its fire until this holds, and everyone meets everyone before anyone dies.
bool NetAutopilot_MetEveryone(int localDpid, const int slotDpids[8], const std::vector<int>& met);

// The signed angle in degrees, right positive, from the view's forward
// axis to a point given in view space (x right, z forward).
double NetAutopilot_ViewAngle(int x, int z);
// The signed angle in degrees, up positive, from the view's level through
// its axis to a point given in view space (y down).
double NetAutopilot_ViewElevation(int x, int y, int z);
