// Fuzz target: reading a scheme file of any bytes into a record array.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "SensorFile.h"

namespace {

constexpr char kSchemeFile[] = "/mnt/mtd/code/config_file/sensor0.cfg";
// What the array holds before the read, so untouched bytes can be told from read ones.
constexpr unsigned char kUntouched = 0xA5;

} // namespace

// Input: one byte of record count, then the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InputReader in(data, size);
    const u32 count = in.byte();
    const std::string bytes = in.rest();
    std::string path = fuzz::devicePath(kSchemeFile);
    fuzz::writeFile(path, bytes);

    const size_t arrayBytes = count * sizeof(KeyVal);
    std::unique_ptr<KeyVal[]> records(new KeyVal[count]);
    std::memset(records.get(), kUntouched, arrayBytes);
    const int result = keyValFromFile(&path[0], records.get(), count);

    fuzz::require((result == SNS_SUCCESS) == (bytes.size() >= arrayBytes), "whole arrays are read, short files fail");
    const size_t covered = std::min(bytes.size(), arrayBytes);
    const unsigned char* array = reinterpret_cast<const unsigned char*>(records.get());
    fuzz::require(std::memcmp(array, bytes.data(), covered) == 0, "the records hold the file's bytes in order");
    fuzz::require(std::all_of(array + covered, array + arrayBytes, [](unsigned char b) { return b == kUntouched; }),
                  "what the file does not cover stays as it was");
    return 0;
}
