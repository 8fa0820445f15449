// The SOAP 1.2 request reader: an envelope from an HTTP body, its operation and its security token.
#pragma once

#include <memory>
#include <optional>
#include <string>

class TiXmlDocument;
class TiXmlElement;

namespace onvif {

// A WS-Security UsernameToken as the request brings it; every text as written (the nonce in Base64).
struct UsernameToken {
    std::string username;
    std::string password;
    std::string passwordType;
    std::string nonce;
    std::string created;
};

enum class ReadProblem {
    NotXml, // not well-formed, nested too deep, or not one element
    NotSoap12, // a SOAP 1.1 envelope
    NotEnvelope, // no SOAP 1.2 Envelope with a Body holding one operation
};

struct SoapReading;

class SoapRequest {
public:
    SoapRequest(SoapRequest&&) noexcept;
    SoapRequest& operator=(SoapRequest&&) noexcept;
    ~SoapRequest();

    // The first element of the Body.
    const TiXmlElement& operation() const { return *m_pOperation; }
    // The header's UsernameToken; nothing when the request has none.
    const std::optional<UsernameToken>& token() const { return m_token; }

private:
    friend SoapReading readSoapRequest(const std::string& body);
    SoapRequest(
        std::unique_ptr<TiXmlDocument> document, const TiXmlElement& operation, std::optional<UsernameToken> token);

    std::unique_ptr<TiXmlDocument> m_pDocument;
    const TiXmlElement* m_pOperation;
    std::optional<UsernameToken> m_token;
};

struct SoapReading {
    std::optional<SoapRequest> request; // set when problem is not
    std::optional<ReadProblem> problem;
};

// Reads an HTTP body (already within the server's body limit) as a SOAP 1.2 request.
SoapReading readSoapRequest(const std::string& body);

} // namespace onvif
