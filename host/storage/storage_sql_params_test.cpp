/*
 * Checks parse_params on its own, without a database. One table lists inputs that must fail with
 * an exact message, the other lists inputs that must give exact values of an exact kind, and each
 * row runs as a test of its own through a parameterised suite. The reader's messages carry a line
 * and a column, so the first table also fixes how positions are counted. The LocalDb tests expect
 * some of the same texts from local_db_run and local_db_query, so a change of wording here shows
 * up there too.
 */
#include "storage/storage_sql_params.h"
#include "core/core_test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vostral::storage {
namespace {

using core::test::printable;

struct ErrorCase {
    std::string input;
    std::string error;
};

// Inputs contain line breaks, tabs and other characters that would garble a test report, so
// printable is applied before they are shown.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << printable(c.input); }

class JsonParamsErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(JsonParamsErrors, ReportsTheReadersMessageAndPosition)
{
    const ErrorCase& test = GetParam();
    auto result = parse_params(test.input);
    // Stops the test here on success, because error() below is meant for a failed result.
    ASSERT_TRUE(result.is_error()) << test.input;
    EXPECT_EQ(result.error().text, test.error) << test.input;
}

const ErrorCase error_cases[] = {
    {"", "EOF while parsing a value at line 1 column 0"},
    {"   ", "EOF while parsing a value at line 1 column 3"},
    {"\n", "EOF while parsing a value at line 2 column 0"},
    {"x", "expected value at line 1 column 1"},
    {"  x", "expected value at line 1 column 3"},
    {"\n\t x", "expected value at line 2 column 3"},
    {"[", "EOF while parsing a list at line 1 column 1"},
    {"[1", "EOF while parsing a list at line 1 column 2"},
    {"[1,", "EOF while parsing a value at line 1 column 3"},
    {"[1 2]", "expected `,` or `]` at line 1 column 4"},
    {"[1,]", "trailing comma at line 1 column 4"},
    {"[,1]", "expected value at line 1 column 2"},
    {"[{\"a\": 1 \"b\": 2}]", "expected `,` or `}` at line 1 column 10"},
    {"[{\"a\": 1,}]", "trailing comma at line 1 column 10"},
    {"[{\"a\": 1,", "EOF while parsing a value at line 1 column 9"},
    {"[{\"a\": 1", "EOF while parsing an object at line 1 column 8"},
    {"[{1: 2}]", "key must be a string at line 1 column 3"},
    {"[]x", "trailing characters at line 1 column 3"},
    {"[] []", "trailing characters at line 1 column 4"},
    {"[]\n\n  x", "trailing characters at line 3 column 3"},
    {"{}", "invalid type: map, expected a sequence at line 1 column 2"},
    {" {\"a\": [1]} ", "invalid type: map, expected a sequence at line 1 column 11"},
    {"null", "invalid type: null, expected a sequence at line 1 column 4"},
    {"true", "invalid type: boolean `true`, expected a sequence at line 1 column 4"},
    {"false", "invalid type: boolean `false`, expected a sequence at line 1 column 5"},
    {"5", "invalid type: integer `5`, expected a sequence at line 1 column 1"},
    {"-5", "invalid type: integer `-5`, expected a sequence at line 1 column 2"},
    {"1.5", "invalid type: floating point `1.5`, expected a sequence at line 1 column 3"},
    {"\"x\"", "invalid type: string \"x\", expected a sequence at line 1 column 3"},
    {"5 x", "invalid type: integer `5`, expected a sequence at line 1 column 1"},
    {"{", "EOF while parsing an object at line 1 column 1"},
    {"nul", "EOF while parsing a value at line 1 column 3"},
    {"[nul]", "expected ident at line 1 column 5"},
    {"[tru", "EOF while parsing a value at line 1 column 4"},
    {"[01]", "invalid number at line 1 column 3"},
    {"[-]", "invalid number at line 1 column 3"},
    {"[-", "EOF while parsing a value at line 1 column 2"},
    {"[1.]", "invalid number at line 1 column 4"},
    {"[1.", "EOF while parsing a value at line 1 column 3"},
    {"[1e]", "invalid number at line 1 column 4"},
    {"[1e999]", "number out of range at line 1 column 6"},
    {"[-1e999]", "number out of range at line 1 column 7"},
    {"[+1]", "expected value at line 1 column 2"},
    {"[.5]", "expected value at line 1 column 2"},
    {"[\"a]", "EOF while parsing a string at line 1 column 4"},
    {"[\"\\x\"]", "invalid escape at line 1 column 4"},
    {"[\"\\u12G4\"]", "invalid escape at line 1 column 7"},
    {"[\"\\u12\"]", "invalid escape at line 1 column 7"},
    {"[\"\\u12", "EOF while parsing a string at line 1 column 6"},
    {"[\"\\ud800\"]", "unexpected end of hex escape at line 1 column 9"},
    {"[\"\\ud800\\n\"]", "unexpected end of hex escape at line 1 column 10"},
    {"[\"\\ud800\\u0041\"]", "lone leading surrogate in hex escape at line 1 column 14"},
    {"[\"\\udc00\"]", "lone leading surrogate in hex escape at line 1 column 8"},
    {"[\"a\tb\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
    {"[{1:2}]", "key must be a string at line 1 column 3"},
    {"[{\"a\" 1}]", "expected `:` at line 1 column 7"},
    {"[{\"a\":1,}]", "trailing comma at line 1 column 9"},
    {"[{\"a\":1 \"b\":2}]", "expected `,` or `}` at line 1 column 9"},
    {"[{", "EOF while parsing an object at line 1 column 2"},
    {"[{\"a\"", "EOF while parsing an object at line 1 column 5"},
    // A parse error anywhere wins over an element of an unsupported kind before it.
    {"[[1],x]", "expected value at line 1 column 6"},
    {"[[1,2]]", "unsupported param value: [1,2]"},
    {"[1,{\"b\":1,\"a\":[true,null]},[3]]", "unsupported param value: {\"a\":[true,null],\"b\":1}"},
    {"[{\"k\":1,\"k\":2}]", "unsupported param value: {\"k\":2}"},
    {"[[\"a\\u0001\\\"\\\\\\n\\u00e9\"]]", "unsupported param value: [\"a\\u0001\\\"\\\\\\n\u00e9\"]"},
    {"[[]]", "unsupported param value: []"},
    {"[{}]", "unsupported param value: {}"},
};

// The rows with "unsupported param value" are valid JSON lists that fail on an element's kind.
// Only the first such element is named, so "[3]" does not appear. It is written compactly with its
// members sorted, which puts "a" before "b", and a repeated key keeps its last value, so "k" shows
// 2.
INSTANTIATE_TEST_SUITE_P(Table, JsonParamsErrors, ::testing::ValuesIn(error_cases));

struct ValueCase {
    std::string input;
    std::vector<SqlParam> expected;
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << printable(c.input); }

class JsonParamsValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(JsonParamsValues, KeepsEachKindExact)
{
    const ValueCase& test = GetParam();
    auto result = parse_params(test.input);
    ASSERT_FALSE(result.is_error()) << test.input << ": " << result.error().text;
    const auto& params = result.value();
    // The sizes must agree before the loop, which indexes both lists by the same i.
    ASSERT_EQ(params.size(), test.expected.size()) << test.input;
    for (std::size_t i = 0; i < params.size(); ++i) {
        // The kinds are compared first because std::get<double> below throws when the expected
        // value holds another alternative.
        ASSERT_EQ(params[i].index(), test.expected[i].index()) << test.input << " element " << i;
        if (const auto* real = std::get_if<double>(&params[i])) {
            double expected = std::get<double>(test.expected[i]);
            EXPECT_EQ(*real, expected) << test.input;
            // 0.0 equals -0.0, so the comparison above would accept a lost sign; signbit tells
            // them apart.
            EXPECT_EQ(std::signbit(*real), std::signbit(expected)) << test.input;
        } else {
            EXPECT_EQ(params[i], test.expected[i]) << test.input << " element " << i;
        }
    }
}

const ValueCase value_cases[] = {
    {"[]", {}},
    {" \t\n[ ]\r\n ", {}},
    {"[1,\"s\",null,true]", {std::int64_t{1}, std::string("s"), std::monostate{}, std::int64_t{1}}},
    {"[false]", {std::int64_t{0}}},
    {"[9223372036854775807]", {std::numeric_limits<std::int64_t>::max()}},
    {"[-9223372036854775808]", {std::numeric_limits<std::int64_t>::min()}},
    {"[9223372036854775808]", {9223372036854775808.0}},
    {"[18446744073709551615]", {18446744073709551615.0}},
    {"[18446744073709551616]", {18446744073709551616.0}},
    {"[-9223372036854775809]", {-9223372036854775809.0}},
    {"[0]", {std::int64_t{0}}},
    {"[-0]", {-0.0}},
    {"[1.0]", {1.0}},
    {"[1.5]", {1.5}},
    {"[1e2]", {100.0}},
    {"[1E+2]", {100.0}},
    {"[25e-1]", {2.5}},
    {"[-0.0]", {-0.0}},
    {"[1e-400]", {0.0}},
    {"[0e999999999999]", {0.0}},
    {"[1e-99999999999999]", {0.0}},
    {"[\"\"]", {std::string()}},
    {"[\"\\u00e9\\ud83d\\ude00\\/\\b\\f\\n\\r\\t\"]", {std::string("\u00e9\U0001F600/\b\f\n\r\t")}},
    {"[\"\u00e9\U0001F600\"]", {std::string("\u00e9\U0001F600")}},
};

INSTANTIATE_TEST_SUITE_P(Table, JsonParamsValues, ::testing::ValuesIn(value_cases));

} // namespace
} // namespace vostral::storage
