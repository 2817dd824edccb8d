#include "FileInUse.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

// Whether the HDF5 file at strPath is marked open for writing: its
// superblock (version 2 or later, at 0, 512, 1024, ...) carries the
// writer's flags until that writer closes it. A writer in the
// single-writer mode holds no lock that would show it otherwise.
bool MarkedOpenForWriting(const std::string& strPath)
{
    static const uint8_t SIGNATURE[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
    const int h = open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (h < 0) return false;
    bool bMarked = false;
    struct stat st {};
    if (fstat(h, &st) == 0 && S_ISREG(st.st_mode)) {
        for (off_t at = 0; at + 12 <= st.st_size && at <= (off_t(1) << 30); at = at ? at * 2 : 512) {
            uint8_t a[12];
            if (pread(h, a, sizeof a, at) != static_cast<ssize_t>(sizeof a)) break;
            if (std::memcmp(a, SIGNATURE, sizeof SIGNATURE) != 0) continue;
            bMarked = a[8] >= 2 && (a[11] & 0x05) != 0;
            break;
        }
    }
    close(h);
    return bMarked;
}

}  // namespace

bool CheckNotInUse(const std::string& strPath, std::string& strError)
{
    if (!MarkedOpenForWriting(strPath)) return true;
    strError = "cannot write " + strPath +
               ": open by another program (or left open by one that was killed: 'h5clear -s' clears the mark)";
    return false;
}

}  // namespace cli
