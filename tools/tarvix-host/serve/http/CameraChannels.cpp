// One table of the camera's channels; a device of one channel has the first row only.
#include "CameraChannels.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>

namespace {

// Order matters: a device's channels are taken from the front. Names count from 1 and processor
// channels from 0.
constexpr CameraChannel kChannels[] = {{"1", "visible", 0}, {"2", "thermal", 1}};
constexpr int kTableChannels = static_cast<int>(std::size(kChannels));

} // namespace

std::vector<CameraChannel> cameraChannels(int count)
{
    // A count of 0 or less still gives the first channel, and 5 gives both.
    const int offered = std::clamp(count, 1, kTableChannels);
    return {std::begin(kChannels), std::begin(kChannels) + offered};
}

const CameraChannel* findCameraChannel(int count, const std::string& name)
{
    const int offered = std::clamp(count, 1, kTableChannels);
    // Only the offered rows are searched, so "2" is not found on a one-channel device.
    const auto found = std::find_if(std::begin(kChannels), std::begin(kChannels) + offered,
                                    [&name](const CameraChannel& channel) { return name == channel.name; });
    // The end compared with must be that same offered end, not the table's.
    return found == std::begin(kChannels) + offered ? nullptr : found;
}

Json cameraChannelsJson(int count)
{
    Json list = Json::array();
    for (const CameraChannel& channel : cameraChannels(count))
        list.push_back({{"channel", channel.name}, {"picture", channel.picture}});
    return {{"channels", list}};
}
