// What happens when the driver library is loaded: the trace opens when the
// configuration file beside the library asks for it, and the boards get the
// deliveries that read their scans. Boards, threads and the trace are
// released by Pub_Exit, not by the unload.
#include "base/Trace.h"
#include "delivery/BoardDeliveries.h"

namespace {

__attribute__((constructor)) void LibraryStart()
{
    ReadDebugLevel();
    InstallScanDelivery(&DriverDeliveries());
}

}  // namespace
