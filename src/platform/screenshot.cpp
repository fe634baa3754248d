#include "platform/screenshot.h"

int ScreenshotRequests;

void WriteScreenshotBmp() {
  // stand-in: counts the requests; nothing is written yet.
  ScreenshotRequests++;
}
