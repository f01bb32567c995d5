#include "core/core_json_kind.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vostral::core {
namespace {

using Json = nlohmann::json;

TEST(DescribeJsonKind, MatchesTheReaderTexts)
{
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json(nullptr), "null"},
        {Json(true), "boolean `true`"},
        {Json(false), "boolean `false`"},
        {Json(5), "integer `5`"},
        {Json(5u), "integer `5`"},
        {Json(-5), "integer `-5`"},
        {Json(0), "integer `0`"},
        {Json(18446744073709551615ull), "integer `18446744073709551615`"},
        {Json(-9223372036854775807ll - 1), "integer `-9223372036854775808`"},
        {Json(1.5), "floating point `1.5`"},
        {Json(1.0), "floating point `1.0`"},
        {Json(-0.0), "floating point `-0.0`"},
        {Json(0.1), "floating point `0.1`"},
        {Json(-2.5e-7), "floating point `-0.00000025`"},
        {Json(1e21), "floating point `1000000000000000000000.0`"},
        {Json(123.456), "floating point `123.456`"},
        {Json(1234567.0), "floating point `1234567.0`"},
        {Json(0.000123), "floating point `0.000123`"},
        {Json(3.0e-5), "floating point `0.00003`"},
        {Json("abc"), "string \"abc\""},
        {Json("a\"b\\c\n"), "string \"a\\\"b\\\\c\\n\""},
        {Json::array({1, 2}), "sequence"},
        {Json::array(), "sequence"},
        {Json::object(), "map"},
        {Json{{"a", 1}}, "map"},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(describe_json_kind(value), expected);
    }
}

TEST(DescribeJsonKind, HugeFloatsAreWrittenOut)
{
    std::string text = describe_json_kind(Json(1e300));
    EXPECT_EQ(text, "floating point `1" + std::string(300, '0') + ".0`");
    EXPECT_EQ(describe_json_kind(Json(5e-324)), "floating point `0." + std::string(323, '0') + "5`");
    EXPECT_EQ(describe_json_kind(Json(1.7976931348623157e308)),
              "floating point `17976931348623157" + std::string(292, '0') + ".0`");
}

} // namespace
} // namespace vostral::core
