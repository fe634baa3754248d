#include "platform/net_autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "engine/dblocks.h"
#include "engine/view.h"
#include "frontend/console.h"
#include "frontend/menus.h"
#include "kez/gameflow.h"
#include "kez/hmodel.h"
#include "kez/hud.h"
#include "kez/input_requests.h"
#include "kez/los.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "net/ghosts.h"
#include "net/netmsg.h"
#include "platform/events.h"
#include "platform/input_script.h"
#include "win95/logfile.h"

namespace {

NetAutopilotMode Mode = NetAutopilotMode::Off;
std::vector<int> Sighted;
std::vector<int> Seen;
std::vector<int> Met;
// Keys held on the last pump, let up on the next unless held again.
std::vector<int> HeldKeys;
// The route's own frame: it runs only while nobody is in sight.
int RouteFrame;
int DeadFrames;
// Whether this life's start has been logged.
bool StartLogged;
// Frames in play, for the status line every five seconds.
int PlayFrames;

// The species' key-table slots the autopilot uses.
enum {
  SlotForward = 0,
  SlotBackward = 1,
  SlotTurnLeft = 2,
  SlotTurnRight = 3,
  SlotStrafeLeft = 5,
  SlotStrafeRight = 6,
  SlotLookUp = 7,
  SlotLookDown = 8,
  SlotCentreView = 9,
  SlotOperate = 13,
  SlotFire = 14
};

// Players that entered together may stand on one start: a ghost this near
// across the floor cannot be aimed at (the bearing to it is noise) nor hit
// from inside it.
constexpr int64_t CrowdedDistance = 400;
// A duel closes to this distance.
constexpr int64_t DuelDistance = 2000;

int KeyOf(int slot) {
  const int species = Kez.PlayerSpecies >= 0 && Kez.PlayerSpecies < 3 ? Kez.PlayerSpecies : 0;
  return KeyTables[species][0][slot];
}

void Hold(int slot) {
  const int key = KeyOf(slot);
  if (key < 0 || key >= 255) return;  // 255: no key
  Platform_PressKey(key);
  HeldKeys.push_back(key);
}

// The temple run's route from the start (turns and walks), a slot held over
// frames [from, to) of a 200-frame cycle.
struct RouteStep {
  int From, To, Slot;
};
constexpr RouteStep Route[] = {
    {9, 22, SlotTurnRight}, {26, 31, SlotForward},   {51, 55, SlotTurnRight}, {56, 68, SlotForward},
    {80, 97, SlotTurnLeft}, {106, 107, SlotOperate}, {110, 127, SlotTurnRight}, {161, 171, SlotForward},
};
constexpr int RouteFrames = 200;

void WalkRoute() {
  const int f = RouteFrame++ % RouteFrames;
  for (const RouteStep& s : Route)
    if (f >= s.From && f < s.To) Hold(s.Slot);
}

// Stepping out of a crowd: each DPID its own of eight directions, so bots
// standing on one start, facing one way, part.
void StepAside() {
  int slots[2];
  NetAutopilot_StepAsideSlots(LocalDPID, slots);
  for (int slot : slots)
    if (slot >= 0) Hold(slot);
}

struct Sight {
  int Dpid = 0;
  double Angle = 0;
  double Elevation = 0;  // above the view's centre, degrees
  int64_t Distance2 = 0;
  int64_t Across2 = 0;  // squared, across the floor from the player
  bool Drawn = false;   // aimed where its model was drawn (face only)
};

void NoteGhosts() {
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    const StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (!sb || sb->BehaviourType != 40 || !sb->DataPtr) continue;
    const auto* g = static_cast<const NetGhostData*>(sb->DataPtr);
    if (NetAutopilot_ShowsAPlayer(*g) && std::find(Met.begin(), Met.end(), g->Owner) == Met.end())
      Met.push_back(g->Owner);
  }
}

