// Ghosts: the local objects that stand for another machine's players,
// projectiles and creatures, made, moved, animated, sounded and killed by
// the game messages; and the mirror self.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../engine/support/one_room_level.h"
#include "../kez/support/game_sounds.h"
#include "../kez/support/model_fixture.h"
#include "engine/dblocks.h"
#include "engine/trails.h"
#include "kez/damage.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/hmodel_surgery.h"
#include "kez/input_requests.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/levelnames.h"
#include "net/ghost_anim.h"
#include "net/ghosts.h"
#include "net/netmsg_block.h"
#include "npc/npc_sequences.h"
#include "platform/frametimer.h"
#include "support/netmsg_test_support.h"

using namespace kez_test;

namespace {

// Every section plays every sequence: two keyframes each.
std::vector<SectionSpec> Body(const std::vector<std::pair<int, int>>& sequences, bool withChest = true) {
  // All sections share the same list, so a sequence picked by type and subtype is found in each of
  // them. The two keyframes differ by 10 in y and split the sequence in half at 32768.
  std::vector<SeqSpec> seqs;
  for (auto [type, subtype] : sequences) {
    SeqSpec s;
    s.type = type, s.subtype = subtype;
    s.keys = {KeySpec{{0, 0, 0}, 0, 0, 32768}, KeySpec{{0, 10, 0}, 0, 0, 32768}};
    seqs.push_back(s);
  }
  std::vector<SectionSpec> out = {{"pelvis", -1, seqs}};
  if (withChest) out.push_back({"chest", 0, seqs, nullptr, -1, 0x410000});
  // The second field is the parent's place in this list. With a chest the head hangs from entry 1;
  // without one the chest's place is not filled, so it must hang from the pelvis, entry 0.
  out.push_back({"head", withChest ? 1 : 0, seqs, nullptr, -1, 0x1000000});
  out.push_back({"dum flash", 0, seqs});
  out.push_back({"disk", 0, seqs});
  return out;
}

// Owns the templates under "file/name" keys. FindModel hands out raw pointers into them, so
// replacing or clearing an entry leaves dangling any model still built from it.
std::map<std::string, std::unique_ptr<ModelTemplates>>& Models() {
  static std::map<std::string, std::unique_ptr<ModelTemplates>> models;
  return models;
}
// A name that was not registered gives null, which is how a test gets a missing hierarchy without
// further set-up.
HModelSectionTemplate* FindModel(const char* file, const char* name) {
  auto it = Models().find(std::string(file) + "/" + name);
  return it == Models().end() ? nullptr : it->second->root();
}

// Skins: collection n gives the chest the shape of slot n.
shapeheader SkinShapes[10];
// The index is used directly as the place in these arrays, and FindSkin refuses 0, so place 0
// stays unused and the ten places serve skins 1 to 9.
ShapeReplacement SkinSets[10][2];
ShapeSetCollection SkinCollections[10];
// Refills the static entry of that index on each call and returns its address. Different indexes
// do not share storage, so two ghosts can hold different skins at once.
ShapeSetCollection* FindSkin(const char* file, int index) {
  if (std::string(file) != "hnpcmarine" || index < 1 || index > 9) return nullptr;
  SkinSets[index][0] = {const_cast<char*>("chest"), 500 + index, &SkinShapes[index], 0};
  SkinSets[index][1] = {};
  SkinCollections[index] = {SkinSets[index], 1, 0};
  return &SkinCollections[index];
}

// Pairs of type and subtype. Tests rely on particular ones: 7/40 and 7/41 are the firing pose and
// its elevation for two pistols, 8/8 the crouched chest hit. Taking one out makes the ghost code
// miss it.
const std::vector<std::pair<int, int>> MarineSequences = {
    {7, 0}, {7, 3}, {7, 4}, {7, 16}, {7, 20}, {7, 40}, {7, 41}, {7, 12}, {7, 18}, {7, 19}, {8, 0}, {8, 3},
    {8, 4}, {8, 8}, {5, 0}, {5, 3}, {5, 4}, {7, 1}, {7, 9}};
// 13/12 is the reaction to a head hit from behind, looked for both by the local hit and by the hit
// message.
const std::vector<std::pair<int, int>> VorrakSequences = {{13, 0}, {13, 4}, {13, 10}, {13, 12}, {13, 13},
                                                          {14, 0}, {14, 4}, {11, 0}, {11, 3}};
// The creature ghosts use this model too: their sequence messages ask for 2/17 and 2/2. An Ozrak's
// attack is expected to have type 2 and a subtype other than 0.
const std::vector<std::pair<int, int>> OzrakSequences = {{2, 0},  {2, 17}, {2, 2},  {2, 20}, {2, 24},
                                                         {2, 25}, {2, 31}, {2, 32}, {0, 0},  {3, 6}};

class Ghosts : public NetGameTest {
 protected:
  // The room reaches 100000 each way from the origin, so a test position of 200000 or 300000 lies
  // outside every module. Players 5 and 6 sit in slots 2 and 3, on which the skins depend.
  void SetUp() override {
    NetGameTest::SetUp();
    StrategyBlock_InitPool();
    DynBlock_InitPool();
    ASSERT_TRUE(room_.Build("ROOM", -1, {-100000, -100000, -100000}, {100000, 100000, 100000}));
    AsClient(2);
    Seat(2, 5, "Vee", 0);
    Seat(3, 6, "Wu", 0);
    for (const char* name : {"marine with assault rifle", "Two Pistol", "Template"})
      Models()[std::string("hnpcmarine/") + name] = std::make_unique<ModelTemplates>(Body(MarineSequences));
    Models()["hnpcvorrak/vorr with wristblade"] = std::make_unique<ModelTemplates>(Body(VorrakSequences));
    Models()["hnpcozrak/ozrak"] = std::make_unique<ModelTemplates>(Body(OzrakSequences));
    // The marine's "Template" has no chest of its own.
    Models()["hnpcmarine/Template"] = std::make_unique<ModelTemplates>(Body(MarineSequences, false));
    NetGhost_FindHierarchy = FindModel;
    NetGhost_FindShapeSet = FindSkin;
    // A frame is 2048 of 65536, exactly 1/32 s, so tests can count time in whole frames: 32 to the
    // second, 256 to eight seconds.
    FrameTime = ONE_FIXED / 32;
    ExtrapolateMovement = 1;
  }
  void TearDown() override {
    // The mirror self and the ghosts go first, because their controllers point into the templates
    // that Models().clear() frees further down.
    MirrorSelf_Release();
    StrategyBlock_DestroyAll();
    NetGhost_FindHierarchy = GetHierarchyByName;
    NetGhost_FindShapeSet = GetHierarchyAlternateShapeSet;
    // One test points these at objects on its own stack, which are gone by now; left set, they
    // would dangle into the next test.
    PlayerDisplayBlock = nullptr;
    PlayerStatusPtr = nullptr;
    Flow_ResetServices();
    Models().clear();
    NetGameTest::TearDown();
  }

