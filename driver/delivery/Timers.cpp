#include "delivery/Timers.h"

#include "interface/Trace.h"

// The callback modes are not part of this build yet: a callback is stored but
// nothing calls it.
void StartCallbackDelivery() { TraceLevel(1, "Pub_SetCallBackFunc -> callback delivery is not available"); }

void StopDeliveryTimerAndSink() {}
