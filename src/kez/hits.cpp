#include "kez/hits.h"

void MakeOrientationFromDirection(const Vector* d, Matrix* out) {
  Vector r0;
  if (d->x == 0)
    r0 = {ONE_FIXED, 0, 0};
  else if (d->y == 0)
    r0 = {0, ONE_FIXED, 0};
  else if (d->z == 0)
    r0 = {0, 0, ONE_FIXED};
  else {
    r0 = {d->z, 0, -d->x};
    Vector_NormaliseFixed(&r0);
  }
  Vector r1;
  Vector_Cross(d, &r0, &r1);
  *out = Matrix{r0.x, r0.y, r0.z, r1.x, r1.y, r1.z, d->x, d->y, d->z};
}
