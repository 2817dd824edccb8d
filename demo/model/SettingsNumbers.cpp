// The settings file's text: one layout of a board block, walked by the
// writer and by the reader in the same order, so the order in which the
// reader gives up at a bad value is the order of the lines written.
#include "model/SettingsFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace demo {
namespace {

// ---- Text pieces ----

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Line ends and commas both end an item.
bool IsItemEnd(char c) { return c == '\r' || c == '\n' || c == ','; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// ASCII only: the keys are ASCII, and the user's locale must not change
// which lines match.
char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Upper(std::string_view text)
{
    std::string szUpper(text);
    for (char &c : szUpper) c = ToUpper(c);
    return szUpper;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// ---- Numbers ----

struct SNumberScan {
    bool bDigits = false;   // a digit was seen: there is a number
    bool bOverflow = false; // too large for a double
    double f = 0.0;
    std::size_t nUsed = 0; // characters taken, blanks after the number included
};

// Enough significant digits to round any double correctly; the digits
// after them only matter as "some were not zero".
constexpr std::size_t MAX_SIGNIFICANT_DIGITS = 780;
constexpr long long EXPONENT_CAP = 1000000000; // far beyond any double

SNumberScan ScanNumber(std::string_view text, bool bSkipBlanks)
{
    SNumberScan scan;
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (bSkipBlanks && i < text.size() && IsBlank(text[i])) ++i;
    };
    skipBlanks();
    bool bNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        bNegative = text[i] == '-';
        ++i;
    }
    // The value is szDigits * 10^llExp10, szDigits without leading zeros.
    std::string szDigits;
    long long llExp10 = 0;
    bool bDropped = false; // a non-zero digit past MAX_SIGNIFICANT_DIGITS
    const auto takeDigit = [&](char c, bool bFraction) {
        scan.bDigits = true;
        if (szDigits.empty() && c == '0') {
            if (bFraction) --llExp10;
            return;
        }
        if (szDigits.size() < MAX_SIGNIFICANT_DIGITS) {
            szDigits += c;
            if (bFraction) --llExp10;
        } else {
            bDropped |= c != '0';
            if (!bFraction) ++llExp10;
        }
    };
    for (skipBlanks(); i < text.size() && IsDigit(text[i]); skipBlanks()) takeDigit(text[i++], false);
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (skipBlanks(); i < text.size() && IsDigit(text[i]); skipBlanks()) takeDigit(text[i++], true);
    }
    if (!scan.bDigits) return scan;
    // An exponent counts only with at least one digit: "1e" is 1.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        std::size_t j = i + 1;
        const auto skipBlanksJ = [&] {
            while (bSkipBlanks && j < text.size() && IsBlank(text[j])) ++j;
        };
        skipBlanksJ();
        bool bExpNegative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            bExpNegative = text[j] == '-';
            ++j;
        }
        long long llExp = 0;
        bool bExpDigits = false;
        for (skipBlanksJ(); j < text.size() && IsDigit(text[j]); skipBlanksJ()) {
            bExpDigits = true;
            if (llExp < EXPONENT_CAP) llExp = llExp * 10 + (text[j] - '0');
            ++j;
        }
        if (bExpDigits) {
            llExp10 += bExpNegative ? -llExp : llExp;
            i = j;
        }
    }
    scan.nUsed = i;
    if (szDigits.empty()) {
        scan.f = bNegative ? -0.0 : 0.0;
        return scan;
    }
    if (bDropped) {
        // A last digit 1 below every kept one rounds like the digits dropped.
        szDigits += '1';
        --llExp10;
    }
    // The number lies in [10^(llMagnitude-1), 10^llMagnitude).
    const long long llMagnitude = llExp10 + static_cast<long long>(szDigits.size());
    double f = 0.0;
    if (llMagnitude > 310) {
        scan.bOverflow = true;
        return scan;
    }
    if (llMagnitude >= -330) {
        szDigits += 'e';
        char exp[24];
        const auto [pEnd, ec] = std::to_chars(exp, exp + sizeof exp, llExp10);
        (void)ec; // 24 characters hold every long long
        szDigits.append(exp, pEnd);
        const auto result = std::from_chars(szDigits.data(), szDigits.data() + szDigits.size(), f);
        if (result.ec == std::errc::result_out_of_range) {
            if (llMagnitude > 0) {
                scan.bOverflow = true;
                return scan;
            }
            f = 0.0; // below the smallest double
        }
    }
    scan.f = bNegative ? -f : f;
    return scan;
}

