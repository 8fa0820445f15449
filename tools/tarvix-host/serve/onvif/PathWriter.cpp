// The path writer of the nested ONVIF settings and options.
#include "PathWriter.h"

#include "SoapReply.h"

namespace onvif {

namespace {

// Nests leaves by keeping a stack of the open elements: each leaf closes the parents it does not
// share with the one before, opens its own and appends its XML. After "A/B/x", the path "A/C/y"
// closes B, keeps A and opens C.
std::vector<std::string> parentsOf(const std::string& path)
{
    std::vector<std::string> parents;
    for (size_t start = 0, slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
        parents.push_back(path.substr(start, slash - start));
    return parents;
}

} // namespace

void PathWriter::leaf(const std::string& path, const std::string& elements)
{
    const std::vector<std::string> parents = parentsOf(path);
    size_t shared = 0;
    while (shared < m_open.size() && shared < parents.size() && m_open[shared] == parents[shared])
        ++shared;
    while (m_open.size() > shared) {
        m_xml += "</tt:" + m_open.back() + ">";
        m_open.pop_back();
    }
    for (size_t i = shared; i < parents.size(); ++i) {
        m_xml += "<tt:" + parents[i] + ">";
        m_open.push_back(parents[i]);
    }
    m_xml += elements;
}

std::string PathWriter::finish()
{
    // An empty path has no parents, so nothing is shared and the whole stack is closed.
    leaf("", "");
    return m_xml;
}

} // namespace onvif
