// The ONVIF device service: the clock, the services and capabilities, the device and its scopes.
#include <cctype>
#include <ctime>
#include <set>
#include <tinyxml.h>

#include "DeviceNetwork.h"
#include "MachineInfo.h"
#include "Onvif.h"
#include "OnvifNames.h"
#include "RtspStream.h"
#include "Services.h"
#include "SoapXml.h"
#include "sensor.h"

namespace onvif {

namespace {

constexpr char kMachineInfoFile[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
constexpr char kManufacturer[] = "Tarvix";
constexpr char kFirmwareUnknown[] = "unknown";
constexpr int kYearBase = 1900;
constexpr char kWsdlUrl[] = "https://www.onvif.org/profiles/specifications/";

std::string number(long long value) { return std::to_string(value); }

// Time goes before Date, as the schema orders them. std::tm counts years from 1900 and months from
// 0, so tm_year 125 with tm_mon 0 is written as 2025 and 1.
std::string dateTime(const std::tm& parts)
{
    return xmlElement("tt:Time", xmlElement("tt:Hour", number(parts.tm_hour)) +
                                     xmlElement("tt:Minute", number(parts.tm_min)) +
                                     xmlElement("tt:Second", number(parts.tm_sec))) +
           xmlElement("tt:Date", xmlElement("tt:Year", number(parts.tm_year + kYearBase)) +
                                     xmlElement("tt:Month", number(parts.tm_mon + 1)) +
                                     xmlElement("tt:Day", number(parts.tm_mday)));
}

// The host's real clock: the token check compares created times with it.
SoapAnswer systemDateAndTime(const OnvifCall&)
{
    const std::time_t now = std::time(nullptr);
    // gmtime_r fills this local struct; gmtime would share one static buffer between threads.
    std::tm utc {};
    gmtime_r(&now, &utc);
    // The time zone is given as UTC0, so the local time is the same as the UTC time.
    return answerEnvelope(xmlElement("tds:GetSystemDateAndTimeResponse",
        xmlElement("tds:SystemDateAndTime",
            xmlElement("tt:DateTimeType", "Manual") + xmlElement("tt:DaylightSavings", "false") +
                xmlElement("tt:TimeZone", xmlElement("tt:TZ", "UTC0")) + xmlElement("tt:UTCDateTime", dateTime(utc)) +
                xmlElement("tt:LocalDateTime", dateTime(utc)))));
}

// Built on the base URL of the call being answered. The result has already been through xmlText,
// so callers put it into the XML as it is and must not escape it again.
std::string serviceUrl(const OnvifCall& call, const Service& service) { return xmlText(call.baseUrl + service.path); }

SoapAnswer servicesList(const OnvifCall& call)
{
    // Left out, the element counts as false, and the services are listed without their
    // capabilities.
    const bool withCapabilities = childText(call.operation, kDeviceNs, "IncludeCapability").value_or("") == "true";
    std::string list;
    for (const Service& service : services()) {
        // Each service writes its own capabilities, told whether this camera streams, so
        // GetServices and the scopes rest on the same test.
        const std::string capabilities =
            withCapabilities ? xmlElement("tds:Capabilities", service.capabilities(streams(call.camera))) : "";
        // The children follow the schema's order: Namespace, XAddr, Capabilities, Version.
        list += xmlElement("tds:Service",
            xmlElement("tds:Namespace", service.ns) + xmlElement("tds:XAddr", serviceUrl(call, service)) +
                capabilities + xmlElement("tds:Version", xmlElement("tt:Major", "2") + xmlElement("tt:Minor", "0")));
    }
    return answerEnvelope(xmlElement("tds:GetServicesResponse", list));
}

// The address of the service with this namespace, or empty when services() has none.
// capabilities() uses the empty text as its test for a service the camera lacks.
std::string urlOf(const OnvifCall& call, const char* ns)
{
    for (const Service& service : services()) {
        // Made a std::string so that the characters are compared; two char pointers would compare
        // addresses.
        if (std::string(service.ns) == ns)
            return serviceUrl(call, service);
    }
    return "";
}

// Takes a call it does not use so that it fits CategoryRow::content and can stand in the table for
// categories that have only an address.
std::string xAddr(const OnvifCall&, const std::string& url) { return xmlElement("tt:XAddr", url); }

std::string mediaCategory(const OnvifCall& call, const std::string& url)
{
    // Only RTP carried over the RTSP connection is claimed, and only while streams() holds;
    // multicast and RTP_TCP are denied in either case.
    return xAddr(call, url) +
           xmlElement("tt:StreamingCapabilities", xmlElement("tt:RTPMulticast", "false") +
                                                      xmlElement("tt:RTP_TCP", "false") +
                                                      xmlElement("tt:RTP_RTSP_TCP", streams(call.camera) ? "true" : "false"));
}

std::string eventsCategory(const OnvifCall& call, const std::string& url)
{
    // Pull points are the one way of receiving events that is claimed.
    return xAddr(call, url) + xmlElement("tt:WSSubscriptionPolicySupport", "false") +
           xmlElement("tt:WSPullPointSupport", "true") +
           xmlElement("tt:WSPausableSubscriptionManagerInterfaceSupport", "false");
}

// A GetCapabilities category, in the schema's order of tt:Capabilities, and the service behind it.
struct CategoryRow {
    // Both the word a client sends in Category and, after "tt:", the name of the element in the
    // answer.
    const char* name;
    // Looked up among services() by urlOf; a row whose namespace is not there has no service
    // behind it.
    const char* ns;
    // Writes the inside of the category's element, given the service's URL already escaped.
    std::string (*content)(const OnvifCall& call, const std::string& url);
};

constexpr char kAnalyticsNs[] = "http://www.onvif.org/ver20/analytics/wsdl";
constexpr char kPtzNs[] = "http://www.onvif.org/ver20/ptz/wsdl";
constexpr char kAllCategories[] = "All";

// The answer is written by walking this table, so moving a row moves its element out of the
// schema's order.
const CategoryRow kCategories[] = {
    {"Analytics", kAnalyticsNs, xAddr},
    {"Device", kDeviceNs, xAddr},
    {"Events", kEventsNs, eventsCategory},
    {"Imaging", kImagingNs, xAddr},
    {"Media", kMediaNs, mediaCategory},
    {"PTZ", kPtzNs, xAddr},
};

// An exact, case-sensitive match; null when there is none. The pointer is into the static table,
// so capabilities() can keep it in a set and compare it with the rows later.
const CategoryRow* categoryNamed(const std::string& name)
{
    for (const CategoryRow& row : kCategories) {
        if (name == row.name)
            return &row;
    }
    return nullptr;
}

// The categories asked for (none, or "All": every one the camera has a service for), in the
// schema's order; the fault for an unknown category or one without a service.
SoapAnswer capabilities(const OnvifCall& call)
{
    // Holds rows, not names, so a category asked for twice is written once.
    std::set<const CategoryRow*> wanted;
    // Stays true while no category other than "All" has been named, which covers a request with
    // none.
    bool all = true;
    for (const TiXmlElement* child = call.operation.FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (!isElement(*child, kDeviceNs, "Category"))
            continue;
        const std::string name = textOf(*child);
        if (name == kAllCategories)
            continue;
        all = false;
        // The checks return at the first bad category, before anything is written, so a client
        // gets either a fault or the full answer to what it asked.
        const CategoryRow* row = categoryNamed(name);
        if (row == nullptr)
            return faultEnvelope(Fault::InvalidArgVal, "there is no capability category \"" + name + "\"");
        if (urlOf(call, row->ns).empty())
            return faultEnvelope(Fault::NoSuchService, "the camera has no " + name + " service");
        wanted.insert(row);
    }
    std::string list;
    // Follows the table, not the request: Media asked for before Device still comes after it.
    for (const CategoryRow& row : kCategories) {
        const std::string url = urlOf(call, row.ns);
        // When everything is wanted, a category without a service is left out silently; only one
        // asked for by name brings the fault above.
        if (!url.empty() && (all || wanted.count(&row) != 0))
            list += xmlElement(std::string("tt:") + row.name, row.content(call, url));
    }
    return answerEnvelope(xmlElement("tds:GetCapabilitiesResponse", xmlElement("tds:Capabilities", list)));
}

// Parsed again on each call, with nothing cached. The outcome of the parse is not looked at here,
// so callers get whatever it has filled in.
MachineInfo machineInfo()
{
    MachineInfo info;
    SystemInfoParser::parseMachineInfo(sensorDevicePath(kMachineInfoFile).c_str(), info);
    return info;
}

SoapAnswer deviceInformation(const OnvifCall& call)
{
    const MachineInfo info = machineInfo();
    std::string firmware;
    // A failed query and an empty version are treated alike, so the element is not left empty.
    if (!call.camera.sensor.getCameraVerInf(firmware) || firmware.empty())
        firmware = kFirmwareUnknown;
    return answerEnvelope(xmlElement("tds:GetDeviceInformationResponse",
        xmlElement("tds:Manufacturer", kManufacturer) + xmlElement("tds:Model", xmlText(info.getHardwareModel())) +
            xmlElement("tds:FirmwareVersion", xmlText(firmware)) +
            xmlElement("tds:SerialNumber", xmlText(info.getHardwareCode())) +
            xmlElement("tds:HardwareId", number(info.getDeviceType()))));
}

// A text as one segment of a scope URI: unreserved bytes kept, the others percent-encoded.
std::string uriSegment(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string segment;
    // The byte must be unsigned: isalnum is undefined for negative values other than EOF, and a
    // negative c >> 4 would index before kHex.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            segment += static_cast<char>(c);
        } else {
            // A slash is encoded as well, so the text stays one segment: "Cam 4/2" becomes
            // "Cam%204%2F2". Spaces must go too, because discovery sends scopes as a list
            // separated by spaces.
            segment += '%';
            segment += kHex[c >> 4];
            segment += kHex[c & 0xF];
        }
    }
    return segment;
}

} // namespace

