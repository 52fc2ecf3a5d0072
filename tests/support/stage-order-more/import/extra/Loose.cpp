// A folder the stages do not name would go unchecked: refused.
#include "import/run/Screen.h"
