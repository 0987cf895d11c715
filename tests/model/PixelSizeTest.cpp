/*
 * Checks that a pixel size is read from text, converted from metres and written as text. The first
 * two tests walk tables of inputs with the result they want, and SCOPED_TRACE names the row that
 * fails. A refused text gives an empty optional, while a zero or negative side in metres gives a
 * default PixelSize, which prints as "dot".
 */
#include "model/PixelSize.h"

#include <gtest/gtest.h>

TEST(PixelSize, ParsesOneOrTwoSidesWithAUnit)
{
    struct Case {
        const char* text;
        std::optional<PixelSize> want;
    } cases[] = {
        {"0.5um", PixelSize{0.5, 0.5, LengthUnit::Micrometre}},
        {"0.5\xC2\xB5m", PixelSize{0.5, 0.5, LengthUnit::Micrometre}},
        {"2nm", PixelSize{2, 2, LengthUnit::Nanometre}},
        {"0.1mm", PixelSize{0.1, 0.1, LengthUnit::Millimetre}},
        {"3m", PixelSize{3, 3, LengthUnit::Metre}},
        {"0.5x0.75um", PixelSize{0.5, 0.75, LengthUnit::Micrometre}},
        {"0.5", std::nullopt},
        {"um", std::nullopt},
        {"0um", std::nullopt},
        {"-1mm", std::nullopt},
        {"nanmm", std::nullopt},
        {"infm", std::nullopt},
        {"1xmm", std::nullopt},
        {"1x2x3mm", std::nullopt},
        {"1 mm", std::nullopt},
        {"1km", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = ParsePixelSize(c.text);
        // The fatal check on presence comes first, so both optionals hold a value where they are
        // dereferenced.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.want);
        }
    }
}

TEST(PixelSize, MetresReadInTheUnitThatSuitsThem)
{
    // Both sides share one unit: 2e-5 x 1e-4 metres is wanted as 0.02 x 0.1 millimetres, the unit
    // that 1e-4 gets by itself.
    struct Case {
        double x, y;
        PixelSize want;
    } cases[] = {
        {5e-7, 5e-7, {0.5, 0.5, LengthUnit::Micrometre}},
        {5e-8, 2e-8, {50, 20, LengthUnit::Nanometre}},
        {1e-4, 1e-4, {0.1, 0.1, LengthUnit::Millimetre}},
        {2e-5, 1e-4, {0.02, 0.1, LengthUnit::Millimetre}},
        {0.5, 0.5, {0.5, 0.5, LengthUnit::Metre}},
        {0, 1e-6, PixelSize()},
        {-1e-6, 1e-6, PixelSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " x " << c.y);
        const PixelSize got = PixelSizeFromMetres(c.x, c.y);
        EXPECT_EQ(got.unit, c.want.unit);
        // The tolerance is relative, as scaling metres to another unit can round.
        EXPECT_NEAR(got.x, c.want.x, 1e-9 * c.want.x);
        EXPECT_NEAR(got.y, c.want.y, 1e-9 * c.want.y);
    }
    EXPECT_EQ(PixelSizeText({0.5, 0.5, LengthUnit::Micrometre}), "0.5 \xC2\xB5m");
    EXPECT_EQ(PixelSizeText({2, 3, LengthUnit::Nanometre}), "2 \xC3\x97 3 nm");
    EXPECT_EQ(PixelSizeText(PixelSize()), "dot");
}
