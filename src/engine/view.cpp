#include "engine/view.h"

ViewDescriptorBlock* Global_VDB_Ptr = nullptr;

void RenderPlayerView() {
  // stand-in
}
