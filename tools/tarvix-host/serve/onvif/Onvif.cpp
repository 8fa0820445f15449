// The ONVIF dispatch: service by path, operation by name, the token checked before it runs.
#include "Onvif.h"

#include <ctime>
#include <strings.h>
#include <tinyxml.h>

#include "OnvifNames.h"
#include "OnvifUsers.h"
#include "RequestChecks.h"
#include "Services.h"
#include "SoapRequest.h"
#include "SoapXml.h"
#include "TokenCheck.h"

namespace onvif {

namespace {

// Answers an ONVIF request through a row of checks in a fixed order: path, method, media type,
// body, operation, token. The first that fails makes the reply, so an operation runs only once
// those before it have passed. Failures of path, method and type are plain text with an HTTP
// status; the later ones are SOAP faults. One service table serves both the dispatch and
// services(), and one TokenCheck is shared by the requests.
constexpr char kPathStart[] = "/onvif/";
constexpr char kSoapType[] = "application/soap+xml; charset=utf-8";
constexpr char kSoapMediaType[] = "application/soap+xml";
constexpr char kPost[] = "POST";
constexpr int kWrongMethod = 405;
constexpr int kNotFound = 404;
constexpr int kWrongType = 415;

// Filled during static initialization, so the four table functions must already work before main.
// Each Service keeps a reference to its operation table, not a copy, so that table has to live as
// long as this one.
const std::vector<Service> kServices = {
    {"/onvif/device_service", kDeviceNs, deviceOperations(), [](bool) { return kDeviceCapabilities; }},
    {"/onvif/media_service", kMediaNs, mediaOperations(), mediaCapabilities},
    {"/onvif/imaging_service", kImagingNs, imagingOperations(), [](bool) { return kImagingCapabilities; }},
    {"/onvif/event_service", kEventsNs, eventsOperations(), [](bool) { return kEventsCapabilities; }},
};

// One memory of taken nonces for the whole server.
TokenCheck& tokenCheck()
{
    // Built at the first token check, and only once even when threads arrive together.
    static TokenCheck check;
    return check;
}

Reply fault(Fault kind, const std::string& reason) { return soapHttpReply(faultEnvelope(kind, reason)); }

Reply plain(int status, const std::string& text, const std::string& allow = "")
{
    return Reply {status, "text/plain; charset=utf-8", text + "\n", allow};
}

const Service* serviceAt(const std::string& path)
{
    for (const Service& service : kServices) {
        if (path == service.path)
            return &service;
    }
    return nullptr;
}

const OperationRow* operationOf(const Service& service, const TiXmlElement& operation)
{
    const std::string ns = namespaceOf(operation);
    const std::string name = localName(operation);
    for (const OperationRow& row : service.operations) {
        // Both name and namespace must match. A row without its own namespace takes the service's,
        // so the right name in a foreign namespace finds nothing.
        if (name == row.name && ns == (row.ns != nullptr ? row.ns : service.ns))
            return &row;
    }
    return nullptr;
}

// Media types compare without case; parameters (charset, action) may follow.
bool isSoapType(const std::string& contentType)
{
    // The size less one leaves out the closing zero, so 20 characters are compared and a ";
    // charset=utf-8" after them does not matter.
    return strncasecmp(contentType.c_str(), kSoapMediaType, sizeof(kSoapMediaType) - 1) == 0;
}

Reply readingFault(ReadProblem problem)
{
    switch (problem) {
    case ReadProblem::NotXml:
        return fault(Fault::WellFormed, "the body is not well-formed XML");
    case ReadProblem::NotSoap12:
        return fault(Fault::VersionMismatch, "the services speak SOAP 1.2");
    case ReadProblem::NotEnvelope:
        break;
    }
    return fault(Fault::InvalidArgs, "the body is no SOAP envelope with one operation");
}

// Nothing when the token is good; the fault otherwise.
std::optional<Reply> tokenFault(const SoapRequest& request)
{
    const std::optional<UsernameToken>& token = request.token();
    // Read from the users file for each token, so a password saved meanwhile counts from the next
    // request. A missing token and an unknown user both give no password, and check still makes
    // the verdict.
    const std::optional<std::string> password = token ? passwordOf(token->username) : std::nullopt;
    const TokenVerdict verdict = tokenCheck().check(token, password, std::time(nullptr));
    if (verdict == TokenVerdict::Accepted)
        return std::nullopt;
    return fault(Fault::NotAuthorized, verdictText(verdict));
}

} // namespace

Reply soapHttpReply(const SoapAnswer& answer)
{
    Reply reply {answer.status, kSoapType, answer.xml, ""};
    reply.later = answer.later;
    return reply;
}

const std::vector<Service>& services() { return kServices; }

// Searching backwards from position 0 can only match at the start, which makes this a prefix test.
// It also holds for paths that have no row in kServices; answerOnvif gives those 404.
bool isOnvifPath(const std::string& path) { return path.rfind(kPathStart, 0) == 0; }

Reply answerOnvif(ServedCamera& camera, const HttpRequest& request)
{
    const Service* service = serviceAt(request.path);
    if (service == nullptr)
        return plain(kNotFound, "no such ONVIF service: " + printable(request.path));
    if (request.method != kPost)
        return plain(kWrongMethod, "ONVIF services take SOAP requests by POST", kPost);
    if (!isSoapType(request.header("Content-Type")))
        return plain(kWrongType, std::string("ONVIF requests are SOAP 1.2, of type ") + kSoapMediaType);
    SoapReading reading = readSoapRequest(request.body);
    if (reading.problem)
        return readingFault(*reading.problem);
    // The operation element belongs to the document held in reading, so reading must stay alive
    // until the operation has run.
    const SoapRequest& soap = *reading.request;
    const OperationRow* row = operationOf(*service, soap.operation());
    if (row == nullptr)
        return fault(Fault::ActionNotSupported, "the service has no operation " + localName(soap.operation()));
    // The row says whether a token is needed, so the operation is looked up first. An unknown
    // operation is therefore answered as such, with or without a token.
    if (!row->withoutToken) {
        if (std::optional<Reply> refused = tokenFault(soap))
            return *refused;
    }
    Reply reply = soapHttpReply(
        row->run(OnvifCall {camera, soap.operation(), "http://" + request.header("Host"), request.param("subscription")}));
    // Taken from the row, not from the outcome: an operation that answers with a fault carries the
    // mark too.
    reply.changes = row->changes;
    return reply;
}

} // namespace onvif
