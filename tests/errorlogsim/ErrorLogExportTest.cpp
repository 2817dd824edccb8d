// The error-log exports against the simulator's log memory: records, text,
// percentage, broken transfers and the commands that switch and clear the log.
#include "../driver/BoardFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using drvtest::CBoardTest;

constexpr uint8_t CMD_GET_LOGS = 0x94;

// Day and time are the same in every record, so expected texts can be written out whole: with
// bMonth 1 a line begins "01/02 03:04:05". Month, data word, code and text are what the tests
// vary.
sim::SLogRecord Record(uint8_t bCode, const std::string& strText, uint8_t bMonth = 1, uint16_t usData = 0)
{
    sim::SLogRecord r;
    r.bMonth = bMonth;
    r.bDay = 2;
    r.bHour = 3;
    r.bMinute = 4;
    r.bSecond = 5;
    r.usData = usData;
    r.bCode = bCode;
    r.strText = strText;
    return r;
}

// Frames are told apart by their first byte, the command. An empty frame is passed over before
// that byte is read.
std::size_t CountFrames(const sim::CSimBoard& board, uint8_t bCmd)
{
    std::size_t n = 0;
    for (const auto& f : board.Received())
        if (!f.vBytes.empty() && f.vBytes[0] == bCmd) ++n;
    return n;
}

class ErrorLogExport : public CBoardTest {
protected:
    // A connected board whose log holds only what the test puts there.
    SSCAN_OBJ* ConnectQuiet()
    {
        // The order matters: the log is off before the connect and emptied after it, so nothing
        // recorded up to then shifts the record numbers a test counts on. AddLogRecord still takes
        // records while the log is off.
        m_board.SetLogEnabled(false);
        SSCAN_OBJ* pObj = Connect(m_board);
        m_board.ClearLog();
        return pObj;
    }
    void AddRecords(const std::vector<sim::SLogRecord>& v)
    {
        // ASSERT_TRUE leaves only this helper, not the calling test, which runs on with a shorter
        // log after a refused record.
        for (const auto& r : v) ASSERT_TRUE(m_board.AddLogRecord(r));
    }
    // The whole text and the percentage, as an application asks for them.
    int LogText(SSCAN_OBJ* pObj, std::string* pstrText, uint8_t* pbPercent)
    {
        std::vector<char> vBuf(400000, 'x');
        // The export is told a size one less than the buffer, so this last zero stays and the
        // string built below ends even if the export wrote no terminator. The 'x' filling makes an
        // empty result proof that the export itself ended the text at the first byte.
        vBuf.back() = '\0';
        int32_t lSize = static_cast<int32_t>(vBuf.size() - 1);
        const int nResult = Pub_GetErrorLogsStr(pObj, vBuf.data(), &lSize, pbPercent);
        *pstrText = vBuf.data();
        return nResult;
    }

    sim::CSimBoard m_board;
};

// A suite name of its own lets a gtest filter leave out the tests that wait for a read timeout.
class ErrorLogExportSlow : public ErrorLogExport {};

TEST_F(ErrorLogExport, EmptyLogGivesNoRecordsEmptyTextAndNoPercentage)
{
    SSCAN_OBJ* pObj = ConnectQuiet();
    ERROR_RECORD records[2];
    // The start values here and below (99, "?", 77) differ from the expected ones, so the zeros
    // and the empty text must come from the exports.
    uint32_t ulCount = 99;
    EXPECT_EQ(Pub_GetErrorLogs(pObj, records, &ulCount), OK);
    EXPECT_EQ(ulCount, 0u);

    std::string strText = "?";
    uint8_t bPercent = 77;
    EXPECT_EQ(LogText(pObj, &strText, &bPercent), OK);
    EXPECT_EQ(strText, "");
    EXPECT_EQ(bPercent, 0);
    EXPECT_EQ(Pub_GetLastError(pObj), OK);
}

