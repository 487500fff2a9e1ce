#include "control/program.h"

int run_quivox(int, char**) { return 0; }