  // The default id of -1 is the one a player's ghost is found under; projectiles and creatures get
  // ids of their own. The result is null when the ghost is refused, so callers that expect one
  // must check it.
  static StrategyBlock* Make(int kind, DPID owner = 5, int32_t id = -1, Vector at = {0, 0, 0}, int sub2 = 0) {
    const Euler e{};
    return NetGhost_Create(owner, id, kind, 255, sub2, &at, &e);
  }
  static NetGhostData& Data(StrategyBlock* ghost) { return *static_cast<NetGhostData*>(ghost->DataPtr); }
  static HModelController& Model(StrategyBlock* ghost) { return Data(ghost).Controller; }
  // A ghost that is going is marked but still there, so its data can be read until the marked
  // blocks are removed.
  static bool Going(const StrategyBlock* sb) { return sb->ObjectFlags & ObFlag_DestroyAtFrameEnd; }
  static HModelDelta* Delta(StrategyBlock* ghost, const char* name) {
    return HModel_FindDeltaSequence(&Model(ghost), name);
  }
  // Takes a plain function pointer, so it suits steps without arguments such as
  // NetGhost_UpdateAll. With the FrameTime of SetUp, n frames last n/32 s.
  static void Frames(int n, void (*step)()) {
    for (int i = 0; i < n; ++i) step();
  }

  engine_test::OneRoomLevel room_;
};

// ------------------------------------------------------------ creation

TEST_F(Ghosts, OnlyTheKindsOfTheTablesInsideAModuleMakeGhosts) {
  // Kind 4 shows that the second sub-kind counts as well: 2 makes a ghost, 3 and 255 do not.
  struct Case {
    int kind, sub2;
    bool made;
  };
  for (const Case& c : {Case{1, 0, true}, Case{4, 2, true}, Case{4, 3, false}, Case{4, 255, false},
                        Case{44, 0, true}, Case{19, 0, true}, Case{0, 0, false}, Case{5, 0, false},
                        Case{40, 0, false}, Case{57, 0, false}, Case{255, 0, false}}) {
    StrategyBlock* g = Make(c.kind, 5, 100 + c.kind, {0, 0, 0}, c.sub2);
    EXPECT_EQ(g != nullptr, c.made) << c.kind << "/" << c.sub2;
  }
  // Outside every module: none.
  EXPECT_EQ(Make(27, 5, 1, {200000, 0, 0}), nullptr);
  // A player ghost starts with its species' model, weapon and code.
  StrategyBlock* marine = Make(GhostKind_Marine);
  ASSERT_NE(marine, nullptr);
  EXPECT_EQ(Model(marine).TemplateRoot, FindModel("hnpcmarine", "marine with assault rifle"));
  EXPECT_EQ(Data(marine).Weapon, 0);
  EXPECT_EQ(Data(marine).AnimationCode, 12);
  EXPECT_EQ(Model(marine).SequenceType, 7);
  // The timer starts at 0x7fff, or 32767, the middle of the range and one below the 32768 that
  // NetGhost_ElevationTimer gives for a level aim.
  ASSERT_NE(Delta(marine, "Elevation"), nullptr);
  EXPECT_EQ(Delta(marine, "Elevation")->Timer, 0x7fff);
  EXPECT_NE(Delta(marine, "HitDelta"), nullptr);
  // A weapon outside the tables shows the default model; a missing
  // hierarchy leaves the ghost without one.
  NetGhost_SetWeaponAndElevation(marine, 99, 0);
  EXPECT_EQ(Model(marine).TemplateRoot, FindModel("hnpcmarine", "marine with assault rifle"));
  // No model for weapon 7 is registered here, so the lookup gives null and the ghost loses its
  // sections. The three calls after it have no expectations of their own: they have to come
  // through without a section tree.
  NetGhost_SetWeaponAndElevation(marine, 7, 0);
  EXPECT_EQ(Model(marine).SectionRoot, nullptr);
  NetGhost_Update(marine, &marine->DynPtr->Position, &marine->DynPtr->Angles, 4, 1);
  NetGhost_UpdateMuzzleFlash(marine, 1);
  NetGhost_PlayHitReaction(marine, 7, 16);
}

// The skin number is the owner's slot plus one: player 5 in slot 2 wears skin 3, player 6 in slot
// 3 wears skin 4. Slot 0 would give 1, the lowest number FindSkin accepts.
TEST_F(Ghosts, GhostsOfTwoSlotsWearDifferentSkins) {
  StrategyBlock* first = Make(GhostKind_Marine, 5);
  StrategyBlock* second = Make(GhostKind_Marine, 6);
  HModelSection* a = HModel_FindSectionByName(Model(first).SectionRoot, "chest");
  HModelSection* b = HModel_FindSectionByName(Model(second).SectionRoot, "chest");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Shape, &SkinShapes[3]);  // slot 2
  EXPECT_EQ(b->Shape, &SkinShapes[4]);  // slot 3
}

