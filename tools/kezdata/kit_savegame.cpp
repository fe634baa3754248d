// The seed corpus of the save-game reader: real save files written by the
// game's own save writer for a small level of placed lights (one destroyed,
// one carrying a model sub-block), for the kit's temple in play, and
// damaged copies of one.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>

#include "kezdata.h"
#include "engine/dblocks.h"
#include "engine/view.h"
#include "kez/bh_dispatch.h"
#include "kez/bh_hazard.h"
#include "kez/bh_light.h"
#include "kez/bh_pargen.h"
#include "kez/bh_sound.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/grapple.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/level_services.h"
#include "kez/win95/objsetup.h"
#include "kez/win95/placements.h"
#include "kez/savegame.h"
#include "kez/stats.h"
#include "kez/strategy.h"
#include "kit_temple_stage.h"
#include "kez/player.h"
#include "npc/bh_ais.h"
#include "kit_hive_layout.h"
#include "npc/bh_clutch.h"
#include "npc/bh_marin.h"
#include "npc/bh_mekr.h"
#include "npc/bh_near.h"
#include "npc/bh_ozrak.h"
#include "npc/bh_vorr.h"
#include "win95/gamefiles.h"

bool Kit_WriteTempleLevel(const std::string& dir);
bool Kit_WriteOzrakModel(const std::string& dir);
bool Kit_WriteMarineModel(const std::string& dir);
bool Kit_WriteFastFiles(const std::string& dir);
bool Kit_WriteNpcModels(const std::string& dir);
bool Kit_WriteHudFiles(const std::string& dir);

