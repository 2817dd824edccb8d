// The pure pieces of publishing to a broker: the broker's address, the
// binary and JSON batches, the settings and counters, the bounded queue and
// the pauses between attempts to reach the broker.
#include "sinks/publish/BatchPayload.h"
#include "sinks/publish/PasswordFile.h"
#include "sinks/publish/PublishJson.h"
#include "sinks/publish/PublishQueue.h"
#include "sinks/publish/PublishUrl.h"
#include "sinks/publish/TopicRules.h"
#include "sinks/Row.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

namespace cli {
namespace {

TEST(PublishUrl, AddressesAndRefusals)
{
    const struct {
        const char* psz;
        bool bTls;
        const char* pszUser;
        const char* pszHost;
        uint16_t usPort;
        const char* pszPrefix;
    } good[] = {
        {"mqtt://broker/plant", false, "", "broker", 1883, "plant"},
        {"mqtts://ops@10.0.0.5:9000/plant/hall2/", true, "ops", "10.0.0.5", 9000, "plant/hall2"},
        {"mqtts://broker.example/a", true, "", "broker.example", 8883, "a"},
        {"mqtt://[::1]:1884/x", false, "", "::1", 1884, "x"},
    };
    for (const auto& c : good) {
        SPublishUrl u;
        std::string strError;
        ASSERT_TRUE(ParsePublishUrl(c.psz, u, strError)) << c.psz << ": " << strError;
        EXPECT_EQ(u.bTls, c.bTls) << c.psz;
        EXPECT_EQ(u.strUser, c.pszUser) << c.psz;
        EXPECT_EQ(u.strHost, c.pszHost) << c.psz;
        EXPECT_EQ(u.usPort, c.usPort) << c.psz;
        EXPECT_EQ(u.strPrefix, c.pszPrefix) << c.psz;
    }
    const struct {
        const char* psz;
        const char* pszSays;
    } bad[] = {
        {"mqtt://broker", "prefix is missing"},
        {"mqtt://broker/", "prefix is missing"},
        {"mqtt://broker/a/+/b", "holds '+' at byte 3"},
        {"mqtt://broker/a/#", "holds '#'"},
        {"mqtt://broker/a//b", "has an empty level"},
        {"mqtt://broker//x", "has an empty level"},
        {"mqtt://broker/x//", "has an empty level"},
        {"mqtt://broker/$SYS/x", "the broker's own"},
        {"mqtt://broker/a\xff\xfe", "is not valid UTF-8 (byte 0xFF at byte 2)"},
        {"mqtt://broker/a\x01" "b", "control character U+0001 at byte 2"},
        {"mqtt://ops@broker", "prefix is missing"},
        {"mqtt://@broker/x", "user name before '@' is empty"},
        {"mqtt://:1883/x", "host is missing"},
        {"mqtt://broker:0/x", "not a port number"},
        {"mqtt://broker:65536/x", "not a port number"},
        {"mqtt://broker:/x", "not a port number"},
        {"mqtt://[::1/x", "closing ']'"},
        {"ftp://broker/x", "expected mqtt://"},
    };
    for (const auto& c : bad) {
        SPublishUrl u;
        std::string strError;
        EXPECT_FALSE(ParsePublishUrl(c.psz, u, strError)) << c.psz;
        EXPECT_NE(strError.find(c.pszSays), std::string::npos) << c.psz << ": " << strError;
    }
    // A password in any form: refused before anything else, and no byte of
    // the user information echoed (each case's user information holds "s3c").
    for (const char* psz : {"mqtt://ops:s3cret@broker/x", "mqtts://ops:s3cret@broker", "mqtt://u:p@s3c@host/x",
                            "mqtt://u:p/s3c@host/x", "mqtt://ops:s@s3c:1883@[::1]:1884/x", "http://u:s3c@host/x",
                            "mqtt://s3cret:@broker/x", "mqtt://s3c:x@broker:1883/a@b"}) {
        SPublishUrl u;
        std::string strError;
        EXPECT_FALSE(ParsePublishUrl(psz, u, strError)) << psz;
        EXPECT_NE(strError.find("holds a password"), std::string::npos) << psz << ": " << strError;
        EXPECT_EQ(strError.find("s3c"), std::string::npos) << psz << ": " << strError;
    }
    // What looks like one but is a port and a topic with '@' and ':'.
    SPublishUrl u;
    std::string strError;
    ASSERT_TRUE(ParsePublishUrl("mqtt://ops@broker:1884/a@b:c", u, strError)) << strError;
    EXPECT_EQ(u.strUser, "ops");
    EXPECT_EQ(u.usPort, 1884);
    EXPECT_EQ(u.strPrefix, "a@b:c");
}

TEST(TopicRules, EveryRuleNamedWithItsPlace)
{
    const std::string strLong(MAX_TOPIC_BYTES, 'x');
    const struct {
        std::string strPrefix;
        std::vector<std::string> vBoards;
        const char* pszSays;   // nullptr: taken
    } cases[] = {
        {"plant/hall2", {"192.168.1.10", "10.0.0.7:2300"}, nullptr},
        {"Halle S\xC3\xBC" "d/\xE6\xB8\xA9\xE5\xBA\xA6/\xF0\x9F\x8C\xA1", {"b"}, nullptr},   // UTF-8 of 2, 3, 4 bytes
        {"a\xC3", {"b"}, "not valid UTF-8 (byte 0xC3 at byte 2)"},                  // cut short
        {"a\xC0\xAF", {"b"}, "not valid UTF-8 (byte 0xC0"},                         // overlong '/'
        {"a\xED\xA0\x80", {"b"}, "not valid UTF-8"},                               // a surrogate
        {"a\xF4\x90\x80\x80", {"b"}, "not valid UTF-8"},                          // beyond U+10FFFF
        {"a\x80", {"b"}, "not valid UTF-8 (byte 0x80"},
        {std::string("a\0b", 3), {"b"}, "NUL character at byte 2"},
        {"a\x7F", {"b"}, "control character U+007F"},
        {"a\xC2\x85", {"b"}, "control character U+0085"},
        {"a\xEF\xBF\xBE", {"b"}, "non-character U+FFFE"},
        {"a\xEF\xB7\x90", {"b"}, "non-character U+FDD0"},
        {"a+", {"b"}, "holds '+'"},
        {"/a", {"b"}, "empty level"},
        {"a/", {"b"}, "empty level"},
        {"$share/a", {"b"}, "the broker's own"},
        {"", {"b"}, "prefix is missing"},
        {strLong.substr(0, MAX_TOPIC_BYTES - 9), {"b"}, nullptr},   // "/b/status" fills it exactly
        {strLong.substr(0, MAX_TOPIC_BYTES - 8), {"b"}, "would be 65536 bytes"},
        {"a", {"ok", "b\x01"}, "the board name 'b\\x01' in the topic holds the control character U+0001"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> vBases;
        for (const std::string& s : c.vBoards) vBases.push_back(BoardTopicBase(c.strPrefix, s));
        std::string strError;
        const bool bOk = CheckTopics(c.strPrefix, vBases, strError);
        const std::string strShown = ShownText(c.strPrefix);
        if (!c.pszSays) {
            EXPECT_TRUE(bOk) << strShown << ": " << strError;
            continue;
        }
        EXPECT_FALSE(bOk) << strShown;
        EXPECT_NE(strError.find(c.pszSays), std::string::npos) << strShown << ": " << strError;
        EXPECT_LT(strError.size(), 300u) << "the prefix is not echoed whole";
        for (const unsigned char ch : strError)
            EXPECT_TRUE(ch >= 0x20 && ch != 0x7F) << "a message shows such bytes as \\xNN: " << strShown;
    }
    EXPECT_EQ(BoardTopicBase("p", "a+b#c/d"), "p/a_b_c_d");
    EXPECT_EQ(ShownText("a\xff\n\xC3\xBC"), "a\\xFF\\x0A\xC3\xBC");
    EXPECT_EQ(ShownText(strLong), strLong.substr(0, 80) + "...");
}

TEST(PasswordFile, ModesOpenToOthersAreNamed)
{
    const struct {
        mode_t mode;
        const char* pszSays;   // nullptr: no warning
    } cases[] = {
        {S_IFREG | 0600, nullptr},
        {S_IFREG | 0400, nullptr},
        {S_IFREG | 0644, "has mode 0644: users other than its owner can read it"},
        {S_IFREG | 0640, "has mode 0640: users other than its owner can read it"},
        {S_IFREG | 0604, "mode 0604"},
        {S_IFREG | 0620, "has mode 0620: users other than its owner can change it"},
        {S_IFREG | 0711, nullptr},   // running it gives away nothing
    };
    for (const auto& c : cases) {
        const std::string s = PasswordModeWarning("/etc/ravix/pw", c.mode);
        if (!c.pszSays) {
            EXPECT_EQ(s, "") << std::oct << c.mode;
            continue;
        }
        EXPECT_NE(s.find(c.pszSays), std::string::npos) << s;
        EXPECT_NE(s.find("'/etc/ravix/pw'"), std::string::npos) << s;
    }
}

template <typename T> T Get(const std::string& s, std::size_t n)
{
    T v{};
    std::memcpy(&v, s.data() + n, sizeof v);   // the build machine is little-endian, as the form is
    return v;
}

TEST(BatchPayload, BinaryLayout)
{
    CBatch b(2);
    const double a0[] = {1.5, -0.25}, a1[] = {1.0 / 3.0, 4.0};
    const int64_t llT0 = 1'700'000'000'123'456'000;
    b.Add(41, llT0, a0, 5, 0);
    b.Add(42, llT0 + 1'000'999, a1, 6, ROW_GAP | ROW_CHKSUM_ERROR);
    const std::string s = b.Encode(EPayload::Binary);
    ASSERT_EQ(s.size(), BATCH_HEADER_BYTES + 2 * BatchRowBytes(2));
    EXPECT_EQ(Get<uint8_t>(s, 0), BATCH_FORMAT_VERSION);
    EXPECT_EQ(Get<uint16_t>(s, 2), 2);
    EXPECT_EQ(Get<uint32_t>(s, 4), 2u);
    EXPECT_EQ(Get<uint64_t>(s, 8), 41u);
    EXPECT_EQ(Get<int64_t>(s, 16), llT0);
    const std::size_t n1 = BATCH_HEADER_BYTES + BatchRowBytes(2);
    EXPECT_EQ(Get<uint32_t>(s, BATCH_HEADER_BYTES), 0u);
    EXPECT_EQ(Get<double>(s, BATCH_HEADER_BYTES + 4), 1.5);
    EXPECT_EQ(Get<double>(s, BATCH_HEADER_BYTES + 12), -0.25);
    EXPECT_EQ(Get<uint8_t>(s, BATCH_HEADER_BYTES + 20), 5);
    EXPECT_EQ(Get<uint32_t>(s, n1), 1000u);   // whole microseconds
    EXPECT_EQ(Get<double>(s, n1 + 4), 1.0 / 3.0);
    EXPECT_EQ(Get<uint8_t>(s, n1 + 21), ROW_GAP | ROW_CHKSUM_ERROR);
}

TEST(BatchPayload, JsonHoldsTheSameExactly)
{
    CBatch b(1);
    const double f = 0.1 + 0.2;
    b.Add(7, 2'000'000'000, &f, 255, ROW_OVERFLOW);
    EXPECT_EQ(b.Encode(EPayload::Json), "{\"format\":1,\"first_scan\":7,\"first_time_ns\":2000000000,\"rows\":1,"
                                        "\"columns\":1,\"time_us\":[0],\"volts\":[[0.30000000000000004]],"
                                        "\"digital\":[255],\"flags\":[2]}");
}

TEST(BatchPayload, RowsThatDoNotBelongStartANewBatch)
{
    CBatch b(1);
    const double f = 0.0;
    EXPECT_TRUE(b.Fits(9, 0));
    b.Add(9, 1'000, &f, 0, 0);
    EXPECT_TRUE(b.Fits(10, 1'000));
    EXPECT_FALSE(b.Fits(11, 1'000)) << "a scan number skipped";
    EXPECT_FALSE(b.Fits(10, 0)) << "a time before the first row";
    EXPECT_TRUE(b.Fits(10, 1'000 + 4'294'967'295'000LL));
    EXPECT_FALSE(b.Fits(10, 1'000 + 4'294'967'296'000LL)) << "beyond the 32-bit microsecond offset";
    b.Clear();
    EXPECT_TRUE(b.Empty());
    EXPECT_TRUE(b.Fits(1, 0));
}

TEST(PublishJson, MetaAndStatus)
{
    SBoardMeta m;
    m.strBoard = "10.0.0.7:2300";
    m.strHost = "10.0.0.7";
    m.usPort = 2300;
    m.strRange = "+-5 V";
    m.fRateAsked = 1000;
    m.fRateAchieved = 999.5;
    m.eKind = EScanKind::Multi;
    m.bCal = true;
    m.strScanKind = "multi, calibrated";
    m.vColumns = {"ch0_V", "ch1_V"};
    m.strMode = "Timer";
    SPublishedRun run;
    run.strStarted = "2026-12-21T14:03:05.123+01:00";
    run.strTool = "ravix 1.0.0";
    run.strPayload = "binary";
    const std::string s = MetaJson(m, run);
    for (const char* psz : {"\"board\":\"10.0.0.7:2300\"", "\"port\":2300", "\"firmware\":null", "\"rate\":999.5",
                            "\"kind\":\"multi\"", "\"calibration\":true", "\"columns\":[\"ch0_V\",\"ch1_V\"]",
                            "\"trigger\":null", "\"start_time\":\"2026-12-21T14:03:05.123+01:00\"",
                            "\"resumed_time\":null", "\"units\":\"V\"", "\"batch_scans\":null"})
        EXPECT_NE(s.find(psz), std::string::npos) << psz << " in " << s;
    EXPECT_EQ(s.find("mux_inverted"), std::string::npos) << "only for extended scans";
    m.eKind = EScanKind::Extended;
    m.bMuxInverted = true;
    m.strTrigger = "3:rising";
    run.strResumed = "2026-12-21T15:00:00.000+01:00";
    run.nResumes = 2;
    const std::string x = MetaJson(m, run);
    for (const char* psz : {"\"kind\":\"extended\"", "\"mux_inverted\":true", "\"trigger\":\"3:rising\"",
                            "\"resumed_time\":\"2026-12-21T15:00:00.000+01:00\"", "\"resumes\":2"})
        EXPECT_NE(x.find(psz), std::string::npos) << psz << " in " << x;

    SPublishCounters c;
    c.ullScans = 10;
    c.ullPoints = 20;
    c.bOverflow = true;
    c.fSecondsLost = 1.23456;
    c.ullScansDropped = 300;
    const std::string t = StatusJson("b", "scanning", "T", c);
    for (const char* psz : {"\"state\":\"scanning\"", "\"points\":20", "\"overflow\":true", "\"checksum_error\":false",
                            "\"seconds_lost\":1.235", "\"scans_dropped\":300"})
        EXPECT_NE(t.find(psz), std::string::npos) << psz << " in " << t;

    SLinkCounts k;
    k.ullBatchesSent = 7;
    k.ullBatchesDropped = 2;
    k.ullScansDropped = 20;
    k.nQueued = 3;
    k.ullScansQueued = 31;
    k.ullReconnects = 1;
    EXPECT_EQ(PublishSummaryFields(k), ", \"batches_sent\": 7, \"batches_dropped\": 2, \"scans_dropped\": 20, "
                                       "\"batches_not_delivered\": 3, \"scans_not_delivered\": 31, "
                                       "\"broker_reconnects\": 1");
    EXPECT_EQ(ScansUndelivered(k), 51u);
}

TEST(PublishQueue, KeepsOrderAndCountsWhatDidNotFit)
{
    CBoundedQueue q(2);
    EXPECT_TRUE(q.Push({"a", 10}));
    EXPECT_TRUE(q.Push({"b", 10}));
    EXPECT_FALSE(q.Push({"c", 7}));
    EXPECT_FALSE(q.Push({"d", 5}));
    EXPECT_EQ(q.BatchesDropped(), 2u);
    EXPECT_EQ(q.ScansDropped(), 12u);
    EXPECT_EQ(q.ScansQueued(), 20u);
    EXPECT_EQ(q.Pop().strPayload, "a");
    EXPECT_TRUE(q.Push({"e", 1}));
    EXPECT_EQ(q.ScansQueued(), 11u);
    EXPECT_EQ(q.Pop().strPayload, "b");
    EXPECT_EQ(q.Pop().strPayload, "e");
    EXPECT_TRUE(q.Empty());
}

TEST(PublishQueue, PausesDoubleToThirtySecondsAndStartAgain)
{
    using namespace std::chrono;
    CReconnectBackoff b;
    const CReconnectBackoff::Clock::time_point t0{};
    EXPECT_TRUE(b.Due(t0));
    std::vector<long> v;
    for (int i = 0; i < 7; ++i) {
        b.Failed(t0);
        v.push_back(static_cast<long>(b.Pause().count()));
    }
    EXPECT_EQ(v, (std::vector<long>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
    EXPECT_FALSE(b.Due(t0 + seconds(29)));
    EXPECT_TRUE(b.Due(t0 + seconds(30)));
    b.Connected();
    b.Failed(t0);
    EXPECT_EQ(b.Pause(), milliseconds(1000));
}

}  // namespace
}  // namespace cli
