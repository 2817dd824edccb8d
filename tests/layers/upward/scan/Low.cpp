// A lower folder reaching up: the check must refuse it.
#include "link/High.h"
#include "scan/Low.h"
