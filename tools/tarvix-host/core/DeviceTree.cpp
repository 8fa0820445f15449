// Device roots: the default copy, temporary copies, checks, machine information and module.
#include "DeviceTree.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "BadInput.h"
#include "DataFiles.h"
#include "GuardedFile.h"
#include "HostHome.h"
#include "MachineInfo.h"
#include "Output.h"
#include "SchemeJournal.h"
#include "SensorFile.h"
#include "ShownText.h"
#include "sensor.h"

namespace fs = std::filesystem;

namespace {

constexpr char kHistoryFile[] = "history";
constexpr char kPartialSuffix[] = ".partial";
// What the host's parser reads of the machine information.
constexpr size_t kMaxMachineInfoBytes = 64 * 1024;
constexpr mode_t kMachineInfoMode = 0644;
constexpr char kTemporaryPattern[] = "tarvix-demo-XXXXXX";
constexpr char kSchemeSumField[] = "max_scheme";
constexpr u32 kDefaultSchemeSum = 4;
constexpr int kSecondChannel = 2;
// The machine information keys, as the host's parser reads them.
constexpr char kDeviceTypeKey[] = "DeviceType";
constexpr char kHardwareModelKey[] = "HardwareModel";

// The device types with a second (thermal) channel: the ones with a thermal style for it.
constexpr int kTwoChannelTypes[] = {DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE, DeviceType::THERMAL_DEVICE,
                                    DeviceType::HUMAN_TEMPERATURE,
                                    DeviceType::THERMAL_DOUBLE_SENSOR_DOME_DEVICE};
// The library writes files in these files' directories.
const char* const kWrittenFiles[] = {kVersionFile, kErrorLogFile, kDebugSignFile, kMergeStyleFile};

fs::path referenceTree()
{
    const fs::path tree = programDataDir(TARVIX_HOST_INSTALLED_TREE, TARVIX_HOST_REFERENCE_TREE);
    if (!fs::is_directory(tree))
        throw BadInput{"the reference device tree " + tree.string() + " is missing",
                       "the repository's device/ directory or an installed share/tarvix/device, or --root DIR"};
    return tree;
}

BadInput noHome() { return BadInput{"neither TARVIX_HOST_HOME nor HOME is set", "one of them, or --root DIR"}; }

fs::path hostHome()
{
    const std::optional<fs::path> home = hostHomeDir();
    if (!home)
        throw noHome();
    return *home;
}

bool isTwoChannel(int deviceType)
{
    return std::find(std::begin(kTwoChannelTypes), std::end(kTwoChannelTypes), deviceType) !=
           std::end(kTwoChannelTypes);
}

void checkChannels(const std::vector<int>& channels, int deviceType)
{
    const bool second = std::find(channels.begin(), channels.end(), kSecondChannel) != channels.end();
    if (second && !isTwoChannel(deviceType))
        throw BadInput{"device type " + std::to_string(deviceType) + " has one channel",
                       "--channel 1, or a two-channel --device-type (13, 14, 17 or 19)"};
    // The library makes every controller of such a machine channel 2, so two would share files.
    if (channels.size() > 1 && deviceType == DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE)
        throw BadInput{"--channel both on device type 13, where the library runs every controller as channel 2",
                       "--channel 1 or 2 on device type 13"};
}

std::string keyOf(const std::string& line) { return line.substr(0, line.find('=')); }

// Replaces the lines of the given keys, keeping every other line, and adds missing keys.
std::vector<std::string> withValues(std::vector<std::string> lines,
                                    const std::vector<std::pair<std::string, std::string>>& values)
{
    for (const auto& keyValue : values) {
        const std::string& key = keyValue.first;
        auto line = std::find_if(lines.begin(), lines.end(), [&key](const std::string& l) { return keyOf(l) == key; });
        if (line == lines.end())
            lines.push_back(key + "=" + keyValue.second);
        else
            *line = key + "=" + keyValue.second;
    }
    return lines;
}

void rewriteMachineInfo(const std::string& file, const Options& options)
{
    std::vector<std::pair<std::string, std::string>> values;
    if (options.deviceType)
        values.emplace_back(kDeviceTypeKey, std::to_string(*options.deviceType));
    if (options.model)
        values.emplace_back(kHardwareModelKey, *options.model);
    if (values.empty())
        return;
    std::string problem;
    const std::optional<std::string> text =
        guarded::readFile(file, kMaxMachineInfoBytes, guarded::Links::Refuse, problem);
    if (!text)
        throw std::runtime_error("cannot read " + file + ": " + problem);
    std::vector<std::string> lines;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::string rewritten;
    for (const std::string& line : withValues(lines, values))
        rewritten += line + "\n";
    // A new file and a rename, so that a cut-short write leaves the old information whole.
    if (!guarded::replaceFile(file, rewritten, kMachineInfoMode, problem))
        throw std::runtime_error("cannot write " + file + ": " + problem);
}

// An import killed midway left its journal: its copies are back before the library reads them.
void reportRecovery(Recovery recovery)
{
    if (recovery == Recovery::PutBack)
        writeFully(STDERR_FILENO,
                   "tarvix-host: an import was cut short; the scheme files are as they were before it\n");
    else if (recovery == Recovery::Failed)
        throw std::runtime_error("an import was cut short and its copies of the scheme files cannot be put back");
}

} // namespace

