// Writing the settings file's text: every line of the layout, CR LF ended.
#include "model/SettingsFile.h"

#include "model/SettingsLayout.h"

namespace demo {
namespace {

using namespace settings;

// The writing visitor for VisitBlock. Its methods mirror the reader's, so one layout serves both
// directions, and each returns true, so a walk never stops early. It appends to a string it does
// not own, which must outlive it.
class CBlockWriter {
public:
    explicit CBlockWriter(std::string &szOut) : m_szOut(szOut) {}

    void Line(std::string_view key, std::string_view value)
    {
        m_szOut += key;
        // A value holds no line end, or it would come back as lines of its own.
        for (char c : value) m_szOut += c == '\r' || c == '\n' ? ' ' : c;
        m_szOut += "\r\n";
    }

    bool Text(std::string_view key, const std::string &szValue) { return Put(key, szValue); }
    bool Count(std::string_view key, uint8_t bValue, int) { return Put(key, Decimal(bValue)); }
    bool Byte(std::string_view key, uint8_t bValue) { return Put(key, Decimal(bValue)); }
    // With bWrittenAsZero set, as for the AC/DC mode line, the field's value is ignored and 0 is
    // written.
    bool StrictByte(std::string_view key, uint8_t bValue, bool bWrittenAsZero)
    {
        return Put(key, bWrittenAsZero ? "0" : Decimal(bValue));
    }
    template <class T> bool Whole(std::string_view key, T value) { return Put(key, Decimal(value)); }
    bool Rate(std::string_view key, double f) { return Put(key, FormatRate(f)); }
    bool Factor(std::string_view key, double f) { return Put(key, FormatShortestDouble(f)); }
    bool Flag(std::string_view key, uint8_t bValue) { return Put(key, bValue != 0 ? "1" : "0"); }
    // Only 1 counts as on, matching the reader; Flag instead writes any non-zero value as 1.
    bool TrigScan(std::string_view key, uint8_t bValue) { return Put(key, bValue == 1 ? "1" : "0"); }
    bool ScanType(const BoardSettings &b)
    {
        const bool bMulti = b.ScanType == SCAN_MULTI || b.ScanType == SCAN_MULTI_CAL;
        const bool bExtended = b.ScanType == SCAN_EXTENDED;
        Line(MULTI_CHAN_KEY, bMulti ? "1" : "0");
        Line(EXT_SCAN_KEY, bExtended ? "1" : "0");
        // In extended mode this line carries ExCalScan itself: with ExCalScan 3 the three lines
        // are 0, 1, 3. SCAN_MULTI_CAL gives 1, 0, 1, which the reader turns back into the same
        // type.
        Line(CAL_SCAN_KEY, bExtended                        ? Decimal(b.ExCalScan)
                           : b.ScanType == SCAN_MULTI_CAL ? "1"
                                                          : "0");
        return true;
    }

private:
    bool Put(std::string_view key, std::string_view value)
    {
        Line(key, value);
        return true;
    }

    std::string &m_szOut;
};

} // namespace

std::string WriteSettingsText(const AppSettings &settings)
{
    std::string szOut;
    szOut.reserve(64 * 1024);
    CBlockWriter writer(szOut);
    for (const BoardSettings &board : settings.Boards) {
        writer.Line("IP Address : ", board.IPAddress);
        VisitBlock(board, writer);
        // Blanks only: trimmed, the line is empty, so reading does not collect it as a foreign
        // line.
        writer.Line("        ", "");
    }
    // These follow the last board because the reader looks them up in the last block it reads,
    // which runs to the end of the text.
    writer.Line(EVENT_PRIORITY_KEY, Decimal(settings.EventThreadPriority));
    writer.Line(POLL_PRIORITY_KEY, Decimal(settings.PollThreadPriority));
    writer.Line(BKG_COLOR_KEY, Decimal(settings.BkgGrphColor));
    // The empty key leaves a foreign line without a prefix.
    for (const std::string &szLine : settings.ExtraCfgLines) writer.Line("", szLine);
    return szOut;
}

} // namespace demo
