// Namespace-aware reading of TinyXML elements.
#include "SoapXml.h"

#include <string_view>
#include <tinyxml.h>

namespace onvif {

namespace {

// Resolves the "prefix:name" names TinyXML keeps into namespace and local name, so lookups do not
// depend on the prefixes a client picked. The file-local views split an element's name, and
// namespaceAt walks up the ancestors for the declaration of a prefix. Element matching, child
// lookup and the text readers build on those two steps. The exported functions copy into
// std::string, so their texts outlive the document.
constexpr char kXmlBlanks[] = " \t\r\n";
constexpr std::string_view kXmlns = "xmlns";

// Views into the element's own name: a lookup by name copies nothing.
std::string_view prefixView(const TiXmlElement& element)
{
    const std::string_view name = element.ValueStr();
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

std::string_view localView(const TiXmlElement& element)
{
    const std::string_view name = element.ValueStr();
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Whether the attribute name declares the prefix: "xmlns" for none, "xmlns:PREFIX" otherwise.
bool declares(std::string_view name, std::string_view prefix)
{
    if (name.substr(0, kXmlns.size()) != kXmlns)
        return false;
    // Both forms compare the whole length, so "xmlnsfoo" declares nothing; for prefix "s" the name
    // must be the 7 characters of "xmlns:s".
    if (prefix.empty())
        return name.size() == kXmlns.size();
    return name.size() == kXmlns.size() + 1 + prefix.size() && name[kXmlns.size()] == ':' &&
           name.substr(kXmlns.size() + 1) == prefix;
}

// The namespace the prefix stands for at the element, viewing the attribute's value in the
// document; "" when undeclared.
std::string_view namespaceAt(const TiXmlElement& at, std::string_view prefix)
{
    // The walk starts at the element itself, so the nearest declaration wins over one further out.
    // It ends at the document node, which is no element.
    for (const TiXmlNode* node = &at; node != nullptr; node = node->Parent()) {
        const TiXmlElement* scope = node->ToElement();
        if (scope == nullptr)
            break;
        for (const TiXmlAttribute* attribute = scope->FirstAttribute(); attribute != nullptr;
             attribute = attribute->Next()) {
            if (declares(attribute->NameTStr(), prefix))
                return attribute->ValueStr();
        }
    }
    return std::string_view();
}

} // namespace

std::string localName(const TiXmlElement& element) { return std::string(localView(element)); }

std::string namespaceOf(const TiXmlElement& element) { return std::string(namespaceAt(element, prefixView(element))); }

std::string prefixNamespace(const TiXmlElement& at, const std::string& prefix)
{
    return std::string(namespaceAt(at, prefix));
}

bool isElement(const TiXmlElement& element, const char* ns, const char* local)
{
    // The local name is compared first, which spares the ancestor walk for elements that cannot
    // match.
    return localView(element) == local && namespaceAt(element, prefixView(element)) == ns;
}

const TiXmlElement* childElement(const TiXmlElement& parent, const char* ns, const char* local)
{
    for (const TiXmlElement* child = parent.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (isElement(*child, ns, local))
            return child;
    }
    return nullptr;
}

std::string textOf(const TiXmlElement& element)
{
    // GetText gives null when the element's first child is not text, so that case reads as "".
    const char* text = element.GetText();
    if (text == nullptr)
        return "";
    const std::string whole = text;
    const size_t first = whole.find_first_not_of(kXmlBlanks);
    if (first == std::string::npos)
        return "";
    return whole.substr(first, whole.find_last_not_of(kXmlBlanks) - first + 1);
}

// Keeps an absent child (nothing) apart from a child that is present but empty ("").
std::optional<std::string> childText(const TiXmlElement& parent, const char* ns, const char* local)
{
    const TiXmlElement* child = childElement(parent, ns, local);
    if (child == nullptr)
        return std::nullopt;
    return textOf(*child);
}

} // namespace onvif
