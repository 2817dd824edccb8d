#include "base/ConfigFile.h"

#include "platform/RegularFile.h"

bool ReadConfigFile(const std::string& strPath, std::string* pstrText)
{
    return plat::ReadRegularFile(strPath, CONFIG_FILE_CAP, pstrText) == plat::ERegularFile::Read;
}
