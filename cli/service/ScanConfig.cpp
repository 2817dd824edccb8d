/*
 * Translates the text of a config file into command-line arguments and keeps the line each key
 * stands on. ConfigArgs lets CLI11 read the file, checks each item's name and shape against the
 * scan's options and leaves out what the command line already gave. It relies on the option counts
 * of an earlier parse, so the command line must have been parsed before. PlaceConfigError then
 * uses the kept keys to tie a refusal of the combined arguments back to its line.
 */
#include "ScanConfig.h"

#include <sstream>

namespace cli {

namespace {

std::string Where(const std::string& strFile, int nLine, const std::string& strKey)
{
    return strFile + ":" + std::to_string(nLine) + ": key '" + strKey + "': ";
}

bool IsBool(const std::string& s) { return s == "true" || s == "false"; }

std::string Trimmed(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

}  // namespace

// CLI11's items carry no line numbers, so the text is searched again by simple means. The first
// match wins.
int ConfigKeyLine(const std::string& strText, const std::string& strKey)
{
    std::istringstream in(strText);
    std::string strLine;
    for (int n = 1; std::getline(in, strLine); ++n) {
        const std::string s = Trimmed(strLine);
        if (s.empty() || s[0] == '#') continue;
        if (s[0] == '[') {
            // A table is found by how its name begins: '[[scan]]' becomes 'scan]]', which starts
            // with the key 'scan'.
            std::string strTable = s;
            while (!strTable.empty() && (strTable.front() == '[' || strTable.front() == ' ')) strTable.erase(0, 1);
            if (strTable.rfind(strKey, 0) == 0) return n;
            continue;
        }
        const std::size_t nEq = s.find('=');
        std::string strName = Trimmed(s.substr(0, nEq));
        if (strName.size() >= 2 && (strName.front() == '"' || strName.front() == '\'') &&
            strName.back() == strName.front())
            strName = strName.substr(1, strName.size() - 2);
        if (strName == strKey) return n;
    }
    return 0;
}

bool ConfigArgs(const std::string& strFile, const std::string& strText, const CLI::App& scan,
                bool bBoardsOnCommandLine, SConfigArgs& out, std::string& strError)
{
    std::istringstream in(strText);
    std::vector<CLI::ConfigItem> vItems;
    try {
        vItems = CLI::ConfigTOML().from_config(in);
    } catch (const CLI::ParseError& e) {
        strError = strFile + ": " + e.what();
        return false;
    }
    for (const CLI::ConfigItem& item : vItems) {
        if (item.name == "--") continue;   // the end of a table, said at its start
        const std::string strKey = item.parents.empty() ? item.name : item.parents.front();
        const int nLine = ConfigKeyLine(strText, strKey);
        if (!item.parents.empty()) {
            strError = Where(strFile, nLine, strKey) +
                       "the file holds the options of ravix scan as plain keys, without tables";
            return false;
        }
        if (item.name == CONFIG_BOARDS_KEY) {
            // Kept even when the command line names the boards; the empty option marks the key
            // that stands for ADDR.
            out.vKeys.push_back({strKey, "", nLine});
            if (!bBoardsOnCommandLine) out.vBoards = item.inputs;
            continue;
        }
        // The tool's own options (--port) count for the scan too.
        const CLI::Option* pOpt = item.name.empty() ? nullptr : scan.get_option_no_throw("--" + item.name);
        if (!pOpt && !item.name.empty() && scan.get_parent())
            pOpt = scan.get_parent()->get_option_no_throw("--" + item.name);
        if (!pOpt || item.name == "config" || item.name == "help") {
            strError = Where(strFile, nLine, strKey) + "ravix scan has no option --" + item.name;
            return false;
        }
        out.vKeys.push_back({strKey, "--" + item.name, nLine});
        const bool bFlag = pOpt->get_expected_max() == 0;
        if (bFlag) {
            if (item.inputs.size() != 1 || !IsBool(item.inputs[0])) {
                strError = Where(strFile, nLine, strKey) + "takes true or false";
                return false;
            }
        } else if (item.inputs.size() != 1 && pOpt->get_items_expected_max() <= 1) {
            // An empty list for a single-value option ends here too; only options that take
            // several values reach the check for no value.
            strError = Where(strFile, nLine, strKey) + "takes one value, not a list";
            return false;
        } else if (item.inputs.empty()) {
            strError = Where(strFile, nLine, strKey) + "has no value";
            return false;
        }
        // Comes after the shape checks, so a malformed value is refused even where the command
        // line overrides it.
        if (pOpt->count() > 0) continue;   // the command line says otherwise
        if (bFlag) {
            // false adds no argument, which is the same as leaving the flag out.
            if (item.inputs[0] == "true") out.vArgs.push_back("--" + item.name);
            continue;
        }
        // rate = 1000 becomes --rate=1000, a single argument, so a value such as -5 cannot be
        // taken for an option. A list gives one argument per value.
        for (const std::string& s : item.inputs) out.vArgs.push_back("--" + item.name + "=" + s);
    }
    return true;
}

std::string PlaceConfigError(const std::string& strFile, const SConfigArgs& args, const std::string& strMessage)
{
    for (const SConfigKey& k : args.vKeys) {
        const std::string& strName = k.strOption.empty() ? std::string("ADDR") : k.strOption;
        const std::size_t n = strMessage.find(strName);
        // "--rate" and not "--rate-limit": the name ends where the message's word does.
        if (n == std::string::npos) continue;
        // With '--rate' found at 0, e is 6; a '-' there means the message names a longer option,
        // and the next key is tried.
        const std::size_t e = n + strName.size();
        if (e < strMessage.size() && (std::isalnum(static_cast<unsigned char>(strMessage[e])) || strMessage[e] == '-'))
            continue;
        return Where(strFile, k.nLine, k.strKey) + strMessage;
    }
    return strMessage;
}

}  // namespace cli
