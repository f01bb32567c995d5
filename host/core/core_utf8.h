// The host's one set of UTF-8 rules: well-formed means no overlong forms, no surrogates and
// nothing above U+10FFFF; an ill-formed sequence is split the way the Unicode replacement rules
// count it (its maximal valid prefix, at least one byte), as browsers do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vostral::core {

// One step of decoding at `offset`: a well-formed sequence (`valid`, `length` bytes, the scalar
// value in `scalar`), or an ill-formed one whose `length` is its maximal valid prefix;
// `truncated` when the text ended inside a sequence whose bytes so far were valid.
struct Utf8Step {
    bool valid = false;
    std::size_t length = 1;
    char32_t scalar = 0;
    bool truncated = false;
};
[[nodiscard]] Utf8Step decode_utf8_step(std::string_view text, std::size_t offset);

[[nodiscard]] bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed sequence replaced by one U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view text);

// The number of UTF-16 code units that `text` takes (scalars above U+FFFF count two; each
// ill-formed sequence counts as one replacement character).
[[nodiscard]] std::size_t utf16_length(std::string_view text);

// "" when valid, else the first fault: "invalid utf-8 sequence of <n> bytes from index <i>" or
// "incomplete utf-8 byte sequence from index <i>".
[[nodiscard]] std::string utf8_error(std::string_view text);
[[nodiscard]] std::string utf8_error(const std::uint8_t* data, std::size_t size);

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t scalar);

} // namespace vostral::core
