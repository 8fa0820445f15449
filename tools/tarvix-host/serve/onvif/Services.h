// The ONVIF services of the simulated camera: each an operation table, answered by name.
#pragma once

#include <string>
#include <vector>

#include "Routes.h"
#include "SoapReply.h"

class TiXmlElement;

namespace onvif {

// One served channel: one video source, one media profile.
constexpr char kVideoSourceToken[] = "VideoSource_1";
constexpr char kProfileToken[] = "Profile_1";
constexpr char kVideoSourceConfigurationToken[] = "VideoSourceConfiguration_1";
// What the imaging service offers beyond its operations.
constexpr char kImagingCapabilities[] =
    "<timg:Capabilities ImageStabilization=\"true\" Presets=\"true\" AdaptablePreset=\"false\"/>";

// What an operation works on.
struct OnvifCall {
    ServedCamera& camera;
    const TiXmlElement& operation;
    std::string baseUrl; // "http://HOST", from the request's Host header
};

using Operation = SoapAnswer (*)(const OnvifCall&);

struct OperationRow {
    const char* name; // the operation's element name in the service's namespace
    Operation run;
    bool withoutToken; // answered without a UsernameToken (only the clock, which clients need first)
    bool changes = false; // may change the camera: the page's event stream is told after it
};

struct Service {
    const char* path;
    const char* ns;
    const std::vector<OperationRow>& operations;
};

const std::vector<OperationRow>& deviceOperations();
const std::vector<OperationRow>& mediaOperations();
const std::vector<OperationRow>& imagingOperations();

// The services with their paths; the device service lists them for clients.
const std::vector<Service>& services();

} // namespace onvif
