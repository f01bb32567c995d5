#include "identity/identity_secret.h"

#include <sodium.h>

#include <cstdlib>

namespace vostral::identity {

void wipe(void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return;
    sodium_memzero(data, size);
}

void ensure_sodium()
{
    // A function-local static is initialised exactly once even under concurrent first calls.
    static const bool initialised = [] {
        if (sodium_init() < 0)
            std::abort();
        return true;
    }();
    (void)initialised;
}

} // namespace vostral::identity
