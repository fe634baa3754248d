#include "net/mp_display.h"

Fixed ScoreTableTimer;
