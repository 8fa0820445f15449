// Start-up and shut-down of the run's controllers, and their result lines.
#include "Session.h"

#include <nlohmann/json.hpp>

#include "DeviceTree.h"
#include "KeyNames.h"
#include "MachineInfo.h"
#include "Output.h"
#include "TextReader.h"

namespace {

// Builds one Channel for each requested number, starts its sensor, and shuts the sensors down
// again when the Session ends. Between the two, a Channel words its results for the Output, whose
// form decides between plain lines, pair texts and JSON. Lines name their channel only when the
// run has more than one.
constexpr char kNone[] = "(none)";
// The camera ID the library runs every controller of the double-sensor thermal camera as.
constexpr int kThermalCamera = 2;

} // namespace

Channel::Channel(int number, int cameraId, bool tagged, Output& out)
    : m_nNumber(number), m_nCameraId(cameraId), m_bTagged(tagged), m_out(out)
{
}

void Channel::say(const std::string& text)
{
    // JSON carries the channel as a number passed beside the text, 0 when untagged, instead of a
    // "ch1 " lead in the text.
    if (m_out.form() == ResultForm::json)
        m_out.raw(jsonText(resultLineJson(text, m_bTagged ? m_nNumber : 0)));
    else
        m_out.line(m_bTagged ? "ch" + std::to_string(m_nNumber) + " " + text : text);
}

void Channel::sayJson(const std::string& label, const Json& members)
{
    Json object = {{"command", label}};
    if (m_bTagged)
        object["channel"] = m_nNumber;
    // update overwrites, so a member called "command" or "channel" would replace the one set
    // above.
    object.update(members);
    m_out.raw(jsonText(object));
}

void Channel::values(const std::string& label, const std::string& pairs)
{
    const PairText read = readPairText(pairs);
    // An empty text also counts as a problem for readPairText, which is how "(none)" gets printed.
    // A text that cannot be read is shown as it came, in every form.
    if (m_out.form() == ResultForm::pairs || read.problem) {
        say(label + ": " + (pairs.empty() ? std::string(kNone) : pairs));
        return;
    }
    if (m_out.form() == ResultForm::json) {
        // A key asked twice is one member: its values are the same.
        Json named = Json::object();
        for (const KeyVal& pair : read.pairs)
            named[keyName(pair.key)] = pair.value;
        sayJson(label, {{"values", named}});
        return;
    }
    // By name, each pair gets a line of its own and the label is left out.
    for (const KeyVal& pair : read.pairs)
        say(keyName(pair.key) + ": " + std::to_string(pair.value));
}

// Hands the outcome back, so a caller can report and return it in one step.
bool Channel::ok(const std::string& label, bool succeeded)
{
    say(label + (succeeded ? ": ok" : ": failed"));
    return succeeded;
}

bool Channel::code(const std::string& label, int result)
{
    if (result == SNS_SUCCESS)
        say(label + ": ok");
    else
        say(label + ": failed (" + std::to_string(result) + ")");
    return result == SNS_SUCCESS;
}

Session::Session(const std::vector<int>& channels, int deviceType, const ModuleConfigure& module,
                 const VideoStreamModule& video, Output& out)
    : m_nDeviceChannels(deviceChannelCount(deviceType))
{
    const bool tagged = channels.size() > 1;
    for (int number : channels) {
        // On the double-sensor thermal device every channel gets camera ID 2, while setChannelID
        // below still gets the requested number.
        const int cameraId = deviceType == DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE ? kThermalCamera : number;
        // Held by pointer, so a Channel keeps its address while the vector grows.
        auto channel = std::make_unique<Channel>(number, cameraId, tagged, out);
        // The channel number and the video module are both set before init runs.
        channel->sensor().setChannelID(number);
        channel->sensor().setVideoStreamModule(&video);
        channel->sensor().init(module);
        m_channels.push_back(std::move(channel));
    }
}

Session::~Session()
{
    // Runs while the Channels still exist, since members are destroyed only after this body.
    for (auto& channel : m_channels)
        channel->sensor().uinit();
}
