// A file of the run beside the screen that reaches into it: the check must refuse it.
#include <import/run/Screen.h>
