// Option parsing and the --help text, whose command list comes from the command table.
#include "Options.h"

#include <algorithm>

#include "BadInput.h"
#include "Commands.h"
#include "Numbers.h"
#include "sensor.h"

namespace {

constexpr char kOptionPrefix[] = "--";
// Splits the command line into leading options and the command words after them. parseOptions
// looks up each option among the flags first, then in this list, and refuses what is in neither.
// setValued checks a value before storing it, so a bad one throws BadInput during parsing, and no
// file or device is touched here. A name added to this list needs its own branch in setValued,
// because the last branch there treats whatever is left as --console.
const char* const kValuedOptions[] = {"--root", "--device-type", "--model", "--detail", "--channel", "--console"};
// The detail text must fit the controller's module configuration record with its terminator.
constexpr size_t kDetailCapacity = sizeof(ModuleConfig::szDetail) - 1;

const char kUsage[] = R"(usage: tarvix-host [OPTIONS] [COMMAND [ARGUMENTS]]...
       tarvix-host [OPTIONS] demo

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

Every command is checked before any runs: bad input (an unknown command, a missing or
non-numeric argument, a key that does not exist, an id list the library refuses, an unreadable
device root) is one line on standard error and exit status 2, and leaves the device tree
untouched. A failure the library reports is printed with its result code and gives exit
status 1 at the end. Keys are given by number or by name (KEY_BRIGHTNESS or brightness).

Options:
  --root DIR          the device tree to run on (default: $TARVIX_HOST_HOME/device, where
                      TARVIX_HOST_HOME defaults to $HOME/.tarvix-host; made on first use as a
                      copy of the repository's reference device tree and kept afterwards)
  --device-type N     the machine's device type; written into the root's machineinfo.ini
  --model TEXT        the machine's hardware model; written into the root's machineinfo.ini
                      (both only once every option and command has been checked)
  --detail TEXT       the module's detail text, in place of the module configuration's
  --channel 1|2|both  the controllers to run (2 and both on two-channel device types)
  --trace             prints every image-adjust call and every video-stream notification
  --console FILE      appends the library's console output to FILE (default: standard error,
                      as "console: " lines)
  --help              this text

Commands:
)";

bool takesValue(const std::string& option)
{
    return std::find(std::begin(kValuedOptions), std::end(kValuedOptions), option) != std::end(kValuedOptions);
}

BadInput badValue(const std::string& option, const std::string& value, const std::string& expected)
{
    return BadInput{"bad value \"" + value + "\" for " + option, expected};
}

bool isPlainText(const std::string& text)
{
    // Refuses control characters such as tabs and line breaks, since the model is written into an
    // ini file where a line break would end its line. Taking the bytes as unsigned char lets UTF-8
    // text through; as signed values its bytes would count as below a blank.
    return !text.empty() && std::none_of(text.begin(), text.end(), [](unsigned char c) { return c < ' '; });
}

std::vector<int> channelsOf(const std::string& value)
{
    // Compared as text, so "01" and "+1" are refused although parseInt would read both as 1.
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
        options.root = value;
    } else if (option == "--device-type") {
        int32_t type = 0;
        if (!parseInt(value, type))
            throw badValue(option, value, "--device-type with a number, such as 1 or 13");
        options.deviceType = type;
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
        options.console = value;
    }
}

} // namespace

Options parseOptions(const std::vector<std::string>& arguments)
{
    Options options;
    size_t i = 0;
    for (; i < arguments.size() && arguments[i].rfind(kOptionPrefix, 0) == 0; ++i) {
        const std::string& option = arguments[i];
        if (option == "--help") {
            options.help = true;
        } else if (option == "--trace") {
            options.trace = true;
        } else if (takesValue(option)) {
            if (i + 1 == arguments.size())
                throw BadInput{"missing value for " + option, option + " with its value (see --help)"};
            setValued(options, option, arguments[++i]);
        } else {
            throw BadInput{"unknown option \"" + option + "\"", "an option of --help"};
        }
    }
    options.words.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
    return options;
}

std::string helpText() { return kUsage + commandList(); }
