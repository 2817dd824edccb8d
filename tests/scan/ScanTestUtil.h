// Helpers of the scan tests: points as a board sends them, and a trace file
// captured for the duration of a test.
#pragma once

#include "base/Trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Points with valid check values, continuing a running sum.
class CPointStream {
public:
    // lCount is the raw 24-bit count.
    Bytes Point(uint8_t bDigIn, uint32_t ulCount, uint8_t bStatusBits = 0)
    {
        Bytes p{bDigIn, static_cast<uint8_t>(ulCount >> 16), static_cast<uint8_t>(ulCount >> 8),
                static_cast<uint8_t>(ulCount), 0};
        m_bSum = static_cast<uint8_t>(m_bSum + p[0] + p[1] + p[2] + p[3]);
        p[4] = static_cast<uint8_t>((m_bSum & 0x3F) | bStatusBits);
        return p;
    }
    // n points with counts ulFirst, ulFirst + 1, ...
    Bytes Points(uint32_t n, uint32_t ulFirst = 0x800000)
    {
        Bytes out;
        for (uint32_t i = 0; i < n; ++i) {
            const Bytes p = Point(static_cast<uint8_t>(i), ulFirst + i);
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    }

private:
    uint8_t m_bSum = 0;
};

inline Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Turns the driver's trace on at a level, into a file of a private folder.
class CTraceCapture {
public:
    explicit CTraceCapture(int nLevel = 3)
    {
        char szTemplate[] = "/tmp/ravix-scan-XXXXXX";
        const char* pszDir = mkdtemp(szTemplate);
        if (!pszDir) {
            ADD_FAILURE() << "mkdtemp failed";
            return;
        }
        m_strDir = pszDir;
        std::ofstream(m_strDir + "/Ravix.cfg") << "DEBUG=" << nLevel << "\n";
        ReadDebugLevelIn(m_strDir);
    }
    ~CTraceCapture()
    {
        ReadDebugLevelIn("");  // closes the file, level back to 0
        if (m_strDir.empty()) return;
        std::remove((m_strDir + "/Ravix.cfg").c_str());
        std::remove((m_strDir + "/Ravix.dbg").c_str());
        rmdir(m_strDir.c_str());
    }
    std::string Text() const
    {
        std::ifstream in(m_strDir + "/Ravix.dbg");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool Has(const std::string& strLine) const { return Text().find(strLine) != std::string::npos; }

private:
    std::string m_strDir;
};

// Test names from the pszName of a case table.
struct CaseName {
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& i) const
    {
        return i.param.pszName;
    }
};