TEST_F(Ghosts, AFiringMarinesFlashSitsOnTheMuzzleOfItsModelAsItIsNow) {
  // The left hand's muzzle where the model has one, else the right hand's;
  // found again in a new model and after the sections change.
  std::vector<SectionSpec> two = Body(MarineSequences);
  // Only the pistol model gets a left muzzle. The assault rifle's model keeps just "dum flash", so
  // mode 2 has to fall back there and must not once the weapon changes.
  two.push_back({"dum L flash", 0, two[0].sequences});
  Models()["hnpcmarine/Two Pistol"] = std::make_unique<ModelTemplates>(two);
  // A flash is a display block with an effect block.
  InitialiseDisplayBlocks();
  Sfx_InitPool();
  StrategyBlock* g = Make(GhostKind_Marine);
  ASSERT_NE(g, nullptr);
  NetGhostData& d = Data(g);
  // Looks the muzzle up afresh after the update and compares it with the section the ghost
  // remembers. A pointer kept from an earlier model would fail here, even if the flash stood in
  // the right place.
  auto expectFlashAt = [&](const char* name, int mode) {
    SCOPED_TRACE(std::string(name) + " " + std::to_string(mode));
    NetGhost_UpdateMuzzleFlash(g, mode);
    HModelSection* muzzle = HModel_FindSectionByName(Model(g).SectionRoot, name);
    ASSERT_NE(muzzle, nullptr);
    EXPECT_EQ(d.MuzzleSection, muzzle);
    ASSERT_NE(d.MuzzleFlash, nullptr);
    EXPECT_TRUE(Vector_Equal(d.MuzzleFlash->Position, muzzle->WorldPosition));
  };
  expectFlashAt("dum flash", 1);
  expectFlashAt("dum flash", 2);
  // Weapon 24 swaps the whole model, so the section remembered from the rifle no longer belongs to
  // the ghost, and the next update has to find the muzzle in the new tree.
  NetGhost_SetWeaponAndElevation(g, 24, 0);
  ASSERT_EQ(Model(g).TemplateRoot, FindModel("hnpcmarine", "Two Pistol"));
  expectFlashAt("dum L flash", 2);
  expectFlashAt("dum flash", 1);
  // The flash out, and the muzzle gone from the model: no flash.
  ++FrameCounter;
  NetGhost_UpdateMuzzleFlash(g, 0);
  EXPECT_EQ(d.MuzzleFlash, nullptr);
  // Removes the section the last flash sat on. Mode 1 has no fallback to the left hand, so it
  // yields no flash, while mode 2 still finds "dum L flash".
  HModel_RemoveSection(HModel_FindSectionByName(Model(g).SectionRoot, "dum flash"));
  NetGhost_UpdateMuzzleFlash(g, 1);
  EXPECT_EQ(d.MuzzleFlash, nullptr);
  expectFlashAt("dum L flash", 2);
}

// ------------------------------------------------------------ motion

TEST_F(Ghosts, AGhostWithoutUpdatesGoesAfterEightSeconds) {
  // The update after 200 frames starts the count anew; without that the ghost would be gone 56
  // frames into the second run. It outlasts 256 frames, which is 8 s at 32 a second, and is marked
  // on the 257th.
  StrategyBlock* g = Make(27, 5, 1);
  Frames(200, NetGhost_UpdateAll);
  const Vector to{10, 0, 0};
  const Euler e{};
  NetGhost_Update(g, &to, &e, -1, 0);  // restarts the count
  Frames(256, NetGhost_UpdateAll);
  EXPECT_FALSE(Going(g));
  NetGhost_UpdateAll();
  EXPECT_TRUE(Going(g));
}

TEST_F(Ghosts, ExtrapolationFollowsUpdatesThenCoastsHalfASecond) {
  StrategyBlock* g = Make(GhostKind_Marine);
  NetGhostData& d = Data(g);
  FrameTime = ONE_FIXED / 30;
  d.ReceivedVelocity = {3000, 0, 0};
  // Updates at 20 Hz take back the owner's 1/20 s each: every frame moves
  // by the whole velocity.
  Fixed owner = 0;
  // Each frame adds its FrameTime to ExtrapolationTime and each update takes 1/20 s off. With 30
  // frames and 20 updates a second the two balance, so the time stays under the half-second limit
  // and the velocity is never cut.
  for (int frame = 1; frame <= 60; ++frame) {
    NetGhost_ExtrapolateMotion();
    EXPECT_EQ(g->DynPtr->Velocity.x, 3000) << frame;
    // Plays the owner's clock. Frame 1 ends at 2184, short of the 3276 of an update; frame 2 ends
    // at 4369, so the first update falls there. A frame may bring none, and the loop would also
    // cope with several.
    while (owner + ONE_FIXED / 20 <= frame * ONE_FIXED / 30) {
      owner += ONE_FIXED / 20;
      d.ExtrapolationTime -= ONE_FIXED / 20;
    }
  }
  // No more updates: it coasts for 0.5 s in all, then stops.
  d.ExtrapolationTime = 0;
  int64_t travelled = 0;
  for (int frame = 0; frame < 30; ++frame) {
    NetGhost_ExtrapolateMotion();
    travelled += int64_t(g->DynPtr->Velocity.x) * FrameTime;
  }
  // 3000 a second for half a second is 1500. Fifteen frames of 2184 use 32760 of the 32768
  // allowed, so the sixteenth has almost nothing left; the 2% leaves room for such rounding.
  EXPECT_NEAR(double(travelled) / 65536, 1500, 1500 * 0.02);
  EXPECT_EQ(d.ExtrapolationTime, ONE_FIXED / 2);
  NetGhost_ExtrapolateMotion();
  EXPECT_EQ(g->DynPtr->Velocity.x, 0);
  // Switched off, it rests.
  d.ExtrapolationTime = 0;
  ExtrapolateMovement = 0;
  NetGhost_ExtrapolateMotion();
  EXPECT_EQ(g->DynPtr->Velocity.x, 0);
  EXPECT_EQ(g->DynPtr->Flags & (DynFlag_WorldGravity | DynFlag_NotProcessed),
            DynFlag_WorldGravity | DynFlag_NotProcessed);
  ExtrapolateMovement = 1;  // a setting other suites leave as the game starts it
}

