#include "kez/bh_ais.h"

int RouteSearchNumber;
