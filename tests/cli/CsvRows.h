// The rows ravix writes, read back: header, complete rows, per board.
#pragma once

#include "ProcessFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace clitest {

struct SCsv {
    std::vector<std::string> vHeader;
    std::vector<std::vector<std::string>> vRows;
    bool bComplete = true;   // every line ended and held every column
    std::size_t Col(const std::string& strName) const
    {
        for (std::size_t i = 0; i < vHeader.size(); ++i)
            if (vHeader[i] == strName) return i;
        ADD_FAILURE() << "no column " << strName;
        return 0;
    }
    std::vector<const std::vector<std::string>*> Of(const std::string& strBoard) const
    {
        std::vector<const std::vector<std::string>*> v;
        for (const auto& r : vRows)
            if (r[0] == strBoard) v.push_back(&r);
        return v;
    }
};

inline SCsv ParseCsv(const std::string& s, char c = ',')
{
    SCsv csv;
    if (s.empty()) {
        csv.bComplete = false;
        return csv;
    }
    if (s.back() != '\n') csv.bComplete = false;
    const std::vector<std::string> v = Lines(s);
    csv.vHeader = Fields(v[0], c);
    for (std::size_t i = 1; i < v.size(); ++i) {
        std::vector<std::string> f = Fields(v[i], c);
        if (f.size() != csv.vHeader.size()) {
            csv.bComplete = false;
            continue;
        }
        csv.vRows.push_back(std::move(f));
    }
    return csv;
}

// The scan numbers of a board's rows run 1, 2, 3, ... without a hole.
inline ::testing::AssertionResult Consecutive(const SCsv& csv, const std::string& strBoard)
{
    uint64_t ull = 0;
    for (const auto* p : csv.Of(strBoard)) {
        if (std::stoull((*p)[1]) != ++ull)
            return ::testing::AssertionFailure() << strBoard << ": scan " << (*p)[1] << " where " << ull << " was due";
    }
    return ::testing::AssertionSuccess();
}

// A row's time, "2026-12-21T14:03:05.123+01:00", as milliseconds since the
// Unix epoch; -1 when it is not in that form.
inline int64_t CsvMillis(const std::string& s)
{
    int nY, nMo, nD, nH, nMi, nS, nMs, nOffH, nOffM;
    char cSign;
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%2d:%2d", &nY, &nMo, &nD, &nH, &nMi, &nS, &nMs, &cSign,
                    &nOffH, &nOffM) != 10 ||
        (cSign != '+' && cSign != '-'))
        return -1;
    std::tm t{};
    t.tm_year = nY - 1900;
    t.tm_mon = nMo - 1;
    t.tm_mday = nD;
    t.tm_hour = nH;
    t.tm_min = nMi;
    t.tm_sec = nS;
    const int64_t llOffset = (cSign == '-' ? -1 : 1) * (nOffH * 3600 + nOffM * 60);
    return (static_cast<int64_t>(timegm(&t)) - llOffset) * 1000 + nMs;
}

// The time column of a board's rows, in milliseconds.
inline std::vector<int64_t> CsvTimes(const SCsv& csv, const std::string& strBoard)
{
    std::vector<int64_t> v;
    const std::size_t nCol = csv.Col("time");
    for (const auto* p : csv.Of(strBoard)) v.push_back(CsvMillis((*p)[nCol]));
    return v;
}

}  // namespace clitest
