/*
 * Sets the start-up defaults of the game state, does the ordered work of a level start and of one
 * frame, and advances the play clock. Almost all real work is done by other subsystems, called
 * through FLOW, so what matters here is mainly the order of the calls. Kez and the two pending
 * slots are shared globals: a slot number left in either is picked up by Game_Frame at a fixed
 * point of the frame. Game_LevelStart has to run before the frames of a level, since it creates
 * the objects and resets the pools they work on.
 */
#include "kez/gameflow.h"

#include <cstdlib>

#include "engine/dblocks.h"
#include "engine/decals.h"
#include "engine/emit.h"
#include "engine/lights.h"
#include "engine/module.h"
#include "engine/particles.h"
#include "engine/primitives.h"
#include "engine/trails.h"
#include "engine/view.h"
#include "engine/explosions.h"
#include "frontend/cheatmodes.h"
#include "frontend/console.h"
#include "frontend/console_game.h"
#include "frontend/saveslots.h"
#include "frontend/texts.h"
#include "kez/PVisible.h"
#include "npc/bh_ais.h"
#include "kez/bh_debris.h"
#include "kez/bh_dispatch.h"
#include "npc/bh_gener.h"
#include "kez/bh_lift.h"
#include "kez/bh_list.h"
#include "kez/cdtrackselection.h"
#include "kez/damage.h"
#include "kez/dynamics.h"
#include "kez/projectiles.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel_surgery.h"
#include "kez/hud.h"
#include "kez/input_requests.h"
#include "kez/messages.h"
#include "npc/pheromone.h"
#include "kez/player.h"
#include "kez/player_status.h"
#include "kez/savegame.h"
#include "npc/squad.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kez/weapon_state.h"
#include "kez/weapons.h"
#include "kez/weaponsound.h"
#include "kez/win95/leveldecals.h"
#include "kez/win95/lofhandles.h"
#include "net/gametypes.h"
#include "net/ghost_anim.h"
#include "net/netmsg.h"
#include "platform/frametimer.h"
#include "platform/gamepad.h"
#include "platform/movie.h"
#include "platform/sound_openal.h"
#include "platform/window.h"
#include "win95/trig_tables.h"

GameState Kez;
int32_t PendingSaveSlot = -1;
int32_t PendingLoadSlot = -1;
int LiftHandOverPending;

// ---------------------------------------------------------------- services

#define KEZ_FLOW_DEFAULT(ret, name, params) &::name,
// Each row of the service list becomes the address of the global function of the same name. The
// row's signature must match that function, and one of the headers included above must declare it,
// or this does not compile.
static const FlowServices RealFlowServices = {KEZ_FLOW_SERVICES(KEZ_FLOW_DEFAULT)};
#undef KEZ_FLOW_DEFAULT

// A copy, so replacing an entry leaves the real table intact for Flow_ResetServices to copy back.
FlowServices Flow = RealFlowServices;
void (*FlowTraceHook)(const char* event);

// Restores every entry at once but leaves FlowTraceHook alone; a watcher stays until the hook
// itself is cleared.
void Flow_ResetServices() { Flow = RealFlowServices; }

void Flow_Trace(const char* event) {
  if (FlowTraceHook) FlowTraceHook(event);
}

// ------------------------------------------------------------------ start-up

void InitGame() {
  Kez.Difficulty = 1;
  Kez.GameMode = 0;
  Kez.NetworkMode = 0;
  // Only this bit is cleared; the other state flags keep their values.
  Kez.StateFlags &= ~NetworkGameHasNpcs;
  Kez.DefaultVideoMode = 6;
  Kez.Environment = 23;
  Kez.PlayerSpecies = 0;
  Kez.PlayMinutes = 0;
  Kez.PlaySeconds = 0;
  Kez.PlayHours = 0;
  Multiplayer_SetDefaultGameSettings();
  FLOW(Console_RegisterCore)();
  FLOW(GameVariables_Register)();
  FLOW(GameCommands_Register)();
  FLOW(DetailLevels_SetMax)();
}

// --------------------------------------------------------------- level start

static Fixed SpeciesLeanScale() { return Kez.PlayerSpecies == 2 ? 3 * ONE_FIXED : ONE_FIXED; }

void Game_LevelStart() {
  // Nothing set up below may start a sound.
  int soundsEnabled = GameSoundsEnabled;
  // GameSound_Start returns early while this is 0. The earlier value is put back further down, not
  // a plain 1, so sounds that were off before the level start stay off. A return added in between
  // would leave the game silent.
  GameSoundsEnabled = 0;
  FLOW(CdTracks_Reset)();
  FLOW(CreateLevelModuleObjects)();
  FLOW(CreateBehaviourObjects)();
  FLOW(Behaviours_ResolveTargetNames)();
  FLOW(Player_ResetVisionAndView)();
  FLOW(ObjectVisibility_InitAll)();
  FLOW(InitPheromoneSystem)();
  FLOW(InitFarModuleLocs)();
  FLOW(Hive_InitForLevel)();
  FLOW(MarineSquad_InitForLevel)();
  FLOW(Particles_Reset)();
  FLOW(Sfx_InitPool)();
  FLOW(LightElements_Clear)();
  Kez.SelfDestructCountdown = -1;
  LivingFlareCount = 0;
  FLOW(Console_RunConfigFiles)();
  if (FLOW(IsDemoLevel)()) FLOW(MirrorSelf_Setup)();
  FLOW(FloatingProp_CreateForLevel)();
  // Sets the base lean again, which cheat mode 12 overwrites each frame.
  LeanScale = SpeciesLeanScale();
  HudScale = Fixed_Div(ScreenGeometry.Height, 540);
  FLOW(FMV_StopScreenVideos)();
  FLOW(StarField_Init)();
  FLOW(Decals_FindModules)();
  FLOW(LevelStats_Reset)();
  FLOW(MsgHistory_Reset)();
  if (PlayerDisplayBlock && (ActiveCheatMode == 8 || ActiveCheatMode == 9))
    FLOW(LightElement_New)(&PlayerDisplayBlock->Position, 3);
  GameSoundsEnabled = soundsEnabled;
  // The view goes to the player's start before the two visibility updates, so that position is in
  // place when they run.
  if (Global_VDB_Ptr && PlayerDisplayBlock) Global_VDB_Ptr->ViewPosition = PlayerDisplayBlock->Position;
  FLOW(UpdateModuleVisibility)();
  FLOW(ObjectVisibility_UpdateAll)();
}