TEST_F(Ghosts, ProjectilesMayLeaveEveryModuleButPlayersMayNot) {
  // Three times as far out as the edge of the room, so no module holds it.
  const Vector outside{300000, 0, 0};
  const Euler e{};
  for (int kind : {27, 29, 31, 32, 34, 35, 41, 42, 43, 44, 47, 70}) {
    StrategyBlock* g = Make(kind, 5, kind);
    NetGhost_Update(g, &outside, &e, -1, 0);
    EXPECT_EQ(g->DynPtr->Position.x, 300000) << kind;
  }
  StrategyBlock* player = Make(GhostKind_Vorrak);
  // The position is refused as a whole, not clamped to the edge: x stays at the 0 where the ghost
  // was made, not 100000.
  NetGhost_Update(player, &outside, &e, -1, 0);
  EXPECT_EQ(player->DynPtr->Position.x, 0);
}

// ------------------------------------------------------------ upkeep

TEST_F(Ghosts, AStillMineBeepsFasterAndWarnsCharactersNearIt) {
  // 149 is the beep and 148 the warning.
  GameSoundsOn sounds({148, 149});
  StrategyBlock* mine = Make(44, 5, 1);
  // Beeps counted per second over the 20 s countdown.
  std::vector<int> perSecond;
  for (int second = 0; second < 20; ++second) {
    int beeps = 0;
    for (int f = 0; f < 32; ++f) {
      NetGhost_UpdateAll();
      // Halting each beep as it is counted keeps a sound that lasts several frames from being
      // counted again in the next one.
      for (int r = 0; r < ACTIVE_SOUND_COUNT; ++r)
        if (ActiveSounds[r].SoundIndex == 149) {
          ++beeps;
          GameSound_Halt(r);
        }
    }
    perSecond.push_back(beeps);
  }
  EXPECT_LE(perSecond.front(), 2);
  EXPECT_GE(perSecond.back(), 6);
  // A beep may fall just before or after the turn of a second, so a count may drop by one: 3
  // followed by 2 passes, 3 followed by 1 does not.
  for (size_t i = 1; i < perSecond.size(); ++i) EXPECT_GE(perSecond[i] + 1, perSecond[i - 1]) << i;

  // The warning, for any character within 4000.
  for (auto [distance, warned] : {std::pair{3999, true}, std::pair{4001, false}}) {
    StrategyBlock* m = Make(44, 6, distance);
    StrategyBlock* walker = Make(GhostKind_Ozrak, 7, -1, {distance, 0, 0});
    NetGhost_UpdateAll();
    const int32_t h = Data(m).SoundHandles[0];
    // A handle of -1 means no sound is held, so it has to be ruled out before the handle is used
    // as an index.
    EXPECT_EQ(h != -1 && ActiveSounds[h].SoundIndex == 148, warned) << distance;
    // Both must be gone before the next pair: the walker left at 3999 would set off the mine that
    // is meant to stay quiet.
    NetGhost_Remove(walker);
    NetGhost_Remove(m);
    StrategyBlock_RemoveMarked();
  }
  (void)mine;
}

TEST_F(Ghosts, AFlareLivesSixteenSeconds) {
  StrategyBlock* flare = Make(42, 5, 1);
  // After 511 frames the flare must still be there, and by 514 it must be going. The three frames
  // between leave open on which side of exactly 16 s the timer runs out.
  Frames(16 * 32 - 1, NetGhost_UpdateAll);
  EXPECT_FALSE(Going(flare));
  Frames(3, NetGhost_UpdateAll);
  EXPECT_TRUE(Going(flare));
}

// ------------------------------------------------------------ hits

TEST_F(Ghosts, HitsPlayReactionsHereAndGoToTheOwner) {
  const DamageProfile profile{{10, 0, 0, 0, 0, 0}, 0, 1};
  // Copies the messages before emptying the blocks, so each check reads the bytes of its own hit,
  // and the places counted from either end hold.
  auto sent = [&] {
    const std::string m = ReliableMessages();
    NetBlocks_Empty();
    return m;
  };
  // A Vorrak hit in the head from behind (no direction).
  StrategyBlock* vorrak = Make(GhostKind_Vorrak);
  // Drops whatever making the ghost may have queued, so that the first byte read below is the
  // damage message's type.
  NetBlocks_Empty();
  NetGhost_OnDamage(vorrak, &profile, ONE_FIXED, HModel_FindSectionByName(Model(vorrak).SectionRoot, "head"),
                    nullptr);
  HModelDelta* hit = Delta(vorrak, "HitDelta");
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->Type, 13);
  EXPECT_EQ(hit->Subtype, 12);
  EXPECT_TRUE(hit->Flags & DeltaFlag_Playing);
  std::string m = sent();
  ASSERT_GE(m.size(), 3u);
  EXPECT_EQ(m[0], NetMsg_GhostDamage);
  // Without a direction the message ends with the reaction's type and subtype. The casts matter
  // where char is signed, as a byte above 127 would otherwise compare as negative.
  EXPECT_EQ(uint8_t(m[m.size() - 2]), 13);
  EXPECT_EQ(uint8_t(m[m.size() - 1]), 12);

  // A crouching marine (code 16) hit in the chest from the front.
  StrategyBlock* marine = Make(GhostKind_Marine, 6);
  // Set directly, so the ghost counts as crouching without having played the crouch. The reaction
  // then comes from type 8, where a standing marine's sequences have type 7.
  Data(marine).AnimationCode = 16;
  const Vector front{0, 0, 100};
  NetGhost_OnDamage(marine, &profile, ONE_FIXED, HModel_FindSectionByName(Model(marine).SectionRoot, "chest"),
                    &front);
  EXPECT_EQ(Delta(marine, "HitDelta")->Type, 8);
  EXPECT_EQ(Delta(marine, "HitDelta")->Subtype, 8);
  m = sent();
  ASSERT_GE(m.size(), 8u);
  // A hit with a direction has six more bytes after the reaction, so the type and subtype are the
  // eighth and seventh from the end here, not the last two.
  EXPECT_EQ(uint8_t(m[m.size() - 8]), 8);
  EXPECT_EQ(uint8_t(m[m.size() - 7]), 8);

  // No section: no reaction, the message says none.
  NetGhost_OnDamage(marine, &profile, ONE_FIXED, nullptr, nullptr);
  m = sent();
  ASSERT_GE(m.size(), 14u);
  EXPECT_EQ(m[13], 0);  // no section
  EXPECT_EQ(m[14], 0);  // no reaction
}