template <class T> std::optional<T> WholeIn(double f)
{
    const double fWhole = RoundToWhole(f);
    if (!(fWhole >= static_cast<double>(std::numeric_limits<T>::min()) &&
          fWhole <= static_cast<double>(std::numeric_limits<T>::max())))
        return std::nullopt;
    return static_cast<T>(fWhole);
}

std::string Decimal(long long llValue)
{
    char buf[24];
    const auto [pEnd, ec] = std::to_chars(buf, buf + sizeof buf, llValue);
    (void)ec;
    return std::string(buf, pEnd);
}

std::string Key(const char *pszPrefix, int n, const char *pszSuffix)
{
    return pszPrefix + Decimal(n) + pszSuffix;
}

// ---- The text as items and blocks ----

// The spellings that make a line the program's own. "Polled mode:" and
// "ORG_MODE_DISP" are old keys the program no longer reads or writes; they
// are recognised so that they are dropped rather than kept as foreign.
constexpr const char *KNOWN_KEYS[] = {
    "IP Address :", "Subnet mask:", "GateWay IP :", "DHCP tmout :", "Scan Avg   :", "Digital out:",
    "Polled mode:", "Multi  chan:", "Ext Scan:", "Cal.   scan:", "Number chan:", "AC/DC  mode:",
    "Disp   chan:", "Volts/Div  :", "Scan Rate  :", "GraphTimeBase  :",
    "NETWORK_EVENT_THREAD_PRIORITY :", "NETWORK_POLL_THREAD_PRIORITY :", "EX_AD0_START:",
    "EX_AD0_END:", "EX_AD1_START:", "EX_AD1_END:", "EX_AD6:", "EX_AD7:", "EX_CAL_SCAN:",
    "EX_MUX_INVERT:", "TRIG_INPUT:", "TRIG_EDGE:", "TRIG_SCAN:", "AD0_THERM_", "AD1_THERM_", "FAREN:",
    "GRAPH_BKG_COLOR:", "AD0_CHAN", "AD1_CHAN", "AD6_CHAN", "AD7_CHAN", "ORG_MODE_DISP"};

constexpr std::string_view BLOCK_START_KEY = "IP ADDRESS :";
// The three lines the scan type is rebuilt from, as written.
constexpr const char *MULTI_CHAN_KEY = "Multi  chan: ";
constexpr const char *EXT_SCAN_KEY = "Ext Scan: ";
constexpr const char *CAL_SCAN_KEY = "Cal.   scan: ";
constexpr const char *EVENT_PRIORITY_KEY = "NETWORK_EVENT_THREAD_PRIORITY :";
constexpr const char *POLL_PRIORITY_KEY = "NETWORK_POLL_THREAD_PRIORITY :";
constexpr const char *BKG_COLOR_KEY = "GRAPH_BKG_COLOR:";

// The file's text with an upper-cased copy for matching keys, cut into
// items and blocks.
class CSettingsText {
public:
    explicit CSettingsText(std::string_view text) : m_szText(text), m_szUpper(Upper(text)) {}

    struct SBlock {
        std::size_t nBegin; // just after the block-start item
        std::size_t nEnd;   // the start of the next block-start item, or the end
        std::string_view ip;
    };

    // The next block whose start item lies at or after nFrom.
    std::optional<SBlock> FindBoardBlock(std::size_t nFrom) const
    {
        const std::size_t nKey = m_szUpper.find(BLOCK_START_KEY, nFrom);
        if (nKey == std::string::npos) return std::nullopt;
        const std::size_t nValue = nKey + BLOCK_START_KEY.size();
        SBlock block;
        block.nBegin = ItemEnd(nValue);
        block.ip = Trim(m_szText.substr(nValue, block.nBegin - nValue));
        const std::size_t nNext = m_szUpper.find(BLOCK_START_KEY, block.nBegin);
        block.nEnd = nNext == std::string::npos ? m_szText.size() : ItemStart(nNext);
        return block;
    }

    // The trimmed text from nValue to the end of its item.
    std::string_view ValueAt(std::size_t nValue) const
    {
        return Trim(m_szText.substr(nValue, ItemEnd(nValue) - nValue));
    }
    const std::string &UpperText() const { return m_szUpper; }

