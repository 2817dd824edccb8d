#include "SimLoop.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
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
    if (m_fdWake < 0) throw std::runtime_error("eventfd failed");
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

void CSimLoop::Run()
{
    std::vector<std::shared_ptr<IPollClient>> vSnap;
    std::vector<pollfd> vFds;
    std::vector<int> vFirst, vCount;
    std::vector<TimePoint> vWake;
    for (;;) {
        {
            // The previous pass's snapshot is gone by now, so a client
            // erased here is no longer used once Remove wakes.
            std::lock_guard<std::mutex> lock(m_mtx);
            if (!m_vRemove.empty()) {
                std::erase_if(m_vClients, [&](const auto& c) {
                    return std::find(m_vRemove.begin(), m_vRemove.end(), c.get()) != m_vRemove.end();
                });
                m_vRemove.clear();
                ++m_ullGeneration;
                m_cv.notify_all();
            }
            if (m_bQuit) return;
            vSnap = m_vClients;
        }
        const TimePoint now = Clock::now();
        vFds.clear();
        vFirst.assign(vSnap.size(), 0);
        vCount.assign(vSnap.size(), 0);
        vWake.assign(vSnap.size(), TimePoint::max());
        vFds.push_back({m_fdWake, POLLIN, 0});
        TimePoint tNext = TimePoint::max();
        for (std::size_t i = 0; i < vSnap.size(); ++i) {
            pollfd aFds[MAX_CLIENT_FDS] = {};
            const int n = vSnap[i]->PollSet(aFds, now, vWake[i]);
            vFirst[i] = static_cast<int>(vFds.size());
            vCount[i] = n;
            for (int k = 0; k < n; ++k) vFds.push_back(aFds[k]);
            tNext = std::min(tNext, vWake[i]);
        }
        int nTimeout = -1;
        if (tNext != TimePoint::max()) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(tNext - now).count();
            nTimeout = us <= 0 ? 0 : static_cast<int>(std::min<int64_t>((us + 999) / 1000, 60000));
        }
        const int r = poll(vFds.data(), vFds.size(), nTimeout);
        if (r < 0 && errno != EINTR) continue;
        if (vFds[0].revents & POLLIN) {
            uint64_t ull;
            while (read(m_fdWake, &ull, sizeof ull) > 0) {
            }
        }
        const TimePoint after = Clock::now();
        for (std::size_t i = 0; i < vSnap.size(); ++i) {
            const pollfd* p = vFds.data() + vFirst[i];
            bool bReady = after >= vWake[i];
            for (int k = 0; k < vCount[i] && !bReady; ++k) bReady = r > 0 && p[k].revents != 0;
            if (bReady) vSnap[i]->Service(p, vCount[i], after);
        }
        vSnap.clear();
    }
}

}  // namespace sim
