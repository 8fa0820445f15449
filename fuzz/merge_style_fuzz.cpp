// Fuzz target: the style-diversity merge of a style and a style-diversity document.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sanitizer/allocator_interface.h>
#include <string>

#include "FuzzSupport.h"
#include "SensorFile.h"
#include "sensor.h"

namespace {

// A heap copy, as the style text is held: mergeStyle resizes it.
char* heapText(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The detail text fills the record's field; a text of its size or more leaves no terminator.
ModuleConfig moduleConfigOf(const std::string& detail)
{
    ModuleConfig config{};
    std::memcpy(config.szDetail, detail.data(), std::min(detail.size(), sizeof(config.szDetail)));
    return config;
}

} // namespace

// Input: the module's detail text, a zero byte, the style text, a zero byte, then the
// style-diversity text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InputReader in(data, size);
    ModuleConfig config = moduleConfigOf(in.textUpToZero());
    char* style = heapText(in.textUpToZero());
    std::string diversity = in.rest();

    fuzz::require(mergeStyle(&config, &style, &diversity[0]) == SNS_SUCCESS, "mergeStyle always succeeds");
    fuzz::require(style != nullptr, "a style text stays in place");
    fuzz::require(std::memchr(style, '\0', __sanitizer_get_allocated_size(style)) != nullptr,
                  "the merged style is terminated within its block");
    std::free(style);
    return 0;
}
