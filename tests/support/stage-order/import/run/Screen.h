// The run may include what lies below it.
#include "import/rules/Fine.h"
