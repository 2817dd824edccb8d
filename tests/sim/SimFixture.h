// One simulated board on an ephemeral loopback port and a raw client
// connected to it.
#pragma once

#include "RawClient.h"
#include "sim/SimBoard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace simtest {

class CSimFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_board.Start("127.0.0.1", 0)) << m_board.StartError();
        ASSERT_TRUE(m_client.Connect(m_board.Port()));
        ASSERT_TRUE(m_board.WaitForConnection(2000));
    }

    // Sends a frame and reads n bytes of answer.
    std::vector<uint8_t> Command(uint8_t bCmd, const std::vector<uint8_t>& vData, std::size_t n, int nTimeoutMs = 2000)
    {
        m_client.SendFrame(bCmd, vData);
        return m_client.Read(n, nTimeoutMs);
    }

    // The link is in step: a polled conversion is answered by its own echo.
    void ExpectInStep()
    {
        const std::vector<uint8_t> v = Command(0x81, {}, 8);
        ASSERT_EQ(v.size(), 8u);
        EXPECT_EQ(v[0], 0x81);
        EXPECT_EQ(v[1], 0);
        EXPECT_TRUE(SumOk(v, 0, 3));
        EXPECT_TRUE(SumOk(v, 3, 5));
    }

    void SetRate(const char* pszText)
    {
        std::vector<uint8_t> vText(6, 0);
        for (std::size_t i = 0; pszText[i] && i < 6; ++i) vText[i] = static_cast<uint8_t>(pszText[i]);
        ASSERT_EQ(Command(0x8C, vText, 18).size(), 18u);
    }

    // Echo and 3-byte reply of a scan start; returns the announced packet bytes.
    int StartScan(uint8_t bCmd, const std::vector<uint8_t>& vData)
    {
        const std::vector<uint8_t> v = Command(bCmd, vData, 6);
        if (v.size() != 6 || v[0] != bCmd || v[1] != 0 || !SumOk(v, 3, 3)) {
            ADD_FAILURE() << "scan start not accepted";
            return -1;
        }
        return v[3] << 8 | v[4];
    }

    // Sends the stop and reads the rest of the stream: up to the token, and
    // whatever else comes within a short while after it (or, when no token
    // is expected, until the board stays quiet).
    std::vector<uint8_t> StopScan(std::vector<uint8_t> vSoFar = {}, bool bToken = true)
    {
        m_client.SendFrame(0x8A);
        auto Done = [&] { return vSoFar.size() % 5 == 1 && vSoFar.back() == 0x8A; };
        while (bToken && !Done()) {
            const std::vector<uint8_t> v = m_client.ReadSome(2000);
            if (v.empty()) break;
            vSoFar.insert(vSoFar.end(), v.begin(), v.end());
        }
        const std::vector<uint8_t> v = m_client.ReadUntilQuiet(bToken ? 50 : 300);
        vSoFar.insert(vSoFar.end(), v.begin(), v.end());
        return vSoFar;
    }

    sim::CSimBoard m_board;
    CRawClient m_client;
};

inline uint32_t CountOf(const std::vector<uint8_t>& v, std::size_t nPoint)
{
    return frame::Be24(v.data() + 5 * nPoint + 1);
}

// Checks the running check value of each point of a stream, from a fresh
// sum; returns the index of the first point whose check fails, or -1.
inline long FirstBadCheck(const std::vector<uint8_t>& v, std::size_t nPoints)
{
    uint8_t bSum = 0;
    for (std::size_t i = 0; i < nPoints; ++i) {
        const uint8_t* p = v.data() + 5 * i;
        bSum = static_cast<uint8_t>(bSum + p[0] + p[1] + p[2] + p[3]);
        if ((bSum & 0x3F) != (p[4] & 0x3F)) return static_cast<long>(i);
    }
    return -1;
}

}  // namespace simtest
