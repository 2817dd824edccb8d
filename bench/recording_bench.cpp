// ravix scan as a recorder of 64 simulated boards at 1000 conversions/s,
// on two signals: a sine over a fifth of the full scale with 40 counts of
// noise, and a DC level with 3 counts of noise (most channels of a rack).
// For each, the same run writing nothing, CSV and HDF5 (a file per board,
// then one file for the rack), side by side: the tool's processor share, its
// resident memory through the run, bytes per point on disk, and the
// processor time as a ratio to the run writing nothing; for HDF5 also the
// bytes of each dataset per row and the file's space that no dataset holds.
// Before that, the filters HDF5 readers have without plug-ins on the volts'
// int32 counts of such rows (shuffle and deflate at several levels,
// scale-offset, both) and the deflate levels of the recording file as the
// tool writes it: write time and bytes per point, so that the filter and
// level the tool uses are a measured choice. First of all the writer alone,
// in this process, for a file per board and for one file holding every
// board: its processor time per 60 s of rows, far steadier than a whole
// run's on a busy machine, so that variants of the writer can be told apart.
//   bench_recording [seconds per run, default 60] [boards, default 64]
//   bench_recording --writer [seconds] [boards]   the writer alone, three times
#include "sinks/hdf5/Hdf5File.h"
#include "sinks/hdf5/Hdf5Sink.h"
#include "TimeAxis.h"

#include <hdf5.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadAll(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

pid_t Spawn(const std::vector<std::string>& vArgs, const std::string& strOut)
{
    std::vector<std::string> v = vArgs;
    std::vector<char*> vp;
    for (std::string& s : v) vp.push_back(s.data());
    vp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        execve(vp[0], vp.data(), environ);
        _exit(127);
    }
    return pid;
}

long RssKiB(pid_t pid)
{
    const std::string s = ReadAll("/proc/" + std::to_string(pid) + "/status");
    const std::size_t n = s.find("VmRSS:");
    return n == std::string::npos ? -1 : std::atol(s.c_str() + n + 6);
}

uint64_t FolderBytes(const std::string& strDir)
{
    uint64_t ull = 0;
    if (DIR* p = opendir(strDir.c_str())) {
        while (const dirent* e = readdir(p)) {
            struct stat st{};
            if (e->d_name[0] != '.' && stat((strDir + "/" + e->d_name).c_str(), &st) == 0)
                ull += static_cast<uint64_t>(st.st_blocks) * 512;
        }
        closedir(p);
    }
    return ull;
}

uint64_t SumOf(const std::string& strJson, const std::string& strKey)
{
    uint64_t ull = 0;
    const std::string k = "\"" + strKey + "\": ";
    for (std::size_t n = strJson.find(k); n != std::string::npos; n = strJson.find(k, n + 1))
        ull += std::strtoull(strJson.c_str() + n + k.size(), nullptr, 10);
    return ull;
}

constexpr double STEP = 5.9604645e-7;   // volts per count of the +-5 V range

// The counts of the bench's two signals, minus mid-scale.
int32_t SignalCount(bool bSine, uint64_t k, std::mt19937& rng)
{
    std::normal_distribution<double> noise(0.0, bSine ? 40.0 : 3.0);
    if (bSine) return static_cast<int32_t>(std::round(1677721.6 * std::sin(2 * M_PI * 5.0 * k / 1000.0) + noise(rng)));
    return static_cast<int32_t>(std::round(838860.8 + noise(rng)));
}

// Rows of one board as the scan loop hands them to the writer: volts of
// the +-5 V range, one row a millisecond, a delivery every 10 rows.
cli::SRowBlock SyntheticBlock(bool bSine, std::size_t nRows, uint64_t ullFirst, std::mt19937& rng)
{
    cli::SRowBlock b;
    const int64_t llStart = 1'800'000'000'000'000'000;
    for (std::size_t i = 0; i < nRows; ++i) {
        const uint64_t k = ullFirst + i;
        b.vVolts.push_back(static_cast<double>(SignalCount(bSine, k, rng)) * STEP);
        b.vDigital.push_back(0);
        b.vFlags.push_back(0);
        b.vScan.push_back(k + 1);
        if (k % 10 == 0)
            b.vArrivals.push_back({i, llStart + static_cast<int64_t>(k + 9) * 1'000'000 +
                                          static_cast<int64_t>(rng() % 200000)});
    }
    b.vSegments.push_back({0, ullFirst + 1, cli::RowTimeOf(llStart, ullFirst, 1e6), 1e6, ullFirst == 0});
    return b;
}

