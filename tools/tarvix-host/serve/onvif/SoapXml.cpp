// Namespace-aware reading of TinyXML elements.
#include "SoapXml.h"

#include <tinyxml.h>

namespace onvif {

namespace {

constexpr char kXmlBlanks[] = " \t\r\n";

std::string prefixOf(const std::string& name)
{
    const size_t colon = name.find(':');
    return colon == std::string::npos ? std::string() : name.substr(0, colon);
}

} // namespace

std::string localName(const TiXmlElement& element)
{
    const std::string name = element.ValueStr();
    const size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string prefixNamespace(const TiXmlElement& at, const std::string& prefix)
{
    const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    for (const TiXmlNode* node = &at; node != nullptr; node = node->Parent()) {
        const TiXmlElement* scope = node->ToElement();
        if (scope == nullptr)
            break;
        if (const char* uri = scope->Attribute(declaration.c_str()))
            return uri;
    }
    return "";
}

std::string namespaceOf(const TiXmlElement& element) { return prefixNamespace(element, prefixOf(element.ValueStr())); }

bool isElement(const TiXmlElement& element, const char* ns, const char* local)
{
    return localName(element) == local && namespaceOf(element) == ns;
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
    const char* text = element.GetText();
    if (text == nullptr)
        return "";
    const std::string whole = text;
    const size_t first = whole.find_first_not_of(kXmlBlanks);
    if (first == std::string::npos)
        return "";
    return whole.substr(first, whole.find_last_not_of(kXmlBlanks) - first + 1);
}

std::optional<std::string> childText(const TiXmlElement& parent, const char* ns, const char* local)
{
    const TiXmlElement* child = childElement(parent, ns, local);
    if (child == nullptr)
        return std::nullopt;
    return textOf(*child);
}

} // namespace onvif