namespace {

// A placed light's block as the corpus lays it out: integrity and health,
// then a sub-block 3 with its shape index.
void SaveDemoLight(StrategyBlock* sb) {
  uint8_t* block = SaveBlock_Reserve(28);
  uint8_t* sub = SaveBlock_Reserve(12);
  if (!block || !sub) return;
  SaveWriter w(block, 28);
  StrategySaveHeader_Write(w, sb, 28);
  w.I32(sb->Integrity);
  w.I32(sb->Damage.Health);
  SaveWriter s(sub, 12);
  s.Header(3, 12);
  s.I32(sb->ShapeIndex);
}

// The file of a save of the demo level with count lights.
std::string DemoSave(int count) {
  StrategyBlock_InitPool();
  BehaviourTable[60].Save = SaveDemoLight;
  for (int i = 0; i < count; ++i) {
    StrategyBlock* sb = StrategyBlock_Take();
    if (!sb) break;
    sb->BehaviourType = 60;
    std::snprintf(sb->Name.bytes, sizeof sb->Name.bytes, "L%05d", i);
    sb->ObjectFlags |= ObFlag_Persistent;
    sb->Integrity = 100 * i;
    sb->ShapeIndex = i;
  }
  if (count > 2) StrategyBlock_Destroy(ActiveStrategyBlocks[1]);
  StrategyBlockNameCounter = 4242;
  LevelStats.Kills[1] = 3;
  SavesLeft = 23;
  std::string file = Kit_SaveFileOfWorld();
  StrategyBlock_DestroyAll();
  BehaviourTable_Reset();
  return file;
}

// The file of a save holding one object of each placed kind: a light, a
// module light effect, a sound, a self-destruct timer, a particle generator,
// a placed hierarchy with two sounds (its model absent), a death volume and
// a fan, each built from its set-up record.
std::string PlacedObjectsSave() {
  StrategyBlock_InitPool();
  DynBlock_InitPool();
  BehaviourTable_Reset();
  static LightBlock light;
  light = LightBlock{};
  light.FullBrightness = light.Brightness = 0x8000;
  PlacedLightTemplate lit{};
  lit.Light = &light;
  lit.ShapeIndex = -1;
  lit.Integrity = 3;
  lit.StaticFlags = 1;
  lit.On = 1;
  lit.Phase = 2;
  lit.RiseTime = lit.FallTime = lit.OnHold = lit.OffHold = 0x8000;
  LightEffectTemplate effect{};
  effect.EffectKind = 2;
  PlacedSoundTemplate sound{};
  sound.Handle = -1;
  sound.Flags = PlacedSound_On;
  SelfDestructTemplate timer{};
  timer.Time = 15 * 65536;
  ParticleGeneratorTemplate sparks{};
  sparks.Period = 65536;
  sparks.Active = 1;
  sparks.Orientation = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
  static PlacedHierarchySound machineSounds[2];
  machineSounds[0] = machineSounds[1] = PlacedHierarchySound{100, 1000, 100, 0, nullptr, -1, 2};
  PlacedHierarchyTemplate machine{};
  machine.NumSounds = 2;
  machine.Sounds = machineSounds;
  machine.FileName = machine.HierarchyName = "none";
  DeathVolumeTemplate pit{};
  pit.Flags = DeathVolume_Active;
  FanTemplate fan{};
  struct Made {
    int type;
    void* record;
    const char* name;
  } made[] = {{60, &lit, "light"}, {51, &effect, "effect"}, {52, &sound, "sound"},   {64, &timer, "timer"},
              {67, &sparks, "sparks"}, {59, &machine, "machine"}, {63, &pit, "pit"}, {55, &fan, "fan"}};
  for (const Made& m : made) {
    StrategyBlock* sb = StrategyBlock_Take();
    if (!sb) break;
    sb->ObjectFlags |= ObFlag_Persistent;
    sb->ShapeIndex = -1;
    Behaviour_Init(sb, m.type, m.record);
    std::snprintf(sb->Name.bytes, sizeof sb->Name.bytes, "%s", m.name);
  }
  std::string file = Kit_SaveFileOfWorld();
  StrategyBlock_DestroyAll();
  return file;
}

// A save of a kit level in play, made in a scratch game-data directory
// holding the level (beside the temple, the start-up marker), the models
// and the HUD files: play loads the level and makes its objects and
// answers the save file, empty when it could not. Empty too when the
// directory cannot be made.
std::string SaveOfKitLevel(const char* tag, bool (*writeLevel)(const std::string& dir),
                           std::string (*play)()) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec) / (std::string("kezdata-") + tag + "-XXXXXX");
  std::string pattern = dir.string();
  if (ec || !mkdtemp(pattern.data())) return {};
  std::string file;
  if ((!writeLevel || writeLevel(pattern)) && Kit_WriteTempleLevel(pattern) && Kit_WriteOzrakModel(pattern) &&
      Kit_WriteMarineModel(pattern) && Kit_WriteFastFiles(pattern) && Kit_WriteNpcModels(pattern) &&
      Kit_WriteHudFiles(pattern)) {
    InitGameDirectories("kezdata", pattern.c_str());
    const GameState saved = Kez;
    KitTemple_ResetWorld();
    file = play();
    KitTemple_ClearObjects();
    FreeAllHierarchyStores();
    KitTemple_Unload();
    Kez = saved;
    Flow_ResetServices();
    Level_ResetServices();
  }
  std::filesystem::remove_all(pattern, ec);
  return file;
}

// The file of a save of the kit's temple in play: every object the level
// makes, each with its health raised by TempleSaveHealthStep times its place
// in the list (so a load that finds it shows), the player moved to
// TempleSavePlayerAt, one projectile of each saved kind and the grapple's
// hook anchored.
std::string PlayTemple() {
  StrategyBlock* player = KitTemple_Load() ? KitTemple_MakeObjects() : nullptr;
  if (!player || !player->DynPtr) return {};
  for (int i = 0; i < NumActiveStrategyBlocks; ++i)
    if (ActiveStrategyBlocks[i] != player) ActiveStrategyBlocks[i]->Damage.Health += TempleSaveHealthStep * (i + 1);
  player->DynPtr->Position = player->DynPtr->PrevPosition = TempleSavePlayerAt;
  Kit_LaunchEveryProjectile(player);
  // The placed kinds the temple has none of.
  LitObjectTemplate lamp{};
  lamp.ShapeIndex = -1;
  lamp.Strength = 10;
  std::memcpy(lamp.OwnName.bytes, "lamp0001", 8);
  LinkSwitchTemplate link{};
  link.ShapeIndex = -1;
  std::memcpy(link.OwnName.bytes, "link0001", 8);
  for (auto [type, record, name] :
       {std::tuple<int, void*, const char*>{68, &lamp, "lamp0001"}, {46, &link, "link0001"}})
    if (StrategyBlock* sb = StrategyBlock_Take()) {
      sb->ObjectFlags |= ObFlag_Persistent;
      sb->ShapeIndex = -1;
      std::memcpy(sb->Name.bytes, name, 8);
      Behaviour_Init(sb, type, record);
    }
  // The hook, fired from a camera in the hall and anchored.
  ViewDescriptorBlock view{};
  Kit_AnchorHook(&view, TempleSavePlayerAt, {0, -3000, 2000});
  std::string file = Kit_SaveFileOfWorld();
  Global_VDB_Ptr = nullptr;
  Grapple = GrappleState{};
  return file;
}

