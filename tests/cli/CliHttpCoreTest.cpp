// The pure pieces of `--http` and of the supervisor's notifications: the
// address and token rules, which requests are answered, the metrics text,
// the rows reduced for a plot.
#include "http/ConnectionSocket.h"
#include "http/HttpOptions.h"
#include "http/HttpRequestCheck.h"
#include "http/HttpTexts.h"
#include "http/LiveStream.h"
#include "http/Reducer.h"
#include "service/ServiceStatus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TEST(HttpOptions, AddressesTokensAndLoopback)
{
    const struct {
        const char* sz;
        bool bOk;
        const char* szHost;
        int nPort;
    } CASES[] = {
        {"8080", true, "127.0.0.1", 8080},   {"0.0.0.0:9100", true, "0.0.0.0", 9100}, {"0", true, "127.0.0.1", 0},
        {"127.0.0.2:80", true, "127.0.0.2", 80}, {"65536", false, "", 0},          {"host:80", false, "", 0},
        {"1.2.3.4:", false, "", 0},          {"-1", false, "", 0},                  {"", false, "", 0},
    };
    for (const auto& c : CASES) {
        cli::SHttpOptions o;
        std::string strError;
        EXPECT_EQ(cli::ParseHttpAddr(c.sz, o, strError), c.bOk) << c.sz;
        if (c.bOk) {
            EXPECT_EQ(o.strHost, c.szHost) << c.sz;
            EXPECT_EQ(o.usPort, c.nPort) << c.sz;
        } else {
            // The message has to name the option, so the user can tell which argument was refused.
            EXPECT_NE(strError.find("--http"), std::string::npos) << c.sz;
        }
    }
    EXPECT_TRUE(cli::IsLoopbackHost("127.0.0.1"));
    EXPECT_TRUE(cli::IsLoopbackHost("127.255.0.9"));
    EXPECT_FALSE(cli::IsLoopbackHost("0.0.0.0"));
    EXPECT_FALSE(cli::IsLoopbackHost("128.0.0.1"));

    std::string strToken, strError;
    // The token is the first line without its line end, \r\n included, and what follows is
    // ignored. The accepted one has 16 characters; below, one of 5, one with a space inside and an
    // empty file are refused.
    EXPECT_TRUE(cli::TokenFromFile("0123456789abcdef\r\nrest", strToken, strError));
    EXPECT_EQ(strToken, "0123456789abcdef");
    EXPECT_FALSE(cli::TokenFromFile("short\n", strToken, strError));
    EXPECT_FALSE(cli::TokenFromFile("0123456789 abcdef\n", strToken, strError));
    EXPECT_FALSE(cli::TokenFromFile("", strToken, strError));
}

TEST(HttpOptions, BearerMatchesOnlyTheToken)
{
    const std::string strToken = "0123456789abcdef";
    // The wrong values differ from the right one as little as possible: the last character
    // changed, one too few, one too many. The scheme is compared with its case, so "bearer" fails,
    // and a null pointer stands for a request without the header.
    const struct {
        const char* sz;
        bool bMatch;
    } CASES[] = {
        {"Bearer 0123456789abcdef", true},  {"Bearer 0123456789abcdeg", false}, {"Bearer 0123456789abcde", false},
        {"Bearer 0123456789abcdef0", false}, {"bearer 0123456789abcdef", false}, {"Basic 0123456789abcdef", false},
        {"Bearer ", false},                  {"", false},                         {nullptr, false},
    };
    for (const auto& c : CASES) EXPECT_EQ(cli::BearerMatches(c.sz, strToken), c.bMatch) << (c.sz ? c.sz : "null");
    // An empty token matches nothing, although the text after "Bearer " would be equal to it.
    EXPECT_FALSE(cli::BearerMatches("Bearer ", ""));
}

