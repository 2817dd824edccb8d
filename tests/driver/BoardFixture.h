// A driver board on a simulated board: records lent to the driver, a
// simulator on an ephemeral loopback port, and the registry emptied again
// after each test (Pub_Exit).
#pragma once

#include "ravix/ravix.h"
#include "sim/SimBoard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace drvtest {

// One record pair, zeroed, as an application would hold it.
// The volts record is kept 8-byte aligned, so its doubles can be handed to
// the test macros by reference; SSCAN_OBJ's doubles (fRate at 1292) never are,
// and are read by value only.
struct SRecords {
    SSCAN_OBJ obj{};
    alignas(8) SSCAN_VOLTS_BUFF volts{};
};

inline std::unique_ptr<SRecords> MakeRecords()
{
    auto p = std::make_unique<SRecords>();
    std::memset(&p->obj, 0, sizeof p->obj);
    std::memset(&p->volts, 0, sizeof p->volts);
    return p;
}

// Waits for a condition without sleeping a fixed time.
inline bool WaitFor(const std::function<bool()>& fnDone, int nTimeoutMs)
{
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() > tEnd) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

enum class EMode { Timer };

class CBoardTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Pub_Exit();
        m_vRecords.clear();
    }

    // Registers a record pair in the "Timer" mode (poll thread).
    SSCAN_OBJ* Register()
    {
        m_vRecords.push_back(MakeRecords());
        SRecords& r = *m_vRecords.back();
        EXPECT_TRUE(Pub_PtrTransfer(&r.volts, &r.obj));
        EXPECT_TRUE(Pub_NoCallback(&r.obj));
        return &r.obj;
    }
    SSCAN_VOLTS_BUFF* VoltsOf(SSCAN_OBJ* pObj)
    {
        for (auto& p : m_vRecords)
            if (&p->obj == pObj) return &p->volts;
        return nullptr;
    }

    // A running simulator and a board connected to it.
    SSCAN_OBJ* Connect(sim::CSimBoard& board)
    {
        if (!board.Running()) {
            EXPECT_TRUE(board.Start("127.0.0.1", 0)) << board.StartError();
        }
        SSCAN_OBJ* pObj = Register();
        EXPECT_TRUE(Pub_OpenConnection(pObj, "127.0.0.1", board.Port()));
        EXPECT_TRUE(board.WaitForConnection(2000));
        // The connect reads the firmware date with a self-test; wait for it
        // to have been answered, then forget it.
        board.WaitForCommand(0x92, 2000);
        board.ClearReceived();
        return pObj;
    }

    // The frames the board received, as byte vectors.
    static std::vector<std::vector<uint8_t>> Frames(const sim::CSimBoard& board)
    {
        std::vector<std::vector<uint8_t>> v;
        for (const auto& f : board.Received()) v.push_back(f.vBytes);
        return v;
    }

    std::vector<std::unique_ptr<SRecords>> m_vRecords;
};

}  // namespace drvtest
