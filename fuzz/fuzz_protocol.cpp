// The driver's real command code against a board that answers with the
// fuzz input: the board object is registered, its records lent, and each
// step runs one export (or one pass of a reading thread) over one end of a
// socketpair. A peer thread plays the board on the other end: it writes the
// step's reply once the driver's frame has arrived, then ends its side of
// the stream, so a short reply meets a closed link at once instead of the
// ten-second wait. A step without a fresh pipe goes on with what the last
// one left in the stream.
//
// Input: the debug level, then steps: an action byte (the low seven bits
// modulo 31 pick the action; bit 7 clear: a fresh pipe, its reply a 16-bit
// length and the bytes), then the action's own arguments in the order read
// below.
#include "FuzzInput.h"

#include "base/Trace.h"
#include "delivery/BoardDeliveries.h"
#include "errorlog/ErrorLogTransfer.h"
#include "interface/Registry.h"
#include "link/CRavixSocket.h"
#include "link/RateMath.h"
#include "link/ScanTime.h"
#include "ravix/ravix.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int MAX_STEPS = 48;
constexpr std::size_t MAX_REPLY = 16384;  // well inside a socketpair's buffer
constexpr uint32_t MAX_EX_SCANS = 64;
// Rates a record may hold without the channel settle wait (4000 / rate ms)
// costing any time.
constexpr double SAFE_RATES[] = {0.0, 1.0, 4500.0, 1.0e6};
constexpr uint8_t SCAN_TYPES[] = {SINGLE_CHANNEL_SCAN, MULTI_CHANNEL_SCAN, MULTI_CHANNEL_CALIB_SCAN,
                                  EXTENDED_SCAN, EXTENDED_CALIB_SCAN, STOP_SCAN};

// The board's end of the pipe. Serve() hands it the reply of one step; it
// writes the reply when the driver's first frame arrives or when the step is
// over without one, and then ends its side. Finish() waits for that, so
// every step sees the same bytes however the threads are scheduled.
class CBoardPeer {
public:
    CBoardPeer() : m_hWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_Thread([this] { Run(); }) {}

    void Serve(int hPeer, std::vector<uint8_t> reply)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_hPeer = hPeer;
        m_Reply = std::move(reply);
        m_bJob = true;
        m_Changed.notify_all();
    }

    void Finish()
    {
        const uint64_t ullOne = 1;
        FUZZ_CHECK(write(m_hWake, &ullOne, sizeof ullOne) == sizeof ullOne);
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Changed.wait(lock, [this] { return !m_bJob; });
        uint64_t ullCount;
        (void)!read(m_hWake, &ullCount, sizeof ullCount);
    }

private:
    void Run()
    {
        for (;;) {
            int hPeer;
            std::vector<uint8_t> reply;
            {
                std::unique_lock<std::mutex> lock(m_Lock);
                m_Changed.wait(lock, [this] { return m_bJob; });
                hPeer = m_hPeer;
                reply.swap(m_Reply);
            }
            pollfd fds[2] = {{hPeer, POLLIN, 0}, {m_hWake, POLLIN, 0}};
            while (poll(fds, 2, -1) < 0) {
            }
            if (!reply.empty()) (void)!send(hPeer, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            shutdown(hPeer, SHUT_WR);
            std::lock_guard<std::mutex> lock(m_Lock);
            m_bJob = false;
            m_Changed.notify_all();
        }
    }

    int m_hWake;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_bJob = false;
    int m_hPeer = -1;
    std::vector<uint8_t> m_Reply;
    std::thread m_Thread;
};

CBoardPeer& Peer()
{
    static CBoardPeer* pPeer = new CBoardPeer;  // lives as long as the process
    return *pPeer;
}

