// The screen's own file includes its header.
#include "import/run/Screen.h"
