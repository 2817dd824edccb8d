// Scans from the main window against simulated boards with known signals:
// every kind of scan started, shown, logged and stopped in each of the four
// data-collection methods, with its log file checked byte for byte, and the
// edge cases of starting, stopping, logging and triggering.
#include "ScanFixture.h"

#include "windows/ScanPace.h"
#include "model/BoardSettings.h"
#include "windows/FrmExtScan.h"
#include "model/Thermocouple.h"

#include "sim/Signal.h"

#include <QRegularExpression>
#include <QTime>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include <sys/mount.h>

namespace demotest {
namespace {

using demo::App;

// The kinds are the second test parameter. A new one needs its name in KindName, its place in
// IsExtended and IsTriggered, its signals in SetSignals, a case in Expected and an entry in the
// instantiation. An extended one also needs a selection in SelectExtended.
enum class EKind { Single, Multi, MultiCal, TrigSingle, Ext, ExtCal, ExtOffset, ExtThermo, TrigExt };

// The text becomes part of a test name through CaseName, so it must be made of letters, digits or
// underscores and differ from kind to kind. GoogleTest rejects empty or duplicate names.
const char *KindName(EKind kind)
{
    switch (kind) {
    case EKind::Single: return "Single";
    case EKind::Multi: return "Multi";
    case EKind::MultiCal: return "MultiCal";
    case EKind::TrigSingle: return "TriggeredSingle";
    case EKind::Ext: return "Extended";
    case EKind::ExtCal: return "ExtendedCal";
    case EKind::ExtOffset: return "ExtendedOffset";
    case EKind::ExtThermo: return "ExtendedThermocouple";
    case EKind::TrigExt: return "TriggeredExtended";
    }
    // Reached only by a value outside the enumerators, since each of them returns from its own
    // case.
    return "";
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of EKind.
// Without it a failing case would not show the kind by name.
void PrintTo(EKind kind, std::ostream *pOs) { *pOs << KindName(kind); }

// Decides which path the main test takes: the extended box with a stored sub-channel selection, or
// the channel boxes of the main window. It also decides which window's title is checked.
bool IsExtended(EKind kind)
{
    return kind == EKind::Ext || kind == EKind::ExtCal || kind == EKind::ExtOffset || kind == EKind::ExtThermo ||
           kind == EKind::TrigExt;
}

// These kinds get a digital input that changes during the test, where the others get a constant
// value, so the expected digital text differs as well.
bool IsTriggered(EKind kind) { return kind == EKind::TrigSingle || kind == EKind::TrigExt; }

// A reading such as " 1.250000" is nine characters wide, and a box whose channel is not scanned
// holds nine blanks, not an empty text.
const std::string BLANKS9(9, ' ');
// Spelled out because the multi-channel sum does not give it: 11 + 12 + 10 + 1 would be 34 for one
// column, and the rule here is 35 long.
const std::string RULE_SINGLE(35, '=');

// Fills a column name to the width of a data column, nine characters of value and three blanks:
// "AD0" gets nine blanks. The name may have at most 12 characters, since a longer one wraps the
// unsigned subtraction and the string constructor throws.
std::string Pad12(const std::string &name) { return name + std::string(12 - name.size(), ' '); }

// The thermocouple front end: counts above mid-scale of AD0 sub-channels 0..4
// (sub-channel 0 the common offset, 3 the cold-junction sensor).
constexpr int32_t TC_COUNTS[5] = {1000, 1000 + 5470, 1000 + 8000, 1000 + 5000000, 1000 + 2000};
// Volts of the cold-junction sensor per kelvin: its volts divided by this, less 273, give degrees
// Celsius.
constexpr double TC_K = 0.01;
constexpr double TC_G = 1e5; // volts to units of 10 uV
// SelectExtended stores all five, but ThermoTexts looks up a temperature only with entries 1, 2
// and 4. Sub-channel 0 stays in volts and sub-channel 3 is the cold junction.
const char *const TC_TYPES[5] = {"J", "K", "J", "J", "T"};

// What the thermocouple mode must make of those counts: sub-channel 0's
// volts taken off the others, then the cold junction and the temperatures.
std::vector<std::string> ThermoTexts()
{
    // The expected texts start from the same counts that SetSignals gives the board, so no
    // rounding of a voltage to counts comes between the two.
    const double vpc = sim::RangeVoltsPerCount(0);
    double v[5];
    for (int n = 0; n < 5; ++n)
        v[n] = TC_COUNTS[n] * vpc;
    // Starts at 1 so that v[0] stays intact for the other subtractions and for its own text. The
    // common 1000 counts cancel: sub-channel 1 is left with 5470 counts and sub-channel 3 with
    // 5000000.
    for (int n = 1; n < 5; ++n)
        v[n] -= v[0];
    // Must come after the offset is taken off and before the texts are made, because the
    // temperatures of sub-channels 1, 2 and 4 all depend on it.
    const double coldJunction = v[3] / TC_K - 273;
    // The offset channel itself is shown as its plain volts, 1000 counts' worth, and not as a
    // temperature.
    std::vector<std::string> texts{demo::FormatVolts(0, v[0])};
    for (int n = 1; n < 5; ++n)
        texts.push_back(demo::FormatVolts(
            0, n == 3 ? coldJunction : demo::TcTemperature(TC_TYPES[n], coldJunction, v[n] * TC_G)));
    return texts;
}

// Gives the inputs constant values, from which the numbers in Expected are worked out by hand. A
// value changed here has to be changed there too, including the differences in the calibration and
// offset kinds.
void SetSignals(sim::CSimBoard &board, EKind kind)
{
    board.SetSignal(0, sim::SSignal::Volts(1.25));
    board.SetSignal(1, sim::SSignal::Volts(-0.5));
    board.SetSignal(6, sim::SSignal::Volts(2.5));
    board.SetSignal(7, sim::SSignal::Volts(0.75));
    // The thermocouple kind replaces the volts on the sub-channels of AD0 with exact counts, which
    // ThermoTexts converts itself. AD1's sub-channels are left alone, as that kind does not scan
    // them.
    if (kind == EKind::ExtThermo) {
        for (uint8_t n = 0; n < 5; ++n)
            board.SetSubSignal(0, n, sim::SSignal::Counts(sim::MID_SCALE + static_cast<uint32_t>(TC_COUNTS[n])));
    } else {
        board.SetSubSignal(0, 0, sim::SSignal::Volts(0.5));
        board.SetSubSignal(0, 1, sim::SSignal::Volts(1.5));
        board.SetSubSignal(0, 2, sim::SSignal::Volts(2.0));
        board.SetSubSignal(1, 0, sim::SSignal::Volts(0.25));
        board.SetSubSignal(1, 1, sim::SSignal::Volts(-1.0));
    }
    // The value 8 is bit 3, the input the test selects with TrigInput = 3. The change is delayed
    // so that the waiting state can be seen first. Untriggered kinds keep a constant 5, which then
    // stands at the end of each data line.
    if (IsTriggered(kind))
        board.SetDigitalInputSchedule(0, {sim::SDigInChange{0.3, 8}});
    else
        board.SetDigitalInputs(5);
}

// What a kind of scan must show and log.
struct SExpect {
    // Looked for in the event log once the scan has started. The other texts of this struct
    // describe windows and the log file.
    std::string startLog;
    std::string title; // extended-scan window
    // Each name is padded by Pad12 to build the fourth head line. The order must match that of the
    // values.
    std::vector<std::string> columns; // the column line's names
    // The fifth head line, a row of '=' whose length depends on the number of columns.
    std::string rule;
    // The third head line, compared in full, so its spacing counts.
    std::string kindLine;
    bool bScanRateIsScans = true; // the head's rate: fScanRate, or fRate for single-channel scans
    std::vector<std::string> values; // a data line's volts, in column order
    // Single-channel and multi-channel logs count from 0 and extended ones from 1, so the extended
    // kinds override this.
    long firstNumber = 0;            // number of the first data line
    // Boxes and the text each must come to hold. The pointers belong to the windows and are not
    // owned here, so the list is of use only while those windows exist.
    std::vector<std::pair<QLineEdit *, std::string>> shown;
};

// Runs the same steps for each pairing of data-collection method and scan kind. The kind decides
// the inputs and the expectations, the method decides whether the scan is allowed and how its stop
// is worded.
class ScanKindTest : public CScanFixture, public ::testing::WithParamInterface<std::tuple<SMethod, EKind>> {
protected:
    // The slot's extended selection for the kind, as the extended-scan window would store it.
    void SelectExtended(EKind kind)
    {
        // Writes to the settings of the slot shown at the moment of the call, so the test calls it
        // after ConnectSlot and before the scan is started.
        demo::BoardSettings &s = App().Shown();
        s.ExAD0Start = 0;
        // A start of -1 leaves AD1 out of the scan. The kinds that want AD1 set both its start and
        // its end.
        s.ExAD1Start = -1;
        s.ExAD6 = s.ExAD7 = 0;
        switch (kind) {
        case EKind::Ext:
        case EKind::TrigExt:
            // Three sub-channels of AD0, one of AD1 and the two plain channels make six values per
            // scan, the six columns listed in Expected.
            s.ExAD0End = 2;
            s.ExAD1Start = s.ExAD1End = 1;
            s.ExAD6 = s.ExAD7 = 1;
            s.ExCalScan = 0;
            break;
        case EKind::ExtCal:
            // AD7 has to be in the selection here, because its reading is what the calibration
            // takes off the other channels.
            s.ExAD0End = 1;
            s.ExAD6 = s.ExAD7 = 1;
            s.ExCalScan = 1;
            break;
        case EKind::ExtOffset:
            // Both ranges begin at sub-channel 0, since that sub-channel is the offset for the
            // rest of its own input.
            s.ExAD0End = 2;
            s.ExAD1Start = 0;
            s.ExAD1End = 1;
            s.ExCalScan = 2;
            break;
        case EKind::ExtThermo:
            s.ExAD0End = 4;
            s.ExCalScan = 3;
            // Types and gains are filled for all five sub-channels, including the offset and the
            // cold junction, whose expected values use neither.
            for (size_t n = 0; n < 5; ++n) {
                s.AD0ThermType[n] = TC_TYPES[n];
                s.AD0ThermG[n] = TC_G;
            }
            // Only the cold-junction sub-channel gets this factor, and ThermoTexts divides by the
            // same constant.
            s.AD0ThermK[3] = TC_K;
            break;
        default:
            break;
        }
    }

    // The readings window's scan rate for the scan just started.
    std::string Rate() { return demo::FormatNumber("##0.00", App().ShownObj().fScanRate); }

    // Call it after the start button has been clicked: the two multi-channel kinds take the
    // expected rate text from Rate(), which reads the scan rate of the scan just started.
    SExpect Expected(EKind kind)
    {
        demo::CMainWindow &m = Main();
        demo::CFrmScanData &readings = *App().pFrmScanData;
        demo::CFrmExtScan &ext = *App().pFrmExtScan;
        demo::CFrmViewAllVorlas &all = *App().pFrmViewAllVorlas;
        SExpect e;
        switch (kind) {
        case EKind::Single:
        case EKind::TrigSingle:
            e.startLog = "Sending SINGLE-CHAN scan";
            // The digit at the end is the channel number. In the multi-channel lines below, it is
            // the number of channels asked for.
            e.kindLine = "Single channel scan 0";
            e.columns = {"AD0"};
            e.rule = RULE_SINGLE;
            e.bScanRateIsScans = false;
            e.values = {" 1.250000"};
            // The one reading has to reach both the main window and the row of slot 0 in the
            // all-boards window.
            e.shown = {{m.EditVoltage, " 1.250000"}, {all.m_pVorlaChan0[0], " 1.250000"}};
            break;
        case EKind::Multi:
            e.startLog = "Sending MULTI-CHAN scan";
            e.kindLine = "Multi channel scan 2";
            e.columns = {"AD0", "AD1"};
            // The first 11 characters are the width of "SCAN ####  ", followed by 12 for each
            // column and 11 more: 46 for two channels.
            e.rule = std::string(11 + 2 * 12 + 10 + 1, '=');
            e.values = {" 1.250000", "-0.500000"};
            // Channels that are not scanned must hold blanks, and the second channel must also
            // reach the all-boards window.
            e.shown = {{readings.m_pTxtScanVolts[0], " 1.250000"}, {readings.m_pTxtScanVolts[1], "-0.500000"},
                       {readings.m_pTxtScanVolts[6], BLANKS9},     {readings.m_pTxtScanVolts[7], BLANKS9},
                       {readings.m_pTxtActualScanRate, Rate()},    {m.EditVoltage, " 1.250000"},
                       {all.m_pVorlaChan1[0], "-0.500000"}};
            break;
        case EKind::MultiCal:
            // Two channels and the calibration channel 7, which the board takes off the others.
            e.startLog = "Sending MULTI-CHAN Calibration scan";
            // The count follows the words without a space, and it stays 2 although the calibration
            // channel adds a third column.
            e.kindLine = "Multi channel scan with calibration applied2";
            e.columns = {"AD0", "AD1", "AD7"};
            e.rule = std::string(11 + 3 * 12 + 10 + 1, '=');
            // Channel 7 reads 0.75, so 1.25 becomes 0.5 and -0.5 becomes -1.25, while channel 7
            // itself is reported unchanged.
            e.values = {" 0.500000", "-1.250000", " 0.750000"};
            e.shown = {{readings.m_pTxtScanVolts[7], " 0.750000"}, {readings.m_pTxtScanVolts[0], " 0.500000"},
                       {readings.m_pTxtScanVolts[1], "-1.250000"}, {readings.m_pTxtScanVolts[6], BLANKS9},
                       {readings.m_pTxtActualScanRate, Rate()},    {all.m_pVorlaChan7[0], " 0.750000"}};
            break;
        case EKind::Ext:
        case EKind::TrigExt:
            e.startLog = "Sending EXTENDED scan";
            e.title = "EXTENDED SCAN";
            e.kindLine = "Extended channel scan mode";
            e.columns = {"AD0_00", "AD0_01", "AD0_02", "AD1_01", "AD6", "AD7"};
            // For the extended kinds the length comes to 12 for each column plus 24: 96 for the
            // six columns here, 72 for the four of the calibration kind and 84 for the five of the
            // other two.
            e.rule = std::string(11 + 5 * 12 + 12 + 12 + 1, '=');
            e.values = {" 0.500000", " 1.500000", " 2.000000", "-1.000000", " 2.500000", " 0.750000"};
            e.firstNumber = 1;
            // The main window follows the first value of the scan, AD0_00. Its minimum and maximum
            // equal the reading because the signal is constant.
            e.shown = {{ext.TxtAD0[0], " 0.500000"}, {ext.TxtAD0[2], " 2.000000"}, {ext.TxtAD1[1], "-1.000000"},
                       {ext.TxtAD6, " 2.500000"},    {ext.TxtAD7, " 0.750000"},    {m.EditVoltage, " 0.500000"},
                       {m.MinReading, " 0.500000"},  {m.MaxReading, " 0.500000"}};
            break;
        case EKind::ExtCal:
            e.startLog = "Sending EXTENDED-Calibration scan ";
            e.title = "EXTENDED CALIBRATION SCAN";
            e.kindLine = "Extended channel scan mode with calibration";
            e.columns = {"AD0_00", "AD0_01", "AD6", "AD7"};
            e.rule = std::string(11 + 3 * 12 + 12 + 12 + 1, '=');
            // AD7's 0.75 is taken off the three others: 0.5 gives -0.25, 1.5 gives 0.75 and 2.5
            // gives 1.75.
            e.values = {"-0.250000", " 0.750000", " 1.750000", " 0.750000"};
            e.firstNumber = 1;
            e.shown = {{ext.TxtAD0[0], "-0.250000"}, {ext.TxtAD6, " 1.750000"}, {m.EditVoltage, "-0.250000"}};
            break;
        case EKind::ExtOffset:
            e.startLog = "- sub chan 0 as the offset channel";
            // The two blanks before AS are part of the title, which is compared exactly.
            e.title = "EXTENDED CALIBRATION SCAN WITH SUB CHAN 0  AS OFFSET";
            e.kindLine = "Extended channel scan mode";
            e.columns = {"AD0_00", "AD0_01", "AD0_02", "AD1_00", "AD1_01"};
            e.rule = std::string(11 + 5 * 12 + 12 + 1, '=');
            // Each input uses its own sub-channel 0, which stays as it is. On AD0, 1.5 and 2.0
            // lose 0.5; on AD1, -1.0 loses 0.25 and gives -1.25.
            e.values = {" 0.500000", " 1.000000", " 1.500000", " 0.250000", "-1.250000"};
            e.firstNumber = 1;
            e.shown = {{ext.TxtAD0[0], " 0.500000"}, {ext.TxtAD0[1], " 1.000000"}, {ext.TxtAD1[1], "-1.250000"}};
            break;
        case EKind::ExtThermo:
            e.startLog = "Sending EXTENDED scan";
            e.title = "EXTENDED THERMOCOUPLE SCAN";
            e.kindLine = "Extended channel scan mode";
            e.columns = {"AD0_00", "AD0_01", "AD0_02", "AD0_03", "AD0_04"};
            e.rule = std::string(11 + 5 * 12 + 12 + 1, '=');
            // Set before the list of boxes below, which copies entries out of it.
            e.values = ThermoTexts();
            e.firstNumber = 1;
            e.shown = {{ext.TxtAD0[1], e.values[1]}, {ext.TxtAD0[3], e.values[3]}, {ext.TxtAD0[4], e.values[4]}};
            break;
        }
        return e;
    }
};

// Follows one scan from the settings to the closed log file. The refused pairings in the callback
// method end early, right after their message has been checked, because no scan runs that could be
// followed.
TEST_P(ScanKindTest, StartsShowsLogsAndStops)
{
    const auto [method, kind] = GetParam();
    sim::CSimBoard &board = AddBoard("127.0.0.1");
    SetSignals(board, kind);
    StartWith(method);
    ConnectSlot(0, "127.0.0.1");
    demo::CMainWindow &m = Main();
    LogFile(true);

    if (IsExtended(kind)) {
        // Stored before the extended box is ticked and the scan started, so that the start finds a
        // selection. Without one the start is refused with a message.
        SelectExtended(kind);
        Click(m.OptMultiChan);
        Click(m.ChkExtScan);
        if (method.bCallback) {
            // The driver reads extended scans only when polled.
            ASSERT_EQ(m_dialogs.m_vShown.size(), 1u);
            EXPECT_EQ(m_dialogs.m_vShown[0], "Extended Scan not available in callback method of data collection");
            EXPECT_FALSE(m.ChkExtScan->isChecked());
            // The setup button is refused on its own account as well: a second message appears and
            // the window stays closed.
            Click(m.CmdExtScanSetup);
            EXPECT_EQ(m_dialogs.m_vShown.size(), 2u);
            EXPECT_FALSE(App().pFrmExtScan->isVisible());
            // The triggered extended kind also ends here in the callback method, so the refusal of
            // the trigger box is checked with the single-channel kind.
            return;
        }
        // The channel count does not apply to an extended scan, whose channels come from the
        // stored selection.
        EXPECT_FALSE(m.ComboScanArg->isEnabled());
    } else if (kind == EKind::Multi || kind == EKind::MultiCal) {
        ChooseMulti(2, kind == EKind::MultiCal);
    } else {
        ChooseSingle(0);
    }
    if (IsTriggered(kind)) {
        // Input 3 is the bit that the schedule in SetSignals raises. Another input here would
        // leave the scan waiting until the test times out.
        App().Shown().TrigInput = 3;
        App().Shown().TrigEdge = 255;
        Click(m.ChkTrigScan);
        if (method.bCallback) {
            ASSERT_EQ(m_dialogs.m_vShown.size(), 1u);
            // A search limited to position 0 that returns 0 means the text starts with these
            // words. The rest of the message is left open.
            EXPECT_EQ(m_dialogs.m_vShown[0].rfind("Triggered start scan not available in callback method", 0), 0u);
            EXPECT_FALSE(m.ChkTrigScan->isChecked());
            return;
        }
        ASSERT_TRUE(m.ChkTrigScan->isChecked());
    }

    Click(m.BtnScan);
    // Made after the click, because the expected rate text is that of the scan now running.
    const SExpect e = Expected(kind);
    // Fatal on failure, as the remaining checks would otherwise wait for readings that do not
    // come. The event log is printed to show why the start failed.
    ASSERT_TRUE(Scanning()) << ::testing::PrintToString(LogTexts());
    EXPECT_TRUE(Has(LogTexts(), e.startLog)) << ::testing::PrintToString(LogTexts());
    EXPECT_EQ(m.BtnScan->text(), "Stop Scan");
    // The message after the macro is evaluated only when the check fails, so element 0 is not read
    // from an empty list.
    EXPECT_TRUE(m_dialogs.m_vShown.empty()) << m_dialogs.m_vShown[0];
    if (IsTriggered(kind)) {
        EXPECT_TRUE(Has(LogTexts(), "WAITING FOR THE TRIGGER"));
        EXPECT_TRUE(m.PictTrigMsg->isVisible());
        // Fails the test if the trigger does not arrive. The banner must be visible before this
        // wait and gone after it.
        ASSERT_TRUE(WaitFor([&] { return Has(LogTexts(), "TRIGGERED"); }));
        EXPECT_FALSE(m.PictTrigMsg->isVisible());
    }
    if (IsExtended(kind)) {
        EXPECT_TRUE(App().pFrmExtScan->isVisible());
        EXPECT_EQ(App().pFrmExtScan->windowTitle().toStdString(), e.title);
    }
    if (kind == EKind::Multi || kind == EKind::MultiCal) {
        EXPECT_TRUE(App().pFrmScanData->isVisible());
    }
    // The boxes are waited for, not read once, because texts reach them at a display tick and not
    // with the delivery of the data.
    for (const auto &[pBox, text] : e.shown)
        EXPECT_TRUE(WaitFor([&] { return Str(pBox) == text; })) << pBox->objectName().toStdString() << ": \""
                                                                 << Str(pBox) << "\" expected \"" << text << "\"";
    if (!IsExtended(kind)) {
        EXPECT_EQ(Str(m.EditDigin), IsTriggered(kind) ? "8" : "5");
    }
    // Ten scans ensure enough data lines in the log file for the length check further down.
    ASSERT_TRUE(WaitFor([&] { return m.txtScansCompleted->text().toInt() >= 10; }));

    const SSCAN_OBJ &o = App().ShownObj();
    // Taken while the scan still runs, to be compared later with the rate in the file's head.
    // Single-channel scans log fRate, the others fScanRate.
    const double fHeadRate = e.bScanRateIsScans ? o.fScanRate : o.fRate;
    ASSERT_TRUE(StopScan());
    const std::vector<std::string> log = LogTexts();
    // The two ways of collecting data word the confirmation differently, and only the polled
    // methods are checked for the line that announces the stop.
    if (method.bCallback) {
        EXPECT_TRUE(Has(log, "STOP SCAN Confirmed")) << ::testing::PrintToString(log);
    } else {
        EXPECT_TRUE(Has(log, "Sending STOP SCAN"));
        EXPECT_TRUE(Has(log, "STOP SCAN Confirmation")) << ::testing::PrintToString(log);
    }
    // The last thing logged after a stop is the selection of the channel, which is 0 for each kind
    // tested here.
    EXPECT_EQ(log.back(), "Set channel >>0");
    const std::string start = Recorded("Vorla Recorded Start Scan Time ");
    const std::string stop = Recorded("Vorla Recorded Stop Scan Time ");
    const std::string duration = Recorded("Vorla Recorded Scan Duration");
    // A twelve-hour time: two digits each for the first two date parts, four for the year, an hour
    // of one or two digits, and AM or PM.
    const QRegularExpression time12("^\\d\\d/\\d\\d/\\d{4} \\d{1,2}:\\d\\d:\\d\\d [AP]M$");
    EXPECT_TRUE(QString::fromStdString(start).contains(time12)) << start;
    EXPECT_TRUE(QString::fromStdString(stop).contains(time12)) << stop;
    EXPECT_TRUE(QString::fromStdString(duration).contains(QRegularExpression("^\\d+\\.\\d{3} secs$"))) << duration;
    EXPECT_FALSE(App().pFrmExtScan->isVisible());
    EXPECT_FALSE(App().Shown().LogActive);

    // The log file, byte for byte.
    const std::vector<std::string> names = LogFileNames();
    // The count is checked before names[0] is read, and it also shows that one scan makes exactly
    // one file.
    ASSERT_EQ(names.size(), 1u);
    // The name is built from the board's address, with dashes for the dots, and a date and time.
    EXPECT_TRUE(QString::fromStdString(names[0]).contains(
        QRegularExpression("^127-0-0-1_\\d\\d-\\d\\d-\\d{4}_\\d\\d-\\d\\d-\\d\\d\\.txt$")))
        << names[0];
    bool bAllEnded = false;
    const std::vector<std::string> lines = CrLfLines(ReadFile(names[0]), &bAllEnded);
    EXPECT_TRUE(bAllEnded);
    // Five head lines, at least ten data lines and three closing lines. This guard also keeps the
    // iterator arithmetic below within the list.
    ASSERT_GE(lines.size(), 5u + 10u + 3u);
    std::string columns = "SCAN ####  ";
    for (const std::string &name : e.columns)
        columns += Pad12(name);
    const std::vector<std::string> head = {"Running average :4", "Scan Rate :" + demo::FormatNumber("#.000", fHeadRate),
                                           e.kindLine, columns + "Dig Inp", e.rule};
    // The head is compared as one list, so a missing, extra or misplaced line fails here and not
    // in the data loop.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), head);
    // In a triggered scan even the first data line must show 8, so a line logged before the
    // trigger would fail.
    const std::string digIn = IsTriggered(kind) ? " 8" : " 5";
    // Walks the lines between head and end. Adding 3 on the left avoids an unsigned subtraction.
    // In a two-channel scan the line at index 5 is number 0, then "   1.250000   -0.500000    5".
    // As numbers must follow one another, a lost or doubled line fails too.
    for (size_t i = 5; i + 3 < lines.size(); ++i) {
        std::string expected = Nine(e.firstNumber + static_cast<long>(i - 5)) + "  ";
        for (const std::string &v : e.values)
            expected += v + "   ";
        ASSERT_EQ(lines[i], expected + digIn) << "line " << i;
    }
    // In the callback method the recorded times are filled with blanks to 50 characters. The
    // duration is not padded in either case.
    const size_t width = method.bCallback ? 50 : 0;
    auto padded = [width](std::string text) { return text.size() < width ? text + std::string(width - text.size(), ' ') : text; };
    const std::vector<std::string> end(lines.end() - 3, lines.end());
    EXPECT_EQ(end, (std::vector<std::string>{"Scan Started At :" + padded(start), "Scan Stopped At :" + padded(stop),
                                             "Scan Duration :" + duration}));
}

// Joins the names of method and kind with an underscore, so one pairing can be picked with a test
// filter.
std::string CaseName(const ::testing::TestParamInfo<std::tuple<SMethod, EKind>> &info)
{
    return std::string(std::get<0>(info.param).szName) + "_" + KindName(std::get<1>(info.param));
}

// Four methods times nine kinds give 36 cases, including the callback cases that expect a refusal.
INSTANTIATE_TEST_SUITE_P(EveryMethod, ScanKindTest,
                         ::testing::Combine(::testing::Values(METHOD_CALLBACK, METHOD_EVENT_CALLBACK,
                                                              METHOD_EVENT_TIMER, METHOD_TIMER),
                                            ::testing::Values(EKind::Single, EKind::Multi, EKind::MultiCal,
                                                              EKind::TrigSingle, EKind::Ext, EKind::ExtCal,
                                                              EKind::ExtOffset, EKind::ExtThermo, EKind::TrigExt)),
                         CaseName);

class ScanTest : public CScanFixture {};

// What the board is asked for by the scan options.
struct SStartCase {
    const char *szName;
    bool bMulti, bCal;
    // Typed into the channel-count box and the channel box. A multi-channel start takes its
    // argument from the first, a single-channel start from the second.
    const char *szChans, *szChanSel;
    // The first byte of the frame sent to the board, and the byte at index 4 of the same frame.
    uint8_t bCommand, bArgument;
    // What the channel-count box holds after the start: a count that is too large is written back
    // as the one used, "8" as "4".
    const char *szChansAfter;
};

void PrintTo(const SStartCase &c, std::ostream *pOs) { *pOs << c.szName; }

class StartArgumentsTest : public CScanFixture, public ::testing::WithParamInterface<SStartCase> {};

TEST_P(StartArgumentsTest, SendTheCodeAndChannelArgument)
{
    const SStartCase &c = GetParam();
    sim::CSimBoard &board = AddBoard("127.0.0.1");
    StartWith(METHOD_TIMER);
    ConnectSlot(0, "127.0.0.1");
    if (c.bMulti)
        ChooseMulti(0, c.bCal);
    else
        ChooseSingle(0);
    // Typed over whatever the choice of mode left in the boxes, so the two texts of the case are
    // what the start reads.
    Main().ComboScanArg->setEditText(c.szChans);
    Main().ChanSel->setEditText(c.szChanSel);
    // Forgets the frames of the connection, so that the search below sees what the start sends.
    board.ClearReceived();
    Click(Main().BtnScan);
    ASSERT_TRUE(board.WaitForCommand(c.bCommand, 2000));
    std::vector<uint8_t> frame;
    // If the command was received more than once, the last frame is the one checked.
    for (const sim::SReceivedFrame &f : board.Received())
        if (!f.vBytes.empty() && f.vBytes[0] == c.bCommand)
            frame = f.vBytes;
    // Also catches the case that no frame was found, since the vector is then empty and index 4
    // would be out of bounds.
    ASSERT_GE(frame.size(), 5u);
    EXPECT_EQ(frame[4], c.bArgument); // command, length, two bytes of packet size, the argument
    EXPECT_EQ(Main().ComboScanArg->currentText().toStdString(), c.szChansAfter);
    if (c.bMulti) {
        // Rows 2 to 5 have no position: greyed when more than four channels were asked for.
        const bool bGreyed = std::atoi(c.szChans) > 4;
        for (size_t row = 2; row <= 5; ++row)
            EXPECT_EQ(App().pFrmScanData->m_pTxtScanVolts[row]->isEnabled(), !bGreyed) << row;
    }
    EXPECT_TRUE(StopScan());
}

// With calibration, three channels become 3 + 1 = 4, while four stay four. Without it, eight is
// cut to four. Channel 9 is binary 1001, whose low three bits give channel 1. Single-channel
// starts leave the count box as it was.
INSTANTIATE_TEST_SUITE_P(
    Options, StartArgumentsTest,
    ::testing::Values(SStartCase{"CalibrationOfFourIsFourPositions", true, true, "4", "0", 0x89, 4, "4"},
                      SStartCase{"CalibrationOfThreeAddsTheCalibrationChannel", true, true, "3", "0", 0x89, 4, "3"},
                      SStartCase{"MultiOfEightIsFour", true, false, "8", "0", 0x88, 4, "4"},
                      SStartCase{"MultiOfThree", true, false, "3", "1", 0x88, 3, "3"},
                      SStartCase{"SingleOnChannelSeven", false, false, "2", "7", 0x87, 7, "2"},
                      SStartCase{"SingleKeepsTheLowThreeBits", false, false, "2", "9", 0x87, 1, "2"}),
    [](const ::testing::TestParamInfo<SStartCase> &param) { return std::string(param.param.szName); });

// The polled methods tick every 10 ms only while a slot scans; the hidden
// "P" button stops and allows the polling.
TEST_F(ScanTest, ThePolledMethodsPollOnlyWhileASlotScansAndWhilePIsOn)
{
    AddBoard("127.0.0.1");
    StartWith(METHOD_EVENT_TIMER);
    ConnectSlot(0, "127.0.0.1");
    EXPECT_FALSE(Main().Timer1->isActive());
    ChooseSingle(0);
    Click(Main().BtnScan);
    ASSERT_TRUE(Scanning());
    EXPECT_TRUE(Main().Timer1->isActive());
    // A reference to the live record, so the counts read below are current ones.
    const SSCAN_OBJ &o = demo::App().ShownObj();
    ASSERT_TRUE(WaitFor([&] { return o.ulScansCompleted > 0; }));

    Main().Command1->click(); // polling stopped: the records stand still
    EXPECT_FALSE(Main().Timer1->isActive());
    const uint32_t ulHeld = o.ulScansCompleted;
    // Runs the event loop for about ten tick intervals, so a timer still running would have moved
    // the count.
    QTest::qWait(100);
    EXPECT_EQ(o.ulScansCompleted, ulHeld);
    Main().Command1->click();
    EXPECT_TRUE(Main().Timer1->isActive());
    ASSERT_TRUE(WaitFor([&] { return o.ulScansCompleted > ulHeld; }));

    ASSERT_TRUE(StopScan());
    // Waited for, because the timer need not be off at the moment the stop is confirmed.
    EXPECT_TRUE(WaitFor([&] { return !Main().Timer1->isActive(); }));
    EXPECT_TRUE(Main().PollingAllowed());
}

TEST_F(ScanTest, WithoutAChannelASingleChannelScanAsksForOneAndSendsNothing)
{
    sim::CSimBoard &board = AddBoard("127.0.0.1");
    StartWith(METHOD_TIMER);
    ConnectSlot(0, "127.0.0.1");
    ChooseSingle(0);
    Main().ChanSel->setEditText("");
    board.ClearReceived();
    Click(Main().BtnScan);
    ASSERT_EQ(m_dialogs.m_vShown.size(), 1u);
    EXPECT_EQ(m_dialogs.m_vShown[0], "Select a channel");
    EXPECT_FALSE(Scanning());
    EXPECT_EQ(Main().BtnScan->text(), "Start Scan");
    // Waits the full 300 ms when all is well, to catch a command that is sent late.
    EXPECT_FALSE(board.WaitForCommand(0x87, 300));
}

TEST_F(ScanTest, AnExtendedScanNeedsAChannelAndCountsAD6Alone)
{
    sim::CSimBoard &board = AddBoard("127.0.0.1");
    StartWith(METHOD_EVENT_TIMER);
    ConnectSlot(0, "127.0.0.1");
    // Nothing has been selected for the slot yet, so ticking the box is accepted and the refusal
    // comes with the start.
    Click(Main().OptMultiChan);
    Click(Main().ChkExtScan);
    board.ClearReceived();
    Click(Main().BtnScan);
    ASSERT_EQ(m_dialogs.m_vShown.size(), 1u);
    EXPECT_EQ(m_dialogs.m_vShown[0], " No channels selected for extended scans. Click on extended scan setup and select "
                                     "atleast 1 channels before starting extended scan");
    EXPECT_FALSE(Scanning());
    EXPECT_FALSE(board.WaitForCommand(0xA2, 300));

    // Only channel 6: one value per scan, and the main window selects channel 6.
    App().Shown().ExAD6 = 1;
    // The extended box is still ticked after the refusal, so adding a channel is enough for this
    // second start.
    Click(Main().BtnScan);
    ASSERT_TRUE(Scanning());
    EXPECT_EQ(App().Shown().ExValuesPerScan, 1);
    EXPECT_EQ(Main().bSelChan, 96);
    EXPECT_EQ(Main().ChanSel->currentText(), "6");
    ASSERT_TRUE(board.WaitForCommand(0xA2, 2000));
    EXPECT_TRUE(StopScan());
}

TEST_F(ScanTest, ARangeTheMultiplexerDoesNotHaveIsRefusedWithAMessage)
{
    sim::CSimBoard &board = AddBoard("127.0.0.1");
    StartWith(METHOD_TIMER);
    ConnectSlot(0, "127.0.0.1");
    App().Shown().ExAD0Start = 4;
    App().Shown().ExAD0End = 20; // as a hand-edited settings file may hold it
    Click(Main().OptMultiChan);
    Click(Main().ChkExtScan);
    board.ClearReceived();
    Click(Main().BtnScan);
    ASSERT_EQ(m_dialogs.m_vShown.size(), 1u);
    // The message must name both ends of the range. The wording around them is left open.
    EXPECT_NE(m_dialogs.m_vShown[0].find("AD0 sub-channels 4 to 20"), std::string::npos) << m_dialogs.m_vShown[0];
    EXPECT_FALSE(Scanning());
    EXPECT_FALSE(board.WaitForCommand(0xA2, 300));
}

TEST_F(ScanTest, ACallbackStartWithTriggeredTickedFromTheSettingsIsRefused)
{
    sim::CSimBoard &board = AddBoard("127.0.0.1");
    StartWith(METHOD_CALLBACK);
    ConnectSlot(0, "127.0.0.1");
    ChooseSingle(0);
    // setChecked does not emit clicked, unlike a mouse click, so the box stays ticked until the
    // start. That makes the start itself the place of the refusal, not the box as in the kinds
    // test.
    Main().ChkTrigScan->setChecked(true); // as ShowBoardView ticks it for TRIG_SCAN: 1
    board.ClearReceived();
    Click(Main().BtnScan);
    ASSERT_EQ(m_dialogs.m_vShown.size(), 1u);
    EXPECT_EQ(m_dialogs.m_vShown[0].rfind("Triggered start scan not available", 0), 0u);
    // The refusal also unticks the box, so it does not go on showing a choice this method cannot
    // carry out.
    EXPECT_FALSE(Main().ChkTrigScan->isChecked());
    EXPECT_FALSE(Scanning());
    EXPECT_FALSE(board.WaitForCommand(0x87, 300));
}

struct SOldFirmwareCase {
    const char *szName;
    SMethod method;
};

void PrintTo(const SOldFirmwareCase &c, std::ostream *pOs) { *pOs << c.szName; }

class OldFirmwareTest : public CScanFixture, public ::testing::WithParamInterface<SOldFirmwareCase> {};

TEST_P(OldFirmwareTest, TheStopIsConfirmedWithoutTheRecordedTimes)
{
    sim::CSimBoard &board = AddBoard("127.0.0.1");
    // Set before connecting, so the slot sees this date from the beginning. Otherwise the test is
    // an ordinary logged single-channel scan.
    board.SetFirmwareDate("08-22-2006");
    StartWith(GetParam().method);
    ConnectSlot(0, "127.0.0.1");
    ChooseSingle(0);
    LogFile(true);
    Click(Main().BtnScan);
    ASSERT_TRUE(WaitFor([&] { return Main().txtScansCompleted->text().toInt() >= 10; }));
    ASSERT_TRUE(StopScan());
    const std::vector<std::string> log = LogTexts();
    EXPECT_TRUE(Has(log, GetParam().method.bCallback ? "STOP SCAN Confirmed" : "STOP SCAN Confirmation"));
    // Looks for the common beginning of the start, stop and duration lines, so one of them alone
    // is enough to fail.
    for (const std::string &text : log)
        EXPECT_EQ(text.find("Vorla Recorded"), std::string::npos) << text;
    const std::vector<std::string> names = LogFileNames();
    ASSERT_EQ(names.size(), 1u);
    const std::vector<std::string> lines = CrLfLines(ReadFile(names[0]));
    ASSERT_GE(lines.size(), 3u);
    // A missing time is padded like a present one: 50 blanks in the callback method and nothing in
    // the polled one.
    const std::string blanks = GetParam().method.bCallback ? std::string(50, ' ') : std::string();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"Scan Started At :" + blanks, "Scan Stopped At :" + blanks,
                                        "Scan Duration :0.000 secs"}));
}