    // Every non-empty item that holds none of the known keys, trimmed, until
    // lines holds MAX_EXTRA_CFG_LINES.
    void CollectExtraLines(std::vector<std::string> &lines) const
    {
        static const std::vector<std::string> KNOWN_UPPER = [] {
            std::vector<std::string> v;
            for (const char *pszKey : KNOWN_KEYS) v.push_back(Upper(pszKey));
            return v;
        }();
        std::size_t nStart = 0;
        while (nStart <= m_szText.size() && lines.size() < static_cast<std::size_t>(MAX_EXTRA_CFG_LINES)) {
            const std::size_t nEnd = ItemEnd(nStart);
            const std::string_view item = Trim(m_szText.substr(nStart, nEnd - nStart));
            if (!item.empty()) {
                const std::string_view upper(m_szUpper.data() + nStart, nEnd - nStart);
                bool bKnown = false;
                for (const std::string &szKey : KNOWN_UPPER) {
                    if (upper.find(szKey) != std::string_view::npos) {
                        bKnown = true;
                        break;
                    }
                }
                if (!bKnown) lines.emplace_back(item);
            }
            nStart = nEnd + 1;
        }
    }

private:
    std::size_t ItemEnd(std::size_t nPos) const
    {
        while (nPos < m_szText.size() && !IsItemEnd(m_szText[nPos])) ++nPos;
        return nPos;
    }
    std::size_t ItemStart(std::size_t nPos) const
    {
        while (nPos > 0 && !IsItemEnd(m_szText[nPos - 1])) --nPos;
        return nPos;
    }

    std::string_view m_szText;
    std::string m_szUpper; // same length and positions as m_szText
};

// ---- The block layout ----

// Walks the lines of one board block after its "IP Address : " line, in
// the written order. Each visit returns false to stop the walk. TBoard is
// BoardSettings for reading, const BoardSettings for writing; keys are
// given as written (a trailing blank included where the value follows one).
template <class TBoard, class TVisitor> bool VisitBlock(TBoard &b, TVisitor &v)
{
    if (!(v.Text("Subnet mask: ", b.SubnetMask) && v.Text("GateWay IP : ", b.GatewayIP) &&
          v.Text("DHCP tmout : ", b.DHCPTimeout) && v.Count("Scan Avg   : ", b.ScanAvg, 32) &&
          v.Byte("Digital out: ", b.DigitalOut) && v.ScanType(b) &&
          v.Count("Number chan: ", b.NumberChan, 8) && v.StrictByte("AC/DC  mode: ", b.ACDCMode, true) &&
          v.StrictByte("Disp   chan: ", b.DispChan, false) &&
          v.StrictByte("Volts/Div  : ", b.ZoomIndex, false) && v.Rate("Scan Rate  : ", b.ScanRate) &&
          v.Whole("GraphTimeBase  :", b.GraphTimeBase) && v.Whole("EX_AD0_START: ", b.ExAD0Start) &&
          v.Whole("EX_AD0_END: ", b.ExAD0End) && v.Whole("EX_AD1_START: ", b.ExAD1Start) &&
          v.Whole("EX_AD1_END: ", b.ExAD1End) && v.Byte("EX_AD6: ", b.ExAD6) &&
          v.Byte("EX_AD7: ", b.ExAD7) && v.Byte("EX_CAL_SCAN: ", b.ExCalScan) &&
          v.Byte("EX_MUX_INVERT: ", b.ExMuxInvert) && v.Byte("TRIG_INPUT: ", b.TrigInput) &&
          v.Byte("TRIG_EDGE: ", b.TrigEdge) && v.TrigScan("TRIG_SCAN: ", b.TrigScan)))
        return false;
    for (int n = 0; n < NUM_SUB_CHANS; ++n) {
        if (!(v.Factor(Key("AD0_THERM_", n, "_K:"), b.AD0ThermK[n]) &&
              v.Factor(Key("AD0_THERM_", n, "_G:"), b.AD0ThermG[n]) &&
              v.Text(Key("AD0_THERM_", n, "_TYPE:"), b.AD0ThermType[n])))
            return false;
    }
    for (int n = 0; n < NUM_SUB_CHANS; ++n) {
        if (!(v.Factor(Key("AD1_THERM_", n, "_K:"), b.AD1ThermK[n]) &&
              v.Factor(Key("AD1_THERM_", n, "_G:"), b.AD1ThermG[n]) &&
              v.Text(Key("AD1_THERM_", n, "_TYPE:"), b.AD1ThermType[n])))
            return false;
    }
    if (!v.Byte("FAREN:", b.Faren)) return false;
    for (int n = 0; n < NUM_SUB_CHANS; ++n) {
        if (!(v.Whole(Key("AD0_CHAN_", n, "_CLR:"), b.AD0ChanClr[n]) &&
              v.Flag(Key("AD0_CHAN_", n, "_SHOW: "), b.AD0ChanShow[n])))
            return false;
    }
    for (int n = 0; n < NUM_SUB_CHANS; ++n) {
        if (!(v.Whole(Key("AD1_CHAN_", n, "_CLR:"), b.AD1ChanClr[n]) &&
              v.Flag(Key("AD1_CHAN_", n, "_SHOW: "), b.AD1ChanShow[n])))
            return false;
    }
    return v.Whole("AD6_CHAN_CLR:", b.AD6ChanClr) && v.Flag("AD6_CHAN_SHOW: ", b.AD6ChanShow) &&
           v.Whole("AD7_CHAN_CLR:", b.AD7ChanClr) && v.Flag("AD7_CHAN_SHOW: ", b.AD7ChanShow);
}

