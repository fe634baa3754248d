#pragma once
// Ghost animation, weapons, sounds, corpses and the mirrored self model.
#include "win95/fixed.h"

struct DamageProfile;
struct StrategyBlock;
struct Vector;

// The local player's corpse (behaviour type 57) where the player died; null
// when none could be made.
StrategyBlock* MakePlayerCorpse();
// The death sequence of the local player's corpse, by species.
int PlayerDeath_ChooseMarineSequence(StrategyBlock* corpse, const DamageProfile* profile, Fixed multiplier,
                                     const Vector* direction);
int PlayerDeath_ChooseVorrakSequence(StrategyBlock* corpse, const DamageProfile* profile, Fixed multiplier,
                                     const Vector* direction);
int PlayerDeath_ChooseOzrakSequence(StrategyBlock* corpse, const DamageProfile* profile, Fixed multiplier,
                                    const Vector* direction);
// Plays the chosen death sequence on the local player's corpse.
void PlayerCorpse_PlayDeathSequence(StrategyBlock* corpse, int sequence);

// Releases the mirror model's hierarchy.
void MirrorSelf_Release();
// 1 for the demo levels.
int IsDemoLevel();
// Builds the player's mirror model at level start.
void MirrorSelf_Setup();
// Draws the local player's own model reflected in the mirror.
void MirrorSelf_Draw();

// The animation code of the local player's movement that its full state
// carries, by species.
int Multiplayer_MarineSequenceCode();
int Multiplayer_VorrakSequenceCode();
int Multiplayer_OzrakSequenceCode();

// The damage class a player's death is chosen with (species 0 marine,
// 1 Vorrak, 2 Ozrak): 0 light, 1 (Ozrak) medium, 2 heavy, 3 blown apart.
int PlayerDeath_DamageClass(const DamageProfile* profile, Fixed multiplier, int species);

// The mirror self while it is set up, and its model (null without one).
int MirrorSelf_IsSetUp();
struct HModelController;
const HModelController* MirrorSelf_Model();