// ---------------------------------------------------------------- one frame

int32_t CheatMode9Alpha(int32_t elapsedTimeUnits) {
  // The mask repeats the table every 4096 units and also keeps a negative count in range. The
  // square needs 64 bits, as 65536 x 65536 does not fit in 32. A sine of 0 gives 64, 46341 gives
  // 128, and 65536 of either sign gives 192.
  int64_t s = SineTable[elapsedTimeUnits & 4095];
  int64_t squared = s * s / ONE_FIXED;
  return static_cast<int32_t>(64 + squared * 128 / ONE_FIXED);
}

void Game_Frame() {
  FLOW(Input_PollAnalogFrame)();
  FLOW(Console_FrameUpdate)();
  FLOW(UpdatePheromoneSystem)();
  FLOW(CountNpcsPerAIModule)();
  FLOW(Hive_UpdateAndReport)();
  FLOW(MarineSquad_UpdateAndReport)();
  FLOW(Behaviours_RunAll)();
  FLOW(Player_FrameStatus)();
  // Repeated fixed-point rotation lets a matrix drift from true right angles, so the player's is
  // squared up before the dynamics run.
  if (StrategyBlock* player = PlayerDisplayBlock ? PlayerDisplayBlock->Strategy : nullptr)
    if (player->DynPtr) FLOW(Matrix_Orthonormalise)(&player->DynPtr->Orientation);
  if (Kez.NetworkMode != 0) FLOW(Multiplayer_PumpIncomingInGame)();
  // Comes after the behaviours and the incoming messages, so blocks they marked go in this same
  // frame, and before the save, which then finds them gone.
  FLOW(StrategyBlock_RemoveMarked)();
  // At most one of the two a frame, the save first.
  if (PendingSaveSlot != -1)
    FLOW(SaveSlot_Save)();
  else if (PendingLoadSlot != -1)
    FLOW(SaveSlot_Load)();
  FLOW(Dynamics_UpdateAll)();
  // Waits until the dynamics have run. The flag is cleared at the start of the next behaviour
  // pass, so this is its one chance.
  if (LiftHandOverPending) FLOW(Lift_ArriveAfterEnvironmentChange)();
  if (Kez.NetworkMode != 0) FLOW(Multiplayer_FlushOutgoing)();
  FLOW(Player_ClearAbilityBits)();
  if (ViewerModule)
    FLOW(SoundBackend_SetEnvironment)(static_cast<unsigned>(ViewerModule->ReverbEnvironment), ViewerModule->ReverbMix);
  FLOW(GameSound_FrameUpdate)();
  FLOW(WeaponSound_Update)();
  FLOW(MsgHistory_Tick)();
  // The level counts as completed only while the player lives.
  if ((Kez.StateFlags & LevelCompleted) && !FLOW(Player_IsAlive)()) Kez.StateFlags &= ~LevelCompleted;
  if (ActiveCheatMode == 9) CheatModeAlpha = CheatMode9Alpha(ElapsedTimeUnits);
  if (ActiveCheatMode == 12) {
    FLOW(TimeScale_AutoSlowdown)();
    // Uses the time scale as the slowdown call has just left it. At full speed nothing is added;
    // at half speed 5 x 0.5 adds 2.5, giving 3.5, or 5.5 for species 2.
    LeanScale = SpeciesLeanScale() + 5 * (ONE_FIXED - TimeScale);
  }
}

// --------------------------------------------------------------- play clock

void PlayClock_Advance() {
  // Compared without sign, as the clock's seconds are unsigned in effect.
  uint32_t seconds = static_cast<uint32_t>(Kez.PlaySeconds) + static_cast<uint32_t>(FrameTime);
  // 0x3C0000 is 60 seconds in 16.16 fixed point. From 59.5 s a frame of 1.0 s gives 60.5, which
  // leaves 0.5 s and carries one minute. Only one minute is carried per call, so FrameTime must
  // stay below a minute.
  if (seconds >= 0x3C0000u) {
    seconds -= 0x3C0000u;
    if (++Kez.PlayMinutes >= 60) {
      Kez.PlayMinutes -= 60;
      ++Kez.PlayHours;
    }
  }
  Kez.PlaySeconds = static_cast<Fixed>(seconds);
}

int DamageProfile_Equal(const DamageProfile* a, const DamageProfile* b) {
  if (!a || !b) return 0;
  for (int i = 0; i < 6; ++i)
    if (a->Amount[i] != b->Amount[i]) return 0;
  // Bits 0..10 hold the seven effect fields; higher bits are not compared.
  if ((a->EffectBits & 0x7FF) != (b->EffectBits & 0x7FF)) return 0;
  return a->Id == b->Id ? 1 : 0;
}
