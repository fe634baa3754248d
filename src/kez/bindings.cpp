/*
 * Calling SaveConfigCfg returns at once, leaving bindings and files as they were.
 */
#include "kez/bindings.h"

void SaveConfigCfg() {
  // stand-in
}
