// Boards on simulated boards in each of the four delivery modes, with the
// test's thread as the application's thread: it pumps its message queue for
// the callback modes and finds the boards of a callback by bNewData, as an
// application does.
#pragma once

#include "BoardFixture.h"
#include "ravix/message_loop.h"

#include <atomic>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <map>
#include <poll.h>
#include <string>
#include <vector>

namespace deltest {

enum class EMode { Timer, Callback, EventTimer, EventCallback };

inline const char* ModeName(EMode e)
{
    switch (e) {
    case EMode::Timer: return "Timer";
    case EMode::Callback: return "Callback";
    case EMode::EventTimer: return "EventThreadTimer";
    case EMode::EventCallback: return "EventThreadCallback";
    }
    return "?";
}

inline bool IsCallbackMode(EMode e) { return e == EMode::Callback || e == EMode::EventCallback; }

inline uint8_t ScanStopped(SSCAN_OBJ* pObj)
{
    return std::atomic_ref<uint8_t>(pObj->bScanStopped).load(std::memory_order_acquire);
}

// Kernel ids of this process's threads with the given name (empty: all).
inline std::vector<int> ThreadsNamed(const std::string& strName)
{
    std::vector<int> v;
    DIR* pDir = opendir("/proc/self/task");
    if (!pDir) return v;
    while (dirent* pEnt = readdir(pDir)) {
        if (pEnt->d_name[0] == '.') continue;
        const std::string strComm = std::string("/proc/self/task/") + pEnt->d_name + "/comm";
        if (std::FILE* f = std::fopen(strComm.c_str(), "r")) {
            char sz[64] = {};
            if (std::fgets(sz, sizeof sz, f)) {
                std::string s(sz);
                if (!s.empty() && s.back() == '\n') s.pop_back();
                if (strName.empty() || s == strName) v.push_back(std::atoi(pEnt->d_name));
            }
            std::fclose(f);
        }
    }
    closedir(pDir);
    return v;
}

class CDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override { s_pCurrent = this; }
    void TearDown() override
    {
        Pub_Exit();
        while (ravix_pump_messages() > 0) {
        }
        s_pCurrent = nullptr;
        m_vRecords.clear();
    }

    // Registers a record pair and chooses its delivery mode.
    SSCAN_OBJ* Register(EMode eMode)
    {
        m_vRecords.push_back(drvtest::MakeRecords());
        drvtest::SRecords& r = *m_vRecords.back();
        EXPECT_TRUE(Pub_PtrTransfer(&r.volts, &r.obj));
        if (eMode == EMode::EventTimer || eMode == EMode::EventCallback) {
            EXPECT_TRUE(Pub_NetworkEventThread(&r.obj));
        }
        if (IsCallbackMode(eMode)) {
            EXPECT_TRUE(Pub_SetCallBackFunc(&r.obj, &CDeliveryTest::OnCallback));
        } else {
            EXPECT_TRUE(Pub_NoCallback(&r.obj));
        }
        m_Modes[&r.obj] = eMode;
        return &r.obj;
    }

    SSCAN_OBJ* Connect(sim::CSimBoard& board, EMode eMode)
    {
        if (!board.Running()) {
            EXPECT_TRUE(board.Start("127.0.0.1", 0)) << board.StartError();
        }
        SSCAN_OBJ* pObj = Register(eMode);
        EXPECT_TRUE(Pub_OpenConnection(pObj, "127.0.0.1", board.Port()));
        return pObj;
    }

    // Rate on the board and the records reset for a scan.
    static void Prepare(SSCAN_OBJ* pObj, uint8_t bType, uint8_t bChanOrCount, double fRate)
    {
        double fSet = fRate;
        EXPECT_EQ(Pub_SetRate(pObj, &fSet), OK);
        Pub_ResetScanDataObj(pObj, bType, bChanOrCount, 1, fRate);
    }