INSTANTIATE_TEST_SUITE_P(Methods, OldFirmwareTest,
                         ::testing::Values(SOldFirmwareCase{"Callback", METHOD_CALLBACK},
                                           SOldFirmwareCase{"Timer", METHOD_TIMER}),
                         [](const ::testing::TestParamInfo<SOldFirmwareCase> &param) {
                             return std::string(param.param.szName);
                         });

TEST_F(ScanTest, ATriggeredScanOnASlotNotShownLogsTriggeredInItsRecord)
{
    sim::CSimBoard &board = AddBoard("127.0.0.1");
    AddBoard("127.0.0.2");
    // Input 0 goes high later than in the kinds test, which leaves time to switch to the other
    // slot while the scan still waits. The value 1 is bit 0, matching TrigInput = 0 below.
    board.SetDigitalInputSchedule(0, {sim::SDigInChange{1.0, 1}});
    StartWith(METHOD_TIMER);
    ConnectSlot(1, "127.0.0.1");
    ChooseSingle(0);
    App().Shown().TrigInput = 0;
    App().Shown().TrigEdge = 255;
    Click(Main().ChkTrigScan);
    Click(Main().BtnScan);
    ASSERT_TRUE(Has(LogTexts(), "WAITING FOR THE TRIGGER"));
    // Emits the signal of a choice in the address box. The banner belongs to the slot shown, so it
    // must go although slot 1 is still waiting.
    emit Main().CmbIPAddrEdit->activated(0);
    ASSERT_EQ(App().CurrentBoard, 0);
    EXPECT_FALSE(Main().PictTrigMsg->isVisible());
    // A reference to the record's own log, which is read again after the wait. The event-log
    // window shows slot 0 at this time.
    const std::string &other = App().Board(1).EventLogText;
    ASSERT_TRUE(WaitFor([&] { return App().Board(1).TrigArmed == 0; }));
    // The line must be the last of the log, with a time in front and two blanks and a newline
    // behind.
    EXPECT_TRUE(QString::fromStdString(other).contains(QRegularExpression("\\n\\d\\d:\\d\\d:\\d\\d TRIGGERED  \\n$")))
        << other;
    // Back on the slot, the banner is gone and the line is in its log.
    emit Main().CmbIPAddrEdit->activated(1);
    EXPECT_FALSE(Main().PictTrigMsg->isVisible());
    EXPECT_EQ(LogTexts().back(), "TRIGGERED  ");
    EXPECT_TRUE(StopScan());
}

