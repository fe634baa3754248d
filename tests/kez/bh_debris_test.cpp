// Shape fragments: the pool limits, the scatter of pieces with no offset,
// their lifetime, the bounce sound of model fragments and the save block.
#include "kez/bh_debris.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "engine/clip.h"
#include "engine/dblocks.h"
#include "engine/particles.h"
#include "engine/shapelist.h"
#include "kez/stats.h"
#include "npc/bh_marin.h"
#include "npc/marine_weapons.h"
#include "kez/win95/hierstores.h"
#include "kez/win95/shapenames.h"
#include "support/level_fixture.h"
#include "support/model_fixture.h"
#include "test_support.h"
#include "chunkfile/chunkfile.h"
#include "kez/bh_dispatch.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow_services.h"
#include "kez/savegame.h"
#include "platform/frametimer.h"
#include "support/object_world.h"
#include "win95/levelpool.h"
#include "win95/mem.h"

namespace {

// Breaks props and models into pieces and checks where the pieces start, how long they last and
// what survives a save. Debris_FragmentObject goes from a prop's ShapeIndex through the main shape
// list to the fragment entries and makes blocks of type 26, while Debris_FragmentHierarchy makes
// type 23 from a model section. Debris_PieceFrame ages both kinds by the global FrameTime, so a
// test sets that before running frames. A piece whose time is up is only marked for destruction
// and can still be examined.
std::vector<int> Sounds;

// SetUp puts two shapes of its own into the main shape list, one that breaks and the piece it
// breaks into. Props and pieces refer to them by slot, so the slots are filled after
// ShapeList_Init and stay filled for the whole test.
class Fragments : public kez_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    DynBlock_InitPool();
    DynBlock_ResetReports();
    ShapeList_Reset();
    ASSERT_GT(ShapeList_Init(), 0);
    // The extents differ on each axis and y is lopsided, so a scatter that mixed up axes or signs
    // could leave the box.
    broken_.MinX = -100, broken_.MaxX = 100;
    broken_.MinY = -50, broken_.MaxY = 0;
    broken_.MinZ = -30, broken_.MaxZ = 30;
    piece_.NumItems = 1;
    piece_.NumPoints = 3;
    piece_.Radius = 7;
    MainShapeList[BrokenSlot] = &broken_;
    MainShapeList[PieceSlot] = &piece_;
    // Six pieces of one shape with a zero offset, which is what makes them scatter. The entry of
    // -1 ends the list.
    entries_[0] = {PieceSlot, 6, 0, 0, 0};
    entries_[1] = {-1, -1, 0, 0, 0};
    frags_.Entries = entries_;
    broken_.Fragments = &frags_;
    Sounds.clear();
  }
  void TearDown() override {
    // The slots are emptied before the reset, so that it never meets shapes that belong to the
    // fixture.
    MainShapeList[BrokenSlot] = MainShapeList[PieceSlot] = nullptr;
    ShapeList_Reset();
    SaveBuffer_Empty();
    ObjectWorld::TearDown();
  }
  // The orientation is the identity matrix, so the shape's box stays along the world axes and a
  // test can compare positions with its bounds directly.
  StrategyBlock* Prop(int32_t x) {
    DisplayBlock* db = DisplayBlock_Alloc();
    StrategyBlock* sb = StrategyBlock_TakeLinked(nullptr, nullptr, db);
    sb->BehaviourType = 39;
    sb->ShapeIndex = BrokenSlot;
    sb->DynPtr = DynBlock_Take(DynTemplate_Static);
    sb->DynPtr->Position = {x, 0, 0};
    sb->DynPtr->Orientation = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};
    return sb;
  }
  static std::vector<StrategyBlock*> OfType(int type) {
    std::vector<StrategyBlock*> out;
    for (int i = 0; i < NumActiveStrategyBlocks; ++i)
      if (ActiveStrategyBlocks[i]->BehaviourType == type) out.push_back(ActiveStrategyBlocks[i]);
    return out;
  }
  static constexpr int BrokenSlot = 20, PieceSlot = 21;
  shapeheader broken_{}, piece_{};
  ShapeFragmentEntry entries_[2];
  ShapeFragments frags_{};
};

