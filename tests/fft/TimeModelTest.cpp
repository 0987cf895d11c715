#include "fft/TimeModel.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(const SizeChoiceList& list)
{
    std::vector<std::string> texts;
    for (const SizeChoice& c : list.entries) texts.push_back(SizeChoiceText(c));
    return texts;
}

}  // namespace

TEST(TimeModel, SumOfPrimeFactors)
{
    // A repeated prime counts once per occurrence: 1080 = 2^3 * 3^3 * 5 gives 6 + 9 + 5 = 20. 1
    // has no prime factor yet yields 1. INT_MAX is itself prime, so its sum is the largest an int
    // can hold.
    const struct {
        int n, sum;
    } cases[] = {{1, 1},
                 {2, 2},
                 {4, 4},
                 {97, 97},
                 {1080, 20},
                 {1920, 22},
                 {1875, 23},
                 {1024, 20},
                 {2147483647, 2147483647},
                 {2147483646, 2 + 3 * 2 + 7 + 11 + 31 + 151 + 331}};
    for (const auto& c : cases) EXPECT_EQ(SumOfPrimeFactors(c.n), c.sum) << c.n;
    EXPECT_THROW(SumOfPrimeFactors(0), std::invalid_argument);
    EXPECT_THROW(SumOfPrimeFactors(-5), std::invalid_argument);
}

TEST(TimeModel, EstimateOfFullHdAndEmptyExtents)
{
    EXPECT_EQ(EstimateText(EstimateSeconds(1920, 1080)), "8.71");
    // 42 is 22 for 1920 plus 20 for 1080. The comparison is exact, and multiplying in another
    // order could round differently.
    EXPECT_EQ(EstimateSeconds(1920, 1080), 1920 * 1e-7 * 1080 * 42);
    EXPECT_EQ(EstimateSeconds(0, 1080), 0.0);
    EXPECT_EQ(EstimateSeconds(1920, 0), 0.0);
    EXPECT_EQ(EstimateText(EstimateSeconds(0, 0)), "0.00");
}

TEST(TimeModel, SizeChoiceLists)
{
    // 1875 * 43 is slightly less than 1920 * 42, so 1875 is offered although both print 8.71. For
    // 101 by 100, 80 is absent because the larger 81 is faster: 81 * 26 = 2106 against 80 * 27 =
    // 2160.
    const struct {
        int current, limit, other;
        std::vector<std::string> texts;
        int selected;
    } cases[] = {
        {1920, 1920, 1080, {"1875 (8.71 sec)", "1920"}, 1},
        {1080, 1080, 1920, {"1024 (8.26 sec)", "1080"}, 1},
        {101,
         101,
         100,
         {"64 (0.02 sec)", "72 (0.02 sec)", "75 (0.02 sec)", "81 (0.02 sec)", "84 (0.02 sec)",
          "90 (0.02 sec)", "96 (0.03 sec)", "100 (0.03 sec)", "101"},
         8},
        {50, 50, 50, {"50"}, 0},
        // Nothing below 64 is offered, nothing beyond the limit.
        {64, 64, 64, {"64"}, 0},
        // An empty extent lists only the current size and estimates nothing.
        {0, 100, 100, {"0"}, 0},
        {100, 100, 0, {"100"}, 0},
    };
    for (const auto& c : cases) {
        const SizeChoiceList list = ComputeSizeChoices(c.current, c.limit, c.other);
        EXPECT_EQ(Texts(list), c.texts) << c.current << " x " << c.other;
        EXPECT_EQ(list.selected, c.selected) << c.current << " x " << c.other;
        EXPECT_FALSE(list.entries[std::size_t(list.selected)].hasEstimate);
        EXPECT_EQ(list.entries[std::size_t(list.selected)].size, c.current);
    }

    // Sizes near the top of the int range neither overflow the window nor
    // the sum of their prime factors.
    const SizeChoiceList top = ComputeSizeChoices(INT_MAX, INT_MAX, INT_MAX - 1);
    ASSERT_GE(top.entries.size(), 2u);
    EXPECT_EQ(top.selected, int(top.entries.size()) - 1);
    EXPECT_EQ(top.entries.back().size, INT_MAX);
    for (std::size_t i = 1; i < top.entries.size(); ++i)
        EXPECT_LT(top.entries[i - 1].size, top.entries[i].size);
    // The two factor sums add up to twice INT_MAX; wrapped to an int that would be -2 and make the
    // estimate negative.
    EXPECT_GT(EstimateSeconds(INT_MAX, INT_MAX), 0.0);

    // Above the current size the list continues with faster sizes in order.
    const std::vector<std::string> wide = Texts(ComputeSizeChoices(97, 200, 100));
    // 98 takes 0.0294 s and 100 takes 0.0280 s, each less than the entry before. No size from 101
    // to 200 beats 100, so the list ends well below its limit.
    const std::vector<std::string> tail(wide.end() - 4, wide.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"96 (0.03 sec)", "97", "98 (0.03 sec)", "100 (0.03 sec)"}));
}

