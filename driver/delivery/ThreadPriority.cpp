#include "delivery/ThreadPriority.h"

plat::EThreadPriority PriorityOfLevel(uint8_t bLevel, bool bEventThread)
{
    using P = plat::EThreadPriority;
    switch (bLevel) {
    case 0: return P::Idle;
    case 1: return P::Lowest;
    case 2: return P::BelowNormal;
    case 3: return P::Normal;
    case 4: return P::AboveNormal;
    case 5: return P::Highest;
    default: return bEventThread ? P::Highest : P::Idle;
    }
}
