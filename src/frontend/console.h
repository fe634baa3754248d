#pragma once
// The console: its input queue.
#include <cstdint>

// One queued input: a typed character (kind 0) or a key-down code (kind 1).
struct ConsoleQueueEntry {
  int32_t Kind;
  int32_t Value;
};

constexpr int ConsoleQueueSize = 256;
extern ConsoleQueueEntry ConsoleQueue[ConsoleQueueSize];
extern int ConsoleQueueCount;

// Append to the queue; entries beyond its size are dropped.
void ConsoleQueue_AddChar(int character);
void ConsoleQueue_AddKeyDown(int code);
void ConsoleQueue_Clear();
