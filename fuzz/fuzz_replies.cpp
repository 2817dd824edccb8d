// The board's command replies and what the driver computes from them:
// frames and echoes, the rate arithmetic, conversion and calibration
// counts, the self-test header and text, the scan-start arithmetic and the
// scan-time reply.
//
// Input: one byte picks the family (modulo 5), the rest is that family's
// fields in the order read below.
#include "FuzzInput.h"

#include "link/Frame.h"
#include "link/RateMath.h"
#include "link/ScanTime.h"
#include "link/SelfTestText.h"
#include "ravix/ravix.h"
#include "scan/Count2Volt.h"
#include "scan/ScanStart.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Frames built by the driver pass the board's check; any one byte changed
// does not. An echo or reply is judged by the same sum.
void FuzzFrames(CFuzzInput& in)
{
    const uint8_t bCmd = in.U8();
    const std::vector<uint8_t> data = in.Bytes(frame::MAX_FRAME_DATA + 8);
    auto pData = Exact(data);
    auto pFrame = Exact(std::vector<uint8_t>(data.size() + 3));
    const std::size_t nFrame = frame::BuildFrame(bCmd, pData.get(), data.size(), pFrame.get());
    if (data.size() > frame::MAX_FRAME_DATA) {
        FUZZ_CHECK(nFrame == 0);
        return;
    }
    FUZZ_CHECK(nFrame == data.size() + 3);
    FUZZ_CHECK(pFrame[0] == bCmd && pFrame[1] == nFrame);
    FUZZ_CHECK(frame::ReplyChecksumOk(pFrame.get(), nFrame));
    const std::size_t nAt = bCmd % nFrame;
    pFrame[nAt] = static_cast<uint8_t>(pFrame[nAt] + 1);
    FUZZ_CHECK(!frame::ReplyChecksumOk(pFrame.get(), nFrame));

    // The data read as a reply of its own length, sealed the way the board
    // seals one: then it passes.
    if (data.empty()) return;
    auto pReply = Exact(data);
    frame::SealReply(pReply.get(), data.size() - 1);
    FUZZ_CHECK(frame::ReplyChecksumOk(pReply.get(), data.size()));
}

// Any double the caller passes: clamped into the board's range, no division
// by zero, and the 6 bytes of rate text never more than 6.
void FuzzRate(CFuzzInput& in)
{
    const double fRate = in.Double();
    const double fClamped = ClampRate(fRate);
    FUZZ_CHECK(fClamped >= MIN_RATE && fClamped <= MAX_RATE);
    const int nM = RateClockMultiplier(fClamped);
    FUZZ_CHECK(nM == 4 || nM == 8 || nM == 16);

    const double fActual = ActualRate(fRate);
    FUZZ_CHECK(std::isfinite(fActual) && fActual >= MIN_RATE * 0.99 && fActual <= MAX_RATE * 1.01);
    const SOldRate old = OldFirmwareRate(fRate);
    FUZZ_CHECK(std::isfinite(old.fSend) && old.fSend > 0.0 && old.fSend <= MAX_RATE);
    FUZZ_CHECK(std::isfinite(old.fAchieved) && old.fAchieved > 0.0);

    auto pText = Exact(std::vector<uint8_t>(6));
    FormatRateText(fRate, pText.get());
    FormatRateText(fClamped, pText.get());
    // The clamped rate always fits: "10.0" to "1000.0".
    FUZZ_CHECK(pText[0] >= '1' && pText[0] <= '9');
}

// The conversion reply (count, inputs, checksum) and the calibration reply
// (count, checksum): every 24-bit count and range code gives volts within
// the widest range.
void FuzzConversion(CFuzzInput& in)
{
    const uint8_t bADRange = in.U8();
    const std::vector<uint8_t> reply = in.Bytes(5);
    if (reply.size() < 4) return;
    auto p = Exact(reply);
    (void)frame::ReplyChecksumOk(p.get(), reply.size());
    const uint32_t ulCount = frame::Be24(p.get());
    FUZZ_CHECK(ulCount <= 0xFFFFFF);
    const double fVolts = Count2Volt(static_cast<int32_t>(ulCount), bADRange);
    FUZZ_CHECK(std::isfinite(fVolts) && std::fabs(fVolts) <= 7.0001);
    FUZZ_CHECK((ulCount == static_cast<uint32_t>(MID_SCALE_COUNT)) == (fVolts == 0.0));
}

