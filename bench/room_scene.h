/*
 * Builds a playable scene straight into the engine's global state. Constructing a RoomScene resets
 * the shape list, places the two shapes, then sets up the player and the view; AddCreature may
 * follow, since it needs the body's slot. The globals keep pointers to the scene's own members, so
 * it must stay at one address while they are in use.
 */
#pragma once
// The first room of the benchmarks' temple with the player at its back
// looking along +z, and creatures added as boxes the size of the kit's
// Ozrak, each with a dynamics block, all in view.
#include <memory>
#include <vector>

#include "engine/dblocks.h"
#include "engine/module.h"
#include "engine/shapelist.h"
#include "engine/view.h"
#include "kez/dynblocks.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "platform/window.h"
#include "temple_rooms.h"

namespace kez_bench {

constexpr Matrix Identity = {ONE_FIXED, 0, 0, 0, ONE_FIXED, 0, 0, 0, ONE_FIXED};

struct RoomScene : PlacedShapes {
  Module room{};
  ViewDescriptorBlock view{};
  PlayerStatus status{};
  // Shared by every creature; -1 until the constructor places the shape.
  int bodySlot = -1;

  RoomScene() {
    InitialiseRenderer();
    ShapeList_Reset();
    ShapeList_Init();
    const auto& size = TempleRooms[0];
    const int roomSlot = Place(std::make_unique<BoxShape>(size.width / 2, size.height, size.depth / 2, true));
    bodySlot = Place(std::make_unique<BoxShape>(160, 1500, 120, false));
    DisplayBlock* roomBlock = Block(roomSlot, {0, 0, 0});
    roomBlock->OwnerModule = &room;
    OnScreenBlocks[NumOnScreenBlocks++] = roomBlock;

    StrategyBlock* player = StrategyBlock_Take();
    player->BehaviourType = 1;
    player->DynPtr = DynBlock_Take(DynTemplate_Player);
    player->DataPtr = &status;
    PlayerDisplayBlock = DisplayBlock_Alloc();
    PlayerDisplayBlock->Strategy = player;
    // The room is centred on the origin, so its back is at minus half the depth: a depth of 10000
    // gives z = -4500.
    PlayerDisplayBlock->Position = {0, 0, -size.depth / 2 + 500};
    PlayerDisplayBlock->Orientation = Identity;
    PlayerDisplayBlock->ShapeIndex = -1;
    player->DisplayPtr = PlayerDisplayBlock;
    PlayerStatusPtr = &status;

    ScreenGeometry.Width = 640;
    ScreenGeometry.Height = 480;
    view.ProjectionX = 320;
    view.ProjectionY = 240;
    view.ViewMatrix = Identity;
    // Takes z from the player's block, so that must be positioned first.
    view.ViewPosition = {0, -100, PlayerDisplayBlock->Position.z};
    Global_VDB_Ptr = &view;
  }

  StrategyBlock* AddCreature(Vector at) {
    DisplayBlock* block = Block(bodySlot, at);
    StrategyBlock* sb = StrategyBlock_Take();
    sb->BehaviourType = 4;
    sb->Damage.Health = 100 * ONE_FIXED;
    sb->DisplayPtr = block;
    block->Strategy = sb;
    sb->DynPtr = DynBlock_Take(DynTemplate_Npc);
    sb->DynPtr->Position = at;
    // Listed with no visibility test, so the caller must pick a position in view.
    OnScreenBlocks[NumOnScreenBlocks++] = block;
    return sb;
  }
};

}  // namespace kez_bench
