/*
 * Applies the rules of the network game types: which characters are free, what a kill scores, who
 * may respawn and where, and who is hunted or spectated. Nearly everything works on the slots and
 * settings in NetGame, where a slot with DPID 0 is empty and State 2 is the state in which kills
 * count. A recorded kill updates tallies and scores, queues messages for the other machines and
 * may pass on the hunted role. Restarts leave a seed in StartPositionSeed, which the next choice
 * of start position consumes. Character counts are valid only after
 * Multiplayer_ComputeFreeCharacters has run.
 */
#include "net/gametypes.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/view.h"
#include "frontend/texts.h"
#include "kez/PVisible.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/input_requests.h"
#include "kez/los.h"
#include "kez/mission.h"
#include "kez/player.h"
#include "kez/player_damage.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "kez/win95/objsetup.h"
#include "net/ghosts.h"
#include "net/mp_display.h"
#include "net/netmsg.h"
#include "net/netmsg_block.h"
#include "net/session_facade.h"
#include "npc/bh_gener.h"
#include "platform/frametimer.h"
#include "platform/window.h"
#include "win95/random.h"

// Goes to 1 together with SpectatedDPID; Multiplayer_StopSpectating resets both.
int SpectatorView = 0;
DPID SpectatedDPID = DPID_None;
int32_t FreeCharacters[12];
// Time left to answer the prompt in Multiplayer_UpdateOzrakChoice; it runs down while
// OzrakChoiceCountdown is negative.
Fixed OzrakPromptTimer = 0;