TEST_F(ErrorLogExport, RecordsAreDecodedAndRenderedWithoutRecordZero)
{
    SSCAN_OBJ* pObj = ConnectQuiet();
    const std::string strLong(255, 'L');
    // The three text lengths are an ordinary one, none at all, and 255, the largest a one-byte
    // length can state.
    AddRecords({Record(0xF1, "first", 11, 0x1234), Record(0xFA, "", 2, 0xFFFF), Record(0xFF, strLong, 12, 7)});

    ERROR_RECORD records[3];
    std::memset(records, 0, sizeof records);
    uint32_t ulCount = 0;
    ASSERT_EQ(Pub_GetErrorLogs(pObj, records, &ulCount), OK);
    ASSERT_EQ(ulCount, 3u);
    EXPECT_EQ(records[0].bMonth, 11);
    EXPECT_EQ(records[0].bDay, 2);
    EXPECT_EQ(records[0].bHour, 3);
    EXPECT_EQ(records[0].bMinute, 4);
    EXPECT_EQ(records[0].bSecond, 5);
    EXPECT_EQ(records[0].ulErrorData, 0x1234u);
    EXPECT_EQ(records[0].bErrorCode, 0xF1);
    EXPECT_EQ(records[0].bTextLen, 5);
    // Text is compared over the length the record states, so the check does not depend on a
    // terminator behind it.
    EXPECT_EQ(std::string(records[0].szText, 5), "first");
    EXPECT_EQ(records[1].ulErrorData, 0xFFFFu);
    EXPECT_EQ(records[1].bTextLen, 0);
    EXPECT_EQ(records[2].bTextLen, 255);
    EXPECT_EQ(std::string(records[2].szText, 255), strLong);

    std::string strText;
    uint8_t bPercent = 0;
    ASSERT_EQ(LogText(pObj, &strText, &bPercent), OK);
    // A record without text is one line; an unnamed code is its number.
    EXPECT_EQ(strText, "\n 02/02 03:04:05, 250\n"
                       "\n 12/02 03:04:05, CAUSE_OF_RESTARTS\n------- " + strLong + "\n");
    EXPECT_EQ(bPercent, 2);  // 10 + 265 bytes of records 1 and 2: 2.75 %
}

struct SPercentCase {
    std::vector<std::size_t> vTextLengths;
    uint8_t bPercent;
};

// A record takes 10 bytes plus its text, record 0 is left out, and the sum is given as whole
// percent of 10000 bytes, cut and not rounded. For lengths 5 and 10 only the second record counts:
// 10 + 10 = 20 bytes, 0.2 %, so 0. For three texts of 255 it is 2 * 265 = 530 bytes, 5.3 %, so 5.
// With 1000 empty records 999 count, and 99.9 % gives 99.
TEST_F(ErrorLogExport, PercentageCountsRecordsOneOnward)
{
    const SPercentCase cases[] = {
        {{5, 10}, 0},                            // 20 bytes: 0.2 %
        {{255}, 0},                              // record 0 alone is not counted
        {{255, 255, 255}, 5},                    // 530 of 795 bytes counted
        {std::vector<std::size_t>(1000, 0), 99}, // a full memory of 1000 records: 9990 bytes
    };
    SSCAN_OBJ* pObj = ConnectQuiet();
    for (const SPercentCase& c : cases) {
        m_board.ClearLog();
        for (std::size_t n : c.vTextLengths) ASSERT_TRUE(m_board.AddLogRecord(Record(0xFC, std::string(n, 't'))));
        std::string strText;
        uint8_t bPercent = 0xEE;
        EXPECT_EQ(LogText(pObj, &strText, &bPercent), OK) << c.vTextLengths.size();
        EXPECT_EQ(bPercent, c.bPercent) << c.vTextLengths.size();
    }
}