TEST_F(Fragments, PiecesWithoutAnOffsetScatterOverTheBrokenShapesBox) {
  StrategyBlock* prop = Prop(5000);
  Debris_FragmentObject(prop);
  const auto pieces = OfType(26);
  ASSERT_EQ(pieces.size(), 6u);
  bool spread = false;
  for (StrategyBlock* p : pieces) {
    const Vector& at = p->DynPtr->Position;
    EXPECT_GE(at.x, 5000 - 100);
    EXPECT_LE(at.x, 5000 + 100);
    EXPECT_GE(at.y, -50);
    EXPECT_LE(at.y, 0);
    EXPECT_GE(at.z, -30);
    EXPECT_LE(at.z, 30);
    // Six pieces at a single x would also satisfy the bounds, so at least one has to differ from
    // the first.
    spread |= at.x != pieces[0]->DynPtr->Position.x;
    const Fixed life = *static_cast<Fixed*>(p->DataPtr);
    EXPECT_TRUE(life == 0xffff || life == 0x2ffff);
    // Upwards is negative y, so zero or less passes.
    EXPECT_LT(p->DynPtr->Impulse.y, 1);  // thrown upwards
  }
  EXPECT_TRUE(spread);
}

// The prop comes first and its own display block counts towards the 746, one over the limit.
TEST_F(Fragments, NoPiecesAndNoSoundWithMoreThan745DisplayBlocksInUse) {
  StrategyBlock* prop = Prop(0);
  while (NumActiveDisplayBlocks < 746) DisplayBlock_Alloc();
  Debris_FragmentObject(prop);
  EXPECT_TRUE(OfType(26).empty());
  EXPECT_FALSE(kez_test::SpineCalled("MakeModuleObject"));
}

TEST_F(Fragments, APieceFadesAndIsRemovedOnceItsLifetimeRunsOut) {
  Debris_FragmentObject(Prop(0));
  StrategyBlock* piece = OfType(26).at(0);
  *static_cast<Fixed*>(piece->DataPtr) = ONE_FIXED;
  FrameTime = ONE_FIXED / 2;
  // Two half-second frames use up the one-second life, yet the piece outlasts the third frame with
  // bit 2 of its display flags set. Only the fourth marks it.
  for (int f = 0; f < 3; ++f) Debris_PieceFrame(piece);
  EXPECT_FALSE(piece->ObjectFlags & ObFlag_DestroyAtFrameEnd);
  EXPECT_TRUE(piece->DisplayPtr->Flags & 2);
  Debris_PieceFrame(piece);
  EXPECT_TRUE(piece->ObjectFlags & ObFlag_DestroyAtFrameEnd);
}

TEST_F(Fragments, AModelFragmentSoundsOncePerContact) {
  DisplayBlock* db = DisplayBlock_Alloc();
  StrategyBlock* sb = StrategyBlock_TakeLinked(nullptr, nullptr, db);
  sb->BehaviourType = 23;
  auto* f = new (AllocMem(sizeof(ModelFragmentStatus))) ModelFragmentStatus{};
  f->Lifetime = 8 * ONE_FIXED;
  f->BounceSound = 156;
  sb->DataPtr = f;
  sb->DynPtr = DynBlock_Take(DynTemplate_LightDebris);
  FrameTime = 4096;
  // The report list is cleared each frame, because a report left from the frame before would make
  // the contact look unbroken. A null obstacle is a contact with no object behind it.
  auto contact = [&](bool touching) {
    sb->DynPtr->Reports = nullptr;
    if (touching) Dynamics_AddCollisionReport(sb->DynPtr)->Obstacle = nullptr;
    Debris_PieceFrame(sb);
  };
  std::vector<int> bounced;
  for (bool touching : {true, true, true, false, true}) {
    contact(touching);
    bounced.push_back(f->Bounced);
  }
  // Set on the first frame of each contact, kept through it, cleared between.
  EXPECT_EQ(bounced, (std::vector<int>{1, 1, 1, 0, 1}));
  sb->DynPtr->Reports = nullptr;
}

