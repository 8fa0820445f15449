// Heap accounting by replacing the C library's allocator entry points in the benchmark binary;
// the blocks still come from the C library's own allocator (its __libc_ entry points), so every
// library of the process, TinyXML and the C++ runtime included, is counted.
#include "HeapCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <malloc.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<int64_t> g_nHeld{0};
std::atomic<int64_t> g_nPeak{0};

int64_t usable(const void* block)
{
    return block ? static_cast<int64_t>(malloc_usable_size(const_cast<void*>(block))) : 0;
}

void added(void* block)
{
    const int64_t size = usable(block);
    const int64_t now = g_nHeld.fetch_add(size, std::memory_order_relaxed) + size;
    int64_t peak = g_nPeak.load(std::memory_order_relaxed);
    while (now > peak && !g_nPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void removed(void* block) { g_nHeld.fetch_sub(usable(block), std::memory_order_relaxed); }

bool isPowerOfTwo(size_t value) { return value != 0 && (value & (value - 1)) == 0; }

} // namespace

namespace heap {

int64_t held() { return g_nHeld.load(); }

void resetPeak() { g_nPeak.store(g_nHeld.load()); }

int64_t peak() { return g_nPeak.load(); }

int64_t blockSize(const void* block) { return usable(block); }

} // namespace heap

extern "C" {

void* malloc(size_t size)
{
    void* block = __libc_malloc(size);
    added(block);
    return block;
}

void* calloc(size_t count, size_t size)
{
    void* block = __libc_calloc(count, size);
    added(block);
    return block;
}

void* realloc(void* block, size_t size)
{
    const int64_t before = usable(block);
    void* moved = __libc_realloc(block, size);
    // A failed realloc keeps the old block; realloc to 0 frees it and may give null.
    if (!moved && size != 0)
        return moved;
    g_nHeld.fetch_sub(before, std::memory_order_relaxed);
    added(moved);
    return moved;
}

void free(void* block)
{
    removed(block);
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size)
{
    void* block = __libc_memalign(alignment, size);
    added(block);
    return block;
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size)
{
    if (!isPowerOfTwo(alignment) || alignment % sizeof(void*) != 0)
        return EINVAL;
    void* block = memalign(alignment, size);
    if (!block)
        return ENOMEM;
    *out = block;
    return 0;
}

} // extern "C"
