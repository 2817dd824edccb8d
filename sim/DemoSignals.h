// The signals of boards put up for a first look (vorla-sim --demo-signals):
// every channel of every board shows something recognisable, and each board
// differs from the others. Pure settings, no I/O.
#pragma once

#include "CliOptions.h"

#include <cstddef>
#include <vector>

namespace sim {

struct SDemoSignals {
    std::vector<SSubSignal> vSignals;   // one per channel 0..7
    uint8_t bDigInInitial = 0;
    std::vector<SDigInChange> vDigIn;
    double fDigInRepeatSec = 0.0;
};

// Board nBoard (0 for the first --board): on channel 0 a sine of (1 + nBoard/2) V
// at (1 + nBoard)/2 Hz, on 1 a 2 V sine at 1 + nBoard Hz on 0.5 V, on 2 a ramp,
// on 3 and 4 DC levels with a little noise, on 5 a fast small sine, on 6 a slow
// large one, on 7 a 2.5 V reference; the digital inputs walk one bit up every
// half second from the start of each scan (input 2 rises 1 s into it, then every 4 s).
SDemoSignals DemoSignals(std::size_t nBoard);

// Puts them on a board; options given after them (--signal, --digin...) win.
void ApplyDemoSignals(std::size_t nBoard, CSimBoard& board);

}  // namespace sim
