// The screen on top of the run.
#include "import/rules/Fine.h"
