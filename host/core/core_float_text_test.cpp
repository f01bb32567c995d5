#include "core/core_float_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace vostral::core {
namespace {

struct DigitsCase {
    double value;
    bool negative;
    const char* digits;
    int exponent;
};

void PrintTo(const DigitsCase& c, std::ostream* out) { *out << (c.negative ? "-" : "") << c.digits << "e" << c.exponent; }

class ShortestDigitsTable : public ::testing::TestWithParam<DigitsCase> {};

TEST_P(ShortestDigitsTable, SplitsIntoDigitsAndExponent)
{
    const DigitsCase& test = GetParam();
    auto result = shortest_digits(test.value);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->negative, test.negative);
    EXPECT_EQ(result->digits, test.digits);
    EXPECT_EQ(result->exponent, test.exponent);
}

const DigitsCase digits_cases[] = {
    {0.0, false, "0", 0},
    {-0.0, true, "0", 0},
    {1.0, false, "1", 0},
    {1.5, false, "15", 0},
    {-1.5, true, "15", 0},
    {0.1, false, "1", -1},
    {123.456, false, "123456", 2},
    {1e21, false, "1", 21},
    {1.25e-7, false, "125", -7},
    {-2.5e300, true, "25", 300},
    {5e-324, false, "5", -324},
    {std::numeric_limits<double>::max(), false, "17976931348623157", 308},
    {9007199254740993.0, false, "9007199254740992", 15},
};

INSTANTIATE_TEST_SUITE_P(Table, ShortestDigitsTable, ::testing::ValuesIn(digits_cases));

} // namespace
} // namespace vostral::core
