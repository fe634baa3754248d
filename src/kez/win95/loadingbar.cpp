#include "kez/win95/loadingbar.h"

void LoadingBar_WaitForContinue() {
  // stand-in
}
