#pragma once
// Console symbols: the named commands and variables of the in-game console,
// the lists they link themselves into, and the two line readers the
// interpreter tries first (a variable line, a command line).
#include <cstdint>

#include "win95/fail.h"
#include "win95/fixed.h"
#include "win95/list_template.h"

class SCString;
class TextExpansion;

// Every symbol, commands and variables alike. Creating one appends it to the
// symbol list; destroying it takes it out again.
class ConsoleSymbol {
 public:
  explicit ConsoleSymbol(const char* name);
  virtual ~ConsoleSymbol();
  ConsoleSymbol(const ConsoleSymbol&) = delete;
  ConsoleSymbol& operator=(const ConsoleSymbol&) = delete;

  SCString* Name;  // one reference held
};

class ConsoleCommand : public ConsoleSymbol {
 public:
  ConsoleCommand(const char* name, const char* help, int cheat);
  ~ConsoleCommand() override;
  // Runs the command with the text after its name and one blank ("" when none).
  virtual void Execute(const char* argument) = 0;

  SCString* HelpText;  // one reference held
  uint8_t CheatFlag;   // 1 for the debugging and cheat commands; nothing reads it
};

class ConsoleCommand_VoidVoid : public ConsoleCommand {
 public:
  ConsoleCommand_VoidVoid(const char* name, const char* help, void (*callback)(), int cheat)
      : ConsoleCommand(name, help, cheat), Callback(callback) {}
  void Execute(const char* argument) override;
  void (*Callback)();
};

// The argument read as a decimal integer (ConsoleText_ReadInt).
class ConsoleCommand_VoidInt : public ConsoleCommand {
 public:
  ConsoleCommand_VoidInt(const char* name, const char* help, void (*callback)(int), int cheat)
      : ConsoleCommand(name, help, cheat), Callback(callback) {}
  void Execute(const char* argument) override;
  void (*Callback)(int);
};

class ConsoleCommand_VoidCharP : public ConsoleCommand {
 public:
  ConsoleCommand_VoidCharP(const char* name, const char* help, void (*callback)(const char*), int cheat)
      : ConsoleCommand(name, help, cheat), Callback(callback) {}
  void Execute(const char* argument) override;
  void (*Callback)(const char*);
};

// A value of the game seen and set through the console. The value itself
// lives with its owner; the variable only points at it.
class ConsoleVariable : public ConsoleSymbol {
 public:
  ConsoleVariable(const char* name, const char* help, int32_t minimum, int32_t maximum, int cheat);
  ~ConsoleVariable() override;
  virtual int32_t GetValue() = 0;
  virtual void SetFromFloat(float value) = 0;
  virtual void SetFromInt(int32_t value) = 0;
  // New strings for the caller to release.
  virtual SCString* RangeText() = 0;
  virtual SCString* ValueText(int32_t raw) = 0;

  int32_t Minimum, Maximum;  // in the variable's own unit
  SCString* HelpText;        // one reference held
  uint8_t CheatFlag;
};

class ConsoleVariable_Simple_Int : public ConsoleVariable {
 public:
  ConsoleVariable_Simple_Int(int32_t* value, const char* name, const char* help, int32_t minimum, int32_t maximum,
                             int cheat)
      : ConsoleVariable(name, help, minimum, maximum, cheat), Value(value) {}
  int32_t GetValue() override { return *Value; }
  void SetFromFloat(float value) override;
  void SetFromInt(int32_t value) override;
  SCString* RangeText() override;
  SCString* ValueText(int32_t raw) override;
  int32_t* Value;
};

// Minimum and maximum are Fixed, like the value.
class ConsoleVariable_Simple_FixP : public ConsoleVariable {
 public:
  ConsoleVariable_Simple_FixP(Fixed* value, const char* name, const char* help, Fixed minimum, Fixed maximum,
                              int cheat)
      : ConsoleVariable(name, help, minimum, maximum, cheat), Value(value) {}
  int32_t GetValue() override { return *Value; }
  void SetFromFloat(float value) override;
  void SetFromInt(int32_t value) override;
  SCString* RangeText() override;
  SCString* ValueText(int32_t raw) override;
  Fixed* Value;
};

// The four console lists, in creation order. They are made on first use, so
// a symbol may be created at any time of start-up; at exit every symbol
// still listed is destroyed with them.
List<ConsoleSymbol*, FatalErrorExit>& ConsoleSymbols();
List<ConsoleCommand*, FatalErrorExit>& ConsoleCommands();
List<ConsoleVariable*, FatalErrorExit>& ConsoleVariables();
List<TextExpansion*, FatalErrorExit>& ConsoleExpansions();

// The makers: each symbol lives until the program ends.
void CreateConsoleCommand_VoidVoid(const char* name, const char* help, void (*callback)(), int cheat);
void CreateConsoleCommand_VoidInt(const char* name, const char* help, void (*callback)(int), int cheat);
void CreateConsoleCommand_VoidCharP(const char* name, const char* help, void (*callback)(const char*), int cheat);
ConsoleVariable* CreateConsoleVariable_Int(int32_t* value, const char* name, const char* help, int32_t minimum,
                                           int32_t maximum, int cheat);
ConsoleVariable* CreateConsoleVariable_FixP(Fixed* value, const char* name, const char* help, Fixed minimum,
                                            Fixed maximum, int cheat);

// Runs every command named by the line's first word (compared without
// case); true when one ran. The line is written to during the call and is
// as it was on return.
bool ConsoleCommand_Dispatch(char* line);
// Shows a variable (the whole line its name, without case) or assigns one
// (the first word the start of a name, with case); true when it did.
bool ConsoleVariable_ProcessLine(const char* line);
// A variable's line ("NAME = value range help") and an assignment's line
// ("NAME old -> new").
void ConsoleVariable_Print(ConsoleVariable* variable);
void ConsoleVariable_PrintChange(ConsoleVariable* variable, int32_t oldValue);

// LISTCMD and LISTVAR.
void Cmd_ListCommands();
void Cmd_ListVariables();

// The number readers of console lines. Blanks first, then a sign, then
// digits; a decimal adds a fraction and an exponent. Each stops at the first
// character that does not continue the number, reads 0 when there is none,
// and holds at its type's limits rather than overflowing.
int32_t ConsoleText_ReadInt(const char* text);
float ConsoleText_ReadDecimal(const char* text);

// Destroys every symbol (tests).
void ConsoleSymbols_DestroyAll();