// ---- Looking keys up ----

// Every key looked up in a block, upper-cased and without the blank that
// may follow it when written; each ends in a colon.
class CKeyCollector {
public:
    std::vector<std::string> m_keys;

    void Add(std::string_view key) { m_keys.push_back(Upper(Trim(key))); }
    template <class T> bool Text(std::string_view key, const T &) { return Key(key); }
    template <class T> bool Count(std::string_view key, const T &, int) { return Key(key); }
    template <class T> bool Byte(std::string_view key, const T &) { return Key(key); }
    template <class T> bool StrictByte(std::string_view key, const T &, bool) { return Key(key); }
    template <class T> bool Whole(std::string_view key, const T &) { return Key(key); }
    template <class T> bool Rate(std::string_view key, const T &) { return Key(key); }
    template <class T> bool Factor(std::string_view key, const T &) { return Key(key); }
    template <class T> bool Flag(std::string_view key, const T &) { return Key(key); }
    template <class T> bool TrigScan(std::string_view key, const T &) { return Key(key); }
    bool ScanType(const BoardSettings &)
    {
        return Key(MULTI_CHAN_KEY) && Key(EXT_SCAN_KEY) && Key(CAL_SCAN_KEY);
    }

private:
    bool Key(std::string_view key)
    {
        Add(key);
        return true;
    }
};

struct SLookupKeys {
    std::vector<std::string> keys;
    std::unordered_set<std::string_view> set; // views of keys
    std::vector<std::size_t> lengths;         // distinct key lengths
    std::array<std::bitset<256>, 64> firstChars{}; // by length: the first characters keys have
    std::bitset<256> beforeColon;             // the characters keys have before their colon
};

const SLookupKeys &LookupKeys()
{
    static const SLookupKeys KEYS = [] {
        SLookupKeys k;
        CKeyCollector collector;
        const BoardSettings board;
        VisitBlock(board, collector);
        collector.Add(EVENT_PRIORITY_KEY);
        collector.Add(POLL_PRIORITY_KEY);
        collector.Add(BKG_COLOR_KEY);
        k.keys = std::move(collector.m_keys);
        for (const std::string &szKey : k.keys) {
            k.set.insert(szKey);
            if (std::find(k.lengths.begin(), k.lengths.end(), szKey.size()) == k.lengths.end())
                k.lengths.push_back(szKey.size());
            k.firstChars.at(szKey.size()).set(static_cast<unsigned char>(szKey.front()));
            k.beforeColon.set(static_cast<unsigned char>(szKey[szKey.size() - 2]));
        }
        return k;
    }();
    return KEYS;
}

