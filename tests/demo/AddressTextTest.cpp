#include "model/AddressText.h"
#include "model/CallbackCfg.h"
#include "model/ErrorText.h"

#include <gtest/gtest.h>

namespace demo {
namespace {

TEST(AddressText, NormalizeIP)
{
    struct Case { const char *in, *out; };
    const Case cases[] = {
        {"10. 0. 0 .5", "10.0.0.5"}, {"10.1.2", "10.1.2.0"}, {"abc", "0.0.0.0"},
        {"192.168. 1", "192.168.1.0"}, {"1.2.3.4.5", "1.2.3.4"}, {" 300.1.1.1 ", "300.1.1.1"},
        {"", "0.0.0.0"}, {"99999.1.1.1", "0.1.1.1"}, {"-5.1.1.1", "-5.1.1.1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NormalizeIP(c.in), c.out) << c.in;
}

TEST(AddressText, EnteredIPTakesTheTextAfterOneEqualsSign)
{
    EXPECT_EQ(EnteredIP("3= 10.1.2"), "10.1.2.0");
    EXPECT_EQ(EnteredIP("0.0.0.0"), "");
    EXPECT_EQ(EnteredIP("4= "), "");
    EXPECT_EQ(EnteredIP(""), "");
    // Two equals signs: the whole text is normalised.
    EXPECT_EQ(EnteredIP("1=2=10.1.1.1"), "0.1.1.1");
}

TEST(AddressText, ConvToAMPM)
{
    EXPECT_EQ(ConvToAMPM("01/29/2008 14:05:33"), "01/29/2008 2:05:33 PM");
    EXPECT_EQ(ConvToAMPM("00:10:00"), "12:10:00 AM");
    EXPECT_EQ(ConvToAMPM("12:00:01"), "12:00:01 PM");
    EXPECT_EQ(ConvToAMPM("09:30:00"), "9:30:00 AM");
}

TEST(AddressText, NetSettingsFromTheSelfTestTextTakeWholeLinesUpToTheFirstZero)
{
    std::string text = "Vorla\nNet mask. 255.255.0.0\nGateway IP. 10.0.0.1\nDHCP timeout. 30\n";
    NetSettingsText net = ParseNetSettings(text);
    EXPECT_EQ(net.SubnetMask, "255.255.0.0");
    EXPECT_EQ(net.GatewayIP, "10.0.0.1");
    EXPECT_EQ(net.DHCPTimeout, "30");

    // A last part without a line feed, a line after a zero byte and a key in
    // other letters are not taken.
    std::string cut = std::string("net mask. 1.1.1.1\nGateway IP. 2.2.2.2\n\0DHCP timeout. 9\n", 55) + "Net mask. 3";
    net = ParseNetSettings(cut);
    EXPECT_FALSE(net.SubnetMask);
    EXPECT_EQ(net.GatewayIP, "2.2.2.2");
    EXPECT_FALSE(net.DHCPTimeout);
}

TEST(CallbackCfg, MethodFromTheFile)
{
    struct Case { const char *text; DeliveryMethod method; };
    const Case cases[] = {
        {"", DeliveryMethod::Callback},
        {"//EVENT_THREAD", DeliveryMethod::Callback},
        {"event_thread, no_callback\n", DeliveryMethod::EventThreadTimer},
        {"EVENT_THREAD // the network thread\n", DeliveryMethod::EventThreadCallback},
        {"NO_CALLBACK\n", DeliveryMethod::Timer},
        {"  \"Event_Thread\"  \r\n", DeliveryMethod::EventThreadCallback},
        {"x // NO_CALLBACK\nEVENT_THREAD\n", DeliveryMethod::EventThreadCallback},
        {"\"a, b // c\", NO_CALLBACK", DeliveryMethod::Timer},
    };
    for (const Case &c : cases) {
        const std::string text = c.text;
        EXPECT_EQ(ChooseMethod(&text), c.method) << c.text;
    }
    EXPECT_EQ(ChooseMethod(nullptr), DeliveryMethod::EventThreadTimer);
}

TEST(CallbackCfg, MethodLabels)
{
    EXPECT_STREQ(MethodLabel(DeliveryMethod::Callback), "Callback");
    EXPECT_STREQ(MethodLabel(DeliveryMethod::EventThreadCallback), "EvenThread-Callback");
    EXPECT_STREQ(MethodLabel(DeliveryMethod::EventThreadTimer), "EventThread-Timer");
    EXPECT_STREQ(MethodLabel(DeliveryMethod::Timer), "Timer");
}

TEST(ErrorText, TheProgramsOwnNames)
{
    struct Case { int code; const char *name; };
    const Case cases[] = {{0, "COMMAND_OK"}, {11, "NO_ECHO_COMMAND"}, {13, "PENDING"}, {17, "17"},
                          {19, ""},          {20, ""},                {22, ""},        {23, "NOT_CONNECTED"},
                          {24, "INIT_TIMER_FAILED"}, {25, "IO_ERROR"}, {26, ""},     {-1, ""}};
    for (const Case &c : cases)
        EXPECT_EQ(ErrorCodeName(c.code), c.name) << c.code;
}

} // namespace
} // namespace demo
