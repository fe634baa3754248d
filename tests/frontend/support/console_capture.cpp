/*
 * Gathers console output in one file-wide list, so captures can't overlap: a second one's
 * constructor would clear the first one's lines. The observer is added after the opening reset and
 * removed before the closing one, which keeps both out of the record.
 */
#include "console_capture.h"

#include "frontend/console.h"
#include "frontend/console_game.h"
#include "frontend/console_symbols.h"
#include "frontend/expansions.h"
#include "frontend/lineeditor.h"
#include "win95/scstring.h"

namespace kez_test {
namespace {

std::vector<std::string> Printed;

void Record(const char* line) { Printed.push_back(line); }

void ResetConsole() {
  ConsoleSymbols_DestroyAll();
  TextExpansion_DestroyAll();
  Console_ResetServices();
  GameCommands_ResetServices();
  TextInputState::OverwriteMode = 0;
  Console_ResetState();
}

}  // namespace

ConsoleCapture::ConsoleCapture() {
  ResetConsole();
  Printed.clear();
  Console_AddPrintObserver(Record);
}

ConsoleCapture::~ConsoleCapture() {
  Console_RemovePrintObserver(Record);
  ResetConsole();
}

std::vector<std::string> ConsoleCapture::Take() {
  // Swapping with an empty list also empties Printed, so the next call returns only newer lines.
  std::vector<std::string> lines;
  lines.swap(Printed);
  return lines;
}

const std::vector<std::string>& ConsoleCapture::Lines() const { return Printed; }

void RunConsoleLine(const char* text) {
  SCString* line = new SCString(text);
  line->ProcessCommandLine();
  line->Release();
}

}  // namespace kez_test
