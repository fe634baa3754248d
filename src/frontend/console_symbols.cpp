/*
 * Keeps the console's named symbols in lists and turns typed lines into command calls or variable
 * changes. A constructor links the new object into the list of all symbols and then into the list
 * of its kind; the destructors undo this in reverse. The line readers walk the lists in creation
 * order, which decides the variable an ambiguous word reaches. A typed value passes through a
 * number reader, then through a setter that brings it into the variable's unit and range and
 * writes it straight to the game's own storage.
 */
#include "frontend/console_symbols.h"

#include <strings.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "frontend/expansions.h"
#include "frontend/gadgets.h"
#include "win95/scstring.h"

namespace {

// The lists live together so that, at exit, the symbols and expansions still
// in them are destroyed while every list is still there to unlink from.
struct ConsoleLists {
  List<ConsoleSymbol*, FatalErrorExit> symbols;
  List<ConsoleCommand*, FatalErrorExit> commands;
  List<ConsoleVariable*, FatalErrorExit> variables;
  List<TextExpansion*, FatalErrorExit> expansions;
  // The body of a destructor runs before the members are destroyed, so the objects deleted here
  // can still unlink themselves from all the lists.
  ~ConsoleLists() {
    TextExpansion_DestroyAll();
    ConsoleSymbols_DestroyAll();
  }
};

ConsoleLists& Lists() {
  // A local static is built on the first call, so symbols created by other start-up code do not
  // depend on the order in which source files are initialised.
  static ConsoleLists lists;
  return lists;
}

// Takes an element out of its list; one that is not there is a misuse.
template <class T>
void Unlink(List<T, FatalErrorExit>& list, T element) {
  // Remove reports whether the element was found; a miss means the lists and the living objects no
  // longer agree.
  if (!list.Remove(element)) List_CallFailHook<FatalErrorExit>(typeid(T).name());
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipBlanks(const char* p) {
  while (*p == ' ') ++p;
  return p;
}

int32_t Saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }

// Truncates toward zero and holds at the int32 limits (NaN reads 0).
int32_t SaturateDouble(double v) {
  if (std::isnan(v)) return 0;
  // The limits are tested before the cast, because converting a double outside the int32 range is
  // undefined behaviour.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The maximum first, so that a minimum above the maximum wins.
int32_t Clamp(const ConsoleVariable& v, int32_t value) {
  if (value > v.Maximum) value = v.Maximum;
  if (value < v.Minimum) value = v.Minimum;
  return value;
}

// A string's text, and the string released.
std::string Take(SCString* s) {
  // Copied before the release, which may free the string the text belongs to.
  std::string text = s->Text();
  s->Release();
  return text;
}

void Print(const std::string& line) { Console_PrintText(line.c_str()); }

}  // namespace

// ------------------------------------------------------------------ lists

List<ConsoleSymbol*, FatalErrorExit>& ConsoleSymbols() { return Lists().symbols; }
List<ConsoleCommand*, FatalErrorExit>& ConsoleCommands() { return Lists().commands; }
List<ConsoleVariable*, FatalErrorExit>& ConsoleVariables() { return Lists().variables; }
List<TextExpansion*, FatalErrorExit>& ConsoleExpansions() { return Lists().expansions; }

void ConsoleSymbols_DestroyAll() {
  // Each delete shortens this list through ~ConsoleSymbol, which is what ends the loop. Taking the
  // last element each time destroys the symbols in reverse order of creation.
  auto& symbols = ConsoleSymbols();
  while (symbols.Count() > 0) delete symbols.At(symbols.Count() - 1);
}

// ---------------------------------------------------------------- classes

ConsoleSymbol::ConsoleSymbol(const char* name) : Name(new SCString(name)) { ConsoleSymbols().AddTail(this); }

ConsoleSymbol::~ConsoleSymbol() {
  Name->Release();
  Unlink(ConsoleSymbols(), this);
}

ConsoleCommand::ConsoleCommand(const char* name, const char* help, int cheat)
    : ConsoleSymbol(name), HelpText(new SCString(help)), CheatFlag(static_cast<uint8_t>(cheat)) {
  ConsoleCommands().AddTail(this);
}

// Runs before ~ConsoleSymbol, so a command leaves the command list first and the symbol list
// second.
ConsoleCommand::~ConsoleCommand() {
  HelpText->Release();
  Unlink(ConsoleCommands(), this);
}

void ConsoleCommand_VoidVoid::Execute(const char*) { Callback(); }
void ConsoleCommand_VoidInt::Execute(const char* argument) { Callback(ConsoleText_ReadInt(argument)); }
void ConsoleCommand_VoidCharP::Execute(const char* argument) { Callback(argument); }

ConsoleVariable::ConsoleVariable(const char* name, const char* help, int32_t minimum, int32_t maximum, int cheat)
    : ConsoleSymbol(name),
      Minimum(minimum),
      Maximum(maximum),
      HelpText(new SCString(help)),
      CheatFlag(static_cast<uint8_t>(cheat)) {
  ConsoleVariables().AddTail(this);
}

ConsoleVariable::~ConsoleVariable() {
  HelpText->Release();
  Unlink(ConsoleVariables(), this);
}

void ConsoleVariable_Simple_Int::SetFromInt(int32_t value) { *Value = Clamp(*this, value); }
// The fraction is dropped before the clamp: WIREFRAMEMODE 2.9 stores 2.
void ConsoleVariable_Simple_Int::SetFromFloat(float value) { SetFromInt(SaturateDouble(value)); }
SCString* ConsoleVariable_Simple_Int::ValueText(int32_t raw) { return SCString::FromUnsigned(static_cast<unsigned>(raw)); }

SCString* ConsoleVariable_Simple_Int::RangeText() {
  // ValueText returns new strings, and Take releases each one. The blanks at both ends separate
  // the range from its neighbours in ConsoleVariable_Print; limits 0 and 3 give " INT:(0,3) ".
  return new SCString((" INT:(" + Take(ValueText(Minimum)) + "," + Take(ValueText(Maximum)) + ") ").c_str());
}

// Computed wide and held at the int32 limits before the clamp, so a large
// number reaches the maximum instead of wrapping round to the minimum.
void ConsoleVariable_Simple_FixP::SetFromInt(int32_t value) {
  *Value = Clamp(*this, Saturate(static_cast<int64_t>(value) * ONE_FIXED));
}

// Scaled before truncation, so the fraction survives: 0.5 becomes half of ONE_FIXED. Working in
// double keeps large products accurate until they are held at the limits.
void ConsoleVariable_Simple_FixP::SetFromFloat(float value) {
  *Value = Clamp(*this, SaturateDouble(static_cast<double>(value) * ONE_FIXED));
}

SCString* ConsoleVariable_Simple_FixP::ValueText(int32_t raw) {
  return SCString::FromFloat(static_cast<float>(raw) / static_cast<float>(ONE_FIXED));
}

SCString* ConsoleVariable_Simple_FixP::RangeText() {
  return new SCString((" FRAC:(" + Take(ValueText(Minimum)) + "," + Take(ValueText(Maximum)) + ") ").c_str());
}

// ----------------------------------------------------------------- makers

void CreateConsoleCommand_VoidVoid(const char* name, const char* help, void (*callback)(), int cheat) {
  // The pointer is not kept here: the constructor has put the object in the lists, and they are
  // the way to reach and destroy it.
  new ConsoleCommand_VoidVoid(name, help, callback, cheat);
}

void CreateConsoleCommand_VoidInt(const char* name, const char* help, void (*callback)(int), int cheat) {
  new ConsoleCommand_VoidInt(name, help, callback, cheat);
}

void CreateConsoleCommand_VoidCharP(const char* name, const char* help, void (*callback)(const char*), int cheat) {
  new ConsoleCommand_VoidCharP(name, help, callback, cheat);
}

ConsoleVariable* CreateConsoleVariable_Int(int32_t* value, const char* name, const char* help, int32_t minimum,
                                           int32_t maximum, int cheat) {
  return new ConsoleVariable_Simple_Int(value, name, help, minimum, maximum, cheat);
}

ConsoleVariable* CreateConsoleVariable_FixP(Fixed* value, const char* name, const char* help, Fixed minimum,
                                            Fixed maximum, int cheat) {
  return new ConsoleVariable_Simple_FixP(value, name, help, minimum, maximum, cheat);
}

// ------------------------------------------------------------ number readers

int32_t ConsoleText_ReadInt(const char* text) {
  const char* p = SkipBlanks(text);
  bool negative = false;
  // Steps over either sign but notes only the minus. Blanks are not skipped after it, so "- 5"
  // reads 0.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  // Once the value passes 2147483648 further digits are read but not added, so the int64 cannot
  // overflow. 99999999999 stops growing at 9999999999 and is then held at INT32_MAX, while
  // -2147483648 still reads exactly.
  for (; IsDigit(*p); ++p)
    if (value <= int64_t(INT32_MAX) + 1) value = value * 10 + (*p - '0');
  return Saturate(negative ? -value : value);
}

float ConsoleText_ReadDecimal(const char* text) {
  const char* p = SkipBlanks(text);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Up to 19 significant digits are kept; the rest only move the exponent.
  uint64_t mantissa = 0;
  // Leading zeros are not counted, since the mantissa is still 0 then. Nineteen digits are the
  // most that always fit in a uint64_t.
  int significant = 0;
  int64_t exponent = 0;
  bool anyDigit = false;
  for (; IsDigit(*p); ++p, anyDigit = true) {
    if (significant < 19) {
      mantissa = mantissa * 10 + uint64_t(*p - '0');
      if (mantissa) ++significant;
    } else {
      // A whole-number digit that is not kept still makes the number ten times larger.
      ++exponent;
    }
  }
  if (*p == '.') {
    for (++p; IsDigit(*p); ++p, anyDigit = true) {
      if (significant < 19) {
        mantissa = mantissa * 10 + uint64_t(*p - '0');
        if (mantissa) ++significant;
        // Each fraction digit kept moves the point: 0.005 ends with mantissa 5 and exponent -3.
        // Fraction digits past the nineteenth are dropped without touching the exponent.
        --exponent;
      }
    }
  }
  // Leaving early on zero also keeps a huge exponent from multiplying 0 by infinity, which would
  // give NaN.
  if (!anyDigit || mantissa == 0) return 0.0f;
  // An exponent counts only when digits follow the letter (and its sign).
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    bool negativeExponent = false;
    if (*q == '+' || *q == '-') negativeExponent = *q++ == '-';
    if (IsDigit(*q)) {
      int64_t e = 0;
      for (; IsDigit(*q); ++q)
        if (e < 100000) e = e * 10 + (*q - '0');
      // Added to the exponent from the digits: 1.5e3 has mantissa 15 and -1 + 3 = 2, so it reads
      // 1500.
      exponent += negativeExponent ? -e : e;
    }
  }
  if (exponent > 100000) exponent = 100000;
  if (exponent < -100000) exponent = -100000;
  long double value = static_cast<long double>(mantissa) * std::pow(10.0L, static_cast<long double>(exponent));
  // Also catches an infinite result from pow, so 1e50 reads as FLT_MAX.
  if (value > FLT_MAX) value = FLT_MAX;
  const float result = static_cast<float>(value);
  return negative ? -result : result;
}

