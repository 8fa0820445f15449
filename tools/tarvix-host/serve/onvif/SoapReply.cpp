// SOAP 1.2 replies, with the namespace prefixes every answer may use declared on the envelope.
#include "SoapReply.h"

#include <tinyxml.h>

#include "OnvifNames.h"

namespace onvif {

namespace {

// Builds the SOAP text of answers and faults. A fault is looked up in one table, which gives its
// codes, and the code in turn decides the HTTP status. Answers and faults alike go through
// envelope(), which puts the same head and tail around the body, so the prefixes used in bodies
// and fault codes have to be declared in that head or by the body itself.
constexpr int kOk = 200;
constexpr int kSenderStatus = 400;
constexpr int kReceiverStatus = 500;
// "<", ">", "</" and ">" around an element's content.
constexpr size_t kElementMarkBytes = 5;

// One fault's codes from the outermost to the innermost. A subsubcode needs a subcode, because
// subcodes() stops at an empty subcode.
struct FaultRow {
    Fault fault;
    const char* code;
    const char* subcode; // "" for none
    const char* subsubcode; // "" for none
};

// Rows are found by their fault, not by position, so their order is free except for the first,
// which rowOf falls back on. A new Fault needs a row here, or it would go out as WellFormed.
const FaultRow kFaults[] = {
    {Fault::WellFormed, "env:Sender", "ter:WellFormed", ""},
    {Fault::VersionMismatch, "env:VersionMismatch", "", ""},
    {Fault::InvalidArgs, "env:Sender", "ter:InvalidArgs", ""},
    {Fault::InvalidArgVal, "env:Sender", "ter:InvalidArgVal", ""},
    {Fault::SettingsInvalid, "env:Sender", "ter:InvalidArgVal", "ter:SettingsInvalid"},
    {Fault::NoSource, "env:Sender", "ter:InvalidArgVal", "ter:NoSource"},
    {Fault::NoProfile, "env:Sender", "ter:InvalidArgVal", "ter:NoProfile"},
    {Fault::NoImagingPreset, "env:Sender", "ter:InvalidArgVal", "ter:NoImagingPreset"},
    {Fault::ActionNotSupported, "env:Receiver", "ter:ActionNotSupported", ""},
    {Fault::NotAuthorized, "env:Sender", "ter:NotAuthorized", ""},
    {Fault::ActionFailed, "env:Receiver", "ter:Action", ""},
    {Fault::NoSuchService, "env:Receiver", "ter:ActionNotSupported", "ter:NoSuchService"},
    {Fault::NoConfig, "env:Sender", "ter:InvalidArgVal", "ter:NoConfig"},
    {Fault::InvalidStreamSetup, "env:Sender", "ter:InvalidArgVal", "ter:InvalidStreamSetup"},
    {Fault::TopicExpressionDialectUnknown, "env:Sender", "ter:InvalidArgVal", "wsnt:TopicExpressionDialectUnknownFault"},
    {Fault::InvalidTopicExpression, "env:Sender", "ter:InvalidArgVal", "wsnt:InvalidTopicExpressionFault"},
    {Fault::TopicNotSupported, "env:Sender", "ter:InvalidArgVal", "wsnt:TopicNotSupportedFault"},
    {Fault::InvalidFilter, "env:Sender", "ter:InvalidArgVal", "wsnt:InvalidFilterFault"},
};

const FaultRow& rowOf(Fault fault)
{
    for (const FaultRow& row : kFaults) {
        if (row.fault == fault)
            return row;
    }
    return kFaults[0]; // every Fault has a row
}

// The envelope's text before and after the body: the same for every answer.
const std::string& envelopeHead()
{
    // Joined once, at the first reply, and then reused. The events prefix tev is not among these,
    // which is why kEventsCapabilities declares it on its own element.
    static const std::string head = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
                                    "<env:Envelope xmlns:env=\"" + kSoapEnvelope + "\" xmlns:ter=\"" + kErrorNs +
                                    "\" xmlns:tt=\"" + kSchemaNs + "\" xmlns:tds=\"" + kDeviceNs +
                                    "\" xmlns:trt=\"" + kMediaNs + "\" xmlns:timg=\"" + kImagingNs +
                                    "\" xmlns:wsnt=\"" + kNotificationNs + "\"><env:Body>";
    return head;
}

constexpr std::string_view kEnvelopeTail = "</env:Body></env:Envelope>\n";

std::string envelope(std::string_view body)
{
    std::string xml;
    // The three sizes add up to the exact length, so the appends below need no further allocation.
    xml.reserve(envelopeHead().size() + body.size() + kEnvelopeTail.size());
    return xml.append(envelopeHead()).append(body).append(kEnvelopeTail);
}

// The nested Subcode elements of a fault code, innermost last.
std::string subcodes(const FaultRow& row)
{
    if (*row.subcode == '\0')
        return "";
    // The inner Subcode sits inside the outer one, after its Value. NoSource gives
    // ter:InvalidArgVal with ter:NoSource within it; InvalidArgVal has an empty subsubcode and
    // gives the outer one alone.
    const std::string inner = *row.subsubcode == '\0' ? ""
                                                      : std::string("<env:Subcode><env:Value>") + row.subsubcode +
                                                            "</env:Value></env:Subcode>";
    return std::string("<env:Subcode><env:Value>") + row.subcode + "</env:Value>" + inner + "</env:Subcode>";
}

} // namespace

// The body goes in as it is, so callers must have escaped any plain text in it with xmlText.
SoapAnswer answerEnvelope(std::string_view body) { return SoapAnswer {kOk, envelope(body)}; }

SoapAnswer faultEnvelope(Fault fault, const std::string& reason, const std::string& detail)
{
    const FaultRow& row = rowOf(fault);
    const std::string code = std::string(row.code);
    // Only env:Receiver gives 500, so env:VersionMismatch is sent with 400 like the sender's
    // faults. The code is a std::string here so that == compares the text and not two pointers.
    const int status = code == "env:Receiver" ? kReceiverStatus : kSenderStatus;
    // The reason is escaped, as it may repeat text from the request, such as an unknown
    // operation's name. The detail is already XML and must not be escaped again; when empty, its
    // element is left out.
    return SoapAnswer {status, envelope("<env:Fault><env:Code><env:Value>" + code + "</env:Value>" + subcodes(row) +
                                        "</env:Code><env:Reason><env:Text xml:lang=\"en\">" + xmlText(reason) +
                                        "</env:Text></env:Reason>" +
                                        (detail.empty() ? "" : xmlElement("env:Detail", detail)) + "</env:Fault>")};
}

std::string xmlElement(std::string_view name, std::string_view content)
{
    std::string xml;
    // The name stands in both tags. For "env:Detail" around 4 bytes this is 2 * 10 + 4 + 5 = 29,
    // the exact length.
    xml.reserve(2 * name.size() + content.size() + kElementMarkBytes);
    return xml.append("<").append(name).append(">").append(content).append("</").append(name).append(">");
}

std::string xmlText(const std::string& text)
{
    std::string escaped;
    // TinyXML replaces the ampersand, the angle brackets and both kinds of quote with entities, so
    // the result fits in attribute values as well as in content.
    TiXmlBase::EncodeString(text, &escaped);
    return escaped;
}

} // namespace onvif
