// Test entry point of the core test programs: plain GoogleTest, no toolkit,
// so these programs show that the core runs without one.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
