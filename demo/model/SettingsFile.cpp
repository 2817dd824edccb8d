// Moving the settings file's bytes: a bounded read of a regular file, and a
// save that replaces the old file only once the new one is whole on disk.
#include "model/SettingsFile.h"

#include "model/SettingsText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace demo {
namespace {

using settings::Decimal;

std::string ErrnoText(int nErr) { return std::generic_category().message(nErr); }

std::string SaveFailure(const std::string &path, int nErr)
{
    return "Could not save the settings to " + path + ": " + ErrnoText(nErr);
}

class CFd {
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFd(const CFd &) = delete;
    CFd &operator=(const CFd &) = delete;
    int Get() const { return m_fd; }
    // Closes now, for the caller to see the error of the last write-back.
    int Close()
    {
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string FolderOf(const std::string &path)
{
    const std::size_t nSlash = path.rfind('/');
    if (nSlash == std::string::npos) return ".";
    return nSlash == 0 ? "/" : path.substr(0, nSlash);
}

std::atomic<unsigned> g_ulTempCounter{0};

} // namespace


SettingsLoad LoadSettingsFile(const std::string &path, AppSettings &settings)
{
    SettingsLoad load;
    const ConfigFileText file = ReadConfigFile(path, SETTINGS_FILE_READ_LIMIT);
    load.State = file.State;
    if (file.State == ConfigFileState::Read) load.BadLines = ReadSettingsText(file.Text, settings);
    return load;
}

std::string SettingsLoadMessage(const std::string &path, const SettingsLoad &load)
{
    if (load.State == ConfigFileState::NotRegular) return NotRegularFileMessage(path);
    if (load.BadLines.empty()) return "";
    // A file typed over with nonsense would make a message too long to read.
    constexpr std::size_t MAX_LINES_NAMED = 20;
    const std::size_t nNamed = std::min(load.BadLines.size(), MAX_LINES_NAMED);
    std::string szLines;
    for (std::size_t i = 0; i < nNamed; ++i) {
        if (i > 0) szLines += i + 1 == nNamed && nNamed == load.BadLines.size() ? " and " : ", ";
        szLines += Decimal(load.BadLines[i]);
    }
    if (nNamed < load.BadLines.size()) szLines += " and " + Decimal(static_cast<long long>(load.BadLines.size() - nNamed)) + " more";
    return std::string("Could not use line") + (load.BadLines.size() > 1 ? "s " : " ") + szLines + " of " + path +
           ": the value is no number or lies outside what the setting allows, so the setting keeps its start "
           "value (or its nearest allowed value)";
}

std::string SaveSettingsFile(const std::string &path, const AppSettings &settings)
{
    const std::string szText = WriteSettingsText(settings);

    // A link to the file stays a link: the file it names is replaced.
    std::string szTarget = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char *pszReal = ::realpath(path.c_str(), nullptr)) {
            szTarget = pszReal;
            std::free(pszReal);
        }
    }
    const bool bOldMode = ::stat(szTarget.c_str(), &st) == 0 && S_ISREG(st.st_mode);

    // A name of its own per save, so two saves at once never share a file.
    std::string szTemp;
    int fdTemp = -1;
    for (int nTry = 0; nTry < 16 && fdTemp < 0; ++nTry) {
        szTemp = szTarget + ".new-" + Decimal(::getpid()) + "-" + Decimal(g_ulTempCounter++);
        fdTemp = ::open(szTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fdTemp < 0 && errno != EEXIST) break;
    }
    if (fdTemp < 0) return SaveFailure(path, errno);
    CFd fd(fdTemp);
    const auto fail = [&](int nErr) {
        ::unlink(szTemp.c_str());
        return SaveFailure(path, nErr);
    };
    // The old file's permissions carry over to its successor.
    if (bOldMode && ::fchmod(fd.Get(), st.st_mode & 07777) != 0) return fail(errno);
    if (!WriteAll(fd.Get(), szText)) return fail(errno);
    // On the disk before the rename, or a crash could leave the new name
    // pointing at an empty file.
    if (::fsync(fd.Get()) != 0) return fail(errno);
    if (fd.Close() != 0) return fail(errno);
    if (::rename(szTemp.c_str(), szTarget.c_str()) != 0) return fail(errno);
    // Make the rename itself durable; some file systems cannot sync a
    // folder, and the new file is in place either way.
    const int fdFolder = ::open(FolderOf(szTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdFolder >= 0) {
        ::fsync(fdFolder);
        ::close(fdFolder);
    }
    return "";
}

} // namespace demo