// ------------------------------------------------------------ codes

TEST_F(Ghosts, LocalPlayerStatesGiveTheSpeciesCodes) {
  // The code functions take no arguments: they read the player status and reach the movement
  // through PlayerDisplayBlock, its strategy block and that block's dynamics, so all of these have
  // to be linked up first.
  PlayerStatus p{};
  for (WeaponSlot& s : p.Slots) s.WeaponId = -1;
  p.Status = PlayerStatus_Alive;
  PlayerStatusPtr = &p;
  StrategyBlock* self = StrategyBlock_Take();
  self->BehaviourType = 1;
  self->DynPtr = DynBlock_Take(DynTemplate_Player);
  self->DynPtr->Flags |= DynFlag_OnGround;
  self->DynPtr->Orientation.m22 = ONE_FIXED;
  DisplayBlock block{};
  block.Strategy = self;
  PlayerDisplayBlock = &block;
  // The species picks which function is asked. Weapon 24 gives a marine 4 in state 1 and 18 in
  // state 4, the codes for the right and left pistol. Taunt timers of 100 and -1 both give 14, so
  // a negative timer counts as a taunt too.
  struct Case {
    int species, weapon, state, crouched;
    uint32_t requests;
    int32_t taunt;
    int code;
  };
  for (const Case& c : {Case{0, 24, 1, 0, 0, 0, 4}, Case{0, 24, 4, 0, 0, 0, 18}, Case{0, 2, 0, 0, 0, 100, 14}, Case{0, 2, 0, 0, 0, -1, 14}, Case{1, 12, 0, 0, 0, -1, 13},
                        Case{0, 2, 0, 1, Request_Backward, 0, 16}, Case{0, 2, 1, 0, Request_Forward, 0, 10},
                        Case{1, 15, 1, 0, 0, 0, 8}, Case{1, 12, 0, 1, Request_Forward, 0, 1},
                        Case{2, -1, 4, 0, Request_Backward, 0, 28}, Case{2, -1, 0, 1, 0, 0, 4}}) {
    p.Slots[0].WeaponId = c.weapon;
    p.Slots[0].State = c.state;
    p.Crouched = c.crouched;
    p.Requests = c.requests;
    p.TauntTimer = c.taunt;
    self->DynPtr->PrevPosition = {0, 0, 0};
    // A case with a movement request also moves the player by 10, so the request and the real
    // movement agree; without a request the two positions are equal and the player stands still.
    self->DynPtr->Position = {c.requests ? 10 : 0, 0, 0};
    const int code = c.species == 0   ? Multiplayer_MarineSequenceCode()
                     : c.species == 1 ? Multiplayer_VorrakSequenceCode()
                                      : Multiplayer_OzrakSequenceCode();
    EXPECT_EQ(code, c.code) << c.species << " " << c.weapon << " " << c.state;
  }
  // From here the last case's settings stay in force: no weapon, no request, no movement. First a
  // dead, crouched Vorrak is tried, then a living Ozrak off the ground with its slot in state 4.
  p.Status = 0;
  p.Crouched = 1;
  EXPECT_EQ(Multiplayer_VorrakSequenceCode(), 6);
  p.Status = PlayerStatus_Alive;
  self->DynPtr->Flags &= ~DynFlag_OnGround;
  p.Slots[0].State = 4;
  EXPECT_EQ(Multiplayer_OzrakSequenceCode(), 20);
}

TEST_F(Ghosts, TwoPistolsFireRightThenLeftWithTheElevationOnTheFiringPose) {
  StrategyBlock* g = Make(GhostKind_Marine);
  NetGhost_SetWeaponAndElevation(g, 24, 0);
  EXPECT_EQ(Model(g).TemplateRoot, FindModel("hnpcmarine", "Two Pistol"));
  const Vector at{};
  const Euler e{};
  // Codes 4 and 18 lead to the same firing pose, 7/40, and differ in the delta that plays over it.
  // The pose is read from the AfterTween fields because the model is still tweening towards it.
  for (auto [code, delta] : {std::pair{4, "FireRight"}, std::pair{18, "FireLeft"}}) {
    NetGhost_Update(g, &at, &e, code, 1);
    EXPECT_EQ(Model(g).AfterTweenType, 7);
    EXPECT_EQ(Model(g).AfterTweenSubtype, 40);
    ASSERT_NE(Delta(g, delta), nullptr) << delta;
    EXPECT_TRUE(Delta(g, delta)->Flags & DeltaFlag_Playing);
    // The elevation is set again after the pose changed, which moves its delta to 7/41, the
    // sequence that goes with firing.
    NetGhost_SetWeaponAndElevation(g, 24, 0);
    HModelDelta* elevation = Delta(g, "Elevation");
    EXPECT_EQ(elevation->Type, 7);
    EXPECT_EQ(elevation->Subtype, 41);
    EXPECT_TRUE(elevation->Flags & DeltaFlag_Active);
  }
  EXPECT_EQ(Data(g).AnimationCode, 18);
}

