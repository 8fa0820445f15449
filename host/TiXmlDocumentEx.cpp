// The two document operations the system needs beyond TinyXML: parse from memory, print to text.
#include "TiXmlDocumentEx.h"

#include <cstddef>
#include <string>

#include "XmlTextBounds.h"

namespace {

constexpr size_t kLongestUtf8Sequence = 4;

} // namespace

bool TiXmlDocumentEx::LoadMem(const char* text, TiXmlEncoding encoding)
{
    Clear();
    if (!text || !isXmlTextWithinBounds(text))
        return false;
    // The parser steps over a UTF-8 sequence by the length its first byte announces, even past
    // the terminator; spare terminators keep a sequence cut by the end inside the copy.
    std::string padded(text);
    padded.append(kLongestUtf8Sequence, '\0');
    Parse(padded.c_str(), nullptr, encoding);
    // The parser keeps what it read before an error; a text that does not parse gives nothing.
    if (Error())
        Clear();
    return !Error();
}

void TiXmlDocumentEx::getXmlString(std::string& out) const
{
    TiXmlPrinter printer;
    Accept(&printer);
    out = printer.Str();
}