// Whether nothing stands between the view and a point just short of the
// ghost (its placeholder model may have nothing a ray can meet).
bool InSight(const ViewDescriptorBlock* vdb, const DisplayBlock* ghost, const Vector& toward, int64_t d2) {
  const int32_t distance = int32_t(std::sqrt(double(d2)));
  if (distance < 400) return true;
  Vector direction = toward;
  Vector_NormaliseFixed(&direction);
  Vector from = vdb->ViewPosition;
  return Los_ClearTo(&direction, &from, PlayerDisplayBlock, ghost, distance - 300);
}

// The nearest player ghost the view sees, if any.
bool NearestGhostInSight(const ViewDescriptorBlock* vdb, Sight* out) {
  struct Ghost {
    const StrategyBlock* Sb;
    Vector View;  // from the view to the aim point
    bool Drawn;
  };
  static std::vector<Ghost> ghosts;
  static std::vector<NetAutopilotCandidate> candidates;
  ghosts.clear();
  candidates.clear();
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (!sb || sb->BehaviourType != 40 || !sb->DataPtr || !sb->DisplayPtr) continue;
    const auto* g = static_cast<const NetGhostData*>(sb->DataPtr);
    if (!NetGhost_IsPlayerKind(g->Kind) || g->ObjectId != -1) continue;
    const int slot = Multiplayer_FindSlotById(g->Owner);
    if (slot < 0 || !(NetGame.Slots[slot].Flags & NetSlot_Alive)) continue;
    // Face looks at the drawn chest, for its picture. Duel, and face before
    // the model was first drawn, aim a metre above where the ghost stands:
    // the eight-player runs are tuned to it (aimed at the kit figures'
    // drawn chests, nearly every shot hits and a game is over before the
    // last player to enter has met the others).
    Vector view = sb->DisplayPtr->Position;
    const bool drawn = Mode == NetAutopilotMode::Face && NetAutopilot_DrawnAimPoint(sb->DisplayPtr, &view);
    if (!drawn) view.y -= 1000;
    Vector_Sub(&view, &vdb->ViewPosition, &view);
    const int64_t d2 = int64_t(view.x) * view.x + int64_t(view.y) * view.y + int64_t(view.z) * view.z;
    ghosts.push_back({sb, view, drawn});
    candidates.push_back({g->Owner, d2});
  }
  const int best = NetAutopilot_NearestClear(
      candidates,
      [&](size_t i) { return InSight(vdb, ghosts[i].Sb->DisplayPtr, ghosts[i].View, candidates[i].Distance2); }, Seen);
  if (best < 0) return false;
  const Ghost& g = ghosts[best];
  const Vector& feet = PlayerDisplayBlock->Position;
  const Vector& at = g.Sb->DisplayPtr->Position;
  const int64_t ax = int64_t(at.x) - feet.x, az = int64_t(at.z) - feet.z;
  Vector view = g.View;
  Vector_Rotate(&view, &vdb->ViewMatrix);
  *out = {candidates[best].Owner,
          NetAutopilot_ViewAngle(view.x, view.z),
          NetAutopilot_ViewElevation(view.x, view.y, view.z),
          candidates[best].Distance2,
          ax * ax + az * az,
          g.Drawn};
  return true;
}

// What a run's log needs to tell a bot that cannot fight from one that
// finds nobody: where it is, its health, weapon and protection, whether its
// keys reach the game, and whom it aims at.
void LogStatus(const Sight* sight) {
  const Vector& at = PlayerDisplayBlock->Position;
  const StrategyBlock* sb = DisplayBlock_StrategyBlock(PlayerDisplayBlock);
  const PlayerStatus* p = PlayerStatusPtr;
  Log_Printf("BOT: at %d %d %d health %d weapon slot %d protection %d keys %s; %s DPID %d at %.0f degrees, "
             "%.0f up, %.0f away",
             at.x, at.y, at.z, sb ? sb->Damage.Health : -1, p ? p->CurrentSlot : -1, p ? p->SpawnProtection : -1,
             Console_HasFocus() ? "to the console" : Menus_InGameMenuActive() ? "to a menu" : "live",
             sight ? "aiming at" : "nobody in sight", sight ? sight->Dpid : 0, sight ? sight->Angle : 0.0,
             sight ? sight->Elevation : 0.0, sight ? std::sqrt(double(sight->Distance2)) : 0.0);
}

}  // namespace

