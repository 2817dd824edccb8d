// A higher folder reaching down: allowed.
#include "scan/Low.h"
