/// \file
/// The two document operations the system needs beyond TinyXML's published interface.
#pragma once

#include <string>
#include <tinyxml.h>

/// A TinyXML document with the system's two extra operations (exported by libtarvix.so). One
/// document is for one thread at a time.
class TiXmlDocumentEx : public TiXmlDocument {
public:
    /// Parses the terminated text into this document; true on success. A text nested deeper than
    /// the parser can safely recurse is refused, and a failed parse leaves the document empty.
    bool LoadMem(const char* text, TiXmlEncoding encoding);
    /// Prints the whole document as XML text into out (replacing its content).
    void getXmlString(std::string& out) const;
};