TEST_F(Fragments, AFlameBurstThrowsAFlameEveryHalfSecondAndBurnsThePlayerForTwoSeconds) {
  Particles_Reset();
  StrategyBlock* player = kez_test::MakeObject(1);
  DisplayBlock* eye = DisplayBlock_Alloc();
  eye->Strategy = player;
  PlayerDisplayBlock = eye;
  StrategyBlock* burst = kez_test::MakeObject(25);
  auto* f = new (AllocMem(sizeof(FlameBurstStatus))) FlameBurstStatus{};
  burst->DataPtr = f;
  burst->DynPtr = DynBlock_Take(DynTemplate_LightDebris);
  // This report is left in place for all ten frames, so the burst touches the player throughout.
  Dynamics_AddCollisionReport(burst->DynPtr)->Obstacle = player;
  // At a quarter second a frame, frame 2 reaches 0.5 s and throws the first flame. Frames 4, 6 and
  // 8 throw the others, the last at 2.0 s.
  FrameTime = ONE_FIXED / 4;
  std::vector<int> flames;
  for (int frame = 0; frame < 10; ++frame) {
    Behaviour_RunFrame(burst);
    flames.push_back(f->ParticleCount);
  }
  // Its timer passes 2.0 s in the ninth frame; the tenth removes it.
  EXPECT_EQ(flames, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 4, 4, 4}));
  // The burns may make blood of their own: count the flames.
  int flamesMade = 0;
  for (int i = 0; i < NumActiveParticles; ++i) flamesMade += Particles[i].Kind == 8;
  EXPECT_EQ(flamesMade, 4);
  EXPECT_TRUE(burst->ObjectFlags & ObFlag_DestroyAtFrameEnd);
  EXPECT_TRUE(kez_test::SpineCalled("Damage_ToObject"));
  burst->DynPtr->Reports = nullptr;
  PlayerDisplayBlock = nullptr;
  Particles_Reset();
}

// A marine's piece takes the shapes of the marine's own hierarchy when the
// section is found there (and the marine's model variant); else it keeps
// the shapes it had. It keeps his human kind, soldier or civilian, by his
// weapon row.
TEST_F(Fragments, AMarinesPieceTakesTheShapesOfItsOwnHierarchy) {
  const std::string bytes = kez_test::ReadFile(kez_test::KitData() + "/kez_huds/hnpcmarine.lof");
  {
    // The chunk tree goes at the end of this block, so what is looked up afterwards has to live in
    // the hierarchy store.
    File_Chunk file(bytes.data(), bytes.size());
    ASSERT_EQ(LoadHierarchyFileChunk(&file), 1);
  }
  HModelSectionTemplate* own = GetHierarchyByName("hnpcmarine", "marine with assault rifle");
  ASSERT_NE(own, nullptr);
  const struct {
    const char* hierarchy;
    int32_t variant;
    bool swapped;
    uint32_t rowFlags;
    int32_t humanKind;
  } cases[] = {{"marine with assault rifle", 1, true, MarineWeaponFlag_Military, StatKind_Marine},
               {"no such hierarchy", 0, false, 0, StatKind_Civilian}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hierarchy);
    kez_test::ModelTemplates model(kez_test::MarineSections());
    // The live model is built from the test's own sections and not from the loaded file, so a
    // template taken from the file can be told from the one the shin had before.
    kez_test::AttachedModel live(model.root());
    MarineWeapon row{};
    row.ModelFile = "hnpcmarine";
    row.Hierarchy = c.hierarchy;
    row.Flags = c.rowFlags;
    MarineStatus status{};
    status.Weapon = &row;
    status.AlternateSetFlag = c.variant;
    StrategyBlock* marine = kez_test::MakeObject(9);
    marine->DataPtr = &status;
    HModelSection* shin = live.Section("Lshin");
    ASSERT_NE(shin, nullptr);
    HModelSectionTemplate* before = shin->Template;
    const Vector at = {0, -500, 0};
    Debris_FragmentHierarchy(marine, shin, &at, &shin->WorldOrientation, nullptr, 3);
    // The status record is on the stack, so it is detached before the marine is destroyed.
    marine->DataPtr = nullptr;
    const auto pieces = OfType(23);
    ASSERT_EQ(pieces.size(), 1u);
    const auto* f = static_cast<const ModelFragmentStatus*>(pieces[0]->DataPtr);
    EXPECT_EQ((std::vector<int32_t>{f->OwnerKind, f->OwnerSubKind, f->OwnerWord, f->Lifetime}),
              (std::vector<int32_t>{9, c.variant, c.humanKind, 16 * ONE_FIXED}));
    EXPECT_EQ(f->Model.TemplateRoot, c.swapped ? HModel_FindTemplateByName(own, "Lshin") : before);
    StrategyBlock_Destroy(pieces[0]);
    StrategyBlock_Destroy(marine);
  }
  // The templates found through own live in these stores, so they are freed only after the last
  // row.
  FreeAllHierarchyStores();
  ClearShapeNameTables();
  LevelPool_FreeAll();
}

