// The recording file itself, written and read back with the HDF5 library:
// a value that is no whole count of the range's step turns the group's
// volts into float64 volts, the rows already in the file too, and the
// file still reads as one with its axes.
#include "sinks/hdf5/Hdf5File.h"
#include "Hdf5Read.h"

#include "SmallTmpfs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace clitest {
namespace {

constexpr double STEP = 8.3446503e-7;   // the +-7 V range's: no power of two

cli::SRowBlock Block(uint64_t ullFirst, std::size_t nRows, double fExtra)
{
    cli::SRowBlock b;
    for (std::size_t i = 0; i < nRows; ++i) {
        const uint64_t k = ullFirst + i;
        b.vVolts.push_back(static_cast<double>(static_cast<int64_t>(k % 5000) - 2500) * STEP);
        b.vVolts.push_back(static_cast<double>(-static_cast<int64_t>(k)) * STEP + (i == nRows - 1 ? fExtra : 0.0));
        b.vDigital.push_back(0);
        b.vFlags.push_back(0);
        b.vScan.push_back(k + 1);
    }
    b.vSegments.push_back({0, ullFirst + 1, 1'000'000'000 + static_cast<int64_t>(ullFirst) * 1'000'000, 1e6,
                           ullFirst == 0});
    b.vArrivals.push_back({0, 1'000'000'000 + static_cast<int64_t>(ullFirst + nRows) * 1'000'000});
    return b;
}

// A board of two columns at 1000 scans a second on the +-7 V range.
cli::SBoardMeta Meta()
{
    cli::SBoardMeta meta;
    meta.strHost = "127.0.0.1";
    meta.usPort = 23;
    meta.vColumns = {"ch0_V", "ch1_V"};
    meta.fScanRate = 1000.0;
    meta.fVoltsPerCount = STEP;
    return meta;
}

TEST(Hdf5FileTest, AValueNoWholeCountTurnsTheGroupToFloat64VoltsKeepingEveryRow)
{
    char szDir[] = "/tmp/ravix-hdf5file-XXXXXX";
    ASSERT_NE(mkdtemp(szDir), nullptr);
    const std::string strPath = std::string(szDir) + "/unpack.h5";
    const cli::SBoardMeta meta = Meta();
    const struct {
        const char* pszWhat;
        std::size_t nBlocks;   // of 100 rows; the last one ends in a value that is no count
        double fExtra;
        const char* pszForm;
    } cases[] = {{"counts throughout", 30, 0.0, "counts"},
                 {"a fraction of a count in the 21st block", 21, 0.3 * STEP, "volts"}};
    for (const auto& c : cases) {
        std::vector<double> vExpected;
        {
            cli::CHdf5File f;
            std::string strError;
            ASSERT_TRUE(f.Create(strPath, 1, {&meta}, 1, strError)) << strError;
            for (std::size_t k = 0; k < c.nBlocks; ++k) {
                const cli::SRowBlock b = Block(k * 100, 100, k + 1 == c.nBlocks ? c.fExtra : 0.0);
                vExpected.insert(vExpected.end(), b.vVolts.begin(), b.vVolts.end());
                ASSERT_TRUE(f.Append(0, b, strError)) << strError;
                if (k % 7 == 6) {
                    ASSERT_TRUE(f.Flush(0.0, strError)) << strError;
                }
            }
            // Rows after it go on in the file's new form.
            const cli::SRowBlock b = Block(c.nBlocks * 100, 50, 0.0);
            vExpected.insert(vExpected.end(), b.vVolts.begin(), b.vVolts.end());
            ASSERT_TRUE(f.Append(0, b, strError)) << strError;
            EXPECT_EQ(f.Packed(0), std::string(c.pszForm) == "counts") << c.pszWhat;
            ASSERT_TRUE(f.Close({cli::SGroupEnd{}}, strError)) << strError;
        }
        const CH5 h(strPath);
        ASSERT_TRUE(h.Open());
        std::size_t nColumns = 0;
        const std::vector<double> v = h.Volts("127.0.0.1:23", &nColumns);
        EXPECT_EQ(nColumns, 2u);
        ASSERT_EQ(v.size(), vExpected.size()) << c.pszWhat;
        for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], vExpected[i]) << c.pszWhat << " value " << i;
        EXPECT_EQ(h.Text("127.0.0.1:23/volts", "form"), c.pszForm) << c.pszWhat;
        EXPECT_EQ(h.Text("127.0.0.1:23", "volts_form"), c.pszForm) << c.pszWhat;
        EXPECT_EQ(h.Text("127.0.0.1:23/volts", "units"), "V");
        EXPECT_EQ(h.Texts("127.0.0.1:23/volts", "columns"), meta.vColumns);
        // Its axes are still the time and the columns.
        EXPECT_TRUE(h.HasAttr("127.0.0.1:23/volts", "DIMENSION_LIST")) << c.pszWhat;
        const std::vector<int64_t> vTime = h.Read<int64_t>("127.0.0.1:23/time", H5T_NATIVE_INT64);
        ASSERT_EQ(vTime.size(), v.size() / 2);
        for (std::size_t r = 0; r < vTime.size(); ++r)
            ASSERT_EQ(vTime[r], 1'000'000'000 + static_cast<int64_t>(r) * 1'000'000) << "row " << r;
        unlink(strPath.c_str());
    }
    rmdir(szDir);
}

// Every object the writer opened in the library is closed with the file,
// however it ends: one left open would keep the file open in the library,
// marked as written, after the writer is done with it.
TEST(Hdf5FileTest, EveryObjectOfTheLibraryIsClosedWithTheFileHoweverItEnds)
{
    char szDir[] = "/tmp/ravix-hdf5file-XXXXXX";
    ASSERT_NE(mkdtemp(szDir), nullptr);
    const std::string strPath = std::string(szDir) + "/ends.h5";
    const cli::SBoardMeta meta = Meta();
    enum class EEnd { Close, Abandon, Drop };
    const struct {
        const char* pszWhat;
        bool bReopen;    // opened again on the way
        double fExtra;   // a value that is no whole count in the last block
        EEnd eEnd;
        uint64_t ullRows;   // in the file afterwards
    } cases[] = {{"closed", false, 0.0, EEnd::Close, 1500},
                 {"opened again, then closed", true, 0.0, EEnd::Close, 1500},
                 {"turned to float64 volts, then closed", false, 0.3 * STEP, EEnd::Close, 1500},
                 {"abandoned after a flush", false, 0.0, EEnd::Abandon, 1000},
                 {"dropped unclosed after a flush", true, 0.0, EEnd::Drop, 1000}};
    for (const auto& c : cases) {
        {
            cli::CHdf5File f;
            std::string strError;
            ASSERT_TRUE(f.Create(strPath, 1, {&meta}, 1, strError)) << strError;
            for (std::size_t k = 0; k < 15; ++k) {
                ASSERT_TRUE(f.Append(0, Block(k * 100, 100, k == 14 ? c.fExtra : 0.0), strError)) << strError;
                if (k == 9) {
                    ASSERT_TRUE(f.Flush(0.0, strError)) << strError;
                }
                if (k == 5 && c.bReopen) {
                    ASSERT_TRUE(f.Reopen(strError)) << strError;
                }
            }
            EXPECT_GT(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), 1) << c.pszWhat << ": nothing open while written";
            if (c.eEnd == EEnd::Close) {
                ASSERT_TRUE(f.Close({cli::SGroupEnd{}}, strError)) << c.pszWhat << ": " << strError;
            } else if (c.eEnd == EEnd::Abandon) {
                f.Abandon();
            }
        }
        EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), 0) << c.pszWhat;
        std::string strError;
        EXPECT_TRUE(cli::CheckNotInUse(strPath, strError)) << c.pszWhat << ": " << strError;
        const CH5 h(strPath);
        ASSERT_TRUE(h.Open()) << c.pszWhat;
        EXPECT_EQ(h.Scans("127.0.0.1:23").size(), c.ullRows) << c.pszWhat;
        unlink(strPath.c_str());
    }
    rmdir(szDir);
}