TEST_F(ErrorLogExport, SizeZeroAsksForTheLengthAndAShortBufferGetsACutText)
{
    SSCAN_OBJ* pObj = ConnectQuiet();
    AddRecords({Record(0xE0, "zero"), Record(0xE1, "one"), Record(0xE2, "")});
    // Record 0, "zero", must not show up here. The text is 80 characters long: 48 for the record
    // with "one" and 32 for the one without text.
    const std::string strFull = "\n 01/02 03:04:05, ERROR_CMD_TIMEOUT\n------- one\n\n 01/02 03:04:05, ADCHIP_FREEZE\n";

    struct SSizeCase {
        int32_t lSize;
        std::string strExpected;
    };
    const int32_t lFull = static_cast<int32_t>(strFull.size());
    // The size includes the terminator: 5 leaves room for 4 characters, 80 loses the final line
    // break, and 81 is the smallest that holds all 80 characters.
    const SSizeCase cases[] = {
        {1, ""},
        {5, strFull.substr(0, 4)},
        {lFull, strFull.substr(0, strFull.size() - 1)},
        {lFull + 1, strFull},
        {lFull + 50, strFull},
    };
    for (const SSizeCase& c : cases) {
        // Eight spare bytes follow the stated size; the first of them, at index lSize, must still
        // be '#' after the call.
        std::vector<char> vBuf(static_cast<std::size_t>(c.lSize) + 8, '#');
        int32_t lSize = c.lSize;
        uint8_t bPercent = 0xEE;
        EXPECT_EQ(Pub_GetErrorLogsStr(pObj, vBuf.data(), &lSize, &bPercent), OK) << c.lSize;
        EXPECT_EQ(std::string(vBuf.data()), c.strExpected) << c.lSize;
        EXPECT_EQ(vBuf[static_cast<std::size_t>(c.lSize)], '#') << "written past the size " << c.lSize;
        // The percentage is set even when the text is cut. Records 1 and 2 take 13 + 10 = 23
        // bytes, 0.23 %, which gives 0 in place of 0xEE.
        EXPECT_EQ(bPercent, 0) << c.lSize;
    }

    char szBuf[8] = "keepme";
    int32_t lSize = 0;
    uint8_t bPercent = 42;
    EXPECT_EQ(Pub_GetErrorLogsStr(pObj, szBuf, &lSize, &bPercent), OK);
    // The length comes back without the terminator, so a caller needs one byte more than this for
    // the whole text. Buffer and percentage stay as they were in this kind of call.
    EXPECT_EQ(lSize, lFull);
    EXPECT_STREQ(szBuf, "keepme");
    EXPECT_EQ(bPercent, 42);
}

TEST_F(ErrorLogExport, MissingOrNegativeArgumentsAreRefusedWithoutAsking)
{
    SSCAN_OBJ* pObj = ConnectQuiet();
    char szBuf[16];
    int32_t lSize = sizeof szBuf;
    int32_t lNegative = -1;
    uint8_t bPercent = 0;
    ERROR_RECORD records[1];
    uint32_t ulCount = 0;
    struct SArgCase {
        const char* pszName;
        int nResult;
    };
    // The calls run here, in the order of the rows, while the array is filled; the loop below only
    // compares their results.
    const SArgCase cases[] = {
        {"text, no buffer", Pub_GetErrorLogsStr(pObj, nullptr, &lSize, &bPercent)},
        {"text, no size", Pub_GetErrorLogsStr(pObj, szBuf, nullptr, &bPercent)},
        {"text, no percent", Pub_GetErrorLogsStr(pObj, szBuf, &lSize, nullptr)},
        {"text, negative size", Pub_GetErrorLogsStr(pObj, szBuf, &lNegative, &bPercent)},
        {"records, no array", Pub_GetErrorLogs(pObj, nullptr, &ulCount)},
        {"records, no count", Pub_GetErrorLogs(pObj, records, nullptr)},
    };
    for (const SArgCase& c : cases) EXPECT_EQ(c.nResult, INVALID_ARGUMENT) << c.pszName;
    EXPECT_EQ(lNegative, -1);
    // No log request reached the board, so the arguments are checked before anything is sent.
    EXPECT_EQ(CountFrames(m_board, CMD_GET_LOGS), 0u);
    // The refusals leave the board usable.
    EXPECT_EQ(Pub_GetErrorLogs(pObj, records, &ulCount), OK);
}