TEST_F(ScanTest, AShownTwoChannelScanFillsTwoBoxesWhileAnotherSlotIsLoggedInTheSamePass)
{
    sim::CSimBoard &a = AddBoard("127.0.0.1");
    sim::CSimBoard &b = AddBoard("127.0.0.2");
    // Both boards carry the same signals, including one on channel 7, so a reading that lands in
    // the wrong box shows up as a number where blanks are expected.
    for (sim::CSimBoard *p : {&a, &b}) {
        p->SetSignal(0, sim::SSignal::Volts(1.25));
        p->SetSignal(1, sim::SSignal::Volts(-0.5));
        p->SetSignal(7, sim::SSignal::Volts(0.75));
    }
    StartWith(METHOD_EVENT_TIMER);
    // The logged scan starts first, in slot 1. Slot 0 is connected and shown after it, which
    // leaves the first scan running behind.
    ConnectSlot(1, "127.0.0.2");
    ChooseSingle(7);
    LogFile(true);
    Click(Main().BtnScan);
    ConnectSlot(0, "127.0.0.1");
    ChooseMulti(2, false);
    Click(Main().BtnScan);
    demo::CFrmScanData &readings = *App().pFrmScanData;
    ASSERT_TRUE(WaitFor([&] { return Str(readings.m_pTxtScanVolts[1]) == "-0.500000"; }));
    EXPECT_EQ(Str(readings.m_pTxtScanVolts[0]), " 1.250000");
    // Row 7 matters most here: the slot behind delivers channel 7 in the same pass, and its value
    // must not reach the shown slot's window.
    for (int row : {2, 3, 4, 5, 6, 7})
        EXPECT_EQ(Str(readings.m_pTxtScanVolts[static_cast<size_t>(row)]), BLANKS9) << row;
    // The slot behind shows in the all-boards window and keeps logging.
    demo::CFrmViewAllVorlas &all = *App().pFrmViewAllVorlas;
    EXPECT_TRUE(WaitFor([&] { return Str(all.m_pVorlaChan7[1]) == " 0.750000"; }));
    const std::vector<std::string> names = LogFileNames();
    ASSERT_EQ(names.size(), 1u);
    // The file belongs to the board of slot 1. The two-channel scan of slot 0 was started without
    // logging and makes none.
    EXPECT_EQ(names[0].rfind("127-0-0-2_", 0), 0u);
    const size_t before = CrLfLines(ReadFile(names[0])).size();
    // The file is read anew at each try, so this proves that lines are written out during the scan
    // and not first at the stop.
    EXPECT_TRUE(WaitFor([&] { return CrLfLines(ReadFile(names[0])).size() > before + 100; }, 5000))
        << "lines reach the file within a second or so";
    // Stops the scan of the slot shown. The other slot has to be shown before its own scan can be
    // stopped the same way.
    EXPECT_TRUE(StopScan());
    emit Main().CmbIPAddrEdit->activated(1);
    EXPECT_TRUE(StopScan());
    const std::vector<std::string> lines = CrLfLines(ReadFile(names[0]));
    EXPECT_EQ(lines[3], "SCAN ####  AD7         Dig Inp");
    // The digital inputs of these boards were not set, so the line ends with 0. Numbering starts
    // at 0 as for other single-channel scans.
    EXPECT_EQ(lines[5], Nine(0) + "   0.750000    0");
    EXPECT_EQ(lines.back().rfind("Scan Duration :", 0), 0u);
}