TEST(HttpRequestCheck, AnswersAndRefusals)
{
    const std::string strToken = "0123456789abcdef";
    const char* GOOD = "Bearer 0123456789abcdef";
    // szRaw is the path as sent and szUri the one with its dot segments resolved. Both are needed:
    // /../etc/passwd resolves to /etc/passwd, which no longer shows the attempt to climb. A length
    // of -1 means none was given, and bFile tells whether the path is one of the page's own files.
    // PUT with a body gives 405 and not 400, so the method is judged before the length; the
    // refusals all have the target None.
    const struct {
        const char *szMethod, *szRaw, *szUri, *szAuth;
        long long llLength;
        bool bFile;
        int nStatus;
        cli::ETarget eTarget;
    } CASES[] = {
        {"GET", "/metrics", "/metrics", GOOD, -1, false, 200, cli::ETarget::Metrics},
        {"HEAD", "/api/boards", "/api/boards", GOOD, -1, false, 200, cli::ETarget::Boards},
        {"GET", "/api/stream", "/api/stream", GOOD, 0, false, 200, cli::ETarget::Stream},
        // The page's own files load without the token; data never does.
        {"GET", "/", "/", nullptr, -1, true, 200, cli::ETarget::File},
        {"GET", "/metrics", "/metrics", nullptr, -1, false, 401, cli::ETarget::None},
        {"GET", "/api/boards", "/api/boards", "Bearer wrong", -1, false, 401, cli::ETarget::None},
        {"POST", "/metrics", "/metrics", GOOD, -1, false, 405, cli::ETarget::None},
        {"PUT", "/api/boards", "/api/boards", GOOD, 4, false, 405, cli::ETarget::None},
        {"GET", "/metrics", "/metrics", GOOD, 10, false, 400, cli::ETarget::None},
        {"GET", "/../etc/passwd", "/etc/passwd", GOOD, -1, false, 400, cli::ETarget::None},
        {"GET", "/a/./b", "/a/b", GOOD, -1, false, 400, cli::ETarget::None},
        {"GET", "/x\\y", "/x\\y", GOOD, -1, false, 400, cli::ETarget::None},
        {"GET", "/a\x01", "/a\x01", GOOD, -1, false, 400, cli::ETarget::None},
        {"GET", "http://elsewhere/", nullptr, GOOD, -1, false, 400, cli::ETarget::None},
        {"GET", "/etc/passwd", "/etc/passwd", GOOD, -1, false, 404, cli::ETarget::None},
    };
    for (const auto& c : CASES) {
        // Made anew for each case, so the header count and the chunked flag keep their defaults
        // and only the facts of the table differ.
        cli::SRequestFacts f;
        f.szMethod = c.szMethod;
        f.szRawUri = c.szRaw;
        f.szUri = c.szUri;
        f.szAuthorization = c.szAuth;
        f.llContentLength = c.llLength;
        const cli::SRequestVerdict v = cli::CheckRequest(f, strToken, c.bFile);
        EXPECT_EQ(v.nStatus, c.nStatus) << c.szMethod << " " << c.szRaw;
        EXPECT_EQ(v.eTarget, c.eTarget) << c.szMethod << " " << c.szRaw;
    }
    // One request is reused from here on, and the header count and chunked flag are put back to
    // accepted values before the next check, so each refusal has one cause.
    cli::SRequestFacts f;
    f.szMethod = "GET";
    f.szRawUri = f.szUri = "/metrics";
    // One above the limit, the smallest count that has to be refused.
    f.nHeaders = cli::MAX_REQUEST_HEADERS + 1;
    EXPECT_EQ(cli::CheckRequest(f, "", false).nStatus, 400);
    f.nHeaders = 3;
    EXPECT_EQ(cli::CheckRequest(f, "", false).nStatus, 200);   // no token set: none asked
    f.bChunked = true;
    EXPECT_EQ(cli::CheckRequest(f, "", false).nStatus, 400);
    f.bChunked = false;
    // The slash makes this one character longer than MAX_URI_LENGTH. The string needs a name of
    // its own because the request keeps only a pointer into it.
    const std::string strLong = "/" + std::string(cli::MAX_URI_LENGTH, 'a');
    f.szRawUri = f.szUri = strLong.c_str();
    EXPECT_EQ(cli::CheckRequest(f, "", false).nStatus, 400);
}

