// The SOAP 1.2 request reader, on TinyXML.
#include "SoapRequest.h"

#include <tinyxml.h>

#include "OnvifNames.h"
#include "SoapXml.h"
#include "XmlTextBounds.h"

namespace onvif {

namespace {

// TinyXML parses nested elements recursively; a request never nests deeper than a dozen levels,
// so a body nested deeper is refused before it can exhaust the stack. The count follows the
// real element structure (comments, CDATA sections and quoted values step over), so what those
// hide is counted, whatever the thread's stack.
constexpr int kMaxNesting = 32;

// The length of the UTF-8 sequence a lead byte starts; 0 for a byte no sequence starts with.
size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xC2) // a continuation byte, or an overlong two-byte lead
        return 0;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return lead < 0xF5 ? 4 : 0;
}

// Whether every multi-byte sequence is whole (lead byte, then its continuation bytes). TinyXML
// steps over a sequence by its lead byte alone, so a sequence cut by the end of the body would
// make it read past the body.
bool isWholeUtf8(const std::string& body)
{
    constexpr unsigned char kContinuationMask = 0xC0;
    constexpr unsigned char kContinuation = 0x80;
    for (size_t i = 0; i < body.size();) {
        const size_t length = sequenceLength(static_cast<unsigned char>(body[i]));
        if (length == 0 || i + length > body.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(body[i + k]) & kContinuationMask) != kContinuation)
                return false;
        }
        i += length;
    }
    return true;
}

std::optional<UsernameToken> usernameToken(const TiXmlElement& envelope)
{
    const TiXmlElement* header = childElement(envelope, kSoapEnvelope, "Header");
    const TiXmlElement* security = header ? childElement(*header, kSecurity, "Security") : nullptr;
    const TiXmlElement* token = security ? childElement(*security, kSecurity, "UsernameToken") : nullptr;
    if (token == nullptr)
        return std::nullopt;
    UsernameToken read;
    read.username = childText(*token, kSecurity, "Username").value_or("");
    if (const TiXmlElement* password = childElement(*token, kSecurity, "Password")) {
        read.password = textOf(*password);
        const char* type = password->Attribute("Type");
        read.passwordType = type ? type : "";
    }
    read.nonce = childText(*token, kSecurity, "Nonce").value_or("");
    read.created = childText(*token, kUtility, "Created").value_or("");
    return read;
}

SoapReading refused(ReadProblem problem) { return SoapReading {std::nullopt, problem}; }

} // namespace

SoapRequest::SoapRequest(
    std::unique_ptr<TiXmlDocument> document, const TiXmlElement& operation, std::optional<UsernameToken> token)
    : m_pDocument(std::move(document)),
      m_pOperation(&operation),
      m_token(std::move(token))
{
}

SoapRequest::SoapRequest(SoapRequest&&) noexcept = default;
SoapRequest& SoapRequest::operator=(SoapRequest&&) noexcept = default;
SoapRequest::~SoapRequest() = default;

SoapReading readSoapRequest(const std::string& body)
{
    // TinyXML reads up to the first zero byte; whatever follows must not pass unread.
    if (body.find('\0') != std::string::npos || !isWholeUtf8(body) || !isXmlTextWithinBounds(body.c_str(), kMaxNesting))
        return refused(ReadProblem::NotXml);
    auto document = std::make_unique<TiXmlDocument>();
    // No row and column of each node: nothing reads them, and counting them costs the parse a tenth.
    document->SetTabSize(0);
    document->Parse(body.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* envelope = document->RootElement();
    if (document->Error() || envelope == nullptr)
        return refused(ReadProblem::NotXml);
    if (localName(*envelope) == "Envelope" && namespaceOf(*envelope) == kSoap11Envelope)
        return refused(ReadProblem::NotSoap12);
    if (!isElement(*envelope, kSoapEnvelope, "Envelope"))
        return refused(ReadProblem::NotEnvelope);
    const TiXmlElement* soapBody = childElement(*envelope, kSoapEnvelope, "Body");
    const TiXmlElement* operation = soapBody ? soapBody->FirstChildElement() : nullptr;
    if (operation == nullptr || operation->NextSiblingElement() != nullptr)
        return refused(ReadProblem::NotEnvelope);
    std::optional<UsernameToken> token = usernameToken(*envelope);
    return SoapReading {SoapRequest(std::move(document), *operation, std::move(token)), std::nullopt};
}

} // namespace onvif
