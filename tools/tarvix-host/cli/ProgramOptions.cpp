// Option parsing and the --help text, whose command list comes from the command table.
#include "ProgramOptions.h"

#include <algorithm>

#include "BadInput.h"
#include "Commands.h"
#include "HelpLayout.h"
#include "MachineInfo.h"
#include "TextReader.h"
#include "ShownText.h"
#include "sensor.h"

namespace {

const char* const kValuedOptions[] = {"--root", "--device-type", "--model", "--detail", "--channel", "--console"};
// The detail text must fit the controller's module configuration record with its terminator.
constexpr size_t kDetailCapacity = sizeof(ModuleConfig::szDetail) - 1;

// --help's layout: 80 columns, and the columns of the two lists' texts.
constexpr size_t kHelpWidth = 80;
constexpr size_t kWaysColumn = 32;
constexpr size_t kOptionsColumn = 22;
constexpr size_t kItemIndent = 2;

// Options without a value, by their names.
struct Flag {
    const char* shortName; // "" when there is none
    const char* longName;
    bool Options::*field;
};

const Flag kFlags[] = {
    {"-h", "--help", &Options::help},       {"", "--version", &Options::version}, {"", "--trace", &Options::trace},
    {"", "--force", &Options::force},       {"-v", "--verbose", &Options::verbose}, {"", "--save", &Options::save},
    {"", "--pairs", &Options::pairs},       {"", "--json", &Options::json},
    {"", "--man", &Options::man},
};

// The device types the machine information may name.
constexpr int kDeviceTypes[] = {DeviceType::IPCAMERA,
                                DeviceType::IPDOME,
                                DeviceType::LPR,
                                DeviceType::FACE_DETECT,
                                DeviceType::VEHICLE_DETECT,
                                DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE,
                                DeviceType::THERMAL_DEVICE,
                                DeviceType::IPP,
                                DeviceType::AIMULTI_OBJECT_DETECT,
                                DeviceType::HUMAN_TEMPERATURE,
                                DeviceType::FISHEYE,
                                DeviceType::THERMAL_DOUBLE_SENSOR_DOME_DEVICE,
                                DeviceType::DOMECORE_THERMAL_DEVICE,
                                DeviceType::DOMECORE};

const Flag* findFlag(const std::string& option)
{
    for (const Flag& flag : kFlags) {
        if (option == flag.longName || (*flag.shortName && option == flag.shortName))
            return &flag;
    }
    return nullptr;
}

bool takesValue(const std::string& option)
{
    return std::find(std::begin(kValuedOptions), std::end(kValuedOptions), option) != std::end(kValuedOptions);
}

BadInput badValue(const std::string& option, const std::string& value, const std::string& expected)
{
    return BadInput{"bad value " + quoted(value) + " for " + option, expected};
}

bool isPlainText(const std::string& text)
{
    return !text.empty() && std::none_of(text.begin(), text.end(), [](unsigned char c) { return c < ' '; });
}

std::string deviceTypeList()
{
    std::string list;
    for (int type : kDeviceTypes)
        list += (list.empty() ? "" : ", ") + std::to_string(type);
    return list;
}

int deviceTypeOf(const std::string& value)
{
    int32_t type = 0;
    if (!parseInt(value, type) ||
        std::find(std::begin(kDeviceTypes), std::end(kDeviceTypes), type) == std::end(kDeviceTypes))
        throw badValue("--device-type", value, "--device-type with a known device type: " + deviceTypeList());
    return type;
}

std::vector<int> channelsOf(const std::string& value)
{
    if (value == "1")
        return {1};
    if (value == "2")
        return {2};
    if (value == "both")
        return {1, 2};
    throw badValue("--channel", value, "--channel 1, 2 or both");
}

void setValued(Options& options, const std::string& option, const std::string& value)
{
    if (option == "--root") {
        if (value.empty())
            throw badValue(option, value, "--root with a directory");
        options.root = value;
    } else if (option == "--device-type") {
        options.deviceType = deviceTypeOf(value);
    } else if (option == "--model") {
        if (!isPlainText(value))
            throw badValue(option, value, "--model with a one-line text, such as Hi3516CV500");
        options.model = value;
    } else if (option == "--detail") {
        if (value.size() > kDetailCapacity)
            throw badValue(option, value,
                           "--detail with at most " + std::to_string(kDetailCapacity) + " characters");
        options.detail = value;
    } else if (option == "--channel") {
        options.channels = channelsOf(value);
    } else {
        if (value.empty())
            throw badValue(option, value, "--console with a file");
        options.console = value;
    }
}

bool isOption(const std::string& argument) { return argument.size() > 1 && argument.front() == '-'; }

} // namespace

Options parseOptions(const std::vector<std::string>& arguments)
{
    Options options;
    options.arguments = arguments;
    size_t i = 0;
    for (; i < arguments.size() && isOption(arguments[i]); ++i) {
        const std::string& argument = arguments[i];
        const size_t equals = argument.find('=');
        const std::string option = argument.substr(0, equals);
        if (const Flag* flag = findFlag(option); flag != nullptr && equals == std::string::npos) {
            options.*(flag->field) = true;
        } else if (takesValue(option) && equals != std::string::npos) {
            setValued(options, option, argument.substr(equals + 1));
        } else if (takesValue(option)) {
            if (i + 1 == arguments.size())
                throw BadInput{"missing value for " + option, option + " with its value (see --help)"};
            setValued(options, option, arguments[++i]);
        } else {
            throw BadInput{"unknown option " + quoted(argument), "an option of --help"};
        }
    }
    options.words.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
    return options;
}

std::string helpText()
{
    const Usage& text = usage();
    std::string help;
    for (const char* synopsis : text.synopsis)
        help += std::string(help.empty() ? "usage: " : "       ") + kProgramName + " " + synopsis + "\n";
    help += "\n" + wrapped(text.description, 0, kHelpWidth) + "\n" + text.waysHeading + "\n" +
            itemList(text.ways, kItemIndent, kWaysColumn, kHelpWidth) + "\n" + wrapped(text.checking, 0, kHelpWidth) +
            "\nOptions (each valued one also as --option=VALUE):\n" +
            itemList(text.options, kItemIndent, kOptionsColumn, kHelpWidth) + "\nCommands:\n";
    return help + commandList();
}
