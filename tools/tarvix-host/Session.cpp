// Start-up and shut-down of the run's controllers, and their result lines.
#include "Session.h"

#include "Output.h"

// Builds one Channel per configured number, starts its controller and stops it again when the
// Session goes. Commands report through the Channel: ok and code turn a result into a line and a
// bool, and say passes the line on to the shared Output.
Channel::Channel(int number, bool tagged, Output& out) : m_nNumber(number), m_bTagged(tagged), m_out(out) {}

void Channel::say(const std::string& text)
{
    // With the tag, channel 2 writes "ch2 zoom in: ok"; without it, "zoom in: ok".
    m_out.line(m_bTagged ? "ch" + std::to_string(m_nNumber) + " " + text : text);
}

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

Session::Session(const std::vector<int>& channels, const ModuleConfigure& module, const VideoStreamModule& video,
                 Output& out)
{
    // Lines carry the channel number just when more than one channel could have written them.
    const bool tagged = channels.size() > 1;
    for (int number : channels) {
        auto channel = std::make_unique<Channel>(number, tagged, out);
        channel->sensor().setChannelID(number);
        channel->sensor().setVideoStreamModule(&video);
        // init comes last, when the channel number and the video module are already set.
        channel->sensor().init(module);
        m_channels.push_back(std::move(channel));
    }
}

Session::~Session()
{
    for (auto& channel : m_channels)
        channel->sensor().uinit();
}