// Needs both a build with streaming and a non-zero RTSP port. Capabilities and scopes ask here, so
// they agree on whether the camera streams.
bool streams(const ServedCamera& camera) { return rtsp::streamBuilt() && camera.rtspPort != 0; }

// The video_encoder type and the Profile S claim only when the camera streams.
std::vector<std::string> scopeItems(bool streams)
{
    // GetScopes and the discovery answers both take their list from here, so a scope added here is
    // also matched against Probes. The parameter hides the function streams() within this body.
    std::vector<std::string> items = {
        "onvif://www.onvif.org/hardware/" + uriSegment(machineInfo().getHardwareModel()),
        std::string("onvif://www.onvif.org/name/") + kManufacturer,
    };
    if (streams) {
        items.push_back("onvif://www.onvif.org/Profile/Streaming");
        items.push_back("onvif://www.onvif.org/type/video_encoder");
    }
    return items;
}

// Used by discovery to derive the camera's endpoint id, so another code in the machine info file
// gives the camera another identity.
std::string hardwareCode() { return machineInfo().getHardwareCode(); }

namespace {

SoapAnswer scopes(const OnvifCall& call)
{
    std::string list;
    // Each scope is marked Fixed, which tells clients that they cannot remove it.
    for (const std::string& item : scopeItems(streams(call.camera)))
        list +=
            xmlElement("tds:Scopes", xmlElement("tt:ScopeDef", "Fixed") + xmlElement("tt:ScopeItem", xmlText(item)));
    return answerEnvelope(xmlElement("tds:GetScopesResponse", list));
}

SoapAnswer serviceCapabilities(const OnvifCall&)
{
    return answerEnvelope(xmlElement("tds:GetServiceCapabilitiesResponse", kDeviceCapabilities));
}

// Where the ONVIF WSDLs are published: the camera serves none of its own.
SoapAnswer wsdlUrl(const OnvifCall&)
{
    return answerEnvelope(xmlElement("tds:GetWsdlUrlResponse", xmlElement("tds:WsdlUrl", kWsdlUrl)));
}

// A handler must be declared above this table to be listed, which is why it stands at the end, in
// a reopened unnamed namespace that is the same one as before.
const std::vector<OperationRow> kOperations = {
    {"GetSystemDateAndTime", systemDateAndTime, true},
    {"GetServices", servicesList, false},
    {"GetCapabilities", capabilities, false},
    {"GetDeviceInformation", deviceInformation, false},
    {"GetScopes", scopes, false},
    {"GetServiceCapabilities", serviceCapabilities, false},
    {"GetWsdlUrl", wsdlUrl, false},
    {"GetHostname", hostname, false},
    {"GetNetworkInterfaces", networkInterfaces, false},
    {"GetNTP", ntp, false},
    {"GetDNS", dns, false},
};

} // namespace

// The reference is to a static vector built at start-up. Another file's static initialiser must
// not call this, since the vector may not be built yet.
const std::vector<OperationRow>& deviceOperations() { return kOperations; }

} // namespace onvif
