// Byte buffers that hold secrets: wiped with zeros when destroyed or cleared.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vostral::identity {

// Overwrites memory with zeros in a way the optimiser may not remove.
void wipe(void* data, std::size_t size);

// Initialises libsodium once per process; every command that uses it calls this first. Safe to
// call from several threads at once. libsodium only fails to initialise when the process cannot
// work at all (no system random source), so that aborts rather than returning.
void ensure_sodium();

class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& other) noexcept : m_bytes(std::move(other.m_bytes)) { other.m_bytes.clear(); }
    SecretBytes& operator=(SecretBytes&& other) noexcept
    {
        if (this != &other) {
            clear();
            m_bytes = std::move(other.m_bytes);
            other.m_bytes.clear();
        }
        return *this;
    }
    ~SecretBytes() { clear(); }

    void clear()
    {
        wipe(m_bytes.data(), m_bytes.size());
        m_bytes.clear();
    }
    [[nodiscard]] std::uint8_t* data() { return m_bytes.data(); }
    [[nodiscard]] const std::uint8_t* data() const { return m_bytes.data(); }
    [[nodiscard]] std::size_t size() const { return m_bytes.size(); }
    [[nodiscard]] bool empty() const { return m_bytes.empty(); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// A fixed-size secret on the stack (a seed, a derived key, a precomputed box key), wiped when it
// goes out of scope on whichever path leaves the function. Not copyable, so no stray copy is left
// behind unwiped.
template <std::size_t N>
class SecretArray {
public:
    SecretArray() = default;
    SecretArray(const SecretArray&) = delete;
    SecretArray& operator=(const SecretArray&) = delete;
    ~SecretArray() { wipe(m_bytes.data(), m_bytes.size()); }

    [[nodiscard]] std::uint8_t* data() { return m_bytes.data(); }
    [[nodiscard]] const std::uint8_t* data() const { return m_bytes.data(); }
    [[nodiscard]] static constexpr std::size_t size() { return N; }
    std::uint8_t& operator[](std::size_t index) { return m_bytes[index]; }
    const std::uint8_t& operator[](std::size_t index) const { return m_bytes[index]; }

private:
    std::array<std::uint8_t, N> m_bytes {};
};

} // namespace vostral::identity
