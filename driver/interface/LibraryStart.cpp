// What happens when the driver library is loaded: the trace opens when the
// configuration file beside the library asks for it. Boards, threads and
// the trace are released by Pub_Exit, not by the unload.
#include "base/Trace.h"

namespace {

__attribute__((constructor)) void LibraryStart()
{
    ReadDebugLevel();
}

}  // namespace
