#include "base/TextTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(TextTools, GeneralFloatTextIsTheShortestExactText)
{
    const struct Case {
        double value;
        const char* text;
    } cases[] = {
        {255, "255"},
        {2.2, "2.2"},
        {0.03125, "0.03125"},
        {65535, "65535"},
        {-0.5, "-0.5"},
        {0.1 + 0.2, "0.3"},  // 15 significant digits at most
        {1e20, "1e+20"},
        {0, "0"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {200, "200"},
        {-100, "-100"},
        {1500.5, "1500.5"},
        {1e14, "100000000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(GeneralFloatText(c.value), c.text) << c.text;
}

TEST(TextTools, ParseFloatTextTakesOnlyWholeFiniteNumbers)
{
    const struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"2.2", true, 2.2},         {"  -1e3 ", true, -1000},
        {"+.5", true, 0.5},         {"7.", true, 7},
        {"0.03125", true, 0.03125}, {"", false, 0},
        {"   ", false, 0},          {"2.2x", false, 0},   // trailing text
        {"1 2", false, 0},                                // two numbers
        {"inf", false, 0},                                // not finite
        {"nan", false, 0},          {"1e999", false, 0},  // beyond double
        {"0x10", false, 0},                               // no hexadecimal
        {"+-5", false, 0},          {"--5", false, 0},
        {"1,5", false, 0},  // the point is the separator here
    };
    for (const Case& c : cases) {
        double value = -42;
        EXPECT_EQ(ParseFloatText(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : -42) << '"' << c.text << '"';
    }
}

TEST(TextTools, FileNameExtensions)
{
    EXPECT_EQ(ChangeFileExt("name.png", ".tif"), "name.tif");
    EXPECT_EQ(ChangeFileExt("/tmp/a.b/name", ".hdr"), "/tmp/a.b/name.hdr");
    EXPECT_EQ(LowerCaseExtension("/x/a.TiFF"), ".tiff");
    EXPECT_EQ(LowerCaseExtension("plain"), "");
}
