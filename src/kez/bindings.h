#pragma once
// Key bindings, the config.cfg binding lines and console batch files.
#include <cstddef>
#include <cstdint>

class SCString;

// A console line bound to a game key index 0..255; several bindings may
// share a key and all of them run, in the order they were bound.
struct KeyBinding {
  int32_t Key;
  SCString* Command;  // one reference held by the binding

  // The rest of a "BIND " line: a key name, then the command (may be empty).
  static void ParseBind(const char* text);
  // The rest of an "UNBIND " line: every binding of the named key goes.
  static void ParseUnbind(const char* text);
  // Console command LISTBIND.
  static void ListAll();
  // Console command UNBIND-ALL.
  static void UnbindAll();
  // Once per frame: queues the commands of keys that went down this frame
  // (not while the console has the focus) and runs the queue.
  static void Maintain();
  // The key's name as a new string ("" for a key without one).
  static SCString* KeyName(int key);
  // The language text naming key 37..124; 0 for any other key. The ids are
  // the menus' own (1121..1202 and 1315..1320), so that no key takes the
  // ammunition names that follow at 1203.
  static int NameTextId(int key);
  // 1 when text starts with a key name (the longest wins, then the lowest
  // index): *keyOut the key, *restOut the text after it and its blanks.
  static int ParseKeyName(int* keyOut, const char** restOut, const char* text);
  // Writes the file: the header line, one "BIND" line per binding, then the
  // platform lines. Only after a complete write are the bindings dropped;
  // on failure they stay, the old file stays, and the answer is 0.
  static int WriteConfig(const char* fileName);
};

// "config.cfg" through KeyBinding::WriteConfig; after every level.
void SaveConfigCfg();

// Runs a file of console lines (upper-cased, at most 300 characters kept,
// "#" lines skipped). 0 when the file cannot be opened, else 1.
int BatchFile_Execute(const char* fileName);
// The lines of a batch file's bytes, run as BatchFile_Execute runs them.
void BatchFile_Run(const char* fileName, const char* bytes, size_t size);

// The bindings in list order (tests and the listing).
int KeyBinding_Count();
const KeyBinding* KeyBinding_At(int index);
