#pragma once
// What the console printed, for tests: every line printed while a capture
// lives, and the console's symbols, expansions, state and services (its
// own and the game commands') set back around it, the editors in insert mode.
#include <string>
#include <vector>

namespace kez_test {

class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  // The lines printed so far, and those lines forgotten.
  std::vector<std::string> Take();
  const std::vector<std::string>& Lines() const;
};

// Runs a console line as typed.
void RunConsoleLine(const char* text);

}  // namespace kez_test
