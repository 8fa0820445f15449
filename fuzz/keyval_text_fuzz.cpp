// Fuzz target: the pair text reader, with a capacity, and its round trip through the writer.
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "SensorKeyVal.h"

// Input: one byte of capacity, then the pair text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InputReader in(data, size);
    const u32 capacity = in.byte();
    const std::string text = in.rest();

    // Exactly the capacity, so a write past it is caught.
    std::unique_ptr<KeyVal[]> records(new KeyVal[capacity]);
    u32 count = capacity + 1;
    keyval_str2st(text, records.get(), &count, capacity);
    fuzz::require(count <= capacity, "no more records than the capacity");

    std::string written;
    keyval_st2str(written, records.get(), count);
    std::unique_ptr<KeyVal[]> reread(new KeyVal[count]);
    u32 rereadCount = 0;
    keyval_str2st(written, reread.get(), &rereadCount, count);
    fuzz::require(rereadCount == count, "the written text gives back as many records");
    fuzz::require(count == 0 || std::memcmp(records.get(), reread.get(), count * sizeof(KeyVal)) == 0,
                  "the written text gives back the same records");
    return 0;
}
