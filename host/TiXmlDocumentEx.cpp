// The two document operations the system needs beyond TinyXML: parse from memory, print to text.
#include "TiXmlDocumentEx.h"

#include <cstring>

namespace {

// TinyXML parses, prints and destroys element trees recursively, so a text nested deeper than
// this is refused before parsing: far above any settings page, far below the stack's limit.
constexpr int kMaxElementDepth = 256;

constexpr char kCommentOpen[] = "<!--";
constexpr char kCommentClose[] = "-->";
constexpr char kCdataOpen[] = "<![CDATA[";
constexpr char kCdataClose[] = "]]>";
constexpr char kMarkupClose[] = ">";

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Just after the first terminator at or after text; null when there is none.
const char* skipPast(const char* text, const char* terminator)
{
    const char* found = std::strstr(text, terminator);
    return found ? found + std::strlen(terminator) : nullptr;
}

// Just after the ">" that closes the start tag at tag ("<name ..."), stepping over quoted
// attribute values; null when the tag is not closed. selfClosing tells "<name .../>".
const char* skipStartTag(const char* tag, bool& selfClosing)
{
    char quote = '\0';
    for (const char* p = tag + 1; *p; ++p) {
        if (quote) {
            if (*p == quote)
                quote = '\0';
        } else if (*p == '"' || *p == '\'') {
            quote = *p;
        } else if (*p == '>') {
            selfClosing = p[-1] == '/';
            return p + 1;
        }
    }
    return nullptr;
}

// Just after the markup construct at p ("<..."), with depth updated by it: a start tag opens a
// level, an end tag closes one; comments, CDATA sections and declarations leave it. Null when
// the construct is not closed.
const char* skipMarkup(const char* p, int& depth)
{
    if (startsWith(p, kCommentOpen))
        return skipPast(p, kCommentClose);
    if (startsWith(p, kCdataOpen))
        return skipPast(p, kCdataClose);
    if (p[1] == '?' || p[1] == '!')
        return skipPast(p, kMarkupClose);
    if (p[1] == '/') {
        --depth;
        return skipPast(p, kMarkupClose);
    }
    bool selfClosing = false;
    const char* next = skipStartTag(p, selfClosing);
    if (next && !selfClosing)
        ++depth;
    return next;
}

// Whether the elements of text nest deeper than kMaxElementDepth. An unclosed construct ends
// the scan: the parser reports that text itself.
bool nestsTooDeep(const char* text)
{
    int depth = 0;
    for (const char* p = std::strchr(text, '<'); p; p = std::strchr(p, '<')) {
        p = skipMarkup(p, depth);
        if (!p)
            return false;
        if (depth > kMaxElementDepth)
            return true;
    }
    return false;
}

} // namespace

bool TiXmlDocumentEx::LoadMem(const char* text, TiXmlEncoding encoding)
{
    Clear();
    if (!text || nestsTooDeep(text))
        return false;
    Parse(text, nullptr, encoding);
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
