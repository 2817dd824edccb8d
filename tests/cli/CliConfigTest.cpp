// `ravix scan --config`: the keys of a file turned into the arguments they
// stand for, against a scan command shaped like the tool's.
#include "service/ScanConfig.h"

#include <gtest/gtest.h>

namespace {

// The options added below are bound to these members by reference, so parsing writes into this
// object and it must outlive any use of app.
struct CScanApp {
    CLI::App app{"ravix"};
    CLI::App* pScan = nullptr;
    int nPort = 23;
    std::vector<std::string> vBoards, vOutputs;
    double fRate = 0.0;
    bool bReconnect = false;
    std::string strConfig;
    CScanApp()
    {
        // The port belongs to the parent app while ConfigArgs is handed the scan subcommand, so
        // the port key in the first test shows that options of the parent are accepted too.
        app.add_option("--port", nPort);
        pScan = app.add_subcommand("scan");
        pScan->add_option("ADDR", vBoards);
        pScan->add_option("--rate", fRate);
        pScan->add_flag("--reconnect", bReconnect);
        pScan->add_option("-o,--output", vOutputs);
        pScan->add_option("--config", strConfig);
    }
};

TEST(ScanConfig, KeysBecomeTheirArguments)
{
    CScanApp a;
    // The output list runs over two lines on purpose: a value may contain a newline without ending
    // its key.
    const std::string strText = "# the rack in hall 2\n"
                                "boards = [\"10.0.0.5\", \"10.0.0.6:2323\"]\n"
                                "rate = 1000\n"
                                "reconnect = true\n"
                                "port = 2323\n"
                                "output = [\"a-{addr}.h5\",\n          \"all.csv\"]\n";
    cli::SConfigArgs out;
    std::string strError;
    ASSERT_TRUE(cli::ConfigArgs("rack.toml", strText, *a.pScan, false, out, strError)) << strError;
    EXPECT_EQ(out.vBoards, (std::vector<std::string>{"10.0.0.5", "10.0.0.6:2323"}));
    // Arguments keep the order of the file. A list repeats its option once per element, a true
    // flag stands without a value, and the boards go to vBoards because ADDR is positional.
    EXPECT_EQ(out.vArgs, (std::vector<std::string>{"--rate=1000", "--reconnect", "--port=2323", "--output=a-{addr}.h5",
                                                   "--output=all.csv"}));
    // A false flag is the flag left out; boards named on the command line win.
    cli::SConfigArgs off;
    // The fourth argument is true when boards were already given on the command line, so the
    // file's board "x" is dropped.
    ASSERT_TRUE(cli::ConfigArgs("rack.toml", "reconnect = false\nboards = [\"x\"]\n", *a.pScan, true, off, strError));
    EXPECT_TRUE(off.vArgs.empty());
    EXPECT_TRUE(off.vBoards.empty());
}

TEST(ScanConfig, CommandLineOverridesTheFile)
{
    CScanApp a;
    const char* argv[] = {"ravix", "scan", "--rate", "50", "-o", "x.csv"};
    // The parse has to run before ConfigArgs, which tells from the parsed app that --rate and -o
    // were given. The output key is overridden although the command line used the short name.
    a.app.parse(6, const_cast<char**>(argv));
    cli::SConfigArgs out;
    std::string strError;
    ASSERT_TRUE(cli::ConfigArgs("f.toml", "rate = 1000\noutput = [\"y.csv\"]\nreconnect = true\n", *a.pScan, false, out,
                                strError));
    EXPECT_EQ(out.vArgs, (std::vector<std::string>{"--reconnect"}));
}

TEST(ScanConfig, RefusalsNameFileLineAndKey)
{
    const struct {
        const char* szText;
        const char* szWant;
    } CASES[] = {
        {"rate = 100\n\n# next\nrat = 5\n", "f.toml:4: key 'rat': ravix scan has no option --rat"},
        {"[scan]\nrate = 100\n", "f.toml:1: key 'scan': the file holds the options of ravix scan as plain keys"},
        {"rate = 100\nreconnect = 3\n", "f.toml:2: key 'reconnect': takes true or false"},
        {"rate = [1, 2]\n", "f.toml:1: key 'rate': takes one value, not a list"},
        {"config = \"other.toml\"\n", "f.toml:1: key 'config': ravix scan has no option --config"},
        {"\"rate\" = 5\nhelp = true\n", "f.toml:2: key 'help': ravix scan has no option --help"},
    };
    for (const auto& c : CASES) {
        CScanApp a;
        cli::SConfigArgs out;
        std::string strError;
        EXPECT_FALSE(cli::ConfigArgs("f.toml", c.szText, *a.pScan, false, out, strError)) << c.szText;
        // rfind from position 0 is a prefix test, so a message may carry more text after the
        // wanted part.
        EXPECT_EQ(strError.rfind(c.szWant, 0), 0u) << c.szText << " gave: " << strError;
    }
}

TEST(ScanConfig, ParseErrorsPlacedAtTheirKey)
{
    CScanApp a;
    cli::SConfigArgs out;
    std::string strError;
    ASSERT_TRUE(cli::ConfigArgs("f.toml", "boards = [\"a\"]\nrate = 5\noutput = [\"o\"]\n", *a.pScan, false, out,
                                strError));
    // The option name in a parser message is looked up among the keys that ConfigArgs recorded in
    // out, which gives the line to put in front.
    EXPECT_EQ(cli::PlaceConfigError("f.toml", out, "--rate: 5 is out of range"),
              "f.toml:2: key 'rate': --rate: 5 is out of range");
    // The whole option name must match: --rate-limit begins with --rate but is not that key, so
    // the message comes back unchanged, as it does for an option the file never set.
    EXPECT_EQ(cli::PlaceConfigError("f.toml", out, "--rate-limit: no"), "--rate-limit: no");
    EXPECT_EQ(cli::PlaceConfigError("f.toml", out, "--avg is wrong"), "--avg is wrong");
    EXPECT_EQ(cli::ConfigKeyLine("a = 1\n  b=2\n", "b"), 2);
    // Lines start at 1, so 0 is free to mean that the key was not found.
    EXPECT_EQ(cli::ConfigKeyLine("a = 1\n", "b"), 0);
}

}  // namespace