// Rows of whole counts of a noise that deflate hardly shrinks, so that
// their float64 form needs far more room than they take.
cli::SRowBlock NoiseBlock(uint64_t ullFirst, std::size_t nRows, double fExtra)
{
    cli::SRowBlock b = Block(ullFirst, nRows, 0.0);
    uint64_t ull = 0x9E3779B97F4A7C15ull * (ullFirst + 1);
    for (double& f : b.vVolts) {
        ull = ull * 6364136223846793005ull + 1442695040888963407ull;
        f = static_cast<double>(static_cast<int64_t>(ull >> 43) - (int64_t(1) << 20)) * STEP;
    }
    b.vVolts.back() += fExtra;
    return b;
}

// The links a group of the file holds.
hsize_t LinksOf(const std::string& strPath, const std::string& strGroup)
{
    const hid_t hFile = H5Fopen(strPath.c_str(), H5F_ACC_RDONLY | H5F_ACC_SWMR_READ, H5P_DEFAULT);
    const hid_t hGroup = hFile >= 0 ? H5Gopen2(hFile, strGroup.c_str(), H5P_DEFAULT) : -1;
    H5G_info_t info{};
    if (hGroup < 0 || H5Gget_info(hGroup, &info) < 0) info.nlinks = 0;
    if (hGroup >= 0) H5Gclose(hGroup);
    if (hFile >= 0) H5Fclose(hFile);
    return info.nlinks;
}