// ------------------------------------------------------------- line readers

bool ConsoleCommand_Dispatch(char* line) {
  char* blank = std::strchr(line, ' ');
  // An empty line or one starting with a blank has no first word and runs nothing.
  if (!line[0] || blank == line) return false;
  const char* argument = "";
  if (blank) {
    *blank = '\0';
    // Points into the caller's line, past one blank only; further blanks stay in the argument. The
    // terminator written above lets the line itself serve as the command name until the blank is
    // put back.
    argument = blank + 1;
  }
  bool ran = false;
  auto& commands = ConsoleCommands();
  // By index, checked against the count each time: a command may add more.
  for (int i = 0; i < commands.Count(); ++i) {
    ConsoleCommand* command = commands.At(i);
    if (strcasecmp(command->Name->Text(), line) == 0) {
      command->Execute(argument);
      // The search goes on after a match, so commands that share a name all run, in creation
      // order.
      ran = true;
    }
  }
  if (blank) *blank = ' ';
  return ran;
}

bool ConsoleVariable_ProcessLine(const char* line) {
  auto& variables = ConsoleVariables();
  for (int i = 0; i < variables.Count(); ++i) {
    if (strcasecmp(variables.At(i)->Name->Text(), line) == 0) {
      ConsoleVariable_Print(variables.At(i));
      return true;
    }
  }
  // A first word of at least one character, then the value from its blank on;
  // an empty first word would begin every name.
  const char* blank = std::strchr(line, ' ');
  if (!blank || blank == line) return false;
  const size_t wordLength = static_cast<size_t>(blank - line);
  for (int i = 0; i < variables.Count(); ++i) {
    ConsoleVariable* variable = variables.At(i);
    // The first variable that fits wins: with the game's variables, SKY_ 10 sets SKY_RED, which is
    // registered before SKY_GREEN. A word longer than the name does not match, as the comparison
    // meets the name's end.
    if (std::strncmp(variable->Name->Text(), line, wordLength) != 0) continue;
    // Read before the setter overwrites it, so the change can be printed as old and new.
    const int32_t old = variable->GetValue();
    // A point anywhere after the word selects the decimal reader. Without one, 1e3 is read as the
    // integer 1, and text that is no number reads as 0 and is then clamped.
    if (std::strchr(blank, '.'))
      variable->SetFromFloat(ConsoleText_ReadDecimal(blank));
    else
      variable->SetFromInt(ConsoleText_ReadInt(blank));
    ConsoleVariable_PrintChange(variable, old);
    return true;
  }
  return false;
}

// ----------------------------------------------------------------- printing

void ConsoleVariable_Print(ConsoleVariable* v) {
  Print(std::string(v->Name->Text()) + " = " + Take(v->ValueText(v->GetValue())) + Take(v->RangeText()) +
        v->HelpText->Text());
}

void ConsoleVariable_PrintChange(ConsoleVariable* v, int32_t oldValue) {
  // The new value is read back from the variable, so the line shows what the clamp left, not what
  // was typed.
  Print(std::string(v->Name->Text()) + " " + Take(v->ValueText(oldValue)) + " -> " +
        Take(v->ValueText(v->GetValue())));
}

void Cmd_ListCommands() {
  Console_PrintText("LIST OF ALL CONSOLE COMMANDS:");
  auto& commands = ConsoleCommands();
  for (int i = 0; i < commands.Count(); ++i)
    Print(std::string("\"") + commands.At(i)->Name->Text() + "\" " + commands.At(i)->HelpText->Text());
}

void Cmd_ListVariables() {
  Console_PrintText("LIST OF ALL CONSOLE VARIABLES:");
  auto& variables = ConsoleVariables();
  for (int i = 0; i < variables.Count(); ++i) ConsoleVariable_Print(variables.At(i));
}
