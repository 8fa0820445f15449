// The ONVIF media service (ver10) for the served channel: one fixed profile, one video source
// of the simulated camera's frame size and rate, and the encoder configuration of its frames.
// Clients find their profile by its encoder (the npm client refuses a profile without one), so
// the profile holds it; the configuration is what the RTSP stream carries.
#include <tinyxml.h>
#include <vector>

#include "FrameImage.h"
#include "Onvif.h"
#include "OnvifNames.h"
#include "RtspStream.h"
#include "Services.h"
#include "SimCamera.h"
#include "SnapshotRoute.h"
#include "SoapReply.h"
#include "SoapXml.h"

namespace onvif {

namespace {

// The simulated camera keeps both processor channels at one frame rate.
constexpr int kFrameRateChannel = 0;

// Used both in the configuration that is sent and in the check of the token that comes back, so
// the two cannot drift apart.
constexpr char kVideoEncoderConfigurationToken[] = "VideoEncoderConfiguration_1";
// Serves as the reported quality and as both ends of the offered range, which leaves clients a
// single choice.
constexpr char kQuality[] = "5";
// x264 at its fastest preset writes Constrained Baseline streams.
constexpr char kH264Profile[] = "Baseline";
// The one Stream value that setupProblem accepts, compared exactly.
constexpr char kUnicast[] = "RTP-Unicast";
// The transports that reach the stream: interleaved in RTSP; a client asking UDP is answered the
// same URI and takes TCP when the server's SETUP refuses UDP.
constexpr const char* kStreamedProtocols[] = {"RTSP", "UDP", "TCP"};

std::string attribute(const char* name, const std::string& value)
{
    // The leading space lets calls be chained straight after an element name. The value goes in
    // unescaped, so pass only text without quotes or markup, as the constants and numbers used
    // here are.
    return std::string(" ") + name + "=\"" + value + "\"";
}

std::string number(int value) { return std::to_string(value); }

std::string frameRate(const ServedCamera& camera)
{
    // The size is tested before the index is used. A camera that reports no rates gives "0", so
    // the answer keeps its form.
    const std::vector<int32_t> rates = camera.camera.frameRates();
    return rates.size() > kFrameRateChannel ? number(rates[kFrameRateChannel]) : "0";
}

// The frames the simulated camera makes.
std::string resolution()
{
    // Source, encoder configuration and encoder options all take their size from here, so they
    // agree on it.
    return xmlElement("tt:Width", number(simframe::kFrameWidth)) +
           xmlElement("tt:Height", number(simframe::kFrameHeight));
}

std::string intRange(const std::string& low, const std::string& high)
{
    // Callers that offer no choice pass the same text twice, which makes a range of one value.
    return xmlElement("tt:Min", low) + xmlElement("tt:Max", high);
}

std::string sourceConfiguration(const char* element)
{
    // The rectangle starts at 0,0 and covers the whole frame; sourceConfigurationOptions offers
    // these same numbers as the only ones possible.
    const std::string bounds = "<tt:Bounds" + attribute("x", "0") + attribute("y", "0") +
                               attribute("width", number(simframe::kFrameWidth)) +
                               attribute("height", number(simframe::kFrameHeight)) + "/>";
    // The caller names the element because the same content appears as tt:VideoSourceConfiguration
    // in a profile, as trt:Configurations in the list and as trt:Configuration alone. The name has
    // to serve for both the opening and the closing tag.
    return std::string("<") + element + attribute("token", kVideoSourceConfigurationToken) + ">" +
           xmlElement("tt:Name", "Video source") + xmlElement("tt:UseCount", "1") +
           xmlElement("tt:SourceToken", kVideoSourceToken) + bounds + "</" + element + ">";
}

std::string encoderConfiguration(const ServedCamera& camera, const char* element)
{
    const std::string rateControl = xmlElement("tt:RateControl", xmlElement("tt:FrameRateLimit", frameRate(camera)) +
                                                                     xmlElement("tt:EncodingInterval", "1") +
                                                                     xmlElement("tt:BitrateLimit", number(rtsp::kBitrateKbps)));
    // The group length equals the frame rate, which announces one key frame a second: at 25 frames
    // a second a group is 25 frames long.
    const std::string h264 =
        xmlElement("tt:H264", xmlElement("tt:GovLength", frameRate(camera)) + xmlElement("tt:H264Profile", kH264Profile));
    // The schema requires a Multicast element even where there is no multicast, so it is filled
    // with zeros and AutoStart false. The capabilities deny multicast as well, and setupProblem
    // refuses it.
    const std::string multicast = xmlElement("tt:Multicast",
        xmlElement("tt:Address", xmlElement("tt:Type", "IPv4") + xmlElement("tt:IPv4Address", "0.0.0.0")) +
            xmlElement("tt:Port", "0") + xmlElement("tt:TTL", "0") + xmlElement("tt:AutoStart", "false"));
    // The schema defines these children as a sequence, so their order matters: a strict client
    // rejects the configuration when, say, Multicast comes before H264.
    return std::string("<") + element + attribute("token", kVideoEncoderConfigurationToken) + ">" +
           xmlElement("tt:Name", "Main stream") + xmlElement("tt:UseCount", "1") + xmlElement("tt:Encoding", "H264") +
           xmlElement("tt:Resolution", resolution()) + xmlElement("tt:Quality", kQuality) + rateControl + h264 +
           multicast + xmlElement("tt:SessionTimeout", "PT60S") + "</" + element + ">";
}

std::string profile(const ServedCamera& camera, const char* element)
{
    // The fixed attribute tells clients that the profile cannot be deleted. The source
    // configuration stands before the encoder configuration, as the schema's sequence asks.
    return std::string("<") + element + attribute("token", kProfileToken) + attribute("fixed", "true") + ">" +
           xmlElement("tt:Name", "Main") + sourceConfiguration("tt:VideoSourceConfiguration") +
           encoderConfiguration(camera, "tt:VideoEncoderConfiguration") + "</" + element + ">";
}

// The request's token element: nothing when it is missing, the fault when it names another than ours.
std::optional<SoapAnswer> tokenProblem(const OnvifCall& call, const char* name, const char* ours, Fault unknown)
{
    // A missing token is a fault too, InvalidArgs; an empty result means that the token is there
    // and is ours. The caller supplies the fault for a foreign token, since ONVIF has separate
    // ones for profiles and configurations.
    const std::optional<std::string> token = childText(call.operation, kMediaNs, name);
    if (!token)
        return faultEnvelope(Fault::InvalidArgs, std::string("the request names no ") + name);
    if (*token != ours)
        return faultEnvelope(unknown, "there is no \"" + *token + "\"");
    return std::nullopt;
}

// An optional token: only ours, when there is one.
std::optional<SoapAnswer> optionalTokenProblem(const OnvifCall& call, const char* name, const char* ours, Fault unknown)
{
    // Presence is tested first because tokenProblem treats a missing token as a fault. A token
    // that is present gets the full check.
    if (!childText(call.operation, kMediaNs, name))
        return std::nullopt;
    return tokenProblem(call, name, ours, unknown);
}

SoapAnswer serviceCapabilities(const OnvifCall& call)
{
    // Whether the camera streams is asked on each call and picks one of the two texts prepared in
    // mediaCapabilities.
    return answerEnvelope(xmlElement("trt:GetServiceCapabilitiesResponse", mediaCapabilities(streams(call.camera))));
}

SoapAnswer profiles(const OnvifCall& call)
{
    // The list holds the one profile. The element here is trt:Profiles, while oneProfile sends the
    // same content as trt:Profile.
    return answerEnvelope(xmlElement("trt:GetProfilesResponse", profile(call.camera, "trt:Profiles")));
}

SoapAnswer oneProfile(const OnvifCall& call)
{
    // The token is required here, so a request without one gets InvalidArgs and one with a foreign
    // token gets NoProfile.
    if (std::optional<SoapAnswer> problem = tokenProblem(call, "ProfileToken", kProfileToken, Fault::NoProfile))
        return *problem;
    return answerEnvelope(xmlElement("trt:GetProfileResponse", profile(call.camera, "trt:Profile")));
}

SoapAnswer videoSources(const OnvifCall& call)
{
    // The rate is the one the encoder configuration reports as its limit, taken from the same
    // helper.
    const std::string source = "<trt:VideoSources" + attribute("token", kVideoSourceToken) + ">" +
                               xmlElement("tt:Framerate", frameRate(call.camera)) +
                               xmlElement("tt:Resolution", resolution()) + "</trt:VideoSources>";
    return answerEnvelope(xmlElement("trt:GetVideoSourcesResponse", source));
}

SoapAnswer sourceConfigurations(const OnvifCall&)
{
    return answerEnvelope(
        xmlElement("trt:GetVideoSourceConfigurationsResponse", sourceConfiguration("trt:Configurations")));
}

SoapAnswer oneSourceConfiguration(const OnvifCall& call)
{
    if (std::optional<SoapAnswer> problem =
            tokenProblem(call, "ConfigurationToken", kVideoSourceConfigurationToken, Fault::NoConfig))
        return *problem;
    return answerEnvelope(
        xmlElement("trt:GetVideoSourceConfigurationResponse", sourceConfiguration("trt:Configuration")));
}

// The source is the whole frame, fixed.
SoapAnswer sourceConfigurationOptions(const OnvifCall& call)
{
    // Both tokens may be left out, and each is checked by itself. When both are foreign the client
    // hears about the configuration first.
    if (std::optional<SoapAnswer> problem =
            optionalTokenProblem(call, "ConfigurationToken", kVideoSourceConfigurationToken, Fault::NoConfig))
        return *problem;
    if (std::optional<SoapAnswer> problem = optionalTokenProblem(call, "ProfileToken", kProfileToken, Fault::NoProfile))
        return *problem;
    const std::string width = number(simframe::kFrameWidth);
    const std::string height = number(simframe::kFrameHeight);
    // Position 0 to 0 and equal ends for width and height leave the whole frame as the only
    // rectangle.
    const std::string bounds = xmlElement("tt:XRange", intRange("0", "0")) + xmlElement("tt:YRange", intRange("0", "0")) +
                               xmlElement("tt:WidthRange", intRange(width, width)) +
                               xmlElement("tt:HeightRange", intRange(height, height));
    return answerEnvelope(xmlElement("trt:GetVideoSourceConfigurationOptionsResponse",
        "<trt:Options" + attribute("MaximumNumberOfProfiles", "1") + ">" + xmlElement("tt:BoundsRange", bounds) +
            xmlElement("tt:VideoSourceTokensAvailable", kVideoSourceToken) + "</trt:Options>"));
}

SoapAnswer encoderConfigurations(const OnvifCall& call)
{
    return answerEnvelope(xmlElement(
        "trt:GetVideoEncoderConfigurationsResponse", encoderConfiguration(call.camera, "trt:Configurations")));
}

SoapAnswer oneEncoderConfiguration(const OnvifCall& call)
{
    if (std::optional<SoapAnswer> problem =
            tokenProblem(call, "ConfigurationToken", kVideoEncoderConfigurationToken, Fault::NoConfig))
        return *problem;
    return answerEnvelope(xmlElement(
        "trt:GetVideoEncoderConfigurationResponse", encoderConfiguration(call.camera, "trt:Configuration")));
}

// One size, one rate, one quality: what the configuration is, nothing to choose.
SoapAnswer encoderConfigurationOptions(const OnvifCall& call)
{
    if (std::optional<SoapAnswer> problem =
            optionalTokenProblem(call, "ConfigurationToken", kVideoEncoderConfigurationToken, Fault::NoConfig))
        return *problem;
    if (std::optional<SoapAnswer> problem = optionalTokenProblem(call, "ProfileToken", kProfileToken, Fault::NoProfile))
        return *problem;
    // Read once and used for both ranges, so the group length and the frame rate offered are equal
    // even if the camera's rate changes meanwhile.
    const std::string rate = frameRate(call.camera);
    const std::string h264 = xmlElement("tt:ResolutionsAvailable", resolution()) +
                             xmlElement("tt:GovLengthRange", intRange(rate, rate)) +
                             xmlElement("tt:FrameRateRange", intRange(rate, rate)) +
                             xmlElement("tt:EncodingIntervalRange", intRange("1", "1")) +
                             xmlElement("tt:H264ProfilesSupported", kH264Profile);
    return answerEnvelope(xmlElement("trt:GetVideoEncoderConfigurationOptionsResponse",
        xmlElement("trt:Options",
            xmlElement("tt:QualityRange", intRange(kQuality, kQuality)) + xmlElement("tt:H264", h264))));
}

// "http://HOST[:PORT]" of the request: the HOST a client reached the camera by.
std::string requestHost(const std::string& baseUrl)
{
    const std::string host = baseUrl.substr(baseUrl.find("//") + 2);
    const size_t colon = host.rfind(':');
    // A bracketed IPv6 host contains colons of its own. The last colon starts a port only when no
    // closing bracket follows it, so such a host without a port is returned whole.
    const bool hasPort = colon != std::string::npos && host.find(']', colon) == std::string::npos;
    return hasPort ? host.substr(0, colon) : host;
}

bool streamedProtocol(const std::string& protocol)
{
    // The comparison is by text and case-sensitive, so "tcp" is not accepted where "TCP" is.
    for (const char* streamed : kStreamedProtocols) {
        if (protocol == streamed)
            return true;
    }
    return false;
}

// The StreamSetup's problem: a stream type or transport the camera does not stream.
std::optional<SoapAnswer> setupProblem(const OnvifCall& call)
{
    // A missing element is InvalidArgs, while a complete setup that asks for something else is
    // InvalidStreamSetup. StreamSetup is in the media namespace but its children are in the
    // schema's, so the lookups differ.
    const TiXmlElement* setup = childElement(call.operation, kMediaNs, "StreamSetup");
    if (setup == nullptr)
        return faultEnvelope(Fault::InvalidArgs, "the request names no StreamSetup");
    const std::optional<std::string> stream = childText(*setup, kSchemaNs, "Stream");
    const TiXmlElement* transport = childElement(*setup, kSchemaNs, "Transport");
    // Without a Transport the protocol is simply empty, so one test below covers both a missing
    // Transport and a missing Protocol.
    const std::optional<std::string> protocol =
        transport ? childText(*transport, kSchemaNs, "Protocol") : std::optional<std::string>();
    if (!stream || !protocol)
        return faultEnvelope(Fault::InvalidArgs, "the StreamSetup names no Stream or no Transport Protocol");
    if (*stream != kUnicast || !streamedProtocol(*protocol))
        return faultEnvelope(Fault::InvalidStreamSetup, "the camera streams RTP unicast over RTSP only");
    return std::nullopt;
}

// A URI that stays valid: the camera's addresses and paths do not change while it serves.
std::string mediaUri(const std::string& uri)
{
    // The URI is escaped as text, since characters such as an ampersand would otherwise break the
    // XML. A timeout of PT0S, with both invalidation flags false, means that the URI does not
    // expire.
    return xmlElement("trt:MediaUri", xmlElement("tt:Uri", xmlText(uri)) + xmlElement("tt:InvalidAfterConnect", "false") +
                                          xmlElement("tt:InvalidAfterReboot", "false") + xmlElement("tt:Timeout", "PT0S"));
}

SoapAnswer streamUri(const OnvifCall& call)
{
    // Asked before the request is examined, so a camera without a stream gives the same answer
    // whatever the setup or the profile token says.
    if (!streams(call.camera))
        return faultEnvelope(Fault::ActionNotSupported, "this camera makes no stream");
    if (std::optional<SoapAnswer> problem = setupProblem(call))
        return *problem;
    if (std::optional<SoapAnswer> problem = tokenProblem(call, "ProfileToken", kProfileToken, Fault::NoProfile))
        return *problem;
    const std::string uri =
        "rtsp://" + requestHost(call.baseUrl) + ":" + number(call.camera.rtspPort) + rtsp::kStreamPath;
    return answerEnvelope(xmlElement("trt:GetStreamUriResponse", mediaUri(uri)));
}

SoapAnswer snapshotUri(const OnvifCall& call)
{
    // The same test sets the SnapshotUri capability, so the service does not announce an operation
    // that it then refuses.
    if (!snapshotBuilt())
        return faultEnvelope(Fault::ActionNotSupported, "this camera makes no snapshot");
    if (std::optional<SoapAnswer> problem = tokenProblem(call, "ProfileToken", kProfileToken, Fault::NoProfile))
        return *problem;
    // Unlike the stream URI this keeps the base URL whole, port included, because the snapshot is
    // fetched over HTTP from the same address.
    return answerEnvelope(xmlElement("trt:GetSnapshotUriResponse", mediaUri(call.baseUrl + kSnapshotPath +
                                                                            "?channel=" + kSnapshotChannel)));
}

std::string mediaCapabilitiesText(bool streams)
{
    // Each variant ends the StreamingCapabilities tag itself with "/>". It must therefore stay the
    // last piece added to that tag below, and a further attribute has to go before it.
    const std::string streaming = streams
                                      ? "RTP_RTSP_TCP=\"true\"/>"
                                      : "RTP_RTSP_TCP=\"false\" NoRTSPStreaming=\"true\"/>";
    return std::string("<trt:Capabilities") + attribute("SnapshotUri", snapshotBuilt() ? "true" : "false") +
           "><trt:ProfileCapabilities MaximumNumberOfProfiles=\"1\"/>"
           "<trt:StreamingCapabilities RTPMulticast=\"false\" RTP_TCP=\"false\" " + streaming + "</trt:Capabilities>";
}

// None of these operations changes the camera, so the rows leave the last value at its default,
// unlike the three acting rows of the imaging table.
const std::vector<OperationRow> kOperations = {
    {"GetServiceCapabilities", serviceCapabilities, false},
    {"GetProfiles", profiles, false},
    {"GetProfile", oneProfile, false},
    {"GetVideoSources", videoSources, false},
    {"GetVideoSourceConfigurations", sourceConfigurations, false},
    {"GetVideoSourceConfiguration", oneSourceConfiguration, false},
    {"GetVideoSourceConfigurationOptions", sourceConfigurationOptions, false},
    {"GetVideoEncoderConfigurations", encoderConfigurations, false},
    {"GetVideoEncoderConfiguration", oneEncoderConfiguration, false},
    {"GetVideoEncoderConfigurationOptions", encoderConfigurationOptions, false},
    {"GetStreamUri", streamUri, false},
    {"GetSnapshotUri", snapshotUri, false},
};

} // namespace

const char* mediaCapabilities(bool streams)
{
    // Both texts are built on the first call and kept until the program ends, so the returned
    // pointer stays valid for the caller. snapshotBuilt() is read at that moment only. The
    // parameter hides the function streams() within this body.
    static const std::string streaming = mediaCapabilitiesText(true);
    static const std::string none = mediaCapabilitiesText(false);
    return (streams ? streaming : none).c_str();
}

// Hands out the static table by reference; the functions in it are reachable from outside only
// through its rows.
const std::vector<OperationRow>& mediaOperations() { return kOperations; }

} // namespace onvif
