/*
 * Checks the text helpers for numbers, file name extensions and byte sizes against fixed expected
 * results. The number and size tests walk tables of cases and print the failing input, so a new
 * case needs only a new row. Nothing is shared between the tests, so they can run in any order.
 */
#include "base/TextTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(TextTools, GeneralFloatTextIsTheShortestExactText)
{
    // Zeros that belong to a whole number must stay, as in 200 and -100. 1e14 has exactly 15
    // digits and is written out, while 1e20 needs an exponent.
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
        // No row expects -42, so finding it afterwards proves that a refused text left the
        // caller's value untouched.
        double value = -42;
        EXPECT_EQ(ParseFloatText(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : -42) << '"' << c.text << '"';
    }
}

TEST(TextTools, FileNameExtensions)
{
    EXPECT_EQ(ChangeFileExt("name.png", ".tif"), "name.tif");
    // The dot in the folder a.b starts no extension, so the new one is appended to the name.
    EXPECT_EQ(ChangeFileExt("/tmp/a.b/name", ".hdr"), "/tmp/a.b/name.hdr");
    EXPECT_EQ(LowerCaseExtension("/x/a.TiFF"), ".tiff");
    EXPECT_EQ(LowerCaseExtension("plain"), "");
}

TEST(TextTools, SizesThatDifferReadDifferently)
{
    // Units are decimal, and both sizes gain decimals together until their texts differ:
    // 4294967296 and 4290000000 both read 4.3, then 4.29, and part at 4.295 and 4.290. Equal sizes
    // can never part and stay at 4.3 GB.
    const struct {
        std::uint64_t first, second;
        const char* firstText;
        const char* secondText;
    } cases[] = {
        {2500000000u, 740000000u, "2.5 GB", "740 MB"},
        {4300000000u, 4300000000u, "4.3 GB", "4.3 GB"},
        {4294967296u, 4290000000u, "4.295 GB", "4.290 GB"},
        {4320000000u, 4294967296u, "4.32 GB", "4.29 GB"},
        {4294967296u, 4294967295u, "4.294967296 GB", "4.294967295 GB"},
        {1500000u, 1400000u, "2 MB", "1 MB"},
        {1400000u, 1300000u, "1.4 MB", "1.3 MB"},
    };
    for (const auto& c : cases) {
        const auto texts = SizesInWords(c.first, c.second);
        EXPECT_EQ(texts.first, c.firstText) << c.first << " " << c.second;
        EXPECT_EQ(texts.second, c.secondText) << c.first << " " << c.second;
    }
}
