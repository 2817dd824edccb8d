// The C++ range table as lines "code volts-per-count full-scale" for every
// code a record can carry, then "mid <count of 0 V>", for the package's test.
#include "facts/RangeCodes.h"

#include <cstdio>

int main()
{
    for (int n = 0; n < 256; ++n) {
        const facts::SRangeCode &r = facts::RangeOfCode(static_cast<uint8_t>(n));
        std::printf("%d %.17g %.17g\n", n, r.fVoltsPerCount, r.fFullScale);
    }
    std::printf("mid %d\n", facts::MID_SCALE_COUNT);
}
