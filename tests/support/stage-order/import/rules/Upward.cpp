// A rule that reaches up into the run: the stage check must refuse it.
#include "import/rules/Fine.h"
#include "import/run/Screen.h"
