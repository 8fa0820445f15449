// The preview route: the asked channel's frame, as the preview's frames keep it, as PNG.
#include "PreviewRoute.h"

#include "PreviewFrames.h"

namespace {

constexpr char kPngType[] = "image/png";
constexpr char kTextType[] = "text/plain; charset=utf-8";
constexpr int kOk = 200;
constexpr int kBadRequest = 400;
constexpr int kFailed = 500;

// Camera channels as the page names them, and the processor channel each one drives.
struct PreviewChannel {
    const char* name;
    int processorChannel;
};
constexpr PreviewChannel kChannels[] = {{"1", 0}, {"2", 1}};

Reply text(int status, const std::string& message) { return Reply{status, kTextType, message + "\n", ""}; }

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

Reply previewImage(ServedCamera& camera, const HttpRequest& request) { return previewReply(camera.camera, request); }