TEST(HttpTexts, MetricsHaveHelpTypeAndEveryBoard)
{
    // The first board has begun and is scanning; the second is lost and its bBegun is left alone,
    // so the text has to cover a board without settings as well.
    std::vector<cli::SBoardView> v(2);
    v[0].strBoard = "10.0.0.5";
    v[0].bBegun = true;
    v[0].meta.fScanRate = 250.0;
    v[0].eState = cli::EViewState::Scanning;
    v[0].counters.ullScans = 1234;
    v[0].counters.fSecondsLost = 2.5;
    // The quote and the backslash would break the label's syntax, so both must come out with a
    // backslash before them.
    v[1].strBoard = "we\"ird\\host:2323";
    v[1].eState = cli::EViewState::Lost;
    v[1].counters.ullReconnects = 3;
    const std::string s = cli::MetricsText(v);
    // These metrics must be declared in a run without a broker too.
    const char* NAMES[] = {"ravix_board_up", "ravix_scans_total", "ravix_points_total", "ravix_checksum_errors_total",
                           "ravix_overflows_total", "ravix_ad_faults_total", "ravix_reconnects_total",
                           "ravix_seconds_lost_total", "ravix_rows_written_total", "ravix_scan_rate_hertz"};
    for (const char* sz : NAMES) {
        EXPECT_NE(s.find(std::string("# HELP ") + sz + " "), std::string::npos) << sz;
        EXPECT_NE(s.find(std::string("# TYPE ") + sz + " "), std::string::npos) << sz;
    }
    // The values are checked with their line end, so 1234 can't pass as the start of a longer
    // number. A lost board reports up as 0 but keeps its line and its counters.
    for (const char* sz : {"ravix_board_up{board=\"10.0.0.5\"} 1\n", "ravix_board_up{board=\"we\\\"ird\\\\host:2323\"} 0\n",
                           "ravix_scans_total{board=\"10.0.0.5\"} 1234\n", "ravix_seconds_lost_total{board=\"10.0.0.5\"} 2.5\n",
                           "ravix_reconnects_total{board=\"we\\\"ird\\\\host:2323\"} 3\n",
                           "ravix_scan_rate_hertz{board=\"10.0.0.5\"} 250\n"})
        EXPECT_NE(s.find(sz), std::string::npos) << sz;
    EXPECT_EQ(s.find("ravix_publish_batches"), std::string::npos);   // no broker in this run
    // With publishing on, the batch metrics appear beside the others; before, even their names
    // were absent.
    for (cli::SBoardView& b : v) b.bPublish = true;
    v[0].ullBatchesSent = 77;
    const std::string p = cli::MetricsText(v);
    EXPECT_NE(p.find("# TYPE ravix_publish_batches_sent_total counter\n"), std::string::npos);
    EXPECT_NE(p.find("ravix_publish_batches_sent_total{board=\"10.0.0.5\"} 77\n"), std::string::npos);
    EXPECT_NE(p.find("# TYPE ravix_publish_batches_dropped_total counter\n"), std::string::npos);
    // Every sample line belongs to a metric declared before it.
    std::set<std::string> declared;
    // Walks the text line by line and remembers the names declared so far, so a sample placed
    // before its own TYPE line fails even if the declaration comes later.
    std::size_t n = 0;
    while (n < p.size()) {
        const std::size_t e = p.find('\n', n);
        const std::string line = p.substr(n, e - n);
        n = e + 1;
        if (line.rfind("# TYPE ", 0) == 0) {
            // "# TYPE " is 7 characters long; the name runs from there to the next space, which
            // precedes the metric's type.
            declared.insert(line.substr(7, line.find(' ', 7) - 7));
        } else if (line[0] != '#') {
            // The name of a sample ends at the brace that opens its labels. An empty line would
            // also get here, as line[0] is then the null character, and would fail.
            EXPECT_TRUE(declared.count(line.substr(0, line.find('{')))) << line;
        }
    }
}

