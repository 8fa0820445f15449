// The bounds an XML text must keep before it is given to TinyXML, whose parser recurses per
// nesting level and slows with the square of an element's attribute count.
#pragma once

// Whether text may be parsed: its elements nest no deeper than the parser can safely recurse
// and none carries more attributes than the cap. An unclosed construct ends the scan, as it ends
// what the parser reads.
bool isXmlTextWithinBounds(const char* text);