namespace {

// The frame of the last spectate request: one step per key press.
int LastSpectateFrame = INT_MIN;

bool Occupied(const NetPlayerSlot& slot) { return slot.DPID != 0; }
bool Alive(const NetPlayerSlot& slot) { return slot.DPID != 0 && (slot.Flags & NetSlot_Alive); }

// The species the hunted player plays: the Vorrak in game type 3, the Ozrak
// in 5; -1 in the other types.
int HuntedSpecies() { return NetGame.GameType == 3 ? 1 : NetGame.GameType == 5 ? 2 : -1; }

// The start list of a species: the level keeps them marine, Ozrak, Vorrak.
const NetworkStartTable& StartListOf(int species) {
  // Static, because a reference to it is returned. Its zero count makes callers skip placement for
  // an unknown species.
  static const NetworkStartTable none = {0, nullptr};
  switch (species) {
    case 0: return NetworkStartTables[0];
    case 1: return NetworkStartTables[2];
    case 2: return NetworkStartTables[1];
    default: return none;
  }
}

int StartCount(const NetworkStartTable& table) { return table.Positions ? std::max(table.Count, 0) : 0; }

// The character a menu choice 0..10 stands for, as an index of
// FreeCharacters; -1 for a choice outside the range.
int FreeIndexOfChoice(int choice) {
  if (choice == 0) return FreeCharacter_Subtype0;
  if (choice == 1) return FreeCharacter_Vorrak;
  if (choice == 2) return FreeCharacter_Ozrak;
  // Choice 3 is subtype 1 and choice 10 is subtype 8; subtype 0 is choice 0 above.
  if (choice >= 3 && choice <= 10) return FreeCharacter_Subtype0 + choice - 2;
  return -1;
}

void SetProtection() {
  if (PlayerStatusPtr) PlayerStatusPtr->SpawnProtection = NetGame.InvulnerableTime * ONE_FIXED;
}

// The caller must have checked player and its DynPtr; neither is tested here.
void PlaceAt(StrategyBlock* player, const NetworkStartPosition& start) {
  DynBlock* d = player->DynPtr;
  // Previous and current state are made equal, so the jump does not look like movement from the
  // old place.
  d->Position = d->PrevPosition = start.Position;
  d->Angles = d->PrevAngles = start.Orientation;
  Matrix_FromEuler(&d->Angles, &d->Orientation);
  d->PrevOrientation = d->Orientation;
  if (DisplayBlock* db = player->DisplayPtr) {
    db->Position = start.Position;
    db->Orientation = d->Orientation;
  }
  if (Global_VDB_Ptr) Global_VDB_Ptr->ViewPosition = start.Position;
  Module* module = Module_FindContaining(&d->Position, nullptr);
  player->containingModule = module;
  ViewerModule = module;
  UpdateModuleVisibility();
  ObjectVisibility_UpdateAll();
}

// How far a start is from the nearest other living player.
int32_t Clearance(const Vector& at) {
  // With no other living player this stays at the maximum, so the first start tried is accepted.
  int32_t nearest = INT32_MAX;
  for (const NetPlayerSlot& slot : NetGame.Slots) {
    if (!Alive(slot) || slot.DPID == LocalDPID) continue;
    Vector d;
    Vector_Sub(&at, &slot.LastPosition, &d);
    nearest = std::min(nearest, Vector_ApproxLength(&d));
  }
  return nearest;
}

// A score cell for every slot that changed, and the last marine named.
void RewardSurvivingMarines(int victimSlot) {
  int count = 0, last = -1;
  for (int i = 0; i < NetMaxPlayers; ++i) {
    NetPlayerSlot& slot = NetGame.Slots[i];
    if (i == victimSlot || !Occupied(slot) || slot.Species != 0) continue;
    slot.Score += 1;
    NetMsg_AddScoreCell(i, victimSlot);
    ++count;
    last = i;
  }
  // Exactly one marine besides the victim is left, so last names that player.
  if (count == 1) {
    NetMsg_AddLastMarine(NetGame.Slots[last].DPID);
    Multiplayer_AnnounceLastMarine(NetGame.Slots[last].DPID);
  }
}

// Tests occupancy, not life, so a dead marine still in the game counts.
bool OtherMarineThan(int slotIndex) {
  for (int i = 0; i < NetMaxPlayers; ++i)
    if (i != slotIndex && Occupied(NetGame.Slots[i]) && NetGame.Slots[i].Species == 0) return true;
  return false;
}

// Sums are made in 64 bits and pinned to the 32-bit range here, so a score sticks at the limit
// instead of wrapping.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// Applies the game type's rules to the limits, takes off the characters others are using, and
// answers how many are free in total.
int Multiplayer_ComputeFreeCharacters(int excludeOthers) {
  NetGameState& g = NetGame;
  // Points into NetGame, so the changes below outlast the call.
  int32_t* limit = g.CharacterLimit;  // Vorrak, Ozrak, marines, subtypes 0..8
  const int32_t allowed[7] = {g.AllowWeapon[0], g.AllowWeapon[1], g.AllowWeapon[2], g.AllowWeapon[3],
                              g.AllowWeapon[4], g.AllowWeaponMore[0], g.AllowWeaponMore[1]};
  // Subtypes 2 to 8 depend on one weapon option each. If AllowWeapon[0] is 0, subtype 2 loses its
  // places through limit[5].
  for (int subtype = 2; subtype <= 8; ++subtype)
    if (!allowed[subtype - 2]) limit[3 + subtype] = 0;
  switch (g.GameType) {
    case 2: limit[0] = 0; limit[1] = 1; break;
    case 3: limit[0] = 1; break;
    case 4: limit[1] = 0; break;
    case 5: limit[1] = 1; break;
    default: break;
  }
  // Comes after the game type rules because it overrides them: eight of everything but no Ozrak.
  if (g.SkirmishMode) {
    for (int i = 0; i < 12; ++i) limit[i] = 8;
    limit[1] = 0;
  }
  int32_t left[12];
  std::memcpy(left, limit, sizeof left);
  if (excludeOthers && Kez.NetworkMode != 0) {
    for (const NetPlayerSlot& slot : g.Slots) {
      // The local player's own character is not counted as taken, so it can be kept.
      if (!Occupied(slot) || slot.DPID == LocalDPID) continue;
      if (slot.Species == 2) {
        --left[1];
      } else if (slot.Species == 1) {
        --left[0];
      } else {
        // A marine uses up two places, one of the marine total and one of the subtype.
        --left[2];
        if (slot.CharacterSubtype >= 0 && slot.CharacterSubtype <= 8) --left[3 + slot.CharacterSubtype];
      }
    }
  }
  // More players than a lowered limit allows would leave a negative count.
  for (int32_t& n : left) n = std::max(n, 0);
  FreeCharacters[FreeCharacter_Vorrak] = left[0];
  FreeCharacters[FreeCharacter_Ozrak] = left[1];
  int64_t subtypes = 0;
  for (int s = 0; s <= 8; ++s) {
    // A subtype cannot offer more than the marine total: with 8 places for the subtype but 1
    // marine left, 1 is free.
    FreeCharacters[FreeCharacter_Subtype0 + s] = std::min(left[3 + s], left[2]);
    subtypes += FreeCharacters[FreeCharacter_Subtype0 + s];
  }
  // The total is capped the other way too: 5 marine places with subtypes adding up to 2 give 2.
  FreeCharacters[FreeCharacter_Marines] = int32_t(std::min<int64_t>(left[2], subtypes));
  return FreeCharacters[FreeCharacter_Marines] + FreeCharacters[FreeCharacter_Vorrak] +
         FreeCharacters[FreeCharacter_Ozrak];
}

// Moves a menu choice on to a character that is still free, wrapping between 10 and 0, and falls
// back to 0 when the search finds none.
void Multiplayer_CycleCharacterChoice(int32_t* choice, int forward) {
  if (!choice) return;
  // Without a network game no counts are needed: the hunted types force their species and the
  // others leave the choice alone.
  if (Kez.NetworkMode == 0) {
    if (NetGame.GameType == 2 || NetGame.GameType == 5) *choice = 2;
    if (NetGame.GameType == 3) *choice = 1;
    return;
  }
  Multiplayer_ComputeFreeCharacters(1);
  for (int step = 0; step < 9; ++step) {
    const int index = FreeIndexOfChoice(*choice);
    // Tested before stepping, so a choice that is still free stays put.
    if (index >= 0 && FreeCharacters[index] > 0) return;
    *choice = forward ? (*choice >= 10 || *choice < 0 ? 0 : *choice + 1) : (*choice <= 0 || *choice > 10 ? 10 : *choice - 1);
  }
  *choice = 0;
}

// Works from the species stored in the slots; Multiplayer_RecordKill sets those for the duration
// of the call.
int Multiplayer_KillScore(int victimSlot, int killerSlot) {
  const NetGameState& g = NetGame;
  if (victimSlot < 0 || victimSlot >= NetMaxPlayers || killerSlot < 0 || killerSlot >= NetMaxPlayers) return 0;
  const NetPlayerSlot& victim = g.Slots[victimSlot];
  const NetPlayerSlot& killer = g.Slots[killerSlot];
  if (victimSlot == killerSlot) return -g.BaseKillValue;
  // In the hunted types a kill scores only for a killer of the hunted species.
  if (g.GameType == 3 && killer.Species != 1) return 0;
  if (g.GameType == 5 && killer.Species != 2) return 0;
  if (g.GameType == 1 && killer.Species == victim.Species) return -g.BaseKillValue;
  int32_t value = g.BaseKillValue;
  if (g.UseSpeciesKillValues) value = victim.Species >= 0 && victim.Species <= 2 ? g.SpeciesKillValue[victim.Species] : 0;
  if (!g.ScaleKillsByRatio || value <= 0) return value;
  int players = 0;
  for (const NetPlayerSlot& slot : g.Slots) players += Occupied(slot);
  // With fewer than three players the ratio is not applied.
  if (players < 3) return value;
  // The added 500 and the floor of 500 keep both divisors positive and soften the ratio while
  // scores are low.
  const int64_t scored = std::max<int64_t>(int64_t(victim.Score) + 500, 500);
  const int64_t given = std::max<int64_t>(int64_t(victim.ScoreAgainst) + 500, 500);
  // The factor is a ratio of two Fixed values; multiplying the value before
  // dividing keeps a factor such as 19/100 from losing its last unit.
  int64_t numerator, denominator;
  if (given < scored) {
    // A victim who scores more than he gives away is worth more, up to nearly ten times. With 2000
    // against 500, w is 4.0, the factor is 40/13 and a value of 100 becomes 307.
    const int64_t w = scored * ONE_FIXED / given;
    numerator = 10 * w;
    denominator = w + 9 * ONE_FIXED;
    if (numerator < denominator) numerator = denominator;
  } else {
    // The mirror case, falling towards a tenth: 500 against 2000 gives 13/40, so 100 becomes 32.
    const int64_t w = given * ONE_FIXED / scored;
    numerator = w + 9 * ONE_FIXED;
    denominator = 10 * w;
    if (numerator > denominator) numerator = denominator;
  }
  // At least 1, since Multiplayer_RecordKill treats a score below 1 as a penalty.
  return std::max(Clamp32(int64_t(value) * numerator / denominator), 1);
}

// Books one death: tallies first, then the score by game type, then the score message, and last
// the hand-over of the hunted role. Ignored outside State 2 or when the victim has no slot.
void Multiplayer_RecordKill(DPID victim, DPID killer, int victimSpecies, int killerSpecies) {
  NetGameState& g = NetGame;
  if (g.State != 2) return;
  const int vs = Multiplayer_FindSlotById(victim);
  if (vs < 0) return;
  int ks;
  // Deaths without another player as killer are booked on the victim's own slot; a killer species
  // of 3 or more means no player caused it.
  if (killer == DPID_None || killer == victim || killerSpecies >= 3) {
    ks = vs;
    AiLimit_NotePlayerKilled();
  } else {
    ks = Multiplayer_FindSlotById(killer);
    if (ks < 0) return;
  }
  NetPlayerSlot& v = g.Slots[vs];
  NetPlayerSlot& k = g.Slots[ks];
  // Exactly one of the two tallies rises per death, and Multiplayer_LivesLeft adds both up.
  if (killerSpecies < 3)
    k.KillsOfSlot[vs] += 1;
  else
    v.OtherDeaths += 1;
  if (victimSpecies >= 0 && victimSpecies <= 2) g.TeamLivesLost[victimSpecies] += 1;
  switch (g.GameType) {
    case 0: case 1: case 3: case 5: {
      // Multiplayer_KillScore reads species from the slots, so the species passed in stand there
      // for the call and the kept ones return afterwards.
      const int32_t keptVictim = v.Species, keptKiller = k.Species;
      v.Species = victimSpecies;
      k.Species = killerSpecies;
      const int score = Multiplayer_KillScore(vs, ks);
      v.Species = keptVictim;
      k.Species = keptKiller;
      k.Score = Clamp32(int64_t(k.Score) + score);
      // A penalty lowers the killer's own ScoreAgainst, so -100 takes 100 off it; a real score
      // raises the victim's.
      if (score < 1)
        k.ScoreAgainst = Clamp32(int64_t(k.ScoreAgainst) + score);
      else
        v.ScoreAgainst = Clamp32(int64_t(v.ScoreAgainst) + score);
      if (g.GameType == 1) {
        // A death by no player is charged to the victim's own team: there
        // is no team of the cause.
        const int team = killerSpecies < 3 ? killerSpecies : victimSpecies;
        if (team >= 0 && team <= 2) g.TeamScores[team] = Clamp32(int64_t(g.TeamScores[team]) + score);
        NetMsg_AddTeamScores();
      }
      break;
    }
    case 2:
      // A marine earns a point for the Ozrak only as the last marine in the game, and loses one
      // for killing a marine.
      if (killerSpecies == 0 && ks != vs) {
        if (victimSpecies == 2) {
          if (!OtherMarineThan(ks)) k.Score += 1;
        } else if (victimSpecies == 0) {
          k.Score -= 1;
        }
      } else if (victimSpecies == 0) {
        if (killerSpecies == 2 && ks != vs) k.Score += 1;
        RewardSurvivingMarines(vs);
      }
      break;
    default:
      break;
  }
  // Deaths caused by no player use the extra index NetMaxPlayers in place of a killer slot.
  if (killerSpecies < 3)
    NetMsg_AddScoreCell(ks, vs);
  else
    NetMsg_AddScoreCell(NetMaxPlayers, vs);
  const int hunted = HuntedSpecies();
  // The role moves on only if the dead player was its single holder: to the killer, or without one
  // to the next occupied slot.
  if (hunted >= 0 && victimSpecies == hunted && Multiplayer_CountSpecies(hunted) == 1) {
    DPID next = DPID_None;
    if (ks == vs) {
      // Starts behind the victim and wraps, so the victim is not picked: after slot 2 come 3, 4
      // and so on, then 0 and 1.
      for (int step = 1; step < NetMaxPlayers; ++step) {
        const NetPlayerSlot& slot = g.Slots[(vs + step) % NetMaxPlayers];
        if (Occupied(slot)) {
          next = slot.DPID;
          break;
        }
      }
    } else {
      next = k.DPID;
    }
    if (next != DPID_None) {
      // The message informs the other machines; the call below makes the same change here.
      NetMsg_AddHuntedTakeOver(next);
      Multiplayer_TakeOverSpecies(next);
    }
  }
}

// A living player already occupies a life, so lives in use are deaths plus those alive. With a
// limit of 10, 4 deaths and 3 alive, 3 are left.
int Multiplayer_LivesLeft() {
  const NetGameState& g = NetGame;
  int64_t used = 0;
  if (g.SharedTeamLives) {
    if (g.GameType == 1) {
      const int species = std::clamp(Kez.PlayerSpecies, 0, 2);
      used = g.TeamLivesLost[species];
      for (const NetPlayerSlot& slot : g.Slots) used += Alive(slot) && slot.Species == species;
    } else {
      used = int64_t(g.TeamLivesLost[0]) + g.TeamLivesLost[1] + g.TeamLivesLost[2];
      for (const NetPlayerSlot& slot : g.Slots) used += Alive(slot);
    }
  } else {
    const int local = Multiplayer_FindSlotById(LocalDPID);
    if (local >= 0) {
      used = (g.Slots[local].Flags & NetSlot_Alive) ? 1 : 0;
      // The local player's deaths are spread over the killers' slots, including his own slot for
      // suicides.
      for (const NetPlayerSlot& slot : g.Slots) used += slot.KillsOfSlot[local];
      used += g.Slots[local].OtherDeaths;
    }
  }
  return int(std::max<int64_t>(g.LivesLimit - used, 0));
}

// A limit of 0 means unlimited lives, and types 2, 3 and 5 ignore the limit.
int Multiplayer_CanRespawn() {
  const int type = NetGame.GameType;
  if (NetGame.LivesLimit == 0 || type == 2 || type == 3 || type == 5) return 1;
  return Multiplayer_LivesLeft() > 0 ? 1 : 0;
}

int64_t Multiplayer_NpcScore(const NetPlayerSlot& slot) {
  int64_t sum = 0;
  for (int i = 0; i < 3; ++i) sum += int64_t(slot.NpcKills[i]) * NetGame.NpcKillValue[i];
  return sum;
}

// Type 4 is scored from NPC kills; the other types use the running score. Without a local slot the
// answer is 0.
int Multiplayer_LocalScore() {
  const int local = Multiplayer_FindSlotById(LocalDPID);
  if (local < 0) return 0;
  const NetPlayerSlot& slot = NetGame.Slots[local];
  return NetGame.GameType == 4 ? Clamp32(Multiplayer_NpcScore(slot)) : slot.Score;
}

// Picks what a dead hunted player comes back as. Other players, and the other game types, keep
// their settings.
void Multiplayer_ChooseRespawnCharacter() {
  NetGameState& g = NetGame;
  const int hunted = HuntedSpecies();
  if (hunted < 0 || Kez.PlayerSpecies != hunted) return;
  // The sole hunted player swaps with the killer, matching the hand-over in
  // Multiplayer_RecordKill.
  if (LastAttackerDPID != DPID_None && LastAttackerDPID != LocalDPID && Multiplayer_CountSpecies(hunted) == 1) {
    const int killer = Multiplayer_FindSlotById(LastAttackerDPID);
    if (killer >= 0) {
      g.NextSpecies = g.Slots[killer].Species;
      g.CharacterSubtype = g.Slots[killer].CharacterSubtype;
      return;
    }
    LastAttackerDPID = DPID_None;
  }
  const int huntedIndex = hunted == 1 ? FreeCharacter_Vorrak : FreeCharacter_Ozrak;
  Multiplayer_ComputeFreeCharacters(1);
  int c = FreeCharacters[huntedIndex] + FreeCharacters[FreeCharacter_Marines];
  if (c == 0) {
    // If the others have used up every place, the draw is made from the plain limits instead.
    Multiplayer_ComputeFreeCharacters(0);
    c = FreeCharacters[huntedIndex] + FreeCharacters[FreeCharacter_Marines];
  }
  g.NextSpecies = 0;
  g.CharacterSubtype = 0;
  if (c <= 0) return;
  // Weighted by free places: 7 marines and 1 hunted give draws 0 to 7, and just 7 keeps the hunted
  // species. The unsigned cast keeps the remainder from going negative.
  if (int(uint32_t(Random_Next()) % uint32_t(c)) >= FreeCharacters[FreeCharacter_Marines]) {
    g.NextSpecies = hunted;
    return;
  }
  int weights = 0;
  for (int s = 0; s <= 8; ++s) weights += FreeCharacters[FreeCharacter_Subtype0 + s];
  if (weights <= 0) return;
  // A second weighted draw. With weights 2, 0 and 3, picks 0 and 1 give subtype 0, and 2 to 4 give
  // subtype 2.
  int pick = int(uint32_t(Random_Next()) % uint32_t(weights));
  for (int s = 0; s <= 8; ++s) {
    pick -= FreeCharacters[FreeCharacter_Subtype0 + s];
    if (pick < 0) {
      g.CharacterSubtype = s;
      return;
    }
  }
}

// Finds a new Ozrak when one side is missing. OzrakChoiceCountdown holds the stage: 0 is idle,
// negative means the prompt is showing, positive is the count before the change.
void Multiplayer_UpdateOzrakChoice() {
  NetGameState& g = NetGame;
  if (g.HuntedHoldTimer > 0) {
    g.HuntedHoldTimer -= UnscaledFrameTime;
    return;
  }
  int ozraks = 0, others = 0;
  for (const NetPlayerSlot& slot : g.Slots) {
    if (!Occupied(slot)) continue;
    if (slot.Species == 2)
      ++ozraks;
    else
      ++others;
  }
  if (ozraks + others < 2) return;
  // Both sides are present, so a choice still under way is dropped.
  if (ozraks > 0 && others > 0) {
    g.OzrakChoiceCountdown = 0;
    return;
  }
  int candidate = -1;
  // Turns go upwards through the slots without wrapping; an OzrakTurnSlot of -1 starts at slot 0.
  for (int i = std::max(g.OzrakTurnSlot + 1, 0); i < NetMaxPlayers; ++i)
    if (Occupied(g.Slots[i])) {
      candidate = i;
      break;
    }
  // No occupied slot is left to take a turn, which ends the game.
  if (candidate < 0) {
    Multiplayer_EndGame();
    g.State = 8;
    return;
  }
  const DPID id = g.Slots[candidate].DPID;
  if (g.OzrakChoiceCountdown == 0) {
    Mission_ShowMessage(697);
    Mission_ShowMessage(699);
    NetMsg_AddCountdown(255);
    g.OzrakChoiceCountdown = -1;
    OzrakPromptTimer = 6 * ONE_FIXED;
    return;
  }
  if (g.OzrakChoiceCountdown < 0) {
    OzrakPromptTimer -= UnscaledFrameTime;
    if (PlayerStatusPtr && (PlayerStatusPtr->Requests & Request_Operate)) {
      NetMsg_AddChosenPlayer(id);
      Multiplayer_AnnounceChosenPlayer(id);
      g.OzrakChoiceCountdown = 4 * ONE_FIXED;
    } else if (OzrakPromptTimer <= 0) {
      // Nobody answered in time; going back to 0 shows the prompt again on the next call.
      g.OzrakChoiceCountdown = 0;
    }
    return;
  }
  // Rounded up to whole units, so a number goes out only when it changes: 4.0 to 3.9 still reads
  // 4, and reaching 3.0 sends 3.
  const int before = (g.OzrakChoiceCountdown + ONE_FIXED - 1) / ONE_FIXED;
  g.OzrakChoiceCountdown -= UnscaledFrameTime;
  const int after = g.OzrakChoiceCountdown > 0 ? (g.OzrakChoiceCountdown + ONE_FIXED - 1) / ONE_FIXED : 0;
  if (after < before) {
    NetMsg_AddCountdown(after);
    Multiplayer_ShowCountdown(after);
  }
  // A countdown that lands exactly on 0 is over too, rather than
  // starting the prompt again.
  if (g.OzrakChoiceCountdown > 0) return;
  // The same seed goes into the message and the local call, so start positions can be drawn alike
  // on the machines.
  const int32_t seed = Random_Next();
  g.OzrakChoiceCountdown = 0;
  g.OzrakTurnSlot = candidate;
  NetMsg_AddOzrakChosen(id, seed);
  Multiplayer_ChosenBecomesOzrak(id, seed);
  // Holds this function back for a while after the change.
  g.HuntedHoldTimer = 5 * ONE_FIXED;
}

void Multiplayer_ChooseStartPosition(StrategyBlock* player, int /*unused*/) {
  if (StartPositionSeed != 0) {
    const int32_t seed = StartPositionSeed;
    // Cleared before use, so a seed serves for one placement only.
    StartPositionSeed = 0;
    Multiplayer_PlaceAtSeededStart(player, seed);
    return;
  }
  if (!player || !player->DynPtr) return;
  SetProtection();
  const NetworkStartTable& list = StartListOf(Kez.PlayerSpecies);
  const int count = StartCount(list);
  if (count == 0) return;
  const int first = int(uint32_t(Random_Next()) % uint32_t(count));
  int best = first;
  int32_t bestClearance = -1;
  // Scans from a random start and takes the first one more than 20000 from other living players;
  // failing that, the one with the most clearance.
  for (int k = 0; k < count; ++k) {
    const int i = (first + k) % count;
    const int32_t clearance = Clearance(list.Positions[i].Position);
    if (clearance > 20000) {
      best = i;
      break;
    }
    if (clearance > bestClearance) {
      bestClearance = clearance;
      best = i;
    }
  }
  PlaceAt(player, list.Positions[best]);
}

// Repeats the draws for the slots in order, up to the local player's. Machines that share the
// seed, slots and species reach the same result, so nobody needs to send a position.
void Multiplayer_PlaceAtSeededStart(StrategyBlock* player, int32_t seed) {
  if (!player || !player->DynPtr) return;
  SetProtection();
  Random_Seed2(uint32_t(seed));
  // The list is kept beside the index because the same index in another species' list is a
  // different place.
  struct Taken {
    const NetworkStartTable* list;
    int index;
  } taken[NetMaxPlayers];
  int takenCount = 0;
  auto isTaken = [&](const NetworkStartTable* list, int index) {
    for (int t = 0; t < takenCount; ++t)
      if (taken[t].list == list && taken[t].index == index) return true;
    return false;
  };
  for (const NetPlayerSlot& slot : NetGame.Slots) {
    if (!Occupied(slot)) continue;
    const NetworkStartTable& list = StartListOf(slot.Species);
    const int count = StartCount(list);
    if (count == 0) continue;
    const int drawn = int(uint32_t(Random_Next2()) % uint32_t(count));
    // Used when the starts of this list are all taken, so two players then share one.
    int pick = (drawn + 1) % count;
    for (int k = 0; k < count; ++k)
      if (!isTaken(&list, (drawn + k) % count)) {
        pick = (drawn + k) % count;
        break;
      }
    taken[takenCount++] = {&list, pick};
    if (slot.DPID == LocalDPID) {
      PlaceAt(player, list.Positions[pick]);
      return;
    }
  }
}

void Multiplayer_Shutdown() {
  // Read first, because the flag is cleared below and a skirmish skips the DirectPlay calls.
  const bool skirmish = NetGame.SkirmishMode != 0;
  if (!skirmish) DpExtUnInit();
  Multiplayer_ResetSlot(LocalDPID);
  if (!skirmish) DirectPlay_Disconnect();
  Kez.StateFlags &= uint8_t(~NetworkGameHasNpcs);
  Kez.NetworkMode = 0;
  NetGame.SkirmishMode = 0;
  Multiplayer_StopSpectating();
  TimeScale = ONE_FIXED;
}

void Multiplayer_SpectateNextPlayer() {
  // Held keys step once: only a call with none in the frame before acts.
  const bool held = LastSpectateFrame == FrameCounter || LastSpectateFrame == FrameCounter - 1;
  // Noted even for a held key, so the block lasts as long as the key does: calls in frames 10, 11
  // and 12 act just in 10.
  LastSpectateFrame = FrameCounter;
  if (held) return;
  const int watched = Multiplayer_FindSlotById(SpectatedDPID);
  // Begins behind the watched player and comes round to him last, so a sole survivor stays in
  // view.
  const int from = watched < 0 ? 0 : watched + 1;
  for (int k = 0; k < NetMaxPlayers; ++k) {
    const NetPlayerSlot& slot = NetGame.Slots[(from + k) % NetMaxPlayers];
    if (!Alive(slot)) continue;
    SpectatedDPID = slot.DPID;
    SpectatorView = 1;
    if (StrategyBlock* player = Dynamics_PlayerObject(); player && player->DynPtr) {
      // The player's own body is left without gravity or motion while the view is elsewhere;
      // Multiplayer_StopSpectating turns gravity back on.
      player->DynPtr->Flags &= ~uint32_t(DynFlag_Gravity);
      player->DynPtr->Velocity = player->DynPtr->Impulse = {};
    }
    return;
  }
  if (SpectatedDPID != DPID_None) Multiplayer_StopSpectating();
}

void Multiplayer_StopSpectating() {
  SpectatedDPID = DPID_None;
  SpectatorView = 0;
  if (StrategyBlock* player = Dynamics_PlayerObject(); player && player->DynPtr)
    player->DynPtr->Flags |= DynFlag_Gravity;
}

// Announces the name of the visible player nearest the middle of the screen.
void Multiplayer_IdentifyPlayer() {
  ViewDescriptorBlock* vdb = Global_VDB_Ptr;
  if (!vdb) return;
  struct Candidate {
    DisplayBlock* block;
    int64_t distance;
  } candidates[750];
  int count = 0;
  for (int i = 0; i < NumOnScreenBlocks && count < 750; ++i) {
    DisplayBlock* block = OnScreenBlocks[i];
    StrategyBlock* sb = block ? block->Strategy : nullptr;
    if (!sb || sb->BehaviourType != 40 || !sb->DataPtr) continue;
    if (!NetGhost_IsPlayerKind(static_cast<NetGhostData*>(sb->DataPtr)->Kind)) continue;
    Vector p;
    Target_PointOfObjectForAim(block, &p);
    // A depth of at least 1 avoids dividing by zero for a point at or behind the eye.
    const int64_t depth = std::max(p.z, 1);
    const int64_t x = int64_t(p.x) * vdb->ProjectionX / depth, y = int64_t(p.y) * vdb->ProjectionY / depth;
    if (std::abs(x) > ScreenGeometry.Width / 2 || std::abs(y) > ScreenGeometry.Height / 2) continue;
    candidates[count++] = {block, x * x + y * y};
  }
  // Takes the nearest candidate first and tests sight on it alone, so the search stops at the
  // first one seen. A hidden one is overwritten by the last entry.
  while (count > 0) {
    int best = 0;
    for (int i = 1; i < count; ++i)
      if (candidates[i].distance < candidates[best].distance) best = i;
    DisplayBlock* block = candidates[best].block;
    if (Los_PointSeesObject(block, PlayerDisplayBlock, &vdb->ViewPosition)) {
      const int slot = Multiplayer_FindSlotById(static_cast<NetGhostData*>(block->Strategy->DataPtr)->Owner);
      if (slot >= 0) Multiplayer_Announce(Multiplayer_FormatText(Text_Get(696), NetGame.Slots[slot].Name, nullptr));
      return;
    }
    candidates[best] = candidates[--count];
  }
}

// 0 means no seed is waiting, and the start is then chosen by clearance.
int32_t StartPositionSeed = 0;

void Multiplayer_SetDefaultGameSettings() {
  NetGameState& g = NetGame;
  g.ScoreLimit = 1000000;
  g.TimeLimit = 255;
  g.InvulnerableTime = 5;
  // Species values are in the order marine, Vorrak, Ozrak.
  const int32_t speciesValues[3] = {100, 150, 75}, npcValues[3] = {75, 100, 150};
  for (int i = 0; i < 3; ++i) {
    g.SpeciesKillValue[i] = speciesValues[i];
    g.NpcKillValue[i] = npcValues[i];
  }
  g.BaseKillValue = 100;
  g.ScaleKillsByRatio = 1;
  g.UseSpeciesKillValues = 1;
  // Multiplayer_ComputeFreeCharacters lowers these in place, so this also undoes what an earlier
  // game type cut.
  for (int32_t& limit : g.CharacterLimit) limit = 8;
  for (int32_t& allow : g.AllowWeapon) allow = 1;
  for (int32_t& option : g.LevelOptions) option = 1;
  for (int32_t& allow : g.AllowWeaponMore) allow = 1;
  g.LivesLimit = 0;
  g.SharedTeamLives = 0;
  g.PickupRespawnScoreStep = 0;
  g.PickupRespawnTime = 40;
  g.GameSpeed = 3;
  g.LightingOption = 0;
  g.NoTeamDamage = 0;
  g.FallingDamage = 1;
  g.PistolInfiniteAmmo = 1;
  g.AllowPistols = 1;
}

// Counts dead players too, as long as their slot is occupied.
int Multiplayer_CountSpecies(int species) {
  int n = 0;
  for (const NetPlayerSlot& slot : NetGame.Slots)
    if (slot.DPID != 0 && slot.Species == species) ++n;
  return n;
}


void Multiplayer_TakeOverSpecies(DPID id) {
  if (NetGame.State != 2) return;
  if (id == LocalDPID) {
    if (NetGame.GameType == 3) Player_BecomeVorrak();
    if (NetGame.GameType == 5) Player_BecomeOzrak();
  }
  // Set on any machine that handles the change, not just that of the player taking over.
  NetGame.HuntedHoldTimer = 5 * ONE_FIXED;
}


void Multiplayer_ChosenBecomesOzrak(DPID id, int32_t seed) {
  if (NetGame.State != 2) return;
  if (id == LocalDPID)
    Player_BecomeOzrak();
  else
    Player_BecomeMarine();
  // Kept for the restart requested below, when Multiplayer_ChooseStartPosition uses it.
  StartPositionSeed = seed;
  for (NetPlayerSlot& slot : NetGame.Slots) slot.Species = slot.DPID == id ? 2 : 0;
  Kez.StateFlags |= RestartRequested;
  Mission_ShowMessage(700);
}

void Multiplayer_StartNewRound(int32_t seed) {
  // A round may follow a running game or one that has ended.
  if (NetGame.State != 2 && NetGame.State != 8) return;
  for (NetPlayerSlot& slot : NetGame.Slots) {
    std::memset(slot.KillsOfSlot, 0, sizeof slot.KillsOfSlot);
    std::memset(slot.NpcKills, 0, sizeof slot.NpcKills);
    slot.OtherDeaths = slot.Score = slot.ScoreAgainst = 0;
    slot.Started = 0;
    slot.Flags |= NetSlot_Alive | NetSlot_MayRespawn;
  }
  Kez.StateFlags |= RestartRequested;
  std::memset(NetGame.TeamScores, 0, sizeof NetGame.TeamScores);
  std::memset(NetGame.TeamLivesLost, 0, sizeof NetGame.TeamLivesLost);
  NetGame.OzrakChoiceCountdown = 0;
  NetGame.HuntedHoldTimer = 0;
  NetGame.ElapsedTime = 0;
  NetGame.PickupRespawnScoreMark = 0;
  NetGame.OzrakTurnSlot = -1;
  // With nobody left as Ozrak, Multiplayer_UpdateOzrakChoice begins a new choice.
  if (NetGame.GameType == 2) {
    Player_BecomeMarine();
    for (NetPlayerSlot& slot : NetGame.Slots) slot.Species = 0;
  }
  Multiplayer_StopSpectating();
  NetGame.State = 2;
  // A seed of 0 would read as no seed, so it becomes 1.
  StartPositionSeed = seed != 0 ? seed : 1;
}

void Multiplayer_EndGame() {
  NetGame.State = 8;
  NetBlocks_Empty();
  // Sent five times with a flush after each, so one arriving copy is enough.
  for (int i = 0; i < 5; ++i) {
    NetMsg_AddFinalScores();
    Multiplayer_FlushOutgoing();
  }
  NetGame.HuntedHoldTimer = 3 * ONE_FIXED;
}

// Empties the pending blocks first, so the leaving message goes out without them, and repeats it
// as Multiplayer_EndGame does.
void Multiplayer_SendLeaving() {
  NetBlocks_Empty();
  for (int i = 0; i < 5; ++i) {
    NetMsg_AddLeaving();
    Multiplayer_FlushOutgoing();
  }
}


StrategyBlock* Multiplayer_FindObjectByName(const StrategyBlockName* name) {
  if (!name) return nullptr;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    const int type = sb->BehaviourType;
    // Names are compared over their full fixed size, so bytes after a terminator must match too.
    if ((type == 16 || type == 18 || type == 39 || type == 60) &&
        std::memcmp(sb->Name.bytes, name->bytes, sizeof name->bytes) == 0)
      return sb;
  }
  return nullptr;
}

// An id of -1 stands for the local player. Other ids are matched only among the behaviour types
// listed, and null means no such object.
StrategyBlock* Multiplayer_FindLocalObjectById(int32_t id) {
  if (id == -1) return Dynamics_PlayerObject();
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    switch (sb->BehaviourType) {
      case 4: case 19: case 27: case 29: case 31: case 32: case 33: case 34: case 35: case 39: case 41: case 42:
      case 43: case 44: case 47: case 48: case 57: case 70:
        if (NetMsg_ObjectId(sb) == id) return sb;
        break;
      default:
        break;
    }
  }
  return nullptr;
}

