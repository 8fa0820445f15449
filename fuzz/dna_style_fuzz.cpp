// Fuzz target: the styling of a style document by a fuzzed answer of the image-adjust layer.
#include <string>

#include "FuzzSupport.h"
#include "SensorFile.h"

namespace {

constexpr int kCameraId = 1;

} // namespace

// Input: the processor's answer (FuzzSupport.h), then the style text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InputReader in(data, size);
    const fuzz::ProcessorAnswer answer = fuzz::installProcessorAnswer(in);
    const std::string style = in.rest();

    std::string out;
    fuzz::require(getDnaStyle(kCameraId, style.c_str(), out, answer.showWdr()) == SNS_SUCCESS,
                  "getDnaStyle always succeeds");
    fuzz::require(out.find('\0') == std::string::npos, "the styled document is one text");
    return 0;
}