int deviceChannelCount(int deviceType) { return isTwoChannel(deviceType) ? kSecondChannel : 1; }

void makeWrittenDirectories(const std::string& root)
{
    for (const char* file : kWrittenFiles)
        fs::create_directories(fs::path(root + file).parent_path());
}

bool isEmptyDirectory(const std::string& dir)
{
    std::error_code error;
    return fs::is_directory(dir, error) && fs::is_empty(dir, error) && !error;
}

std::string copiedReferenceTree(const std::string& dir)
{
    const fs::path root = fs::absolute(dir);
    const fs::path tree = referenceTree();
    // Copied beside it and renamed, so that an interrupted copy is never taken for the root.
    fs::path partial = root;
    partial += kPartialSuffix;
    try {
        fs::remove_all(partial);
        fs::create_directories(partial);
        fs::copy(tree, partial, fs::copy_options::recursive);
        makeWrittenDirectories(partial.string());
        // A rename replaces an empty directory whole; a full one it refuses.
        fs::rename(partial, root);
    } catch (const fs::filesystem_error& error) {
        throw BadInput{"cannot make the device root " + quoted(root.string()) + ": " + error.code().message(),
                       "a directory that can be made"};
    }
    return root.string();
}

std::string preparedDefaultRoot()
{
    const std::optional<fs::path> dir = defaultRootDir();
    if (!dir)
        throw noHome();
    const fs::path& root = *dir;
    if (fs::is_directory(root))
        return root.string();
    return copiedReferenceTree(root.string());
}

std::string promptHistoryFile()
{
    try {
        const fs::path home = hostHome();
        std::error_code ec;
        fs::create_directories(home, ec);
        return (home / kHistoryFile).string();
    } catch (const BadInput&) {
        return "";
    }
}

std::string temporaryRoot()
{
    const fs::path tree = referenceTree();
    std::string pattern = (fs::temp_directory_path() / kTemporaryPattern).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw BadInput{std::string("cannot make a temporary device root: ") + std::strerror(errno),
                       "a writable temporary directory"};
    fs::copy(tree, pattern, fs::copy_options::recursive);
    return pattern;
}

std::string checkedRoot(const std::string& dir)
{
    std::error_code ec;
    const fs::path path = fs::absolute(dir, ec);
    std::string reason;
    if (ec)
        reason = ec.message();
    else if (!fs::exists(path, ec))
        return "";
    else if (!fs::is_directory(path, ec))
        reason = "not a directory";
    else if (::access(path.c_str(), R_OK | X_OK) != 0)
        reason = std::strerror(errno);
    if (!reason.empty())
        throw BadInput{"cannot read the device root " + quoted(dir) + ": " + reason,
                       "--root with a readable directory holding a device tree"};
    return path.string();
}

DeviceSetup readDevice(const std::string& root, const Options& options)
{
    const std::string infoFile = root + kMachineInfoFile;
    MachineInfo info;
    if (!SystemInfoParser::parseMachineInfo(infoFile.c_str(), info))
        throw BadInput{"cannot read the machine information " + infoFile,
                       std::string("a device tree with ") + kMachineInfoFile};
    DeviceSetup setup{options.deviceType.value_or(info.getDeviceType()),
                      options.model.value_or(info.getHardwareModel()),
                      info.getHardwareCode(),
                      ModuleConfigure(),
                      kDefaultSchemeSum,
                      options.channels};
    const std::string moduleFile = root + kModuleConfigFile;
    std::vector<ModuleConfigure> modules;
    if (!ModuleConfigureParser::parse(moduleFile.c_str(), setup.model, setup.code, modules))
        throw BadInput{"cannot read the module configuration " + moduleFile,
                       std::string("a device tree with ") + kModuleConfigFile};
    if (modules.empty())
        throw BadInput{"the module configuration has no module for hardware model " + ::quoted(setup.model) +
                           " and code " + ::quoted(setup.code),
                       "a --model that " + moduleFile + " lists"};
    setup.module = modules.front();
    if (options.detail)
        setup.module.setDetail(*options.detail);
    getDetailFieldTou32(setup.module.getDetail().c_str(), kSchemeSumField, &setup.schemeSum);
    checkChannels(setup.channels, setup.deviceType);
    return setup;
}

void applyToDevice(const std::string& root, const Options& options)
{
    reportRecovery(recoverSchemeFiles());
    rewriteMachineInfo(root + kMachineInfoFile, options);
    makeWrittenDirectories(root);
}