// The volts' counts of one signal through the library's own filters, in
// chunks of 0.65 s of rows as the tool's.
void LibraryFilters(bool bSine, const std::string& strDir)
{
    constexpr hsize_t ROWS = 60000, CHUNK = 650;
    std::mt19937 rng(7);
    std::vector<int32_t> v(ROWS);
    for (hsize_t k = 0; k < ROWS; ++k) v[k] = SignalCount(bSine, k, rng);
    const std::string strPath = strDir + "/filters.h5";
    const struct {
        const char* pszName;
        bool bShuffle, bScaleOffset;
        int nDeflate;
    } cases[] = {{"shuffle+deflate 1", true, false, 1}, {"shuffle+deflate 6", true, false, 6},
                 {"scale-offset", false, true, 0},      {"scale-offset+deflate 1", false, true, 1},
                 {"scale-offset+shuffle+deflate 1", true, true, 1}};
    for (const auto& c : cases) {
        const hid_t hFile = H5Fcreate(strPath.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        const hsize_t dims[1] = {ROWS}, chunk[1] = {CHUNK};
        const hid_t hSpace = H5Screate_simple(1, dims, nullptr);
        const hid_t hDcpl = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(hDcpl, 1, chunk);
        if (c.bScaleOffset) H5Pset_scaleoffset(hDcpl, H5Z_SO_INT, H5Z_SO_INT_MINBITS_DEFAULT);
        if (c.bShuffle) H5Pset_shuffle(hDcpl);
        if (c.nDeflate > 0) H5Pset_deflate(hDcpl, static_cast<unsigned>(c.nDeflate));
        const auto t0 = Clock::now();
        const hid_t hSet = H5Dcreate2(hFile, "volts", H5T_STD_I32LE, hSpace, H5P_DEFAULT, hDcpl, H5P_DEFAULT);
        H5Dwrite(hSet, H5T_NATIVE_INT32, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data());
        H5Dclose(hSet);
        const double fUs = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / ROWS;
        const hid_t hRead = H5Dopen2(hFile, "volts", H5P_DEFAULT);
        const double fBytes = static_cast<double>(H5Dget_storage_size(hRead)) / ROWS;
        H5Dclose(hRead);
        H5Pclose(hDcpl);
        H5Sclose(hSpace);
        H5Fclose(hFile);
        std::printf("%-32s %14.3f %14.2f\n", c.pszName, fUs, fBytes);
    }
    unlink(strPath.c_str());
}

void DeflateLevels(bool bSine, const std::string& strDir)
{
    constexpr std::size_t ROWS = 100, BLOCKS = 600;   // 60 000 rows, blocks of 0.1 s as the scan loop hands them
    for (const int nLevel : {0, 1, 2, 4, 6, 9}) {
        std::mt19937 rng(7);
        std::vector<cli::SRowBlock> v;
        for (std::size_t k = 0; k < BLOCKS; ++k) v.push_back(SyntheticBlock(bSine, ROWS, k * ROWS, rng));
        cli::SBoardMeta meta;
        meta.strHost = "127.0.0.1";
        meta.usPort = 23;
        meta.vColumns = {"ch0_V"};
        meta.fScanRate = 1000.0;
        meta.fVoltsPerCount = STEP;
        const std::string strPath = strDir + "/level.h5";
        cli::CHdf5File f;
        std::string strError;
        const auto t0 = Clock::now();
        if (!f.Create(strPath, 1, {&meta}, nLevel, strError)) {
            std::printf("%s\n", strError.c_str());
            return;
        }
        for (std::size_t k = 0; k < BLOCKS; ++k) {
            f.Append(0, v[k], strError);
            if (k % 5 == 4) f.Flush(1e9, strError);   // every half second, the chunk being filled held
        }
        f.Close({cli::SGroupEnd{}}, strError);
        const double fUs = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / (ROWS * BLOCKS);
        struct stat st{};
        stat(strPath.c_str(), &st);
        std::printf("file, deflate %-18d %14.3f %14.2f\n", nLevel, fUs, static_cast<double>(st.st_size) / (ROWS * BLOCKS));
        unlink(strPath.c_str());
    }
}

// The writer's own work, without the scan: nBoards boards' rows of
// nSeconds, in blocks of 0.1 s as the scan loop hands them over, into a
// file per board or one file for all, each file flushed once a chunk is
// full (as the tool does at a steady rate) and opened again every 30 s.
// The writer thread's processor time for those rows, and bytes per point.
void WriterAlone(bool bSine, int nBoards, int nSeconds, bool bOneFile, const std::string& strDir)
{
    constexpr std::size_t ROWS = 100;   // a block: 0.1 s at 1000 scans/s
    const std::size_t nBlocks = static_cast<std::size_t>(nSeconds) * 10;
    std::mt19937 rng(7);
    std::vector<cli::SRowBlock> v;
    for (std::size_t k = 0; k < nBlocks; ++k) v.push_back(SyntheticBlock(bSine, ROWS, k * ROWS, rng));
    std::vector<cli::SBoardMeta> vMeta(static_cast<std::size_t>(nBoards));
    for (int i = 0; i < nBoards; ++i) {
        cli::SBoardMeta& m = vMeta[static_cast<std::size_t>(i)];
        m.strHost = "127.0.0.1";
        m.usPort = static_cast<uint16_t>(20000 + i);
        m.vColumns = {"ch0_V"};
        m.fScanRate = 1000.0;
        m.fRateAchieved = 1000.0;
        m.fVoltsPerCount = STEP;
    }
    const std::string strOut = strDir + "/alone";
    mkdir(strOut.c_str(), 0755);
    const std::size_t nFiles = bOneFile ? 1 : static_cast<std::size_t>(nBoards);
    std::vector<cli::CHdf5File> vFiles(nFiles);
    std::string strError;
    timespec t0{}, t1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    for (std::size_t n = 0; n < nFiles; ++n) {
        std::vector<const cli::SBoardMeta*> vp;
        for (std::size_t i = 0; i < vMeta.size(); ++i)
            if (bOneFile || i == n) vp.push_back(&vMeta[i]);
        if (!vFiles[n].Create(strOut + "/" + std::to_string(n) + ".h5", 1, vp, cli::HDF5_DEFLATE_LEVEL, strError)) {
            std::printf("%s\n", strError.c_str());
            return;
        }
    }
    const uint64_t ullChunk = static_cast<uint64_t>(std::ceil(1000.0 * 0.65));
    for (std::size_t k = 0; k < nBlocks; ++k) {
        const bool bChunkFull = ((k + 1) * ROWS) / ullChunk != (k * ROWS) / ullChunk;
        for (std::size_t n = 0; n < nFiles; ++n) {
            const std::size_t nGroups = bOneFile ? vMeta.size() : 1;
            for (std::size_t g = 0; g < nGroups; ++g) vFiles[n].Append(g, v[k], strError);
            if (bChunkFull) vFiles[n].Flush(1e9, strError);   // the chunk being filled held
            if (k % 300 == 299) vFiles[n].Reopen(strError);
        }
    }
    for (std::size_t n = 0; n < nFiles; ++n)
        vFiles[n].Close(std::vector<cli::SGroupEnd>(bOneFile ? vMeta.size() : 1), strError);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
    const double fCpu = static_cast<double>(t1.tv_sec - t0.tv_sec) + 1e-9 * static_cast<double>(t1.tv_nsec - t0.tv_nsec);
    const double fBytes = static_cast<double>(FolderBytes(strOut));
    std::printf("%-6s %-10s %9.3f %11.3f\n", bSine ? "sine" : "dc", bOneFile ? "one file" : "per board",
                fCpu * 60.0 / nSeconds, fBytes / (static_cast<double>(nBlocks * ROWS) * nBoards));
    std::string strRm = "rm -rf '" + strOut + "'";
    if (std::system(strRm.c_str()) != 0) std::printf("could not remove %s\n", strOut.c_str());
}

// The HDF5 files of a run: bytes each dataset holds per row, and the rest
// of the files (attributes, indexes, space left by chunks written twice).
void DatasetBytes(const std::string& strDir)
{
    const char* NAMES[] = {"volts", "time", "scan", "digital", "flags", "gaps", "segments", "arrivals", "column"};
    constexpr int SETS = sizeof NAMES / sizeof NAMES[0];
    uint64_t ullSets[SETS] = {}, ullRows = 0, ullFiles = 0;
    if (DIR* p = opendir(strDir.c_str())) {
        while (const dirent* e = readdir(p)) {
            if (e->d_name[0] == '.') continue;
            const std::string strPath = strDir + "/" + e->d_name;
            struct stat st{};
            stat(strPath.c_str(), &st);
            ullFiles += static_cast<uint64_t>(st.st_size);
            const hid_t hFile = H5Fopen(strPath.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
            if (hFile < 0) continue;
            hsize_t nGroups = 0;
            H5Gget_num_objs(hFile, &nGroups);
            for (hsize_t k = 0; k < nGroups; ++k) {
                char szName[256] = {};
                H5Gget_objname_by_idx(hFile, k, szName, sizeof szName);
                for (int d = 0; d < SETS; ++d) {
                    const hid_t hSet = H5Dopen2(hFile, (std::string(szName) + "/" + NAMES[d]).c_str(), H5P_DEFAULT);
                    if (hSet < 0) continue;
                    ullSets[d] += H5Dget_storage_size(hSet);
                    if (d == 0) {
                        const hid_t hSpace = H5Dget_space(hSet);
                        hsize_t dims[2] = {};
                        H5Sget_simple_extent_dims(hSpace, dims, nullptr);
                        ullRows += dims[0];
                        H5Sclose(hSpace);
                    }
                    H5Dclose(hSet);
                }
            }
            H5Fclose(hFile);
        }
        closedir(p);
    }
    if (ullRows == 0) return;
    std::printf("       bytes per row:");
    uint64_t ullHeld = 0;
    for (int d = 0; d < SETS; ++d) {
        std::printf(" %s %.2f", NAMES[d], static_cast<double>(ullSets[d]) / ullRows);
        ullHeld += ullSets[d];
    }
    std::printf("; rest of the files %.2f (%.1f %%)\n", static_cast<double>(ullFiles - ullHeld) / ullRows,
                100.0 * static_cast<double>(ullFiles - ullHeld) / static_cast<double>(ullFiles));
}

struct SRun {
    double fCpuSeconds = 0, fWall = 0;
    std::vector<long> vRss;   // kB, every tenth of the run
    long lRssMax = 0;
    uint64_t ullBytes = 0, ullPoints = 0, ullWritten = 0;
    int nStatus = -1;
};

// strName: the run's folder; strFormat: --format; strFile: the -o name in it.
SRun RunScan(const std::string& strName, const std::string& strFormat, const std::string& strFile,
             const std::vector<std::string>& vBoards, int nSeconds, const std::string& strDir)
{
    const std::string strOut = strDir + "/" + strName;
    mkdir(strOut.c_str(), 0755);
    std::vector<std::string> v{RAVIX_CLI, "scan"};
    v.insert(v.end(), vBoards.begin(), vBoards.end());
    for (const char* psz : {"--rate", "1000", "--chan", "0", "--mode", "Timer", "--format"}) v.push_back(psz);
    v.push_back(strFormat);
    v.push_back("--duration");
    v.push_back(std::to_string(nSeconds));
    v.push_back("--summary");
    v.push_back(strDir + "/" + strName + ".json");
    if (strFormat != "none") {
        v.push_back("-o");
        v.push_back(strOut + "/" + strFile);
    }
    SRun r;
    const auto t0 = Clock::now();
    const pid_t pid = Spawn(v, strDir + "/" + strName + ".err");
    for (int k = 1; k <= 9; ++k) {
        std::this_thread::sleep_until(t0 + std::chrono::milliseconds(nSeconds * 100 * k));
        r.vRss.push_back(RssKiB(pid));
    }
    int nStatus = 0;
    rusage ru{};
    wait4(pid, &nStatus, 0, &ru);
    r.fWall = std::chrono::duration<double>(Clock::now() - t0).count();
    r.nStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
    r.fCpuSeconds = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    r.lRssMax = ru.ru_maxrss;
    const std::string strJson = ReadAll(strDir + "/" + strName + ".json");
    r.ullPoints = SumOf(strJson, "points");
    r.ullWritten = SumOf(strJson, "rows_written");
    r.ullBytes = FolderBytes(strOut);
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    // --writer: only the writer's own work, repeated (quick to compare variants).
    const bool bWriterOnly = argc > 1 && std::string(argv[1]) == "--writer";
    if (bWriterOnly) {
        --argc;
        ++argv;
    }
    const int nSeconds = argc > 1 ? std::max(4, std::atoi(argv[1])) : 60;
    const int nBoards = argc > 2 ? std::max(1, std::min(64, std::atoi(argv[2]))) : 64;
    char szDir[] = "/tmp/ravix-recording-bench-XXXXXX";
    if (!mkdtemp(szDir)) return 1;
    const std::string strDir = szDir;

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("-- the writer alone: %d boards' rows of %d s, 0.1 s blocks, a flush per full chunk\n", nBoards,
                nSeconds);
    std::printf("%-6s %-10s %9s %11s\n", "signal", "files", "CPU s/60s", "bytes/pt");
    for (int nRepeat = 0; nRepeat < (bWriterOnly ? 3 : 1); ++nRepeat)
        for (const bool bSine : {true, false})
            for (const bool bOneFile : {false, true}) WriterAlone(bSine, nBoards, nSeconds, bOneFile, strDir);
    if (bWriterOnly) {
        rmdir(szDir);
        return 0;
    }
    const struct {
        const char* pszName;
        const char* pszSignal;
        bool bSine;
    } signals[] = {{"sine", "0=dc=0,sine=1,hz=5,noise=40", true}, {"dc", "0=dc=0.5,noise=3", false}};
    for (const auto& sig : signals) {
        std::printf("-- %s: one board's volts (counts) in chunks of 650 rows; then the recording file, rows in "
                    "blocks of 0.1 s, flushed every 0.5 s\n",
                    sig.pszName);
        std::printf("%-32s %14s %14s\n", "filter", "write us/row", "bytes/point");
        LibraryFilters(sig.bSine, strDir);
        DeflateLevels(sig.bSine, strDir);
    }

    for (const auto& sig : signals) {
        std::vector<std::string> vSim{RAVIX_VORLA_SIM};
        for (int i = 0; i < nBoards; ++i) {
            vSim.push_back("--board");
            vSim.push_back("127.0.0.1:0");
        }
        vSim.push_back("--signal");
        vSim.push_back(sig.pszSignal);
        const std::string strSigDir = strDir + "/" + sig.pszName;
        mkdir(strSigDir.c_str(), 0755);
        const pid_t sim = Spawn(vSim, strSigDir + "/sim.out");
        std::vector<std::string> vBoards;
        for (int k = 0; k < 200 && static_cast<int>(vBoards.size()) < nBoards; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::string s = ReadAll(strSigDir + "/sim.out");
            if (s.find("running") == std::string::npos) continue;
            for (std::size_t n = s.find("listening on 127.0.0.1:"); n != std::string::npos;
                 n = s.find("listening on 127.0.0.1:", n + 1))
                vBoards.push_back("127.0.0.1:" + std::to_string(std::atoi(s.c_str() + n + 23)));
        }
        if (static_cast<int>(vBoards.size()) != nBoards) {
            std::printf("vorla-sim did not start its boards\n");
            kill(sim, SIGTERM);
            return 1;
        }

        std::printf("\n-- %s (%s): %d boards x 1000 conversions/s, %d s a run (points: every board's, from the "
                    "summary)\n",
                    sig.pszName, sig.pszSignal, nBoards, nSeconds);
        std::printf("%-9s %7s %9s %9s %12s %11s %10s   %s\n", "format", "exit", "CPU %", "CPU s", "points",
                    "bytes/pt", "vs none", "RSS MB at 10 %, 20 %, ... 90 % of the run");
        // hdf5: a file per board, the target's case; hdf5 rack: one file
        // with a group per board.
        const struct {
            const char* pszName;
            const char* pszFormat;
            const char* pszFile;
        } runs[] = {{"none", "none", ""},
                    {"csv", "csv", "{addr}.csv"},
                    {"hdf5", "hdf5", "{addr}.h5"},
                    {"hdf5 rack", "hdf5", "rack.h5"}};
        double fNone = 0;
        for (const auto& run : runs) {
            const std::string strName = run.pszName;
            const std::string strFolder = strName == "hdf5 rack" ? "hdf5-rack" : strName;
            const SRun r = RunScan(strFolder, run.pszFormat, run.pszFile, vBoards, nSeconds, strSigDir);
            if (strName == "none") fNone = r.fCpuSeconds;
            const double fPerPoint = r.ullPoints ? static_cast<double>(r.ullBytes) / r.ullPoints : 0.0;
            std::printf("%-9s %7d %9.1f %9.2f %12llu %11.2f %9.2fx  ", run.pszName, r.nStatus,
                        100.0 * r.fCpuSeconds / r.fWall, r.fCpuSeconds, static_cast<unsigned long long>(r.ullPoints),
                        fPerPoint, fNone > 0 ? r.fCpuSeconds / fNone : 0.0);
            for (const long l : r.vRss) std::printf(" %.1f", static_cast<double>(l) / 1024.0);
            std::printf("\n");
            if (std::string(run.pszFormat) == "hdf5") DatasetBytes(strSigDir + "/" + strFolder);
            if (r.ullWritten != 0 && r.ullWritten != r.ullPoints)
                std::printf("       rows written %llu of %llu\n", static_cast<unsigned long long>(r.ullWritten),
                            static_cast<unsigned long long>(r.ullPoints));
        }
        kill(sim, SIGTERM);
        waitpid(sim, nullptr, 0);
    }
    std::string strRm = "rm -rf '" + strDir + "'";
    if (std::system(strRm.c_str()) != 0) std::printf("could not remove %s\n", strDir.c_str());
    return 0;
}