TEST(TimeModel, AMeasuredMachineScalesTheSecondsButKeepsTheSizes)
{
    const SizeChoiceList modelList = ComputeSizeChoices(101, 101, 100);
    SetSecondsPerOperation(1e-8);
    EXPECT_EQ(EstimateText(EstimateSeconds(1920, 1080)), "0.87");
    const SizeChoiceList measured = ComputeSizeChoices(101, 101, 100);
    ASSERT_EQ(measured.entries.size(), modelList.entries.size());
    EXPECT_EQ(measured.selected, modelList.selected);
    for (std::size_t i = 0; i < measured.entries.size(); ++i) {
        EXPECT_EQ(measured.entries[i].size, modelList.entries[i].size);
        EXPECT_DOUBLE_EQ(measured.entries[i].seconds, modelList.entries[i].seconds / 10);
    }
    // The 1920 x 1080 lists keep their ties too.
    EXPECT_EQ(Texts(ComputeSizeChoices(1920, 1920, 1080)),
              (std::vector<std::string>{"1875 (0.87 sec)", "1920"}));

    // Values that are no measurement restore the model's constant.
    for (double bad : {0.0, -1e-9, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        // Starting from another constant makes an ignored bad value show up as 1e-8. The last
        // round leaves the model's constant in force, which the text check after the loop needs.
        SetSecondsPerOperation(1e-8);
        SetSecondsPerOperation(bad);
        EXPECT_EQ(SecondsPerOperation(), kModelSecondsPerOperation) << bad;
    }
    EXPECT_EQ(EstimateText(EstimateSeconds(1920, 1080)), "8.71");

    // A measurement gives a usable constant (its size depends on the machine).
    const double measuredConstant = MeasureSecondsPerOperation();
    EXPECT_TRUE(std::isfinite(measuredConstant));
    EXPECT_GT(measuredConstant, 0.0);
}

TEST(TimeModel, TheForwardCommandAddsItsOwnCostsToEveryChannelsTransform)
{
    for (const auto& extent : {std::pair<int, int>{0, 1080}, {1920, 0}})
        EXPECT_EQ(ForwardCommandSeconds(extent.first, extent.second, 3), 0.0);
    EXPECT_EQ(ForwardCommandSeconds(1920, 1080, 0), 0.0);

    // Every channel is transformed, and every sample of it costs the
    // command more than its transform alone.
    const double grey = ForwardCommandSeconds(1920, 1080, 1);
    const double colour = ForwardCommandSeconds(1920, 1080, 3);
    EXPECT_GT(grey, kCommandFixedSeconds + EstimateSeconds(1920, 1080));
    EXPECT_DOUBLE_EQ(colour - kCommandFixedSeconds, 3 * (grey - kCommandFixedSeconds));

    // A machine ten times as fast runs all but the fixed part ten times as fast.
    SetSecondsPerOperation(kModelSecondsPerOperation / 10);
    EXPECT_DOUBLE_EQ(ForwardCommandSeconds(1920, 1080, 3) - kCommandFixedSeconds,
                     (colour - kCommandFixedSeconds) / 10);

    // The lists offer the sizes of the bare transform's model, with the
    // command's seconds.
    for (int channels : {1, 3}) {
        const SizeChoiceList bare = ComputeSizeChoices(101, 140, 100);
        const SizeChoiceList command = ComputeSizeChoices(101, 140, 100, channels);
        ASSERT_EQ(command.entries.size(), bare.entries.size());
        EXPECT_EQ(command.selected, bare.selected);
        for (std::size_t i = 0; i < bare.entries.size(); ++i) {
            EXPECT_EQ(command.entries[i].size, bare.entries[i].size);
            if (command.entries[i].hasEstimate) {
                EXPECT_EQ(command.entries[i].seconds,
                          ForwardCommandSeconds(100, command.entries[i].size, channels));
            }
        }
    }
    SetSecondsPerOperation(kModelSecondsPerOperation);
}