// One board under test: registered with its records, in the "Timer" mode
// whose reading the steps do themselves (no poll thread runs).
class CSession {
public:
    CSession()
    {
        std::memset(&m_obj, 0, sizeof m_obj);
        std::memset(&m_volts, 0, sizeof m_volts);
        FUZZ_CHECK(Pub_PtrTransfer(&m_volts, &m_obj));
        m_pBoard = BoardOf(&m_obj);
        FUZZ_CHECK(m_pBoard != nullptr);
        m_pBoard->m_bCallbackMode = false;
    }
    ~CSession()
    {
        Pub_Exit();  // closes the board's end
        if (m_hPeer >= 0) close(m_hPeer);
    }

    // A new pipe in place of the old one: the board's state stays as it
    // was, as if the same link went on.
    void NewPipe()
    {
        m_pBoard->m_Link.Close();
        if (m_hPeer >= 0) close(m_hPeer);
        m_hPeer = -1;
        int sv[2];
        FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0);
        const int nBuffer = 1 << 20;
        setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &nBuffer, sizeof nBuffer);
        FUZZ_CHECK(m_pBoard->m_Link.AttachConnectedSocket(sv[0]));
        m_hPeer = sv[1];
    }

    // The success steps of a connect: the firmware date from the self-test.
    void Connect()
    {
        CRavixSocket& b = *m_pBoard;
        b.m_Link.SetIP("10.0.0.7");
        b.m_Link.SetConnected("10.0.0.7");
        b.m_Link.ReadFirmwareDate();
        b.m_nState = IDLE;
        b.m_nLastError = OK;
    }

    SSCAN_OBJ m_obj;
    SSCAN_VOLTS_BUFF m_volts;
    CRavixSocket* m_pBoard = nullptr;
    int m_hPeer = -1;
    uint32_t m_ulScanPositions = 0;  // of the multi-channel scan last started, 0 for none
};

// Codes an export can return: the driver's, or a status byte of the board's.
void CheckResult(int nResult) { FUZZ_CHECK(nResult >= 0 && nResult <= 255); }

void CheckRecords(const SSCAN_OBJ& obj)
{
    FUZZ_CHECK(obj.ulRecvDataPoints <= MAX_DATA_POINTS);
    for (uint32_t i = 0; i < obj.ulRecvDataPoints; ++i)
        FUZZ_CHECK(obj.lRawCounts[i] >= 0 && obj.lRawCounts[i] <= 0xFFFFFF);
}

void CheckBoard(const CRavixSocket& b)
{
    const int32_t nState = b.m_nState;
    // No export leaves a command running behind it.
    FUZZ_CHECK(nState == IDLE || nState == SCANNING || nState == DISCONNECTED);
    FUZZ_CHECK(b.m_Scan.PacketReader().m_bPktLen <= PKT_BUFF_SIZE);
    FUZZ_CHECK(b.m_Scan.PointReader().bDataPointCnt <= POINT_BYTES);
    FUZZ_CHECK(b.m_Scan.Extended().m_bExTableLen <= MAX_EX_TABLE && b.m_Scan.Extended().m_ulExPointsPerScan <= MAX_EX_TABLE);
    FUZZ_CHECK(b.m_Scan.Ring().TotalDataPoints() < static_cast<uint32_t>(MAX_CIRC_BUFF_SIZE));
}

