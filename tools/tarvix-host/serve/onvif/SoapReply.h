// SOAP 1.2 replies: the envelope around an answer, and the ONVIF faults.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class DeferredReply;

namespace onvif {

enum class Fault {
    WellFormed, // the body is not XML
    VersionMismatch, // a SOAP 1.1 envelope
    InvalidArgs, // no SOAP envelope with one operation, or an argument missing
    InvalidArgVal, // an argument that is not of its type
    SettingsInvalid, // imaging settings out of range or not offered
    NoSource, // no such video source
    NoProfile, // no such media profile
    NoImagingPreset, // no such imaging preset
    ActionNotSupported, // an operation the service does not have
    NotAuthorized, // no valid UsernameToken
    ActionFailed, // the controller refused (nothing applied)
    NoSuchService, // a capability category the camera has no service for
    NoConfig, // no such media configuration
    InvalidStreamSetup, // a stream type or transport the camera does not stream
    // The events' filters, with the notification fault of the same name as the detail.
    TopicExpressionDialectUnknown,
    InvalidTopicExpression,
    TopicNotSupported,
    InvalidFilter,
};

struct SoapAnswer {
    int status; // the HTTP status: 200, 400 for the sender's faults, 500 for the receiver's
    std::string xml;
    std::shared_ptr<DeferredReply> later = {}; // set: the answer waits for an event (status and xml unused)
};

// The operation's answer elements (prefixed as below) in an envelope.
SoapAnswer answerEnvelope(std::string_view body);
// The fault's envelope; the reason is plain text, escaped here; detail, XML, the fault's Detail
// (none when empty).
SoapAnswer faultEnvelope(Fault fault, const std::string& reason, const std::string& detail = "");

// "<name>content</name>": name with its prefix, content already XML.
std::string xmlElement(std::string_view name, std::string_view content);

// Text escaped for XML content and attribute values.
std::string xmlText(const std::string& text);

} // namespace onvif
