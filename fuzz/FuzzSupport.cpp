// Shared set-up of the fuzz targets: device root, silent diagnostics, input reader, processor answer.
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "ISensorController.h"
#include "SimIsp.h"

namespace fuzz {

namespace {

namespace fs = std::filesystem;

// The layer channel of camera 1, which the targets run as.
constexpr int kLayerChannel = 0;
constexpr int kRangeQueryFailure = -1;
constexpr int kListQueryFailure = -1;
constexpr unsigned kBitsPerByte = 8;

// Written by the system: scheme and version files, the merge file.
const char* const kWrittenDirs[] = {"/mnt/mtd/code/config_file", "/tmp"};

std::string& rootPath()
{
    static std::string path;
    return path;
}

void removeRoot()
{
    // The error_code form reports a failed removal in ec, which is ignored, instead of throwing
    // out of an exit handler.
    std::error_code ec;
    fs::remove_all(rootPath(), ec);
}

void silenceStdout()
{
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0)
        return;
    // Text still buffered must go out to the old standard output before dup2 replaces the
    // descriptor.
    std::fflush(stdout);
    dup2(devNull, STDOUT_FILENO);
    close(devNull);
}

ia_dynamic_params_attr_st readRange(InputReader& in)
{
    ia_dynamic_params_attr_st range{};
    range.default_value = static_cast<s32>(in.word());
    // The count stays as read, and only the copying is bounded: a count of 70 stores 64 values and
    // still says 70.
    range.items_cnt = in.word();
    const u32 stored = std::min<u32>(range.items_cnt, IA_DYNAMIC_ITEMS_MAX);
    for (u32 i = 0; i < stored; ++i)
        range.item[i] = static_cast<s32>(in.word());
    return range;
}

} // namespace

void prepareProcess()
{
    // A path already set means the root exists, so a repeated call changes nothing.
    if (!rootPath().empty())
        return;
    // A writable array, since mkdtemp puts the final name in place of the X characters.
    char pattern[] = "/tmp/tarvix-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    rootPath() = pattern;
    // Joined as strings, because the path operator / would drop the root in front of an absolute
    // directory.
    for (const char* dir : kWrittenDirs)
        fs::create_directories(rootPath() + dir);
    setenv("TARVIX_ROOT", rootPath().c_str(), 1);
    // The static string behind rootPath was constructed before this registration, so it is
    // destroyed only after removeRoot has used it.
    std::atexit(removeRoot);
    silenceStdout();
}

std::string devicePath(const std::string& fixedPath) { return rootPath() + fixedPath; }

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush brings write errors to light here, and a failed open ends here too, as the stream
    // is then already in a failed state.
    require(static_cast<bool>(out.flush()), "the input file is written");
}

void require(bool condition, const char* property)
{
    if (condition)
        return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

uint8_t InputReader::byte() { return m_nPos < m_nSize ? m_pData[m_nPos++] : 0; }

uint32_t InputReader::word()
{
    uint32_t value = 0;
    // The first byte is the lowest: 01 02 00 00 gives 0x0201, or 513. If the input ends early, the
    // missing high bytes are 0.
    for (unsigned shift = 0; shift < sizeof(value) * kBitsPerByte; shift += kBitsPerByte)
        value |= static_cast<uint32_t>(byte()) << shift;
    return value;
}

std::string InputReader::textUpToZero()
{
    const uint8_t* begin = m_pData + m_nPos;
    const uint8_t* end = m_pData + m_nSize;
    const uint8_t* zero = std::find(begin, end, 0);
    // From the start of the bytes 'a', 'b', 0, 'c' the text is "ab" and the position becomes 3.
    m_nPos = static_cast<size_t>(std::min(zero + 1, end) - m_pData);
    return std::string(begin, zero);
}

std::string InputReader::rest()
{
    const std::string bytes(m_pData + m_nPos, m_pData + m_nSize);
    m_nPos = m_nSize;
    return bytes;
}

ProcessorAnswer installProcessorAnswer(InputReader& in)
{
    // Many inputs run in one process, so the answer of the previous one must go first.
    simisp::reset();
    ProcessorAnswer answer;
    answer.flags = in.byte();
    const uint32_t failingRanges = in.word();
    ia_dynamic_params_cmds_st list{};
    list.cmd_cnt = in.word();
    const u32 listed = std::min<u32>(list.cmd_cnt, IA_DYNAMIC_CMDS_MAX);
    for (u32 i = 0; i < listed; ++i) {
        list.cmd_list[i] = in.word();
        // The range is read even for an entry that is to fail, so the mask never shifts how the
        // rest of the input is decoded.
        simisp::setRawRange(kLayerChannel, list.cmd_list[i], readRange(in));
        // A mask of 5 fails entries 0 and 2. At most 16 entries are listed, so the higher mask
        // bits have no effect.
        if ((failingRanges >> i) & 1u)
            simisp::failCommand(kLayerChannel, list.cmd_list[i], IA_CMD_OPT_GET_PARAM_RNAGE, kRangeQueryFailure);
    }
    simisp::setRawCommandList(kLayerChannel, list);
    if (answer.flags & ProcessorAnswer::kFailCommandList)
        simisp::failCommand(kLayerChannel, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, kListQueryFailure);
    // Set to true or false for every input, so no earlier value lingers.
    setshowBeawayFalg((answer.flags & ProcessorAnswer::kShowBeaway) != 0);
    return answer;
}

} // namespace fuzz

// libFuzzer calls this once before the first input; every target that uses this support gets it.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::prepareProcess();
    return 0;
}
