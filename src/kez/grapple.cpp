#include "kez/grapple.h"

void Grapple_BuildRope() {
  // stand-in: no hook can be fired yet, so there is no rope to draw.
}

void Grapple_Toggle() {
  // stand-in
}

void Grapple_PullPlayer() {
  // stand-in
}

void Grapple_Release() {
  // stand-in
}

void Grapple_ResetForLevel() {
  // stand-in
}
