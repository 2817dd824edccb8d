/*
 * Tests only the read and write bits of group and others, so 0711 gives no warning.
 */
#include "PasswordFile.h"

#include "TopicRules.h"

#include <cstdio>
#include <sys/stat.h>

namespace cli {

std::string PasswordModeWarning(const std::string& strPath, mode_t mode)
{
    const mode_t OTHERS = S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
    if ((mode & OTHERS) == 0) return "";
    char szMode[8];
    // The mask drops the file type: 0100640 prints as 0640, which warns of reading, while 0620
    // warns of changing.
    std::snprintf(szMode, sizeof szMode, "%04o", static_cast<unsigned>(mode & 07777));
    const bool bRead = (mode & (S_IRGRP | S_IROTH)) != 0;
    const std::string strShown = ShownText(strPath, 200);
    return "warning: the password file '" + strShown + "' has mode " + szMode + ": users other than its owner can " +
           (bRead ? "read" : "change") + " it (chmod 600 '" + strShown + "')";
}

}  // namespace cli
