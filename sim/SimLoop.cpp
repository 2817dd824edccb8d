#include "SimLoop.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/epoll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace sim {

std::shared_ptr<CSimLoop> CSimLoop::Shared()
{
    static std::mutex s_mtx;
    static std::weak_ptr<CSimLoop> s_wp;
    std::lock_guard<std::mutex> lock(s_mtx);
    std::shared_ptr<CSimLoop> p = s_wp.lock();
    if (!p) {
        p = std::shared_ptr<CSimLoop>(new CSimLoop());
        s_wp = p;
    }
    return p;
}

CSimLoop::CSimLoop()
{
    m_fdWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_fdEpoll = epoll_create1(EPOLL_CLOEXEC);
    if (m_fdWake < 0 || m_fdEpoll < 0) {
        if (m_fdWake >= 0) close(m_fdWake);
        if (m_fdEpoll >= 0) close(m_fdEpoll);
        throw std::runtime_error("the simulator's network loop cannot start (out of file descriptors?)");
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = m_fdWake;
    epoll_ctl(m_fdEpoll, EPOLL_CTL_ADD, m_fdWake, &ev);
    m_thread = std::thread([this] { Run(); });
}

CSimLoop::~CSimLoop()
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_bQuit = true;
    }
    Wake();
    m_thread.join();
    close(m_fdEpoll);
    close(m_fdWake);
}

void CSimLoop::Wake()
{
    const uint64_t ull = 1;
    ssize_t r;
    do {
        r = write(m_fdWake, &ull, sizeof ull);
    } while (r < 0 && errno == EINTR);
}

void CSimLoop::Add(const std::shared_ptr<IPollClient>& p)
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_vClients.push_back(p);
    }
    Wake();
}

void CSimLoop::Remove(const std::shared_ptr<IPollClient>& p)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    m_vRemove.push_back(p.get());
    Wake();
    m_cv.wait(lock, [&] {
        return std::none_of(m_vClients.begin(), m_vClients.end(), [&](const auto& c) { return c == p; });
    });
}

// Wake times rounded up to whole milliseconds of the steady clock, so that
// boards due within the same millisecond are served in one pass: a packet
// goes out at most a millisecond late and many boards cost few wake-ups.
static TimePoint OnMsGrid(TimePoint t)
{
    if (t == TimePoint::max()) return t;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(t.time_since_epoch());
    return TimePoint(std::chrono::duration_cast<Clock::duration>(ms));
}

void CSimLoop::Register(const SPollItem& item, IPollClient* pOwner)
{
    if (item.fd < 0) return;
    const std::size_t n = static_cast<std::size_t>(item.fd);
    if (n >= m_vRegistered.size()) m_vRegistered.resize(n + 64);
    SRegistered& reg = m_vRegistered[n];
    epoll_event ev{};
    ev.events = static_cast<uint32_t>(item.nEvents);   // POLLIN and POLLOUT are EPOLLIN and EPOLLOUT
    ev.data.fd = item.fd;
    if (reg.ullId == item.ullId) {
        if (reg.ulEvents == ev.events) return;
        epoll_ctl(m_fdEpoll, EPOLL_CTL_MOD, item.fd, &ev);
        reg.ulEvents = ev.events;
        return;
    }
    // A new descriptor, or a new opening under an old number: the closed
    // one left the epoll set when it was closed.
    if (epoll_ctl(m_fdEpoll, EPOLL_CTL_ADD, item.fd, &ev) != 0 && errno == EEXIST)
        epoll_ctl(m_fdEpoll, EPOLL_CTL_MOD, item.fd, &ev);
    reg.ulEvents = ev.events;
    reg.ullId = item.ullId;
    reg.pOwner = pOwner;
}