// Where each key first occurs in one block. Keys never hold a line end or
// a comma, so a key found in the text lies inside one item, and its first
// occurrence in the block is in the first item of the block that holds it.
// As every key ends in a colon, only the text before each colon of the
// block is looked up: one pass over the block for all keys together.
class CBlockKeys {
public:
    CBlockKeys(const CSettingsText &text, const CSettingsText::SBlock &block) : m_text(text)
    {
        const SLookupKeys &keys = LookupKeys();
        const std::string_view upper = text.UpperText();
        for (std::size_t nColon = upper.find(':', block.nBegin); nColon < block.nEnd;
             nColon = upper.find(':', nColon + 1)) {
            if (nColon == block.nBegin || !keys.beforeColon.test(static_cast<unsigned char>(upper[nColon - 1])))
                continue;
            const std::size_t nValue = nColon + 1;
            for (const std::size_t nLen : keys.lengths) {
                if (nValue - block.nBegin < nLen) continue;
                const std::size_t nStart = nValue - nLen;
                if (!keys.firstChars[nLen].test(static_cast<unsigned char>(upper[nStart]))) continue;
                const auto key = keys.set.find(upper.substr(nStart, nLen));
                if (key != keys.set.end()) m_first.emplace(*key, nValue); // the first one stays
            }
        }
    }

    // The trimmed text after the key in the block's first item that holds it;
    // key as written, a trailing blank allowed.
    std::optional<std::string_view> Find(std::string_view key) const
    {
        const auto it = m_first.find(Upper(Trim(key)));
        if (it == m_first.end()) return std::nullopt;
        return m_text.ValueAt(it->second);
    }

private:
    const CSettingsText &m_text;
    std::unordered_map<std::string_view, std::size_t> m_first; // key -> just after its first occurrence
};

