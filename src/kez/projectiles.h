#pragma once
// Projectile makers: what the player's, the NPCs' and the loaders' weapons
// launch.
#include <cstddef>
#include <cstdint>

#include "win95/fixed.h"

struct StrategyBlock;
struct HModelSection;
struct DamageProfile;

// Fires the player's projectile weapon of the given kind (ammunition id).
void PlayerWeapon_FireObject(int kind);

StrategyBlock* Grenade_Launch(int type, const Vector* position, const Matrix* orientation, int fromPlayer);
StrategyBlock* Rocket_Launch(const Vector* position, const Matrix* orientation, int fromPlayer);
StrategyBlock* EnergyBolt_Launch(const Vector* position, const Matrix* orientation, int fromPlayer);
StrategyBlock* SkeeterDisc_Launch(const Vector* position, const Matrix* orientation, int fromPlayer);
StrategyBlock* PlasmaBolt_Launch(const Vector* position, const Matrix* orientation, int fromPlayer,
                                 const DamageProfile* profile, Fixed rangeMultiplier);
StrategyBlock* DiscBolt_Launch(const Vector* position, const Matrix* orientation, int fromPlayer,
                               const DamageProfile* profile, Fixed rangeMultiplier);

// The player's versions: they find their own start point and direction.
void Grenade_LaunchFromPlayer(int type);
void ImpactGrenade_Launch();
void Spear_Launch();
void PlasmaBolt_LaunchFromPlayer(const DamageProfile* profile, Fixed rangeMultiplier);
void Spit_Launch();
// The player's disc, thrown from the hand section at the target (or none).
void Disc_Throw(StrategyBlock* target, HModelSection* hand);

// Turns a model section and its children into a flying piece; the new
// object or null.
StrategyBlock* FlyingSection_Launch(HModelSection* section, const Matrix* orientation);

// The common maker: a fired object of the type at position with the
// orientation, a dynamics block from the template and zeroed behaviour
// data of dataBytes. Null, with nothing left behind, when any part is
// missing.
StrategyBlock* Projectile_Make(int type, const Vector* position, const Matrix* orientation, int dynTemplate,
                               size_t dataBytes, int fromPlayer);
// The impact grenade and the spear at a given place, moving along the
// orientation's forward row.
StrategyBlock* ImpactGrenade_Make(const Vector* position, const Matrix* orientation, int fromPlayer);
StrategyBlock* Spear_Make(const Vector* position, const Matrix* orientation, int fromPlayer);

// Flame particles; the accumulator carries frame time between calls.
void Flame_EmitParticles(const Vector* position, const Vector* muzzleOffset, const Matrix* orientation,
                         int fromPlayer, int32_t* accumulator);
void Flame_EmitRemote(const Vector* position, const Matrix* orientation);

// Flares alive now; cleared at every level start.
extern int LivingFlareCount;
