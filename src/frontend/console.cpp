#include "frontend/console.h"

ConsoleQueueEntry ConsoleQueue[ConsoleQueueSize];
int ConsoleQueueCount;

static void Enqueue(int kind, int value) {
  if (ConsoleQueueCount >= ConsoleQueueSize) return;
  ConsoleQueue[ConsoleQueueCount++] = {kind, value};
}

void ConsoleQueue_AddChar(int character) { Enqueue(0, character); }
void ConsoleQueue_AddKeyDown(int code) { Enqueue(1, code); }
void ConsoleQueue_Clear() { ConsoleQueueCount = 0; }

void Console_RegisterCore() {
  // stand-in
}

void Console_FrameUpdate() {
  // stand-in
}

void Console_RunConfigFiles() {
  // stand-in
}
