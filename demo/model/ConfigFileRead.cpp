#include "model/ConfigFileRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace demo {

ConfigFileText ReadConfigFile(const std::string &path, std::size_t nLimit)
{
    ConfigFileText result;
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return result;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        result.State = ConfigFileState::NotRegular;
        return result;
    }
    std::string szText(nLimit + 1, '\0');
    std::size_t nHave = 0;
    bool bFailed = false;
    while (nHave < szText.size()) {
        const ssize_t n = ::read(fd, szText.data() + nHave, szText.size() - nHave);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            bFailed = true;
            break;
        }
        if (n == 0)
            break;
        nHave += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (bFailed)
        return result;
    if (nHave > nLimit) {
        // Only whole lines before the bound: a value cut in two would read
        // as another value.
        std::size_t nCut = nLimit;
        while (nCut > 0 && szText[nCut - 1] != '\n' && szText[nCut - 1] != '\r')
            --nCut;
        nHave = nCut;
        result.bCut = true;
    }
    szText.resize(nHave);
    result.State = ConfigFileState::Read;
    result.Text = std::move(szText);
    return result;
}

std::string NotRegularFileMessage(const std::string &path)
{
    return "Could not read " + path + ": it is not a regular file; the program goes on as if it were absent";
}

} // namespace demo
