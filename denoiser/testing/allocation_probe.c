/* Watches the denoiser's heap from inside a test build of the module: every allocation goes
 * through here (the linker's --wrap), which records the highest address the allocator has handed
 * out. A constant mark across the audio path means it only reuses what init reserved. */
#include <stddef.h>
#include <stdint.h>

void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);

static uintptr_t HIGH_WATER;

static void* note(void* block, size_t size)
{
    uintptr_t end = (uintptr_t)block + size;
    if (block != NULL && end > HIGH_WATER)
        HIGH_WATER = end;
    return block;
}

void* __wrap_malloc(size_t size)
{
    return note(__real_malloc(size), size);
}

void* __wrap_calloc(size_t count, size_t size)
{
    return note(__real_calloc(count, size), count * size);
}

void* __wrap_realloc(void* block, size_t size)
{
    return note(__real_realloc(block, size), size);
}

__attribute__((export_name("heap_high_water"))) uint32_t heap_high_water(void)
{
    return (uint32_t)HIGH_WATER;
}
