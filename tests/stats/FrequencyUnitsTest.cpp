/*
 * Checks the texts that show spatial frequencies and periods in cycles per dot and, where the
 * pixel size is known, in cycles per unit of length. Three pixel sizes run through the tests: none
 * given, square and oblong. A frequency in cycles per dot is divided by the pixel's side to get
 * cycles per length, and a period is the reciprocal of the frequency's length. The expected
 * strings fix the rounding and the wording as well as the values, so a change of format fails here
 * too.
 */
#include "stats/FrequencyUnits.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
const PixelSize kDots;
const PixelSize kSquare{0.5, 0.5, LengthUnit::Micrometre};
// Sides that differ by a factor of 4 expose swapped axes: 0.25 cycle/dot is 0.5 cycle/µm along X
// but 0.125 along Y.
const PixelSize kOblong{0.5, 2, LengthUnit::Micrometre};
}  // namespace

// A distance from zero frequency has a unit only on square pixels of known
// size; the profile's axis, bins and cursor read in it.
TEST(FrequencyUnits, RadialTextsOnEachKindOfPixel)
{
    struct Case {
        PixelSize size;
        const char* axis;
        const char* chart;
        const char* cursor;  // at 4/33 cycle/dot
    } cases[] = {
        {kDots, "frequency (cycle/dot)", "Radial power spectrum, bins of 1/33 cycle/dot",
         "f = 0.12121 cycle/dot, period 8.25 dots"},
        {kSquare, "frequency (cycle/\u00b5m)",
         "Radial power spectrum, bins of 1/33 cycle/dot (0.060606 cycle/\u00b5m)",
         "f = 0.24242 cycle/\u00b5m, period 4.125 \u00b5m (0.12121 cycle/dot, period 8.25 dots)"},
        {kOblong, "frequency (cycle/dot)", "Radial power spectrum, bins of 1/33 cycle/dot",
         "f = 0.12121 cycle/dot, period 8.25 dots"},
    };
    // On square pixels 4/33 cycle/dot is 0.12121 / 0.5 = 0.24242 cycle/µm, and the period 33/4 =
    // 8.25 dots is 4.125 µm. The oblong case must read exactly like the one without a size.
    for (const Case& c : cases) {
        SCOPED_TRACE(PixelSizeText(c.size));
        const RadialUnit unit = RadialUnitOf(c.size);
        EXPECT_EQ(RadialAxisTitle(unit), c.axis);
        EXPECT_EQ(RadialChartTitle(33, unit), c.chart);
        EXPECT_EQ(RadialFrequencyText(4.0 / 33, unit), c.cursor);
        // The two conversions must undo each other for every unit, cycle/dot included.
        EXPECT_DOUBLE_EQ(unit.ToDots(unit.FromDots(0.3)), 0.3);
    }
    // Zero frequency has no finite period, so the text says none in both units.
    EXPECT_EQ(RadialFrequencyText(0, RadialUnitOf(kSquare)),
              "f = 0 cycle/\u00b5m, period none (0 cycle/dot, period none)");
}

// Peaks and shapes scale each component by its own side; a radius on
// non-square pixels is an ellipse, given by its two half-axes.
TEST(FrequencyUnits, ComponentsDistancesAndPeriodsInUnits)
{
    struct Case {
        PixelSize size;
        double value;
        FrequencyAxis axis;
        const char* text;
    } cases[] = {
        {kDots, 0.25, FrequencyAxis::X, ""},
        {kSquare, 0.25, FrequencyAxis::X, "0.5"},
        {kOblong, 0.25, FrequencyAxis::X, "0.5"},
        {kOblong, -0.25, FrequencyAxis::Y, "-0.125"},
        {kSquare, 0.01, FrequencyAxis::Distance, "0.02"},
        {kOblong, 0.01, FrequencyAxis::Distance, "0.02 \u00d7 0.005"},
    };
    // The oblong distance of 0.01 gives 0.01 / 0.5 = 0.02 and 0.01 / 2 = 0.005, one half-axis for
    // each side; without a size the text is empty.
    for (const Case& c : cases)
        EXPECT_EQ(FrequencyInUnitsText(c.value, c.axis, c.size), c.text) << c.text;
    // fx 0.25 and fy 1/3 cycle/dot on 0.5 x 2 µm: 0.5 and 1/6 cycle/µm.
    EXPECT_EQ(PeriodInUnitsText(0.25, 1.0 / 3, kOblong), "1.897");
    // 0.125 / 0.5 = 0.25 cycle/µm, a period of 4 µm.
    EXPECT_EQ(PeriodInUnitsText(0.125, 0, kSquare), "4");
    // The text is empty both for zero frequency, which has no period, and for an unknown pixel
    // size.
    EXPECT_EQ(PeriodInUnitsText(0, 0, kSquare), "");
    EXPECT_EQ(PeriodInUnitsText(0.125, 0, kDots), "");
}