void CSimLoop::Run()
{
    std::vector<std::shared_ptr<IPollClient>> vSnap;
    std::vector<SPollItem> vItems;
    std::vector<int> vFirst, vCount;
    std::vector<TimePoint> vWake;
    std::vector<int> vItemOfFd;   // descriptor -> index in vItems, -1 for none
    epoll_event aEvents[256];
    for (;;) {
        {
            // The previous pass's snapshot is gone by now, so a client
            // erased here is no longer used once Remove wakes.
            std::lock_guard<std::mutex> lock(m_mtx);
            if (!m_vRemove.empty()) {
                // Out of the epoll set while the descriptors are still open:
                // the client closes them once Remove returns.
                for (std::size_t fd = 0; fd < m_vRegistered.size(); ++fd) {
                    SRegistered& reg = m_vRegistered[fd];
                    if (reg.ullId == 0 || std::find(m_vRemove.begin(), m_vRemove.end(), reg.pOwner) == m_vRemove.end())
                        continue;
                    epoll_ctl(m_fdEpoll, EPOLL_CTL_DEL, static_cast<int>(fd), nullptr);
                    reg = SRegistered{};
                }
                std::erase_if(m_vClients, [&](const auto& c) {
                    return std::find(m_vRemove.begin(), m_vRemove.end(), c.get()) != m_vRemove.end();
                });
                m_vRemove.clear();
                m_cv.notify_all();
            }
            if (m_bQuit) return;
            vSnap = m_vClients;
        }
        const TimePoint now = Clock::now();
        vItems.clear();
        vFirst.assign(vSnap.size(), 0);
        vCount.assign(vSnap.size(), 0);
        vWake.assign(vSnap.size(), TimePoint::max());
        TimePoint tNext = TimePoint::max();
        for (std::size_t i = 0; i < vSnap.size(); ++i) {
            SPollItem aItems[MAX_CLIENT_FDS] = {};
            const int n = vSnap[i]->PollSet(aItems, now, vWake[i]);
            vWake[i] = OnMsGrid(vWake[i]);
            vFirst[i] = static_cast<int>(vItems.size());
            vCount[i] = n;
            for (int k = 0; k < n; ++k) {
                Register(aItems[k], vSnap[i].get());
                const std::size_t nFd = static_cast<std::size_t>(aItems[k].fd);
                if (nFd >= vItemOfFd.size()) vItemOfFd.resize(nFd + 64, -1);
                vItemOfFd[nFd] = static_cast<int>(vItems.size());
                vItems.push_back(aItems[k]);
            }
            tNext = std::min(tNext, vWake[i]);
        }
        int nTimeout = -1;
        if (tNext != TimePoint::max()) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(tNext - now).count();
            nTimeout = us <= 0 ? 0 : static_cast<int>(std::min<int64_t>((us + 999) / 1000, 60000));
        }
        const int r = epoll_wait(m_fdEpoll, aEvents, static_cast<int>(std::size(aEvents)), nTimeout);
        for (int e = 0; e < r; ++e) {
            const int fd = aEvents[e].data.fd;
            if (fd == m_fdWake) {
                uint64_t ull;
                while (read(m_fdWake, &ull, sizeof ull) > 0) {
                }
                continue;
            }
            if (fd >= 0 && static_cast<std::size_t>(fd) < vItemOfFd.size() && vItemOfFd[fd] >= 0)
                vItems[static_cast<std::size_t>(vItemOfFd[fd])].nREvents = static_cast<short>(aEvents[e].events);
        }
        for (const SPollItem& item : vItems) vItemOfFd[static_cast<std::size_t>(item.fd)] = -1;
        const TimePoint after = Clock::now();
        for (std::size_t i = 0; i < vSnap.size(); ++i) {
            const SPollItem* p = vItems.data() + vFirst[i];
            bool bReady = after >= vWake[i];
            for (int k = 0; k < vCount[i] && !bReady; ++k) bReady = p[k].nREvents != 0;
            if (bReady) vSnap[i]->Service(p, vCount[i], after);
        }
        vSnap.clear();
    }
}

}  // namespace sim
