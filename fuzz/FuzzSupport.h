// Shared set-up of the fuzz targets: device root, silent diagnostics, input reader, processor answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ia_ioctrl.h"

namespace fuzz {

// Once per process: a temporary device root with the directories the system writes (but no
// log directory, so failed checks are not logged), TARVIX_ROOT pointing at it, and standard
// output sent to /dev/null. The root is removed when the process exits.
void prepareProcess();
// A fixed device path ("/mnt/mtd/...") inside the process's device root.
std::string devicePath(const std::string& fixedPath);
// Replaces the file's content with bytes.
void writeFile(const std::string& path, const std::string& bytes);

// A broken property is a finding: the input is reported on the fuzzer's stream and the run ends.
void require(bool condition, const char* property);

// Takes values from the front of an input; past its end every value is 0.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}

    uint8_t byte();
    uint32_t word(); // 4 bytes, little-endian
    // The bytes up to the next zero byte (which is consumed) or the end.
    std::string textUpToZero();
    std::string rest();

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

// The layer's answer for one input, decoded from its front:
//   flags byte: kFailCommandList, kShowWdr, kShowBeaway;
//   word: the failing-range mask (bit i fails the range query of list entry i);
//   word: cmd_cnt, kept as it comes (counts beyond the list's room included);
//   for each of the first min(cmd_cnt, 16) entries: word command, word default value,
//     word items_cnt as it comes, then min(items_cnt, 64) words of allowed values.
struct ProcessorAnswer {
    static constexpr uint8_t kFailCommandList = 1u << 0;
    static constexpr uint8_t kShowWdr = 1u << 1;
    static constexpr uint8_t kShowBeaway = 1u << 2;

    uint8_t flags = 0;
    bool showWdr() const { return (flags & kShowWdr) != 0; }
};

// Resets the simulated processor and installs the answer read from in on the layer channel
// of camera 1.
ProcessorAnswer installProcessorAnswer(InputReader& in);

} // namespace fuzz
