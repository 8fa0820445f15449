// Fuzz target: reading the layout version from a version file of any bytes.
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "SensorFile.h"
#include "sensor.h"

namespace {

// What the caller holds before the read, so an untouched version can be told from a read one.
constexpr u32 kUntouched = 0xA5A5A5A5u;

} // namespace

// Input: the file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzz::writeFile(fuzz::devicePath(kVersionFile), bytes);

    u32 version = kUntouched;
    const int result = getVersion(&version);
    fuzz::require((result == SNS_SUCCESS) == (bytes.size() >= sizeof(u32)), "four bytes or more give the version");
    u32 expected = kUntouched;
    if (result == SNS_SUCCESS)
        std::memcpy(&expected, bytes.data(), sizeof(expected));
    fuzz::require(version == expected, "the version is the first four bytes, or stays as it was");
    return 0;
}