// ---- Writing ----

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
    bool StrictByte(std::string_view key, uint8_t bValue, bool bWrittenAsZero)
    {
        return Put(key, bWrittenAsZero ? "0" : Decimal(bValue));
    }
    template <class T> bool Whole(std::string_view key, T value) { return Put(key, Decimal(value)); }
    bool Rate(std::string_view key, double f) { return Put(key, FormatRate(f)); }
    bool Factor(std::string_view key, double f) { return Put(key, FormatShortestDouble(f)); }
    bool Flag(std::string_view key, uint8_t bValue) { return Put(key, bValue != 0 ? "1" : "0"); }
    bool TrigScan(std::string_view key, uint8_t bValue) { return Put(key, bValue == 1 ? "1" : "0"); }
    bool ScanType(const BoardSettings &b)
    {
        const bool bMulti = b.ScanType == SCAN_MULTI || b.ScanType == SCAN_MULTI_CAL;
        const bool bExtended = b.ScanType == SCAN_EXTENDED;
        Line(MULTI_CHAN_KEY, bMulti ? "1" : "0");
        Line(EXT_SCAN_KEY, bExtended ? "1" : "0");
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

// ---- Reading ----

// Reads one block's lines into the board; false when a value does not
// convert or fit, which ends all reading.
class CBlockReader {
public:
    CBlockReader(const CBlockKeys &keys, int &nScanObjScanType) : m_keys(keys), m_nScanObjScanType(nScanObjScanType) {}

    bool Text(std::string_view key, std::string &szValue)
    {
        if (const auto value = Find(key)) szValue = std::string(*value);
        return true;
    }
    bool Byte(std::string_view key, uint8_t &bValue) { return Whole(key, bValue); }
    // A count of 0 means 1; above bMax it is bMax.
    bool Count(std::string_view key, uint8_t &bValue, int nMax)
    {
        if (!Whole(key, bValue)) return false;
        if (bValue == 0) bValue = 1;
        if (bValue > nMax) bValue = static_cast<uint8_t>(nMax);
        return true;
    }
    bool StrictByte(std::string_view key, uint8_t &bValue, bool)
    {
        const auto value = Find(key);
        if (!value) return true;
        const auto f = ParseStrictNumber(*value);
        if (!f) return false;
        const auto bWhole = WholeIn<uint8_t>(*f);
        if (!bWhole) return false;
        bValue = *bWhole;
        return true;
    }
    template <class T> bool Whole(std::string_view key, T &value)
    {
        const auto value_text = Find(key);
        if (!value_text) return true;
        const auto f = ParseLeadingNumber(*value_text);
        if (!f) return false;
        const auto whole = WholeIn<T>(*f);
        if (!whole) return false;
        value = *whole;
        return true;
    }
    bool Rate(std::string_view key, double &f) { return Real(key, f); }
    bool Factor(std::string_view key, double &f) { return Real(key, f); }
    bool Flag(std::string_view key, uint8_t &bValue)
    {
        const auto value = Find(key);
        if (!value) return true;
        const auto f = ParseStrictNumber(*value);
        if (!f) return false;
        bValue = *f == 1.0 ? 1 : 0;
        return true;
    }
    bool TrigScan(std::string_view key, uint8_t &bValue)
    {
        const auto value = Find(key);
        if (!value) return true;
        const auto f = ParseLeadingNumber(*value);
        if (!f) return false;
        bValue = *f == 1.0 ? 1 : 0;
        return true;
    }
    // The file holds no scan type code, only the three lines it is rebuilt
    // from; the scan object gets the same code.
    bool ScanType(BoardSettings &b)
    {
        const auto set = [&](uint8_t bType) {
            b.ScanType = bType;
            m_nScanObjScanType = bType;
        };
        set(SCAN_SINGLE);
        std::optional<double> f;
        if (!Number(MULTI_CHAN_KEY, f)) return false;
        if (f && *f == 1.0) set(SCAN_MULTI);
        if (!Number(EXT_SCAN_KEY, f)) return false;
        if (f && *f == 1.0) set(SCAN_EXTENDED);
        if (!Number(CAL_SCAN_KEY, f)) return false;
        if (f && *f != 0.0) {
            if (b.ScanType == SCAN_EXTENDED) {
                const auto bCal = WholeIn<uint8_t>(*f);
                if (!bCal) return false;
                m_nScanObjScanType = SCAN_EXTENDED;
                b.ExCalScan = *bCal;
            } else {
                set(SCAN_MULTI_CAL);
            }
        }
        return true;
    }

private:
    std::optional<std::string_view> Find(std::string_view key) const
    {
        return m_keys.Find(key);
    }
    // f: the key's number, or no value when the key is missing; false when
    // the number is too large.
    bool Number(std::string_view key, std::optional<double> &f) const
    {
        f.reset();
        const auto value = Find(key);
        if (!value) return true;
        f = ParseLeadingNumber(*value);
        return f.has_value();
    }
    bool Real(std::string_view key, double &fValue) const
    {
        std::optional<double> f;
        if (!Number(key, f)) return false;
        if (f) fValue = *f;
        return true;
    }

    const CBlockKeys &m_keys;
    int &m_nScanObjScanType;
};

// The thread priorities: the integer part; anything but 0..5 is 5.
bool ReadPriority(const CBlockKeys &keys, const char *pszKey, uint8_t bMissing, uint8_t &bPriority)
{
    const auto value = keys.Find(pszKey);
    if (!value) {
        bPriority = bMissing;
        return true;
    }
    const auto f = ParseLeadingNumber(*value);
    if (!f) return false;
    const double fWhole = std::trunc(*f);
    bPriority = fWhole >= 0.0 && fWhole <= 5.0 ? static_cast<uint8_t>(fWhole) : 5;
    return true;
}

bool ReadProgramLines(const CBlockKeys &keys, AppSettings &settings)
{
    if (!ReadPriority(keys, EVENT_PRIORITY_KEY, 5, settings.EventThreadPriority)) return false;
    if (!ReadPriority(keys, POLL_PRIORITY_KEY, 0, settings.PollThreadPriority)) return false;
    const auto value = keys.Find(BKG_COLOR_KEY);
    if (!value) {
        settings.BkgGrphColor = COLOR_RED;
        return true;
    }
    const auto f = ParseStrictNumber(*value);
    if (!f) return false;
    const auto lColor = WholeIn<int32_t>(*f);
    if (!lColor) return false;
    settings.BkgGrphColor = *lColor;
    return true;
}

// ---- Files ----

std::string ErrnoText(int nErr) { return std::generic_category().message(nErr); }

std::string SaveFailure(const std::string &path, int nErr)
{
    return "Could not save the settings to " + path + ": " + ErrnoText(nErr);
}

class CFd {
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFd(const CFd &) = delete;
    CFd &operator=(const CFd &) = delete;
    int Get() const { return m_fd; }
    // Closes now, for the caller to see the error of the last write-back.
    int Close()
    {
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string FolderOf(const std::string &path)
{
    const std::size_t nSlash = path.rfind('/');
    if (nSlash == std::string::npos) return ".";
    return nSlash == 0 ? "/" : path.substr(0, nSlash);
}

std::atomic<unsigned> g_ulTempCounter{0};

} // namespace

// ---- Number forms ----

std::optional<double> ParseLeadingNumber(std::string_view text)
{
    const SNumberScan scan = ScanNumber(text, true);
    if (scan.bOverflow) return std::nullopt;
    return scan.bDigits ? scan.f : 0.0;
}

std::optional<double> ParseStrictNumber(std::string_view text)
{
    text = Trim(text);
    const SNumberScan scan = ScanNumber(text, false);
    if (!scan.bDigits || scan.bOverflow || scan.nUsed != text.size()) return std::nullopt;
    return scan.f;
}

double RoundToWhole(double f)
{
    const double fFloor = std::floor(f);
    const double fRest = f - fFloor;
    if (fRest > 0.5) return fFloor + 1.0;
    if (fRest < 0.5) return fFloor;
    return std::fmod(fFloor, 2.0) == 0.0 ? fFloor : fFloor + 1.0;
}

std::string FormatRate(double f)
{
    if (!std::isfinite(f)) f = 0.0;
    if (std::fabs(f) >= 1e15) {
        // No decimals to round: every digit, so that the text reads back
        // (15 digits of the largest doubles would read as too large).
        char buf[400];
        const auto [pEnd, ec] = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed, 2);
        (void)ec;
        return std::string(buf, pEnd);
    }
    // Rounded like the program's other number patterns: from the value's 15
    // significant digits, halves away from zero, so 3.125 is 0003.13.
    char buf[32];
    const auto [pEnd, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(f), std::chars_format::scientific, 14);
    (void)ec; // "d.dddddddddddddde+ddd" fits
    const std::string_view text(buf, static_cast<std::size_t>(pEnd - buf));
    const std::size_t nE = text.find('e');
    std::string szDigits; // the 15 digits of d.ddd...
    for (char c : text.substr(0, nE))
        if (IsDigit(c)) szDigits += c;
    int nExp = 0;
    std::from_chars(text.data() + nE + (text[nE + 1] == '+' ? 2 : 1), text.data() + text.size(), nExp);
    // The value times 100 as whole digits: those down to the hundredths.
    const int nKeep = nExp + 3;
    std::string szHundredths;
    if (nKeep > 0) {
        szHundredths = szDigits.substr(0, std::min<std::size_t>(static_cast<std::size_t>(nKeep), szDigits.size()));
        szHundredths.append(static_cast<std::size_t>(nKeep) - szHundredths.size(), '0');
    }
    const bool bRoundUp = nKeep >= 0 && static_cast<std::size_t>(nKeep) < szDigits.size() &&
                          szDigits[static_cast<std::size_t>(nKeep)] >= '5';
    if (bRoundUp) {
        std::size_t i = szHundredths.size();
        while (i > 0 && szHundredths[i - 1] == '9') szHundredths[--i] = '0';
        if (i == 0) szHundredths.insert(szHundredths.begin(), '1');
        else ++szHundredths[i - 1];
    }
    const std::size_t nFirst = szHundredths.find_first_not_of('0');
    const bool bZero = nFirst == std::string::npos;
    szHundredths.erase(0, bZero ? szHundredths.size() : nFirst);
    if (szHundredths.size() < 6) szHundredths.insert(0, 6 - szHundredths.size(), '0');
    szHundredths.insert(szHundredths.size() - 2, 1, '.');
    return f < 0.0 && !bZero ? "-" + szHundredths : szHundredths;
}

std::string FormatShortestDouble(double f)
{
    if (!std::isfinite(f) || f == 0.0) return "0";
    const double fMagnitude = std::fabs(f);
    const auto format = fMagnitude < 1e-5 || fMagnitude >= 1e15 ? std::chars_format::scientific
                                                                 : std::chars_format::fixed;
    char buf[400];
    const auto [pEnd, ec] = std::to_chars(buf, buf + sizeof buf, f, format);
    (void)ec;
    return std::string(buf, pEnd);
}

// ---- Reading and writing the text ----

void ReadSettingsText(std::string_view fileText, AppSettings &settings)
{
    const CSettingsText text(fileText);
    std::optional<CBlockKeys> keys;
    std::size_t nFrom = 0;
    for (int nBoard = 0; nBoard < NUM_SLOTS; ++nBoard) {
        const std::optional<CSettingsText::SBlock> block = text.FindBoardBlock(nFrom);
        if (!block) return;
        BoardSettings &board = settings.Boards[static_cast<std::size_t>(nBoard)];
        board.IPAddress = std::string(block->ip);
        nFrom = block->nBegin;
        keys.emplace(text, *block);
        CBlockReader reader(*keys, settings.ScanObjScanType[static_cast<std::size_t>(nBoard)]);
        if (!VisitBlock(board, reader)) return;
    }
    // In a file the program wrote, the eighth block runs to the end.
    if (!ReadProgramLines(*keys, settings)) return;
    text.CollectExtraLines(settings.ExtraCfgLines);
}

std::string WriteSettingsText(const AppSettings &settings)
{
    std::string szOut;
    szOut.reserve(64 * 1024);
    CBlockWriter writer(szOut);
    for (const BoardSettings &board : settings.Boards) {
        writer.Line("IP Address : ", board.IPAddress);
        VisitBlock(board, writer);
        writer.Line("        ", "");
    }
    writer.Line(EVENT_PRIORITY_KEY, Decimal(settings.EventThreadPriority));
    writer.Line(POLL_PRIORITY_KEY, Decimal(settings.PollThreadPriority));
    writer.Line(BKG_COLOR_KEY, Decimal(settings.BkgGrphColor));
    for (const std::string &szLine : settings.ExtraCfgLines) writer.Line("", szLine);
    return szOut;
}

// ---- Files ----

bool LoadSettingsFile(const std::string &path, AppSettings &settings)
{
    // Non-blocking, so that a FIFO put in the file's place does not hang the
    // start; it is refused below as not a regular file.
    CFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0) return false;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::string szText(SETTINGS_FILE_READ_LIMIT + 1, '\0');
    std::size_t nHave = 0;
    while (nHave < szText.size()) {
        const ssize_t n = ::read(fd.Get(), szText.data() + nHave, szText.size() - nHave);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        nHave += static_cast<std::size_t>(n);
    }
    if (nHave > SETTINGS_FILE_READ_LIMIT) {
        // Only whole lines before the limit: a value cut in two would read
        // as another value.
        std::size_t nCut = SETTINGS_FILE_READ_LIMIT;
        while (nCut > 0 && szText[nCut - 1] != '\n' && szText[nCut - 1] != '\r') --nCut;
        nHave = nCut;
    }
    szText.resize(nHave);
    ReadSettingsText(szText, settings);
    return true;
}