void NetAutopilot_StepAsideSlots(int dpid, int slots[2]) {
  static constexpr int Ways[8][2] = {{SlotForward, -1},           {SlotBackward, -1},
                                     {SlotStrafeLeft, -1},        {SlotStrafeRight, -1},
                                     {SlotForward, SlotStrafeLeft},  {SlotForward, SlotStrafeRight},
                                     {SlotBackward, SlotStrafeLeft}, {SlotBackward, SlotStrafeRight}};
  const int* way = Ways[((dpid - 1) % 8 + 8) % 8];
  slots[0] = way[0];
  slots[1] = way[1];
}

bool NetAutopilot_DrawnAimPoint(const DisplayBlock* ghost, Vector* out) {
  HModelController* model = ghost->HModel;
  if (!model || !model->SectionRoot || model->FrameStamp < 0) return false;
  const HModelSection* chest = Target_ChestOrRoot(model);
  if (!(chest->Flags & HSectionFlag_PositionValid)) return false;
  // Carried along with the ghost since its model was last positioned.
  *out = {ghost->Position.x + chest->WorldPosition.x - model->LastPosition.x,
          ghost->Position.y + chest->WorldPosition.y - model->LastPosition.y,
          ghost->Position.z + chest->WorldPosition.z - model->LastPosition.z};
  return true;
}

double NetAutopilot_ViewAngle(int x, int z) { return std::atan2(double(x), double(z)) * 180.0 / M_PI; }

double NetAutopilot_ViewElevation(int x, int y, int z) {
  return std::atan2(double(-y), std::hypot(double(x), double(z))) * 180.0 / M_PI;
}

void NetAutopilot_LoadFromEnvironment() {
  const char* s = std::getenv("KEZ_NET_AUTOPILOT");
  NetAutopilot_Use(!s                              ? NetAutopilotMode::Off
                   : std::strcmp(s, "duel") == 0   ? NetAutopilotMode::Duel
                   : std::strcmp(s, "face") == 0   ? NetAutopilotMode::Face
                                                   : NetAutopilotMode::Off);
  if (s && Mode == NetAutopilotMode::Off) Log_Printf("BOT: KEZ_NET_AUTOPILOT \"%s\" is not duel or face; off", s);
}

void NetAutopilot_Use(NetAutopilotMode mode) {
  Mode = mode;
  Sighted.clear();
  Seen.clear();
  Met.clear();
  HeldKeys.clear();
  RouteFrame = DeadFrames = 0;
  StartLogged = false;
  PlayFrames = 0;
}

NetAutopilotMode NetAutopilot_Mode() { return Mode; }

bool NetAutopilot_ShowsAPlayer(const NetGhostData& g) {
  const bool player = NetGhost_IsPlayerKind(g.Kind) && g.ObjectId == -1;
  const bool corpse = g.Kind == GhostKind_Corpse && NetGhost_IsPlayerKind(g.SubKind2);
  return player || corpse;
}

bool NetAutopilot_MetEveryone(int localDpid, const int slotDpids[8], const std::vector<int>& met) {
  for (int i = 0; i < 8; ++i) {
    const int d = slotDpids[i];
    if (d != 0 && d != localDpid && std::find(met.begin(), met.end(), d) == met.end()) return false;
  }
  return true;
}

int NetAutopilot_NearestClear(const std::vector<NetAutopilotCandidate>& candidates,
                              const std::function<bool(size_t)>& clear, std::vector<int>& seen) {
  // Nearest first, the first met of equals first: the first clear one is the
  // answer and those beyond it need no ray for it.
  static std::vector<size_t> order;
  order.resize(candidates.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return candidates[a].Distance2 != candidates[b].Distance2 ? candidates[a].Distance2 < candidates[b].Distance2
                                                              : a < b;
  });
  // Each candidate's answer, once asked: 0 not yet, 1 clear, 2 not.
  static std::vector<uint8_t> known;
  known.assign(candidates.size(), 0);
  auto isClear = [&](size_t i) {
    if (!known[i]) known[i] = clear(i) ? 1 : 2;
    return known[i] == 1;
  };
  int best = -1;
  for (size_t i : order)
    if (isClear(i)) {
      best = int(i);
      break;
    }
  // An owner not yet seen is asked for whether or not it is the nearest.
  for (size_t i = 0; i < candidates.size(); ++i) {
    const int owner = candidates[i].Owner;
    if (std::find(seen.begin(), seen.end(), owner) == seen.end() && isClear(i)) seen.push_back(owner);
  }
  return best;
}

