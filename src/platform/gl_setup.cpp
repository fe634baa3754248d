#include "platform/gl_setup.h"

void Render_ResolveMSAA() {
  // stand-in
}