TEST_F(ScanTest, ALogFileThatCannotBeCreatedIsReportedAndTheScanRunsOn)
{
    AddBoard("127.0.0.1");
    StartWith(METHOD_TIMER);
    ConnectSlot(0, "127.0.0.1");
    ChooseSingle(0);
    LogFile(true);
    // The program's current folder is gone: nothing can be created in it, not even by root.
    const std::filesystem::path gone = m_folder / "gone";
    std::filesystem::create_directory(gone);
    // The folder must be entered before it is removed, because a removed folder can no longer be
    // made the current one.
    QDir::setCurrent(QString::fromStdString(gone.string()));
    std::filesystem::remove(gone);
    Click(Main().BtnScan);
    ASSERT_EQ(m_dialogs.m_vShown.size(), 1u);
    EXPECT_EQ(m_dialogs.m_vShown[0], "Error logging scans to disk");
    // The box and the slot's flag are both cleared, so the scan goes on as one without a log.
    EXPECT_FALSE(Main().CheckDoLogFile->isChecked());
    EXPECT_FALSE(App().Shown().LogActive);
    EXPECT_TRUE(Scanning());
    EXPECT_TRUE(WaitFor([&] { return Main().txtScansCompleted->text().toInt() >= 10; }));
    EXPECT_TRUE(StopScan());
    EXPECT_TRUE(LogFileNames().empty());
}