const std::vector<int>& NetAutopilot_Sighted() { return Sighted; }
const std::vector<int>& NetAutopilot_Seen() { return Seen; }
const std::vector<int>& NetAutopilot_Ghosts() { return Met; }

void NetAutopilot_Pump(int* screenshot) {
  if (Mode == NetAutopilotMode::Off) return;
  for (int key : HeldKeys) KeyState[key] = 0;
  HeldKeys.clear();
  if (!Kez.NetworkMode || !(Kez.StateFlags & MainLoopRunning)) return;
  // The loading screen waits for a key before play starts.
  if (NetGame.State == 1) {
    Hold(SlotOperate);
    return;
  }
  const ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  if (NetGame.State != 2 || !PlayerDisplayBlock || !vdb) return;
  NoteGhosts();
  if (!Player_IsAlive()) {
    // Operate pressed every half second until the player is back.
    if (DeadFrames++ % 15 == 14) Hold(SlotOperate);
    StartLogged = false;
    return;
  }
  DeadFrames = 0;
  if (!StartLogged && PlayerDisplayBlock) {
    // Where each life began: players entering together may share a start.
    const Vector& at = PlayerDisplayBlock->Position;
    Log_Printf("BOT: playing from %d %d %d", at.x, at.y, at.z);
    StartLogged = true;
  }
  Sight sight;
  const bool inSight = NearestGhostInSight(vdb, &sight);
  // The picture on screen is the last frame drawn: the loading screen's at
  // the first pump in play, then for two seconds one darkened by the fade
  // from it.
  const bool levelOnScreen = PlayFrames > 0 && EpisodeDescriptionFade == 0;
  if (PlayFrames++ % 150 == 0) LogStatus(inSight ? &sight : nullptr);
  if (!inSight) {
    // Looking level again for the way on.
    if (PlayerStatusPtr && PlayerStatusPtr->ViewPitch != 0) Hold(SlotCentreView);
    // Face waits where it began until another player has entered: alone,
    // the route would take it through the lever's door onto the shrine's
    // floor, which ends the level.
    if (Mode == NetAutopilotMode::Face && Met.empty()) return;
    WalkRoute();
    return;
  }
  if (sight.Across2 < CrowdedDistance * CrowdedDistance) {
    StepAside();
    return;
  }
  if (levelOnScreen && (sight.Drawn || Mode != NetAutopilotMode::Face) && std::fabs(sight.Angle) <= 5.0 && std::fabs(sight.Elevation) <= 5.0 &&
      std::find(Sighted.begin(), Sighted.end(), sight.Dpid) == Sighted.end()) {
    Sighted.push_back(sight.Dpid);
    Log_Printf("BOT: sighted DPID %d", sight.Dpid);
    if (Mode == NetAutopilotMode::Face && screenshot) *screenshot = 1;
  }
  if (sight.Angle > 2.0) Hold(SlotTurnRight);
  if (sight.Angle < -2.0) Hold(SlotTurnLeft);
  if (sight.Elevation > 2.0) Hold(SlotLookUp);
  if (sight.Elevation < -2.0) Hold(SlotLookDown);
  if (Mode == NetAutopilotMode::Duel) {
    if (sight.Distance2 > DuelDistance * DuelDistance) Hold(SlotForward);
    int dpids[8];
    for (int i = 0; i < 8; ++i) dpids[i] = NetGame.Slots[i].DPID;
    if (std::fabs(sight.Angle) <= 10.0 && NetAutopilot_MetEveryone(LocalDPID, dpids, Met)) Hold(SlotFire);
  }
}
