// The preview route: renders the frame of the asked channel and answers it as PNG.
#include "PreviewRoute.h"

#include "FramePng.h"
#include "SimFrame.h"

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

Reply previewReply(const HttpRequest& request)
{
    const std::string asked = request.hasParam("channel") ? request.param("channel") : kChannels[0].name;
    for (const PreviewChannel& channel : kChannels) {
        if (asked != channel.name)
            continue;
        std::string png = simframe::encodePng(simframe::renderFrame(channel.processorChannel));
        if (png.empty())
            return text(kFailed, "the preview frame could not be encoded");
        return Reply{kOk, kPngType, std::move(png), ""};
    }
    return text(kBadRequest, "the preview's channel is 1 or 2");
}

Reply previewImage(ServedCamera&, const HttpRequest& request) { return previewReply(request); }
