// ravix scan's files as a recorder restarted after a crash meets them:
// rotation that ends on no whole interval, existing files, names that are
// one file, FIFOs, folders and devices, a run identifier shared by every
// file, and a disk that fills before the files are closed.
#include "CsvRows.h"
#include "Hdf5Read.h"
#include "ProcessFixture.h"
#include "SmallDisk.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <map>
#include <set>
#include <sys/mount.h>

namespace clitest {
namespace {

// The number after "strKey": in the JSON summary, from strFrom on.
uint64_t JsonNumber(const std::string& strJson, const std::string& strKey, const std::string& strFrom = "")
{
    // A strFrom that isn't found passes npos on to the next line, so both a missing anchor and a
    // missing key end in the failure below. The search never falls back to the start of the text,
    // where it could pick up another board's number.
    const std::size_t nFrom = strFrom.empty() ? 0 : strJson.find(strFrom);
    const std::size_t n = nFrom == std::string::npos ? nFrom : strJson.find("\"" + strKey + "\": ", nFrom);
    if (n == std::string::npos) {
        ADD_FAILURE() << "no " << strKey << " after '" << strFrom << "' in " << strJson;
        // ADD_FAILURE has already marked the test as failed, so a caller that happens to expect 0
        // can't turn this into a pass. The test goes on and shows its other findings.
        return 0;
    }
    // The 4 covers the key's two quotes, the colon and the space: for "scans": 3500 the digits
    // start 5 + 4 = 9 characters after n. stoull stops at the first character that is no digit, so
    // the rest of the JSON may follow.
    return std::stoull(strJson.substr(n + strKey.size() + 4));
}

// Takes the text up to the next quote without undoing escapes, so it suits plain values such as an
// identifier. A missing key gives "" and no test failure, unlike JsonNumber; callers that need the
// key must check for an empty result.
std::string JsonText(const std::string& strJson, const std::string& strKey)
{
    const std::size_t n = strJson.find("\"" + strKey + "\": \"");
    if (n == std::string::npos) return "";
    // One more than in JsonNumber, for the quote that opens the value.
    const std::size_t nStart = n + strKey.size() + 5;
    return strJson.substr(nStart, strJson.find('"', nStart) - nStart);
}

// Each board's scan numbers over the files in order, and the rows of each file.
struct SRecorded {
    // Keyed by board. An HDF5 file adds an entry for each board asked for, even without rows; a
    // CSV file adds one only for boards that have a row in it.
    std::map<std::string, std::vector<uint64_t>> scansOf;
    // Runs parallel to the vFiles given to ReadFiles: index i is the row count of file i over all
    // its boards.
    std::vector<std::size_t> vRowsPerFile;
    // A set, so files that share one identifier leave a single element and a file that differs
    // shows up as a second. Only HDF5 files add to it.
    std::set<std::string> runIds;
};

// Scan numbers are appended file after file, so vFiles has to be in the order the run wrote them
// for FromOne and back() to mean anything. strDir is joined without a separator and must end in a
// slash.
SRecorded ReadFiles(const std::string& strDir, const std::vector<std::string>& vFiles,
                    const std::vector<std::string>& vBoards)
{
    SRecorded rec;
    for (const std::string& strName : vFiles) {
        std::size_t nRows = 0;
        // The size check comes first because size() - 3 would wrap for a shorter name, and compare
        // throws when its position is past the end.
        if (strName.size() > 3 && strName.compare(strName.size() - 3, 3, ".h5") == 0) {
            const CH5 f(strDir + strName);
            // EXPECT and not ASSERT: a fatal assertion can't be used in a function that returns a
            // value.
            EXPECT_TRUE(f.Open()) << strName;
            rec.runIds.insert(f.Text("/", "run_id"));
            for (const std::string& b : vBoards) {
                const std::vector<uint64_t> v = f.Scans(b);
                rec.scansOf[b].insert(rec.scansOf[b].end(), v.begin(), v.end());
                nRows += v.size();
            }
        } else {
            const SCsv csv = ParseCsv(ReadFile(strDir + strName));
            EXPECT_TRUE(csv.bComplete) << strName;
            // The first column holds the board and the second its scan number, so the rows of
            // several boards may be mixed in one file.
            for (const auto& row : csv.vRows) rec.scansOf[row[0]].push_back(std::stoull(row[1]));
            nRows = csv.vRows.size();
        }
        rec.vRowsPerFile.push_back(nRows);
    }
    return rec;
}

// True only for exactly 1, 2, 3 and so on without gap, repeat or change of order: {1, 2, 2} fails
// at index 2, where 3 is due. An empty list is false, so a file that lost all its rows can't pass
// as whole.
bool FromOne(const std::vector<uint64_t>& v)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != i + 1) return false;
    return !v.empty();
}

