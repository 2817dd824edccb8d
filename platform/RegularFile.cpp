#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

ERegularFile ReadRegularFile(const std::string& strPath, std::size_t nCap, std::string* pstrText)
{
    pstrText->clear();
    // O_NONBLOCK: opening a FIFO for reading returns at once instead of
    // waiting for a writer; for a regular file it changes nothing.
    const int hFile = open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (hFile < 0) return ERegularFile::Absent;
    struct stat st {};
    if (fstat(hFile, &st) != 0) {
        close(hFile);
        return ERegularFile::Absent;
    }
    if (!S_ISREG(st.st_mode)) {
        close(hFile);
        return ERegularFile::NotRegular;
    }
    const std::size_t nSize = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    pstrText->resize(nSize < nCap ? nSize : nCap);
    std::size_t nDone = 0;
    bool bOk = true;
    // The size may change under the read: what is there, up to the room, counts.
    while (nDone < pstrText->size()) {
        const ssize_t lRead = read(hFile, pstrText->data() + nDone, pstrText->size() - nDone);
        if (lRead < 0 && errno == EINTR) continue;
        if (lRead < 0) bOk = false;
        if (lRead <= 0) break;
        nDone += static_cast<std::size_t>(lRead);
    }
    close(hFile);
    pstrText->resize(bOk ? nDone : 0);
    return bOk ? ERegularFile::Read : ERegularFile::Absent;
}

}  // namespace plat
