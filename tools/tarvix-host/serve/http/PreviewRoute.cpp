// The preview route: the asked channel's frame, as the preview's frames keep it, as PNG.
#include "PreviewRoute.h"

#include <nlohmann/json.hpp>

#include "CameraChannels.h"
#include "KeyNames.h"
#include "PreviewFrames.h"
#include "ReferenceFrame.h"
#include "Replies.h"
#include "SchemeFiles.h"

namespace {

constexpr char kPngType[] = "image/png";

// The factory set's value of every table key it holds.
std::vector<KeyVal> factoryValues(ServedCamera& camera)
{
    std::vector<KeyVal> values;
    for (const KeyRow& row : keyRows()) {
        u32 value = 0;
        if (camera.sensor.getKeyValFromCache(camera.schemeSum, row.key, value) >= 0)
            values.push_back({row.key, static_cast<int32_t>(value)});
    }
    return values;
}

// The current scheme's file; the factory set's values while the factory set is current.
std::vector<KeyVal> savedValues(ServedCamera& camera)
{
    int scheme = -1;
    if (!camera.sensor.getParamScheme(scheme) || scheme < 0 || static_cast<u32>(scheme) >= camera.schemeSum)
        return factoryValues(camera);
    return savedRecords(camera.cameraId, scheme);
}

// The references the compare view offers, by the name the query gives.
struct Reference {
    const char* name;
    std::vector<KeyVal> (*values)(ServedCamera&);
};
constexpr Reference kReferences[] = {{"saved", savedValues}, {"factory", factoryValues}};

// The served camera's frame as the reference's values would make it, none of them applied.
Reply referenceReply(ServedCamera& camera, const HttpRequest& request)
{
    const std::string served = std::to_string(camera.cameraId);
    if (request.hasParam("channel") && request.param("channel") != served)
        return textReply(kBadRequest, "a reference frame is of the served channel, " + served);
    const std::string asked = request.param("reference");
    for (const Reference& reference : kReferences) {
        if (asked != reference.name)
            continue;
        const std::vector<KeyVal> values = reference.values(camera);
        if (values.empty())
            return textReply(kNotFound, std::string("no ") + reference.name + " values to render");
        const std::string png = referencePng(camera.camera, camera.cameraId - 1, values);
        if (png.empty())
            return textReply(kFailed, "the reference frame could not be rendered");
        return Reply{kOk, kPngType, png, ""};
    }
    return textReply(kBadRequest, "the reference is saved or factory");
}

// "1", "1 or 2": the names a refusal offers.
std::string channelNames(int deviceChannels)
{
    std::string names;
    const std::vector<CameraChannel> channels = cameraChannels(deviceChannels);
    for (size_t i = 0; i < channels.size(); ++i)
        names += (i == 0 ? "" : i + 1 == channels.size() ? " or " : ", ") + std::string(channels[i].name);
    return names;
}

} // namespace

Reply previewReply(const SimCamera& camera, int deviceChannels, const HttpRequest& request)
{
    const std::string asked = request.hasParam("channel") ? request.param("channel")
                                                         : cameraChannels(deviceChannels).front().name;
    const CameraChannel* channel = findCameraChannel(deviceChannels, asked);
    if (!channel)
        return textReply(kBadRequest, "the preview's channel is " + channelNames(deviceChannels));
    const std::shared_ptr<const EncodedFrame> frame = previewFrames().frame(camera, channel->processorChannel);
    if (!frame || frame->bytes.empty())
        return textReply(kFailed, "the preview frame could not be encoded");
    return Reply{kOk, kPngType, frame->bytes, ""};
}

Reply previewImage(ServedCamera& camera, const HttpRequest& request)
{
    return request.hasParam("reference") ? referenceReply(camera, request)
                                         : previewReply(camera.camera, camera.deviceChannels, request);
}

Reply previewChannels(ServedCamera& camera, const HttpRequest&)
{
    return Reply{kOk, kJsonType, jsonText(cameraChannelsJson(camera.deviceChannels)) + "\n", ""};
}