// The disk fills under a scan log (a small file system of its own, nearly
// full): the file ends with its last whole line, logging ends with "Log
// File" unticked and said once in the event log, and the scan runs on.
TEST_F(ScanTest, AFullDiskEndsTheLogWithAWholeLineAndUnticksLogFile)
{
    const std::filesystem::path small = m_folder / "small";
    std::filesystem::create_directory(small);
    // A mount that fails skips the test and does not fail it, since it depends on the rights of
    // the user running it.
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "a small file system cannot be mounted here (" << std::strerror(errno)
                     << "); mounting needs root";
    // The destructor detaches the file system also when a fatal check leaves the test early.
    // MNT_DETACH works even while a file in it is open. The path outlives the object, because it
    // is declared before it.
    struct SUnmount {
        const char *pszPath;
        ~SUnmount() { ::umount2(pszPath, MNT_DETACH); }
    } unmount{small.c_str()};
    {
        // Leave about 8 KiB: a second of lines at 1000 conversions per second does not fit.
        std::ofstream filler(small / "filler", std::ios::binary);
        // 64 KiB less 56 KiB leaves about 8 KiB. A one-channel line takes 27 bytes with its line
        // end, so roughly 300 lines fit. The inner block closes the stream, so the bytes are
        // written before the scan starts.
        filler << std::string(56 * 1024, 'f');
    }
    AddBoard("127.0.0.1");
    StartWith(METHOD_TIMER);
    ConnectSlot(0, "127.0.0.1");
    ChooseSingle(0);
    LogFile(true);
    // The log is created in the current folder, so this change has to come before the start.
    QDir::setCurrent(QString::fromStdString(small.string()));
    Click(Main().BtnScan);
    // The file must first be opened successfully, or the test would check a failed creation and
    // not a full disk.
    ASSERT_TRUE(App().Shown().LogActive);
    EXPECT_TRUE(WaitFor([&] { return !Main().CheckDoLogFile->isChecked(); }, 10000));
    EXPECT_FALSE(App().Shown().LogActive);
    EXPECT_FALSE(App().Shown().DoLogFile);
    EXPECT_EQ(CountOf(LogTexts(), "Error logging scans to disk"), 1u);
    // Fifty more scans after logging has ended show that the error did not stop the scan.
    const long before = Main().txtScansCompleted->text().toLong();
    EXPECT_TRUE(WaitFor([&] { return Main().txtScansCompleted->text().toLong() > before + 50; }));
    EXPECT_TRUE(StopScan());
    QDir::setCurrent(QString::fromStdString(m_folder.string()));

    std::vector<std::string> names;
    // Searches the small file system itself. The filler has no extension and is passed over.
    for (const auto &entry : std::filesystem::directory_iterator(small))
        if (entry.path().extension() == ".txt")
            names.push_back(entry.path().string());
    ASSERT_EQ(names.size(), 1u);
    bool bAllEnded = false;
    const std::vector<std::string> lines = CrLfLines(ReadFile(names[0]), &bAllEnded);
    EXPECT_TRUE(bAllEnded) << "the log ends with a torn line";
    // The head and at least one data line must have fitted. Closing lines are not expected: the
    // loop below wants a number at the front of each remaining line.
    ASSERT_GT(lines.size(), 5u);
    EXPECT_EQ(lines[3], "SCAN ####  AD0         Dig Inp");
    // Whole data lines, numbered one after the other.
    for (size_t i = 5; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(0, 9), Nine(static_cast<long>(i - 5))) << i;
}

