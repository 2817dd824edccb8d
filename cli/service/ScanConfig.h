// `ravix scan --config FILE.toml`: the scan's options kept in a file, each
// under its own long name ("rate = 1000", "reconnect = true", the boards as
// boards = ["10.0.0.5", "10.0.0.6:2323"]). CLI11 reads the file; the keys
// become the command-line arguments they stand for, so that every check of
// the command line holds for the file too. An option given on the command
// line keeps the command line's value.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace cli {

constexpr std::size_t MAX_CONFIG_FILE_BYTES = 1 << 20;
constexpr const char* CONFIG_BOARDS_KEY = "boards";

// Where a key of the file stands, to name it in a message.
struct SConfigKey {
    std::string strKey;
    std::string strOption;   // "--rate"; empty for the boards
    int nLine = 0;
};

struct SConfigArgs {
    std::vector<std::string> vArgs;     // options, "--rate", "1000", ...
    std::vector<std::string> vBoards;   // from boards = [...], unless the command line names boards
    std::vector<SConfigKey> vKeys;
};

// The arguments for the keys of strText (the file strFile) that the scan
// command knows and whose option the command line left out. False with
// "FILE:LINE: key 'K': what is wrong" for an unknown key, a table, a value
// of the wrong shape (a list for a single value, a flag not true or false).
bool ConfigArgs(const std::string& strFile, const std::string& strText, const CLI::App& scan,
                bool bBoardsOnCommandLine, SConfigArgs& out, std::string& strError);

// The line (from 1) where strKey is given in strText; 0 when none is.
int ConfigKeyLine(const std::string& strText, const std::string& strKey);

// A refusal of the arguments the file stood for, placed at the key whose
// option it names: "FILE:LINE: key 'rate': ...". strMessage as it is when
// it names no key of the file.
std::string PlaceConfigError(const std::string& strFile, const SConfigArgs& args, const std::string& strMessage);

}  // namespace cli
