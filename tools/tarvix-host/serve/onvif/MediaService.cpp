// The ONVIF media service, the Profile S part a client needs to find the video source: one
// profile and one video source for the served channel.
#include <vector>

#include "OnvifNames.h"
#include "Services.h"
#include "SimCamera.h"
#include "SoapReply.h"

namespace onvif {

namespace {

// The simulated camera keeps both processor channels at one frame rate.
constexpr int kFrameRateChannel = 0;
constexpr int kWidthPerHeight16 = 16;
constexpr int kHeightPer9 = 9;
constexpr int kDefaultHeight = 1080;

constexpr char kVideoEncoderConfigurationToken[] = "VideoEncoderConfiguration_1";
constexpr char kBitrateLimit[] = "4096";
constexpr char kQuality[] = "5";

std::string attribute(const char* name, const std::string& value)
{
    return std::string(" ") + name + "=\"" + value + "\"";
}

struct Picture {
    int width;
    int height;
};

// The first stream's height, at 16:9.
Picture pictureOf(const ServedCamera& camera)
{
    std::vector<AVStreamParam> streams;
    camera.camera.videoModule().getStreamParams(streams);
    const int height =
        streams.empty() || streams.front().getVideoHeight() <= 0 ? kDefaultHeight : streams.front().getVideoHeight();
    return Picture {height * kWidthPerHeight16 / kHeightPer9, height};
}

std::string frameRate(const ServedCamera& camera)
{
    return std::to_string(camera.camera.frameRates().at(kFrameRateChannel));
}

// The simulated stream's encoder as Profile S describes one; there is no stream to fetch.
std::string encoderConfiguration(const ServedCamera& camera)
{
    const Picture picture = pictureOf(camera);
    const std::string resolution =
        xmlElement("tt:Resolution", xmlElement("tt:Width", std::to_string(picture.width)) +
                                        xmlElement("tt:Height", std::to_string(picture.height)));
    const std::string rateControl = xmlElement("tt:RateControl", xmlElement("tt:FrameRateLimit", frameRate(camera)) +
                                                                     xmlElement("tt:EncodingInterval", "1") +
                                                                     xmlElement("tt:BitrateLimit", kBitrateLimit));
    const std::string h264 =
        xmlElement("tt:H264", xmlElement("tt:GovLength", frameRate(camera)) + xmlElement("tt:H264Profile", "Main"));
    const std::string multicast = xmlElement("tt:Multicast",
        xmlElement("tt:Address", xmlElement("tt:Type", "IPv4") + xmlElement("tt:IPv4Address", "0.0.0.0")) +
            xmlElement("tt:Port", "0") + xmlElement("tt:TTL", "0") + xmlElement("tt:AutoStart", "false"));
    return "<tt:VideoEncoderConfiguration" + attribute("token", kVideoEncoderConfigurationToken) + ">" +
           xmlElement("tt:Name", "Main stream") + xmlElement("tt:UseCount", "1") + xmlElement("tt:Encoding", "H264") +
           resolution + xmlElement("tt:Quality", kQuality) + rateControl + h264 + multicast +
           xmlElement("tt:SessionTimeout", "PT60S") + "</tt:VideoEncoderConfiguration>";
}

SoapAnswer profiles(const OnvifCall& call)
{
    const Picture picture = pictureOf(call.camera);
    const std::string bounds = "<tt:Bounds" + attribute("x", "0") + attribute("y", "0") +
                               attribute("width", std::to_string(picture.width)) +
                               attribute("height", std::to_string(picture.height)) + "/>";
    const std::string configuration =
        "<tt:VideoSourceConfiguration" + attribute("token", kVideoSourceConfigurationToken) + ">" +
        xmlElement("tt:Name", "Video source") + xmlElement("tt:UseCount", "1") +
        xmlElement("tt:SourceToken", kVideoSourceToken) + bounds + "</tt:VideoSourceConfiguration>";
    const std::string profile = "<trt:Profiles" + attribute("token", kProfileToken) + attribute("fixed", "true") + ">" +
                                xmlElement("tt:Name", "Main") + configuration + encoderConfiguration(call.camera) +
                                "</trt:Profiles>";
    return answerEnvelope(xmlElement("trt:GetProfilesResponse", profile));
}

SoapAnswer videoSources(const OnvifCall& call)
{
    const Picture picture = pictureOf(call.camera);
    const std::string source =
        "<trt:VideoSources" + attribute("token", kVideoSourceToken) + ">" + xmlElement("tt:Framerate", frameRate(call.camera)) +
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
