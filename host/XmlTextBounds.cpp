// The bounds a text must keep before TinyXML parses it, found by one cheap scan of the text.
#include "XmlTextBounds.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr char kCommentOpen[] = "<!--";
constexpr char kCommentClose[] = "-->";
constexpr char kCdataOpen[] = "<![CDATA[";
constexpr char kCdataClose[] = "]]>";
constexpr char kMarkupClose[] = ">";
// In UTF-8 the parser takes every byte from here on as a letter of a name.
constexpr unsigned char kFirstNameByteBeyondAscii = 127;
// The parser looks up each new attribute among those of its element before adding it, so its
// cost grows with the square of an element's attribute count (20,000 on one element take
// seconds). Settings-page elements carry fewer than ten.
constexpr int kMaxAttributesPerElement = 256;

// How the scan of one markup construct ended. The scan follows the text the way the parser
// reads it; where the two could read it differently, or the construct passes a cap, the text is
// refused.
enum class Markup { Closed, Unclosed, Ambiguous, Refused };

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool isQuote(char c) { return c == '"' || c == '\''; }

// The parser reads "<" followed by a letter or "_" as an element; anything else as other markup.
bool startsName(char c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte >= kFirstNameByteBeyondAscii || std::isalpha(byte) || c == '_';
}

// Moves p just after the first terminator.
Markup skipPast(const char*& p, const char* terminator)
{
    const char* found = std::strstr(p, terminator);
    if (!found)
        return Markup::Unclosed;
    p = found + std::strlen(terminator);
    return Markup::Closed;
}

// Moves p just after the ">" that closes the start tag at p, stepping over quoted attribute
// values. A "<" inside a quoted value is no XML, and the scan would lose the parser there. A
// tag with more attributes (each one "=" outside the quoted values) than the cap is refused.
Markup skipStartTag(const char*& p, bool& selfClosing)
{
    char quote = '\0';
    int attributes = 0;
    for (const char* c = p + 1; *c; ++c) {
        if (quote) {
            if (*c == '<')
                return Markup::Ambiguous;
            if (*c == quote)
                quote = '\0';
        } else if (isQuote(*c)) {
            quote = *c;
        } else if (*c == '=' && ++attributes > kMaxAttributesPerElement) {
            return Markup::Refused;
        } else if (*c == '>') {
            selfClosing = c[-1] == '/';
            p = c + 1;
            return Markup::Closed;
        }
    }
    return Markup::Unclosed;
}

// A declaration ends at a ">" outside its quoted values, other "<?" markup at the first ">":
// the two must be the same ">".
Markup skipDeclaration(const char*& p)
{
    char quote = '\0';
    for (const char* c = p + 1; *c; ++c) {
        if (*c == '>') {
            if (quote)
                return Markup::Ambiguous;
            p = c + 1;
            return Markup::Closed;
        }
        if (quote && *c == quote)
            quote = '\0';
        else if (!quote && isQuote(*c))
            quote = *c;
    }
    return Markup::Unclosed;
}

// Moves p past the markup construct at p ("<...") and updates depth by it: a start tag opens a
// level, an end tag closes one; comments, CDATA sections, declarations and other markup leave it.
Markup skipMarkup(const char*& p, int& depth)
{
    if (startsWith(p, kCommentOpen))
        return skipPast(p, kCommentClose);
    if (startsWith(p, kCdataOpen))
        return skipPast(p, kCdataClose);
    if (p[1] == '?')
        return skipDeclaration(p);
    if (p[1] == '/') {
        // Outside every element the parser takes an end tag for other markup.
        depth = std::max(0, depth - 1);
        return skipPast(p, kMarkupClose);
    }
    if (!startsName(p[1]))
        return skipPast(p, kMarkupClose);
    bool selfClosing = false;
    const Markup result = skipStartTag(p, selfClosing);
    if (result == Markup::Closed && !selfClosing)
        ++depth;
    return result;
}

} // namespace

bool isXmlTextWithinBounds(const char* text, int maxDepth)
{
    int depth = 0;
    for (const char* p = std::strchr(text, '<'); p; p = std::strchr(p, '<')) {
        const Markup result = skipMarkup(p, depth);
        if (result == Markup::Ambiguous || result == Markup::Refused || depth > maxDepth)
            return false;
        if (result == Markup::Unclosed)
            return true;
    }
    return true;
}
