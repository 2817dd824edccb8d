#include "script/NearestNames.h"

#include <gtest/gtest.h>

namespace demo {
namespace {

const std::vector<NameCandidate> MAIN = {
    {"Connect", "Connect"},     {"BtnScan", "Start Scan"},   {"ShowGraphic", "Show Graph"},
    {"txtScansCompleted", ""},  {"BtnSysCal", "SysCal"},     {"ComboRate", ""},
    {"SndRateBtn", "Send Rate"}, {"frmMain.CmdOK", "OK"},    {"frmGraph.CmdOK", "OK"},
};

std::vector<std::string> Nearest(const char *szWanted)
{
    std::vector<std::string> names;
    for (size_t i : NearestNames(szWanted, MAIN))
        names.push_back(MAIN[i].szName);
    return names;
}

TEST(NearestNames, TheCaptionOrNameMeantComesFirst)
{
    struct Case {
        const char *wanted;
        std::vector<std::string> nearest;
    };
    const std::vector<Case> cases = {
        {"StartScan", {"BtnScan"}},                       // the caption without its blank
        {"start scan", {"BtnScan"}},                      // letter case and blanks do not count
        {"&Show Graph", {"ShowGraphic"}},                 // nor the mnemonic's &
        {"BtnScn", {"BtnScan"}},                          // one letter left out
        {"Conect", {"Connect"}},
        {"ShowGraph", {"ShowGraphic"}},                   // held in the name, and the caption itself
        {"Graph", {"ShowGraphic"}},                       // a part of the name
        {"Rate", {"ComboRate", "SndRateBtn"}},            // the shorter name first
        {"CmdOk", {"frmMain.CmdOK", "frmGraph.CmdOK"}},  // a WINDOW.NAME by its NAME
        {"Exit", {}},                                     // nothing near
        {"on", {}},                                       // too short to be a part of "Connect"
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Nearest(c.wanted), c.nearest) << c.wanted;
}

TEST(NearestNames, AtMostTheAskedNumberBestFirst)
{
    std::vector<NameCandidate> many;
    for (const char *sz : {"Scan4", "Scan", "Scan12", "Scan1"})
        many.push_back({sz, ""});
    std::vector<size_t> nearest = NearestNames("Scan", many, 3);
    EXPECT_EQ(nearest, (std::vector<size_t>{1, 0, 3}));
}

TEST(NearestNames, DidYouMeanNamesEachWithItsCaption)
{
    EXPECT_EQ(DidYouMean(MAIN, {1}), "; did you mean BtnScan (\"Start Scan\")?");
    EXPECT_EQ(DidYouMean(MAIN, {5, 6}), "; did you mean ComboRate or SndRateBtn (\"Send Rate\")?");
    EXPECT_EQ(DidYouMean(MAIN, {0, 1, 2}),
              "; did you mean Connect (\"Connect\"), BtnScan (\"Start Scan\") or ShowGraphic (\"Show Graph\")?");
    EXPECT_EQ(DidYouMean({{"Lbl", "say \"hi\""}}, {0}), "; did you mean Lbl (\"say \\\"hi\\\"\")?");
    EXPECT_EQ(DidYouMean(MAIN, {}), "");
}

TEST(NearestNames, EditDistanceAndKey)
{
    EXPECT_EQ(EditDistance("", ""), 0u);
    EXPECT_EQ(EditDistance("abc", ""), 3u);
    EXPECT_EQ(EditDistance("kitten", "sitting"), 3u);
    EXPECT_EQ(EditDistance("btnscan", "btnscn"), 1u);
    EXPECT_EQ(NameKey("&Start Scan:"), "startscan");
    EXPECT_EQ(NameKey("Label1(3)"), "label13");
}

} // namespace
} // namespace demo
