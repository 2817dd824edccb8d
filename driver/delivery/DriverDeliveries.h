// The deliveries of this folder as a board sees them: the event thread's
// wait list, the callback timer and the poll thread behind one object, which
// the library installs at load.
#pragma once

#include "link/ScanDelivery.h"

CScanDelivery& DriverDeliveries();