// The expected code is checked twice, as the return value of the export and as what
// Pub_GetLastError reports after it.
struct SBrokenCase {
    const char* pszName;
    sim::SLogFaults faults;
    int nResult;
};

// A broken transfer fails; what it left in the socket is discarded by the
// next command, and the log reads right again afterwards.
TEST_F(ErrorLogExport, BrokenTransferFailsAndTheNextCommandRecovers)
{
    sim::SLogFaults header;
    header.bBadHeaderChecksum = true;
    sim::SLogFaults first;
    first.lBadRecordChecksum = 0;
    sim::SLogFaults last;
    // Records are counted from 0, so 2 is the third and last one. By then two good records have
    // been received, and the export must still fail.
    last.lBadRecordChecksum = 2;
    sim::SLogFaults total;
    total.llAnnounceBytes = 10 + 5 + 10 + 3 + 10 + 1;  // one byte more than the records hold
    const SBrokenCase cases[] = {
        {"header checksum", header, CHKSUM_ERROR},
        {"first record checksum", first, CHKSUM_ERROR},
        {"last record checksum", last, CHKSUM_ERROR},
        {"total differs", total, FEWER_BYTES_RECVD},
    };
    SSCAN_OBJ* pObj = ConnectQuiet();
    AddRecords({Record(0xF4, "12345"), Record(0xF5, "abc"), Record(0xF6, "")});
    for (const SBrokenCase& c : cases) {
        m_board.SetLogFaults(c.faults);
        ERROR_RECORD records[3];
        uint32_t ulCount = 0;
        EXPECT_EQ(Pub_GetErrorLogs(pObj, records, &ulCount), c.nResult) << c.pszName;
        EXPECT_EQ(Pub_GetLastError(pObj), c.nResult) << c.pszName;
        // The board has to finish sending first. Bytes that arrived after the next command had
        // emptied the socket could be taken for its answer.
        ASSERT_TRUE(m_board.WaitForOutputSent(2000));
        m_board.SetLogFaults({});

        char szText[2048];
        EXPECT_EQ(Pub_GetSelfTestRst(pObj, szText), OK) << c.pszName;
        ASSERT_EQ(Pub_GetErrorLogs(pObj, records, &ulCount), OK) << c.pszName;
        EXPECT_EQ(ulCount, 3u) << c.pszName;
        EXPECT_EQ(records[1].bErrorCode, 0xF5) << c.pszName;
    }
}

TEST_F(ErrorLogExport, HeaderAnnouncingMoreThanAThousandRecordsIsRefused)
{
    SSCAN_OBJ* pObj = ConnectQuiet();
    AddRecords({Record(0xF7, "a"), Record(0xF8, "b")});
    sim::SLogFaults faults;
    // One above the limit of 1000, while the board really holds two records.
    faults.lAnnounceRecords = 1001;
    m_board.SetLogFaults(faults);

    std::vector<ERROR_RECORD> vRecords(4);
    // A known pattern in every byte lets memcmp show that a refused header leaves the caller's
    // array untouched; the count must keep its 12345 as well.
    std::memset(vRecords.data(), 0xA5, vRecords.size() * sizeof(ERROR_RECORD));
    const std::vector<ERROR_RECORD> vUntouched = vRecords;
    uint32_t ulCount = 12345;
    EXPECT_EQ(Pub_GetErrorLogs(pObj, vRecords.data(), &ulCount), CHKSUM_ERROR);
    EXPECT_EQ(ulCount, 12345u);
    EXPECT_EQ(std::memcmp(vRecords.data(), vUntouched.data(), vRecords.size() * sizeof(ERROR_RECORD)), 0);

    // The records that follow the header are discarded by the next command.
    char szText[2048];
    ASSERT_TRUE(m_board.WaitForOutputSent(2000));
    EXPECT_EQ(Pub_GetSelfTestRst(pObj, szText), OK);

    std::string strText = "?";
    uint8_t bPercent = 9;
    // The fault is still set, so the text export meets the same header. Unlike the record export
    // it does write to the buffer: the failure leaves an empty text.
    EXPECT_EQ(LogText(pObj, &strText, &bPercent), CHKSUM_ERROR);
    EXPECT_EQ(strText, "");

    ASSERT_TRUE(m_board.WaitForOutputSent(2000));
    m_board.SetLogFaults({});
    EXPECT_EQ(Pub_GetSelfTestRst(pObj, szText), OK);
    EXPECT_EQ(Pub_GetErrorLogs(pObj, vRecords.data(), &ulCount), OK);
    EXPECT_EQ(ulCount, 2u);
}

