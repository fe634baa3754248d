// The queen's record: her set-up, her damage and death, and her save block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/dblocks.h"
#include "kez/bh_dispatch.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/hmodel_save.h"
#include "kez/savegame.h"
#include "kez/strategy.h"
#include "npc/bh_queen.h"
#include "npc/npc_common.h"
#include "npc/npc_vectors.h"
#include "support/queen_world.h"

using npc_test::QueenWorld;

namespace {

// Copying the bytes reads the value in the machine's own byte order without needing the address to
// be aligned for an int.
int32_t I32At(const uint8_t* p, int offset) {
  int32_t v;
  std::memcpy(&v, p + offset, 4);
  return v;
}

// The queen's block as the save writes it, with its sub-blocks.
std::vector<uint8_t> QueenSaveOf(StrategyBlock* queen) {
  // Emptying first puts her block at the start of the buffer. The bytes are returned as a copy
  // because the next save reuses the same buffer.
  SaveBuffer_Empty();
  Queen_Save(queen);
  return {SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used()};
}

TEST(QueenSetUp, SinglePlayerOnlyWithHerMassToughnessAndBiasByLevel) {
  for (const char* level : {"hangar", "temple"}) {
    QueenWorld world(level);
    ASSERT_NE(world.q, nullptr);
    EXPECT_EQ(world.queen->DynPtr->Mass, 60000);
    EXPECT_TRUE(world.queen->DynPtr->Flags & DynFlag_KeepDisplacement);
    EXPECT_EQ(world.queen->Integrity, 1400);
    const ToughnessRecord* row = Toughness_FindById(10);
    ASSERT_NE(row, nullptr);
    // The toughness row holds whole points while Health is 16.16, hence the multiplication.
    EXPECT_EQ(world.queen->Damage.Health, row->Health * ONE_FIXED);
    EXPECT_EQ(world.q->Manoeuvre, QueenManoeuvre_Reconsider);
    EXPECT_EQ(world.q->ObjectBias, 1);
    // Only the player's bias depends on the level: 1 in the hangar and 5 in the temple. The object
    // bias is 1 in both.
    EXPECT_EQ(world.q->PlayerBias, std::strcmp(level, "hangar") == 0 ? 1 : 5) << level;
    // -1 means she has no object, the value the damage and load tests expect after a drop or a
    // refused index.
    EXPECT_EQ(world.q->ObjectIndex, -1);
    EXPECT_EQ(world.q->Target, world.player);
    EXPECT_EQ(world.q->PlantedFoot, 1);
    EXPECT_NE(world.q->HandSection, nullptr);
    EXPECT_EQ(QueenLevel.ObjectCount, -1);
  }
  QueenWorld world;
  // Network mode is switched on only after the world has made its own queen, since the set-up
  // refuses her in this mode.
  Kez.NetworkMode = 1;
  StrategyBlock* sb = StrategyBlock_Take();
  sb->BehaviourType = 5;
  QueenTemplate t{{0, 0, 0}, -1, {}, {}, 0};
  // The count is taken after StrategyBlock_Take, so it includes the new block. One fewer
  // afterwards shows that the refused set-up gives the block back and does not leave it without a
  // queen.
  const int before = NumActiveStrategyBlocks;
  Queen_Setup(&t, sb, world.model.root());
  EXPECT_EQ(NumActiveStrategyBlocks, before - 1);
  // Kez is global, so network mode has to be put back for the tests that follow.
  Kez.NetworkMode = 0;
}

TEST(QueenSetUp, AMarineSeversNothingOtherSpeciesCan) {
  for (int species : {0, 1}) {
    QueenWorld world("hangar", {26000, 0, -20000}, {26000, 0, -10000}, species);
    HModelSection* foot = HModel_FindSectionByName(world.q->Model.SectionRoot, "left foot");
    ASSERT_NE(foot, nullptr);
    // The flag sits on the section's template, not on the section itself, and the set-up adds it
    // only when the player's species is 0.
    EXPECT_EQ((foot->Template->Flags & HTemplateFlag_NeverSevered) != 0, species == 0);
    // The foot is put at zero health, the point where it would come off. For species 0 the damage
    // call raises it back to ONE_FIXED, and for species 1 it stays at 0.
    foot->Health = 0;
    const DamageProfile plain = {{5, 0, 0, 0, 0, 0}, 0, 1};
    Queen_OnDamage(world.queen, &plain, ONE_FIXED, foot, nullptr);
    EXPECT_EQ(foot->Health, species == 0 ? ONE_FIXED : 0) << species;
    // The flags were written into the templates, so they are cleared there by hand before the pass
    // ends.
    for (HModelSectionTemplate* t : {world.model.root(), world.model.section(1)}) t->Flags = 0;
  }
}

TEST(QueenDamage, StunsOnBlastKindsTwoAndSixAndIgnoresASecondStunWhileItRuns) {
  for (uint32_t kind : {2u, 6u}) {
    QueenWorld world;
    // The second member is the kind of blast and the only thing that varies between the two
    // passes. The amount stays at 1, so the stun does not depend on heavy damage.
    const DamageProfile stun = {{1, 0, 0, 0, 0, 0}, kind, 1};
    const Vector from = {0, 0, ONE_FIXED};
    world.q->Movement = QueenMove_Charging;
    Queen_OnDamage(world.queen, &stun, ONE_FIXED, nullptr, &from);
    EXPECT_EQ(world.q->Movement, QueenMove_Stunned);
    EXPECT_EQ(world.q->Model.SequenceType, 19);
    EXPECT_EQ(world.q->Model.SequenceSubtype, 17);
    EXPECT_TRUE(world.q->Flags & QueenFlag_HitReaction);
    // The stun leaves foot 1 planted, so a charge afterwards begins with a closing step.
    EXPECT_EQ(world.q->PlantedFoot, 1);
    // A second stun while the first runs changes nothing.
    world.q->Movement = QueenMove_Closing;
    // Together with the timer below, this makes the stun look partly played. Closing and 20000 act
    // as markers: a stun that started again would overwrite both.
    world.q->Model.Flags &= ~HModelFlag_Tweening;
    world.q->Model.Timer = 20000;
    Queen_OnDamage(world.queen, &stun, ONE_FIXED, nullptr, &from);
    EXPECT_EQ(world.q->Movement, QueenMove_Closing) << kind;
    EXPECT_EQ(world.q->Model.Timer, 20000);
  }
}

TEST(QueenDamage, OtherKindsPlayTheHitDeltaBySideAndDropWhatSheCarries) {
  struct Case {
    Vector from;
    int subtype;
  };
  // The side comes from the sign of x: a positive x plays subtype 7, a negative one 8, and a blow
  // with no x at all also falls to 8.
  for (const Case& c : {Case{{ONE_FIXED, 0, 0}, 7}, Case{{-ONE_FIXED, 0, 0}, 8}, Case{{0, 0, ONE_FIXED}, 8}}) {
    QueenWorld world;
    StrategyBlock* crate = world.Carrying({26000, 0, -19000});
    // Kind 1 is not one of the stunning kinds, so the hit is played as a delta sequence over her
    // body.
    const DamageProfile blast = {{1, 0, 0, 0, 0, 0}, 1, 1};
    Queen_OnDamage(world.queen, &blast, ONE_FIXED, nullptr, &c.from);
    ASSERT_NE(world.q->HitDelta, nullptr);
    EXPECT_EQ(world.q->HitDelta->Subtype, c.subtype);
    EXPECT_TRUE(world.q->HitDelta->Flags & DeltaFlag_Playing);
    EXPECT_TRUE(world.q->Flags & QueenFlag_HitReaction);
    // Losing the crate ends whatever she meant to do with it, so she goes back to choosing a
    // manoeuvre.
    EXPECT_EQ(world.q->Manoeuvre, QueenManoeuvre_Reconsider);
    EXPECT_EQ(world.q->ObjectIndex, -1);
    // Both flags belong to being carried: a crate without gravity would hang in the air, and one
    // left as scenery only would not take part in collisions as before.
    EXPECT_TRUE(crate->DynPtr->Flags & DynFlag_Gravity);
    EXPECT_FALSE(crate->DynPtr->Flags & DynFlag_SceneryOnly);
  }
}

TEST(QueenDamage, DeathSendsTheRequestDropsTheCrateAndLeavesHerLying) {
  QueenWorld world;
  StrategyBlock* crate = world.Carrying({26000, 0, -19000});
  world.queen->DynPtr->Velocity = {0, 0, 5000};
  // The test brings health to zero itself; Queen_OnDamage then acts on the value it finds.
  world.queen->Damage.Health = 0;
  const DamageProfile blow = {{1, 0, 0, 0, 0, 0}, 0, 1};
  Queen_OnDamage(world.queen, &blow, ONE_FIXED, nullptr, nullptr);
  EXPECT_EQ(world.q->Manoeuvre, QueenManoeuvre_Dead);
  EXPECT_EQ(Object_IsDeadOrDying(world.queen), 1);
  EXPECT_EQ(world.q->ObjectIndex, -1);
  EXPECT_TRUE(crate->DynPtr->Flags & DynFlag_Gravity);
  EXPECT_EQ(world.q->Model.SequenceType, 19);
  EXPECT_EQ(world.q->Model.SequenceSubtype, 1);
  EXPECT_EQ(world.q->AttackDelta, nullptr);
  EXPECT_EQ(world.queen->DynPtr->Flags & (DynFlag_IgnoreOwnType | DynFlag_WorldGravity),
            DynFlag_IgnoreOwnType | DynFlag_WorldGravity);
  // Her speed of 5000 along z passes from Velocity to Impulse, so the body keeps its momentum
  // while her own movement stops.
  EXPECT_EQ(world.queen->DynPtr->Impulse.z, 5000);
  EXPECT_TRUE(npc_vec::IsZero(world.queen->DynPtr->Velocity));
  // Dying twice does nothing more.
  world.queen->DynPtr->Flags = 0;
  Queen_OnDamage(world.queen, &blow, ONE_FIXED, nullptr, nullptr);
  // The flags were cleared by hand, so a second pass through the death code would show by setting
  // them again.
  EXPECT_EQ(world.queen->DynPtr->Flags, 0u);
}

// ------------------------------------------------------------------ save

TEST(QueenSave, EveryFieldAtItsOffsetAndTheUnwrittenBytesZeroOverADirtyBuffer) {
  QueenWorld world;
  // With a crate in the world and a frame run, object index 0 set below refers to something real.
  world.Crate({26000, 0, -19000});
  world.Frame();
  QueenStatus& q = *world.q;
  // Most fields get a number of their own, so two fields swapped in the block show up as wrong
  // values at their offsets.
  q.Manoeuvre = 4, q.Movement = 16, q.NextMovement = 11, q.PlantedFoot = 0;
  q.PlantedFootPosition = {1, 2, 3};
  q.TargetPoint = {4, 5, 6};
  q.MovementPhase = 7;
  q.Route = {8, {9, 10, 11}};
  q.Detour = 1, q.DetourTimer = 12, q.ObjectIndex = 0, q.ManoeuvreTimer = 13, q.ObjectBias = 14;
  q.PlayerBias = 15, q.StrikeCooldown = 16, q.FlameExposure = 17;
  q.LastVelocity = {18, 19, 20};
  q.AirlockExit = 1, q.Activated = 1, q.TargetGeometryValid = 1, q.TargetDistance = 21, q.TargetApproach = 22;
  q.TargetDirectionLocal = {23, 24, 25};
  q.TargetDirection = {26, 27, 28};
  // All bits are set, yet the table below expects 1 at offset 168: only the lowest flag is
  // written.
  q.Flags = 0xFFFFFFFF;
  q.WeaveTimer = 29, q.WeaveSide = 1, q.BreathIsHurtCry = 1;
  q.ClimbStart = {30, 31, 32};
  q.SwipeResolved = 1;
  QueenLevel.PlayerBelow = 1, QueenLevel.PlayerInLocker = 1, QueenLevel.WindTimer = 33;
  QueenLevel.FirstDoorOpen = 1, QueenLevel.SecondDoorOpen = 1;
  QueenLevel.FirstDoorClosed = {34, 35, 36};
  QueenLevel.SecondDoorClosed = {37, 38, 39};
  world.queen->Integrity = 40;
  // This address points at nothing and serves only as a recognisable value during the save. It is
  // set back to null straight afterwards, before anything can follow it.
  world.queen->DynPtr->Reports = reinterpret_cast<CollisionReport*>(uintptr_t(0xDEADBEEF));

  // The buffer held other bytes first.
  SaveBuffer_Empty();
  // The bytes stay in place when the buffer is emptied, so a gap that Queen_Save does not clear
  // would read 0xAB instead of 0.
  std::memset(SaveBlock_Reserve(4096), 0xAB, 4096);
  SaveBuffer_Empty();
  Queen_Save(world.queen);
  world.queen->DynPtr->Reports = nullptr;
  // Her sub-blocks follow the main block, so the amount used may be larger than its size.
  ASSERT_GE(SaveBuffer_Used(), size_t(QueenSave::Size));
  const uint8_t* b = SaveBuffer_Data();
  // Offset and expected value. For each vector only x and z are listed, which is enough to place
  // it: PlantedFootPosition {1, 2, 3} gives 1 at 36 and 3 at 44.
  const std::vector<std::pair<int, int32_t>> words = {
      {0, 2},    {4, 632},  {8, 5},    {20, 4},   {24, 16},  {28, 11},  {32, 0},   {36, 1},   {44, 3},
      {48, 4},   {56, 6},   {60, 7},   {64, 8},   {68, 9},   {76, 11},  {80, 1},   {84, 12},  {88, 0},
      {92, 13},  {96, 14},  {100, 15}, {104, 16}, {108, 17}, {112, 18}, {120, 20}, {124, 1},  {128, 1},
      {132, 1},  {136, 21}, {140, 22}, {144, 23}, {152, 25}, {156, 26}, {164, 28}, {168, 1},  {172, 29},
      {176, 1},  {180, 1},  {184, 30}, {192, 32}, {196, 1},  {200, 1},  {204, 1},  {208, 33}, {212, 1},
      {216, 1},  {220, 34}, {228, 36}, {232, 37}, {240, 39}, {272, 40}, {464, 0},  {468, 0},
  };
  for (auto [offset, value] : words) EXPECT_EQ(I32At(b, offset), value) << "offset " << offset;
  EXPECT_EQ(std::memcmp(b + 12, "QUEEN001", 8), 0);
  // The target is saved as the eight bytes of its name, since a pointer would mean nothing when
  // the game is loaded again.
  EXPECT_EQ(std::memcmp(b + 244, &world.player->Name, 8), 0);
  for (int i = 252; i < 272; ++i) EXPECT_EQ(b[i], 0) << i;
  for (int i = 292; i < 296; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(I32At(b, 276), world.queen->Damage.Health);
  // The dynamics block is copied in from offset 296, so its own member offsets apply from there.
  EXPECT_EQ(I32At(b, 296 + offsetof(DynBlock, Mass)), 60000);
}

TEST(QueenSave, ACarryingQueenRoundTripsByteForByte) {
  QueenWorld world;
  ASSERT_NE(world.Carrying({26000, 0, -19000}), nullptr);
  world.q->Movement = QueenMove_Climbing;
  world.q->Flags = QueenFlag_HitReaction;
  world.Frames(3);
  const std::vector<uint8_t> saved = QueenSaveOf(world.queen);
  // The main block and the sub-blocks are separated because the load takes them by two routes: the
  // first as a pointer, the rest through the load buffer.
  const std::vector<uint8_t> block(saved.begin(), saved.begin() + QueenSave::Size);
  EXPECT_EQ(std::memcmp(block.data() + 244, &world.player->Name, 8), 0);

  // Scramble, load, save again.
  QueenStatus before = *world.q;
  // The object index, position and wind timer are spoiled along with her state, so the block must
  // restore her status, her dynamics and the level's shared record.
  world.q->Manoeuvre = 2, world.q->ObjectIndex = -1, world.q->Movement = 0, world.q->TargetPoint = {};
  world.queen->DynPtr->Position = {};
  QueenLevel.WindTimer = 777;
  // The buffer must be set before Queen_Load, which takes the sub-blocks from it.
  SaveLoad_SetBuffer(saved.data() + QueenSave::Size, saved.size() - QueenSave::Size);
  Queen_Load(block.data());
  EXPECT_EQ(world.q->Manoeuvre, before.Manoeuvre);
  EXPECT_EQ(world.q->ObjectIndex, 0);
  // The saved name is turned back into a pointer, and the two section pointers checked below are
  // found again in the model.
  EXPECT_EQ(world.q->Target, world.player);
  EXPECT_NE(world.q->HandSection, nullptr);
  EXPECT_NE(world.q->PlantedFootSection, nullptr);
  // This compares the sub-blocks too, so anything the load failed to restore appears as a
  // differing byte.
  EXPECT_EQ(QueenSaveOf(world.queen), saved);
}

TEST(QueenSave, ABlockOfAnotherSizeAQueenNotThereOrABadObjectIndexIsRefusedOrMended) {
  QueenWorld world;
  world.Crate({26000, 0, -19000});
  world.Frame();
  world.q->Manoeuvre = QueenManoeuvre_Engage;
  std::vector<uint8_t> saved = QueenSaveOf(world.queen);
  std::vector<uint8_t> block(saved.begin(), saved.begin() + QueenSave::Size);

  // Size 631: ignored.
  std::vector<uint8_t> shorter = block;
  // The true size is 632, so this is short by a single byte.
  int32_t size = 631;
  std::memcpy(shorter.data() + 4, &size, 4);
  // The block holds Engage, so CarryObject surviving the call shows that none of it was applied.
  world.q->Manoeuvre = QueenManoeuvre_CarryObject;
  Queen_Load(shorter.data());
  EXPECT_EQ(world.q->Manoeuvre, QueenManoeuvre_CarryObject);

  // No queen of that name: nothing is made.
  std::vector<uint8_t> stranger = block;
  std::memcpy(stranger.data() + 12, "NOBODY00", 8);
  const int before = NumActiveStrategyBlocks;
  Queen_Load(stranger.data());
  EXPECT_EQ(NumActiveStrategyBlocks, before);
  EXPECT_EQ(world.q->Manoeuvre, QueenManoeuvre_CarryObject);

  // An object index the list cannot hold is none, and she reconsiders.
  for (int32_t index : {1, 10, -2, 0x7FFFFFFF}) {
    // With one crate in the list only index 0 is valid. The values tried are one past the end,
    // well past it, a negative other than -1, and the largest int.
    std::vector<uint8_t> bad = block;
    // CarryObject cannot continue without an object, so mending the index alone is not enough and
    // the manoeuvre must change with it.
    int32_t carry = QueenManoeuvre_CarryObject;
    std::memcpy(bad.data() + QueenSave::Manoeuvre, &carry, 4);
    std::memcpy(bad.data() + QueenSave::ObjectIndex, &index, 4);
    // No sub-blocks are offered here, and the main block must still be applied.
    SaveLoad_SetBuffer(nullptr, 0);
    Queen_Load(bad.data());
    EXPECT_EQ(world.q->ObjectIndex, -1) << index;
    EXPECT_EQ(world.q->Manoeuvre, QueenManoeuvre_Reconsider) << index;
  }
  // Index 0 of one crate stands.
  std::vector<uint8_t> good = block;
  int32_t zero = 0, carry = QueenManoeuvre_CarryObject;
  std::memcpy(good.data() + QueenSave::ObjectIndex, &zero, 4);
  std::memcpy(good.data() + QueenSave::Manoeuvre, &carry, 4);
  Queen_Load(good.data());
  EXPECT_EQ(world.q->ObjectIndex, 0);
  EXPECT_EQ(world.q->Manoeuvre, QueenManoeuvre_CarryObject);
}

}  // namespace