// The parameter is the file extension with its dot; it goes into the -o pattern and also selects
// the files to read back.
class CliRotationEndTest : public CCliTest, public ::testing::WithParamInterface<const char*> {};

// A run that ends between two rotations: every row received is in the
// files, no file is started for nothing, and --keep keeps files with rows.
TEST_P(CliRotationEndTest, LastRowsKeptNoFileWithoutRowsKeepHoldsTheNewest)
{
    const std::string strExt = GetParam();
    const std::vector<int> v = StartSim({}, 2);
    ASSERT_EQ(v.size(), 2u);
    const std::vector<std::string> vBoards{Board(v[0]), Board(v[1])};
    // Both passes use the same simulators but a folder of their own, so the files counted for
    // --keep aren't mixed with those of the first pass.
    for (const bool bKeep : {false, true}) {
        const std::string strDir = Path(bKeep ? "keep/" : "all/");
        mkdir(strDir.c_str(), 0755);
        // 3.5 seconds with a rotation each second gives the files 0-1, 1-2, 2-3 and 3-3.5, hence
        // four. The last holds half an interval, and its rows are the ones a careless end would
        // drop.
        std::vector<std::string> vArgs{"scan", vBoards[0], vBoards[1], "--rate", "1000", "--chan", "0",
                                       "--duration", "3.5", "-o", strDir + "m-{seq}" + strExt, "--rotate", "1s",
                                       "--summary", strDir + "m.json"};
        if (bKeep) vArgs.insert(vArgs.end(), {"--keep", "2"});
        const SResult r = Run(vArgs);
        ASSERT_EQ(r.nStatus, 0) << r.strErr;
        const std::string strJson = ReadFile(strDir + "m.json");
        const std::vector<std::string> vFiles = FilesIn(strDir, strExt);
        // Fatal because the loops below index the files. With --keep 2 only two of the four
        // remain.
        ASSERT_EQ(vFiles.size(), bKeep ? 2u : 4u) << strJson;
        const SRecorded rec = ReadFiles(strDir, vFiles, vBoards);
        for (std::size_t i = 0; i < vFiles.size(); ++i) EXPECT_GT(rec.vRowsPerFile[i], 0u) << vFiles[i];
        for (const std::string& b : vBoards) {
            // The search starts at this board's entry, since the same keys appear for both boards
            // and the first match would otherwise serve for both.
            const uint64_t ullScans = JsonNumber(strJson, "scans", "\"board\": \"" + b);
            // Holds with --keep too: rows_written counts rows that were written even if their file
            // has been removed since.
            EXPECT_EQ(JsonNumber(strJson, "rows_written", "\"board\": \"" + b), ullScans) << strJson;
            EXPECT_EQ(JsonNumber(strJson, "rows_not_written", "\"board\": \"" + b), 0u) << strJson;
            const std::vector<uint64_t>& vScans = rec.scansOf.at(b);
            // back() on an empty vector is undefined, so this has to stop the test.
            ASSERT_FALSE(vScans.empty());
            // Scans are numbered from 1, so the last number equals the count when the final row
            // reached a file. This works in both passes because --keep leaves the newest files.
            EXPECT_EQ(vScans.back(), ullScans) << "the last row of " << b;
            // With --keep the oldest files are gone and the numbers no longer start at 1.
            if (!bKeep) {
                EXPECT_TRUE(FromOne(vScans)) << b;
            }
        }
        if (strExt == ".h5") {
            // Every file of the run carries its identifier, the summary's.
            EXPECT_EQ(rec.runIds, std::set<std::string>{JsonText(strJson, "run_id")});
            // JsonText gives "" for a missing key, so the comparison above could be met by two
            // empty texts; this rules that out.
            EXPECT_FALSE(JsonText(strJson, "run_id").empty()) << strJson;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, CliRotationEndTest, ::testing::Values(".h5", ".csv"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param + 1); });

using CliFilesTest = CCliTest;

// The order of the cases matters: the run with --overwrite comes last because the first case needs
// exist.csv with its old content. The files are compared once, after all runs, so damage done by a
// refused run shows as well.
TEST_F(CliFilesTest, ExistingFilesAreNeverOverwrittenAndSeqNumbersOn)
{
    const std::vector<int> v = StartSim({});
    ASSERT_EQ(v.size(), 1u);
    const std::string strBoard = Board(v[0]);
    // The temporary stream is closed at the end of the statement, so the content is in the file
    // before a scan starts.
    auto Write = [](const std::string& strPath, const std::string& s) { std::ofstream(strPath) << s; };
    for (const char* pszName : {"exist.csv", "exist.h5"}) Write(Path(pszName), "the last hours");
    // Number 2 is left free on purpose: {seq} has to go on after the highest number, giving
    // s-0004.csv, and not fill the gap.
    for (const char* pszName : {"s-0001.csv", "s-0003.csv"}) Write(Path(pszName), "earlier run");
    // Status 2 is a refusal before the scan, 0 a run that finished; pszSays is looked for in the
    // error output in both cases.
    const struct {
        const char* pszWhat;
        std::vector<std::string> vOut;
        int nStatus;
        const char* pszSays;
    } cases[] = {
        {"existing CSV", {"-o", Path("exist.csv")}, 2, "exist.csv exists"},
        {"existing HDF5", {"-o", Path("exist.h5")}, 2, "exist.h5 exists"},
        {"one file under two names", {"-o", Path("y.csv"), "-o", m_strDir + "./y.csv"}, 2, "are one file"},
        {"a link to another -o", {"-o", Path("exist2.csv"), "-o", Path("link.csv")}, 2, "are one file"},
        {"{seq} after the highest", {"-o", Path("s-{seq}.csv")}, 0, "rows written to " },
        {"--overwrite replaces", {"-o", Path("exist.csv"), "--overwrite"}, 0, "rows written to "},
    };
    Write(Path("exist2.csv"), "x");
    ASSERT_EQ(symlink(Path("exist2.csv").c_str(), Path("link.csv").c_str()), 0);
    for (const auto& c : cases) {
        std::vector<std::string> vArgs{"scan", strBoard, "--rate", "1000", "--chan", "0", "--scans", "50"};
        vArgs.insert(vArgs.end(), c.vOut.begin(), c.vOut.end());
        // Without --overwrite the run could be refused just because exist2.csv exists. With it,
        // the shared file is the only reason left.
        if (std::string(c.pszWhat) == "a link to another -o") vArgs.push_back("--overwrite");
        const SResult r = Run(vArgs);
        EXPECT_EQ(r.nStatus, c.nStatus) << c.pszWhat << ": " << r.strErr;
        EXPECT_NE(r.strErr.find(c.pszSays), std::string::npos) << c.pszWhat << ": " << r.strErr;
        if (c.nStatus == 2) {
            EXPECT_EQ(r.strErr.find(" scans ("), std::string::npos) << "no board started";
        }
    }
    EXPECT_EQ(ReadFile(Path("exist.h5")), "the last hours");
    EXPECT_EQ(ReadFile(Path("s-0001.csv")), "earlier run");
    EXPECT_EQ(ReadFile(Path("s-0003.csv")), "earlier run");
    EXPECT_EQ(ParseCsv(ReadFile(Path("s-0004.csv"))).vRows.size(), 50u);
    EXPECT_EQ(ParseCsv(ReadFile(Path("exist.csv"))).vRows.size(), 50u) << "replaced with --overwrite";
    // The refused run that named y.csv twice left no file behind.
    EXPECT_EQ(FilesIn(m_strDir, "y.csv").size(), 0u);
}

TEST_F(CliFilesTest, WhatIsNoRegularFileIsRefusedAtStartWithItsReason)
{
    const std::vector<int> v = StartSim({});
    ASSERT_EQ(v.size(), 1u);
    // Opening a FIFO that has no other end normally blocks, so a program that simply opened these
    // paths could hang instead of giving a reason.
    for (const char* pszName : {"fifo.csv", "fifo.h5", "fifo.json", "fifo.pw"})
        ASSERT_EQ(mkfifo(Path(pszName).c_str(), 0644), 0) << pszName;
    mkdir(Path("folder.h5").c_str(), 0755);
    const std::string strFifoPw = Path("fifo.pw");
    // The outputs that exist are tried with --overwrite, so it's their kind that is refused and
    // not their existence. /dev/full is a device whose writes fail for lack of space, yet it has
    // to be refused for what it is, before a write. The two --publish cases need no broker,
    // because the unreadable file ends the run first.
    const struct {
        std::vector<std::string> vArgs;
        std::string strSays;
    } cases[] = {
        {{"-o", Path("fifo.csv")}, "cannot write " + Path("fifo.csv") + ": not a regular file (a FIFO)"},
        {{"-o", Path("fifo.h5"), "--overwrite"}, "cannot write " + Path("fifo.h5") + ": not a regular file (a FIFO)"},
        {{"-o", Path("folder.h5"), "--overwrite"}, "cannot write " + Path("folder.h5") + ": Is a directory"},
        {{"-o", Path("a.csv"), "--summary", Path("fifo.json")}, "not a regular file (a FIFO)"},
        {{"-o", Path("a.csv"), "--summary", "/dev/full"}, "cannot write /dev/full: not a regular file (a character device)"},
        {{"-o", Path("a.csv"), "--summary", Path("none/s.json")}, "No such file or directory"},
        {{"-o", Path("a.csv"), "--summary", Path("a.csv")}, "are one file"},
        {{"--publish", "mqtt://user@127.0.0.1:9/x", "--mqtt-password-file", strFifoPw},
         "--mqtt-password-file: cannot read " + strFifoPw + ": not a regular file (a FIFO)"},
        {{"--publish", "mqtts://127.0.0.1:9/x", "--mqtt-ca", strFifoPw},
         "--mqtt-ca: cannot read " + strFifoPw + ": not a regular file (a FIFO)"},
    };
    for (const auto& c : cases) {
        // A run that got past its checks would scan for 30 seconds and not end with status 2.
        std::vector<std::string> vArgs{"scan", Board(v[0]), "--rate", "1000", "--chan", "0", "--duration", "30"};
        vArgs.insert(vArgs.end(), c.vArgs.begin(), c.vArgs.end());
        const SResult r = Run(vArgs, 20000);
        EXPECT_EQ(r.nStatus, 2) << c.strSays << ": " << r.strErr;
        EXPECT_NE(r.strErr.find(c.strSays), std::string::npos) << r.strErr;
    }
    // Checked once after the loop, since several cases name a.csv beside the argument that is
    // refused.
    EXPECT_EQ(FilesIn(m_strDir, "a.csv").size(), 0u) << "no board started, no file made";
}

TEST_F(CliFilesTest, Hdf5FileOfAWriterStillAtWorkIsNotReplaced)
{
    const std::vector<int> v = StartSim({}, 2);
    ASSERT_EQ(v.size(), 2u);
    const std::string strFile = Path("busy.h5");
    // The first writer runs in the background for up to 30 seconds, long enough to still hold the
    // file when the second scan asks for it.
    std::unique_ptr<CChild> p = Start({"scan", Board(v[0]), "--rate", "1000", "--chan", "0", "--duration", "30",
                                       "-o", strFile});
    // Without this wait the second scan could be first and create the file itself. The second
    // argument of CH5 is given where a writer is still at work; files of finished runs are opened
    // without it.
    ASSERT_TRUE(WaitFor([&] { return CH5(strFile, true).Open(); }, 20000)) << p->Err();
    // Uses the other board, so the file is the only thing the two runs share and the refusal can't
    // come from a busy board. --overwrite is given to show that it doesn't override an open
    // writer.
    const SResult r = Run({"scan", Board(v[1]), "--rate", "1000", "--chan", "0", "--scans", "10", "-o", strFile,
                           "--overwrite"});
    EXPECT_EQ(r.nStatus, 2) << r.strErr;
    EXPECT_NE(r.strErr.find("cannot write " + strFile + ": open by another program"), std::string::npos) << r.strErr;
    p->Signal(SIGTERM);
    // The writer must have ended before the file is opened as a finished one. 130 is the status of
    // a run ended by a signal, here also for SIGTERM.
    EXPECT_EQ(p->Wait(20000), 130) << p->Err();
    const CH5 f(strFile);
    ASSERT_TRUE(f.Open());
    EXPECT_TRUE(FromOne(f.Scans(Board(v[0])))) << "the first writer's file is whole";
}

// Ctrl+C and SIGTERM end the run whatever its boards are doing: none of
// them waits for an edge that never comes or a board that is gone.
TEST_F(CliFilesTest, StopSignalEndsTheRunInEveryState)
{
    const std::vector<int> vQuiet = StartSim({});
    const std::vector<int> vGone = StartSim({"--fault", "close-after=200"});
    ASSERT_EQ(vQuiet.size(), 1u);
    ASSERT_EQ(vGone.size(), 1u);
    // fnInState is polled until the run has reached the state to be tested, so the signal isn't
    // sent too early; pszEnd is what the run must then say about its end.
    const struct {
        const char* pszState;
        std::vector<std::string> vArgs;
        std::function<bool(CChild&)> fnInState;
        const char* pszEnd;
    } cases[] = {
        {"waiting for its trigger",
         {Board(vQuiet[0]), "--trigger", "3:rising", "-o", Path("trig.csv")},
         [&](CChild&) { return ReadFile(Path("trig.csv")).size() > 0; },
         "the scan stopped before its trigger"},
        {"reconnecting to a board that is gone",
         {Board(vGone[0]), "--reconnect", "-o", Path("gone.csv")},
         [&](CChild& c) {
             // The board is killed only after the scan reports that it is reconnecting, a state
             // the close-after fault brought about. Returning true ends the polling, so the kill
             // is done once.
             if (c.Err().find("reconnecting") == std::string::npos) return false;
             Sim(1).Signal(SIGKILL);   // and it stays away
             return true;
         },
         "stopped while its link was lost"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> vArgs{"scan", "--rate", "1000", "--chan", "0", "--duration", "600"};
        // Inserted after the first element, so "scan" stays in front and the board follows it
        // directly.
        vArgs.insert(vArgs.begin() + 1, c.vArgs.begin(), c.vArgs.end());
        std::unique_ptr<CChild> p = Start(vArgs);
        ASSERT_TRUE(WaitFor([&] { return c.fnInState(*p); }, 20000)) << c.pszState << ": " << p->Err();
        p->Signal(SIGTERM);
        // The run was asked to last 600 seconds, far beyond the waits here, so an end at this
        // point is the signal's doing.
        EXPECT_EQ(p->Wait(15000), 130) << c.pszState << ": " << p->Err();
        EXPECT_NE(p->Err().find(c.pszEnd), std::string::npos) << c.pszState << ": " << p->Err();
    }
}

// The disk fills for real, to the last byte when the test asks.
class CliFilesFullDiskTest : public CSmallDiskTest {
protected:
    // Small enough for Fill to finish quickly, yet with room for the rows the first test waits
    // for.
    CliFilesFullDiskTest() : CSmallDiskTest("600k") {}
    // Writes to the disk until it is full.
    void Fill() const
    {
        // O_APPEND lets a further call go on at the end of the filler and not write over what is
        // already there.
        const int h = open((m_strDisk + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const std::vector<char> v(4096, 'x');
        // A write cut short still returns more than zero, so the loop ends only when nothing more
        // is accepted. The second loop then takes single bytes, for space too small for a whole
        // block.
        while (write(h, v.data(), v.size()) > 0) {
        }
        while (write(h, v.data(), 1) > 0) {
        }
        close(h);
    }
};

TEST_F(CliFilesFullDiskTest, Hdf5FileClosedOnAFullDiskStaysReadableWithItsFlushedRows)
{
    // Noise that compresses little: the rows still held at the stop need
    // more room than the disk has left.
    const std::vector<int> v = StartSim({"--signal", "0=dc=0,noise=3000000"});
    ASSERT_EQ(v.size(), 1u);
    // The data file is on the small disk but the summary is not, so the summary can still be
    // written and tell what happened.
    const std::string strFile = m_strDisk + "/full.h5", g = Board(v[0]);
    std::unique_ptr<CChild> p = Start({"scan", g, "--rate", "1000", "--chan", "0", "--duration", "60", "-o", strFile,
                                       "--summary", Path("full.json")});
    // At 1000 scans a second this takes at least 1.5 seconds. The rows seen here were read back
    // from the file while the writer was at work, so they are the ones that must survive the full
    // disk.
    ASSERT_TRUE(WaitFor(
        [&] {
            const CH5 f(strFile, true);
            return f.Open() && f.Scans(g).size() >= 1500;
        },
        20000))
        << p->Err();
    // The disk has to be full before the signal: the stop makes the scan write its remaining rows
    // and close the file with no room left.
    Fill();
    p->Signal(SIGTERM);
    const int nStatus = p->Wait(20000);
    const std::string strErr = p->Err();
    const std::string strJson = ReadFile(Path("full.json"));
    // A plain reader opens it: the settings of the start, every row of the
    // last flush, and what the summary says it holds.
    const CH5 f(strFile);
    ASSERT_TRUE(f.Open()) << strErr;
    const std::vector<uint64_t> vScans = f.Scans(g);
    EXPECT_GE(vScans.size(), 1500u);
    EXPECT_TRUE(FromOne(vScans));
    // No anchor is needed, as the summary covers a single board.
    EXPECT_EQ(vScans.size(), JsonNumber(strJson, "rows_written")) << strJson;
    EXPECT_EQ(f.Number(g, "rate_asked"), 1000.0);
    EXPECT_EQ(f.Texts(g, "columns"), std::vector<std::string>{"ch0_V"});
    EXPECT_EQ(f.Text("/", "run_id"), JsonText(strJson, "run_id"));
    // Both outcomes are valid, as it depends on the space the file already has whether the last
    // rows fit. Status 130 is the normal end by signal and requires nothing unwritten; otherwise
    // the run has to end with 1 and say what is lost.
    if (nStatus == 130) {
        // The last rows found room after all: then the counters are there too.
        EXPECT_EQ(JsonNumber(strJson, "rows_not_written"), 0u) << strJson;
        EXPECT_EQ(f.Number(g, "rows_in_file"), static_cast<double>(vScans.size()));
        EXPECT_NE(f.Text(g, "end_time"), "");
        return;
    }
    EXPECT_EQ(nStatus, 1) << strErr;
    EXPECT_NE(strErr.find("No space left on device"), std::string::npos) << strErr;
    EXPECT_GT(JsonNumber(strJson, "rows_not_written"), 0u) << strJson;
    // The end time is stored with the counters, so an empty text shows that they didn't get into
    // the file.
    EXPECT_EQ(f.Text(g, "end_time"), "") << "no counters stored";
    EXPECT_NE(strErr.find(strFile + " holds its rows without the board's counters"), std::string::npos) << strErr;
    // The summary has to name the file and the reason too, for a reader who never sees the error
    // output.
    EXPECT_NE(strJson.find("\"files_without_counters\": [{\"file\": \"" + strFile + "\", \"why\": \"cannot write " +
                           strFile + ": No space left on device"),
              std::string::npos)
        << strJson;
}

TEST_F(CliFilesFullDiskTest, SummaryThatCannotBeWrittenAtTheEndFailsTheRun)
{
    const std::vector<int> v = StartSim({});
    ASSERT_EQ(v.size(), 1u);
    // Filled before the run starts, so the summary's data has no room from the beginning, while
    // rows.csv lies on another disk.
    Fill();
    const SResult r = Run({"scan", Board(v[0]), "--rate", "1000", "--chan", "0", "--scans", "20", "-o",
                           Path("rows.csv"), "--summary", m_strDisk + "/s.json"});
    // Status 1 and not 2: the failure comes at the end of a run that did its work, and the last
    // check finds all 20 rows in place.
    EXPECT_EQ(r.nStatus, 1) << r.strErr;
    EXPECT_NE(r.strErr.find("cannot write " + m_strDisk + "/s.json: No space left on device"), std::string::npos)
        << r.strErr;
    EXPECT_EQ(ParseCsv(ReadFile(Path("rows.csv"))).vRows.size(), 20u);
}

}  // namespace
}  // namespace clitest