// The lair's Mekrax powered up and part way through turning head, torso
// and arms onto the player: every servo running, the left gun and the
// head's sight on it.
void AimMekraxAtPlayer(StrategyBlock* sb, StrategyBlock* player) {
  Mekrax_MakeNear(sb);
  Mekrax_PowerUp(sb);
  MekraxStatus* k = Mekrax_Status(sb);
  k->State = MekraxState_ActiveWait;
  k->Target = player;
  k->TargetName = player->Name;
  k->TargetPoint = player->DynPtr->Position;
  const int32_t aim[MekraxAimDeltas] = {1200, -300, 2000, -500, -1800, 400, 3000};
  for (int i = 0; i < MekraxAimDeltas; ++i) {
    k->AimAngles[i] = aim[i];
    k->PreviousAimAngles[i] = aim[i] - 68;
  }
  k->Flags |= MekraxFlag_TargetInView | MekraxFlag_HeadOnTarget | MekraxFlag_LeftOnTarget | MekraxFlag_LeftGunFiring |
              MekraxFlag_HeadSightOn | MekraxFlag_HeadSightOnTarget | MekraxFlag_HeadServoMoving |
              MekraxFlag_LeftServoMoving | MekraxFlag_RightServoMoving | MekraxFlag_TorsoServoMoving;
  for (int i = 0; i < 4; ++i) k->ServoSounds[i] = 3 + i;
  const Vector from = sb->DynPtr->Position, to = player->DynPtr->Position;
  k->GunLasers[0] = {{from.x, from.y - 1400, from.z}, to, 1, 1};
  k->SightLasers[0] = {{from.x, from.y - 1900, from.z}, to, 1, 1};
}

// A second Mekrax, a bot made beside the first, shot down and dying: its
// left gun struck off, the wound slowing its fall.
bool AddDyingMekrax(StrategyBlock* guard) {
  const Vector at = {guard->DynPtr->Position.x, guard->DynPtr->Position.y, guard->DynPtr->Position.z + 3000};
  StrategyBlock* sb = Mekrax_CreateBot(&at);
  MekraxStatus* k = Mekrax_Status(sb);
  if (!k) return false;
  Mekrax_SetLed(k, 0);
  k->State = MekraxState_Dying;
  k->StateTimer = 3 * ONE_FIXED;
  k->StruckSections = 0x400000;
  k->WoundFactor = -ONE_FIXED / 8;
  sb->Damage.Health = 0;
  return true;
}

// A human of every weapon row the firing range lacks, along the lair's
// -z side: with the range's six the save holds a block of every row.
int AddHumansOfEveryRow() {
  int made = 0;
  int n = 0;
  for (int32_t row : {1, 3, 4, 7, 8, 10, 11, 13, 14, 17, 18}) {
    MarineTemplate t{};
    t.Position = {kit_hive::LairX - 6000 + 1000 * n++, 0, -6500};
    t.GuardPoint = t.Position;
    t.Mission = MarineMission_Wander;
    t.WeaponId = row;
    t.PathNumber = t.PathStart = -1;
    std::snprintf(t.Name.bytes, sizeof t.Name.bytes, "hum%03d", row);
    StrategyBlock* sb = StrategyBlock_Take();
    if (!sb) break;
    StrategyBlock_Clear(sb);
    sb->NearFarManaged = 1;
    Behaviour_Init(sb, 9, &t);
    made += sb->BehaviourType == 9 && sb->DataPtr;
  }
  return made;
}

