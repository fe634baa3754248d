#include "win95/trig_tables.h"

void CosecantTable_Build() {
  // stand-in
}
