// The settings file's keys: those that make a line the program's own, the
// program-wide ones, and the layout of a board block, walked in the written
// order by the writer, the reader and the key lookup alike.
#pragma once

#include "model/BoardSettings.h"
#include "model/SettingsText.h"

#include <string_view>

namespace demo::settings {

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

} // namespace demo::settings
