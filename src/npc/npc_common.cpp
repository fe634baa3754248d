#include "npc/npc_common.h"

#include "engine/dblocks.h"
#include "engine/module.h"
#include "kez/bh_sentry.h"
#include "kez/dynblocks.h"
#include "kez/los.h"
#include "kez/player.h"
#include "kez/strategy.h"
#include "kez/targeting.h"

namespace {

constexpr int32_t SightRange = 50000;
constexpr int32_t EyeHeight = 1500;

}  // namespace

int Npc_TargetVisible(StrategyBlock* viewer, StrategyBlock* target, int) {
  // stand-in: the sentry gun's cone only; the other kinds' cones and eye
  // sections come with their own behaviours.
  if (!viewer || !target || !viewer->containingModule || !target->containingModule) return 0;
  if (!viewer->DisplayPtr || !target->DisplayPtr)
    return target->containingModule == viewer->containingModule ||
           Module_InVisibilityList(viewer->containingModule, target->containingModule);
  const DynBlock* eye = viewer->DynPtr;
  if (!eye) return 0;
  Vector aim;
  Target_PointOfStrategyBlock(target, &aim);
  if (viewer->BehaviourType == 19) {
    Vector v = {eye->Position.x - aim.x, eye->Position.y - aim.y, eye->Position.z - aim.z};
    Matrix toEye = eye->Orientation;
    Matrix_Transpose(&toEye);
    Vector_Rotate(&v, &toEye);
    if (!SentryGun_InViewCone(&v)) return 0;
  }
  Vector start = {0, -EyeHeight, 0};
  Vector_Rotate(&start, &eye->Orientation);
  Vector_Add(&eye->Position, &start);
  if (Vector_Distance(&start, &aim) > SightRange) return 0;
  return Los_PointSeesObject(target->DisplayPtr, viewer->DisplayPtr, &start);
}

Fixed Npc_SpeedFactor(int type) {
  int s;
  switch (type) {
    case 4:
    case 5:
    case 6:
    case 11:
      s = EnemySpeedOzrak;
      break;
    case 9:
      s = EnemySpeedMarine;
      break;
    case 7:
      s = EnemySpeedVorrak;
      break;
    default:
      return ONE_FIXED;
  }
  if (s >= 10) return ONE_FIXED;
  if (s <= 0) return 0;
  return s * ONE_FIXED / 10;
}
