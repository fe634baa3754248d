#include "kez/win95/loadingbar.h"

int32_t HudFontImage = -1;

void LoadingBar_WaitForContinue() {
  // stand-in
}
