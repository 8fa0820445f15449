// The ONVIF media service, the Profile S part a client needs to find the video source: one
// profile and one video source for the served channel.
#include <vector>

#include "OnvifNames.h"
#include "Services.h"
#include "SimCamera.h"
#include "SimIsp.h"
#include "SoapReply.h"

namespace onvif {

namespace {

// The simulated camera keeps both processor channels at one frame rate.
constexpr int kFrameRateChannel = 0;
constexpr int kWidthPerHeight16 = 16;
constexpr int kHeightPer9 = 9;
constexpr int kDefaultHeight = 1080;

struct Picture {
    int width;
    int height;
};

// The first stream's height, at 16:9.
Picture pictureOf(const ServedCamera& camera)
{
    std::vector<AVStreamParam> streams;
    camera.camera.videoModule().getStreamParams(streams);
    const int height = streams.empty() || streams.front().getVideoHeight() <= 0 ? kDefaultHeight
                                                                               : streams.front().getVideoHeight();
    return Picture{height * kWidthPerHeight16 / kHeightPer9, height};
}

std::string attribute(const char* name, const std::string& value) { return std::string(" ") + name + "=\"" + value + "\""; }

SoapAnswer profiles(const OnvifCall& call)
{
    const Picture picture = pictureOf(call.camera);
    const std::string bounds = "<tt:Bounds" + attribute("x", "0") + attribute("y", "0") +
                               attribute("width", std::to_string(picture.width)) +
                               attribute("height", std::to_string(picture.height)) + "/>";
    const std::string configuration = "<tt:VideoSourceConfiguration" + attribute("token", kVideoSourceConfigurationToken) +
                                      ">" + xmlElement("tt:Name", "Video source") + xmlElement("tt:UseCount", "1") +
                                      xmlElement("tt:SourceToken", kVideoSourceToken) + bounds +
                                      "</tt:VideoSourceConfiguration>";
    const std::string profile = "<trt:Profiles" + attribute("token", kProfileToken) + attribute("fixed", "true") + ">" +
                                xmlElement("tt:Name", "Main") + configuration + "</trt:Profiles>";
    return answerEnvelope(xmlElement("trt:GetProfilesResponse", profile));
}

SoapAnswer videoSources(const OnvifCall& call)
{
    const Picture picture = pictureOf(call.camera);
    const int fps = simisp::value(kFrameRateChannel, simisp::kCmdFrameRate);
    const std::string source = "<trt:VideoSources" + attribute("token", kVideoSourceToken) + ">" +
                               xmlElement("tt:Framerate", std::to_string(fps)) +
                               xmlElement("tt:Resolution", xmlElement("tt:Width", std::to_string(picture.width)) +
                                                               xmlElement("tt:Height", std::to_string(picture.height))) +
                               "</trt:VideoSources>";
    return answerEnvelope(xmlElement("trt:GetVideoSourcesResponse", source));
}

const std::vector<OperationRow> kOperations = {
    {"GetProfiles", profiles, false},
    {"GetVideoSources", videoSources, false},
};

} // namespace

const std::vector<OperationRow>& mediaOperations() { return kOperations; }

} // namespace onvif
