#include "ConfigParse.h"

#include "ScanConfig.h"

#include "platform/RegularFile.h"

#include <cstdio>
#include <vector>

namespace cli {

namespace {

constexpr int EXIT_USAGE = 2;

int Refuse(const std::string& strWhat)
{
    std::fprintf(stderr, "ravix: %s\nRun 'ravix --help' or 'ravix COMMAND --help' for the options.\n",
                 strWhat.c_str());
    return EXIT_USAGE;
}

}  // namespace

int ParseCommandLine(CLI::App& app, const CLI::App& scan, int argc, char** argv)
{
    const auto ConfigFile = [&scan] {
        const CLI::Option* p = scan.get_option_no_throw("--config");
        return p && p->count() ? p->as<std::string>() : std::string();
    };
    // First the command line alone: it says which file, and which options
    // it gives itself. What it lacks (the boards, --rate) may be in the file.
    std::string strConfig;
    try {
        app.parse(argc, argv);
        strConfig = ConfigFile();
        if (strConfig.empty()) return -1;
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        strConfig = ConfigFile();
        if (strConfig.empty() || !scan.parsed()) return Refuse(e.what());
    }
    std::string strText;
    switch (plat::ReadRegularFile(strConfig, MAX_CONFIG_FILE_BYTES + 1, &strText)) {
    case plat::ERegularFile::Read: break;
    case plat::ERegularFile::Absent: return Refuse("--config: cannot read " + strConfig);
    case plat::ERegularFile::NotRegular: return Refuse("--config: " + strConfig + " is not a regular file");
    }
    if (strText.size() > MAX_CONFIG_FILE_BYTES) return Refuse("--config: " + strConfig + " is larger than 1 MB");
    SConfigArgs args;
    std::string strError;
    const CLI::Option* pBoards = scan.get_option_no_throw("ADDR");
    if (!ConfigArgs(strConfig, strText, scan, pBoards && pBoards->count() > 0, args, strError)) return Refuse(strError);

    // Then the command line with the file's keys after it: one parse, with
    // every check the command line has.
    std::vector<std::string> vArgs(argv, argv + argc);
    vArgs.insert(vArgs.end(), args.vArgs.begin(), args.vArgs.end());
    if (!args.vBoards.empty()) {
        vArgs.emplace_back("--");
        vArgs.insert(vArgs.end(), args.vBoards.begin(), args.vBoards.end());
    }
    std::vector<char*> vPtrs;
    for (std::string& s : vArgs) vPtrs.push_back(s.data());
    try {
        app.parse(static_cast<int>(vPtrs.size()), vPtrs.data());
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        return Refuse(PlaceConfigError(strConfig, args, e.what()));
    }
    return -1;
}

}  // namespace cli