TEST(HttpTexts, FramesCarryCountersOnlyWhenAsked)
{
    std::vector<cli::SBoardView> v(2);
    v[0].eState = cli::EViewState::Scanning;
    v[0].bBegun = true;
    v[0].meta.fScanRate = 100.0;
    v[0].counters.ullScans = 42;
    v[1].eState = cli::EViewState::Lost;
    // Parallel to the boards: the finished bucket texts for board i, put as they are between the
    // brackets of "pts". An empty text gives an empty array, so a board without new points keeps
    // its place in the frame.
    const std::vector<std::string> vPoints{"[-20,1,2]", ""};
    // Boards are told apart by their position only, as the frame carries no names; BoardsJson
    // gives those. Without counters, rate is left out as well.
    EXPECT_EQ(cli::FrameJson(5000, v, vPoints, false),
              "{\"t\":5000,\"boards\":[{\"state\":\"scanning\",\"pts\":[[-20,1,2]]},"
              "{\"state\":\"lost\",\"pts\":[]}]}");
    const std::string s = cli::FrameJson(5000, v, vPoints, true);
    EXPECT_NE(s.find("{\"state\":\"scanning\",\"rate\":100,\"counters\":{\"scans\":42,"), std::string::npos) << s;
    // The second board has no scan rate yet, and its rate and counters come out as 0 and not as
    // missing keys.
    EXPECT_NE(s.find("{\"state\":\"lost\",\"rate\":0,\"counters\":{\"scans\":0,"), std::string::npos) << s;
    // The boards' JSON names the columns before a board has begun.
    v[1].vColumns = {"ch0_V"};
    const std::string b = cli::BoardsJson(v);
    EXPECT_NE(b.find("{\"board\":\"\",\"columns\":[\"ch0_V\"],\"state\":\"lost\",\"settings\":null,"), std::string::npos)
        << b;
}