TEST_F(ScanTest, TheLogFileBoxIsFixedWhileScanningAndUntickingItEndsLogging)
{
    AddBoard("127.0.0.1");
    StartWith(METHOD_TIMER);
    ConnectSlot(0, "127.0.0.1");
    ChooseSingle(0);
    LogFile(true);
    Click(Main().BtnScan);
    EXPECT_TRUE(App().Shown().LogActive);
    EXPECT_FALSE(Main().CheckDoLogFile->isEnabled());
    EXPECT_TRUE(StopScan());
    EXPECT_FALSE(App().Shown().LogActive);
    // The choice stays with the slot until the operator unticks it.
    EXPECT_TRUE(Main().CheckDoLogFile->isChecked());
    EXPECT_TRUE(Main().CheckDoLogFile->isEnabled());
    // Set by hand with no scan running, so the click below has something to end.
    App().Shown().LogActive = true; // as a start whose scan the driver refused leaves it
    Click(Main().CheckDoLogFile);
    EXPECT_FALSE(Main().CheckDoLogFile->isChecked());
    EXPECT_FALSE(App().Shown().LogActive);
    EXPECT_FALSE(App().Shown().DoLogFile);
    // The second scan runs with the box unticked. The file count at the end is still the one file
    // of the first scan.
    Click(Main().BtnScan);
    EXPECT_FALSE(App().Shown().LogActive);
    EXPECT_TRUE(StopScan());
    EXPECT_EQ(LogFileNames().size(), 1u);
}