TEST_F(Ghosts, TheFilterLetsRunningSequencesEnd) {
  const Vector at{};
  const Euler e{};
  // An Ozrak repeating code 1 attacks again only once the attack is over.
  StrategyBlock* ozrak = Make(GhostKind_Ozrak);
  HModelController& c = Model(ozrak);
  // Its states name no weapon: the model stays.
  HModelSection* root = c.SectionRoot;
  NetGhost_SetWeaponAndElevation(ozrak, 255, 0);
  EXPECT_EQ(c.SectionRoot, root);
  NetGhost_Update(ozrak, &at, &e, 1, 0);
  // Which attack comes is left open: the subtype just must not be 0, as the model has several
  // sequences of type 2.
  const int attack = c.AfterTweenSubtype;
  EXPECT_EQ(c.AfterTweenType, 2);
  EXPECT_NE(attack, 0);
  // A mark a quarter of the way in. A restarted sequence would overwrite it, so finding it
  // unchanged shows that the repeated code was held back.
  c.Timer = 0x4000;
  NetGhost_Update(ozrak, &at, &e, 1, 0);
  EXPECT_EQ(c.Timer, 0x4000);
  // Finished: the next code 1 starts a new attack.
  c.Flags &= ~(HModelFlag_Tweening | HModelFlag_TweenFinished | HModelFlag_Looped);
  c.Timer = 0xFFFF;
  NetGhost_Update(ozrak, &at, &e, 1, 0);
  EXPECT_TRUE(c.Flags & HModelFlag_Tweening);

  // A Vorrak's code 4 after 5 is ignored.
  StrategyBlock* vorrak = Make(GhostKind_Vorrak, 6);
  // Written directly so that the filter meets 5 as the previous code. It turns away 4 and keeps 5,
  // but lets 0 through, so the ghost is not stuck.
  Data(vorrak).AnimationCode = 5;
  NetGhost_Update(vorrak, &at, &e, 4, 0);
  EXPECT_EQ(Data(vorrak).AnimationCode, 5);
  NetGhost_Update(vorrak, &at, &e, 0, 0);
  EXPECT_EQ(Data(vorrak).AnimationCode, 0);

  // A marine code outside the table changes nothing.
  StrategyBlock* marine = Make(GhostKind_Marine, 7);
  NetGhost_Update(marine, &at, &e, 30, 0);
  EXPECT_EQ(Data(marine).AnimationCode, 12);
  EXPECT_EQ(Model(marine).SequenceType, 7);
  EXPECT_EQ(Model(marine).SequenceSubtype, 0);
}

// The timer is 32768 + 32 * angle, kept within 0 to 65535, with 4096 units to the turn. So 1024
// gives 65536, cut to 65535; 4095 is the same as -1 and gives 32736; 2048 counts as -2048 and is
// cut to 0. Angles from the network wrap first: 32767 becomes 4095, and -32768 becomes 0.
TEST_F(Ghosts, ElevationsBecomeDeltaTimersWithinRange) {
  for (auto [angle, timer] : {std::pair{0, 32768}, std::pair{1024, 65535}, std::pair{-1024, 0},
                              std::pair{3072, 0}, std::pair{2048, 0}, std::pair{4095, 32736},
                              std::pair{32767, 32736}, std::pair{-32768, 32768}})
    EXPECT_EQ(NetGhost_ElevationTimer(angle), timer) << angle;
}

// ------------------------------------------------------------ sounds

TEST_F(Ghosts, WeaponAndCloakSounds) {
  GameSoundsOn sounds({7, 8, 87, 88, 162, 163, 189});
  // Counts the one-shot sounds and halts them, so each call sees what started since the last.
  // Loops are passed over, as they belong to a handle.
  auto take = [](int sound) {
    int n = 0;
    for (int r = 0; r < ACTIVE_SOUND_COUNT; ++r)
      if (ActiveSounds[r].SoundIndex == sound && !(ActiveSounds[r].Flags & SOUND_FLAG_LOOP)) {
        ++n;
        GameSound_Halt(r);
      }
    return n;
  };
  StrategyBlock* g = Make(GhostKind_Marine);
  // A reference into the ghost's data, so it follows each change of the handle. It is -1 while the
  // ghost holds no sound.
  int32_t& h = Data(g).SoundHandles[0];
  NetGhost_UpdateWeaponSound(g, 7, 1, 0);
  ASSERT_NE(h, -1);
  EXPECT_EQ(ActiveSounds[h].SoundIndex, 88);
  NetGhost_UpdateWeaponSound(g, 7, 1, 0);
  EXPECT_EQ(ActiveSounds[h].SoundIndex, 88);
  // Letting go of the trigger ends the held sound 88 and plays 87 once as its tail.
  NetGhost_UpdateWeaponSound(g, 7, 0, 0);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(take(87), 1);

  // Two updates with the trigger held make one shot sound. The update with 0 at the end readies
  // the ghost for the next, which the second round proves.
  for (int shot = 0; shot < 2; ++shot) {
    NetGhost_UpdateWeaponSound(g, 23, 1, 0);
    NetGhost_UpdateWeaponSound(g, 23, 1, 0);
    EXPECT_EQ(take(189), 1) << shot;
    NetGhost_UpdateWeaponSound(g, 23, 0, 0);
  }

  StrategyBlock* vorrak = Make(GhostKind_Vorrak, 6);
  NetGhost_SetVorrakCloak(vorrak, 200);
  // The ghost is already cloaked after 200, so 300 changes the value without a second sound; 162
  // marks the change to cloaked and 163 the change back.
  NetGhost_SetVorrakCloak(vorrak, 300);
  EXPECT_EQ(take(162), 1);
  NetGhost_SetVorrakCloak(vorrak, 0);
  EXPECT_EQ(take(163), 1);
  NetGhost_SetVorrakCloak(g, 200);  // only Vorrak ghosts cloak
  EXPECT_EQ(Data(g).Cloaked, 0);
}

