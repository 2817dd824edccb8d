#include "OutputFiles.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

const char SEQ[] = "{seq}";
constexpr std::size_t SEQ_LEN = sizeof SEQ - 1;

std::string FolderOf(const std::string& strPath)
{
    const std::size_t n = strPath.rfind('/');
    return n == std::string::npos ? "." : (n == 0 ? "/" : strPath.substr(0, n));
}

std::string NameOf(const std::string& strPath)
{
    const std::size_t n = strPath.rfind('/');
    return n == std::string::npos ? strPath : strPath.substr(n + 1);
}

// Why a stat mode is unusable as a file, or "" for a regular file.
std::string NotRegular(mode_t uMode)
{
    if (S_ISREG(uMode)) return "";
    if (S_ISDIR(uMode)) return std::strerror(EISDIR);
    return "not a regular file (" + FileKindText(uMode) + ")";
}

}  // namespace

std::string FileKindText(unsigned uMode)
{
    const mode_t m = static_cast<mode_t>(uMode);
    if (S_ISDIR(m)) return "a folder";
    if (S_ISFIFO(m)) return "a FIFO";
    if (S_ISCHR(m)) return "a character device";
    if (S_ISBLK(m)) return "a block device";
    if (S_ISSOCK(m)) return "a socket";
    if (S_ISLNK(m)) return "a symbolic link";
    return "not a regular file";
}

unsigned NextSequence(const std::vector<std::string>& vNames, const std::string& strNamePattern)
{
    const std::size_t nAt = strNamePattern.find(SEQ);
    if (nAt == std::string::npos) return 1;
    const std::string strHead = strNamePattern.substr(0, nAt), strTail = strNamePattern.substr(nAt + SEQ_LEN);
    unsigned nHighest = 0;
    for (const std::string& s : vNames) {
        if (s.size() <= strHead.size() + strTail.size() || s.compare(0, strHead.size(), strHead) != 0 ||
            s.compare(s.size() - strTail.size(), strTail.size(), strTail) != 0)
            continue;
        const std::string strDigits = s.substr(strHead.size(), s.size() - strHead.size() - strTail.size());
        // The file names number with four digits at least.
        if (strDigits.size() < 4 || strDigits.size() > 9 ||
            strDigits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const unsigned n = static_cast<unsigned>(std::strtoul(strDigits.c_str(), nullptr, 10));
        if (n > nHighest) nHighest = n;
    }
    return nHighest + 1;
}

unsigned FirstSequence(const std::string& strPattern)
{
    const std::string strName = NameOf(strPattern);
    if (strName.find(SEQ) == std::string::npos) return 1;
    std::vector<std::string> vNames;
    if (DIR* p = opendir(FolderOf(strPattern).c_str())) {
        while (const dirent* e = readdir(p)) vNames.emplace_back(e->d_name);
        closedir(p);
    }
    return NextSequence(vNames, strName);
}

std::string SameFileKey(const std::string& strPath)
{
    char sz[PATH_MAX];
    const std::string strFolder = FolderOf(strPath);
    const std::string strResolved = realpath(strFolder.c_str(), sz) ? std::string(sz) : strFolder;
    std::string strName = NameOf(strPath);
    // A link to a file (or to another name of the same file) is that file.
    struct stat st {};
    if (stat(strPath.c_str(), &st) == 0)
        return "#" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    return strResolved + "/" + strName;
}

bool CheckFile(const std::string& strPath, EFileUse eUse, std::string& strError)
{
    const std::string strVerb = eUse == EFileUse::Read ? "cannot read " : "cannot write ";
    struct stat st {};
    if (stat(strPath.c_str(), &st) == 0) {
        if (const std::string s = NotRegular(st.st_mode); !s.empty()) {
            strError = strVerb + strPath + ": " + s;
            return false;
        }
        if (eUse == EFileUse::New) {
            strError = strPath + " exists: a recording is never overwritten (give --overwrite to replace it)";
            return false;
        }
        if (access(strPath.c_str(), eUse == EFileUse::Read ? R_OK : W_OK) != 0) {
            strError = strVerb + strPath + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    if (eUse == EFileUse::Read || errno != ENOENT) {
        strError = strVerb + strPath + ": " + std::strerror(errno);
        return false;
    }
    const std::string strFolder = FolderOf(strPath);
    int nErrno = 0;
    if (stat(strFolder.c_str(), &st) != 0) nErrno = errno;
    else if (!S_ISDIR(st.st_mode)) nErrno = ENOTDIR;
    else if (access(strFolder.c_str(), W_OK | X_OK) != 0) nErrno = errno;
    if (nErrno != 0) {
        strError = strVerb + strPath + ": " + std::strerror(nErrno);
        return false;
    }
    return true;
}

int OpenOutputFile(const std::string& strPath, bool bOverwrite, std::string& strError)
{
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of
    // holding the tool in open; nothing is truncated before the fstat.
    const int nFlags = O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (bOverwrite ? 0 : O_EXCL);
    const int h = open(strPath.c_str(), nFlags, 0644);
    if (h < 0) {
        const int nErrno = errno;
        struct stat st {};
        if (nErrno == EEXIST && !bOverwrite && stat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            strError = strPath + " exists: a recording is never overwritten (give --overwrite to replace it)";
        else if ((nErrno == ENXIO || nErrno == EEXIST) && stat(strPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            strError = "cannot write " + strPath + ": " + NotRegular(st.st_mode);
        else
            strError = "cannot write " + strPath + ": " + std::strerror(nErrno);
        return -1;
    }
    struct stat st {};
    std::string strWhy;
    if (fstat(h, &st) != 0) strWhy = std::strerror(errno);
    else strWhy = NotRegular(st.st_mode);
    if (strWhy.empty() && flock(h, LOCK_EX | LOCK_NB) != 0)
        strWhy = errno == EWOULDBLOCK ? "open by another program" : std::strerror(errno);
    if (strWhy.empty()) {
        flock(h, LOCK_UN);
        if (bOverwrite && st.st_size > 0 && ftruncate(h, 0) != 0) strWhy = std::strerror(errno);
    }
    // Writes to a regular file block as they always do.
    if (strWhy.empty() && fcntl(h, F_SETFL, fcntl(h, F_GETFL) & ~O_NONBLOCK) != 0) strWhy = std::strerror(errno);
    if (!strWhy.empty()) {
        close(h);
        strError = "cannot write " + strPath + ": " + strWhy;
        return -1;
    }
    return h;
}

}  // namespace cli
