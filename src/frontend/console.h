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

// The console's start-up registrations.
void Console_RegisterCore();
// Daemons, key bindings and queued console lines; once per game frame.
void Console_FrameUpdate();
// Runs "config.cfg" then "startup.cfg" as console batch files.
void Console_RunConfigFiles();
