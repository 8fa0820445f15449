// The bounds an XML text must keep before it is given to TinyXML, whose parser recurses per
// nesting level and slows with the square of an element's attribute count.
#pragma once

// TinyXML parses, prints and destroys element trees recursively, so a text nested deeper than
// this is refused before parsing: far above any settings page, far below the stack's limit.
constexpr int kMaxXmlElementDepth = 256;

// Whether text may be parsed: its elements nest no deeper than the parser can safely recurse
// and none carries more attributes than the cap. An unclosed construct ends the scan, as it ends
// what the parser reads.
// maxDepth: a reader whose documents nest less may ask for a lower depth.
bool isXmlTextWithinBounds(const char* text, int maxDepth = kMaxXmlElementDepth);