TEST_F(ScanTest, ErrorsOfASlotNotShownAreRememberedAndShownWithIt)
{
    AddBoard("127.0.0.1");
    sim::CSimBoard &b = AddBoard("127.0.0.2");
    sim::SStreamFaults faults;
    // Damages the check of the data stream and nothing else, so the overflow flag must stay clear
    // below.
    faults.badCheck = sim::SPointRange{5, 1};
    b.SetStreamFaults(faults);
    StartWith(METHOD_TIMER);
    ConnectSlot(1, "127.0.0.2");
    ChooseSingle(0);
    Click(Main().BtnScan);
    // Slot 0 is connected and shown without a scan, so its error box must stay empty while slot 1
    // collects the error.
    ConnectSlot(0, "127.0.0.1");
    EXPECT_TRUE(Main().TxtScanError->text().isEmpty());
    ASSERT_TRUE(WaitFor([&] { return App().Board(1).ErrChecksum; }));
    EXPECT_FALSE(App().Board(1).ErrOverflow);
    EXPECT_TRUE(Main().TxtScanError->text().isEmpty()) << "the shown slot has no errors";
    emit Main().CmbIPAddrEdit->activated(1);
    // The text comes from the flag kept in the slot's record, as the error happened while another
    // slot was shown.
    EXPECT_EQ(Main().TxtScanError->text(), "Scan Error");
    EXPECT_TRUE(StopScan());
}