// Each waits out the 10-second read limit.
TEST_F(ErrorLogExportSlow, ShortTransferGives16AndTheNextCommandRecovers)
{
    SSCAN_OBJ* pObj = ConnectQuiet();
    AddRecords({Record(0xF4, "12345"), Record(0xF5, "abc")});
    for (int64_t llCut : {int64_t(3), int64_t(7 + 12)}) {  // within the header; within the first record's text
        sim::SLogFaults faults;
        faults.llCutAfterBytes = llCut;
        m_board.SetLogFaults(faults);
        ERROR_RECORD records[2];
        uint32_t ulCount = 0;
        EXPECT_EQ(Pub_GetErrorLogs(pObj, records, &ulCount), FEWER_BYTES_RECVD) << llCut;
        // The fault is taken away before the next command, which must then succeed despite the
        // partial answer before it.
        m_board.SetLogFaults({});
        double fRate = 100.0;
        EXPECT_EQ(Pub_SetRate(pObj, &fRate), OK) << llCut;
        EXPECT_EQ(Pub_GetErrorLogs(pObj, records, &ulCount), OK) << llCut;
        EXPECT_EQ(ulCount, 2u) << llCut;
    }
}

// One row per export. The state before the call is chosen so that a switch shows: "enable" starts
// with the log off, "disable" with it on. "reset" and "clear" send the same command, which empties
// the log and leaves it switched off as it was.
struct SCommandCase {
    const char* pszName;
    int (*pfnExport)(SSCAN_OBJ*);
    uint8_t bCmd;
    bool bLogEnabledBefore;
    bool bLogEmptied;
    bool bLogEnabledAfter;
};

TEST_F(ErrorLogExport, CommandsClearAndSwitchTheBoardLog)
{
    const SCommandCase cases[] = {
        {"reset", Pub_ResetErrorLogs, 0x95, false, true, false},
        {"clear", Pub_ClearLogs, 0x95, false, true, false},
        {"enable", Pub_EnableErrorLog, 0x96, false, false, true},
        {"disable", Pub_DisableErrorLog, 0x97, true, false, false},
    };
    SSCAN_OBJ* pObj = ConnectQuiet();
    for (const SCommandCase& c : cases) {
        m_board.SetLogEnabled(c.bLogEnabledBefore);
        m_board.ClearLog();
        AddRecords({Record(0xFD, "kept?")});
        // Earlier frames are forgotten first, otherwise the 0x95 sent by "reset" could pass for
        // the one expected from "clear".
        m_board.ClearReceived();
        EXPECT_EQ(c.pfnExport(pObj), OK) << c.pszName;
        ASSERT_TRUE(m_board.WaitForCommand(c.bCmd, 2000)) << c.pszName;
        // Without an echo, a later command shows the first one was taken.
        double fRate = 100.0;
        EXPECT_EQ(Pub_SetRate(pObj, &fRate), OK) << c.pszName;
        EXPECT_EQ(m_board.LogRecords().empty(), c.bLogEmptied) << c.pszName;
        EXPECT_EQ(m_board.LogEnabled(), c.bLogEnabledAfter) << c.pszName;
    }
}

}  // namespace
