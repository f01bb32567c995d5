/*
 * Checks the reader's nesting limit and the compact writer's layout of floating point numbers. The
 * numbers come from a table, with one test instance for each row.
 */
#include "storage/storage_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vostral::storage {
namespace {

TEST(JsonParamsDepth, NestsUpToTheReadersLimit)
{
    std::string deepest_allowed = std::string(127, '[') + std::string(127, ']');
    auto within = read_json_array(deepest_allowed);
    EXPECT_FALSE(within.is_error()) << (within.is_error() ? within.error().text : "");

    // The bracket that brings the depth count from 128 down to 0 is refused before it is eaten,
    // hence column 128.
    std::string too_deep(128, '[');
    auto beyond = read_json_array(too_deep);
    ASSERT_TRUE(beyond.is_error());
    EXPECT_EQ(beyond.error().text, "recursion limit exceeded at line 1 column 128");
}

struct FloatCase {
    double value;
    std::string text;
};

// gtest finds this overload by the argument's type and shows a row by its expected text.
void PrintTo(const FloatCase& c, std::ostream* out) { *out << c.text; }

class JsonParamsCompactFloat : public ::testing::TestWithParam<FloatCase> {};

TEST_P(JsonParamsCompactFloat, UsesTheReadersNotation)
{
    EXPECT_EQ(compact_json(nlohmann::json(GetParam().value)), GetParam().text);
}

// Includes both sides of each change of notation: 0.00001 against 0.000001, and 1e15 against 1e16.
const FloatCase float_cases[] = {
    {1.5, "1.5"},
    {-2.5, "-2.5"},
    {0.0, "0.0"},
    {-0.0, "-0.0"},
    {1.0, "1.0"},
    {0.1, "0.1"},
    {0.0001, "0.0001"},
    {0.00001, "0.00001"},
    {0.000001, "1e-6"},
    {1.5e-7, "1.5e-7"},
    {1e15, "1000000000000000.0"},
    {1e16, "1e16"},
    {1.2345678901234567e16, "1.2345678901234568e16"},
    {123456.789, "123456.789"},
    {1e20, "1e20"},
    {1.5e300, "1.5e300"},
};

INSTANTIATE_TEST_SUITE_P(Table, JsonParamsCompactFloat, ::testing::ValuesIn(float_cases));

} // namespace
} // namespace vostral::storage
