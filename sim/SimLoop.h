// The one network thread that serves every simulated board of the process:
// it polls the descriptors its clients name and calls them back when one is
// ready or their time has come.
#pragma once

#include "OutQueue.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>


namespace sim {

constexpr int MAX_CLIENT_FDS = 2;

// A descriptor a client wants watched. ullId names this descriptor's
// opening: a number the kernel hands out again for another socket gets
// another id, so the loop never mistakes one registration for the other.
struct SPollItem {
    int fd = -1;
    short nEvents = 0;    // POLLIN, POLLOUT
    short nREvents = 0;   // filled in by the loop
    uint64_t ullId = 0;
};

class IPollClient {
public:
    virtual ~IPollClient() = default;
    // Names up to MAX_CLIENT_FDS descriptors with their events (0: keep it
    // registered but quiet) and returns how many; a descriptor the client
    // closed itself needs no naming. Sets tWake to when it next needs
    // service without an event.
    virtual int PollSet(SPollItem* pItems, TimePoint now, TimePoint& tWake) = 0;
    // After the wait: the same descriptors with their events.
    virtual void Service(const SPollItem* pItems, int nItems, TimePoint now) = 0;
};

class CSimLoop {
public:
    // The process's loop; created with its thread on first use and ended
    // when the last holder lets go.
    static std::shared_ptr<CSimLoop> Shared();
    ~CSimLoop();

    void Add(const std::shared_ptr<IPollClient>& p);
    // Returns once the loop holds the client no longer. Not from the loop thread.
    void Remove(const std::shared_ptr<IPollClient>& p);
    void Wake();

private:
    CSimLoop();
    void Run();
    void Register(const SPollItem& item, IPollClient* pOwner);

    struct SRegistered {
        uint32_t ulEvents = 0;
        uint64_t ullId = 0;   // 0: not registered
        IPollClient* pOwner = nullptr;
    };

    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::vector<std::shared_ptr<IPollClient>> m_vClients;
    std::vector<IPollClient*> m_vRemove;
    bool m_bQuit = false;
    int m_fdWake = -1;
    int m_fdEpoll = -1;
    std::vector<SRegistered> m_vRegistered;   // by descriptor; loop thread only
    std::thread m_thread;
};

}  // namespace sim
