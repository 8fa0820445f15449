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
// What each service offers beyond its operations, as GetServiceCapabilities and GetServices give it.
constexpr char kImagingCapabilities[] =
    "<timg:Capabilities ImageStabilization=\"true\" Presets=\"true\" AdaptablePreset=\"false\"/>";
constexpr char kDeviceCapabilities[] =
    "<tds:Capabilities><tds:Network NTP=\"0\" ZeroConfiguration=\"false\" IPVersion6=\"false\"/>"
    "<tds:Security UsernameToken=\"true\" HttpDigest=\"false\"/>"
    "<tds:System DiscoveryNotSupported=\"true\" NetworkConfigNotSupported=\"true\" UserConfigNotSupported=\"true\" "
    "SystemLogging=\"false\" SystemBackup=\"false\"/></tds:Capabilities>";
constexpr char kEventsCapabilities[] =
    "<tev:Capabilities WSSubscriptionPolicySupport=\"false\" WSPausableSubscriptionManagerInterfaceSupport=\"false\" "
    "MaxNotificationProducers=\"0\" MaxPullPoints=\"16\" PersistentNotificationStorage=\"false\" "
    "xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\"/>";
// The media capabilities of this program: RTP interleaved in RTSP when it streams, no RTSP
// otherwise; the snapshot when it encodes JPEG (snapshotBuilt()).
const char* mediaCapabilities(bool streams);

// What an operation works on.
struct OnvifCall {
    ServedCamera& camera;
    const TiXmlElement& operation;
    std::string baseUrl; // "http://HOST", from the request's Host header
    std::string subscription; // the path's subscription parameter: the events' pull point
};

using Operation = SoapAnswer (*)(const OnvifCall&);

struct OperationRow {
    const char* name; // the operation's element name in the service's namespace
    Operation run;
    bool withoutToken; // answered without a UsernameToken (only the clock, which clients need first)
    bool changes = false; // may change the camera: the page's event stream is told after it
    const char* ns = nullptr; // the operation's namespace when it is not the service's
};

struct Service {
    const char* path;
    const char* ns;
    const std::vector<OperationRow>& operations;
    const char* (*capabilities)(bool streams); // the service's Capabilities element
};

const std::vector<OperationRow>& deviceOperations();
const std::vector<OperationRow>& mediaOperations();
const std::vector<OperationRow>& imagingOperations();
const std::vector<OperationRow>& eventsOperations();

// The device's scopes, as GetScopes and discovery give them.
std::vector<std::string> scopeItems(bool streams);
// The machine information's serial number.
std::string hardwareCode();

// The services with their paths; the device service lists them for clients.
const std::vector<Service>& services();

} // namespace onvif
