#include "npc/bh_near.h"

#include "engine/module.h"
#include "kez/dynamics.h"
#include "kez/dynblocks.h"
#include "kez/gameflow.h"
#include "kez/hmodel.h"
#include "kez/strategy.h"
#include "kez/targeting.h"
#include "net/netmsg.h"
#include "npc/bh_ais_waypoint.h"
#include "npc/bh_ozrak.h"
#include "npc/npc_sequences.h"

namespace {

OzrakStatus* Status(StrategyBlock* sb) {
  return sb && sb->BehaviourType == 4 ? static_cast<OzrakStatus*>(sb->DataPtr) : nullptr;
}

// The y of the creature's up axis: at most 62999 it clings to a wall or ceiling.
bool Upright(const StrategyBlock* sb) { return sb->DynPtr && sb->DynPtr->Orientation.m22 > 62999; }

bool MustCrawl(uint32_t wounds) {
  return (wounds & (OzrakWound_LeftLeg | OzrakWound_RightLeg)) ||
         (wounds & (OzrakWound_LeftFoot | OzrakWound_RightFoot)) == (OzrakWound_LeftFoot | OzrakWound_RightFoot);
}

bool Touching(const StrategyBlock* sb, const StrategyBlock* target) {
  for (const CollisionReport* r = sb->DynPtr ? sb->DynPtr->Reports : nullptr; r; r = r->Next)
    if (r->Obstacle == target) return true;
  return false;
}

}  // namespace

void NearOzrak_Update(StrategyBlock* sb) {
  // stand-in
}

void Ozrak_PlaySequence(StrategyBlock* sb, int type, int subtype, Fixed length, Fixed tween) {
  OzrakStatus* o = Status(sb);
  if (!o || !o->Model.SectionRoot) return;
  if (length < 1) {
    o->RequestedLength = ONE_FIXED;
    length = HModel_NaturalLength(o->Model.TemplateRoot, type, subtype);
  } else {
    o->RequestedLength = length;
  }
  // A factor of 0 marks a sequence the creature never scales.
  const Fixed factor = Ozrak_SequenceTimeScale(sb, type, subtype);
  if (factor != ONE_FIXED && factor != 0) length = Fixed_Div(length, factor);
  if (tween > 0)
    HModel_TweenToSequence(&o->Model, tween, type, subtype, length, 1);
  else
    HModel_SetSequence(&o->Model, type, subtype, length);
  if (Kez.NetworkMode != 0) NetMsg_AddCreatureSequence(sb, type, subtype, length, tween);
  o->Model.Flags |= HModelFlag_Playing;
}

void Ozrak_TweenSequence(StrategyBlock* sb, int type, int subtype, Fixed length) {
  Ozrak_PlaySequence(sb, type, subtype, length, ONE_FIXED / 4);
}

int NearOzrak_ShouldCrawl(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o) return 0;
  if (!Upright(sb) || (sb->containingModule && (sb->containingModule->Flags & 0x80000000u))) return 1;
  if (MustCrawl(o->WoundFlags)) return 1;
  if (o->State == OzrakState_Attacking ||
      (o->WoundFlags & (OzrakWound_LeftArm | OzrakWound_RightArm)) == (OzrakWound_LeftArm | OzrakWound_RightArm))
    return 0;
  if (o->MayClimb && Waypoint_NextLinkFlagged()) return 1;
  return o->CrawlPreference ? 1 : 0;
}

int NearOzrak_TargetVisible(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !o->Target) return 0;
  const int type = o->Target->BehaviourType;
  if (type >= 1 && type <= 3) return Kez.PlayerSpecies != 2;
  const Module* own = sb->containingModule;
  const Module* theirs = o->Target->containingModule;
  return own && theirs && (own == theirs || Module_InVisibilityList(own, theirs)) ? 1 : 0;
}

void Ozrak_StartStrike(StrategyBlock* sb) {
  OzrakStatus* o = Status(sb);
  if (!o || !sb->DynPtr) return;
  const AttackSequence* row = nullptr;
  if (o->Target && HModel_HasSequence(&o->Model, OzrakSpecialStrike.SequenceType, OzrakSpecialStrike.SequenceSubtype)) {
    Vector from, to;
    Target_PointOfStrategyBlock(sb, &from);
    Target_PointOfStrategyBlock(o->Target, &to);
    Vector direction = {to.x - from.x, to.y - from.y, to.z - from.z};
    Vector_NormaliseFixed(&direction);
    DynBlock* d = sb->DynPtr;
    if (d->Flags & DynFlag_WorldGravity) d->GravityDirection = {0, ONE_FIXED, 0};
    if (Vector_Dot(&direction, &d->GravityDirection) > 16962 && Touching(sb, o->Target)) row = &OzrakSpecialStrike;
  }
  if (!row) row = OzrakAttack_ChooseRandom(&o->Model, o->WoundFlags, o->Crouched);
  if (!row) return;
  Ozrak_PlaySequence(sb, row->SequenceType, row->SequenceSubtype, row->Length, row->TweenTime);
  o->AttackRow = row;
}