    // Pumps the queue, waiting on its descriptor in between, until the
    // condition holds or the time is up.
    static bool PumpUntil(const std::function<bool()>& fnDone, int nTimeoutMs)
    {
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        for (;;) {
            ravix_pump_messages();
            if (fnDone()) return true;
            if (std::chrono::steady_clock::now() > tEnd) return false;
            pollfd p{ravix_message_fd(), POLLIN, 0};
            poll(&p, 1, 5);
        }
    }

    // The points delivered so far to a board, in order.
    std::vector<int32_t>& Delivered(SSCAN_OBJ* pObj) { return m_Delivered[pObj]; }

    // Takes what a polled board has (one delivery of at most 255); true when
    // something came.
    bool ReadOnce(SSCAN_OBJ* pObj)
    {
        uint32_t ulWanted = MAX_DATA_POINTS;
        if (!Pub_ReadScanData(pObj, &ulWanted)) return false;
        Take(pObj);
        return true;
    }

    // Delivers until the board has at least ulPoints in all, in its mode.
    bool CollectUntil(SSCAN_OBJ* pObj, std::size_t ulPoints, int nTimeoutMs)
    {
        if (IsCallbackMode(m_Modes[pObj]))
            return PumpUntil([&] { return Delivered(pObj).size() >= ulPoints; }, nTimeoutMs);
        return drvtest::WaitFor(
            [&] {
                while (ReadOnce(pObj) && Delivered(pObj).size() < ulPoints) {
                }
                return Delivered(pObj).size() >= ulPoints;
            },
            nTimeoutMs);
    }

    // The stop: Pub_EndScan until it is no longer PENDING, serving the queue
    // between the calls as an application's timer would.
    int Stop(SSCAN_OBJ* pObj)
    {
        int nResult = PENDING;
        PumpUntil(
            [&] {
                nResult = Pub_EndScan(pObj);
                return nResult != PENDING;
            },
            15000);
        return nResult;
    }

    // The points held in the board's ring.
    static uint32_t Held(SSCAN_OBJ* pObj)
    {
        uint32_t ulCount = 0;
        return Pub_ReadScanData(pObj, &ulCount) ? ulCount : 0;
    }

    // A delivery that arrived: record it, clear the flag.
    void Take(SSCAN_OBJ* pObj)
    {
        std::vector<int32_t>& v = m_Delivered[pObj];
        v.insert(v.end(), pObj->lRawCounts, pObj->lRawCounts + pObj->ulRecvDataPoints);
        m_vSizes[pObj].push_back(pObj->ulRecvDataPoints);
    }

    static void OnCallback()
    {
        CDeliveryTest* pTest = s_pCurrent;
        if (!pTest) return;
        ++pTest->m_nCallbacks;
        for (auto& pRec : pTest->m_vRecords) {
            if (!pRec->obj.bNewData) continue;
            pRec->obj.bNewData = 0;
            pTest->Take(&pRec->obj);
            if (pTest->m_fnInCallback) pTest->m_fnInCallback(&pRec->obj);
        }
    }

    std::vector<std::unique_ptr<drvtest::SRecords>> m_vRecords;
    std::map<SSCAN_OBJ*, EMode> m_Modes;
    std::map<SSCAN_OBJ*, std::vector<int32_t>> m_Delivered;
    std::map<SSCAN_OBJ*, std::vector<uint32_t>> m_vSizes;  // points per delivery
    int m_nCallbacks = 0;
    std::function<void(SSCAN_OBJ*)> m_fnInCallback;  // runs inside the callback, per board

    static inline CDeliveryTest* s_pCurrent = nullptr;
};

// The k-th point of a ramp, 24-bit wrap.
inline int32_t RampAt(uint32_t ulStart, uint64_t k) { return static_cast<int32_t>((ulStart + k) & 0xFFFFFF); }

// The index of the first point that is not start + k, or -1.
inline long FirstRampBreak(const std::vector<int32_t>& v, uint32_t ulStart)
{
    for (std::size_t k = 0; k < v.size(); ++k)
        if (v[k] != RampAt(ulStart, k)) return static_cast<long>(k);
    return -1;
}

}  // namespace deltest
