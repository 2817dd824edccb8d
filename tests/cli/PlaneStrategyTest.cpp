// The rule that picks how deflate treats each byte plane of a chunk, on
// the planes a recording's datasets have: what it picks must never cost
// much more than deflate's own search, and must skip the search where it
// finds nothing.
#include "sinks/hdf5/PlaneStrategy.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <random>
#include <vector>

namespace clitest {
namespace {

enum class EPlane { Noise, FewCountsNoise, Constant, SignByte, RampLowByte, SineHighByte };

std::vector<uint8_t> Plane(EPlane e, std::size_t n)
{
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 3.0);
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        switch (e) {
        case EPlane::Noise: v[i] = static_cast<uint8_t>(rng()); break;
        case EPlane::FewCountsNoise: v[i] = static_cast<uint8_t>(std::lround(204 + noise(rng))); break;
        case EPlane::Constant: v[i] = 0x0c; break;
        case EPlane::SignByte: v[i] = (i / 100) % 2 ? 0xff : 0x00; break;
        // Byte 1 of a time axis 999270 ns a row: every value, in even steps.
        case EPlane::RampLowByte: v[i] = static_cast<uint8_t>((i * 999270ULL) >> 8); break;
        case EPlane::SineHighByte:
            v[i] = static_cast<uint8_t>(std::lround(1677721.6 * std::sin(2 * M_PI * 5.0 * i / 1000.0)) >> 16);
            break;
        }
    }
    return v;
}

std::size_t Deflated(const std::vector<uint8_t>& v, int nLevel, int nStrategy)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, nLevel, Z_DEFLATED, 15, 6, nStrategy), Z_OK);
    std::vector<uint8_t> vOut(deflateBound(&z, v.size()));
    z.next_in = const_cast<uint8_t*>(v.data());
    z.avail_in = static_cast<uInt>(v.size());
    z.next_out = vOut.data();
    z.avail_out = static_cast<uInt>(vOut.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    const std::size_t n = vOut.size() - z.avail_out;
    deflateEnd(&z);
    return n;
}

TEST(PlaneStrategyTest, NoisePlanesStoredRunsRunLengthCodedStructureSearched)
{
    const struct {
        const char* pszWhat;
        EPlane ePlane;
        std::size_t nBytes;
        int nLevel, nStrategy;   // expected, for an asked level of 1
    } cases[] = {
        {"the counts' noisy low byte", EPlane::Noise, 650, 0, Z_DEFAULT_STRATEGY},
        {"a long noisy plane, judged by its first bytes", EPlane::Noise, 65536, 0, Z_DEFAULT_STRATEGY},
        {"a DC level's low byte, a few counts of noise", EPlane::FewCountsNoise, 650, 1, Z_DEFAULT_STRATEGY},
        {"a constant high byte", EPlane::Constant, 650, 1, Z_RLE},
        {"the sign byte of a slow sine", EPlane::SignByte, 650, 1, Z_RLE},
        {"a time axis's byte that takes every value in even steps", EPlane::RampLowByte, 65536, 1,
         Z_DEFAULT_STRATEGY},
        {"a sine's high byte", EPlane::SineHighByte, 650, 1, Z_DEFAULT_STRATEGY},
        {"a single byte", EPlane::Noise, 1, 1, Z_DEFAULT_STRATEGY},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> v = Plane(c.ePlane, c.nBytes);
        const cli::SPlaneParams params = cli::PlaneParams(v.data(), v.size(), 1);
        EXPECT_EQ(params.nLevel, c.nLevel) << c.pszWhat;
        EXPECT_EQ(params.nStrategy, c.nStrategy) << c.pszWhat;
        // What the rule picks costs at most a few percent over the full
        // search at the asked level.
        if (c.nBytes > 1) {
            EXPECT_LE(Deflated(v, params.nLevel, params.nStrategy), Deflated(v, 1, Z_DEFAULT_STRATEGY) * 105 / 100 + 8)
                << c.pszWhat;
        }
    }
}

}  // namespace
}  // namespace clitest