// The hive's Vorraks at their most telling: the vault's ion cannon cloaked
// and engaging the player with its sight's dots on him, the patrol's pistol
// one in its self-destruct count, the lair's sleeper woken by its lever
// (a dormant one writes no block: the load wakes it) and one of every
// weapon row the level lacks beside them. Answers how many were made.
int StageVorraks(StrategyBlock* player) {
  int made = 0;
  for (int i = 0; i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (sb->BehaviourType == 62 && sb->NameText && std::strcmp(sb->NameText, "lair_vorrak") == 0) {
      DormantVorrak_Activate(sb);
      if (VorrakStatus* v = Vorrak_Status(sb)) {
        v->State = VorrakState_Hunting;
        v->Target = player;
        v->TargetName = player->Name;
        ++made;
      }
      continue;
    }
    VorrakStatus* v = Vorrak_Status(sb);
    if (!v) continue;
    Vorrak_MakeNear(sb);
    v->Target = player;
    v->TargetName = player->Name;
    if (v->Weapon && v->Weapon->Id == VorrakWeapon_IonCannon) {
      Vorrak_EnterEngaging(sb);
      v->CloakState = 2;
      v->CloakLevel = ONE_FIXED;
      v->AimPoint = player->DynPtr->Position;
      VorrakLaserSight& l = v->LaserSight;
      for (int d = 0; d < 3; ++d) {
        l.Dots[d] = {player->DynPtr->Position.x + 40 * d, player->DynPtr->Position.y - 900, player->DynPtr->Position.z};
        l.Normals[d] = {0, 0, -ONE_FIXED};
      }
      l.Source = sb->DynPtr->Position;
      l.DotsOnPlayer = 1;
      v->Flags |= VorrakFlag_LaserShown;
      ++made;
    } else if (v->Weapon && v->Weapon->Id == VorrakWeapon_Pistol) {
      Vorrak_SwapToTemplateModel(sb);
      v->AttackPhase = 1;
      v->StateTimer = 3 * ONE_FIXED / 2;
      ++made;
    }
  }
  int n = 0;
  for (int32_t row : {VorrakWeapon_Staff, VorrakWeapon_MedicalKit, VorrakWeapon_Speargun, VorrakWeapon_RapidCannon}) {
    VorrakLevelTemplate t{};
    t.Position = {kit_hive::LairX - 6000 + 1500 * n++, 0, -5000};
    t.Level = 1;
    t.PrimaryWeapon = row;
    t.SecondaryWeapon = row == VorrakWeapon_Staff ? VorrakWeapon_Wristblade : VorrakWeapon_Staff;
    t.PathNumber = t.PathStart = -1;
    std::snprintf(reinterpret_cast<char*>(t.Name.bytes), sizeof t.Name.bytes, "vrow%03d", row);
    StrategyBlock* sb = StrategyBlock_Take();
    if (!sb) break;
    StrategyBlock_Clear(sb);
    sb->BehaviourType = 7;
    sb->NearFarManaged = 1;
    Behaviour_Init(sb, 7, &t);
    made += Vorrak_Status(sb) != nullptr;
  }
  return made;
}