// ------------------------------------------------------------ deaths

TEST_F(Ghosts, DeathsMakeCorpseGhostsOrNothing) {
  StrategyBlock* parked = Make(GhostKind_Creature, 5, 9);
  Data(parked).Flags |= GhostFlag_Parked;
  // A parked creature leaves no corpse: it is marked to go at once.
  NetGhost_KillCreature(parked, 0, 4 * ONE_FIXED, 0);
  EXPECT_TRUE(Going(parked));

  StrategyBlock* creature = Make(GhostKind_Creature, 5, 10, {}, 0);
  NetGhost_KillCreature(creature, OzrakDeathTable[0].Id, 4 * ONE_FIXED, 0);
  EXPECT_FALSE(Going(creature));
  // The corpse is the same ghost turned over in place, not a new one. Its old kind moves to
  // SubKind2, where the death code can still learn which species it was.
  EXPECT_EQ(Data(creature).Kind, GhostKind_Corpse);
  EXPECT_EQ(Data(creature).SubKind2, GhostKind_Creature);
  EXPECT_EQ(Data(creature).EffectTimer, 4 * ONE_FIXED);

  StrategyBlock* marine = Make(GhostKind_Marine, 6);
  // The player's ghost gives up its id of -1 for the corpse's 77, which leaves -1 free for the
  // same player's next ghost. The fade is 10 s here.
  NetGhost_KillPlayer(marine, 77);
  const NetGhostData& d = Data(marine);
  EXPECT_EQ(d.Kind, GhostKind_Corpse);
  EXPECT_EQ(d.SubKind2, GhostKind_Marine);
  EXPECT_EQ(d.SubKind1, -1);
  EXPECT_EQ(d.ObjectId, 77);
  EXPECT_EQ(d.EffectTimer, 10 * ONE_FIXED);
  EXPECT_EQ(Model(marine).Deltas, nullptr);
  // The marine's entry of the template (id 2) swaps to "Template".
  ASSERT_TRUE(MarineDeathTable[2].ModelWord & DeathModel_Template);
  NetGhost_PlayDeathSequence(marine, MarineDeathTable[2].Id);
  EXPECT_EQ(Model(marine).SectionRoot->Template, FindModel("hnpcmarine", "Template"));
  EXPECT_EQ(HModel_FindSectionByName(Model(marine).SectionRoot, "chest"), nullptr);
  EXPECT_EQ(Model(marine).SequenceSubtype, MarineDeathTable[2].SequenceSubtype);
  // The fade runs in the ghost's frame.
  NetGhost_Behaviour(marine);
  // One frame has passed: 655360 less 2048 is 653312.
  EXPECT_EQ(d.EffectTimer, 10 * ONE_FIXED - FrameTime);
}

TEST_F(Ghosts, DeathClassesFromTheKillingProfile) {
  FrameTime = ONE_FIXED / 30;
  struct Case {
    int16_t amount;
    uint32_t bits;
    Fixed multiplier;
    int species, cls;
  };
  // Both profiles with bit 2 set give class 3. The species set different limits: 30 at a double
  // multiplier is class 2 for species 1 but 0 for species 0, which gets 2 at 70. The multiplier
  // matters as well: for species 2, 5 gives class 0 at single and 1 at double.
  for (const Case& c : {Case{10, 1, ONE_FIXED, 0, 0}, Case{30, 1, ONE_FIXED, 0, 2}, Case{10, 2, ONE_FIXED, 1, 3},
                        Case{10, 6, ONE_FIXED, 2, 3}, Case{5, 0, 2 * ONE_FIXED, 2, 1},
                        Case{20, 0, 2 * ONE_FIXED, 2, 2}, Case{5, 0, ONE_FIXED, 2, 0},
                        Case{30, 0, 2 * ONE_FIXED, 1, 2}, Case{30, 0, 2 * ONE_FIXED, 0, 0},
                        Case{70, 0, 2 * ONE_FIXED, 0, 2}}) {
    const DamageProfile p{{c.amount, 0, 0, 0, 0, 0}, c.bits, 1};
    EXPECT_EQ(PlayerDeath_DamageClass(&p, c.multiplier, c.species), c.cls)
        << c.amount << " " << c.bits << " " << c.species;
  }
}

// ------------------------------------------------------------ messages

