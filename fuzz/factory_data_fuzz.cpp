// Fuzz target: the factory records taken from a style document styled by a fuzzed layer answer.
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "SensorFile.h"

namespace {

constexpr int kCameraId = 1;

} // namespace

// Input: one byte of capacity, the processor's answer (FuzzSupport.h), then the style text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InputReader in(data, size);
    const u32 capacity = in.byte();
    const fuzz::ProcessorAnswer answer = fuzz::installProcessorAnswer(in);
    std::string style = in.rest();

    // Exactly the capacity, so a record past it is caught.
    std::unique_ptr<KeyVal[]> records(new KeyVal[capacity]);
    u32 count = 0;
    fuzz::require(getFctData(kCameraId, &style[0], records.get(), &count, answer.showWdr(), capacity) == SNS_SUCCESS,
                  "getFctData always succeeds");
    fuzz::require(count <= capacity, "no more factory records than the array holds");
    return 0;
}