// The file of a save of the kit's hive with its Ozrak family: the arena's
// Ozrak mid-strike, the Vorrozrak far and wandering toward the lair, the
// warden waiting and the lair's sleeper dormant; the hive and its two
// generators, the lair's awake clutcher on the player's face, its Mekrax
// aiming at the player and a second one dying, and humans of every weapon
// row, and its Vorraks (StageVorraks).
std::string PlayHive() {
  StrategyBlock* player = KitLevel_Load("hive") && KitLevel_LoadOzrakModels() && KitLevel_LoadClutcherModel() &&
                                  KitLevel_LoadModelFiles({"kez_huds/hnpc_mekrax.lof", "kez_huds/hnpcvorrak.lof"}) && KitLevel_LoadMarineModels()
                              ? KitTemple_MakeObjects()
                              : nullptr;
  const int humans = player ? AddHumansOfEveryRow() : 0;
  const int vorraks = player && player->DynPtr ? StageVorraks(player) : 0;
  int creatures = 0, holding = 0, mekraxes = 0;
  StrategyBlock* guard = nullptr;
  for (int i = 0; player && i < NumActiveStrategyBlocks; ++i) {
    StrategyBlock* sb = ActiveStrategyBlocks[i];
    if (Mekrax_Status(sb) && !guard) guard = sb;
    auto* c = sb->BehaviourType == 6 ? static_cast<ClutcherStatus*>(sb->DataPtr) : nullptr;
    if (c && c->State != ClutcherState_Dormant && PlayerStatusPtr) {
      c->State = ClutcherState_Attached;
      c->Timer = ONE_FIXED / 4;
      c->TimeAttached = 2 * ONE_FIXED;
      sb->NearFarManaged = 0;
      PlayerStatusPtr->Clutcher = sb;
      ++holding;
    }
    auto* o = sb->BehaviourType == 4 ? static_cast<OzrakStatus*>(sb->DataPtr) : nullptr;
    if (!o) continue;
    ++creatures;
    if (o->Kind == OzrakKind_Ozrak && o->State == OzrakState_Waiting) {
      o->State = OzrakState_Attacking;
      o->Target = player;
      o->TargetName = player->Name;
      o->StateTimer = ONE_FIXED / 2;
      Ozrak_StartStrike(sb);
    } else if (o->Kind == OzrakKind_Vorrozrak) {
      o->State = OzrakState_Wandering;
      o->HuntModule = AIModule_FromIndex(NumAIModules - 1);
      o->WoundFlags = OzrakWound_Tail;
    }
  }
  if (guard && player->DynPtr) {
    AimMekraxAtPlayer(guard, player);
    mekraxes = 1 + AddDyingMekrax(guard);
  }
  if (creatures == 5 && holding == 1 && mekraxes == 2 && humans == 11 && vorraks == 7) return Kit_SaveFileOfWorld();
  std::fprintf(stderr, "kezdata: the hive's save found %d Ozraks, %d clutchers holding, %d Mekraxes, %d humans, %d Vorraks\n",
               creatures, holding, mekraxes, humans, vorraks);
  return std::string();
}

std::string TempleSave() { return SaveOfKitLevel("temple", nullptr, PlayTemple); }
std::string HiveSave() { return SaveOfKitLevel("hive", Kit_WriteHiveLevel, PlayHive); }

}  // namespace

std::string Kit_SaveFileOfWorld() {
  SaveGame_WriteBlocks();
  uint8_t* image = nullptr;
  size_t size = 0;
  std::string file;
  if (SaveGame_BuildFileImage(&image, &size)) file.assign(reinterpret_cast<char*>(image), size);
  std::free(image);
  return file;
}

bool Kit_WriteSaveGameCorpus(const std::string& dir) {
  std::string small = DemoSave(3), large = DemoSave(40), empty = DemoSave(0), placed = PlacedObjectsSave();
  std::string temple = TempleSave(), hive = HiveSave(), hangar = Kit_HangarQueenSave();
  if (small.empty() || large.empty() || empty.empty() || placed.empty() || temple.empty() || hive.empty() ||
      hangar.empty()) {
    std::fprintf(stderr, "kezdata: the save writer made no file\n");
    return false;
  }
  std::string otherType = small;
  otherType[0] = 1;
  std::string wrongFirstSize = small;
  wrongFirstSize[4] = 27;
  std::string badMagic = small;
  badMagic[29] = 'X';
  return Kit_WriteText(dir + "/level.sav", small) && Kit_WriteText(dir + "/large.sav", large) &&
         Kit_WriteText(dir + "/empty_level.sav", empty) &&
         Kit_WriteText(dir + "/truncated.sav", small.substr(0, small.size() - 7)) &&
         Kit_WriteText(dir + "/header_only.sav", small.substr(0, 28)) &&
         Kit_WriteText(dir + "/other_type.sav", otherType) && Kit_WriteText(dir + "/wrong_first_size.sav", wrongFirstSize) &&
         Kit_WriteText(dir + "/bad_magic.sav", badMagic) && Kit_WriteText(dir + "/placed_objects.sav", placed) &&
         Kit_WriteText(dir + "/projectiles.sav", Kit_ProjectileSave()) &&
         Kit_WriteText(dir + "/doors_tracks.sav", Kit_DoorsAndTracksSave()) &&
         Kit_WriteText(dir + "/plift_sentry.sav", Kit_PliftSentrySave()) &&
         Kit_WriteText(dir + "/player_weapons.sav", Kit_PlayerWeaponsSave()) &&
         Kit_WriteText(dir + "/temple.sav", temple) && Kit_WriteText(dir + "/hive.sav", hive) &&
         Kit_WriteText(dir + "/hangar_queen.sav", hangar);
}
