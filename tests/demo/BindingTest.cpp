// The export check: the order of the look-up and the message of the first
// missing function, through a resolver that lacks one name.
#include "app/DriverBinding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace demo {
namespace {

struct SMissing {
    const char *szName;
    std::string looked; // every name asked for, in order
};

void *Resolve(void *ctx, const char *szName)
{
    auto *p = static_cast<SMissing *>(ctx);
    p->looked += std::string(szName) + " ";
    static int s_anything;
    return std::strcmp(szName, p->szName) == 0 ? nullptr : &s_anything;
}

TEST(Binding, MessageOfTheFirstMissingExport)
{
    struct Case { const char *szMissing; const char *szMessage; };
    const Case cases[] = {
        {"Pub_TestPins", "This version of Vorla Demo application requires a newer version of libravix.so, one that "
                         "supports Pub_TestPins. Install the latest version of libravix.so and try again"},
        {"Pub_ReadExScanDataDbl", "Use DLL version that supports Pub_ReadExScanDbl"},
        {"Pub_ExtendedScan", "Use DLL version that supports Pub_ExtendedScan"},
        {"Pub_SetMaskedDigOut", "Use the DLL version that supports Pub_SetMaskedDigOut"},
        {"Pub_GetLastError", "This version of Vorla Demo application requires a newer version of libravix.so that "
                             "supports Pub_GetLastError. Install the latest version of libravix.so and try again"},
        // The first 22 are named too, where the old program showed an empty box.
        {"Pub_SetRate", "libravix.so does not provide Pub_SetRate. Install the latest version of libravix.so and "
                        "try again"},
        {"Pub_NetworkEventThread", "libravix.so does not provide Pub_NetworkEventThread. Install the latest version "
                                   "of libravix.so and try again"},
    };
    for (const Case &c : cases) {
        SMissing missing{c.szMissing, {}};
        DriverApi api;
        BindResult result = CheckDriverExports(Resolve, &missing, api);
        EXPECT_FALSE(result.bOk) << c.szMissing;
        EXPECT_EQ(result.szDriverErrMsg, c.szMessage);
        // The look-up stops at the missing name.
        EXPECT_EQ(missing.looked.substr(missing.looked.size() - std::strlen(c.szMissing) - 1),
                  std::string(c.szMissing) + " ");
    }
}

TEST(Binding, AllThirtyEightInTheirOrder)
{
    SMissing none{"no such export", {}};
    DriverApi api;
    BindResult result = CheckDriverExports(Resolve, &none, api);
    EXPECT_TRUE(result.bOk);
    EXPECT_TRUE(result.szDriverErrMsg.empty());
    EXPECT_TRUE(api.Pub_TrigExtendedScan && api.Pub_OpenConnection);
    EXPECT_EQ(none.looked.rfind("Pub_OpenConnection Pub_CloseConnection Pub_SetRate Pub_SetChan Pub_SetDigOut", 0),
              0u);
    int count = 0;
    for (char c : none.looked)
        count += c == ' ';
    EXPECT_EQ(count, 38);
    EXPECT_NE(none.looked.find("Pub_NetworkEventThread Pub_ExtendedScan Pub_ReadExScanDataDbl"), std::string::npos);
    EXPECT_EQ(none.looked.substr(none.looked.size() - 52), "Pub_TestPins Pub_TrigStartScan Pub_TrigExtendedScan ");
}

} // namespace
} // namespace demo
