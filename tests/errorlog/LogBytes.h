// Builders of error-log transfers as a board sends them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace logbytes {

// The defaults make a valid record with no text, 10 bytes once built. Tests set just the fields
// they care about.
struct SRec {
    std::string strText;
    uint8_t bMonth = 3, bDay = 4, bHour = 5, bMinute = 6, bSecond = 7;
    uint16_t uData = 0x1234;
    uint8_t bCode = 0xF1;
};

// The sum is kept modulo 256 by the final cast.
inline uint8_t Sum(const std::vector<uint8_t>& v, std::size_t nFrom = 0)
{
    unsigned s = 0;
    for (std::size_t i = nFrom; i < v.size(); ++i) s += v[i];
    return static_cast<uint8_t>(s);
}

// The text must not exceed 255 bytes, as its length goes out in one byte. The 16-bit data value is
// sent high byte first.
inline std::vector<uint8_t> Record(const SRec& r)
{
    std::vector<uint8_t> v = {static_cast<uint8_t>(r.strText.size()), r.bMonth, r.bDay, r.bHour, r.bMinute,
                              r.bSecond, static_cast<uint8_t>(r.uData >> 8), static_cast<uint8_t>(r.uData),
                              r.bCode};
    for (char c : r.strText) v.push_back(static_cast<uint8_t>(c));
    // The sum is taken before the byte is appended, so it covers the length, the fixed fields and
    // the text but not itself.
    v.push_back(Sum(v));
    return v;
}

// Both numbers go out high byte first. Header(2, 30) gives 00 02 00 00 00 1E and the checksum 20,
// in hex.
inline std::vector<uint8_t> Header(uint16_t uRecords, uint32_t ulTotal)
{
    std::vector<uint8_t> v = {static_cast<uint8_t>(uRecords >> 8), static_cast<uint8_t>(uRecords),
                              static_cast<uint8_t>(ulTotal >> 24), static_cast<uint8_t>(ulTotal >> 16),
                              static_cast<uint8_t>(ulTotal >> 8),  static_cast<uint8_t>(ulTotal)};
    v.push_back(Sum(v));
    return v;
}

// A consistent transfer of the given records.
inline std::vector<uint8_t> Transfer(const std::vector<SRec>& records)
{
    // The body is built first because the header carries its size, which leaves out the header's
    // own 7 bytes.
    std::vector<uint8_t> body;
    for (const SRec& r : records) {
        const auto rec = Record(r);
        body.insert(body.end(), rec.begin(), rec.end());
    }
    auto v = Header(static_cast<uint16_t>(records.size()), static_cast<uint32_t>(body.size()));
    v.insert(v.end(), body.begin(), body.end());
    return v;
}

}  // namespace logbytes
