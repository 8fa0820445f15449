// The colour difference and the conversion it is fed by: CIEDE2000 reproduces the published test
// pairs, and sRGB comes to CIELAB relative to its own D65 white, not the ICC D50 one.
#include <gtest/gtest.h>

#ifdef TARVIX_HOST_MEASURES

#include "LabColour.h"

namespace {

struct Pair {
    Lab first;
    Lab second;
    double difference;
};

// Sharma, Wu and Dalal (2005), Table 1: all 34 pairs, the difference to 4 decimals.
constexpr Pair kPublishedPairs[] = {
    {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
    {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},
    {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},
    {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
    {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000}, 2.3669},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012}, 7.2195},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},
    {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
    {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000}, 22.8977},
    {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000}, 31.9030},
    {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000}, 19.4535},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350}, 1.0000},
    {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
    {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.8731},
    {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 1.8645},
    {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
    {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.4146},
    {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
    {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
    {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},
    {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
};
static_assert(std::size(kPublishedPairs) == 34, "the paper's table has 34 pairs");

// Half a unit of the table's last decimal.
constexpr double kTableRounding = 0.00005;

TEST(ColourDifference, ReproducesEveryPublishedPairInEitherOrder)
{
    int row = 0;
    for (const Pair& pair : kPublishedPairs) {
        ++row;
        EXPECT_NEAR(ciede2000(pair.first, pair.second), pair.difference, kTableRounding) << "pair " << row;
        EXPECT_NEAR(ciede2000(pair.second, pair.first), pair.difference, kTableRounding)
            << "pair " << row << ", swapped";
    }
}

struct Conversion {
    double rgb[3];
    Lab lab;
};

// sRGB's white, black and primaries in CIELAB relative to D65, as the sRGB standard's own
// colorimetry gives them to two decimals. Relative to D50 (the ICC connection space) the
// primaries lie more than 1 away: red would be 54.29, 80.81, 69.89.
constexpr Conversion kSrgbColours[] = {
    {{255, 255, 255}, {100.00, 0.00, 0.00}},
    {{0, 0, 0}, {0.00, 0.00, 0.00}},
    {{255, 0, 0}, {53.24, 80.09, 67.20}},
    {{0, 255, 0}, {87.73, -86.18, 83.18}},
    {{0, 0, 255}, {32.30, 79.19, -107.86}},
};
constexpr double kTwoDecimals = 0.01;

TEST(ColourDifference, ConvertsSrgbRelativeToItsOwnD65White)
{
    const SrgbToLab& toLab = SrgbToLab::shared();
    for (const Conversion& colour : kSrgbColours) {
        const Lab lab = toLab(colour.rgb);
        const std::string which = std::to_string(colour.rgb[0]) + "," + std::to_string(colour.rgb[1]) + "," +
                                  std::to_string(colour.rgb[2]);
        EXPECT_NEAR(lab.L, colour.lab.L, kTwoDecimals) << which;
        EXPECT_NEAR(lab.a, colour.lab.a, kTwoDecimals) << which;
        EXPECT_NEAR(lab.b, colour.lab.b, kTwoDecimals) << which;
    }
}

// Every grey of sRGB is neutral only under sRGB's own white: under another D65 (the daylight
// locus at 6504 K) or under D50 the greys would lean.
TEST(ColourDifference, GreysAreNeutralAndLighterUpTheLevels)
{
    constexpr double kNeutral = 1e-4;
    constexpr int kStep = 15;
    double lighter = -1.0;
    for (int level = 0; level <= 255; level += kStep) {
        const double grey[3] = {double(level), double(level), double(level)};
        const Lab lab = SrgbToLab::shared()(grey);
        EXPECT_NEAR(0.0, lab.a, kNeutral) << level;
        EXPECT_NEAR(0.0, lab.b, kNeutral) << level;
        EXPECT_GT(lab.L, lighter) << level;
        lighter = lab.L;
    }
}

} // namespace

#endif
