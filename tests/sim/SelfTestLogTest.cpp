// The self-test report and the error-log transfer, without sockets.
#include "driver/link/Frame.h"
#include "sim/ErrorLog.h"
#include "sim/SelfTestText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace sim {
namespace {

std::vector<std::string> Lines(const std::string& s)
{
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string str; std::getline(in, str);) v.push_back(str);
    return v;
}

bool HasLine(const std::string& strText, const std::string& strLine)
{
    for (const std::string& s : Lines(strText))
        if (s == strLine) return true;
    return false;
}

TEST(SelfTestTextTest, HoldsTheLinesThatAreRead)
{
    SSelfTestInfo info;
    info.strFirmwareDate = "11-13-2005";
    info.llBoardNaive = 1200000000;   // 01/10/2008 21:20:00
    info.mac = {0x02, 0x56, 0x4F, 0x52, 0x00, 0x0A};
    info.net = {0xC0A8010A, 0xFFFFFF00, 0xC0A80101, 30};
    info.bRange = 7;
    const std::string s = BuildSelfTestText(info);
    EXPECT_EQ(s.back(), '\n');
    for (const char* psz :
         {"FIRMWARE VERSION 11-13-2005", "RTC Reading: 01/10/2008 21:20:00", "MAC code 02:56:4F:52:00:0A",
          "IP addr. 192.168.1.10", "Net mask. 255.255.255.0", "Gateway IP. 192.168.1.1", "DHCP timeout. 30",
          "A/D Full scale: 2.0"})
        EXPECT_TRUE(HasLine(s, psz)) << psz << " in\n" << s;
    EXPECT_EQ(s.find("Corrupted Log Memory"), std::string::npos);
    // The firmware label appears once, so an upper-cased search finds this line.
    std::string strUpper = s;
    for (char& c : strUpper) c = static_cast<char>(toupper(c));
    EXPECT_EQ(strUpper.find("FIRMWARE VERSION"), strUpper.rfind("FIRMWARE VERSION"));

    info.bCorruptedLog = true;
    EXPECT_TRUE(HasLine(BuildSelfTestText(info), "Corrupted Log Memory"));
}

TEST(SelfTestTextTest, MacAddressesDifferByAddressAndPort)
{
    const std::array<uint8_t, 6> mac = MacForAddress(0xC0A8010A, 2300);   // 192.168.1.10:2300
    EXPECT_EQ(mac, (std::array<uint8_t, 6>{0x02, 0xC0 ^ 0xA8, 0x01, 0x0A, 0x08, 0xFC}));
    EXPECT_EQ(mac[0] & 0x03, 0x02) << "locally administered, unicast";
    EXPECT_NE(MacForAddress(0x7F000001, 40000), MacForAddress(0x7F000001, 40001));
    EXPECT_NE(MacForAddress(0x7F000001, 23), MacForAddress(0x7F000002, 23));
    EXPECT_NE(MacForAddress(0xC0A8010A, 23), MacForAddress(0xC0A8020A, 23));
}

TEST(SelfTestTextTest, FullScaleOfEachRange)
{
    const char* apsz[] = {"5.0", "5.0", "1.0", "0.1", "0.2", "0.045", "7.0", "2.0", "5.0"};
    for (uint8_t b = 0; b < 9; ++b) {
        SSelfTestInfo info;
        info.bRange = b;
        EXPECT_TRUE(HasLine(BuildSelfTestText(info), std::string("A/D Full scale: ") + apsz[b])) << int(b);
    }
}

TEST(SelfTestReplyTest, HeaderTextAndAnnouncedLength)
{
    const std::string strText = "FIRMWARE VERSION 01-29-2008\n";
    struct SCase {
        int32_t lAnnounced;
        std::size_t nLen;
    } const cases[] = {{-1, strText.size()}, {0, 0}, {10, 10}, {3000, 3000}};
    for (const SCase& c : cases) {
        const std::vector<uint8_t> v = BuildSelfTestReply(strText, c.lAnnounced);
        ASSERT_EQ(v.size(), 3 + c.nLen + 1) << c.lAnnounced;
        EXPECT_EQ(frame::Be16(v.data()), c.nLen);
        EXPECT_TRUE(frame::ReplyChecksumOk(v.data(), 3));
        EXPECT_TRUE(frame::ReplyChecksumOk(v.data() + 3, c.nLen + 1));
        const std::size_t nText = std::min(c.nLen, strText.size());
        EXPECT_EQ(0, std::memcmp(v.data() + 3, strText.data(), nText));
        for (std::size_t i = 3 + nText; i < 3 + c.nLen; ++i) ASSERT_EQ(v[i], ' ') << "padding at " << i;
    }
}