TEST(FrequencyUnits, PeakListGainsUnitColumnsWhereTheSizeIsKnown)
{
    SpectrumPeak peak;
    peak.fx = 0.25;
    peak.fy = -0.125;
    // Period and direction are set by hand to agree with fx and fy: 1 / 0.2795 = 3.578 dots, and
    // the angle of (0.25, -0.125) is -26.565 degrees.
    peak.period = 1 / std::hypot(0.25, 0.125);
    peak.direction = -26.565;
    peak.magnitude = 1000;
    peak.prominence = 250;
    peak.radius = 0.02;
    const TextTable dots = PeakListTable({peak}, kDots);
    EXPECT_EQ(dots.headers, (std::vector<std::string>{"fx", "fy", "period", "direction",
                                                      "magnitude", "prominence", "radius"}));
    ASSERT_EQ(dots.rows.size(), 1u);
    EXPECT_EQ(dots.rows[0], (std::vector<std::string>{"0.25", "-0.125", "3.578", "-26.57", "1000",
                                                      "250.0", "0.02"}));
    // Each unit column follows the dot columns it restates, which moves the later ones; the
    // indices 2, 3 and 5 below depend on this order. The radius gets no unit column.
    const TextTable oblong = PeakListTable({peak}, kOblong);
    EXPECT_EQ(oblong.headers,
              (std::vector<std::string>{"fx", "fy", "fx (cycle/\u00b5m)", "fy (cycle/\u00b5m)",
                                        "period", "period (\u00b5m)", "direction", "magnitude",
                                        "prominence", "radius"}));
    ASSERT_EQ(oblong.rows.size(), 1u);
    ASSERT_EQ(oblong.rows[0].size(), oblong.headers.size());
    EXPECT_EQ(oblong.rows[0][2], "0.5");
    // -0.125 / 2: fy is divided by the pixel's height, not its width.
    EXPECT_EQ(oblong.rows[0][3], "-0.0625");
    EXPECT_EQ(oblong.rows[0][5], "1.985");  // 1 / hypot(0.5, 0.0625)
    EXPECT_TRUE(PeakListTable({}, kSquare).rows.empty());
}

TEST(FrequencyUnits, GainAxisInTheUnitOfSquarePixelsWithAMode)
{
    // omni keeps the default settings, whose title is expected to be the radial one.
    EqualizerSettings omni, along, none;
    along.mode = EqualizerMode::Directional;
    along.directionAngle = 22.5;
    none.mode = EqualizerMode::None;
    struct Case {
        // Refers to the three settings above, which must outlive the array.
        const EqualizerSettings& settings;
        PixelSize size;
        const char* title;
    } cases[] = {
        {omni, kDots, "radial frequency (cycle/dot)"},
        {omni, kSquare, "radial frequency (cycle/dot; cycle/\u00b5m below)"},
        {omni, kOblong, "radial frequency (cycle/dot)"},
        {along, kSquare, "along 22.5\u00b0 (cycle/dot; cycle/\u00b5m below)"},
        {along, kDots, "along 22.5\u00b0 (cycle/dot)"},
        {none, kSquare, "no direction: gain of band 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(GainAxisTitle(c.settings, c.size), c.title);
    // Without a direction there is no frequency to convert, so even square pixels give no length
    // unit.
    EXPECT_FALSE(GainAxisUnit(none, kSquare).InLength());
    EXPECT_EQ(GainAxisUnitLabel(0.125, GainAxisUnit(omni, kSquare)), "0.25");
    // 0.5 / 3 = 0.1667 cycle/nm, shown with three significant digits.
    EXPECT_EQ(GainAxisUnitLabel(0.5, GainAxisUnit(omni, PixelSize{3, 3, LengthUnit::Nanometre})),
              "0.167");
}
