// `ravix scan` run as a service: its options from a file, its news to a
// supervisor, its state over HTTP, all against simulated boards.
#include "HttpClient.h"
#include "ProcessFixture.h"

#include <sys/un.h>

#include <thread>

namespace {

using clitest::CCliTest;
using clitest::Fields;
using clitest::Lines;
using clitest::ReadFile;
using clitest::WaitFor;

void WriteText(const std::string& strPath, const std::string& strText)
{
    // The stream is a temporary, so it is flushed and closed when this statement ends and the tool
    // started next reads a complete file. An existing file is replaced, which lets the loop over
    // the bad configurations write the same name again.
    std::ofstream(strPath, std::ios::binary) << strText;
}

// The rows without this machine's time, which differs from run to run.
std::vector<std::string> RowsWithoutTime(const std::string& strCsv)
{
    // The header passes through the same steps as the rows, so its third name goes too. Each kept
    // field gets a comma after it: "B,1,T,0.5" becomes "B,1,0.5,".
    std::vector<std::string> v;
    for (const std::string& s : Lines(strCsv)) {
        std::vector<std::string> f = Fields(s, ',');
        // A line of two fields or fewer has no time column and keeps all it has.
        if (f.size() > 2) f.erase(f.begin() + 2);
        std::string strRow;
        for (const std::string& x : f) strRow += x + ",";
        v.push_back(strRow);
    }
    return v;
}

class CliConfig : public CCliTest {};

// Runs one scan from arguments and once more from a file with the same settings, then compares the
// two outputs board by board. A third run mixes both sources to see which one wins.
TEST_F(CliConfig, FileEqualsTheCommandLine)
{
    const std::vector<int> vPorts = StartSim({"--signal", "0=ramp=100,step=7", "--signal", "1=dc=1.5"}, 2);
    ASSERT_EQ(vPorts.size(), 2u);
    const std::string strA = Board(vPorts[0]), strB = Board(vPorts[1]);
    // The {addr} in the output name gives each board its own file, found again below under the
    // board's address.
    const clitest::SResult cmd = Run({"scan", strA, strB, "--rate", "1000", "--multi", "2", "--scans", "40", "--avg", "2",
                                      "-o", Path("cmd-{addr}.csv")});
    ASSERT_EQ(cmd.nStatus, 0) << cmd.strErr;
    // The boards' addresses are known only once the simulators run, so the file is put together
    // here from the same strings the command line got.
    WriteText(Path("rack.toml"), "# two boards\nboards = [\"" + strA + "\", \"" + strB +
                                     "\"]\nrate = 1000\nmulti = 2\nscans = 40\navg = 2\noutput = [\"" +
                                     Path("file-{addr}.csv") + "\"]\n");
    const clitest::SResult file = Run({"scan", "--config", Path("rack.toml")});
    ASSERT_EQ(file.nStatus, 0) << file.strErr;
    for (const std::string& b : {strA, strB}) {
        const std::vector<std::string> vCmd = RowsWithoutTime(ReadFile(Path("cmd-" + b + ".csv")));
        // The header and 40 scans make at least 41 lines. Without this check two empty or missing
        // outputs would compare as equal and the test would pass on nothing.
        EXPECT_GT(vCmd.size(), 40u);
        EXPECT_EQ(RowsWithoutTime(ReadFile(Path("file-" + b + ".csv"))), vCmd) << b;
    }
    // The command line overrides the file: its boards, its scan count.
    const clitest::SResult over = Run({"scan", "--config", Path("rack.toml"), strA, "--scans", "5", "-o", Path("o.csv")});
    ASSERT_EQ(over.nStatus, 0) << over.strErr;
    // One header and five rows of the single board make 6 lines. Had the file's count of 40 held,
    // or its second board been scanned into this output as well, there would be more.
    EXPECT_EQ(Lines(ReadFile(Path("o.csv"))).size(), 6u) << ReadFile(Path("o.csv"));
}

TEST_F(CliConfig, BadFilesRefusedWithFileLineAndKey)
{
    const struct {
        const char* szText;
        const char* szWant;
    } CASES[] = {
        {"rate = 100\nchan = 0\nscan = 5\n", "bad.toml:3: key 'scan': ravix scan has no option --scan"},
        {"rate = \"fast\"\nchan = 0\n", "bad.toml:1: key 'rate': --rate must be a number"},
        {"rate = 100\n\nchan = 9\nscans = 5\n", "bad.toml:3: key 'chan':"},
        {"rate = 100\nchan = 0\nscans = 5\nreconnect = \"yes\"\n", "bad.toml:4: key 'reconnect': takes true or false"},
        {"rate = 100\nchan = 0\nscans = 5\nformat = \"xml\"\n", "bad.toml:4: key 'format':"},
    };
    for (const auto& c : CASES) {
        WriteText(Path("bad.toml"), c.szText);
        // No simulator is started for this test. The status 2 and the message must come from the
        // check of the file, not from a failed connection.
        const clitest::SResult r = Run({"scan", "127.0.0.1:1", "--config", Path("bad.toml")});
        EXPECT_EQ(r.nStatus, 2) << c.szText << r.strErr;
        EXPECT_NE(r.strErr.find(c.szWant), std::string::npos) << c.szText << " gave: " << r.strErr;
    }
}

// The port the tool's HTTP side took, from its start message; 0 when none.
int HttpPortOf(clitest::CChild& tool)
{
    // The tests pass --http 0 and so don't know the port beforehand; the tool's error output is
    // the place to learn it.
    int nPort = 0;
    WaitFor([&] {
        const std::string s = tool.Err();
        const std::size_t n = s.find("metrics at http://127.0.0.1:");
        // The offset 28 is the length of the text searched for, so the conversion starts at the
        // first digit of the port. It stops at the first character that is no digit, and gives 0
        // while none has arrived yet.
        if (n != std::string::npos) nPort = std::atoi(s.c_str() + n + 28);
        // A tool that has already exited will print no port. Wait(0) is negative while it runs, so
        // any status from 0 up ends the waiting early and the caller gets 0.
        return nPort > 0 || tool.Wait(0) >= 0;
    }, 10000);
    return nPort;
}

// A datagram socket named in NOTIFY_SOCKET for the tool's children.
class CNotifySocket {
public:
    // Binds at once, so the object must exist before the tool is started: a sender finds the
    // socket by its path.
    explicit CNotifySocket(const std::string& strPath) : m_strPath(strPath)
    {
        // Datagrams keep their borders, so one recv gives one message. Close-on-exec keeps the
        // descriptor out of the programs the test starts.
        m_h = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // Writes at most the size of sun_path, ending zero included, so a path too long for the
        // field would be cut short.
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", strPath.c_str());
        EXPECT_EQ(bind(m_h, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << strPath;
    }
    ~CNotifySocket()
    {
        close(m_h);
        // Closing a bound socket leaves its name in the file system; it has to be removed
        // separately.
        unlink(m_strPath.c_str());
    }
    // The next message, or "" after nTimeoutMs.
    std::string Next(int nTimeoutMs)
    {
        // Both a timeout (0) and an error (-1) of poll come back as "". Callers use that as the
        // end of their loops, so an empty datagram would end them too.
        pollfd p{m_h, POLLIN, 0};
        if (poll(&p, 1, nTimeoutMs) <= 0) return "";
        char a[4096];
        const ssize_t n = recv(m_h, a, sizeof a, 0);
        return n > 0 ? std::string(a, static_cast<std::size_t>(n)) : "";
    }

private:
    std::string m_strPath;
    int m_h = -1;
};

class CliNotify : public CCliTest {};

TEST_F(CliNotify, ReadyStatusWatchdogStoppingInOrder)
{
    const std::vector<int> vPorts = StartSim({}, 2);
    ASSERT_EQ(vPorts.size(), 2u);
    CNotifySocket sock(Path("notify"));
    // The child takes its environment when it starts, so both variables are set before Start and
    // removed right after it. Later children of this test process then don't inherit them.
    setenv("NOTIFY_SOCKET", Path("notify").c_str(), 1);
    // In microseconds: 300000 is 0.3 s, so the two WATCHDOG messages awaited below come well
    // within the limit of Until.
    setenv("WATCHDOG_USEC", "300000", 1);
    // The second board's link is refused: with --reconnect the run is ready
    // once the first scans, the second having given up.
    std::unique_ptr<clitest::CChild> tool =
        Start({"scan", Board(vPorts[0]), Board(vPorts[1]), "127.0.0.1:1", "--rate", "100", "--chan", "0",
               "--duration", "60", "--reconnect", "--format", "none"});
    unsetenv("NOTIFY_SOCKET");
    unsetenv("WATCHDOG_USEC");
    std::vector<std::string> vGot;
    // Takes messages off the socket until one contains the text, and keeps them all in vGot. A
    // message taken is not looked at again, so successive calls prove the order. The 10 s apply to
    // each message, not to the whole search.
    auto Until = [&](const std::string& strWhat) {
        for (std::string s; !(s = sock.Next(10000)).empty();) {
            vGot.push_back(s);
            if (s.find(strWhat) != std::string::npos) return true;
        }
        return false;
    };
    ASSERT_TRUE(Until("READY=1")) << tool->Err();
    // One message so far means that READY itself was the first. Until has returned true, so vGot
    // holds at least that one and front() is valid.
    EXPECT_EQ(vGot.size(), 1u) << "before READY: " << vGot.front();
    ASSERT_TRUE(Until("STATUS=")) << tool->Err();
    // Until stops at the message that matched, so back() is the status just found. Two boards scan
    // and the refused third is the one counted as ended.
    EXPECT_NE(vGot.back().find("STATUS=2 of 3 boards scanning, "), std::string::npos) << vGot.back();
    EXPECT_NE(vGot.back().find("1 ended"), std::string::npos) << vGot.back();
    ASSERT_TRUE(Until("WATCHDOG=1")) << tool->Err();
    ASSERT_TRUE(Until("WATCHDOG=1")) << tool->Err();   // again, while it runs
    tool->Signal(SIGTERM);
    ASSERT_TRUE(Until("STOPPING=1")) << tool->Err();
    // A run stopped by a signal ends with status 130, for SIGTERM here as for SIGINT in the stream
    // test.
    EXPECT_EQ(tool->Wait(20000), 130) << tool->Err();
    // Empties the socket until nothing has come for 200 ms. Other messages may follow STOPPING,
    // but no further sign of life.
    for (std::string s; !(s = sock.Next(200)).empty();)
        EXPECT_EQ(s.find("WATCHDOG"), std::string::npos) << "after STOPPING: " << s;
}

class CliHttp : public CCliTest {};

TEST_F(CliHttp, AddressesBeyondLoopbackNeedAToken)
{
    // Three characters are under the limit of 16, while the other token has exactly 16. The
    // newline at the end is not part of the token.
    WriteText(Path("short"), "abc\n");
    WriteText(Path("good"), "0123456789abcdef\n");
    // The cases cover both wildcard and specific outside addresses, then a token file that is too
    // short, absent or a directory, a token file without --http, and a host name in place of an
    // address.
    const struct {
        std::vector<std::string> vArgs;
        const char* szWant;
    } CASES[] = {
        {{"--http", "0.0.0.0:0"}, "can be reached from other machines: give --http-token-file"},
        {{"--http", "10.1.2.3:9100"}, "can be reached from other machines"},
        {{"--http", "0.0.0.0:0", "--http-token-file", Path("short")}, "at least 16 characters"},
        {{"--http", "0.0.0.0:0", "--http-token-file", Path("absent")}, "cannot read"},
        {{"--http", "0.0.0.0:0", "--http-token-file", m_strDir}, "cannot read"},
        {{"--http-token-file", Path("good")}, "--http"},
        {{"--http", "host:80"}, "not a dotted IPv4 address"},
    };
    for (const auto& c : CASES) {
        // The scan options are complete, so what the tool objects to is the HTTP part appended to
        // them.
        std::vector<std::string> v{"scan", "127.0.0.1:1", "--rate", "100", "--chan", "0", "--scans", "5"};
        v.insert(v.end(), c.vArgs.begin(), c.vArgs.end());
        const clitest::SResult r = Run(v);
        EXPECT_EQ(r.nStatus, 2) << c.szWant << r.strErr;
        EXPECT_NE(r.strErr.find(c.szWant), std::string::npos) << r.strErr;
    }
}

TEST_F(CliHttp, MalformedRequestsAnsweredAndNoRowLost)
{
    const std::vector<int> vPorts = StartSim({"--signal", "0=ramp=0,step=1"});
    ASSERT_EQ(vPorts.size(), 1u);
    const std::string strToken = "tok-0123456789abcdef";
    WriteText(Path("token"), strToken + "\n");
    // At 1000 scans a second this is a run of about 4 s, during which the requests below compete
    // with the writing of rows.
    constexpr int SCANS = 4000;
    std::unique_ptr<clitest::CChild> tool =
        Start({"scan", Board(vPorts[0]), "--rate", "1000", "--chan", "0", "--scans", std::to_string(SCANS), "-o",
               Path("rows.csv"), "--http", "0", "--http-token-file", Path("token")});
    const int nPort = HttpPortOf(*tool);
    ASSERT_GT(nPort, 0) << tool->Err();
    // Requests left half-sent hold their connections while the rest go on.
    std::vector<int> vHeld;
    for (int i = 0; i < 8; ++i) {
        const int h = clitest::HttpConnect(nPort);
        ASSERT_GE(h, 0);
        // Ends in the middle of a header name, so the server can't yet tell what is asked and has
        // to wait for more.
        const std::string strHalf = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthor";
        // With MSG_NOSIGNAL a connection the server has closed makes send fail; otherwise SIGPIPE
        // would end the whole test program.
        EXPECT_GT(send(h, strHalf.data(), strHalf.size(), MSG_NOSIGNAL), 0);
        vHeld.push_back(h);
    }
    const std::string AUTH = "Authorization: Bearer " + strToken + "\r\n";
    std::string strManyHeaders;
    for (int i = 0; i < 100; ++i) strManyHeaders += "X-" + std::to_string(i) + ": y\r\n";
    // The status 0 stands for a connection closed without an answer. The pairs to keep apart are
    // 401 for a missing or wrong token, 404 for an unknown path asked with a valid one, and 400
    // for a request refused for its form, with or without a token.
    const struct {
        std::string strRequest;
        int nStatus;
    } CASES[] = {
        {"GET /metrics HTTP/1.1\r\n" + AUTH + "\r\n", 200},
        {"GET /api/boards HTTP/1.1\r\n" + AUTH + "\r\n", 200},
        {"GET / HTTP/1.1\r\n\r\n", 200},   // the page loads, then asks for the token
        {"GET /metrics HTTP/1.1\r\n\r\n", 401},
        {"GET /api/boards HTTP/1.1\r\nAuthorization: Bearer " + strToken + "x\r\n\r\n", 401},
        {"GET /api/stream HTTP/1.1\r\nAuthorization: Basic " + strToken + "\r\n\r\n", 401},
        {"POST /metrics HTTP/1.1\r\n" + AUTH + "Content-Length: 5\r\n\r\nhello", 405},
        {"DELETE /api/boards HTTP/1.1\r\n" + AUTH + "\r\n", 405},
        {"BREW /metrics HTTP/1.1\r\n\r\n", 400},
        {"GET /../../etc/passwd HTTP/1.1\r\n\r\n", 400},
        {"GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n\r\n", 400},
        {"GET /dashboard.js/../../../etc/passwd HTTP/1.1\r\n\r\n", 400},
        {"GET /etc/passwd HTTP/1.1\r\n" + AUTH + "\r\n", 404},
        {"GET /index.html%00.js HTTP/1.1\r\n\r\n", 404},
        // A request for another host: civetweb closes it unanswered.
        {"GET http://elsewhere/metrics HTTP/1.1\r\n" + AUTH + "\r\n", 0},
        {"GET /metrics HTTP/1.1\r\nX: " + std::string(40000, 'a') + "\r\n\r\n", 400},
        {"GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n", 400},
        {"GET /metrics HTTP/1.1\r\n" + strManyHeaders + "\r\n", 400},
        {"GET /metrics HTTP/1.1\r\n" + AUTH + "Content-Length: 3\r\n\r\nabc", 400},
        {"GET /metrics HTTP/1.1\r\n" + AUTH + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 400},
        {"garbage\r\n\r\n", 400},
        {"\r\n\r\n", 400},
        {"GET /metrics\r\n\r\n", 400},
        {"GET /metrics HTTP/9.9\r\n\r\n", 505},
    };
    // The list is run three times so that its good requests also come after the malformed ones: a
    // server harmed by one of those would fail the 200 cases of the next round.
    for (int nRound = 0; nRound < 3; ++nRound)
        for (const auto& c : CASES)
            EXPECT_EQ(clitest::HttpStatus(clitest::HttpExchange(nPort, c.strRequest)), c.nStatus)
                << c.strRequest.substr(0, 80);
    // The answers that carry data hold it.
    const std::string strMetrics = clitest::HttpBody(clitest::HttpGet(nPort, "/metrics", strToken));
    EXPECT_NE(strMetrics.find("ravix_scans_total{board=\"" + Board(vPorts[0]) + "\"}"), std::string::npos)
        << strMetrics;
    EXPECT_EQ(tool->Wait(60000), 0) << tool->Err();
    // The half-sent connections stay open on this side until the tool has exited, so its status 0
    // above shows that they did not keep it from ending.
    for (int h : vHeld) close(h);
    const std::vector<std::string> vRows = Lines(ReadFile(Path("rows.csv")));
    ASSERT_EQ(vRows.size(), SCANS + 1u);   // the header and the rows
    // Index 0 is the header, so row i must carry scan i in its second field. If scan 7 were lost,
    // vRows[7] would hold 8 and the test would stop there.
    for (int i = 1; i <= SCANS; ++i) ASSERT_EQ(Fields(vRows[i], ',')[1], std::to_string(i)) << vRows[i];
    // The token must not show up in what the tool prints, neither at its start nor for the refused
    // requests.
    EXPECT_EQ(tool->Err().find(strToken), std::string::npos);
}

// The times (ms since the epoch) of the frames in a live stream's reply,
// each with the times of its buckets.
std::vector<std::pair<long long, std::vector<long long>>> StreamFrames(const std::string& strReply)
{
    std::vector<std::pair<long long, std::vector<long long>>> v;
    for (std::size_t n = strReply.find("data: {\"t\":"); n != std::string::npos;
         n = strReply.find("data: {\"t\":", n + 1)) {
        // The 11 skips the searched text itself, up to the first digit of the time.
        const long long llT = std::atoll(strReply.c_str() + n + 11);
        std::vector<long long> vBuckets;
        std::size_t k = strReply.find("\"pts\":[", n);
        // An event of the stream ends with an empty line. The last one may be cut off when the
        // reading stops, and parsing ends there rather than take half a frame. A frame without its
        // own "pts" ends it too.
        const std::size_t nEnd = strReply.find("\n\n", n);
        if (k == std::string::npos || nEnd == std::string::npos || k > nEnd) break;
        // Walks a list such as [[-40,1],[-20,2]]. The first bucket starts with '[' and later ones
        // with ",[", hence the 1 or 2 characters skipped before the number. That number is
        // relative to the frame: at t = 5000 these give 4960 and 4980. Only the first "pts" list
        // of a frame is read, and the buckets must hold no inner brackets.
        for (k += 7; strReply[k] == '[' || (strReply[k] == ',' && strReply[k + 1] == '[');
             k = strReply.find(']', k) + 1)
            vBuckets.push_back(llT + std::atoll(strReply.c_str() + k + (strReply[k] == ',' ? 2 : 1)));
        v.emplace_back(llT, std::move(vBuckets));
    }
    return v;
}

long long WallMs()
{
    // The system clock, because the frame times count from the epoch as well; a steady clock could
    // not be compared with them.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// While no page watches, the tool builds no frames; a page that comes later
// gets only what the boards sent since, never what was kept from before; a
// page open at the end sees the boards end.
TEST_F(CliHttp, StreamsGetOnlyNewFramesAndTheLast)
{
    const std::vector<int> vPorts = StartSim({"--signal", "0=ramp=0,step=1"});
    ASSERT_EQ(vPorts.size(), 1u);
    std::unique_ptr<clitest::CChild> tool = Start(
        {"scan", Board(vPorts[0]), "--rate", "1000", "--chan", "0", "--duration", "30", "--format", "none", "--http", "0"});
    const int nPort = HttpPortOf(*tool);
    ASSERT_GT(nPort, 0) << tool->Err();
    const std::string STREAM = "GET /api/stream HTTP/1.1\r\n\r\n";
    // The first reader makes the tool build frames. Whatever it kept from this stream would show
    // up in the second one.
    const auto first = StreamFrames(clitest::HttpExchange(nPort, STREAM, 1000));
    ASSERT_FALSE(first.empty());
    // The pause sets old and new apart: anything left from the first stream is at least 800 ms
    // older than llOpened, far beyond the 300 ms allowed below.
    usleep(800000);
    const long long llOpened = WallMs();
    const auto later = StreamFrames(clitest::HttpExchange(nPort, STREAM, 1500));
    ASSERT_GE(later.size(), 3u);
    std::size_t nBuckets = 0;
    for (const auto& [llT, vBuckets] : later) {
        EXPECT_GE(llT, llOpened - 300);   // a frame kept from before is older than 800 ms
        // Rows still held from the first stream would be older than 800 ms.
        for (const long long llBucket : vBuckets) EXPECT_GE(llBucket, llOpened - 300) << llT;
        nBuckets += vBuckets.size();
    }
    // The stream was read for 1.5 s, so about 75 buckets are expected; 20 leaves room for a slow
    // machine. It also keeps the loop above from passing with no bucket checked.
    EXPECT_GT(nBuckets, 20u);   // about 50 a second
    // A page open at the end gets the last frame: the boards ended.
    std::thread stop([&] {
        // The signal has to come from a second thread, since this one is blocked reading the
        // stream. The 300 ms let the stream open first.
        usleep(300000);
        tool->Signal(SIGINT);
    });
    const std::string strEnd = clitest::HttpExchange(nPort, STREAM, 10000);
    // Joined before any ASSERT: one that failed would return from the test, and destroying a
    // thread not yet joined ends the program.
    stop.join();
    EXPECT_EQ(tool->Wait(10000), 130) << tool->Err();
    const std::size_t nLast = strEnd.rfind("data: ");
    ASSERT_NE(nLast, std::string::npos) << strEnd;
    // Searching from the last "data: " ties the ended state to the final frame and not to some
    // earlier one.
    EXPECT_NE(strEnd.find("\"state\":\"ended\"", nLast), std::string::npos) << strEnd.substr(nLast);
}

// A browser that stops reading loses only its own frames: every row still
// reaches its file, another page's frames keep their beat, and the stuck
// one is closed while the run goes on, once it has taken nothing for the
// limit.
TEST_F(CliHttp, StuckReaderHoldsUpNeitherTheRunNorOtherPages)
{
    constexpr int BOARDS = 16;   // frames that fill the stuck reader's socket in a few seconds
    // At 1000 scans a second the run takes 25 s. It must outlast the 17 s of reading and the up to
    // 3 s of draining below, or the check that it is still going would fail.
    constexpr int SCANS = 25000;
    const std::vector<int> vPorts = StartSim({"--signal", "0=dc=1,sine=2,hz=1"}, BOARDS);
    ASSERT_EQ(vPorts.size(), std::size_t(BOARDS));
    std::vector<std::string> vArgs{"scan"};
    for (const int nBoard : vPorts) vArgs.push_back(Board(nBoard));
    vArgs.insert(vArgs.end(), {"--rate", "1000", "--chan", "0", "--scans", std::to_string(SCANS), "-o",
                               Path("{addr}.csv"), "--http", "0"});
    std::unique_ptr<clitest::CChild> tool = Start(vArgs);
    const int nPort = HttpPortOf(*tool);
    ASSERT_GT(nPort, 0) << tool->Err();
    const std::string STREAM = "GET /api/stream HTTP/1.1\r\n\r\n";
    // The least receive buffer, and never a read.
    const int hStuck = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(hStuck, 0);
    const int nSmall = 4096;
    // Set before connect, because the receive window is agreed on from the buffer size when the
    // connection is made.
    setsockopt(hStuck, SOL_SOCKET, SO_RCVBUF, &nSmall, sizeof nSmall);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(nPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(hStuck, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The whole request must go out, or the server would wait for the rest of it and stream
    // nothing to this socket.
    ASSERT_EQ(send(hStuck, STREAM.data(), STREAM.size(), MSG_NOSIGNAL), ssize_t(STREAM.size()));
    // Long enough for the stuck socket to fill and be given up.
    const auto frames = StreamFrames(clitest::HttpExchange(nPort, STREAM, 17000));
    ASSERT_GT(frames.size(), 100u);
    long long llLongest = 0;
    // Compares the times written in the frames, so it measures the beat at which the tool made
    // them and not when they arrived.
    for (std::size_t i = 1; i < frames.size(); ++i)
        llLongest = std::max(llLongest, frames[i].first - frames[i - 1].first);
    EXPECT_LT(llLongest, 1000) << "a frame waited for the stuck reader";
    // What its socket held, then at once the end (a stream still open would
    // go on bringing frames), well before the run's own end.
    const auto tUntil = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    bool bEnd = false;
    // Reading starts only now, to empty what the socket holds. Both 0 (closed) and a negative
    // result (reset) count as the end. The 500 ms poll lets the time limit be looked at even when
    // nothing comes.
    while (!bEnd && std::chrono::steady_clock::now() < tUntil) {
        pollfd p{hStuck, POLLIN, 0};
        if (poll(&p, 1, 500) <= 0) continue;
        char a[65536];
        bEnd = recv(hStuck, a, sizeof a, 0) <= 0;
    }
    close(hStuck);
    EXPECT_TRUE(bEnd) << "the stuck reader was never closed";
    // Must stand before the long wait below: a negative result means the tool is still running, so
    // the stuck connection was closed by choice and not by the tool's exit.
    EXPECT_LT(tool->Wait(0), 0) << "the run ended before the stuck reader was given up";
    ASSERT_EQ(tool->Wait(60000), 0) << tool->Err();
    for (const int nBoard : vPorts)
        EXPECT_EQ(Lines(ReadFile(Path(Board(nBoard) + ".csv"))).size(), SCANS + 1u) << Board(nBoard);
}

// The value Prometheus gives for the series of the board in a query's
// answer ({"metric":{...,"board":"B",...},"value":[T,"V"]}); -1 for none.
double PromValue(const std::string& strAnswer, const std::string& strBoard)
{
    // In {"board":"B","job":"ravix"},"value":[17,"200"] the search goes from the board to the next
    // "value", then to the ,\" before the quoted number, and gives 200.
    const std::size_t n = strAnswer.find("\"board\":\"" + strBoard + "\"");
    if (n == std::string::npos) return -1.0;
    const std::size_t v = strAnswer.find("\"value\":[", n);
    // A missing "value" is carried on as npos, so the last line covers both failures with one
    // test.
    const std::size_t q = v == std::string::npos ? v : strAnswer.find(",\"", v);
    return q == std::string::npos ? -1.0 : std::atof(strAnswer.c_str() + q + 2);
}

std::string UrlEncoded(const std::string& s)
{
    std::string r;
    // As unsigned char, because isalnum is undefined for negative values and a negative one would
    // print as more than two hex digits.
    for (const unsigned char c : s) {
        if (std::isalnum(c) || c == '_') {
            r += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the ending zero. "[5s]" becomes
            // "%5B5s%5D".
            char sz[4];
            std::snprintf(sz, sizeof sz, "%%%02X", c);
            r += sz;
        }
    }
    return r;
}

class CliPrometheus : public CCliTest {
protected:
    void SetUp() override
    {
        CCliTest::SetUp();
#ifdef RAVIX_SANITIZED
        GTEST_SKIP() << "Prometheus scrapes the tool in the plain round only (a sanitized tool is too slow for its "
                        "one-second scrapes)";
#endif
        // A skip in SetUp keeps the test body from running, so the body can rely on the program
        // being there.
        if (access("/usr/bin/prometheus", X_OK) != 0) GTEST_SKIP() << "Debian's prometheus is not installed";
    }

    double Query(int nPort, const std::string& strQuery, const std::string& strBoard)
    {
        // Gives -1 while the board has no series yet. The counts and rates asked for are 0 or
        // more, so a wait for == 0.0 is not met by a missing answer.
        return PromValue(clitest::HttpBody(clitest::HttpGet(nPort, "/api/v1/query?query=" + UrlEncoded(strQuery))),
                         strBoard);
    }
};

TEST_F(CliPrometheus, ScrapesScansAtTheScanRateAndCountsAPulledLink)
{
    const std::vector<int> vSteady = StartSim({});
    // Started by a call of its own, so that this simulator can be killed as Sim(1) while the
    // steady board's runs on.
    const std::vector<int> vPulled = StartSim({});
    ASSERT_EQ(vSteady.size() + vPulled.size(), 2u);
    const std::string strSteady = Board(vSteady[0]), strPulled = Board(vPulled[0]);
    std::unique_ptr<clitest::CChild> tool = Start({"scan", strSteady, strPulled, "--rate", "200", "--chan", "0",
                                                   "--duration", "120", "--reconnect", "--format", "none", "--http", "0"});
    const int nToolPort = HttpPortOf(*tool);
    ASSERT_GT(nToolPort, 0) << tool->Err();
    const int nPromPort = clitest::FreeLoopbackPort();
    // The configuration needs the tool's port, so the tool is started first and Prometheus only
    // after this file is written.
    WriteText(Path("prometheus.yml"), "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                                      "scrape_configs:\n  - job_name: ravix\n    static_configs:\n"
                                      "      - targets: ['127.0.0.1:" + std::to_string(nToolPort) + "']\n");
    clitest::CChild prom("/usr/bin/prometheus",
                         {"--config.file=" + Path("prometheus.yml"), "--storage.tsdb.path=" + Path("tsdb"),
                          "--web.listen-address=127.0.0.1:" + std::to_string(nPromPort)},
                         Path("prometheus"));
    // Scraped a few times: the rate over the last 5 s is the board's scan rate.
    ASSERT_TRUE(WaitFor([&] { return Query(nPromPort, "count_over_time(ravix_scans_total[10s])", strSteady) >= 6; },
                        30000))
        << prom.Err();
    // At least six samples a second apart are stored by now, enough to fill the 5 s window of
    // rate(). That figure is worked out from scrapes and gets a margin of 30, the tool's own rate
    // one of 2.
    for (const std::string& b : {strSteady, strPulled}) {
        EXPECT_EQ(Query(nPromPort, "ravix_board_up", b), 1.0) << b;
        EXPECT_NEAR(Query(nPromPort, "ravix_scan_rate_hertz", b), 200.0, 2.0) << b;
        EXPECT_NEAR(Query(nPromPort, "rate(ravix_scans_total[5s])", b), 200.0, 30.0) << b;
    }
    // The pulled board: seen lost, then back with one reconnection.
    Sim(1).Signal(SIGKILL);
    // Waits until the killed simulator is gone, since a new one takes over its address below.
    Sim(1).Wait(5000);
    ASSERT_TRUE(WaitFor([&] { return Query(nPromPort, "ravix_board_up", strPulled) == 0.0; }, 15000)) << tool->Err();
    // Still 0 while the board is down: the counter goes up with a link regained, not with the loss
    // or with a failed try.
    EXPECT_EQ(Query(nPromPort, "ravix_reconnects_total", strPulled), 0.0);
    // Takes the same address, where the tool's repeated attempts will find it. Kept in m_vSims, it
    // lives on beyond this statement.
    m_vSims.push_back(std::make_unique<clitest::CChild>(VORLA_SIM_FILE, std::vector<std::string>{"--board", strPulled},
                                                        Path("sim-again")));
    ASSERT_TRUE(WaitFor([&] { return Query(nPromPort, "ravix_reconnects_total", strPulled) == 1.0; }, 30000))
        << tool->Err();
    // Waited for rather than checked at once, because each query shows the latest scrape and the
    // board may be reported up only in the next one.
    ASSERT_TRUE(WaitFor([&] { return Query(nPromPort, "ravix_board_up", strPulled) == 1.0; }, 10000));
    EXPECT_GT(Query(nPromPort, "ravix_seconds_lost_total", strPulled), 0.0);
    // The loss of one link must not be counted against the other board.
    EXPECT_EQ(Query(nPromPort, "ravix_reconnects_total", strSteady), 0.0);
    tool->Signal(SIGTERM);
    EXPECT_EQ(tool->Wait(20000), 130) << tool->Err();
    prom.Signal(SIGTERM);
    prom.Wait(20000);
}

}  // namespace