// The self-test header and text: the firmware date and the board clock.
void FuzzSelfTest(CFuzzInput& in)
{
    uint8_t header[3];
    in.Fill(header, sizeof header);
    FUZZ_CHECK(SelfTestLength(header) == (header[0] << 8 | header[1]));
    const int nMonth = in.I32(), nDay = in.I32(), nYear = in.I32();
    const std::vector<uint8_t> textBytes = in.Bytes(SELF_TEST_MAX_TEXT);
    auto pszText = AsText(textBytes);
    const std::size_t nText = std::strlen(pszText.get());

    std::string strVersion = "left over";
    const bool bFound = ExtractFirmwareVersion(pszText.get(), &strVersion);
    FUZZ_CHECK(bFound || strVersion.empty());
    FUZZ_CHECK(strVersion.size() <= nText);
    FUZZ_CHECK(strVersion.find('\n') == std::string::npos);
    FUZZ_CHECK(strVersion.find('\0') == std::string::npos);
    if (!strVersion.empty()) {
        FUZZ_CHECK(!IsBlank(strVersion.front()) && !IsBlank(strVersion.back()));
        FUZZ_CHECK(std::strstr(pszText.get(), strVersion.c_str()) != nullptr);
    }

    int m = 0, d = 0, y = 0;
    const bool bDate = ParseFirmwareDate(strVersion, &m, &d, &y);
    if (!bDate) {
        FUZZ_CHECK(!IsOldFirmware(strVersion));
        FUZZ_CHECK(!FirmwareAtLeast(strVersion, nMonth, nDay, nYear));
    } else {
        // A date is at least itself, and the two tests of the rate
        // arithmetic agree wherever the date is an ordinary one.
        FUZZ_CHECK(FirmwareAtLeast(strVersion, m, d, y));
        if (m >= 1 && m <= 12 && d >= 1 && d <= 28)
            FUZZ_CHECK(IsOldFirmware(strVersion) == !FirmwareAtLeast(strVersion, 11, 14, 2005));
        (void)FirmwareAtLeast(strVersion, nMonth, nDay, nYear);
    }
    // The same checks straight on the text, as a board could make it reach them.
    const std::string strRaw(pszText.get(), nText);
    (void)IsOldFirmware(strRaw);
    (void)FirmwareAtLeast(strRaw, nMonth, nDay, nYear);

    std::tm tmBoard{};
    if (ParseRtcReading(pszText.get(), &tmBoard)) {
        FUZZ_CHECK(std::strstr(pszText.get(), "RTC Reading:") != nullptr);
        // Two-digit fields: month -1..99 once the 1 is taken off.
        FUZZ_CHECK(tmBoard.tm_mon >= -10 && tmBoard.tm_mon <= 98);
        FUZZ_CHECK(tmBoard.tm_sec >= -9 && tmBoard.tm_sec <= 99);
        FUZZ_CHECK(tmBoard.tm_isdst == -1);
        (void)std::mktime(&tmBoard);
    }
}

// The scan-start arithmetic and the 13-byte scan-time reply with whatever
// rates the records hold.
void FuzzScanTimes(CFuzzInput& in)
{
    const uint8_t bFlags = in.U8();
    const double fRate = in.Double();
    const double fScanRate = in.Double();
    const uint32_t ulScansBeforeTrig = in.U32();

    const uint32_t ulPoints = SingleChannelPointsPerPacket(fRate);
    FUZZ_CHECK(ulPoints >= 1 && ulPoints <= 10);
    uint8_t start[3];
    BuildStartData(ulPoints, bFlags, start);
    FUZZ_CHECK(frame::Be16(start) == ulPoints * 5 && start[2] == bFlags);

    uint8_t reply[SCAN_TIME_REPLY_SIZE] = {};
    in.Fill(reply, sizeof reply);
    if (bFlags & 1) frame::SealReply(reply, SCAN_TIME_REPLY_SIZE - 1);
    const SScanTimeInput scan{reply, (bFlags & 2) != 0, fRate, ulScansBeforeTrig, fScanRate, (bFlags & 4) != 0};
    SScanTimeResult result;
    std::memset(&result, 0x5A, sizeof result);
    const int nResult = ComputeScanTimes(scan, &result);
    FUZZ_CHECK(nResult == OK || nResult == CHKSUM_ERROR);
    FUZZ_CHECK((nResult == OK) == frame::ReplyChecksumOk(reply, SCAN_TIME_REPLY_SIZE));
    if (nResult != OK) return;
    FUZZ_CHECK(strnlen(result.szStart, SCAN_TIME_TEXT_SIZE) < SCAN_TIME_TEXT_SIZE);
    FUZZ_CHECK(strnlen(result.szStop, SCAN_TIME_TEXT_SIZE) < SCAN_TIME_TEXT_SIZE);
    FUZZ_CHECK(std::isfinite(result.fSeconds));
    FUZZ_CHECK(result.llStop == ReadCounter48(reply + 6));
    // Corrections only move the start back or forward by what the rates allow.
    FUZZ_CHECK(result.llStart <= ReadCounter48(reply) || ulScansBeforeTrig != 0);

    char szText[SCAN_TIME_TEXT_SIZE];
    int64_t llCounter;
    std::memcpy(&llCounter, reply, sizeof llCounter);
    FormatBoardClock(llCounter, (bFlags & 8) != 0, szText);
    FUZZ_CHECK(strnlen(szText, sizeof szText) < sizeof szText);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t nSize)
{
    CFuzzInput in(pData, nSize);
    switch (in.U8() % 5) {
    case 0: FuzzFrames(in); break;
    case 1: FuzzRate(in); break;
    case 2: FuzzConversion(in); break;
    case 3: FuzzSelfTest(in); break;
    case 4: FuzzScanTimes(in); break;
    }
    return 0;
}