std::string SaveSettingsFile(const std::string &path, const AppSettings &settings)
{
    const std::string szText = WriteSettingsText(settings);

    // A link to the file stays a link: the file it names is replaced.
    std::string szTarget = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char *pszReal = ::realpath(path.c_str(), nullptr)) {
            szTarget = pszReal;
            std::free(pszReal);
        }
    }
    const bool bOldMode = ::stat(szTarget.c_str(), &st) == 0 && S_ISREG(st.st_mode);

    // A name of its own per save, so two saves at once never share a file.
    std::string szTemp;
    int fdTemp = -1;
    for (int nTry = 0; nTry < 16 && fdTemp < 0; ++nTry) {
        szTemp = szTarget + ".new-" + Decimal(::getpid()) + "-" + Decimal(g_ulTempCounter++);
        fdTemp = ::open(szTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fdTemp < 0 && errno != EEXIST) break;
    }
    if (fdTemp < 0) return SaveFailure(path, errno);
    CFd fd(fdTemp);
    const auto fail = [&](int nErr) {
        ::unlink(szTemp.c_str());
        return SaveFailure(path, nErr);
    };
    // The old file's permissions carry over to its successor.
    if (bOldMode && ::fchmod(fd.Get(), st.st_mode & 07777) != 0) return fail(errno);
    if (!WriteAll(fd.Get(), szText)) return fail(errno);
    // On the disk before the rename, or a crash could leave the new name
    // pointing at an empty file.
    if (::fsync(fd.Get()) != 0) return fail(errno);
    if (fd.Close() != 0) return fail(errno);
    if (::rename(szTemp.c_str(), szTarget.c_str()) != 0) return fail(errno);
    // Make the rename itself durable; some file systems cannot sync a
    // folder, and the new file is in place either way.
    const int fdFolder = ::open(FolderOf(szTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdFolder >= 0) {
        ::fsync(fdFolder);
        ::close(fdFolder);
    }
    return "";
}

} // namespace demo