TEST(LogMemoryTest, HoldsTenThousandBytes)
{
    CLogMemory log;
    SLogRecord r;
    r.strText = std::string(90, 'x');   // 100 bytes a record
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(log.Add(r)) << i;
    EXPECT_EQ(log.BytesUsed(), 10000u);
    EXPECT_FALSE(log.Add(SLogRecord{})) << "even 10 more bytes do not fit";
    log.Clear();
    r.strText = std::string(300, 'y');
    ASSERT_TRUE(log.Add(r));
    EXPECT_EQ(log.Records()[0].strText.size(), 255u) << "a record's text holds at most 255 bytes";
}

std::vector<SLogRecord> TwoRecords()
{
    SLogRecord a;
    a.bMonth = 12;
    a.bDay = 31;
    a.bHour = 23;
    a.bMinute = 59;
    a.bSecond = 58;
    a.usData = 0x1234;
    a.bCode = LOG_CMD_CHKSUM;
    a.strText = "Bad";
    SLogRecord b;
    b.bCode = 0xFA;
    return {a, b};
}

TEST(LogTransferTest, HeaderAndRecords)
{
    const std::vector<uint8_t> v = BuildLogTransfer(TwoRecords(), {});
    ASSERT_EQ(v.size(), 7u + 13u + 10u);
    EXPECT_EQ(frame::Be16(v.data()), 2);
    EXPECT_EQ(frame::Be32(v.data() + 2), 23u);
    EXPECT_TRUE(frame::ReplyChecksumOk(v.data(), 7));
    const uint8_t aFirst[] = {3, 12, 31, 23, 59, 58, 0x12, 0x34, 0xE0, 'B', 'a', 'd'};
    EXPECT_EQ(0, std::memcmp(v.data() + 7, aFirst, sizeof aFirst));
    EXPECT_TRUE(frame::ReplyChecksumOk(v.data() + 7, 13));
    EXPECT_EQ(v[20], 0);
    EXPECT_EQ(v[28], 0xFA);
    EXPECT_TRUE(frame::ReplyChecksumOk(v.data() + 20, 10));

    const std::vector<uint8_t> vEmpty = BuildLogTransfer({}, {});
    EXPECT_EQ(vEmpty, (std::vector<uint8_t>(7, 0)));
}

TEST(LogTransferTest, Faults)
{
    const auto recs = TwoRecords();
    SLogFaults f;
    f.bBadHeaderChecksum = true;
    std::vector<uint8_t> v = BuildLogTransfer(recs, f);
    EXPECT_FALSE(frame::ReplyChecksumOk(v.data(), 7));
    EXPECT_TRUE(frame::ReplyChecksumOk(v.data() + 7, 13));

    f = {};
    f.lBadRecordChecksum = 1;
    v = BuildLogTransfer(recs, f);
    EXPECT_TRUE(frame::ReplyChecksumOk(v.data() + 7, 13));
    EXPECT_FALSE(frame::ReplyChecksumOk(v.data() + 20, 10));

    f = {};
    f.llCutAfterBytes = 12;
    EXPECT_EQ(BuildLogTransfer(recs, f).size(), 12u);

    f = {};
    f.lAnnounceRecords = 1500;
    f.llAnnounceBytes = 15000;
    v = BuildLogTransfer(recs, f);
    EXPECT_EQ(frame::Be16(v.data()), 1500);
    EXPECT_EQ(frame::Be32(v.data() + 2), 15000u);
    EXPECT_TRUE(frame::ReplyChecksumOk(v.data(), 7)) << "the header is consistent, only untrue";
    EXPECT_EQ(v.size(), 30u) << "only the records held follow";
}

}  // namespace
}  // namespace sim