// The disk fills while the counts turn into float64 volts: the group keeps
// its counts as its one volts dataset, with every row flushed before.
TEST(Hdf5FileTest, AFullDiskDuringTheChangeToFloat64LeavesTheCountsReadable)
{
    char szDir[] = "/tmp/ravix-hdf5file-XXXXXX";
    ASSERT_NE(mkdtemp(szDir), nullptr);
    const std::string strDir = szDir;
    {
        CSmallTmpfs disk;
        std::string strWhy;
        if (!disk.Mount(strDir, "4m", strWhy)) {
            rmdir(szDir);
            GTEST_SKIP() << strWhy;
        }
        const cli::SBoardMeta meta = Meta();
        const std::string strPath = strDir + "/full.h5", strFresh = strDir + "/fresh.h5";
        {
            cli::CHdf5File f;
            std::string strError;
            ASSERT_TRUE(f.Create(strFresh, 1, {&meta}, 1, strError)) << strError;
            ASSERT_TRUE(f.Close({cli::SGroupEnd{}}, strError)) << strError;
        }
        constexpr std::size_t ROWS = 30000;
        std::vector<double> vExpected;
        {
            cli::CHdf5File f;
            std::string strError;
            ASSERT_TRUE(f.Create(strPath, 1, {&meta}, 1, strError)) << strError;
            for (std::size_t k = 0; k < ROWS; k += 1000) {
                const cli::SRowBlock b = NoiseBlock(k, 1000, 0.0);
                vExpected.insert(vExpected.end(), b.vVolts.begin(), b.vVolts.end());
                ASSERT_TRUE(f.Append(0, b, strError)) << strError;
            }
            ASSERT_TRUE(f.Flush(0.0, strError)) << strError;
            // The disk full but for room of a few headers: the float64
            // volts need about 480 kB.
            const std::string strFiller = strDir + "/filler";
            const int fd = open(strFiller.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            const std::vector<char> vZeros(1 << 16, 1);
            off_t llSize = 0;
            for (ssize_t n; (n = write(fd, vZeros.data(), vZeros.size())) > 0;) llSize += n;
            ASSERT_EQ(ftruncate(fd, std::max<off_t>(0, llSize - 96 * 1024)), 0);
            close(fd);
            // Its last row, no whole count, goes to the file with the flush.
            EXPECT_FALSE(f.Append(0, NoiseBlock(ROWS, 2000, 0.3 * STEP), strError) && f.Flush(0.0, strError));
            EXPECT_NE(strError.find("cannot write " + strPath), std::string::npos) << strError;
            EXPECT_NE(strError.find("No space left on device"), std::string::npos) << strError;
            f.Abandon();
        }
        const CH5 h(strPath, true);
        ASSERT_TRUE(h.Open());
        EXPECT_EQ(h.Text("127.0.0.1:23", "volts_form"), "counts");
        EXPECT_EQ(h.Text("127.0.0.1:23/volts", "form"), "counts");
        EXPECT_TRUE(h.HasAttr("127.0.0.1:23/volts", "DIMENSION_LIST"));
        // Every row flushed before reads back as it was. (The disk left
        // without a byte, the rows after them may stay, their last chunk's
        // of the fill value.)
        const std::vector<double> v = h.Volts("127.0.0.1:23");
        ASSERT_GE(v.size(), vExpected.size());
        for (std::size_t i = 0; i < vExpected.size(); ++i) ASSERT_EQ(v[i], vExpected[i]) << "value " << i;
        const std::vector<uint64_t> vScans = h.Scans("127.0.0.1:23");
        ASSERT_EQ(vScans.size() * 2, v.size());
        for (std::size_t r = 0; r < ROWS; ++r) ASSERT_EQ(vScans[r], r + 1) << "row " << r;
        EXPECT_EQ(LinksOf(strPath, "127.0.0.1:23"), LinksOf(strFresh, "127.0.0.1:23")) << "a dataset left behind";
    }
    rmdir(szDir);
}

// The file under the name is another one when the counts are to turn into
// float64 volts: that file is left alone, and the user is told why.
TEST(Hdf5FileTest, TheChangeToFloat64TellsOfAFileMovedOrReplacedAndLeavesItAlone)
{
    char szDir[] = "/tmp/ravix-hdf5file-XXXXXX";
    ASSERT_NE(mkdtemp(szDir), nullptr);
    const std::string strPath = std::string(szDir) + "/moved.h5", strOther = strPath + ".other";
    const cli::SBoardMeta meta = Meta();
    const struct {
        const char* pszWhat;
        bool bCopyBack;   // a copy of the file put under its name
    } cases[] = {{"moved away", false}, {"replaced by a copy", true}};
    for (const auto& c : cases) {
        {
            cli::CHdf5File f;
            std::string strError;
            ASSERT_TRUE(f.Create(strPath, 1, {&meta}, 1, strError)) << strError;
            for (std::size_t k = 0; k < 3; ++k) ASSERT_TRUE(f.Append(0, Block(k * 1000, 1000, 0.0), strError)) << strError;
            ASSERT_TRUE(f.Flush(0.0, strError)) << strError;
            ASSERT_EQ(rename(strPath.c_str(), strOther.c_str()), 0);
            if (c.bCopyBack) {
                std::ofstream(strPath, std::ios::binary) << std::ifstream(strOther, std::ios::binary).rdbuf();
            }
            EXPECT_FALSE(f.Append(0, Block(3000, 2000, 0.3 * STEP), strError) && f.Flush(0.0, strError)) << c.pszWhat;
            EXPECT_NE(strError.find("cannot write " + strPath + ": the file was moved or replaced while it was written"),
                      std::string::npos)
                << c.pszWhat << ": " << strError;
        }
        if (c.bCopyBack) {
            const CH5 h(strPath, true);
            ASSERT_TRUE(h.Open()) << c.pszWhat;
            EXPECT_EQ(h.Text("127.0.0.1:23", "volts_form"), "counts") << c.pszWhat;
            EXPECT_EQ(h.Scans("127.0.0.1:23").size(), 3000u) << c.pszWhat;
        }
        unlink(strPath.c_str());
        unlink(strOther.c_str());
    }
    rmdir(szDir);
}

}  // namespace
}  // namespace clitest
