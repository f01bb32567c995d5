// Result type used across the host's layers: a value, or the error's display text.
// Commands answer the page with that text unchanged, so the text is the whole error.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vostral {

struct Error {
    std::string text;
};

template <class T>
class [[nodiscard]] ErrorOr {
public:
    ErrorOr(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    ErrorOr(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    [[nodiscard]] bool is_error() const { return m_state.index() == 1; }
    [[nodiscard]] bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T release_value() { return std::get<0>(std::move(m_state)); }

    const Error& error() const { return std::get<1>(m_state); }
    Error release_error() { return std::get<1>(std::move(m_state)); }

private:
    std::variant<T, Error> m_state;
};

template <>
class [[nodiscard]] ErrorOr<void> {
public:
    ErrorOr() = default;
    ErrorOr(Error error) : m_error(std::move(error)), m_failed(true) {}

    [[nodiscard]] bool is_error() const { return m_failed; }
    [[nodiscard]] bool has_value() const { return !m_failed; }
    explicit operator bool() const { return !m_failed; }

    const Error& error() const { return m_error; }
    Error release_error() { return std::move(m_error); }
    void release_value() {}

private:
    Error m_error;
    bool m_failed = false;
};

inline Error make_error(std::string text) { return Error{std::move(text)}; }

} // namespace vostral

// Evaluates an ErrorOr expression; on error returns the error from the enclosing function,
// otherwise yields the value (GNU statement expression, as g++ and clang both accept).
#define TRY(expression)                                              \
    ({                                                               \
        auto _try_result = (expression);                             \
        if (_try_result.is_error())                                  \
            return _try_result.release_error();                      \
        _try_result.release_value();                                 \
    })
