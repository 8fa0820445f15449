// The preview route: the asked channel's frame, as the preview's frames keep it, as PNG.
#include "PreviewRoute.h"

#include "KeyNames.h"
#include "PreviewFrames.h"
#include "ReferenceFrame.h"
#include "SchemeFiles.h"

namespace {

constexpr char kPngType[] = "image/png";
constexpr char kTextType[] = "text/plain; charset=utf-8";
constexpr int kOk = 200;
constexpr int kBadRequest = 400;
constexpr int kNotFound = 404;
constexpr int kFailed = 500;

// Camera channels as the page names them, and the processor channel each one drives.
struct PreviewChannel {
    const char* name;
    int processorChannel;
};
constexpr PreviewChannel kChannels[] = {{"1", 0}, {"2", 1}};

Reply text(int status, const std::string& message) { return Reply{status, kTextType, message + "\n", ""}; }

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
        return text(kBadRequest, "a reference frame is of the served channel, " + served);
    const std::string asked = request.param("reference");
    for (const Reference& reference : kReferences) {
        if (asked != reference.name)
            continue;
        const std::vector<KeyVal> values = reference.values(camera);
        if (values.empty())
            return text(kNotFound, std::string("no ") + reference.name + " values to render");
        const std::string png = referencePng(camera.camera, camera.cameraId - 1, values);
        if (png.empty())
            return text(kFailed, "the reference frame could not be rendered");
        return Reply{kOk, kPngType, png, ""};
    }
    return text(kBadRequest, "the reference is saved or factory");
}

} // namespace

Reply previewReply(const SimCamera& camera, const HttpRequest& request)
{
    const std::string asked = request.hasParam("channel") ? request.param("channel") : kChannels[0].name;
    for (const PreviewChannel& channel : kChannels) {
        if (asked != channel.name)
            continue;
        const std::shared_ptr<const EncodedFrame> frame = previewFrames().frame(camera, channel.processorChannel);
        if (!frame || frame->bytes.empty())
            return text(kFailed, "the preview frame could not be encoded");
        return Reply{kOk, kPngType, frame->bytes, ""};
    }
    return text(kBadRequest, "the preview's channel is 1 or 2");
}

Reply previewImage(ServedCamera& camera, const HttpRequest& request)
{
    return request.hasParam("reference") ? referenceReply(camera, request) : previewReply(camera.camera, request);
}
