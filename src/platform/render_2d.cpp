#include "platform/render_2d.h"

int BrightnessLevel = 128;

void SetGammaLevel(int level) {
  // stand-in
}
