// Heap accounting of the benchmark process: every malloc-family block (operator new included)
// is counted by its usable size, with the highest level reached.
#pragma once

#include <cstdint>

namespace heap {

// Bytes in heap blocks now.
int64_t held();
// Starts a new peak at the current level.
void resetPeak();
// The highest level since the last resetPeak.
int64_t peak();
// The bytes that the heap block at block takes (0 for null).
int64_t blockSize(const void* block);

} // namespace heap
