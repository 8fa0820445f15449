// The ONVIF device service: the clock, the services and capabilities, the device and its scopes.
#include <cctype>
#include <ctime>
#include <tinyxml.h>

#include "MachineInfo.h"
#include "OnvifNames.h"
#include "Services.h"
#include "SoapXml.h"
#include "sensor.h"

namespace onvif {

namespace {

// Answers the five requests of the ONVIF device service by building XML text. Each handler takes
// an OnvifCall, nests xmlElement strings from the inside out and hands the result to
// answerEnvelope. servicesList and capabilities draw their addresses from services() and the
// call's base URL, deviceInformation asks the camera's sensor and the machine file, and scopes
// reads the machine file too. The handlers share no state that changes; they are reached through
// the table that deviceOperations returns.
constexpr char kMachineInfoFile[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
constexpr char kManufacturer[] = "Tarvix";
constexpr char kFirmwareUnknown[] = "unknown";
constexpr int kYearBase = 1900;

std::string number(long long value) { return std::to_string(value); }

// std::tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 come out as 2024
// and 1. Time goes before Date because the ONVIF schema fixes that order.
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
    // The clock is read once and formatted twice: the zone is given as UTC0, so local time and UTC
    // must agree to the second. gmtime_r fills this call's own buffer, where gmtime would share
    // one between threads.
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    return answerEnvelope(xmlElement("tds:GetSystemDateAndTimeResponse",
        xmlElement("tds:SystemDateAndTime",
            xmlElement("tt:DateTimeType", "Manual") + xmlElement("tt:DaylightSavings", "false") +
                xmlElement("tt:TimeZone", xmlElement("tt:TZ", "UTC0")) + xmlElement("tt:UTCDateTime", dateTime(utc)) +
                xmlElement("tt:LocalDateTime", dateTime(utc)))));
}

std::string serviceUrl(const OnvifCall& call, const Service& service) { return xmlText(call.baseUrl + service.path); }

// The capabilities of a service, as GetServices gives them when asked.
std::string capabilitiesOf(const Service& service)
{
    const std::string ns = service.ns;
    if (ns == kDeviceNs)
        return "<tds:Capabilities><tds:Network/><tds:Security UsernameToken=\"true\" HttpDigest=\"false\"/>"
               "<tds:System/></tds:Capabilities>";
    if (ns == kMediaNs)
        return "<trt:Capabilities><trt:ProfileCapabilities MaximumNumberOfProfiles=\"1\"/>"
               "<trt:StreamingCapabilities/></trt:Capabilities>";
    // Any namespace besides the device and media ones ends here, so a further kind of service
    // needs its own branch above.
    return kImagingCapabilities;
}

SoapAnswer servicesList(const OnvifCall& call)
{
    // Only the exact text "true" asks for capabilities; a missing element counts as empty text and
    // leaves them out.
    const bool withCapabilities = childText(call.operation, kDeviceNs, "IncludeCapability").value_or("") == "true";
    std::string list;
    for (const Service& service : services()) {
        const std::string capabilities =
            withCapabilities ? xmlElement("tds:Capabilities", capabilitiesOf(service)) : "";
        list += xmlElement("tds:Service",
            xmlElement("tds:Namespace", service.ns) + xmlElement("tds:XAddr", serviceUrl(call, service)) +
                capabilities + xmlElement("tds:Version", xmlElement("tt:Major", "2") + xmlElement("tt:Minor", "0")));
    }
    return answerEnvelope(xmlElement("tds:GetServicesResponse", list));
}

std::string urlOf(const OnvifCall& call, const char* ns)
{
    for (const Service& service : services()) {
        // ns is a plain pointer; the std::string makes == compare the characters and not the
        // addresses.
        if (std::string(service.ns) == ns)
            return serviceUrl(call, service);
    }
    // With no such service the caller still writes its XAddr element, but an empty one.
    return "";
}

// Every category the camera has, whichever the client asks for.
SoapAnswer capabilities(const OnvifCall& call)
{
    const std::string noStreaming = xmlElement("tt:RTPMulticast", "false") + xmlElement("tt:RTP_TCP", "false") +
                                    xmlElement("tt:RTP_RTSP_TCP", "false");
    return answerEnvelope(xmlElement("tds:GetCapabilitiesResponse",
        xmlElement(
            "tds:Capabilities", xmlElement("tt:Device", xmlElement("tt:XAddr", urlOf(call, kDeviceNs))) +
                                    xmlElement("tt:Imaging", xmlElement("tt:XAddr", urlOf(call, kImagingNs))) +
                                    xmlElement("tt:Media", xmlElement("tt:XAddr", urlOf(call, kMediaNs)) +
                                                               xmlElement("tt:StreamingCapabilities", noStreaming)))));
}

MachineInfo machineInfo()
{
    // Parsed anew for each caller; no copy is kept here between requests.
    MachineInfo info;
    SystemInfoParser::parseMachineInfo(sensorDevicePath(kMachineInfoFile).c_str(), info);
    return info;
}

SoapAnswer deviceInformation(const OnvifCall& call)
{
    const MachineInfo info = machineInfo();
    std::string firmware;
    // A failed query and an empty version are treated alike, so the client gets "unknown" and not
    // an empty element.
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
    // The byte must be unsigned: std::isalnum is undefined for negative values other than EOF, and
    // c >> 4 has to stay within 0 to 15 to index kHex. A space (0x20) becomes "%20".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            segment += static_cast<char>(c);
        } else {
            segment += '%';
            segment += kHex[c >> 4];
            segment += kHex[c & 0xF];
        }
    }
    return segment;
}

SoapAnswer scopes(const OnvifCall&)
{
    // The model comes from a file and may hold any byte, so it is encoded; kManufacturer is plain
    // letters and goes in as it is.
    const std::string items[] = {
        "onvif://www.onvif.org/type/video_encoder",
        "onvif://www.onvif.org/Profile/Streaming",
        "onvif://www.onvif.org/hardware/" + uriSegment(machineInfo().getHardwareModel()),
        std::string("onvif://www.onvif.org/name/") + kManufacturer,
    };
    std::string list;
    for (const std::string& item : items)
        list +=
            xmlElement("tds:Scopes", xmlElement("tt:ScopeDef", "Fixed") + xmlElement("tt:ScopeItem", xmlText(item)));
    return answerEnvelope(xmlElement("tds:GetScopesResponse", list));
}

// Each row ties an operation's name to its handler; the flag is true for the clock alone.
const std::vector<OperationRow> kOperations = {
    {"GetSystemDateAndTime", systemDateAndTime, true},
    {"GetServices", servicesList, false},
    {"GetCapabilities", capabilities, false},
    {"GetDeviceInformation", deviceInformation, false},
    {"GetScopes", scopes, false},
};

} // namespace

// The table is filled during static initialization, so another file's static initializer must not
// rely on it. Afterwards the reference holds until the program ends.
const std::vector<OperationRow>& deviceOperations() { return kOperations; }

} // namespace onvif
