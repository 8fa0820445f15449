// Option parsing and the --help text, whose command list comes from the command table.
#include "ProgramOptions.h"

#include <algorithm>

#include "BadInput.h"
#include "Commands.h"
#include "MachineInfo.h"
#include "Numbers.h"
#include "ShownText.h"
#include "sensor.h"

namespace {

const char* const kValuedOptions[] = {"--root", "--device-type", "--model", "--detail", "--channel", "--console"};
// The detail text must fit the controller's module configuration record with its terminator.
constexpr size_t kDetailCapacity = sizeof(ModuleConfig::szDetail) - 1;

const char kUsage[] = R"(usage: tarvix-host [OPTIONS] [COMMAND [ARGUMENTS]]...
       tarvix-host [OPTIONS] demo
       tarvix-host init-root DIR

Runs libtarvix.so as the camera's main process does, on a simulated image processor: one
controller per channel, given its channel, a video-stream module and the module configuration
of the device tree, then the commands, then shut down.

Three ways to run:
  commands on the command line  each word that names a command starts a new one, the others
                                are its arguments (a key named like a command, such as mirror,
                                is written KEY_MIRROR there)
  a script on standard input    when standard input is not a terminal: one command a line,
                                "#" starts a comment, double quotes keep blanks in one argument
  a prompt                      on a terminal, with line editing and history
  demo                          a guided tour on a fresh temporary device, removed afterwards
  init-root DIR                 makes DIR a device tree for the library: a copy of the
                                reference tree with every directory the library writes
                                (tmp, mnt/mtd/code/config_file, mnt/mtd/log, mnt/mtd/sign)

Every command is checked before any runs: bad input (an unknown command, a missing or
non-numeric argument, a key that does not exist, a pair text or id list out of its form, an
unreadable device root) is one line on standard error and exit status 2, and leaves the device
tree untouched. Values to set are then checked against the settings document of the started
controllers (list shows it): one it does not allow is bad input too, and nothing is applied. A failure the library reports is printed with its result code and gives exit
status 1 at the end. Keys are given by number or by name (KEY_BRIGHTNESS or brightness).

Options (each valued one also as --option=VALUE):
  --root DIR          the device tree to run on (default: $TARVIX_HOST_HOME/device, where
                      TARVIX_HOST_HOME defaults to $HOME/.tarvix-host); a directory that is
                      not there is made as a copy of the reference device tree, with every
                      directory the library writes (init-root DIR does only that)
  --device-type N     the machine's device type (1, 4, 8, 9, 11, 13 to 20 or 104); written
                      into the root's machineinfo.ini
  --model TEXT        the machine's hardware model; written into the root's machineinfo.ini
                      (both only once every option and command has been checked)
  --detail TEXT       the module's detail text, in place of the module configuration's
  --channel 1|2|both  the controllers to run (2 and both on two-channel device types)
  --trace             prints every image-adjust call and every video-stream notification
  --force             sends values the settings document does not allow (outside a slider's
                      range, not a menu item), to see what the layer answers
  --save              flushes the current scheme at the end of the run
  --pairs             results of get, value and all as the library's pair texts
  --json              every result command's output as one JSON object a line
  --console FILE      appends the library's console output to FILE (default: console.log in
                      the device root; each run starts with a line naming its command)
  -v, --verbose       shows the library's console output on standard error too, as
                      "console: " lines
  -h, --help          this text
  --version           the program's version and the layout version of the scheme files

Commands:
)";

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

// Hardware model names are a dozen characters; the machine information holds the one given.
constexpr size_t kMaxModelLength = 128;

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
        if (!isPlainText(value) || value.size() > kMaxModelLength)
            throw badValue(option, value,
                           "--model with a one-line text of at most " + std::to_string(kMaxModelLength) +
                               " characters, such as Hi3516CV500");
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

std::string helpText() { return kUsage + commandList(); }