TEST_F(Ghosts, HostileGhostMessagesAreDropped) {
  // A position is three pairs of a 32-bit and a 16-bit value, 18 bytes in all, of which just the
  // first x varies here.
  auto pos = [](int32_t x) { return I32(x) + I16(0) + I32(0) + I16(0) + I32(0) + I16(0); };
  // A creature of an unknown kind, sequences and deaths the model lacks,
  // a player state with a weapon and elevation out of every table.
  Receive(5, Block({Msg(NetMsg_CreatureState, I32(50) + pos(0) + U8(2) + U8(0) + I16(-1) + U8(0) + U8(3) + I16(0) +
                                                  U8(0))}));
  EXPECT_EQ(NetGhost_Find(5, 50), nullptr);
  StrategyBlock* creature = Make(GhostKind_Creature, 5, 51);
  // The block carries on past the messages it cannot use: the unknown sequence and the first death
  // come before the kill, and the creature still ends as a corpse, though its death is one the
  // model lacks.
  Receive(5, Block({Msg(NetMsg_CreatureSequence, I32(51) + U8(250) + U8(250) + I16(2) + I16(2)),
                    Msg(NetMsg_CorpseDeath, I32(51) + I32(-5)), Msg(NetMsg_NpcKilled, I32(51) + I32(123456) +
                        I32(ONE_FIXED) + I32(0x7fffffff) + I32(1) + I32(0) + U8(0) + U8(0)),
                    Msg(NetMsg_CorpseDeath, I32(51) + I32(0x7fffffff))}));
  EXPECT_EQ(Data(creature).Kind, GhostKind_Corpse);
  const std::string state =
      Msg(NetMsg_PlayerState, U8(0) + pos(0) + U8(200) + U8(255) + I16(0) + I16(32767) + U8(1) + U8(1) + U8(0) +
                                  U8(1) + U8(0) + U8(0) + U8(1) + U8(0) + U8(1) + U8(31) + U8(0) + U8(1) + I16(0) +
                                  I16(0) + I16(0) + U8(0));
  // The state comes twice in one block, so the second copy meets the ghost that is there after the
  // first. Weapon 200 falls back to the default model, and the elevation of 32767 wraps to a timer
  // of 32736.
  Receive(6, Block({state, state}));
  StrategyBlock* marine = NetGhost_Find(6, -1);
  ASSERT_NE(marine, nullptr);
  EXPECT_EQ(Model(marine).TemplateRoot, FindModel("hnpcmarine", "marine with assault rifle"));
  EXPECT_EQ(Delta(marine, "Elevation")->Timer, NetGhost_ElevationTimer(32767));
}

TEST_F(Ghosts, CreatureSequencesPassMinusOneOnAndMultiplyTheRestBack) {
  StrategyBlock* ghost = Make(GhostKind_Creature, 5, 70);
  HModelController& c = Model(ghost);
  // A length of -1 leaves the sequence its own, and a tween of -1 starts it at once without one.
  Receive(5, Block({Msg(NetMsg_CreatureSequence, I32(70) + U8(2) + U8(17) + I16(-1) + I16(-1))}));
  EXPECT_EQ(c.SequenceSubtype, 17);
  EXPECT_EQ(c.SequenceLength, ONE_FIXED);  // its own
  EXPECT_FALSE(c.Flags & HModelFlag_Tweening);
  // Both times are sent divided by 256. The length 2 comes back as 512 and the tween 256 as 65536,
  // which is ONE_FIXED. While the tween runs, SequenceLength holds its time and the new length
  // waits in AfterTweenLength.
  Receive(5, Block({Msg(NetMsg_CreatureSequence, I32(70) + U8(2) + U8(2) + I16(2) + I16(256))}));
  EXPECT_EQ(c.AfterTweenSubtype, 2);
  EXPECT_EQ(c.AfterTweenLength, 512);
  EXPECT_EQ(c.SequenceLength, ONE_FIXED);  // the tween's time
}

TEST_F(Ghosts, AThirdPlayersHitPlaysItsReactionHere) {
  // The hit is on player 6 but the message comes from player 5, so the ghost has to be found by
  // the owner and id inside the message, not by its sender.
  StrategyBlock* vorrak = Make(GhostKind_Vorrak, 6, -1);
  Receive(5, Block({Msg(NetMsg_GhostDamage, I32(6) + I32(-1) + I16(0) + U8(0) + U8(0) + U8(0) + U8(1) + U8(0) +
                                                U8(13) + U8(12))}));
  EXPECT_EQ(Delta(vorrak, "HitDelta")->Subtype, 12);
  EXPECT_TRUE(Delta(vorrak, "HitDelta")->Flags & DeltaFlag_Playing);
  // A reaction the model lacks is left out.
  Receive(5, Block({Msg(NetMsg_GhostDamage, I32(6) + I32(-1) + I16(0) + U8(0) + U8(0) + U8(0) + U8(1) + U8(0) +
                                                U8(200) + U8(200))}));
  // Still 13 from the first message: the delta keeps its old reaction when 200/200 is not found.
  EXPECT_EQ(Delta(vorrak, "HitDelta")->Type, 13);
}

// ------------------------------------------------------------ mirror self

TEST_F(Ghosts, TheMirrorSelfIsMadeAndReleasedPerLevel) {
  struct Name {
    const char* level;
    int demo;
  };
  // "derelict2" shows that the whole name must match, not just its beginning.
  for (const Name& n : {Name{"DERELICT", 1}, Name{"e3demosp", 1}, Name{"temple", 0}, Name{"derelict2", 0}}) {
    std::snprintf(CurrentLevelName, CurrentLevelNameSize, "%s", n.level);
    EXPECT_EQ(IsDemoLevel(), n.demo) << n.level;
  }
  Kez.PlayerSpecies = 0;
  MirrorSelf_Setup();
  ASSERT_NE(MirrorSelf_Model(), nullptr);
  EXPECT_EQ(MirrorSelf_Model()->TemplateRoot, FindModel("hnpcmarine", "marine with assault rifle"));
  // A second level's set-up lets the first model go (the leak check sees it).
  Kez.PlayerSpecies = 1;
  MirrorSelf_Setup();
  EXPECT_EQ(MirrorSelf_Model()->TemplateRoot, FindModel("hnpcvorrak", "vorr with wristblade"));
  MirrorSelf_Release();
  EXPECT_EQ(MirrorSelf_Model(), nullptr);
  EXPECT_FALSE(MirrorSelf_IsSetUp());
  // Kez is global and outlives the test, so the species goes back to 0 for the tests that follow.
  Kez.PlayerSpecies = 0;
}

}  // namespace
