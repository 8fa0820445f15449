// Namespace-aware reading of TinyXML elements: TinyXML keeps "prefix:name" as the element's name,
// so the prefix is resolved against the xmlns attributes of the element and its ancestors.
#pragma once

#include <optional>
#include <string>

class TiXmlElement;

namespace onvif {

// The name after the prefix.
std::string localName(const TiXmlElement& element);
// The namespace the element's prefix (or the default namespace) stands for; "" when undeclared.
std::string namespaceOf(const TiXmlElement& element);
// The namespace a QName's prefix ("" for the default namespace) stands for at the element; ""
// when undeclared.
std::string prefixNamespace(const TiXmlElement& at, const std::string& prefix);
bool isElement(const TiXmlElement& element, const char* ns, const char* local);

// The first child element with that namespace and local name; null when there is none.
const TiXmlElement* childElement(const TiXmlElement& parent, const char* ns, const char* local);
// The element's text, trimmed of XML blanks; "" when it has none.
std::string textOf(const TiXmlElement& element);
// The text of the child; nothing when there is no such child.
std::optional<std::string> childText(const TiXmlElement& parent, const char* ns, const char* local);

} // namespace onvif