TEST_F(ScanTest, ErrorsOfTheShownSlotLightTheIndicationAtOnce)
{
    sim::CSimBoard &board = AddBoard("127.0.0.1");
    sim::SStreamFaults faults;
    faults.overflowBit = sim::SPointRange{20, 1};
    board.SetStreamFaults(faults);
    StartWith(METHOD_EVENT_TIMER);
    ConnectSlot(0, "127.0.0.1");
    ChooseSingle(0);
    Click(Main().BtnScan);
    EXPECT_TRUE(WaitFor([&] { return Main().TxtScanError->text() == "Scan Error"; }));
    // The button beside the indication becomes usable along with it.
    EXPECT_TRUE(Main().CmdScanError->isEnabled());
    EXPECT_TRUE(StopScan());
}

TEST_F(ScanTest, DisplayTextsReachTheBoxesAtTheNextTickOnlyForTheSlotStillShown)
{
    Start();
    demo::CScanPace &pace = demo::ScanPace();
    QLineEdit *pBox = Main().EditVoltage;
    pBox->setText("before");
    // Both texts are for slot 0. The second replaces the first while it is pending, so only the
    // later one is painted.
    pace.SetText(pBox, " 1.000000", 0);
    pace.SetText(pBox, " 2.000000", 0);
    EXPECT_EQ(Str(pBox), "before") << "nothing is painted per delivery";
    // The wait lets the event loop run, and with it the tick that paints the pending text.
    EXPECT_TRUE(WaitFor([&] { return Str(pBox) == " 2.000000"; }, 1000));

    // A text for slot 0 that is still pending when slot 1 is shown is dropped.
    pace.SetText(pBox, " 3.000000", 0);
    QLineEdit *pAll = App().pFrmViewAllVorlas->m_pVorlaChan0[0];
    // No slot number is passed, so the change of slot below does not drop this text.
    pace.SetText(pAll, " 4.000000");
    emit Main().CmbIPAddrEdit->activated(1);
    // Applies what is pending at once, so both outcomes can be checked without waiting for a tick.
    pace.Flush();
    EXPECT_NE(Str(pBox), " 3.000000");
    EXPECT_EQ(Str(pAll), " 4.000000") << "the all-boards rows belong to no shown slot";
}

// A stop whose token never comes: "PENDING" every two seconds until the
// driver gives up after ten.
class ScanSlowTest : public CScanFixture {};

TEST_F(ScanSlowTest, APolledStopThatStaysPendingLogsPendingEveryTwoSeconds)
{
    sim::CSimBoard &board = AddBoard("127.0.0.1");
    sim::SStreamFaults faults;
    faults.bNoStopToken = true;
    board.SetStreamFaults(faults);
    StartWith(METHOD_TIMER);
    ConnectSlot(0, "127.0.0.1");
    ChooseSingle(0);
    LogFile(true);
    Click(Main().BtnScan);
    ASSERT_TRUE(WaitFor([&] { return Main().txtScansCompleted->text().toInt() >= 10; }));
    // Clicked directly, because the checks that follow look at the window while the stop is still
    // pending.
    Click(Main().BtnScan);
    // Neither another click nor a change of slot is possible until the stop has ended one way or
    // the other.
    EXPECT_FALSE(Main().BtnScan->isEnabled());
    EXPECT_FALSE(Main().CmbIPAddrEdit->isEnabled());
    // With one line every two seconds, the second comes after about four, well inside the six
    // allowed and before the driver gives up.
    ASSERT_TRUE(WaitFor([&] { return CountOf(LogTexts(), "PENDING") == 2; }, 6000));
    EXPECT_FALSE(Has(LogTexts(), "TIMEOUT"));
    ASSERT_TRUE(WaitFor([&] { return Has(LogTexts(), "TIMEOUT"); }, 15000));
    const size_t pending = CountOf(LogTexts(), "PENDING");
    // Ten seconds at one line per two seconds gives five. The fifth falls together with the
    // timeout and may be missing.
    EXPECT_GE(pending, 4u);
    EXPECT_LE(pending, 5u);
    // The times of the lines: two seconds apart (to the second).
    std::vector<int> seconds;
    for (const std::string &line : LogLines())
        if (line.size() > 9 && line.substr(9) == "PENDING")
            seconds.push_back(QTime::fromString(QString::fromStdString(line.substr(0, 8)), "HH:mm:ss").msecsSinceStartOfDay() / 1000);
    for (size_t i = 1; i < seconds.size(); ++i) {
        // The times are whole seconds, so a true gap of two may read as one or three. Adding a day
        // before the remainder carries the sum over midnight: from 86399 to 1 gives 2.
        EXPECT_GE((seconds[i] - seconds[i - 1] + 86400) % 86400, 1) << i;
        EXPECT_LE((seconds[i] - seconds[i - 1] + 86400) % 86400, 3) << i;
    }
    // The window must become usable again although the stop was not confirmed.
    EXPECT_TRUE(WaitFor([&] { return Main().BtnScan->text() == "Start Scan" && Main().CmbIPAddrEdit->isEnabled(); }));
    EXPECT_EQ(LogTexts().back(), "Set channel >>0");
    const std::vector<std::string> lines = CrLfLines(ReadFile(LogFileNames().at(0)));
    // The log file is still closed with its end lines. As no recorded times came from the board,
    // the duration is zero, as with the old firmware.
    EXPECT_EQ(lines.back(), "Scan Duration :0.000 secs");
}

} // namespace
} // namespace demotest
