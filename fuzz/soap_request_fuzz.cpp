// Fuzz target: the SOAP request reader of the ONVIF services, and the token check on what it reads.
// scripts/fuzz.sh runs it (as every target) on a 2 MiB stack, a board's.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>
#include <tinyxml.h>

#include "FuzzSupport.h"
#include "OnvifNames.h"
#include "SoapRequest.h"
#include "SoapXml.h"
#include "TokenCheck.h"
#include "XsdDateTime.h"

namespace {

// Base64 of a 20-byte SHA-1 digest.
constexpr size_t kDigestText = 28;
// The reader's bound of the element nesting.
constexpr size_t kMaxNesting = 32;
constexpr char kPassword[] = "fuzz";

void checkToken(const onvif::UsernameToken& token)
{
    const std::optional<std::string> digest = onvif::passwordDigest(token.nonce, token.created, kPassword);
    fuzz::require(!digest || digest->size() == kDigestText, "a digest is 28 Base64 characters");
    if (const std::optional<std::time_t> created = onvif::parseUtcTime(token.created))
        fuzz::require(*created >= 0, "a created time lies after 1970");
    // Any year from 0001 on, at any zone offset: never beyond the years' own seconds and a day.
    constexpr std::time_t kYear0001 = -62135596800;
    constexpr std::time_t kYear10000 = 253402300800;
    constexpr std::time_t kDay = 86400;
    if (const std::optional<std::time_t> instant = onvif::readXsdDateTime(token.created))
        fuzz::require(*instant >= kYear0001 - kDay && *instant <= kYear10000 + kDay, "an instant of years 1 to 9999");
    if (const std::optional<std::time_t> duration = onvif::readXsdDuration(token.created))
        fuzz::require(*duration >= 0, "a duration is not negative");
    // One check object for the whole run: its nonce memory is bounded whatever comes.
    static onvif::TokenCheck check;
    check.check(token, std::string(kPassword), std::time(nullptr));
}

// The depth of the deepest element under the document, walked without recursion.
size_t depthOf(const TiXmlNode& document)
{
    size_t deepest = 0;
    std::vector<std::pair<const TiXmlElement*, size_t>> open;
    for (const TiXmlElement* e = document.FirstChildElement(); e; e = e->NextSiblingElement())
        open.emplace_back(e, 1);
    while (!open.empty()) {
        const auto [element, depth] = open.back();
        open.pop_back();
        deepest = std::max(deepest, depth);
        for (const TiXmlElement* e = element->FirstChildElement(); e; e = e->NextSiblingElement())
            open.emplace_back(e, depth + 1);
    }
    return deepest;
}

} // namespace

// Input: the HTTP body of a request.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    const onvif::SoapReading reading = onvif::readSoapRequest(body);
    fuzz::require(reading.request.has_value() != reading.problem.has_value(), "a request or a problem, never both");
    if (!reading.request)
        return 0;
    const TiXmlNode* parent = reading.request->operation().Parent();
    const TiXmlDocument* document = reading.request->operation().GetDocument();
    fuzz::require(
        document != nullptr && depthOf(*document) <= kMaxNesting, "an accepted request nests at most 32 deep");
    fuzz::require(parent != nullptr && parent->ToElement() != nullptr &&
                      onvif::isElement(*parent->ToElement(), onvif::kSoapEnvelope, "Body"),
        "the operation is the SOAP Body's element");
    if (reading.request->token())
        checkToken(*reading.request->token());
    return 0;
}
