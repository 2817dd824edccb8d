// Manual-reset event on an eventfd: stays signalled until reset, and its
// descriptor is pollable, so it can be waited on together with sockets.
#pragma once

#include "PlatformApi.h"

namespace plat {

class PLATFORM_API CEvent {
public:
    CEvent();  // not signalled; check IsValid()
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    bool IsValid() const { return m_hEvent >= 0; }
    bool Set();
    bool Reset();
    bool IsSet() const;                 // test without waiting
    bool Wait(int nTimeoutMs) const;    // true when signalled within the time; < 0 waits without limit
    int Fd() const { return m_hEvent; } // readable while signalled

private:
    int m_hEvent;
};

}  // namespace plat