TEST(Reducer, MinMaxPerBucketAndBounded)
{
    // The bucket grows by 20 ms for each column, so 4 columns give 80, until the cap stops it.
    // More columns thus mean fewer points in time, which bounds the amount sent.
    EXPECT_EQ(cli::BucketMillis(1), 20);
    EXPECT_EQ(cli::BucketMillis(4), 80);
    EXPECT_EQ(cli::BucketMillis(100), cli::MAX_BUCKET_MS);
    // Two columns, so a bucket lasts 40 ms. Buckets start at multiples of that: 1000 is 25 times
    // 40, and the next one begins at 1040.
    cli::CMinMaxReducer r(2);
    const double ROWS[][2] = {{1.0, -1.0}, {3.0, -2.0}, {2.0, -0.5}, {5.0, 0.0}};
    r.Add(1000, ROWS[0]);
    r.Add(1005, ROWS[1]);
    r.Add(1019, ROWS[2]);   // the same 40 ms bucket
    r.Add(1040, ROWS[3]);   // the next
    std::string s;
    // Takes only finished buckets, so the one begun at 1040 stays behind. The result is the start
    // relative to the given time, 1000 - 1050 = -50, then least and greatest for each column: 1
    // and 3, then -2 and -0.5.
    r.Take(s, 1050);   // times after the frame's: the bucket began 50 ms before
    EXPECT_EQ(s, "[-50,1,3,-2,-0.5]");
    s.clear();
    // The third argument takes the open bucket as well. With a base of 0 the time comes out
    // unchanged, and the single row gives equal least and greatest values.
    r.Take(s, 0, true);
    EXPECT_EQ(s, "[1040,5,5,0,0]");
    // A reader that stops taking loses the oldest buckets, never more
    // memory: of 10 buckets too many finished, the first 9 go (the last
    // is still open).
    const int64_t llEnd = int64_t(cli::MAX_HELD_BUCKETS + 10) * 40;
    // One row for each bucket: MAX_HELD_BUCKETS + 10 are begun and all but the last are finished,
    // which is 9 more than may be held.
    for (int64_t t = 0; t < llEnd; t += 40) r.Add(t, ROWS[0]);
    EXPECT_EQ(r.Held(), cli::MAX_HELD_BUCKETS);
    s.clear();
    r.Take(s, 0);
    // The 9 buckets dropped began at 0 to 320, so the oldest one left begins at 9 * 40 = 360.
    EXPECT_EQ(s.rfind("[360,", 0), 0u) << s.substr(0, 40);
    r.Take(s, 0);
    // NaN has no place in JSON and can't be compared. A column that saw no number in a bucket
    // gives null twice, while the other column of the same row still counts.
    const double NAN_ROW[2] = {std::nan(""), 1.0};
    r.Add(100000, NAN_ROW);
    s.clear();
    r.Take(s, 0, true);
    // The first bucket is the one still open in the loop above, begun at llEnd - 40. Take without
    // its third argument left it, and the row at 100000 finished it.
    EXPECT_EQ(s, "[" + std::to_string(llEnd - 40) + ",1,1,-1,-1],[100000,null,null,1,1]");
    // Values are written with five significant digits and not with a fixed number of decimals, so
    // small ones keep their precision: -0.000123456789 becomes -0.00012346.
    const double PRECISE[2] = {1.23456789, -0.000123456789};
    r.Add(200000, PRECISE);
    s.clear();
    r.Take(s, 200000, true);
    EXPECT_EQ(s, "[0,1.2346,1.2346,-0.00012346,-0.00012346]");
}

// Each column's least and greatest, whether the open bucket is kept in the
// reducer itself or, with more columns, apart.
TEST(Reducer, EveryColumnWhateverTheirNumber)
{
    // Covers both ways of storing the open bucket and the border between them: the last count that
    // fits inside the reducer and the first that doesn't.
    for (const std::size_t nColumns : {std::size_t(1), cli::INLINE_COLUMNS, cli::INLINE_COLUMNS + 1, std::size_t(8)}) {
        cli::CMinMaxReducer r(nColumns);
        const int64_t llBucket = cli::BucketMillis(nColumns);
        std::vector<double> vRow(nColumns);
        std::string strWant;
        // Two buckets, because the second has to start from its own first row and not carry over
        // the extremes of the first.
        for (int b = 0; b < 2; ++b) {
            // Column c of row k: (c + 1) (k + 1 + 10 b), negated in odd columns.
            for (int k = 0; k < 5; ++k) {
                for (std::size_t c = 0; c < nColumns; ++c) vRow[c] = (c % 2 ? -1.0 : 1.0) * double(c + 1) * (k + 1 + 10 * b);
                // The offsets are 0, 2, 4, 1 and 3 ms, so rows arrive out of time order but stay
                // within their bucket, which lasts at least 20 ms.
                r.Add(b * llBucket + (k * 7) % 5, vRow.data());
            }
            strWant += (b ? ",[" : "[") + std::to_string(b * llBucket);
            for (std::size_t c = 0; c < nColumns; ++c) {
                // The extremes come from k = 0 and k = 4. In odd columns the sign turns them
                // round: for c = 1 and b = 1 the values go from 22 to 30, so the least is -30 and
                // the greatest -22.
                const long lLow = long(c + 1) * (1 + 10 * b), lHigh = long(c + 1) * (5 + 10 * b);
                strWant += c % 2 ? "," + std::to_string(-lHigh) + "," + std::to_string(-lLow)
                                 : "," + std::to_string(lLow) + "," + std::to_string(lHigh);
            }
            strWant += "]";
        }
        std::string s;
        // The second bucket is still open, as no later row finished it, so it has to be asked for.
        r.Take(s, 0, true);
        EXPECT_EQ(s, strWant) << nColumns << " columns";
    }
}

