// Fuzz target: the detail field readers, as text and as number, on the module's detail text.
#include <cstring>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "SensorFile.h"

namespace {

// The callers' value buffers: nine characters and a terminator.
constexpr size_t kValueBufferSize = 10;

} // namespace

// Input: the field name, a zero byte, then the detail text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InputReader in(data, size);
    const std::string name = in.textUpToZero();
    const std::string detail = in.rest();

    // Exactly the callers' room, so a copy past it is caught.
    std::unique_ptr<char[]> value(new char[kValueBufferSize]());
    const int asText = getDetailFieldToStr(detail.c_str(), name.c_str(), value.get());
    u32 number = 0;
    const int asNumber = getDetailFieldTou32(detail.c_str(), name.c_str(), &number);
    fuzz::require(asText == asNumber, "a field is found as text exactly when it is found as a number");
    fuzz::require(value[kValueBufferSize - 1] == '\0', "the value text never fills the last byte");
    return 0;
}
