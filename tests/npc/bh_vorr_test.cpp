// The Vorrak: set-up, dormant and console bots, near and far, its
// transitions and cloak, damage, death and the self-destruct, its weapon
// rows and steps, and its save block.
#include "npc/bh_vorr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../kez/sound_fixture.h"
#include "../kez/support/model_fixture.h"
#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/bh_dispatch.h"
#include "kez/damage.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/gameflow_services.h"
#include "kez/gamesound.h"
#include "kez/hmodel_draw.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "kez/weapons.h"
#include "kez/win95/hierstores.h"
#include "npc/bh_ais.h"
#include "npc/bh_far.h"
#include "npc/npc_sequences.h"
#include "platform/frametimer.h"
#include "support/npc_world.h"

using namespace kez_test;
using npc_test::DxLogAfter;
using npc_test::NpcTestWorld;

namespace vorrak_test {

// The hooks in these tests are lambdas without captures stored as plain function pointers, so
// whatever they record has to live outside the fixture. SetUp clears this list and the next.
std::vector<std::string> Messages;
std::vector<BehaviourRequest> DeathRequests;

// One body for every hierarchy: the sections the weapon rows name, with
// the sequences the Vorrak plays.
std::vector<SectionSpec> VorrakSections() {
  // Every section gets the same list of one-frame sequences, so a lookup by type and subtype
  // succeeds whichever section it starts from.
  std::vector<SeqSpec> seqs;
  seqs.push_back({0, 0, 65536, {{{0, 0, 0}, 0, 0, 0}}});
  for (int sub : {0, 8}) seqs.push_back({11, sub, 65536, {{{0, 0, 0}, 0, 0, 0}}});
  seqs.push_back({12, 0, 65536, {{{0, 0, 0}, 0, 0, 0}}});
  // Subtype 22 is the taunt, which the transition test later hides by changing its key.
  for (int sub : {0, 3, 4, 5, 10, 11, 22}) seqs.push_back({13, sub, 65536, {{{0, 0, 0}, 0, 0, 0}}});
  for (int sub : {0, 3, 5, 17, 18}) seqs.push_back({14, sub, 65536, {{{0, 0, 0}, 0, 0, 0}}});
  const char* names[] = {"pelvis", "chest", "head", "R shoulder", "pistol", "Ion cannon", "dum flash"};
  // Each entry is the index of the parent in the names array, and -1 marks the root. The pistol
  // and the Ion cannon both hang from the R shoulder at index 3, and dum flash hangs from the
  // cannon.
  const int parents[] = {-1, 0, 1, 1, 3, 3, 5};
  std::vector<SectionSpec> out;
  for (int i = 0; i < 7; ++i) out.push_back({names[i], parents[i], seqs});
  return out;
}

// These are arrays, not string literals, because the sections keep plain pointers to them.
char HierarchyName[] = "Template";
char FileName[] = "hnpcvorrak";
// Borrowed from the fixture's unique_ptr so that the hierarchy hook can reach it. It is valid only
// while a test of the fixture is running.
ModelTemplates* Model;
// Makes the hierarchy lookup fail on request, to test a weapon row whose model cannot be found.
bool NoHierarchy;

// Gives each test a fresh body, a fixed frame time and hooks that record messages. Tests then
// build their rooms with Chain, make a Vorrak with Make and, where it must be seen or fight, give
// it a display block with Near. TearDown destroys what is left and puts the replaced hooks back.
class Vorraks : public SoundFixture {
 protected:
  void SetUp() override {
    GameSound_ResetState();
    SoundFixture::SetUp();
    model = std::make_unique<ModelTemplates>(VorrakSections());
    // The 7 must match the number of sections that VorrakSections builds.
    for (int i = 0; i < 7; ++i) {
      model->section(i)->HierarchyName = HierarchyName;
      model->section(i)->FileName = FileName;
    }
    Model = model.get();
    NoHierarchy = false;
    // Any name leads to the one test body, so no model files are needed.
    Vorrak_FindHierarchy = [](const char*, const char*) -> HModelSectionTemplate* {
      return NoHierarchy ? nullptr : Model->root();
    };
    Messages.clear();
    DeathRequests.clear();
    Flow.Hud_ShowMessage = [](const char* text) { Messages.push_back(text); };
    // About a thirtieth of a second: 65536 / 30 is 2184.5. The tests that count frames work from
    // this value.
    FrameTime = 2184;
    Kez.NetworkMode = 0;
    Kez.PlayerSpecies = 0;
  }
  void TearDown() override {
    // Counting down matters because destroying a block takes it out of the active list; going up
    // would skip entries.
    for (int i = NumActiveStrategyBlocks - 1; i >= 0; --i) {
      // Vorraks, their corpses, the blast's debris and their bolts.
      const int type = ActiveStrategyBlocks[i]->BehaviourType;
      // 62 is the dormant form, which a test may leave unwoken.
      if (type == 7 || type == 26 || type == 31 || type == 57 || type == 62) StrategyBlock_Destroy(ActiveStrategyBlocks[i]);
    }
    // Hooks, tables and mode switches outlive the fixture, so each one a test may have changed is
    // put back here.
    Vorrak_FindHierarchy = GetHierarchyByName;
    Kez.NetworkMode = 0;
    Kez.PlayerSpecies = 0;
    BehaviourTable_Reset();
    Flow_ResetServices();
    GameSound_HaltAll();
    SoundSys_Shutdown();
    GameSound_ResetState();
    SoundFixture::TearDown();
  }
  void Chain(int rooms = 3) {
    w.BuildChain(rooms, {2000, 3000, 3000});
    // The far locations are worked out from the modules, so this has to follow the building of the
    // chain.
    InitFarModuleLocs();
  }
  static VorrakLevelTemplate Template(int level = 0, int primary = 2, int secondary = 3) {
    VorrakLevelTemplate t{};
    t.Level = level;
    t.PrimaryWeapon = primary;
    t.SecondaryWeapon = secondary;
    // -1 means no path. Both the number and the start must be set before a Vorrak starts on one.
    t.PathNumber = t.PathStart = -1;
    // The name fills all eight bytes with no terminator. The save tests rely on it to match a
    // block with its Vorrak.
    std::memcpy(t.Name.bytes, "vorrak01", 8);
    return t;
  }
  StrategyBlock* Make(VorrakLevelTemplate t) {
    StrategyBlock* sb = StrategyBlock_Take();
    sb->BehaviourType = 7;
    // Room 1 is used when a chain exists, and without one the block has no module.
    sb->containingModule = w.Rooms() ? w.Room(1) : nullptr;
    Vorrak_Init(&t, sb);
    // When Vorrak_Init refuses, the block has no Vorrak status and the caller gets null, which the
    // refusal tests check.
    return Vorrak_Status(sb) ? sb : nullptr;
  }
  StrategyBlock* Make(int level = 0, int primary = 2) { return Make(Template(level, primary)); }
  // Builds the display block by hand instead of calling Vorrak_MakeNear, which would also raise
  // the Vorrak's integrity and so disturb a test's numbers.
  static void Near(StrategyBlock* sb) {
    DisplayBlock* b = DisplayBlock_Alloc();
    b->Position = sb->DynPtr->Position;
    b->Orientation = sb->DynPtr->Orientation;
    b->Strategy = sb;
    sb->DisplayPtr = b;
    // The model is linked to the display block before PROVEHMODEL_FAR runs on it.
    b->HModel = &V(sb)->Model;
    PROVEHMODEL_FAR(&V(sb)->Model, sb);
  }
  static VorrakStatus* V(StrategyBlock* sb) { return Vorrak_Status(sb); }
  // The shift turns the row's whole points into the 16.16 form that Damage.Health uses.
  static Fixed Full() { return Toughness_FindById(VorrakToughnessRow)->Health << 16; }
  // The buffer is emptied before and after, so the copy holds this Vorrak alone and nothing is
  // left over for the next save.
  std::vector<uint8_t> Saved(StrategyBlock* sb) {
    SaveBuffer_Empty();
    Vorrak_Save(sb);
    std::vector<uint8_t> out(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
    SaveBuffer_Empty();
    return out;
  }

  NpcTestWorld w;
  std::unique_ptr<ModelTemplates> model;
};

// ---------------------------------------------------------------- set-up

TEST_F(Vorraks, LevelsClampAndAPathStartsPathfinding) {
  Chain();
  // Levels are held to 0 through 4, so -3 becomes 0 and 9 becomes 4. State 9 needs both a path and
  // a step: {1, 0} gives it, while {1, -1} and {-1, 2} leave state 0.
  struct Case {
    int level, path, step, wantLevel, wantState;
  } cases[] = {{-3, -1, -1, 0, 0}, {9, -1, -1, 4, 0}, {2, 1, 0, 2, 9}, {1, 1, -1, 1, 0}, {1, -1, 2, 1, 0}};
  for (const Case& c : cases) {
    VorrakLevelTemplate t = Template(c.level);
    t.PathNumber = c.path;
    t.PathStart = c.step;
    StrategyBlock* sb = Make(t);
    ASSERT_TRUE(sb);
    EXPECT_EQ(V(sb)->Level, c.wantLevel) << c.level;
    EXPECT_EQ(V(sb)->State, c.wantState) << c.path << " " << c.step;
    EXPECT_EQ(V(sb)->Integrity, VorrakAttributes[c.wantLevel].Integrity);
    EXPECT_EQ(sb->Integrity, VorrakAttributes[c.wantLevel].Integrity);
    EXPECT_EQ(V(sb)->Speed, VorrakAttributes[c.wantLevel].Speed);
    // Weapon ids run from 0 to 6, so 7 means that no swap is waiting.
    EXPECT_EQ(V(sb)->SwapToWeapon, 7);
    StrategyBlock_Destroy(sb);
  }
}

TEST_F(Vorraks, NoVorrakWithoutAWeaponRowAModelOrInANetworkGame) {
  Chain();
  // 7 is the first id past the last row.
  EXPECT_FALSE(Make(0, 7)) << "an id without a row";
  EXPECT_FALSE(Make(0, -1));
  NoHierarchy = true;
  EXPECT_FALSE(Make(0, 2)) << "a row without its hierarchy";
  // Each obstacle is removed before the next is tried, so every refusal has a single cause.
  NoHierarchy = false;
  Kez.NetworkMode = 1;
  EXPECT_FALSE(Make(0, 2));
  Kez.NetworkMode = 0;
  StrategyBlock* sb = Make(0, 0);
  ASSERT_TRUE(sb);
  // Weapon 0, a pistol, must have both sections found, as well as the elevation and hit deltas
  // checked below.
  EXPECT_TRUE(V(sb)->GunSection && V(sb)->ElevationSection);
  EXPECT_TRUE(HModel_FindDeltaSequence(&V(sb)->Model, "Elevation"));
  EXPECT_TRUE(HModel_FindDeltaSequence(&V(sb)->Model, "HitDelta"));
}

TEST_F(Vorraks, GoingNearRegeneratesOnceAndGoingFarKeepsTheSwapAndBlastTimers) {
  Chain();
  StrategyBlock* sb = Make(0);
  VorrakStatus* v = V(sb);
  // Starting 100 short of the full 800 makes the cap visible.
  v->Integrity = 700;
  Vorrak_MakeNear(sb);
  ASSERT_TRUE(sb->DisplayPtr);
  EXPECT_EQ(v->Integrity, 800) << "capped at the row's 800, not 900";
  EXPECT_EQ(sb->DisplayPtr->MinY, -1309);
  // 6 and 12 are the two states whose timers must survive, the weapon swap and the self-destruct.
  // 0 and 4 stand for the rest.
  for (int32_t state : {6, 12, 0, 4}) {
    // Each pass ends with the Vorrak far and without a display block, so it is made near again
    // first.
    Vorrak_MakeNear(sb);
    v->State = state;
    // A timer of 3 is far below the 0x18000, one and a half seconds, that other states receive, so
    // a kept timer cannot be mistaken for a new one.
    v->StateTimer = 3;
    v->CloakState = 2;
    Vorrak_MakeFar(sb);
    EXPECT_FALSE(sb->DisplayPtr);
    EXPECT_EQ(v->CloakState, 0);
    if (state == 6 || state == 12)
      EXPECT_EQ(v->StateTimer, 3) << state;
    else
      EXPECT_GE(v->StateTimer, 0x18000) << state;
    // Going far in state 4 also marks the block for removal at the end of the frame.
    EXPECT_EQ((sb->ObjectFlags & ObFlag_DestroyAtFrameEnd) != 0, state == 4) << state;
  }
}

TEST_F(Vorraks, ConsoleBotsCarryTheCannonOrTheBladeAndTheStaff) {
  Chain();
  w.AddPlayer(w.Room(1)->WorldPosition);
  // Only the argument 1 gives weapon 2; 0 and 5 both fall to weapon 1. The second weapon is 3 in
  // either case.
  for (int arg : {1, 0, 5}) {
    Messages.clear();
    Console_CreateVorrakBot(arg);
    ASSERT_EQ(Messages, std::vector<std::string>{"VORROBOT CREATED"});
    // A new block goes to the end of the active list, which is how the bot is found.
    StrategyBlock* bot = ActiveStrategyBlocks[NumActiveStrategyBlocks - 1];
    ASSERT_TRUE(V(bot));
    EXPECT_EQ(V(bot)->PrimaryWeapon, arg == 1 ? 2 : 1);
    EXPECT_EQ(V(bot)->SecondaryWeapon, 3);
    EXPECT_TRUE(bot->DisplayPtr);
  }
  Messages.clear();
  Kez.NetworkMode = 1;
  const int before = NumActiveStrategyBlocks;
  Console_CreateVorrakBot(1);
  EXPECT_EQ(Messages, std::vector<std::string>{"NO VORROBOTS IN MULTIPLAYER MODE"});
  // The count is compared as well as the message, so a refusal that still left a block behind
  // would fail.
  EXPECT_EQ(NumActiveStrategyBlocks, before);
}

TEST_F(Vorraks, ADormantVorrakWokenByAnOnRequestBecomesAVorrakWithItsDeathTarget) {
  Chain();
  StrategyBlock* door = w.AddObject(14, w.Room(2)->WorldPosition, false);
  std::memcpy(door->Name.bytes, "door0001", 8);
  VorrakLevelTemplate t = Template(1, 2);
  t.Position = w.Room(1)->WorldPosition;
  // The target is given by name and looked up on waking, so the door has to exist by then.
  t.DeathTargetName = door->Name;
  t.DeathRequest = 3;
  StrategyBlock* sb = StrategyBlock_Take();
  // Type 62 keeps the template until the request arrives, and no Vorrak is made yet.
  Behaviour_Init(sb, 62, &t);
  ASSERT_EQ(sb->BehaviourType, 62);
  Behaviour_SendRequest(sb, 0, nullptr);
  EXPECT_EQ(sb->BehaviourType, 62) << "an off request leaves it";
  Behaviour_SendRequest(sb, 1, nullptr);
  // The same strategy block becomes the Vorrak, so pointers to the sleeper stay valid.
  ASSERT_TRUE(V(sb));
  EXPECT_EQ(V(sb)->DeathTarget, door);
  EXPECT_EQ(V(sb)->Level, 1);
  // The test sets no module on the block; room 1 is found from the template's position.
  EXPECT_EQ(sb->containingModule, w.Room(1));
}

// ---------------------------------------------------------------- transitions

TEST_F(Vorraks, TransitionCodesLeadToTheirStates) {
  Chain();
  StrategyBlock* sb = Make(0, 2);
  VorrakStatus* v = V(sb);
  Near(sb);
  // Each row gives the code, the state it starts from, whether there is a path, the weapon held,
  // and the state and swap expected. Code 3 depends on the start: with a path, state 0 goes to 9,
  // but 9 and 10 go back to 0. Code 7 swaps to weapon 4, or gives state 5 if 4 is already held.
  // Codes 0 and 12 change nothing.
  struct Case {
    int code, from, path, weapon, want, swapTo;
  } cases[] = {
      {1, 0, 0, 2, 7, 7},   {2, 0, 0, 2, 8, 7},   {3, 0, 1, 2, 9, 7},  {3, 9, 1, 2, 0, 7},  {3, 10, 1, 2, 0, 7},
      {3, 1, 0, 2, 0, 7},   {4, 1, 0, 2, 2, 7},   {5, 0, 0, 2, 1, 7},  {6, 0, 0, 2, 3, 7},  {7, 0, 0, 4, 5, 7},
      {7, 0, 0, 2, 6, 4},   {8, 0, 0, 2, 6, 3},   {9, 0, 0, 2, 10, 7}, {10, 0, 0, 2, 9, 7}, {11, 7, 0, 2, 11, 7},
      {0, 1, 0, 2, 1, 7},   {12, 1, 0, 2, 1, 7},
  };
  for (const Case& c : cases) {
    v->State = c.from;
    v->PathId = v->PathStep = c.path ? 1 : -1;
    v->Weapon = VorrakWeapon_Find(c.weapon);
    // Code 8 swaps to the other of these two, which is why its row expects 3 while weapon 2 is
    // held.
    v->PrimaryWeapon = 2;
    v->SecondaryWeapon = 3;
    // Set back to none each time, so a swap left by one row cannot pass for the next one's result.
    v->SwapToWeapon = 7;
    Vorrak_EnterState(sb, c.code);
    EXPECT_EQ(v->State, c.want) << "code " << c.code << " from " << c.from;
    EXPECT_EQ(v->SwapToWeapon, c.swapTo) << "code " << c.code;
  }
  // Without the taunt sequence a taunt goes on engaging.
  HModelSequence* taunt = HModel_FindSequence(13, 22, Model->root());
  ASSERT_TRUE(taunt);
  // Changing the key makes a search for 13/22 fail. It needs no undoing, since SetUp builds a new
  // model for each test.
  taunt->Key = HModel_SequenceKey(13, 99);
  v->State = 8;
  Vorrak_EnterState(sb, 11);
  EXPECT_EQ(v->State, 7);
}

TEST_F(Vorraks, TheCloakTakesAsLongToDropAsItTookToRiseAndMovementCapsIt) {
  Chain();
  StrategyBlock* sb = Make();
  VorrakStatus* v = V(sb);
  Vorrak_StartCloak(v);
  // The cloak timer counts down while the cloak rises; the loop below counts the frames until it
  // has dropped to 0x7fff.
  EXPECT_EQ(v->CloakTimer, 0xffff);
  int rising = 0;
  while (v->CloakTimer > 0x7fff) Vorrak_UpdateCloak(sb, v), ++rising;
  Vorrak_StartDecloak(v);
  EXPECT_EQ(v->CloakState, 3);
  int falling = 0;
  while (v->CloakState == 3) Vorrak_UpdateCloak(sb, v), ++falling;
  // State 3 is the dropping cloak, and it ends in 0, fully uncloaked.
  EXPECT_EQ(v->CloakState, 0);
  // It rose from 0xffff and falls back to 0x10000: one frame more at most.
  EXPECT_GE(falling, rising);
  EXPECT_LE(falling, rising + 1);
  // Moving 8192 units a second caps the level at half; 16384 at none.
  for (auto [perSecond, cap] : {std::pair{8192, ONE_FIXED / 2}, std::pair{16384, 0}}) {
    // State 2 with a full level is set directly, so only the cap from movement can bring the level
    // down.
    v->CloakState = 2;
    v->CloakLevel = ONE_FIXED;
    sb->DynPtr->PrevPosition = sb->DynPtr->Position;
    // One frame's share of the speed: 8192 * 2184 / 65536 is 273 units. The update gets the speed
    // back from the step between the previous and present positions.
    sb->DynPtr->Position.x += int32_t(int64_t(perSecond) * FrameTime >> 16);
    Vorrak_UpdateCloak(sb, v);
    EXPECT_NEAR(v->CloakLevel, cap, 64) << perSecond;
  }
}

TEST_F(Vorraks, ItTargetsThePlayerAheadUnlessThePlayerIsAVorrak) {
  Chain();
  // The Vorrak stands at the origin, so a player at z 2500 is ahead and one at -2500 is behind.
  StrategyBlock* player = w.AddPlayer({0, -1000, 2500});
  StrategyBlock* sb = Make();
  Near(sb);
  EXPECT_EQ(Vorrak_ChooseTarget(sb), player);
  Kez.PlayerSpecies = 1;
  EXPECT_EQ(Vorrak_ChooseTarget(sb), nullptr);
  // Species 2 is a valid target again, so the null that follows can come only from the player
  // being behind.
  Kez.PlayerSpecies = 2;
  player->DynPtr->Position.z = -2500;
  EXPECT_EQ(Vorrak_ChooseTarget(sb), nullptr) << "behind it";
}

TEST_F(Vorraks, ARandomWanderPointLiesInsideItsModuleAndAFlatModuleStillGivesOne) {
  Chain();
  StrategyBlock* sb = Make();
  Module* room = w.Room(1);
  // The point is random, so it is drawn twenty times. The comparisons are strict: a point on a
  // wall counts as outside.
  for (int i = 0; i < 20; ++i) {
    Vector p{};
    FarNpc_RandomPointInModule(sb, &p);
    EXPECT_GT(p.x, room->WorldPosition.x + room->MinX);
    EXPECT_LT(p.x, room->WorldPosition.x + room->MaxX);
    EXPECT_GT(p.z, room->WorldPosition.z + room->MinZ);
    EXPECT_LT(p.z, room->WorldPosition.z + room->MaxZ);
  }
  // No room between its walls: the middle rather than drawing for ever.
  room->MinX = room->MaxX = 0;
  Vector p{};
  FarNpc_RandomPointInModule(sb, &p);
  // With both x limits at 0, the middle is the module's own x.
  EXPECT_EQ(p.x, room->WorldPosition.x);
}

// ---------------------------------------------------------------- damage

TEST_F(Vorraks, BelowAnEighthOfItsHealthItArmsTheSelfDestructInsteadOfDying) {
  Chain();
  // The limit itself does not arm the device: one unit below an eighth does, and exactly an eighth
  // leaves state 0. In the last row ammunition 20 arms it even at zero health.
  struct Case {
    Fixed health;
    int ammo;
    int wantState;
  } cases[] = {{Full() / 8 - 1, 0, 12}, {Full() / 8, 0, 0}, {0, 20, 12}};
  for (const Case& c : cases) {
    StrategyBlock* sb = Make();
    // A display block is needed here, because a far Vorrak takes a different way out, tested at
    // the end.
    Near(sb);
    sb->Damage.Health = c.health;
    DamageProfile p{};
    p.Amount[0] = 10;
    p.Id = c.ammo;
    Vorrak_OnDamage(sb, &p, ONE_FIXED, nullptr, nullptr);
    ASSERT_TRUE(V(sb));
    EXPECT_EQ(V(sb)->State, c.wantState) << c.health;
    // Health is raised from 0 to an eighth, so the Vorrak lives long enough for the device to run.
    if (c.ammo == 20) EXPECT_EQ(sb->Damage.Health, Full() / 8);
    StrategyBlock_Destroy(sb);
  }
  // Without a display block no device is armed: a single point of damage marks it for removal at
  // the end of the frame.
  StrategyBlock* far = Make();
  DamageProfile p{};
  p.Amount[0] = 1;
  Vorrak_OnDamage(far, &p, ONE_FIXED, nullptr, nullptr);
  EXPECT_TRUE(far->ObjectFlags & ObFlag_DestroyAtFrameEnd);
  EXPECT_EQ(far->BehaviourType, 7) << "no corpse";
}

TEST(VorrakDeath, WoundLevelsAndBlastFactors) {
  // This test does not use the fixture, so it sets the frame time itself.
  FrameTime = 2184;
  struct Case {
    uint32_t effect;
    int total;
    Fixed multiplier;
    int w;
    Fixed blast;
  } cases[] = {
      {1, 21, ONE_FIXED, 2, -ONE_FIXED / 2}, {1, 20, ONE_FIXED, 0, 0},
      {0, 39, 2 * ONE_FIXED, 2, -ONE_FIXED / 4}, {0, 40, 2 * ONE_FIXED, 0, 0},
      {2, 1, ONE_FIXED, 3, -ONE_FIXED},      {6, 1, ONE_FIXED, 3, -ONE_FIXED},
  };
  for (const Case& c : cases) {
    DamageProfile p{};
    p.Amount[0] = int16_t(c.total);
    p.EffectBits = c.effect;
    // 7 is not a possible answer, so a case expecting 0 passes only if the function writes the
    // result itself.
    Fixed blast = 7;
    EXPECT_EQ(Vorrak_DeathWound(&p, c.multiplier, &blast), c.w) << c.effect << " " << c.total;
    EXPECT_EQ(blast, c.blast) << c.effect << " " << c.total;
  }
}

TEST_F(Vorraks, ADeathRequestsCountsAndLeavesACorpseButAVorrakPlayerDoesNotCountIt) {
  Chain();
  StrategyBlock* door = w.AddObject(14, {0, 0, 0}, false);
  // Type 14's request handler is replaced by one that records. TearDown resets the whole table
  // afterwards.
  BehaviourTable[14].Request = [](StrategyBlock*, BehaviourRequest r, StrategyBlock*) { DeathRequests.push_back(r); };
  StrategyBlock* sb = Make();
  Near(sb);
  V(sb)->DeathTarget = door;
  V(sb)->DeathRequest = 5;
  sb->Damage.Health = 0;
  // With this profile zero health is a plain death, unlike ammunition 20, which arms the device.
  Vorrak_OnDamage(sb, &LargeBlastDamageProfile, ONE_FIXED, nullptr, nullptr);
  // The corpse takes over the same strategy block, changing its type from 7 to 57.
  EXPECT_EQ(sb->BehaviourType, 57);
  // Comparing the whole list also checks that the request is sent exactly once.
  EXPECT_EQ(DeathRequests, std::vector<BehaviourRequest>{5});
}

// Damage_ToObject that counts the strikes and, at the first, destroys
// another character and adds a new one.
std::map<StrategyBlock*, int> Strikes;
// The damage hook cannot capture anything, so the block to destroy and the world to add to are
// reached through these globals.
StrategyBlock* Victim;
NpcTestWorld* World;

TEST_F(Vorraks, TheBlastStrikesEachCharacterThereWasOnceEvenWhenEarlierDamageRemovesSome) {
  Chain();
  World = &w;
  w.AddPlayer(w.Room(1)->WorldPosition);
  // 9, 4 and 11 are types the blast strikes, and 20 is one it leaves alone.
  StrategyBlock* a = w.AddObject(9, w.Room(1)->WorldPosition, false);
  Victim = w.AddObject(4, w.Room(2)->WorldPosition, false);
  StrategyBlock* c = w.AddObject(11, w.Room(3)->WorldPosition, false);
  StrategyBlock* outside = w.AddObject(20, w.Room(3)->WorldPosition, false);
  int n = 0;
  for (StrategyBlock* o : {a, Victim, c, outside, PlayerDisplayBlock->Strategy}) {
    // obj and five digits make eight characters, and the ninth byte holds the terminator, which is
    // not copied into the name.
    char name[9];
    std::snprintf(name, sizeof name, "obj%05d", ++n);
    std::memcpy(o->Name.bytes, name, 8);
  }
  Strikes.clear();
  Flow.Damage_ToObject = [](StrategyBlock* o, const DamageProfile* p, Fixed m, const Vector* d) {
    EXPECT_EQ(p->Amount[2], 10000);
    EXPECT_EQ(m, ONE_FIXED);
    // Negative y is up, so the direction given with the damage points straight upwards.
    EXPECT_EQ(d->y, -ONE_FIXED);
    // Only the first strike changes the list. It takes away a character still to come and adds one
    // of type 10, so a blast that walked the live list could skip an entry, reach a destroyed
    // block or strike the newcomer.
    if (Strikes.empty()) {
      StrategyBlock_Destroy(Victim);
      World->AddObject(10, {0, 0, 0}, false);
    }
    ++Strikes[o];
  };
  Vorrak_SelfDestructBlast();
  EXPECT_EQ(Strikes[a], 1);
  EXPECT_EQ(Strikes[c], 1);
  // count is used here because indexing would insert an entry of zero, and the loop below expects
  // every entry to be 1.
  EXPECT_EQ(Strikes.count(outside), 0u);
  EXPECT_EQ(Strikes.count(Victim), 0u);
  int players = 0;
  for (auto [o, n] : Strikes) {
    EXPECT_EQ(n, 1);
    if (o->BehaviourType == 10) ADD_FAILURE() << "the one added by the damage is not struck";
    players += o == PlayerDisplayBlock->Strategy;
  }
  EXPECT_EQ(players, 1);
  EXPECT_TRUE(PlayerDisplayBlock->Strategy->Damage.Status & 1) << "the player burns";
}

// ---------------------------------------------------------------- weapons

TEST(VorrakWeapons, RowsEndAtSevenAndNameRealAmmunition) {
  // ASSERT stops at the first absent row, since the checks below read through the pointers
  // returned.
  for (int id = 0; id < 7; ++id) ASSERT_TRUE(VorrakWeapon_Find(id)) << id;
  EXPECT_FALSE(VorrakWeapon_Find(7));
  EXPECT_FALSE(VorrakWeapon_Find(8));
  EXPECT_FALSE(VorrakWeapon_Find(-1));
  EXPECT_EQ(VorrakWeapon_Find(3)->Flags & 1, 0u);
  // A quarter of a second, the rate that the rapid cannon test measures in frames.
  EXPECT_EQ(VorrakWeapon_Find(6)->AttackInterval, ONE_FIXED / 4);
  // Both tables end at a row with a negative sequence type, which is what stops the inner loop.
  for (const AttackSequence* table : {VorrakBladeAttackTable, VorrakStaffAttackTable})
    for (const AttackSequence* row = table; row->SequenceType >= 0; ++row)
      for (int ammo : row->StrikeAmmo) EXPECT_TRUE(ammo >= 0 && ammo < NumAmmoTemplates) << ammo;
  for (int ammo : {16, 17}) EXPECT_LT(ammo, NumAmmoTemplates);
}

TEST(VorrakWeapons, TheSightVotesForTheMajorityOfItsDots) {
  // Only the addresses are compared, so empty blocks will do.
  DisplayBlock t{}, a{}, b{}, wall{};
  struct Case {
    std::vector<const DisplayBlock*> hits;
    const DisplayBlock* want;
  } cases[] = {{{&t, &t, &wall}, &t}, {{&t}, &t}, {{&t, &a, &b}, nullptr}, {{&t, &a}, nullptr},
               {{&wall, &t, &t}, &t}, {{}, nullptr}};
  for (const Case& c : cases) {
    // Unused places stay null, and the count passed tells the function how many to look at.
    const DisplayBlock* hits[3] = {};
    for (size_t i = 0; i < c.hits.size(); ++i) hits[i] = c.hits[i];
    EXPECT_EQ(Vorrak_LaserVote(hits, int(c.hits.size())), c.want) << c.hits.size();
  }
}

TEST(VorrakWeapons, TheElevationTimerIsLevelAtHalfAndSmallerUpward) {
  // The second argument is the height, positive upwards here, and the other two are horizontal.
  // Level is the middle of the timer at any distance.
  EXPECT_EQ(Vorrak_ElevationTimer(1000, 0, 0), 0x8000);
  EXPECT_EQ(Vorrak_ElevationTimer(0, 0, 100000), 0x8000);
  EXPECT_LT(Vorrak_ElevationTimer(1000, 1000, 0), 0x8000);
  EXPECT_GT(Vorrak_ElevationTimer(1000, -1000, 0), 0x8000);
  // With no horizontal distance the angle is still defined, and the result stops at the timer's
  // last value instead of reaching 65536.
  EXPECT_EQ(Vorrak_ElevationTimer(0, -1000, 0), 65535) << "straight down";
}

TEST_F(Vorraks, APistolSwapsWhenItsAimComesWithin3000) {
  Chain();
  StrategyBlock* player = w.AddPlayer({0, 0, 2500});
  StrategyBlock* sb = Make(0, 0);
  Near(sb);
  VorrakStatus* v = V(sb);
  v->Target = player;
  // Starting at the full attack interval sets the pistol as it would be between shots.
  v->StateTimer = v->Weapon->AttackInterval;
  // The target is 2500 away, inside 3000, so the code is 8, which the transition test shows
  // leading to a swap to the other weapon.
  EXPECT_EQ(VorrakWeapon_AttackPistol(sb), 8);
  // Both positions are moved together so the target and its display block agree.
  player->DynPtr->Position.z = player->DisplayPtr->Position.z = 30000;
  EXPECT_EQ(VorrakWeapon_AttackPistol(sb), 1) << "beyond 20000 it engages";
  v->Target = nullptr;
  // Without a target the code is 3, which leads back to the path or to state 0.
  EXPECT_EQ(VorrakWeapon_AttackPistol(sb), 3);
}

// A global for the same reason as the others: the hook has no captures.
int DamageCalls;

TEST_F(Vorraks, StrikesHurtOnlyOnTheirKeyframesAndWithinReach) {
  Chain();
  StrategyBlock* target = w.AddObject(9, {0, 0, 1800}, false);
  DamageCalls = 0;
  Flow.Damage_ToObject = [](StrategyBlock*, const DamageProfile*, Fixed, const Vector*) { ++DamageCalls; };
  struct Case {
    int weapon;
    int32_t z;
    uint32_t keyframes;
    int strikes;
    int code;
  } cases[] = {{3, 1800, 0x6, 2, 0}, {3, 1800, 0x0, 0, 0}, {1, 1400, 0x8, 1, 0},
               {1, 1600, 0x0, 0, 1}, {3, 2100, 0x2, 0, 1}};
  for (const Case& c : cases) {
    StrategyBlock* sb = Make(0, c.weapon);
    Near(sb);
    VorrakStatus* v = V(sb);
    v->Target = target;
    // No attack state has been entered, so the row whose keyframes are read is chosen by hand.
    v->AttackRow = c.weapon == 3 ? &VorrakStaffAttackTable[0] : &VorrakBladeAttackTable[0];
    target->DynPtr->Position.z = c.z;
    v->Model.KeyframeFlags = c.keyframes;
    // Cleared after the Vorrak is made, so only the single attack below is counted.
    DamageCalls = 0;
    EXPECT_EQ(v->Weapon->Attack(sb), c.code) << c.weapon << " at " << c.z;
    EXPECT_EQ(DamageCalls, c.strikes) << c.weapon << " at " << c.z;
    EXPECT_EQ(v->HasAttacked, 0) << "beyond reach sets no has-attacked";
    StrategyBlock_Destroy(sb);
  }
}

TEST_F(Vorraks, TheArmedDeviceGoesOffThreeSecondsLaterAndStrikesTheVorrakToo) {
  Chain();
  w.AddPlayer({0, 0, 2000});
  StrategyBlock* sb = Make();
  Near(sb);
  VorrakStatus* v = V(sb);
  Vorrak_SwapToTemplateModel(sb);
  EXPECT_EQ(v->State, 12);
  // The state can run for any number of frames without arming; only the keyframe starts the
  // countdown.
  EXPECT_EQ(Vorrak_StateSelfDestruct(sb), 0);
  EXPECT_EQ(v->AttackPhase, 0) << "not armed before its keyframe";
  v->Model.KeyframeFlags = 1;
  Vorrak_StateSelfDestruct(sb);
  // With the keyframe gone, the calls below do nothing but count down.
  v->Model.KeyframeFlags = 0;
  ASSERT_EQ(v->AttackPhase, 1);
  // Rounded up: 196608 / 2184 is just over 90, so the count is 91. The loop makes 90 calls, which
  // must not be enough, and the call after it is the one that counts.
  const int frames = (3 * ONE_FIXED + FrameTime - 1) / FrameTime;
  for (int i = 1; i < frames; ++i) Vorrak_StateSelfDestruct(sb);
  EXPECT_FALSE(v->Flags & VorrakFlag_BlastDue);
  Vorrak_StateSelfDestruct(sb);
  EXPECT_TRUE(v->Flags & VorrakFlag_BlastDue);
  EXPECT_EQ(v->BlastFactor, ONE_FIXED);
  Strikes.clear();
  Flow.Damage_ToObject = [](StrategyBlock* o, const DamageProfile*, Fixed, const Vector*) { ++Strikes[o]; };
  // The state only marks the blast as due; the update carries it out and clears the mark. The
  // damage hook must therefore be in place before this call.
  Vorrak_Update(sb);
  // The Vorrak is not exempt from its own blast.
  EXPECT_EQ(Strikes[sb], 1);
  EXPECT_EQ(Strikes[PlayerDisplayBlock->Strategy], 1);
  EXPECT_FALSE(v->Flags & VorrakFlag_BlastDue);
}

// Frames the cannon holds in phase 1 before its bolt (or its miss).
int PhaseOneFrames(StrategyBlock* sb) {
  VorrakStatus* v = Vorrak_Status(sb);
  int frames = 0;
  // The limit of 200 keeps a cannon that never fires from looping for ever; the caller then sees
  // the wrong phase.
  for (int i = 0; i < 200 && v->AttackPhase != 2; ++i) {
    EXPECT_EQ(v->Weapon->Attack(sb), 0);
    // The phase is looked at after the attack call, so the frame that enters phase 1 counts and
    // the one that leaves it does not.
    frames += v->AttackPhase == 1;
  }
  return frames;
}

TEST_F(Vorraks, TheCannonHoldsASecondBeforeItsBoltAndAQuarterAtASentryGun) {
  Chain();
  // Rounded up to 31 frames, so the quarter for type 19 is 31 / 4, or 7 in whole numbers, with one
  // frame of slack.
  const int second = (ONE_FIXED + FrameTime - 1) / FrameTime;
  for (int type : {9, 19}) {
    StrategyBlock* target = w.AddObject(type, {0, 0, 2500}, false);
    StrategyBlock* sb = Make(0, 2);
    Near(sb);
    VorrakStatus* v = V(sb);
    v->Target = target;
    // Code 2 leads to state 8, the attack, and prepares the weapon's phase and timer.
    Vorrak_EnterState(sb, 2);
    const int frames = PhaseOneFrames(sb);
    EXPECT_NEAR(frames, type == 19 ? second / 4 : second, 1) << type;
    EXPECT_EQ(v->AttackPhase, 2);
    // The firing sequence plays out before the next.
    EXPECT_EQ(v->Weapon->Attack(sb), 0);
    EXPECT_EQ(v->AttackPhase, 2);
    // Puts the firing sequence at its end, which lets the attack move on from phase 2.
    v->Model.Timer = 0xffff;
    // One shot is a full volley for the cannon, so the next call must choose what to do next.
    v->ShotCount = 1;
    const int code = v->Weapon->Attack(sb);
    // Either code is accepted, since the choice between them is not fixed.
    EXPECT_TRUE(code == 1 || code == 8) << "a full volley beyond 1500 engages or swaps";
    StrategyBlock_Destroy(sb);
  }
}

TEST_F(Vorraks, TheRapidCannonCloaksAndCyclesEveryQuarterSecond) {
  Chain();
  StrategyBlock* target = w.AddObject(9, {0, 0, 2500}, false);
  StrategyBlock* sb = Make(0, 6);
  Near(sb);
  VorrakStatus* v = V(sb);
  v->Target = target;
  Vorrak_EnterState(sb, 2);
  int cycles = 0;
  // Two seconds is 60 frames. A quarter second takes 8 of them when rounded up, and one more ends
  // the shot, so a cycle of about 9 gives 6 full ones.
  const int frames = 2 * ONE_FIXED / FrameTime;
  for (int i = 0; i < frames; ++i) {
    const int32_t before = v->AttackPhase;
    EXPECT_EQ(v->Weapon->Attack(sb), 0);
    // Counts only the step into phase 2, so a phase lasting several frames is one cycle.
    cycles += before != 2 && v->AttackPhase == 2;
    // The attack does not move the cloak along by itself, and Vorrak_Update is not run here, so
    // this is called each frame.
    Vorrak_UpdateCloak(sb, v);
  }
  // A quarter of a second and the frame that ends the shot: 6 or 7 in 2 s.
  EXPECT_GE(cycles, 6);
  EXPECT_LE(cycles, 8);
  EXPECT_NE(v->CloakState, 0) << "it fires cloaked";
  // Now the target is inside 1500. The fields below put the cannon just past its last shot, where
  // it has to decide.
  target->DynPtr->Position.z = 1000;
  v->ShotCount = 1;
  v->AttackPhase = 2;
  v->StateTimer = 0;
  EXPECT_EQ(v->Weapon->Attack(sb), 8) << "within 1500 after its volley it swaps";
}

TEST_F(Vorraks, APistolFiresAVolleyOfEightOnceASecond) {
  Chain();
  StrategyBlock* target = w.AddObject(9, {0, 0, 5000}, false);
  StrategyBlock* sb = Make(0, 0);
  Near(sb);
  VorrakStatus* v = V(sb);
  v->Target = target;
  Vorrak_EnterState(sb, 2);
  // Clears any tween left by entering the state, so the first shots are not held back by it.
  v->Model.Flags &= ~(HModelFlag_Tweening | HModelFlag_TweenFinished);
  std::vector<int> shotFrames;
  int code = 0, frame = 0;
  // Twelve seconds, 360 frames, leaves time for eight shots a second apart. The loop ends as soon
  // as the weapon returns a code, which is the end of the volley.
  for (; frame < 12 * ONE_FIXED / FrameTime && code == 0; ++frame) {
    const int32_t before = v->ShotCount;
    code = v->Weapon->Attack(sb);
    // A shot shows only as a change in the count, so its frame is noted by comparing before and
    // after.
    if (v->ShotCount != before) shotFrames.push_back(frame);
  }
  ASSERT_EQ(shotFrames.size(), 8u);
  for (size_t i = 1; i < shotFrames.size(); ++i)
    EXPECT_NEAR(shotFrames[i] - shotFrames[i - 1], ONE_FIXED / FrameTime, 1) << i;
  EXPECT_TRUE(code == 1 || code == 8) << code;
  // Unlike the strikes above, a finished volley records that the Vorrak has attacked.
  EXPECT_EQ(v->HasAttacked, 1);
}

TEST_F(Vorraks, AMissingEntryPointIsLoggedAndGivesNoStep) {
  Chain();
  StrategyBlock* sb = Make();
  VorrakStatus* v = V(sb);
  // Known values, so the last check can tell that the failed lookup left the route alone.
  v->Route.Point = {1, 2, 3};
  FarLocsTable[2].Count = 0;  // room 2 has no way in from room 1
  // Starts at 1 so that a 0 has to come from the call.
  int answer = 1;
  std::string log = DxLogAfter([&] { answer = Vorrak_EntryPoint(sb, w.AI(2), 0); });
  EXPECT_EQ(answer, 0);
  EXPECT_NE(log.find("bh_vorr"), std::string::npos) << log;
  EXPECT_NE(log.find("This assert is a busted adjacency!"), std::string::npos) << log;
  // The last argument selects the message: 0 logs the assert text, 1 names the two rooms.
  log = DxLogAfter([&] { answer = Vorrak_EntryPoint(sb, w.AI(2), 1); });
  EXPECT_NE(log.find("No EP between R01 and R02."), std::string::npos) << log;
  EXPECT_EQ(v->Route.Point.z, 3);
}

// ---------------------------------------------------------------- save

TEST_F(Vorraks, TheSaveBlockHoldsEveryFieldWhereItBelongs) {
  Chain();
  StrategyBlock* sb = Make(3, 2);
  VorrakStatus* v = V(sb);
  v->State = 8;
  v->StateTimer = 0x12345;
  v->CloakState = 2;
  v->CloakLevel = 0x8000;
  // All bits are set, but only the lowest two are written, giving 3 at offset 232.
  v->Flags = 0xffffffff;
  v->LaserSight.DotsOnPlayer = 1;
  v->LaserSight.Source = {7, 8, 9};
  // Saved as the row's Code, as its address would mean nothing later. The module below is likewise
  // saved as an index.
  v->AttackRow = &VorrakStaffAttackTable[1];
  v->TargetModule = w.AI(2);
  const std::vector<uint8_t> bytes = Saved(sb);
  ASSERT_GE(bytes.size(), size_t(VorrakSave::Size));
  // Copies four bytes out at a time, so no alignment is needed.
  auto i32 = [&](int at) {
    int32_t x;
    std::memcpy(&x, &bytes[size_t(at)], 4);
    return x;
  };
  EXPECT_EQ(i32(0), 2);
  EXPECT_EQ(i32(4), 624);
  EXPECT_EQ(i32(8), 7);
  EXPECT_EQ(std::memcmp(&bytes[12], "vorrak01", 8), 0);
  EXPECT_EQ(i32(24), 8);
  EXPECT_EQ(i32(32), 0x12345);
  EXPECT_EQ(i32(92), 3);
  EXPECT_EQ(i32(124), 2);
  EXPECT_EQ(i32(128), 0x8000);
  // The laser sight starts at 136 and its Source lies 72 bytes in, so x is at 208.
  EXPECT_EQ(i32(136 + 72), 7);
  EXPECT_EQ(bytes[220], 1);
  // DotsOnPlayer takes a single byte, and the bytes after it must be written as zeros, not left
  // with old contents.
  for (int b = 221; b < 232; ++b) EXPECT_EQ(bytes[size_t(b)], 0) << b;
  EXPECT_EQ(uint32_t(i32(232)), 3u);
  EXPECT_EQ(i32(244), 2);
  EXPECT_EQ(i32(248), VorrakStaffAttackTable[1].Code);
  EXPECT_EQ(i32(260), AIModule_ToIndex(w.AI(2)));
  EXPECT_EQ(i32(264), -1);
  for (int b = 456; b < 464; ++b) EXPECT_EQ(bytes[size_t(b)], 0) << b;
}

TEST_F(Vorraks, EachRowAndAnArmedVorrakRoundTripByteForByte) {
  Chain();
  for (int id = 0; id < 7; ++id) {
    StrategyBlock* sb = Make(1, id);
    ASSERT_TRUE(sb) << id;
    VorrakStatus* v = V(sb);
    // One of the seven also carries an armed device partway through its countdown, so that state
    // is covered as well.
    if (id == 2) {
      v->State = 12;
      v->AttackPhase = 1;
      v->StateTimer = 2 * ONE_FIXED;
      v->CrouchFlag = 1;
    }
    v->AimPoint = {id, 2, 3};
    const std::vector<uint8_t> saved = Saved(sb);
    v->State = 3;
    v->AimPoint = {};
    // Always a different weapon from the saved one, wrapping from 6 to 0, so the load has to find
    // the row again from its id.
    v->Weapon = VorrakWeapon_Find((id + 1) % 7);
    // The load buffer points into saved, which must stay alive until the buffer is cleared below.
    SaveLoad_SetBuffer(saved.data(), saved.size());
    // 2 is the block type, the first word of the saved block.
    Vorrak_Load(SaveBlock_TakeNext(2));
    SaveLoad_SetBuffer(nullptr, 0);
    const std::vector<uint8_t> again = Saved(sb);
    ASSERT_GE(again.size(), size_t(VorrakSave::Size));
    // Only the main block is compared here, not the sub-blocks after it.
    EXPECT_EQ(std::memcmp(again.data(), saved.data(), VorrakSave::Size), 0) << id;
    StrategyBlock_Destroy(sb);
  }
}

TEST_F(Vorraks, BadBlocksAreSkippedAndOddFieldsMadeSafe) {
  Chain();
  StrategyBlock* sb = Make(1, 2);
  VorrakStatus* v = V(sb);
  const std::vector<uint8_t> saved = Saved(sb);
  // The vector is taken by value, so each call changes its own copy and saved stays as it was.
  auto put = [](std::vector<uint8_t> b, int at, int32_t x) {
    std::memcpy(&b[size_t(at)], &x, 4);
    return b;
  };
  // The saved state is 0, so 5 remaining shows that none of the three blocks was applied.
  v->State = 5;
  Vorrak_Load(put(saved, 4, 623).data());
  Vorrak_Load(put(saved, VorrakSave::WeaponId, 7).data());
  Vorrak_Load(put(saved, VorrakSave::WeaponId, -1).data());
  EXPECT_EQ(v->State, 5) << "a wrong size or a weapon without a row is skipped";
  // The temporary vector lives until the end of the whole statement, which is long enough for the
  // load to read it.
  Vorrak_Load(put(put(put(saved, VorrakSave::Level, 40), VorrakSave::AttackRow, 0x7fff0003), VorrakSave::Flags, -1)
                  .data());
  EXPECT_EQ(v->State, 0);
  // 40 is brought down to 4, the highest level. An attack row code found in no table becomes null,
  // and the flags keep only the lowest two bits.
  EXPECT_EQ(v->Level, 4);
  EXPECT_EQ(v->AttackRow, nullptr);
  EXPECT_EQ(v->Flags, 3u);
  // A block for an object of another type is ignored.
  sb->BehaviourType = 9;
  Vorrak_Load(put(saved, VorrakSave::Level, 2).data());
  // Type 7 is put back before the check, and TearDown needs it to find and destroy the Vorrak.
  sb->BehaviourType = 7;
  // Level 2 in the block would have shown if it had been applied.
  EXPECT_EQ(v->Level, 4);
}

TEST_F(Vorraks, ABlockForADormantVorrakWakesItFirst) {
  Chain();
  StrategyBlock* sb = Make(1, 2);
  VorrakStatus* v = V(sb);
  // State 7 is not one a new Vorrak starts in, so finding it at the end shows that the block was
  // applied after the waking.
  v->State = 7;
  const std::vector<uint8_t> saved = Saved(sb);
  // Destroyed first so that only the dormant one, made from a template with the same name, can
  // match the block.
  StrategyBlock_Destroy(sb);
  VorrakLevelTemplate t = Template(1, 2);
  t.Position = w.Room(1)->WorldPosition;
  StrategyBlock* dormant = StrategyBlock_Take();
  Behaviour_Init(dormant, 62, &t);
  ASSERT_EQ(dormant->BehaviourType, 62);
  Vorrak_Load(saved.data());
  // The load wakes the sleeper in its own strategy block and then fills in the status, with no
  // request needed.
  ASSERT_TRUE(V(dormant));
  EXPECT_EQ(V(dormant)->State, 7);
}

}  // namespace vorrak_test