// The stream's socket is the one connection with the request's two ends;
// when two connections share them (a client that connected from one port
// to two addresses of this machine) it is none, never a guess: the scan
// loop would write the frames into the wrong connection.
TEST(ConnectionSocket, OnlyTheOneConnectionWithTheRequestsEnds)
{
    const auto Addr = [](const char* szIp, uint16_t usPort) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(usPort);
        inet_pton(AF_INET, szIp, &a.sin_addr);
        return a;
    };
    // Tells which port the system chose after a bind to port 0.
    const auto PortOf = [](int h) {
        sockaddr_in a{};
        socklen_t n = sizeof a;
        getsockname(h, reinterpret_cast<sockaddr*>(&a), &n);
        return ntohs(a.sin_port);
    };
    const auto Listen = [&](const char* szIp, uint16_t usPort) {
        const int h = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in a = Addr(szIp, usPort);
        EXPECT_EQ(bind(h, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0) << szIp;
        EXPECT_EQ(listen(h, 4), 0);
        return h;
    };
    // From one client port to each listener given; the accepted ends.
    const auto Connect = [&](const std::vector<int>& vListeners, std::vector<int>& vOpen) {
        uint16_t usFrom = 0;
        std::vector<int> vAccepted;
        for (const int hListen : vListeners) {
            const int h = socket(AF_INET, SOCK_STREAM, 0);
            const int nOn = 1;
            // Needed before bind on every client socket: without it the second one couldn't take
            // the address and port the first one holds.
            setsockopt(h, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);
            const sockaddr_in from = Addr("127.0.0.1", usFrom);
            EXPECT_EQ(bind(h, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
            usFrom = PortOf(h);
            sockaddr_in to{};
            socklen_t n = sizeof to;
            getsockname(hListen, reinterpret_cast<sockaddr*>(&to), &n);
            EXPECT_EQ(connect(h, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
            // The connection is already set up when connect returns, so it is waiting here to be
            // accepted. One accept for each connect keeps the results in the order of the
            // listeners.
            vAccepted.push_back(accept(hListen, nullptr, nullptr));
            vOpen.push_back(h);
            vOpen.push_back(vAccepted.back());
        }
        return std::make_pair(usFrom, vAccepted);
    };
    const int hOne = Listen("127.0.0.1", 0);
    const uint16_t usPort = PortOf(hOne);
    // The same port number on another loopback address, so the two listeners differ only in the
    // address, which the lookup isn't given.
    const int hTwo = Listen("127.0.0.2", usPort);
    std::vector<int> vOpen{hOne, hTwo};
    const auto [usAlone, vAlone] = Connect({hOne}, vOpen);
    const auto [usShared, vShared] = Connect({hOne, hTwo}, vOpen);
    const struct {
        const char* szWhat;
        uint16_t usPeer;
        int nFound;
    } CASES[] = {
        {"one connection", usAlone, vAlone[0]},
        {"two connections with the same ends", usShared, -1},
        {"no connection", static_cast<uint16_t>(usShared + 1 == usAlone ? usShared + 2 : usShared + 1), -1},
    };
    for (const auto& c : CASES) EXPECT_EQ(cli::ConnectionSocket("127.0.0.1", c.usPeer, usPort), c.nFound) << c.szWhat;
    // Closed only after the lookups, which can find a connection only while its socket is open.
    for (const int h : vOpen) close(h);
}

// A reader still taking an earlier frame when the last one comes (the
// boards ended) skips it while the run goes on, but gets it at the end:
// the page learns that the run is over.
TEST(LiveStream, TheLastFrameReachesAReaderThatWasBehind)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // 8 << 20 is 8 MiB. Part of it stays unsent, which puts the reader behind.
    const auto pBig = std::make_shared<const std::string>(std::string(8 << 20, 'a'));   // more than the socket holds
    const auto pMiddle = std::make_shared<const std::string>("data: middle\n\n");
    const auto pLast = std::make_shared<const std::string>("data: ended\n\n");
    cli::CLiveStream stream(fds[0]);
    const auto now = cli::CLiveStream::Clock::now();
    // Nobody reads from the other end yet, so Offer has to return with the frame partly sent and
    // not wait for room. True means the stream goes on, not that the frame has arrived.
    ASSERT_TRUE(stream.Offer(pBig, now));
    ASSERT_TRUE(stream.Pending());
    EXPECT_TRUE(stream.Offer(pMiddle, now));   // skipped: the big one is still under way
    // Offered while the big frame is still pending, so it can't be sent now. It is the latest one
    // offered, and Finish has to deliver it.
    EXPECT_TRUE(stream.Offer(pLast, now));
    std::string strGot;
    // Started only after all three offers, so the reader is certain to be behind when they are
    // made. It reads until the end of the stream and is the sole user of strGot until the join.
    std::thread reader([&] {
        char buf[65536];
        for (ssize_t n; (n = read(fds[1], buf, sizeof buf)) > 0;) strGot.append(buf, static_cast<std::size_t>(n));
    });
    // Sends the rest of the big frame and then the last one. The deadline keeps a reader that
    // takes nothing from holding up the end of the run.
    EXPECT_TRUE(stream.Finish(cli::CLiveStream::Clock::now() + std::chrono::seconds(20)));
    // Gives the reader its end of stream. Without it the read would wait for more and the join
    // below would never return.
    shutdown(fds[0], SHUT_WR);
    reader.join();
    close(fds[0]);
    close(fds[1]);
    // The total leaves no room for the middle frame: it was replaced by the later one, not queued
    // behind it.
    EXPECT_EQ(strGot.size(), pBig->size() + pLast->size());
    EXPECT_EQ(strGot.substr(0, pBig->size()), *pBig);   // whole events only
    EXPECT_EQ(strGot.substr(pBig->size()), *pLast);
}

TEST(ServiceStatus, ReadyAndStatusLine)
{
    using E = cli::EBoardPhase;
    // Only a board still starting holds readiness back. One that is lost or has ended did get past
    // its start, and a run without boards has nothing to wait for.
    EXPECT_FALSE(cli::RunReady({E::Scanning, E::Starting}));
    EXPECT_TRUE(cli::RunReady({E::Scanning, E::Lost, E::Ended}));
    EXPECT_TRUE(cli::RunReady({}));
    // The arguments after the phases are rows, reconnects and seconds lost. Parts that are zero
    // are left out, so this line speaks of neither reconnects nor lost seconds.
    EXPECT_EQ(cli::ServiceStatusLine({E::Scanning, E::Scanning, E::Lost}, 1200, 0, 0.0),
              "2 of 3 boards scanning, 1200 rows, 1 lost");
    // The plural follows the number of boards in the run, so this says "1 of 1 board" and the next
    // case "1 of 2 boards". Seconds have one decimal: 3.25 lies exactly halfway and comes out as
    // 3.2.
    EXPECT_EQ(cli::ServiceStatusLine({E::Scanning}, 5, 2, 3.25), "1 of 1 board scanning, 5 rows, 2 reconnects, 3.2 s lost");
    EXPECT_EQ(cli::ServiceStatusLine({E::Ended, E::Scanning}, 7, 1, 1.0),
              "1 of 2 boards scanning, 7 rows, 1 ended, 1 reconnect, 1.0 s lost");
}

}  // namespace
