// An include by a relative path would slip past the check: refused.
#include "../rules/Fine.h"