void RunStep(CSession& s, CFuzzInput& in)
{
    SSCAN_OBJ* pObj = &s.m_obj;
    CRavixSocket& b = *s.m_pBoard;
    const uint8_t bOp = in.U8();
    const uint8_t bAction = (bOp & 0x7F) % 31;
    const bool bFresh = (bOp & 0x80) == 0;
    // The raw receive and the reading threads ask for nothing: their bytes
    // are in the pipe before they look.
    const bool bListens = bAction == 25 || bAction == 26;
    if (bFresh) {
        s.NewPipe();
        std::vector<uint8_t> reply = in.Bytes(in.U16() % (MAX_REPLY + 1));
        if (bListens) {
            if (!reply.empty()) (void)!send(s.m_hPeer, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            shutdown(s.m_hPeer, SHUT_WR);
        } else {
            Peer().Serve(s.m_hPeer, std::move(reply));
        }
    }

    switch (bAction) {
    case 0:
        if (b.m_nState == DISCONNECTED) s.Connect();
        break;
    case 1: Pub_CloseConnection(pObj); break;
    case 2: CheckResult(Pub_GetLastError(pObj)); break;
    case 3: {
        double fRate = in.Double();
        const int nResult = Pub_SetRate(pObj, &fRate);
        CheckResult(nResult);
        if (nResult == OK) FUZZ_CHECK(std::isfinite(fRate) && fRate > 0.0 && fRate <= MAX_RATE * 1.01);
        break;
    }
    case 4: CheckResult(Pub_SetChan(pObj, in.U8())); break;
    case 5: CheckResult(Pub_SetDigOut(pObj, in.U8())); break;
    case 6: {
        const uint8_t bMask = in.U8();
        CheckResult(Pub_SetMaskedDigOut(pObj, bMask, in.U8()));
        break;
    }
    case 7: {
        double fVolts = 0;
        uint8_t bDigIn = 0;
        const int nResult = Pub_GetPolledConv(pObj, &fVolts, &bDigIn);
        CheckResult(nResult);
        if (nResult == OK) FUZZ_CHECK(std::isfinite(fVolts) && std::fabs(fVolts) <= 7.0001);
        break;
    }
    case 8:
    case 9: {
        double fVolts = 0;
        const int nResult = bAction == 8 ? Pub_OfsCal(pObj, &fVolts) : Pub_FsCal(pObj, &fVolts);
        CheckResult(nResult);
        if (nResult == OK) FUZZ_CHECK(std::isfinite(fVolts) && std::fabs(fVolts) <= 7.0001);
        break;
    }
    case 10: CheckResult(Pub_SetRTC(pObj)); break;
    case 11: {
        const uint32_t ulIP = in.U32(), ulMask = in.U32(), ulGateway = in.U32();
        CheckResult(Pub_SetNewIPAddr(pObj, ulIP, ulMask, ulGateway, in.U8()));
        break;
    }
    case 12:
    case 13: {
        // The caller's 2048 bytes, and not one more.
        std::unique_ptr<char[]> pText(new char[RECV_BUFF_SIZE]);
        const int nResult =
            bAction == 12 ? Pub_GetSelfTestRst(pObj, pText.get()) : Pub_GetSelfTestRst2(pObj, pText.get());
        CheckResult(nResult);
        if (nResult == OK) FUZZ_CHECK(strnlen(pText.get(), RECV_BUFF_SIZE) < static_cast<std::size_t>(RECV_BUFF_SIZE));
        break;
    }
    case 14: CheckResult(Pub_TestPins(pObj)); break;
    case 15: {
        int32_t lSeconds = 0;
        CheckResult(Pub_GetTimeDiff(pObj, &lSeconds));
        (void)Pub_IsFirmwareVersionGreaterThanEqualTo(pObj, in.I32(), in.I32(), in.I32());
        break;
    }
    case 16: {
        const uint8_t bType = in.U8();
        const uint8_t bChan = in.U8(), bAvg = in.U8();
        Pub_ResetScanDataObj(pObj, (bType & 0x80) ? bType : SCAN_TYPES[bType % 6], bChan, bAvg,
                             SAFE_RATES[in.U8() % 4]);
        s.m_ulScanPositions = 0;
        break;
    }
    case 17: {
        const uint8_t bType = in.U8(), bChan = in.U8(), bTrig = in.U8();
        const uint8_t bScanType = (bType & 0x80) ? bType : SCAN_TYPES[bType % 6];
        const int nResult = (bTrig & 0x80) ? Pub_TrigStartScan(pObj, bScanType, bChan, bTrig & 0x0F, bTrig & 0x10)
                                           : Pub_StartScan(pObj, bScanType, bChan);
        CheckResult(nResult);
        if (nResult == OK) FUZZ_CHECK(b.m_Scan.PacketSize() >= 1 && b.m_Scan.PacketSize() <= MAX_EX_TABLE);
        const bool bMulti = bScanType == MULTI_CHANNEL_SCAN || bScanType == MULTI_CHANNEL_CALIB_SCAN;
        if (nResult == OK) s.m_ulScanPositions = bMulti ? s.m_obj.bSelChanOrNumOfChan : 0;
        break;
    }
    case 18: {
        const int32_t l0 = in.I32() % 40, l1 = in.I32() % 40, l2 = in.I32() % 40, l3 = in.I32() % 40;
        const uint8_t bFlags = in.U8();
        const bool bStarted =
            (bFlags & 0x80) ? Pub_TrigExtendedScan(pObj, l0, l1, l2, l3, bFlags & 1, bFlags & 2, bFlags & 4,
                                                   bFlags & 8, bFlags & 0x07, bFlags & 0x40)
                            : Pub_ExtendedScan(pObj, l0, l1, l2, l3, bFlags & 1, bFlags & 2, bFlags & 4, bFlags & 8);
        if (bStarted)
            FUZZ_CHECK(b.m_Scan.Extended().m_ulExPointsPerScan >= 1 && b.m_Scan.Extended().m_ulExPointsPerScan <= b.m_Scan.Extended().m_bExTableLen);
        if (bStarted) s.m_ulScanPositions = 0;
        break;
    }
    case 19: CheckResult(Pub_EndScan(pObj)); break;
    case 20: {
        char szStart[SCAN_TIME_TEXT_SIZE], szStop[SCAN_TIME_TEXT_SIZE];
        double fSeconds = 0;
        const int nResult = Pub_GetScanTime(pObj, szStart, szStop, &fSeconds);
        CheckResult(nResult);
        if (nResult == OK) {
            FUZZ_CHECK(strnlen(szStart, sizeof szStart) < sizeof szStart);
            FUZZ_CHECK(strnlen(szStop, sizeof szStop) < sizeof szStop);
            FUZZ_CHECK(std::isfinite(fSeconds));
        }
        break;
    }
    case 21: {
        std::unique_ptr<ERROR_RECORD[]> pRecords(new ERROR_RECORD[MAX_ERROR_RECORDS]);
        uint32_t ulCount = 0;
        const int nResult = Pub_GetErrorLogs(pObj, pRecords.get(), &ulCount);
        CheckResult(nResult);
        FUZZ_CHECK(ulCount <= MAX_ERROR_RECORDS);
        if (nResult == OK)
            for (uint32_t i = 0; i < ulCount; ++i) FUZZ_CHECK(pRecords[i].szText[pRecords[i].bTextLen] == '\0');
        break;
    }
    case 22: {
        // The caller's buffer of the size it names; a text in it ends inside it.
        int32_t lSize = in.U16();
        const std::size_t nRoom = static_cast<std::size_t>(lSize);
        std::unique_ptr<char[]> pText(new char[nRoom ? nRoom : 1]);
        std::memset(pText.get(), 'x', nRoom ? nRoom : 1);
        uint8_t bPercent = 0;
        CheckResult(Pub_GetErrorLogsStr(pObj, pText.get(), &lSize, &bPercent));
        if (nRoom > 0 && strnlen(pText.get(), nRoom) == nRoom)
            for (std::size_t i = 0; i < nRoom; ++i) FUZZ_CHECK(pText[i] == 'x');  // untouched
        break;
    }
    case 23: {
        const uint8_t bWhich = in.U8() % 4;
        const int nResult = bWhich == 0   ? Pub_ResetErrorLogs(pObj)
                            : bWhich == 1 ? Pub_ClearLogs(pObj)
                            : bWhich == 2 ? Pub_EnableErrorLog(pObj)
                                          : Pub_DisableErrorLog(pObj);
        CheckResult(nResult);
        break;
    }
    case 24: {
        const uint8_t bCmd = in.U8();
        const std::vector<uint8_t> data = in.Piece();
        auto pData = Exact(data);
        CheckResult(Pub_SendCmd(pObj, bCmd, reinterpret_cast<const char*>(pData.get()),
                                static_cast<uint8_t>(data.size())));
        break;
    }
    case 25: {
        const int nLen = in.U16() % (RECV_BUFF_SIZE + 16);
        std::unique_ptr<char[]> pReply(new char[nLen > 0 ? nLen : 1]);
        CheckResult(Pub_RecvResponse(pObj, pReply.get(), nLen));
        break;
    }
    case 26: {
        // One pass of the poll thread, and one of the network event thread.
        FUZZ_CHECK(Deliveries(b).Polled().PollReadPacket() <= 2);
        bool bGone = false;
        FUZZ_CHECK(Deliveries(b).EventThread().EventReadPoints(in.Bool(), &bGone) <= 2);
        (void)Deliveries(b).EventThread().CheckStopToken();
        break;
    }
    case 27:
    case 30: {
        // A multi-channel delivery is whole scans, whatever packets the
        // board announced: a part scan would shift every later position
        // into the wrong row.
        const uint32_t ulKept = s.m_obj.ulRecvDataPoints;
        s.m_obj.ulRecvDataPoints = 0xFFFFFFFF;  // set by a delivery only
        uint32_t ulCount = in.U16();
        (void)(bAction == 27 ? Pub_ReadScanData(pObj, &ulCount) : Pub_GetScanData(pObj));
        if (s.m_obj.ulRecvDataPoints == 0xFFFFFFFF) {
            s.m_obj.ulRecvDataPoints = ulKept;
            break;
        }
        CheckRecords(s.m_obj);
        const uint32_t M = s.m_ulScanPositions;
        if (M != 0 && s.m_obj.bSelChanOrNumOfChan == M) FUZZ_CHECK(s.m_obj.ulRecvDataPoints % M == 0);
        break;
    }
    case 28: {
        const uint32_t W = in.U8() % MAX_EX_SCANS;
        const bool bCounts = in.Bool();
        const std::size_t nOut = static_cast<std::size_t>(W) * b.m_Scan.Extended().m_ulExPointsPerScan;
        std::unique_ptr<double[]> pfOut(new double[nOut ? nOut : 1]);
        std::unique_ptr<int32_t[]> plOut(new int32_t[nOut ? nOut : 1]);
        std::unique_ptr<uint8_t[]> pbDigIn(new uint8_t[nOut ? nOut : 1]);
        uint32_t ulRead = 0, ulHeld = 0;
        const bool bRead = bCounts ? Pub_ReadExScanDataInt(pObj, plOut.get(), pbDigIn.get(), W, &ulRead, &ulHeld)
                                   : Pub_ReadExScanDataDbl(pObj, pfOut.get(), pbDigIn.get(), W, &ulRead, &ulHeld);
        if (bRead) FUZZ_CHECK(ulRead <= W);
        double fMin, fMax, fEff;
        if (Pub_GetExMinMaxEffBits(pObj, &fMin, &fMax, &fEff)) FUZZ_CHECK(std::isfinite(fEff));
        break;
    }
    case 29: Pub_ResetMinMax(pObj); break;
    }
    if (bFresh && !bListens) Peer().Finish();
    CheckBoard(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, std::size_t nSize)
{
    CFuzzInput in(pData, nSize);
    g_nDebugLevel = in.U8() % 5;  // the level-guarded paths, without a trace file
    {
        auto pSession = std::make_unique<CSession>();
        for (int i = 0; i < MAX_STEPS && !in.Empty(); ++i) RunStep(*pSession, in);
    }
    g_nDebugLevel = 0;
    return 0;
}