TEST_F(Fragments, TheShapeFragmentBlockRoundTripsAndNeedsTheSameShape) {
  Debris_FragmentObject(Prop(0));
  StrategyBlock* piece = OfType(26).at(0);
  SaveBuffer_Empty();
  Fragment_Save(piece);
  ASSERT_EQ(SaveBuffer_Used(), size_t(FragmentSaveBytes));
  std::vector<uint8_t> first(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());

  const int before = NumActiveStrategyBlocks;
  Fragment_Load(first.data());
  ASSERT_EQ(NumActiveStrategyBlocks, before + 1);
  StrategyBlock* copy = ActiveStrategyBlocks[NumActiveStrategyBlocks - 1];
  // The copy takes the first piece's name, so that a difference in name cannot make the two blocks
  // differ.
  copy->Name = piece->Name;
  SaveBuffer_Empty();
  Fragment_Save(copy);
  EXPECT_EQ(std::vector<uint8_t>(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used()), first);

  piece_.NumItems = 2;  // no longer the shape that was saved
  // The block was saved when the shape had one item. With two it no longer matches, so the load is
  // refused and the count stays at before + 1.
  Fragment_Load(first.data());
  EXPECT_EQ(NumActiveStrategyBlocks, before + 1);
}

TEST_F(Fragments, TheModelFragmentBlockRoundTripsUnderItsName) {
  DisplayBlock* db = DisplayBlock_Alloc();
  StrategyBlock* sb = StrategyBlock_TakeLinked(nullptr, nullptr, db);
  sb->BehaviourType = 23;
  StrategyBlock_NewName(sb);
  auto* f = new (AllocMem(sizeof(ModelFragmentStatus))) ModelFragmentStatus{};
  f->Lifetime = 5 * ONE_FIXED;
  f->Weight = 0x8000;
  f->OwnerKind = 9;
  f->OwnerSubKind = 1;
  f->BounceSound = 156;
  sb->DataPtr = f;
  sb->DynPtr = DynBlock_Take(DynTemplate_LightDebris);
  sb->DynPtr->Position = {1, 2, 3};
  SaveBuffer_Empty();
  ModelFragment_Save(sb);
  ASSERT_EQ(SaveBuffer_Used(), size_t(ModelFragmentSaveBytes));  // no model blocks for an empty model
  std::vector<uint8_t> first(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used());
  // Gone before the load, so the last block in the list is not the original. No name is copied
  // this time: it has to come from the saved block.
  StrategyBlock_Destroy(sb);

  ModelFragment_Load(first.data());
  StrategyBlock* copy = ActiveStrategyBlocks[NumActiveStrategyBlocks - 1];
  ASSERT_EQ(copy->BehaviourType, 23);
  SaveBuffer_Empty();
  ModelFragment_Save(copy);
  EXPECT_EQ(std::vector<uint8_t>(SaveBuffer_Data(), SaveBuffer_Data() + SaveBuffer_Used()), first);
}

}  // namespace
