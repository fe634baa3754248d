#include "frontend/option_texts.h"

const char* OptionText_Get(int id) {
  // stand-in
  (void)id;
  return "";
}
